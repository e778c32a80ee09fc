// What the window remembers between runs: the settings file and its checks, the window as it was left,
// the URL box's history and the request settings (their dialog, and what reaches the wire), on real
// widgets, a real file in a folder of the test's own and the in-process HTTP server.
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "platform/net/body_limit.h"
#include "support/test_http_server.h"
#include "ui/main/request_settings_dlg.h"
#include "ui/main/settings_store.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/main/url_history_box.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;
using tolvane::test::httpResponse;
using tolvane::test::TestHttpServer;

namespace {

constexpr int kFetchTimeoutMs = 20000;

UrlHistoryBox* historyBox(const CTolvaneDlg& dlg)
{
    return qobject_cast<UrlHistoryBox*>(uitest::urlList(dlg));
}

QStringList entries(const CTolvaneDlg& dlg)
{
    return historyBox(dlg)->history();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList numberedUrls(int count)
{
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls << u"http://host%1.example/"_s.arg(i);
    return urls;
}

QString localUrl(const TestHttpServer& server, const char* path)
{
    return u"127.0.0.1:%1%2"_s.arg(server.port()).arg(QLatin1StringView(path));
}

// A window on the screen that keeps its settings in the file at `path`.
struct RememberingWindow
{
    explicit RememberingWindow(const QString& path) : store(path), dlg(&store)
    {
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg))
            qWarning("the main dialog was not shown");
    }
    SettingsStore store;
    CTolvaneDlg dlg;
};

// Fetches `typed` through the window's Get and waits until the pages show the outcome.
bool fetch(CTolvaneDlg& dlg, const QString& typed)
{
    uitest::urlBox(dlg)->setText(typed);
    uitest::getButton(dlg)->click();
    return QTest::qWaitFor([&dlg] { return !dlg.isFetching(); }, kFetchTimeoutMs);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowComesBackAsItWasLeft();
    void brokenFileGivesDefaults_data();
    void brokenFileGivesDefaults();
    void oversizedFileIsSetAside();
    void noFileAtThePathIsLeftAlone();
    void fileIsTheOwnersAlone();
    void placeOnScreen_data();
    void placeOnScreen();
    void historyPutsTheLatestFirst_data();
    void historyPutsTheLatestFirst();
    void fetchedUrlsJoinTheHistory();
    void clearingTheHistoryFromTheContextMenu();
    void enterInTheCompletionListFetchesTheEntry();
    void requestSettingsAreCheckedAsTheUserTypes_data();
    void requestSettingsAreCheckedAsTheUserTypes();
    void presetsAndTheTypedAgentFollowEachOther();
    void requestSettingsGoOutWithEveryAttemptAndAreKept();
    void credentialsInTheFileAreRemoved();

private:
    QTemporaryDir m_config;
};

void TestSettings::initTestCase()
{
    // Nothing a test does reaches the user's own settings.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QCOMPARE(SettingsStore::defaultPath(), m_config.filePath(u"Tolvane/Tolvane.conf"_s));
}

void TestSettings::windowComesBackAsItWasLeft()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    const QStringList history{u"http://a.example/x"_s, u"http://b.example/y,z"_s, u"https://中文.example/"_s};
    const QString pattern = u"href=\"{[^\"]*}\""_s;
    const QRect place(50, 60, 700, 620);
    {
        RememberingWindow w(path);
        CTolvaneDlg& dlg = w.dlg;
        dlg.resize(place.size());
        dlg.move(place.topLeft());
        uitest::topmostBox(dlg)->click();
        for (auto url = history.crbegin(); url != history.crend(); ++url)
            historyBox(dlg)->remember(*url);
        uitest::engineChoice(dlg.bodyPage())->setCurrentIndex(1);
        uitest::patternEdit(dlg.bodyPage())->setText(pattern);
        // A save in UTF-8 on one page makes it the form every page offers first.
        QTemporaryDir saved;
        dlg.headerPage().textEdit()->setPlainText(u"abc"_s);
        auto save = uitest::answerSaveDialog(saved.filePath(u"a.txt"_s), QString(), 1);
        dlg.headerPage().OnSaveAs();
        QVERIFY(save->shown);
        dlg.close();
    }
    // The file says it in words a user can read and edit.
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(u"search/engine"_s).toString(), u"MFC ATL"_s);
    QCOMPARE(file.value(u"save/form"_s).toString(), u"utf-8"_s);
    QCOMPARE(file.value(u"window/topmost"_s).toString(), u"true"_s);

    SettingsStore store(path);
    CTolvaneDlg dlg(&store);
    QCOMPARE(dlg.pos(), place.topLeft());
    QCOMPARE(dlg.size(), place.size());
    QVERIFY(uitest::topmostBox(dlg)->isChecked());
    QVERIFY(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!uitest::floatingBox(dlg)->isChecked());
    QCOMPARE(entries(dlg), history);
    // The URL box starts with the default host, not with an entry of the list.
    QCOMPARE(uitest::urlBox(dlg)->text(), QString::fromUtf16(CTolvaneDlg::kDefaultUrl));
    QCOMPARE(uitest::engineChoice(dlg.bodyPage())->currentText(), u"MFC ATL"_s);
    QCOMPARE(uitest::patternEdit(dlg.bodyPage())->text(), pattern);
    for (TextPage* page : std::initializer_list<TextPage*>{&dlg.headerPage(), &dlg.extractedPage()}) {
        auto save = uitest::answerSaveDialog(QString());
        page->OnSaveAs();
        QVERIFY(save->shown);
        QCOMPARE(save->chosenFilter, u"UTF-8 文本 (*.txt)"_s);
    }
}

void TestSettings::brokenFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("history"); // what survives of the history

    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe[[[=\n==\x01\n[window\nx=\n\x7f\x80", 22)
                             << QStringList();
    QTest::newRow("wrong types") << QByteArray(
                                        "[window]\nx=left\ny=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\n"
                                        "width=@Rect(1 2 3 4)\nheight=300\nmaximized=maybe\ntopmost=1\n"
                                        "[search]\nengine=@ByteArray(Boost)\npattern=a, b\n"
                                        "[save]\nform=utf-32\n"
                                        "[history]\nurls=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\n")
                                 << QStringList();
    QTest::newRow("huge values") << "[window]\nx=99999999999\ny=-2147483649\nwidth=2147483647\nheight=1e9\n"
                                    "[search]\nengine=" +
                                        QByteArray(100, 'B') + "\npattern=" + QByteArray(40000, 'x') +
                                        "\n[history]\nurls=" + QByteArray(40000, 'u') +
                                        ", http://kept.example/\n"
                                 << QStringList{u"http://kept.example/"_s};
    QTest::newRow("an engine the page does not offer") << "[search]\nengine=PCRE\n"_ba << QStringList();
    QByteArray many = "[history]\nurls=\"http://a.example/\", \"\", \"  \", \"http://b\\tc.example/\", "
                      "\"http://a.example/\", \"http://d.example/\\n\"";
    for (int i = 0; i < 40; ++i)
        many += ", http://host" + QByteArray::number(i) + ".example/";
    QStringList kept{u"http://a.example/"_s};
    kept << numberedUrls(29);
    QTest::newRow("history: empty, control characters, twice, more than 30") << many + '\n' << kept;
}

void TestSettings::brokenFileGivesDefaults()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, history);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    writeFile(path, contents);

    CTolvaneDlg built;
    SettingsStore store(path);
    CTolvaneDlg dlg(&store);
    QCOMPARE(dlg.size(), built.size());
    QCOMPARE(dlg.pos(), built.pos());
    QVERIFY(!uitest::topmostBox(dlg)->isChecked());
    QVERIFY(!dlg.windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(uitest::engineChoice(dlg.bodyPage())->currentText(), u"Boost"_s);
    QCOMPARE(uitest::patternEdit(dlg.bodyPage())->text(), QString());
    QCOMPARE(store.saveForm(), TextFileEncoding::Utf16LE);
    QCOMPARE(entries(dlg), history);

    // The window's settings take the place of what was broken.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    historyBox(dlg)->remember(u"http://new.example/"_s);
    dlg.close();
    SettingsStore again(path);
    QCOMPARE(again.urlHistory().value(0), u"http://new.example/"_s);
    QCOMPARE(again.searchEngine(), u"Boost"_s);
    QVERIFY(again.windowState().geometry);
}

void TestSettings::oversizedFileIsSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    const QByteArray large =
        "[history]\nurls=http://a.example/\n[x]\nfiller=" + QByteArray(SettingsStore::kLargestFile, 'x') +
        '\n';
    writeFile(path, large);
    {
        SettingsStore store(path);
        QCOMPARE(store.fileName(), path);
        QCOMPARE(store.urlHistory(), QStringList());
        store.setUrlHistory({u"http://b.example/"_s});
    }
    QCOMPARE(QFileInfo(path + u".bad"_s).size(), large.size());
    QVERIFY(QFileInfo(path).size() < 1000);
    QCOMPARE(SettingsStore(path).urlHistory(), QStringList{u"http://b.example/"_s});
}

void TestSettings::noFileAtThePathIsLeftAlone()
{
    // A folder, a pipe and a device where the file should be: none is read (a pipe would wait for a
    // writer, a device would never end) or replaced; the run keeps its settings to itself.
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"folder.conf"_s);
    const QString pipe = dir.filePath(u"pipe.conf"_s);
    const QString device = dir.filePath(u"device.conf"_s);
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::link(u"/dev/zero"_s, device));
    for (const QString& path : {folder, pipe, device}) {
        SettingsStore store(path);
        QVERIFY(store.fileName() != path);
        QCOMPARE(store.urlHistory(), QStringList());
        store.setUrlHistory({u"http://a.example/"_s});
        store.sync();
        QCOMPARE(store.urlHistory(), QStringList{u"http://a.example/"_s});
    }
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFileInfo(pipe).isFile());
    QCOMPARE(QFileInfo(device).symLinkTarget(), u"/dev/zero"_s);
}

void TestSettings::fileIsTheOwnersAlone()
{
    // Cookies and tokens may be among the settings: the file is never readable by anyone else, from its
    // first write on.
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Tolvane"_s);
    const QString path = folder + u"/Tolvane.conf"_s;
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    {
        SettingsStore store(path);
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
        QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 ownerOnly | QFile::ExeOwner);
        store.setSearchPattern(u"secret"_s);
    }
    QCOMPARE(SettingsStore(path).searchPattern(), u"secret"_s);
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);

    // A file others could read is made the owner's.
    QVERIFY(QFile::setPermissions(path, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    SettingsStore store(path);
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
}

void TestSettings::placeOnScreen_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("placed");
    // Two screens side by side, the right one smaller and lower; a minimum of 640 x 440.
    QTest::newRow("as it was") << QRect(100, 50, 800, 600) << QRect(100, 50, 800, 600);
    QTest::newRow("on the second screen") << QRect(2000, 300, 700, 500) << QRect(2000, 300, 700, 500);
    QTest::newRow("past the right edge") << QRect(1500, 50, 800, 600) << QRect(1120, 50, 800, 600);
    QTest::newRow("above and left of everything") << QRect(-5000, -5000, 700, 500) << QRect(0, 0, 700, 500);
    QTest::newRow("far away: the first screen")
        << QRect(90000, 90000, 700, 500) << QRect(1220, 540, 700, 500);
    QTest::newRow("larger than its screen") << QRect(1950, 250, 3000, 3000) << QRect(1920, 200, 1280, 800);
    QTest::newRow("smaller than the minimum") << QRect(10, 10, 100, 50) << QRect(10, 10, 640, 440);
    QTest::newRow("mostly on the second") << QRect(1800, 400, 800, 500) << QRect(1920, 400, 800, 500);
}

void TestSettings::placeOnScreen()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, placed);
    const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 200, 1280, 800)};
    QCOMPARE(::placeOnScreen(wanted, QSize(640, 440), screens), placed);
}

void TestSettings::historyPutsTheLatestFirst_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("after");
    const QString a = u"http://a.example/"_s, b = u"http://b.example/"_s, c = u"http://c.example/"_s;
    QTest::newRow("a new one goes first") << QStringList{a, b} << c << QStringList{c, a, b};
    QTest::newRow("an old one moves to the front") << QStringList{a, b, c} << b << QStringList{b, a, c};
    QTest::newRow("the first stays") << QStringList{a, b} << a << QStringList{a, b};
    QTest::newRow("letter case makes another URL")
        << QStringList{a} << u"http://A.example/"_s << QStringList{u"http://A.example/"_s, a};
    QStringList thirty = numberedUrls(30);
    QStringList cut = thirty.mid(0, 29);
    cut.prepend(a);
    QTest::newRow("the 31st pushes out the oldest") << thirty << a << cut;
    QStringList again = thirty;
    again.move(29, 0);
    QTest::newRow("the oldest fetched again") << thirty << thirty.last() << again;
}

void TestSettings::historyPutsTheLatestFirst()
{
    QFETCH(QStringList, before);
    QFETCH(QString, url);
    QFETCH(QStringList, after);
    QCOMPARE(UrlHistoryBox::withUrlFirst(before, url), after);
}

void TestSettings::fetchedUrlsJoinTheHistory()
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain\r\n", "ok")});
    TestHttpServer refusing(TestHttpServer::Start::Refusing);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    RememberingWindow w(path);
    CTolvaneDlg& dlg = w.dlg;

    QVERIFY(fetch(dlg, localUrl(server, "/a")));
    QVERIFY(fetch(dlg, localUrl(server, "/b")));
    // What was typed stays in the box; the list holds the URL as it was fetched.
    QCOMPARE(uitest::urlBox(dlg)->text(), localUrl(server, "/b"));
    QVERIFY(fetch(dlg, localUrl(server, "/a")));
    const QString a = u"http://"_s + localUrl(server, "/a"), b = u"http://"_s + localUrl(server, "/b");
    QCOMPARE(entries(dlg), QStringList({a, b}));

    // A URL that got no answer is no URL fetched.
    uitest::MessageBoxWatch boxes;
    QVERIFY(fetch(dlg, localUrl(refusing, "/none")));
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(entries(dlg), QStringList({a, b}));

    // The list changes under the user's typing without touching it.
    uitest::urlBox(dlg)->setText(localUrl(server, "/c"));
    uitest::getButton(dlg)->click();
    QLineEdit* box = uitest::urlBox(dlg);
    box->setText(u"typing on"_s);
    box->setSelection(2, 4);
    QVERIFY(QTest::qWaitFor([&dlg] { return !dlg.isFetching(); }, kFetchTimeoutMs));
    QCOMPARE(entries(dlg).value(0), u"http://"_s + localUrl(server, "/c"));
    QCOMPARE(box->text(), u"typing on"_s);
    QCOMPARE(box->selectedText(), u"ping"_s);
    QCOMPARE(uitest::urlList(dlg)->currentIndex(), -1);

    // Kept as it changes, not only when the window closes.
    w.store.sync();
    QCOMPARE(SettingsStore(path).urlHistory(), entries(dlg));
}

void TestSettings::clearingTheHistoryFromTheContextMenu()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    RememberingWindow w(path);
    CTolvaneDlg& dlg = w.dlg;
    historyBox(dlg)->setHistory(numberedUrls(3));
    uitest::urlBox(dlg)->setText(u"typed"_s);

    struct Seen
    {
        QStringList entries;
        bool clearEnabled = false;
    };
    auto seen = std::make_shared<Seen>();
    uitest::onNextPopupMenu(
        [seen](QMenu* menu) {
            QAction* clear = nullptr;
            for (QAction* a : menu->actions()) {
                seen->entries << (a->isSeparator() ? u"-"_s : a->text());
                if (a->text() == u"清除历史"_s)
                    clear = a;
            }
            seen->clearEnabled = clear && clear->isEnabled();
            if (clear) {
                menu->setActiveAction(clear);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        },
        seen);
    QLineEdit* box = uitest::urlBox(dlg);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &event);

    QVERIFY(seen->clearEnabled);
    // The usual editing entries come first.
    QVERIFY2(seen->entries.size() > 3 && seen->entries.at(seen->entries.size() - 2) == u"-"_s,
             qPrintable(seen->entries.join(u'|')));
    QCOMPARE(entries(dlg), QStringList());
    QCOMPARE(box->text(), u"typed"_s);
    w.store.sync();
    QCOMPARE(SettingsStore(path).urlHistory(), QStringList());
}

void TestSettings::enterInTheCompletionListFetchesTheEntry()
{
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/plain\r\n", "ok")});
    const QString wanted = u"http://127.0.0.1:%1/wanted"_s.arg(server.port());
    CTolvaneDlg dlg;
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    historyBox(dlg)->setHistory({u"http://127.0.0.1:%1/other"_s.arg(server.port()), wanted});

    // Typing part of an entry lists the entries holding it.
    QLineEdit* box = uitest::urlBox(dlg);
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, u"wan"_s);
    QAbstractItemView* list = uitest::urlList(dlg)->completer()->popup();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(), 1);

    // Down chooses it; Enter takes it and fetches it, once.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!list->isVisible());
    QCOMPARE(box->text(), wanted);
    QVERIFY(QTest::qWaitFor([&dlg] { return !dlg.isFetching(); }, kFetchTimeoutMs));
    QCOMPARE(server.requestCount(), 1u);
    QCOMPARE(server.requests()[0].target, "/wanted");

    // Enter with nothing chosen in the list fetches what was typed.
    box->clear();
    QTest::keyClicks(box, u"127.0.0.1:%1/oth"_s.arg(server.port()));
    QTRY_VERIFY(list->isVisible());
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&dlg] { return !dlg.isFetching(); }, kFetchTimeoutMs));
    QCOMPARE(server.requestCount(), 2u);
    QCOMPARE(server.requests()[1].target, "/oth");
}

void TestSettings::requestSettingsAreCheckedAsTheUserTypes_data()
{
    QTest::addColumn<int>("field");      // the control typed into
    QTest::addColumn<QString>("typed");  // typed key by key (ASCII: the keys of a keyboard)
    QTest::addColumn<QString>("pasted"); // then put in as a paste would (control characters, Chinese)
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QList<int>>("marked"); // the header lines marked, from 1

    const QString badName = u"名称中有不允许的字符：只能用英文字母、数字和 !#$%&'*+-.^_`|~。"_s;
    const QString control = u"值中不能有控制字符。"_s;
    const int headers = res::IDC_REQUEST_HEADERS;
    QTest::newRow("sound headers") << headers << u"Accept-Language: zh-CN\nX-Token: a b\n\nReferer: http://"_s
                                   << u"例子.cn/"_s << QString() << QList<int>();
    QTest::newRow("a name with a space, on line 2")
        << headers << u"Accept: */*\nX Bad: 1"_s << QString() << u"附加请求头第 2 行：%1"_s.arg(badName)
        << QList<int>{2};
    QTest::newRow("no colon") << headers << u"Accept text/html"_s << QString()
                              << u"附加请求头第 1 行：缺少冒号：每行应写作“名称: 值”。"_s << QList<int>{1};
    QTest::newRow("no name") << headers << u": value"_s << QString()
                             << u"附加请求头第 1 行：冒号前缺少名称。"_s << QList<int>{1};
    QTest::newRow("two wrong lines, empty lines counted")
        << headers << u"X-Good: 1\n\nbad\nX(1): 2"_s << QString()
        << u"附加请求头第 3 行：缺少冒号：每行应写作“名称: 值”。（另有 1 行有误）"_s << QList<int>{3, 4};
    QTest::newRow("a control character in a value")
        << headers << u"X-A: 1"_s << u"\u0001"_s << u"附加请求头第 1 行：%1"_s.arg(control) << QList<int>{1};
    QTest::newRow("cookie with a control character") << res::IDC_REQUEST_COOKIES << u"a=1"_s << u"\u007f"_s
                                                     << u"Cookie：%1"_s.arg(control) << QList<int>();
    QTest::newRow("agent with a control character") << res::IDC_REQUEST_AGENT << u"Agent"_s << u"\u0002"_s
                                                    << u"User-Agent：%1"_s.arg(control) << QList<int>();
    const QString limitProblem = u"响应内容上限：请写 1 B 到 2 GiB 之间的大小，如 512K、64M、1G。"_s;
    const int limit = res::IDC_REQUEST_BODY_LIMIT;
    QTest::newRow("limit 512M") << limit << u"512M"_s << QString() << QString() << QList<int>();
    QTest::newRow("limit in bytes") << limit << u"1048576"_s << QString() << QString() << QList<int>();
    QTest::newRow("limit 2 GiB") << limit << u"2 GiB"_s << QString() << QString() << QList<int>();
    QTest::newRow("limit past 2 GiB") << limit << u"3G"_s << QString() << limitProblem << QList<int>();
    QTest::newRow("limit 0") << limit << u"0"_s << QString() << limitProblem << QList<int>();
    QTest::newRow("limit not a size") << limit << u"lots"_s << QString() << limitProblem << QList<int>();
    QTest::newRow("limit empty") << limit << QString() << QString() << limitProblem << QList<int>();
}

void TestSettings::requestSettingsAreCheckedAsTheUserTypes()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, problem);
    QFETCH(QList<int>, marked);

    FetchOptions start;
    start.bodyLimit = tolvane::net::kDefaultBodyLimit;
    CRequestSettingsDlg dlg(start);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* ok = controlById<QPushButton>(&dlg, res::IDOK);
    auto* shown = controlById<QLabel>(&dlg, res::IDC_REQUEST_PROBLEM);
    QVERIFY(ok->isEnabled());
    QCOMPARE(shown->text(), QString());

    QWidget* target = controlById<QWidget>(&dlg, field);
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->clear();
        QTest::keyClicks(line, typed);
        line->insert(pasted);
    } else {
        auto* text = qobject_cast<QPlainTextEdit*>(target);
        for (const QString& part : typed.split(u'\n')) {
            if (text->document()->characterCount() > 1)
                QTest::keyClick(text, Qt::Key_Return);
            QTest::keyClicks(text, part);
        }
        text->insertPlainText(pasted);
        QCOMPARE(text->toPlainText(), typed + pasted);
        QList<int> lines;
        for (const QTextEdit::ExtraSelection& mark : text->extraSelections())
            lines << mark.cursor.blockNumber() + 1;
        QCOMPARE(lines, marked);
    }
    QCOMPARE(shown->text(), problem);
    QCOMPARE(ok->isEnabled(), problem.isEmpty());
    // The same check without a window, as a caller without one makes it.
    const FetchOptions fields = dlg.settings();
    QCOMPARE(requestSettingsProblem(QString::fromStdU16String(fields.userAgent),
                                    QString::fromStdU16String(fields.extraHeaders),
                                    QString::fromStdU16String(fields.cookies),
                                    controlById<QLineEdit>(&dlg, res::IDC_REQUEST_BODY_LIMIT)->text()),
             problem);
}

void TestSettings::presetsAndTheTypedAgentFollowEachOther()
{
    FetchOptions start;
    start.bodyLimit = 64 * 1024;
    CRequestSettingsDlg dlg(start);
    auto* presets = controlById<QComboBox>(&dlg, res::IDC_REQUEST_AGENT_PRESET);
    auto* agent = controlById<QLineEdit>(&dlg, res::IDC_REQUEST_AGENT);
    const auto known = userAgentPresets();
    QCOMPARE(presets->count(), int(known.size()) + 1);
    QCOMPARE(presets->currentIndex(), 0);
    QCOMPARE(agent->text(), u"WinHttpClient"_s);
    QCOMPARE(controlById<QLineEdit>(&dlg, res::IDC_REQUEST_BODY_LIMIT)->text(), u"64 KiB"_s);

    // A preset puts its agent in the field.
    presets->setCurrentIndex(3);
    emit presets->activated(3);
    QCOMPARE(agent->text(), QString::fromStdU16String(std::u16string(known[3].userAgent)));
    // Typing makes it the user's own; typing a preset's agent chooses that preset.
    QTest::keyClicks(agent, u" extra"_s);
    QCOMPARE(presets->currentIndex(), presets->count() - 1);
    QCOMPARE(presets->currentText(), u"自定义"_s);
    agent->setText(QString::fromStdU16String(std::u16string(known[1].userAgent)));
    QCOMPARE(presets->currentIndex(), 1);
    QCOMPARE(dlg.settings().userAgent, known[1].userAgent);
    QCOMPARE(dlg.settings().bodyLimit, 64u * 1024u);
}

void TestSettings::requestSettingsGoOutWithEveryAttemptAndAreKept()
{
    TestHttpServer server;
    // A page whose end never comes is asked for three times.
    server.setReply({httpResponse(200, "Content-Type: text/html\r\n", "<html>never closed")});
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    const std::u16string mobile{userAgentPresets()[3].userAgent};
    {
        RememberingWindow w(path);
        CTolvaneDlg& dlg = w.dlg;
        auto answered = std::make_shared<bool>(false);
        uitest::onNextModal<CRequestSettingsDlg>(
            [answered](CRequestSettingsDlg* settings) {
                auto* presets = controlById<QComboBox>(settings, res::IDC_REQUEST_AGENT_PRESET);
                presets->setCurrentIndex(3);
                emit presets->activated(3);
                auto* headers = controlById<QPlainTextEdit>(settings, res::IDC_REQUEST_HEADERS);
                headers->setPlainText(u"X-One: 1\nAuthorization: Bearer tok\nAccept-Language: zh-CN"_s);
                controlById<QLineEdit>(settings, res::IDC_REQUEST_COOKIES)->setText(u"a=1; b=2"_s);
                controlById<QLineEdit>(settings, res::IDC_REQUEST_BODY_LIMIT)->setText(u"1K"_s);
                *answered = true;
                controlById<QPushButton>(settings, res::IDOK)->click();
            },
            answered);
        controlById<QPushButton>(&dlg, res::IDC_REQUEST_SETTINGS)->click();
        QVERIFY(*answered);

        QVERIFY(fetch(dlg, localUrl(server, "/page")));
        QCOMPARE(server.requestCount(), 3u);
        for (const auto& request : server.requests()) {
            QCOMPARE(QString::fromStdString(request.header("User-Agent")), QString::fromStdU16String(mobile));
            QCOMPARE(request.header("X-One"), "1");
            QCOMPARE(request.header("Accept-Language"), "zh-CN");
            QCOMPARE(request.header("Cookie"), "a=1; b=2");
            QCOMPARE(request.header("Authorization"), "Bearer tok");
        }

        // The limit holds: a longer body is cut at it, and the status line names it.
        server.setReply({httpResponse(200, "Content-Type: text/plain\r\n", std::string(4096, 'x'))});
        QVERIFY(fetch(dlg, localUrl(server, "/long")));
        QCOMPARE(dlg.bodyPage().textEdit()->pageText().size(), 1024);
        QVERIFY2(uitest::fetchStatus(dlg)->text().startsWith(u"响应内容超过 1 KiB，只保留了前 1 KiB"_s),
                 qPrintable(uitest::fetchStatus(dlg)->text()));
        dlg.close();
    }

    // Kept, but for the credentials, which never reach the file: the next run sends the rest.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(!written.contains("a=1") && !written.contains("tok"), written.constData());
    SettingsStore store(path);
    const FetchOptions kept = store.requestSettings();
    QCOMPARE(kept.userAgent, mobile);
    QCOMPARE(kept.extraHeaders, u"X-One: 1\nAccept-Language: zh-CN");
    QCOMPARE(kept.cookies, u"");
    QCOMPARE(kept.bodyLimit, 1024u);
    CTolvaneDlg dlg(&store);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // A limit a script sets for the run wins over the kept one, and the dialog says so.
    qputenv(tolvane::net::kBodyLimitVariable, "2K");
    auto note = std::make_shared<QString>();
    uitest::onNextModal<CRequestSettingsDlg>(
        [note](CRequestSettingsDlg* settings) {
            *note = controlById<QLabel>(settings, res::IDC_REQUEST_LIMIT_NOTE)->text();
            settings->reject();
        },
        note);
    controlById<QPushButton>(&dlg, res::IDC_REQUEST_SETTINGS)->click();
    QVERIFY(fetch(dlg, localUrl(server, "/long")));
    qunsetenv(tolvane::net::kBodyLimitVariable);
    QCOMPARE(*note, u"环境变量 TOLVANE_MAX_BODY 设定了 2 KiB，它设定期间以它为准。"_s);
    QCOMPARE(dlg.bodyPage().textEdit()->pageText().size(), 2048);
    QVERIFY2(uitest::fetchStatus(dlg)->text().startsWith(u"响应内容超过 2 KiB，只保留了前 2 KiB"_s),
             qPrintable(uitest::fetchStatus(dlg)->text()));
    QCOMPARE(QString::fromStdString(server.requests().back().header("User-Agent")),
             QString::fromStdU16String(mobile));
    QCOMPARE(server.requests().back().header("Cookie"), "");
}

void TestSettings::credentialsInTheFileAreRemoved()
{
    // As an earlier Tolvane wrote them, or a user by hand: the cookie text, credential lines among the
    // headers in any case and spacing (a line the checks refuse included), and URLs with a password.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tolvane.conf"_s);
    writeFile(path, "[history]\nurls=http://a.example/, http://me:pw1@b.example/, me:pw2@c.example\n"
                    "[request]\ncookies=\"session=abc\"\nuserAgent=Kept/1\n"
                    "headers=\"Accept-Language: zh-CN\\nauthorization : Bearer tok\\r\\nCOOKIE: x=1\\n"
                    "X-Cookie-Note: 1\\nProxy-Authorization: Basic Zm9v\"\n"_ba);
    {
        SettingsStore store(path);
        const FetchOptions read = store.requestSettings();
        QCOMPARE(read.cookies, u"");
        QCOMPARE(read.extraHeaders, u"Accept-Language: zh-CN\nX-Cookie-Note: 1\n");
        QCOMPARE(read.userAgent, u"Kept/1");
        QCOMPARE(store.urlHistory(), QStringList{u"http://a.example/"_s});
        // A URL with a password that was fetched in this run is not written either.
        store.setUrlHistory({u"https://me:pw3@d.example/"_s, u"http://me@e.example/"_s});
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray left = file.readAll();
    for (const char* secret : {"session=abc", "tok", "x=1", "Zm9v", "pw1", "pw2", "pw3"})
        QVERIFY2(!left.contains(secret), left.constData());
    QVERIFY2(left.contains("Kept/1") && left.contains("X-Cookie-Note: 1") && left.contains("me@e.example"),
             left.constData());
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
