#pragma once

#include <cstdint>
#include <string>

#include <QString>
#include <QStringList>
#include <QTranslator>

// The language the interface speaks. Its texts are written in Chinese; an English translation comes with
// the program (tolvane_en.qm, built from src/res/translations/tolvane_en.ts), and Qt's own catalogs
// translate the standard dialogs and buttons.
namespace platform::ui {

// The language for a user who prefers `uiLanguages` (best first, as QLocale::uiLanguages gives them), by
// the rule the command line follows too (tolvane::interfaceLanguage): "zh" or "en".
QString interfaceLanguage(const QStringList& uiLanguages);

// Makes the application speak the interface language of `uiLanguages` while it lives: installs Tolvane's
// translation and Qt's catalog for that language. Widgets take their texts when they are made, so it
// must be in place before the first of them. Tolvane's translation is looked for beside the installed
// program (share/tolvane/translations), then in the copy built into the program.
class InterfaceTranslation
{
public:
    explicit InterfaceTranslation(const QStringList& uiLanguages);
    InterfaceTranslation(const InterfaceTranslation&) = delete;
    InterfaceTranslation& operator=(const InterfaceTranslation&) = delete;

    const QString& language() const { return m_language; }
    // Whether the catalogs were found and installed: Tolvane's (for a language other than Chinese) and
    // Qt's (for Chinese).
    bool complete() const { return m_complete; }

private:
    QString m_language;
    bool m_complete = true;
    QTranslator m_tolvane; // removes itself from the application when destroyed
    QTranslator m_qt;
};

// A text of the Qt-free core (marked with TOLVANE_TRANSLATE_NOOP under `context`) in the interface
// language, UTF-8: what the core's texts are given to be translated with.
std::string coreText(const char* context, const char* source);

// The sentence for a fetch failure `error` (a number of the fetch's numbering), translated, with the
// client's detail of it (HttpClient::getFailureDetail). Without a detail, a body past the limit names the
// limit new clients start with.
QString fetchFailureText(std::uint32_t error, const QString& detail = {});

// "内存不足", translated: what the window says wherever memory runs out (a search, a page's text, a charset
// chosen), as a fetch says it.
QString outOfMemoryText();

} // namespace platform::ui
