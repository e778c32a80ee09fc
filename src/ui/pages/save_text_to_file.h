#pragma once

#include <QString>

// Save As of every result page: the save dialog and the file it writes.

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
