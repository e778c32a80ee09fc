#pragma once

#include <QDialog>

class QPlainTextEdit;

// The third tab page, "提取内容": the items that Extract appended, with Clear, Copy, Save As and the
// button that hands the extracted items to the download manager.
class CUITabSourceList : public QDialog
{
    Q_OBJECT
public:
    CUITabSourceList() = default;

    // Creates the page's controls from dialog 131 as a hidden child of `parent`.
    bool Create(QWidget* parent);
    QPlainTextEdit* richEdit() const { return m_richEdit; }

public slots:
    void OnClear();
    void OnDownload();
    void OnSaveAs();
    void OnCopy();

protected:
    void DoDataExchange();
    bool OnInitDialog();
    // Anchored layout: record (true) measures the controls as built, apply (false) places them for the
    // page's current size.
    void ArrangeControls(bool record);
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* m_richEdit = nullptr; // 1010
};
