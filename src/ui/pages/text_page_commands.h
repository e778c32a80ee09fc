#pragma once

#include <QString>

class QKeyEvent;
class QPlainTextEdit;

// The three commands every result page carries over its text, and the file saving behind Save As.

// Empties the page's text; nothing else on the page changes.
void ClearPageText(QPlainTextEdit* edit);
// Puts the whole text on the clipboard, then leaves the caret at the start with nothing selected.
void CopyPageText(QPlainTextEdit* edit);
// Asks for a file name and saves the page's whole text there (SaveTextToFile).
void SavePageText(QPlainTextEdit* edit);

// A page is part of the main dialog: Escape belongs to that (it ends the program) and must not hide the
// page as QDialog would. True when the key was Escape and has been passed on.
bool PassEscapeToMainDialog(QKeyEvent* event);

// The filter of the save dialog, in the bar-separated form.
inline constexpr const char16_t* kSaveFilter =
    u"文本文件(*.txt)|*.txt|html文件(*.html)|*.html|所有文件(*.*)|*.*|";
inline constexpr const char16_t* kSaveDefaultName = u"html_content.txt";
inline constexpr const char16_t* kCreateFileFailed = u"创建文件失败！";

enum class WriteResult
{
    Written,
    OpenFailed,  // the file could not be created or opened for writing
    WriteFailed, // opened, but writing or closing failed; the file it replaces is untouched
};

// Writes `text` to `path` as UTF-16LE code units, no byte-order mark, nothing added or converted. The new
// contents are written beside the file and take its place only when complete, so a failure never
// destroys an existing file.
WriteResult WriteTextFile(const QString& path, const QString& text);

// The save dialog ("html_content.txt", default suffix txt, no question before replacing a file), then
// WriteTextFile with a message box for each failure. False only when the file could not be opened for
// writing; true when written and when the user cancelled.
bool SaveTextToFile(const QString& text);
