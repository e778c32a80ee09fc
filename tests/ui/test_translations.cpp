// The interface's languages: the translation sources cover every text of the sources and keep their
// mnemonics and placeholders, the user's languages pick the interface's, and each language reaches the
// captions, the messages, the status line and Qt's own dialogs and buttons.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include "platform/net/winhttp_errors.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/translation.h"
#include "res/resource_ids.h"
#include "ui/main/about_dlg.h"
#include "ui/main/fetch_task.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/ui_reg_express.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;

namespace {

// One message element of a .ts file, with the name of the context around it copied in, so that the
// tests can walk a flat list.
struct TsMessage
{
    QString context;
    QString source;
    QString type;             // of the translation: "unfinished", "vanished", "obsolete" or empty
    QStringList translations; // one, or one per plural form
};

// The text of the translation element the reader stands on: one entry, or one per plural form.
QStringList readTranslation(QXmlStreamReader& xml)
{
    // Both are gathered because the reader can't know the kind in advance. Around numerusform
    // elements `text` picks up only the white space between them, which is why `forms` wins at the
    // end whenever it holds anything.
    QStringList forms;
    QString text;
    // Leaves the reader on the translation's end element, where readTs() goes on. A parse error
    // makes atEnd() true as well, so a broken file ends the loop instead of hanging it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters())
            text += xml.text();
        else if (xml.isStartElement() && xml.name() == u"numerusform")
            forms << xml.readElementText();
        else if (xml.isEndElement() && xml.name() == u"translation")
            break;
    }
    return forms.isEmpty() ? QStringList{text} : forms;
}

// Reads a .ts file in one forward pass. A file that cannot be opened gives an empty list and a
// malformed one gives the messages before the error, without a report, so a caller must check that
// it got something.
std::vector<TsMessage> readTs(const QString& path)
{
    std::vector<TsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // A context's name comes before its messages, so the last name read belongs to every
        // message until the next one.
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            TsMessage m{context, {}, {}, {}};
            // Runs to the message's own end element. Both readElementText() and readTranslation()
            // stop on the end element of what they read, so the next readNext() moves on without
            // skipping a sibling; other children fall through unread.
            while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == u"message")) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"source") {
                    m.source = xml.readElementText();
                } else if (xml.isStartElement() && xml.name() == u"translation") {
                    m.type = xml.attributes().value(QStringLiteral("type")).toString();
                    m.translations = readTranslation(xml);
                }
            }
            messages.push_back(m);
        }
    }
    return messages;
}

// Judges one UTF-16 unit by block: radicals, CJK punctuation and ideographs, then compatibility
// ideographs, then full-width forms. The full-width colon U+FF1A therefore counts, while the curly
// quote U+201C does not, which lets the English text with “gzip” in it pass.
bool isChinese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

bool hasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isChinese);
}

// "%1", "%n", ... in `text`, sorted.
QStringList placeholders(const QString& text)
{
    // Duplicates stay and the order is dropped: "%2 of %1, %2" gives %1, %2, %2. A translation may
    // move its placeholders around but must use each as often as the source does.
    QStringList found;
    for (const QRegularExpressionMatch& m : QRegularExpression(u"%(\\d+|n)"_s).globalMatch(text))
        found << m.captured();
    found.sort();
    return found;
}

// The letter after a single '&', or a null character.
QChar mnemonic(const QString& text)
{
    // Stopping one short of the end keeps text[i + 1] valid and ignores a trailing '&'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            // A doubled '&' is a literal ampersand, so both are stepped over: "A && &Open" gives
            // 'o'. Lower case makes "&G" and "&g" the same key, as they are for the user.
            if (text[i + 1] != u'&')
                return text[i + 1].toLower();
            ++i;
        }
    }
    return {};
}

// Every text a user can read in `root` and the widgets in it, hidden pages included.
QStringList shownTexts(QWidget* root)
{
    QStringList texts{root->windowTitle(), root->toolTip()};
    // findChildren() descends through all levels and doesn't ask for visibility. A widget of a
    // class not named below adds its tool tip alone, so what a text view holds is not part of the
    // result.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        texts << w->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts << button->text();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            texts << label->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            texts << group->title();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            texts << edit->text() << edit->placeholderText();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i) << combo->itemData(i, Qt::ToolTipRole).toString();
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // Only the header and the top-level rows are read; items nested under a row are not.
            for (int c = 0; c < tree->columnCount(); ++c) {
                texts << tree->headerItem()->text(c);
                for (int row = 0; row < tree->topLevelItemCount(); ++row)
                    texts << tree->topLevelItem(row)->text(c) << tree->topLevelItem(row)->toolTip(c);
            }
        }
    }
    // QString() equals any empty string, so this drops every unset caption and tool tip.
    texts.removeAll(QString());
    return texts;
}

// A successful fetch in which nothing but the redirect count varies, so that two status lines made
// from it differ only in that part.
FetchSummary summaryWithRedirects(std::uint32_t redirects)
{
    FetchSummary s;
    s.responded = true;
    s.status = u"200 OK"_s;
    s.redirects = redirects;
    s.bodyBytes = 10;
    s.milliseconds = 5;
    s.charset = {"UTF-8", tolvane::net::CharsetSource::Header, 0};
    s.finalUrl = u"http://host.example/"_s;
    return s;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row. The first two tests look at the .ts files, the third at the choice of language alone, the
// fourth at real widgets in this process and the last at a separate process with its own
// environment.
class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void sourcesHaveATranslationForEveryText();
    void translationsKeepMnemonicsAndPlaceholders();
    void userLanguagesPickTheInterfaceLanguage_data();
    void userLanguagesPickTheInterfaceLanguage();
    void interfaceSpeaksItsLanguage_data();
    void interfaceSpeaksItsLanguage();
    void environmentPicksTheLanguage_data();
    void environmentPicksTheLanguage();
};

void TestTranslations::sourcesHaveATranslationForEveryText()
{
    // The build passes both lists as one string each, with '|' between the entries.
    const QStringList lupdateArgs = QStringLiteral(TOLVANE_LUPDATE_ARGS).split(u'|');
    for (const QString& ts : QStringLiteral(TOLVANE_TS_FILES).split(u'|')) {
        // lupdate brings a scratch copy up to date with the sources, as the tolvane_lupdate target does
        // with the file itself: a text the file lacks turns up there unfinished.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QFileInfo(ts).fileName());
        QVERIFY(QFile::copy(ts, copy));
        // The copy takes over the permissions of the original, which may be read-only in the
        // source tree, and lupdate has to write to it.
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
        QProcess lupdate;
        // The -ts option comes last and names the copy alone, so the file in the source tree stays
        // untouched.
        lupdate.start(QStringLiteral(TOLVANE_LUPDATE), lupdateArgs + QStringList{u"-ts"_s, copy});
        // Also false when lupdate could not be started at all.
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAllStandardError().constData());

        QStringList lacking;
        for (const TsMessage& m : readTs(copy)) {
            // all_of is true for an empty list too, so a message without any translation element
            // counts as empty.
            const bool empty = std::all_of(m.translations.begin(), m.translations.end(),
                                           [](const QString& t) { return t.isEmpty(); });
            // An unfinished entry is lacking even if it holds a draft. Vanished and obsolete
            // entries belong to texts that the sources no longer have, so they need no
            // translation.
            if (m.type == u"unfinished" || (m.type.isEmpty() && empty))
                lacking << u"[%1] %2"_s.arg(m.context, m.source);
        }
        QVERIFY2(lacking.isEmpty(),
                 qPrintable(
                     u"%1 has no finished translation for these texts (run `cmake --build build "
                     "--target tolvane_lupdate`, then translate them):\n%2"_s.arg(ts, lacking.join(u'\n'))));
        // The copy must equal the file byte for byte, which also catches changes that leave
        // nothing untranslated, such as a text removed from the sources. It comes after the check
        // above so that a missing translation is reported by its text first.
        QFile before(ts);
        QFile after(copy);
        QVERIFY(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly));
        QVERIFY2(before.readAll() == after.readAll(),
                 qPrintable(u"%1 is not up to date with the sources: run `cmake --build build --target "
                            "tolvane_lupdate`"_s.arg(ts)));
    }
}

void TestTranslations::translationsKeepMnemonicsAndPlaceholders()
{
    for (const QString& ts : QStringLiteral(TOLVANE_TS_FILES).split(u'|')) {
        const std::vector<TsMessage> messages = readTs(ts);
        // Without this an unreadable file would give no messages and the loop below would pass
        // without checking anything.
        QVERIFY2(messages.size() > 50, qPrintable(ts));
        // Made anew for each .ts file, since the letters of two languages never meet in one
        // dialog.
        std::map<QString, std::map<QChar, QString>> lettersByContext;
        for (const TsMessage& m : messages) {
            const QString where = u"[%1] %2"_s.arg(m.context, m.source);
            for (const QString& t : m.translations) {
                QVERIFY2(!hasChinese(t), qPrintable(where + u" -> "_s + t));
                // Each plural form is compared with the source on its own, so a form that leaves
                // out %n fails.
                QVERIFY2(placeholders(t) == placeholders(m.source), qPrintable(where + u" -> "_s + t));
                // Only the presence of a mnemonic has to match; the letter itself may differ from
                // the source's.
                QVERIFY2(mnemonic(t).isNull() == mnemonic(m.source).isNull(),
                         qPrintable(where + u" -> "_s + t));
                // Controls of one dialog share a context: a letter twice there would only move the focus.
                if (const QChar letter = mnemonic(t); !letter.isNull()) {
                    // try_emplace keeps the first text that claimed the letter. With "&Get" stored
                    // under 'g', a second "&Get" in the context passes because the text is the
                    // same, but "&Go" fails.
                    const auto [at, fresh] = lettersByContext[m.context].try_emplace(letter, t);
                    QVERIFY2(fresh || at->second == t, qPrintable(at->second + u" and "_s + t));
                }
            }
        }
    }
}

// `preferred` lists the user's languages, best first. The rows fix the rule that the first entry
// in English or Chinese decides, whatever its script or region, and that Chinese, the language of
// the source texts, is used when there is none. So de, de-DE, en gives "en", but fr, zh-CN, en
// gives "zh".
void TestTranslations::userLanguagesPickTheInterfaceLanguage_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringList{u"en-US"_s, u"en-Latn-US"_s, u"en"_s} << u"en"_s;
    QTest::newRow("British English, no region-free entry")
        << QStringList{u"en-GB"_s, u"en-Latn-GB"_s} << u"en"_s;
    QTest::newRow("Chinese") << QStringList{u"zh-CN"_s, u"zh-Hans-CN"_s, u"zh"_s} << u"zh"_s;
    QTest::newRow("traditional Chinese") << QStringList{u"zh-TW"_s, u"zh-Hant-TW"_s} << u"zh"_s;
    QTest::newRow("Chinese before English") << QStringList{u"zh-CN"_s, u"zh"_s, u"en"_s} << u"zh"_s;
    QTest::newRow("German: the texts as written") << QStringList{u"de-DE"_s, u"de"_s} << u"zh"_s;
    QTest::newRow("German, then English") << QStringList{u"de"_s, u"de-DE"_s, u"en"_s} << u"en"_s;
    QTest::newRow("French, then Chinese, then English")
        << QStringList{u"fr"_s, u"zh-CN"_s, u"en"_s} << u"zh"_s;
    QTest::newRow("the C locale") << QStringList{u"C"_s} << u"zh"_s;
    QTest::newRow("nothing") << QStringList{} << u"zh"_s;
}

// Calls the choice directly with a list, so neither the machine's locale nor an installed catalog
// plays a part.
void TestTranslations::userLanguagesPickTheInterfaceLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QCOMPARE(platform::ui::interfaceLanguage(preferred), language);
}

void TestTranslations::interfaceSpeaksItsLanguage_data()
{
    // A row streams its values in the order of these columns, and the test fetches them by name
    // and type; a new column needs a value at the same place in both rows.
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("getCaption");
    QTest::addColumn<QString>("firstTab");
    QTest::addColumn<QString>("nothingFound");
    QTest::addColumn<QString>("okButton");  // Qt's own
    QTest::addColumn<QString>("saveTitle"); // Qt's own
    QTest::addColumn<QStringList>("fileTypes");
    QTest::addColumn<QString>("cannotConnect");
    QTest::addColumn<QString>("otherFailure");
    QTest::addColumn<QStringList>("redirects"); // one, two
    // A body past a limit of 512 MiB, past the limit new clients start with (1 GiB), a refused coding.
    QTest::addColumn<QStringList>("namingFailures");
    QTest::addColumn<bool>("noChinese");

    QTest::newRow("English")
        << QStringList{u"en-US"_s} << u"&Get"_s << u"Headers"_s
        << u"No matches found. Please check the expression!"_s << u"OK"_s << u"Save As"_s
        << QStringList{u"Unicode text (UTF-16LE) (*.txt)"_s, u"UTF-8 text (*.txt)"_s,
                       u"HTML files (*.html)"_s, u"All files (*.*)"_s}
        << u"Cannot connect to the server: the connection was refused."_s
        << u"The fetch failed, error code 12345."_s << QStringList{u"1 redirect"_s, u"2 redirects"_s}
        << QStringList{u"The response body is larger than 512 MiB; only the first 512 MiB were kept"_s,
                       u"The response body is larger than 1 GiB; only the first 1 GiB were kept"_s,
                       u"The response uses the transfer coding “gzip”, which was not requested; its body was not read."_s}
        << true;
    // Chinese captions carry the mnemonic as a Latin letter in brackets at the end. `noChinese` is
    // false here, which skips the sweep for leftover Chinese texts.
    QTest::newRow("Chinese") << QStringList{u"zh-CN"_s} << u"获取(&G)"_s << u"HTML 头"_s
                             << u"找不到匹配的结果，请检查表达式是否正确！"_s << u"确定"_s << u"另存为"_s
                             << QStringList{u"Unicode 文本 (UTF-16LE) (*.txt)"_s, u"UTF-8 文本 (*.txt)"_s,
                                            u"html文件(*.html)"_s, u"所有文件(*.*)"_s}
                             << u"无法连接到服务器：连接被拒绝。"_s << u"获取失败，错误代码：12345。"_s
                             << QStringList{u"1 次重定向"_s, u"2 次重定向"_s}
                             << QStringList{u"响应内容超过 512 MiB，只保留了前 512 MiB"_s,
                                            u"响应内容超过 1 GiB，只保留了前 1 GiB"_s,
                                            u"响应使用了未请求的传输编码“gzip”，没有读取响应内容。"_s}
                             << false;
}

void TestTranslations::interfaceSpeaksItsLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, getCaption);
    QFETCH(QString, firstTab);
    QFETCH(QString, nothingFound);
    QFETCH(QString, okButton);
    QFETCH(QString, saveTitle);
    QFETCH(QStringList, fileTypes);
    QFETCH(QString, cannotConnect);
    QFETCH(QString, otherFailure);
    QFETCH(QStringList, redirects);
    QFETCH(QStringList, namingFailures);
    QFETCH(bool, noChinese);

    // Declared before the dialog, so it is there while the dialog is built and is destroyed after
    // it.
    const platform::ui::InterfaceTranslation translation(preferred);
    // Checked first because the OK button and the save dialog's title come from Qt's own catalogs;
    // without them the comparisons below would fail with a less helpful message.
    QVERIFY2(translation.complete(), "a catalog is missing: scripts/setup installs Qt's translations");

    CTolvaneDlg dlg;
    dlg.show();
    QCOMPARE(uitest::getButton(dlg)->text(), getCaption);
    QCOMPARE(uitest::tabControl(dlg)->tabBar()->tabText(0), firstTab);

    // A message of the search, in a box whose button is Qt's.
    dlg.bodyPage().textEdit()->setPlainText(u"abc"_s);
    // "zzz" does not occur in "abc", so the search has to end in its message for no match.
    uitest::patternEdit(dlg.bodyPage())->setText(u"zzz"_s);
    // The watcher has to be in place before the search starts, or the box could open with nobody
    // to answer it.
    auto box = uitest::expectMessageBox();
    dlg.bodyPage().OnSearch();
    // The search runs on a worker; its box comes once it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(box->shown, 30000);
    QCOMPARE(box->text, nothingFound);
    QCOMPARE(box->buttons, QStringList{okButton});

    // Qt's save dialog with the file types.
    auto save = uitest::answerSaveDialog(QString());
    // `save` is prepared before the click and checked right after it without waiting, so the
    // dialog must open and close within click().
    controlById<QPushButton>(&dlg.headerPage(), res::IDC_PAGE_SAVEAS)->click();
    QVERIFY(save->shown);
    QCOMPARE(save->title, saveTitle);
    QCOMPARE(save->nameFilters, fileTypes);

    // The fetch's messages, kept in the Qt-free core, and the status line.
    QCOMPARE(platform::ui::fetchFailureText(tolvane::net::WinHttpCannotConnect), cannotConnect);
    // A code without a message of its own falls back to the general text, which shows the number.
    QCOMPARE(platform::ui::fetchFailureText(12345), otherFailure);
    // The second argument fills the name into the message: the limit in force here, the refused
    // coding further down. The call without it must give the text for the default limit.
    QCOMPARE(platform::ui::fetchFailureText(tolvane::net::ErrorFileTooLarge, u"512 MiB"_s),
             namingFailures[0]);
    QCOMPARE(platform::ui::fetchFailureText(tolvane::net::ErrorFileTooLarge), namingFailures[1]);
    QCOMPARE(platform::ui::fetchFailureText(tolvane::net::ErrorNotSupported, u"gzip"_s), namingFailures[2]);
    // One and two cover both plural forms, found at index n - 1. contains() is used because the
    // status line also holds other facts about the fetch.
    for (std::uint32_t n : {1u, 2u})
        QVERIFY2(FetchStatusText(summaryWithRedirects(n)).contains(redirects[int(n) - 1]),
                 qPrintable(FetchStatusText(summaryWithRedirects(n))));

    // The source texts are Chinese, so a text that was never translated shows up here as Chinese.
    if (noChinese) {
        // Neither dialog needs to be shown, since shownTexts() reads hidden widgets too.
        CAboutDlg about(&dlg);
        CUIRegExpress patterns(kEngineBoost, {}, &dlg);
        QStringList chinese;
        // The casts give the braced list one element type, without which the loop would not
        // compile.
        for (QWidget* w :
             {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(&about), static_cast<QWidget*>(&patterns)}) {
            for (const QString& text : shownTexts(w)) {
                if (hasChinese(text))
                    chinese << text;
            }
        }
        // All leftovers are collected before the check, so one failure lists every one of them.
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
        QVERIFY2(!hasChinese(FetchStatusText(summaryWithRedirects(1))),
                 qPrintable(FetchStatusText(summaryWithRedirects(1))));
    }
    // Every label and button of the window shows its whole text, on each page, at the smallest size.
    dlg.resize(dlg.minimumSize());
    QStringList cut;
    for (int tab = 0; tab < 3; ++tab) {
        uitest::tabControl(dlg)->tabBar()->setCurrentIndex(tab);
        // Lets the newly chosen page be shown and laid out before visibility and widths are read.
        QCoreApplication::processEvents();
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            const auto* label = qobject_cast<QLabel*>(w);
            const auto* button = qobject_cast<QPushButton*>(w);
            // Skips the pages that are not in front, labels that are blank, and every widget that
            // is neither a label nor a push button.
            if (!w->isVisible() || !(label ? !label->text().trimmed().isEmpty() : button != nullptr))
                continue;
            // A button's hint holds the style's least width; what counts is its caption, with a margin.
            const QString text = label ? label->text() : button->text();
            // The '&' is removed because it is not drawn as a character: "&Get" is measured as
            // "Get" plus 8 pixels.
            const int needed = label
                                   ? label->sizeHint().width()
                                   : button->fontMetrics().horizontalAdvance(QString(text).remove(u'&')) + 8;
            if (needed > w->width())
                cut << text + u": %1 of %2"_s.arg(w->width()).arg(needed);
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));

    // The three controls that explain themselves do so.
    QVERIFY(!uitest::engineChoice(dlg.bodyPage())->toolTip().isEmpty());
    QVERIFY(!uitest::patternEdit(dlg.bodyPage())->toolTip().isEmpty());
    QVERIFY(!controlById<QPushButton>(&dlg.bodyPage(), res::IDC_BODY_COMMON)->toolTip().isEmpty());
}

// Each entry is one NAME=value pair. The rows fix the precedence: LC_ALL beats LANG, and LANGUAGE,
// a list separated by colons, beats LANG too. With LANGUAGE=de:en German is passed over and
// English taken, whereas LANG=de_DE.UTF-8 alone ends in Chinese.
void TestTranslations::environmentPicksTheLanguage_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("getCaption");
    QTest::addColumn<QString>("okButton");
    QTest::newRow("LANG English") << QStringList{u"LANG=en_US.UTF-8"_s} << u"en"_s << u"&Get"_s << u"OK"_s;
    QTest::newRow("LANG Chinese") << QStringList{u"LANG=zh_CN.UTF-8"_s} << u"zh"_s << u"获取(&G)"_s
                                  << u"确定"_s;
    QTest::newRow("LANG German") << QStringList{u"LANG=de_DE.UTF-8"_s} << u"zh"_s << u"获取(&G)"_s
                                 << u"确定"_s;
    QTest::newRow("LANG C") << QStringList{u"LANG=C"_s} << u"zh"_s << u"获取(&G)"_s << u"确定"_s;
    QTest::newRow("LC_ALL over LANG")
        << QStringList{u"LANG=zh_CN.UTF-8"_s, u"LC_ALL=en_GB.UTF-8"_s} << u"en"_s << u"&Get"_s << u"OK"_s;
    QTest::newRow("LANGUAGE over LANG") << QStringList{u"LANG=en_US.UTF-8"_s, u"LANGUAGE=zh_CN:en"_s}
                                        << u"zh"_s << u"获取(&G)"_s << u"确定"_s;
    QTest::newRow("LANGUAGE falls back to English")
        << QStringList{u"LANG=de_DE.UTF-8"_s, u"LANGUAGE=de:en"_s} << u"en"_s << u"&Get"_s << u"OK"_s;
}

void TestTranslations::environmentPicksTheLanguage()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, language);
    QFETCH(QString, getCaption);
    QFETCH(QString, okButton);

    // Starts from the full environment, because the probe may need paths and display settings from
    // it. The four locale variables are then cleared, or a value set on the developer's machine,
    // such as LC_ALL, could override the row's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.remove(QString::fromLatin1(name));
    for (const QString& pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TOLVANE_LANGUAGE_PROBE), {});
    QVERIFY(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
             qPrintable(output + QString::fromUtf8(probe.readAllStandardError())));
    // The probe prints the language, the Get caption and the OK caption, each ending in a newline.
    // Splitting "en\n&Get\nOK\n" leaves an empty fourth piece, hence the last QString(); any extra
    // line of output fails the comparison.
    QCOMPARE(output.split(u'\n'), (QStringList{language, getCaption, okButton, QString()}));
}

// Creates the application object that the widgets need before it runs the tests. The .moc file is
// included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
