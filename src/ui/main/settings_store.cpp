#include "ui/main/settings_store.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "http/typed_url.h"
#include "platform/net/body_limit.h"

namespace {

// Keys, by group.
constexpr const char* kUrlHistory = "history/urls";
constexpr const char* kSearchEngine = "search/engine";
constexpr const char* kSearchPattern = "search/pattern";
constexpr const char* kWindowX = "window/x";
constexpr const char* kWindowY = "window/y";
constexpr const char* kWindowWidth = "window/width";
constexpr const char* kWindowHeight = "window/height";
constexpr const char* kWindowMaximized = "window/maximized";
constexpr const char* kWindowTopmost = "window/topmost";
constexpr const char* kSaveForm = "save/form";
constexpr const char* kUserAgent = "request/userAgent";
constexpr const char* kExtraHeaders = "request/headers";
// Where an earlier Tolvane kept the cookie text; removed wherever it is found.
constexpr const char* kCookies = "request/cookies";
constexpr const char* kBodyLimit = "request/bodyLimit";

// The values of save/form.
constexpr const char* kFormUtf16LE = "utf-16le";
constexpr const char* kFormUtf8 = "utf-8";

// A window corner or size past this is no window a screen shows.
constexpr int kLargestCoordinate = 100000;

bool holdsLineBreakOrControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A URL that holds a password ("user:secret@host") is a credential; the history keeps it for the run only.
bool carriesPassword(const QString& url)
{
    const QUrl read(QString::fromStdU16String(normalizeTypedUrl(url.toStdU16String())));
    return !read.password().isEmpty();
}

// The text at `key`, when it is one and no longer than `longest`; a single line unless `multiLine`.
std::optional<QString> readText(const QSettings& settings, const char* key, qsizetype longest,
                                bool multiLine = false)
{
    const QVariant value = settings.value(QLatin1StringView(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = value.toString();
    if (text.size() > longest)
        return std::nullopt;
    if (!multiLine && holdsLineBreakOrControl(text))
        return std::nullopt;
    return text;
}

// "true" or "false", as QSettings writes a bool.
std::optional<bool> readBool(const QSettings& settings, const char* key)
{
    const std::optional<QString> text = readText(settings, key, 5);
    if (text == QLatin1StringView("true"))
        return true;
    if (text == QLatin1StringView("false"))
        return false;
    return std::nullopt;
}

std::optional<int> readInt(const QSettings& settings, const char* key, int least, int most)
{
    const std::optional<QString> text = readText(settings, key, 12);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < least || value > most)
        return std::nullopt;
    return value;
}

// Every value is written as text, as it is read back from the file: QSettings hands a value written in
// this run back with the type it was written with, one read from the file as text.
void writeInt(QSettings& settings, const char* key, int value)
{
    settings.setValue(QLatin1StringView(key), QString::number(value));
}

void writeBool(QSettings& settings, const char* key, bool value)
{
    settings.setValue(QLatin1StringView(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

// Only the owner reads the file: no credential is written to it, but the URLs of the history and the
// header lines may still say more than a user wants others to read. The folder is made for it when missing,
// and the file is made empty with those rights, so that QSettings, which keeps a file's rights when it
// writes it again, never writes it readable by others.
void prepareOwnerOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (!info.exists()) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    } else if (info.isFile() && (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup |
                                                       QFile::ReadOther | QFile::WriteOther))) {
        QFile::setPermissions(path, ownerOnly);
    }
}

} // namespace

SettingsStore::SettingsStore() : SettingsStore(defaultPath()) {}

SettingsStore::SettingsStore(const QString& path)
{
    open(path);
}

SettingsStore::~SettingsStore()
{
    sync();
}

QString SettingsStore::defaultPath()
{
    const QString name = QString::fromLatin1(kName);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name + u'/' +
           name + QStringLiteral(".conf");
}

void SettingsStore::open(const QString& path)
{
    QString inUse = path;
    const QFileInfo info(path);
    // Neither read nor replaced: this run keeps its settings to itself.
    const auto keepToThisRun = [this, &inUse] {
        m_scratch = std::make_unique<QTemporaryDir>();
        inUse = m_scratch->filePath(QStringLiteral("Tolvane.conf"));
    };
    if (info.exists() && !info.isFile()) {
        // A folder, a device or a pipe: QSettings would read a device without end, or wait on a pipe.
        keepToThisRun();
        qWarning("Tolvane: %s is not a file; nothing is kept this run.", qPrintable(path));
    } else if (info.size() > kLargestFile) {
        // QSettings reads the whole file the moment it opens it; one this large was never written here.
        const QString aside = path + QStringLiteral(".bad");
        QFile::remove(aside);
        if (QFile::rename(path, aside)) {
            qWarning(
                "Tolvane: %s was too large to be settings; it is kept as %s and the settings start anew.",
                qPrintable(path), qPrintable(aside));
        } else {
            keepToThisRun();
            qWarning(
                "Tolvane: %s is too large to be settings and cannot be set aside; nothing is kept this run.",
                qPrintable(path));
        }
    }
    prepareOwnerOnlyFile(inUse);
    m_settings = std::make_unique<QSettings>(inUse, QSettings::IniFormat);
    forgetCredentials();
}

void SettingsStore::forgetCredentials()
{
    // An earlier Tolvane kept the cookie text here, and a user may have written one in by hand.
    if (m_settings->contains(QLatin1StringView(kCookies)))
        m_settings->remove(QLatin1StringView(kCookies));
    const QVariant headers = m_settings->value(QLatin1StringView(kExtraHeaders));
    if (headers.typeId() == QMetaType::QString) {
        const std::u16string written = headers.toString().toStdU16String();
        const std::u16string kept = withoutCredentialLines(written);
        if (kept != written)
            m_settings->setValue(QLatin1StringView(kExtraHeaders), QString::fromStdU16String(kept));
    }
    const QStringList urls = m_settings->value(QLatin1StringView(kUrlHistory)).toStringList();
    if (std::any_of(urls.begin(), urls.end(), carriesPassword))
        setUrlHistory(urls);
    m_settings->sync();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

void SettingsStore::sync()
{
    m_settings->sync();
}

QStringList SettingsStore::urlHistory() const
{
    const QVariant value = m_settings->value(QLatin1StringView(kUrlHistory));
    QStringList kept;
    // A list of one is written as its text alone.
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QString)
        return kept;
    for (const QString& url : value.toStringList()) {
        if (kept.size() == kLongestHistory)
            break;
        if (url.trimmed().isEmpty() || url.size() > kLongestLine || holdsLineBreakOrControl(url) ||
            carriesPassword(url) || kept.contains(url))
            continue;
        kept << url;
    }
    return kept;
}

void SettingsStore::setUrlHistory(const QStringList& urls)
{
    QStringList kept = urls.mid(0, kLongestHistory);
    kept.removeIf(carriesPassword);
    m_settings->setValue(QLatin1StringView(kUrlHistory), kept);
}

QString SettingsStore::searchEngine() const
{
    return readText(*m_settings, kSearchEngine, 64).value_or(QString());
}

void SettingsStore::setSearchEngine(const QString& engine)
{
    m_settings->setValue(QLatin1StringView(kSearchEngine), engine);
}

QString SettingsStore::searchPattern() const
{
    return readText(*m_settings, kSearchPattern, kLongestLine).value_or(QString());
}

void SettingsStore::setSearchPattern(const QString& pattern)
{
    m_settings->setValue(QLatin1StringView(kSearchPattern), pattern);
}

SettingsStore::WindowState SettingsStore::windowState() const
{
    WindowState state;
    const auto x = readInt(*m_settings, kWindowX, -kLargestCoordinate, kLargestCoordinate);
    const auto y = readInt(*m_settings, kWindowY, -kLargestCoordinate, kLargestCoordinate);
    const auto width = readInt(*m_settings, kWindowWidth, 1, kLargestCoordinate);
    const auto height = readInt(*m_settings, kWindowHeight, 1, kLargestCoordinate);
    if (x && y && width && height)
        state.geometry = QRect(*x, *y, *width, *height);
    state.maximized = readBool(*m_settings, kWindowMaximized).value_or(false);
    state.topmost = readBool(*m_settings, kWindowTopmost).value_or(false);
    return state;
}

void SettingsStore::setWindowState(const WindowState& state)
{
    if (state.geometry) {
        writeInt(*m_settings, kWindowX, state.geometry->x());
        writeInt(*m_settings, kWindowY, state.geometry->y());
        writeInt(*m_settings, kWindowWidth, state.geometry->width());
        writeInt(*m_settings, kWindowHeight, state.geometry->height());
    }
    writeBool(*m_settings, kWindowMaximized, state.maximized);
    writeBool(*m_settings, kWindowTopmost, state.topmost);
}

TextFileEncoding SettingsStore::saveForm() const
{
    return readText(*m_settings, kSaveForm, 16) == QLatin1StringView(kFormUtf8) ? TextFileEncoding::Utf8
                                                                                : TextFileEncoding::Utf16LE;
}

void SettingsStore::setSaveForm(TextFileEncoding form)
{
    m_settings->setValue(QLatin1StringView(kSaveForm),
                         QString::fromLatin1(form == TextFileEncoding::Utf8 ? kFormUtf8 : kFormUtf16LE));
}

FetchOptions SettingsStore::requestSettings() const
{
    FetchOptions settings;
    settings.bodyLimit = tolvane::net::kDefaultBodyLimit;
    if (const auto agent = readText(*m_settings, kUserAgent, kLongestLine);
        agent && !userAgentProblem(agent->toStdU16String()))
        settings.userAgent = agent->toStdU16String();
    if (const auto headers = readText(*m_settings, kExtraHeaders, kLongestText, true))
        settings.extraHeaders = withoutCredentialLines(headers->toStdU16String());
    if (const auto limit = readText(*m_settings, kBodyLimit, 32)) {
        const std::optional<std::uint64_t> bytes = tolvane::net::parseByteSize(limit->toStdString());
        if (bytes && *bytes <= tolvane::net::kLargestBodyLimit)
            settings.bodyLimit = *bytes;
    }
    return settings;
}

void SettingsStore::setRequestSettings(const FetchOptions& settings)
{
    m_settings->setValue(QLatin1StringView(kUserAgent), QString::fromStdU16String(settings.userAgent));
    m_settings->setValue(QLatin1StringView(kExtraHeaders),
                         QString::fromStdU16String(withoutCredentialLines(settings.extraHeaders)));
    m_settings->setValue(QLatin1StringView(kBodyLimit),
                         QString::fromStdString(tolvane::net::byteSizeText(settings.bodyLimit)));
}

QRect placeOnScreen(const QRect& wanted, const QSize& minimum, const QList<QRect>& available)
{
    if (available.isEmpty())
        return wanted;
    QRect screen = available.front();
    qint64 most = 0;
    for (const QRect& area : available) {
        const QRect common = area.intersected(wanted);
        const qint64 overlap = qint64(common.width()) * common.height();
        if (overlap > most) {
            most = overlap;
            screen = area;
        }
    }
    const QSize size = wanted.size().expandedTo(minimum).boundedTo(screen.size());
    const int x = std::clamp(wanted.x(), screen.left(), screen.left() + screen.width() - size.width());
    const int y = std::clamp(wanted.y(), screen.top(), screen.top() + screen.height() - size.height());
    return {QPoint(x, y), size};
}
