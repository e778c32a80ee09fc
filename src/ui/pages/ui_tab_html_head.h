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
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* m_richEdit = nullptr; // 1005
};
