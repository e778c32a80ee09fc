#pragma once

#include <functional>

#include <QDialog>
#include <QString>

#include "ui/pages/save_text_to_file.h"

class PageTextEdit;

namespace platform::ui {
class AnchorLayout;
}

// What the three result pages do alike: a text in the 10-point "宋体" font with Clear, Copy and Save As
// beside it, Escape left to the main dialog, and their controls kept anchored to the page's edges.
//
// A page's controls come from its dialog table (src/res/dialog_resources.cpp) and stay the page's own:
// whoever holds a page asks it for what it wants done, and hears from it through its signals.
class TextPage : public QDialog
{
    Q_OBJECT
public:
    // The page's text.
    PageTextEdit* textEdit() const { return m_textEdit; }

    // Puts `text` in the page in place of what it shows, however large, without holding the window (see
    // PageTextEdit::showText). `shown` runs once it is all in, or its loading ended early.
    void showText(QString text, std::function<void()> shown = {});
    // Ends a text still going in where it stands.
    void stopLoading();
    // Appends `text` after whatever the page holds, at once (a text still going in goes in first); the
    // insertion is not recorded for undo.
    void appendText(const QString& text);
    bool holdsText() const;
    // Gives the focus to the page's first control in Tab order.
    void takeFocus();
    // The form Save As offers first; the window keeps one for all its pages.
    void setSaveForm(TextFileEncoding form) { m_saveForm = form; }

public slots:
    // Empties the page's text; nothing else on the page changes.
    void OnClear();
    // Puts the whole text on the clipboard, then leaves the caret at the start with nothing selected.
    void OnCopy();
    // Asks for a file name and saves the page's whole text there (SaveTextToFile).
    void OnSaveAs();

signals:
    // Save As was answered with a file type of `form`.
    void saveFormChosen(TextFileEncoding form);

protected:
    // `layout` is the page class's one anchored layout, shared by all its windows.
    explicit TextPage(platform::ui::AnchorLayout& layout) : m_layout(layout) {}

    struct CommandButtons
    {
        int clear;
        int copy;
        int saveAs;
    };
    // Once the page's controls are built: takes `edit` as the page's text, gives it its font and connects
    // the three buttons.
    void setUpText(PageTextEdit* edit, CommandButtons buttons);

    // Anchored layout: record (true) measures the controls as built, apply (false) places them for the
    // page's current size.
    void ArrangeControls(bool record);
    // A page is part of the main dialog: Escape belongs to that (it ends the program) and must not hide
    // the page as QDialog would.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::ui::AnchorLayout& m_layout;
    PageTextEdit* m_textEdit = nullptr;
    TextFileEncoding m_saveForm = TextFileEncoding::Utf16LE;
};
