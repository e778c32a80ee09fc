#pragma once

#include <QDialog>

class QPlainTextEdit;

// The first tab page, "HTML 头": the raw header text of the last response (and text dropped on the main
// dialog), with Clear, Copy and Save As.
class CUITabHtmlHead : public QDialog
{
    Q_OBJECT
public:
    CUITabHtmlHead() = default;

    // Creates the page's controls from dialog 129 as a hidden child of `parent`.
    bool Create(QWidget* parent);
    QPlainTextEdit* richEdit() const { return m_richEdit; }

public slots:
    void OnClear();
    void OnCopy();
    void OnSaveAs();

protected:
    void DoDataExchange();
    bool OnInitDialog();
    // Anchored layout: record (true) measures the controls as built, apply (false) places them for the
    // page's current size.
    void ArrangeControls(bool record);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* m_richEdit = nullptr; // 1005
};
