#include "ui/pages/save_text_to_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"

WriteResult WriteTextFile(const QString& path, const QString& text)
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

    QByteArray bytes;
    bytes.resize(text.size() * 2);
    char* out = bytes.data();
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        *out++ = static_cast<char>(unit & 0xFF);
        *out++ = static_cast<char>(unit >> 8);
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return WriteResult::WriteFailed;
    }
    return file.commit() ? WriteResult::Written : WriteResult::WriteFailed;
}

bool SaveTextToFile(const QString& text)
{
    const std::optional<QString> path = platform::ui::runSaveDialog(
        {QStringLiteral("txt"), QString::fromUtf16(kSaveDefaultName), QString::fromUtf16(kSaveFilter)});
    if (!path)
        return true;
    switch (WriteTextFile(*path, text)) {
    case WriteResult::Written:
        return true;
    case WriteResult::OpenFailed:
        platform::ui::messageBox(QString::fromUtf16(kCreateFileFailed));
        return false;
    case WriteResult::WriteFailed:
        platform::ui::messageBox(QStringLiteral("写入 %1 时发生意外错误。").arg(*path));
        return false;
    }
    return false;
}
