#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

// Save As of every result page: the save dialog and the file it writes.

enum class TextFileEncoding
{
    Utf16LE, // UTF-16 little-endian code units as the page holds them, no byte-order mark
    Utf8,    // UTF-8, no byte-order mark
};

// One entry of the save dialog's file-type list: its description (a source text of the context
// "SaveTextToFile"), its name pattern, and the form of the file written under it.
struct SaveFileType
{
    const char* description;
    const char* pattern;
    TextFileEncoding encoding;
};

// The file types in the order offered; the first is chosen when the dialog opens. Pages have always been
// saved as UTF-16LE, and files and callers rely on that; UTF-8 is for the tools that cannot read it
// (grep, aria2c -i, wget -i).
inline constexpr SaveFileType kSaveFileTypes[] = {
    {QT_TRANSLATE_NOOP("SaveTextToFile", "Unicode 文本 (UTF-16LE)"), "*.txt", TextFileEncoding::Utf16LE},
    {QT_TRANSLATE_NOOP("SaveTextToFile", "UTF-8 文本"), "*.txt", TextFileEncoding::Utf8},
    {QT_TRANSLATE_NOOP("SaveTextToFile", "html文件(*.html)"), "*.html", TextFileEncoding::Utf16LE},
    {QT_TRANSLATE_NOOP("SaveTextToFile", "所有文件(*.*)"), "*.*", TextFileEncoding::Utf16LE},
};
inline constexpr const char16_t* kSaveDefaultName = u"html_content.txt";
inline constexpr const char* kCreateFileFailed = QT_TRANSLATE_NOOP("SaveTextToFile", "创建文件失败！");

enum class WriteResult
{
    Written,
    OpenFailed,  // the file could not be created or opened for writing
    WriteFailed, // opened, but writing or closing failed; the file it replaces is untouched
};

// Writes `text` to `path` in `encoding`, nothing added or converted beyond that (a lone surrogate, which
// UTF-8 cannot hold, becomes U+FFFD there). The new contents are written beside the file and take its
// place only when complete, so a failure never destroys an existing file.
WriteResult WriteTextFile(const QString& path, const QString& text,
                          TextFileEncoding encoding = TextFileEncoding::Utf16LE);

// The save dialog ("html_content.txt", default suffix txt, the file types above, no question before
// replacing a file), then WriteTextFile in the chosen type's form, with a message box for each failure
// (over `owner`'s window when no window of the program is active). False only when the file could not be
// opened for writing; true when written and when the user cancelled.
// With `form`, the dialog opens on the first file type of that form, and a chosen file type leaves its
// form there.
bool SaveTextToFile(const QString& text, QWidget* owner = nullptr, TextFileEncoding* form = nullptr);
