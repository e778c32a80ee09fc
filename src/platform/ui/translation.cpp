#include "platform/ui/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "platform/locale/interface_language.h"
#include "platform/net/body_limit.h"
#include "platform/net/winhttp_errors.h"

namespace platform::ui {
namespace {

// "en" for "en-GB", "en_GB" and "en".
QString languageOf(const QString& tag)
{
    return tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
}

} // namespace

QString interfaceLanguage(const QStringList& uiLanguages)
{
    std::vector<std::string> languages;
    for (const QString& tag : uiLanguages)
        languages.push_back(tag.toStdString());
    return QString::fromStdString(tolvane::interfaceLanguage(languages));
}

InterfaceTranslation::InterfaceTranslation(const QStringList& uiLanguages)
    : m_language(interfaceLanguage(uiLanguages))
{
    if (m_language == u"zh") {
        // Qt's dialogs speak the user's own Chinese where Qt has it (traditional for Taiwan), else the
        // simplified Chinese of the interface, also for a user whose languages Tolvane does not speak.
        const QString qtCatalogs = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        const QLocale simplified(QLocale::Chinese, QLocale::China);
        QLocale preferred = simplified;
        for (const QString& tag : uiLanguages) {
            if (languageOf(tag) == u"zh") {
                preferred = QLocale(tag);
                break;
            }
        }
        const bool loaded = m_qt.load(preferred, QStringLiteral("qtbase"), QStringLiteral("_"), qtCatalogs) ||
                            m_qt.load(simplified, QStringLiteral("qtbase"), QStringLiteral("_"), qtCatalogs);
        m_complete = loaded && QCoreApplication::installTranslator(&m_qt);
        return;
    }
    // Qt's own texts are English already.
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" TOLVANE_TRANSLATIONS_FROM_BINARY);
    const QString name = QStringLiteral("tolvane_") + m_language;
    const bool loaded =
        m_tolvane.load(name, installed) || m_tolvane.load(name, QStringLiteral(":/tolvane/translations"));
    m_complete = loaded && QCoreApplication::installTranslator(&m_tolvane);
}

std::string coreText(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source).toStdString();
}

QString fetchFailureText(std::uint32_t error, const QString& detail)
{
    QString text = QCoreApplication::translate(tolvane::net::kFailureTextContext,
                                               tolvane::net::failureMessageText(error));
    if (text.contains(u"%1"))
        text = text.arg(error);
    // Replaced last: a detail comes from the server and is not read for markers.
    if (text.contains(u"%2")) {
        const QString named =
            detail.isEmpty() && error == tolvane::net::ErrorFileTooLarge
                ? QString::fromStdString(tolvane::net::byteSizeText(tolvane::net::bodyLimitFromEnvironment()))
                : detail;
        text.replace(QStringLiteral("%2"), named);
    }
    return text;
}

QString outOfMemoryText()
{
    return fetchFailureText(tolvane::net::ErrorNotEnoughMemory);
}

} // namespace platform::ui
