#include "ui/pages/save_text_to_file.h"

#include <iterator>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

namespace {

QByteArray utf16LittleEndian(const QString& text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    char* out = bytes.data();
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        *out++ = static_cast<char>(unit & 0xFF);
        *out++ = static_cast<char>(unit >> 8);
    }
    return bytes;
}

// UTF-8 has no form for a lone surrogate: it becomes U+FFFD, as the Unicode standard has it (Qt's own
// conversion would write a question mark).
QByteArray utf8(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text.toUtf8();
}

QString translated(const char* text)
{
    return QCoreApplication::translate("SaveTextToFile", text);
}

} // namespace

WriteResult WriteTextFile(const QString& path, const QString& text, TextFileEncoding encoding)
{
    // An existing read-only file must not be replaced by renaming over it: opening it for writing fails.
    const QFileInfo target(path);
    if (target.exists() && (!target.isFile() || !target.isWritable()))
        return WriteResult::OpenFailed;
    QSaveFile file(path);
    // In a directory that allows no new file beside the target, the target itself is written, as it
    // always could be; only there an interrupted write can cut it short.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::OpenFailed;

    const QByteArray bytes = encoding == TextFileEncoding::Utf8 ? utf8(text) : utf16LittleEndian(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return WriteResult::WriteFailed;
    }
    return file.commit() ? WriteResult::Written : WriteResult::WriteFailed;
}

bool SaveTextToFile(const QString& text, QWidget* owner, TextFileEncoding* form)
{
    QString barFilter;
    qsizetype offered = -1;
    for (qsizetype i = 0; i < qsizetype(std::size(kSaveFileTypes)); ++i) {
        const SaveFileType& type = kSaveFileTypes[i];
        barFilter += translated(type.description) + u'|' + QLatin1StringView(type.pattern) + u'|';
        if (form && offered < 0 && type.encoding == *form)
            offered = i;
    }
    const std::optional<platform::ui::SaveDialogChoice> choice =
        platform::ui::runSaveDialog({QStringLiteral("txt"), QString::fromUtf16(kSaveDefaultName), barFilter,
                                     qMax(offered, qsizetype(0))});
    if (!choice)
        return true;
    const qsizetype type = choice->filterIndex;
    const TextFileEncoding encoding = type >= 0 && type < qsizetype(std::size(kSaveFileTypes))
                                          ? kSaveFileTypes[type].encoding
                                          : TextFileEncoding::Utf16LE;
    if (form)
        *form = encoding;
    switch (WriteTextFile(choice->path, text, encoding)) {
    case WriteResult::Written:
        return true;
    case WriteResult::OpenFailed:
        platform::ui::messageBox(translated(kCreateFileFailed), owner);
        return false;
    case WriteResult::WriteFailed:
        platform::ui::messageBox(
            QCoreApplication::translate("SaveTextToFile", "写入 %1 时发生意外错误。").arg(choice->path),
            owner);
        return false;
    }
    return false;
}
