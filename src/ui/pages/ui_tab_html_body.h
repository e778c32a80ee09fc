#pragma once

#include <QDialog>

#include "regex/match_result_list.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The second tab page, "HTML 内容": the decoded response body, the search over it with one of two engines,
// the match count, and the extracted item list that the search fills.
class CUITabHtmlBody : public QDialog
{
    Q_OBJECT
public:
    CUITabHtmlBody() = default;

    // Creates the page's controls from dialog 130 as a hidden child of `parent`.
    bool Create(QWidget* parent);
    QPlainTextEdit* richEdit() const { return m_richEdit; }
    // The match texts of the last search, in text order; read by the main dialog's commands.
    const MatchResultList& extractedItems() const { return m_items; }

public slots:
    void OnClear();
    void OnSearch();
    void OnCopy();
    void OnExtract();
    void OnSaveAs();
    void OnRegExpress();

protected:
    void DoDataExchange();
    bool OnInitDialog();
    // Anchored layout: record (true) measures the controls as built, apply (false) places them for the
    // page's current size.
    void ArrangeControls(bool record);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    MatchResultList m_items;              // the extracted item list
    QPlainTextEdit* m_richEdit = nullptr; // 1016
    QLineEdit* m_patternEdit = nullptr;   // 1006
    QComboBox* m_engineCombo = nullptr;   // 1011
    QLineEdit* m_countEdit = nullptr;     // 1015
};
