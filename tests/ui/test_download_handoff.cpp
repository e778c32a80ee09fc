// The download button of the extracted content page and the hand-off behind it, against a real aria2c
// (JSON-RPC on loopback with a secret) that fetches real files from nginx, or from the in-process server
// where the test reads what aria2 asked with. A recorder wrapped around the registered "THUNDERAGENT.Agent"
// factory notes each creation and call and passes it on to the real adapter; the hand-off line on the page
// and the message box say what the user is told.
#include <memory>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include "platform/automation/aria2_agent.h"
#include "platform/automation/dispatch_driver.h"
#include "platform/automation/object_registry.h"
#include "platform/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "support/aria2_daemon.h"
#include "support/nginx_server.h"
#include "support/test_http_server.h"
#include "ui/main/tolvane_dlg.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using namespace platform::automation;
using tolvane::peers::Aria2Daemon;
using tolvane::peers::NginxServer;
using tolvane::peers::TempDir;

namespace {

// Passes every call on to the real object and writes it down first: "2 <first argument>" or "3".
class RecordingObject : public DispatchObject
{
public:
    RecordingObject(std::shared_ptr<DispatchObject> inner, std::shared_ptr<QStringList> log)
        : m_inner(std::move(inner)), m_log(std::move(log))
    {}
    Variant Invoke(DISPID member, std::uint16_t flags, const std::vector<Variant>& args) override
    {
        QString entry = QString::number(member);
        if (!args.empty() && typeOf(args.front()) == VT_BSTR)
            entry += u' ' + QString::fromStdU16String(std::get<std::u16string>(args.front()));
        *m_log << entry;
        return m_inner->Invoke(member, flags, args);
    }

private:
    std::shared_ptr<DispatchObject> m_inner;
    std::shared_ptr<QStringList> m_log;
};

QString fileText(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestDownloadHandoff : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchedItemsAreDownloadedThenCommitted();
    void linksOfAFetchedPageAreDownloadedAsTheBrowserFollowsThem();
    void emptyListCreatesAndCommits();
    void withoutAria2TheLineSaysSoAndNothingIsSent_data();
    void withoutAria2TheLineSaysSoAndNothingIsSent();
    void refusalStopsTheRestAndIsReported_data();
    void refusalStopsTheRestAndIsReported();
    void driverChecksArgumentsAgainstTheirDescription();
    void aria2GoneAfterCreationIsReported();

private:
    // Presses "迅雷下载(&T)" and returns the message box it showed, if any.
    std::shared_ptr<uitest::MessageBoxSeen> pressDownload();
    // The hand-off line of the extracted content page.
    QString handoffLine();
    void setItems(const QStringList& items);
    // aria2's tasks, stopped and active, as their first URIs.
    QStringList aria2Uris(const QString& method);
    QStringList allAria2Uris();

    std::unique_ptr<TempDir> m_files;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<Aria2Daemon> m_aria2;
    std::unique_ptr<CTolvaneDlg> m_dlg;
    std::shared_ptr<QStringList> m_log;
    ObjectFactory m_realFactory;
};

void TestDownloadHandoff::init()
{
    m_files = std::make_unique<TempDir>("tolvane-files");
    for (const char* name : {"a", "b", "c"})
        m_files->write(std::string("files/") + name + ".txt", std::string("contents of ") + name);
    tolvane::peers::NginxOptions served;
    served.root = m_files->path();
    m_nginx = std::make_unique<NginxServer>(served);
    m_aria2 = std::make_unique<Aria2Daemon>();
    qputenv("TOLVANE_ARIA2_RPC", QByteArray::fromStdString(m_aria2->rpcUrl()));
    qputenv("TOLVANE_ARIA2_SECRET", QByteArray::fromStdString(m_aria2->secret()));

    m_log = std::make_shared<QStringList>();
    m_realFactory = RegisteredObject(Aria2Agent::kProgId);
    QVERIFY(m_realFactory);
    RegisterObject(Aria2Agent::kProgId,
                   [real = m_realFactory, log = m_log]() -> std::shared_ptr<DispatchObject> {
                       std::shared_ptr<DispatchObject> inner = real();
                       *log << (inner ? u"create"_s : u"create failed"_s);
                       return inner ? std::make_shared<RecordingObject>(inner, log) : nullptr;
                   });

    m_dlg = std::make_unique<CTolvaneDlg>();
    m_dlg->resize(900, 700);
    m_dlg->show();
}

void TestDownloadHandoff::cleanup()
{
    m_dlg.reset();
    RegisterObject(Aria2Agent::kProgId, m_realFactory);
    qunsetenv("TOLVANE_ARIA2_RPC");
    qunsetenv("TOLVANE_ARIA2_SECRET");
    m_aria2.reset();
    m_nginx.reset();
    m_files.reset();
}

std::shared_ptr<uitest::MessageBoxSeen> TestDownloadHandoff::pressDownload()
{
    auto box = uitest::expectMessageBox();
    // A modal box is answered inside click(), so `shown` is settled when it returns.
    platform::ui::controlById<QPushButton>(&m_dlg->extractedPage(), res::IDC_SOURCE_DOWNLOAD)->click();
    return box;
}

QString TestDownloadHandoff::handoffLine()
{
    return platform::ui::controlById<QLabel>(&m_dlg->extractedPage(), res::IDC_SOURCE_HANDOFF)->text();
}

void TestDownloadHandoff::setItems(const QStringList& items)
{
    // A new window's list is empty; a search of the items' lines makes them the list.
    if (items.isEmpty())
        return;
    CUITabHtmlBody& page = m_dlg->bodyPage();
    page.textEdit()->setPlainText(items.join(u'\n'));
    QCOMPARE(uitest::search(page, u"[^\\n]+"_s), QStringList());
    QCOMPARE(page.extractedItems().size(), std::size_t(items.size()));
}

QStringList TestDownloadHandoff::aria2Uris(const QString& method)
{
    tolvane::handoff::Aria2Client aria2({m_aria2->rpcUrl(), m_aria2->secret()});
    nlohmann::json params = nlohmann::json::array();
    if (method == u"aria2.tellStopped"_s || method == u"aria2.tellWaiting"_s)
        params = {0, 100};
    const tolvane::handoff::Aria2Answer answer = aria2.call(method.toStdString(), params);
    if (!answer.ok() || !answer.result.is_array())
        return {u"aria2 does not answer"_s};
    QStringList uris;
    for (const nlohmann::json& task : answer.result) {
        uris << QString::fromStdString(task["files"][0]["uris"][0]["uri"].get<std::string>() + ' ' +
                                       task["status"].get<std::string>());
    }
    return uris;
}

QStringList TestDownloadHandoff::allAria2Uris()
{
    return aria2Uris(u"aria2.tellActive"_s) + aria2Uris(u"aria2.tellWaiting"_s) +
           aria2Uris(u"aria2.tellStopped"_s);
}

void TestDownloadHandoff::searchedItemsAreDownloadedThenCommitted()
{
    // A proxy from the environment must not see the request that carries the token.
    tolvane::test::TestHttpServer proxy;
    const QByteArray proxyUrl = QByteArray::fromStdString(proxy.url("/"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qputenv(name, proxyUrl);
    const auto dropProxies = qScopeGuard([] {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    });

    QStringList urls;
    QString body = u"<html><body>\n"_s;
    for (const char* name : {"a", "b", "c"}) {
        urls << QString::fromStdString(m_nginx->url(std::string("/files/") + name + ".txt"));
        body += u"<a href=\""_s + urls.back() + u"\">"_s + QString::fromLatin1(name) + u"</a>\n"_s;
    }
    CUITabHtmlBody& bodyPage = m_dlg->bodyPage();
    bodyPage.textEdit()->setPlainText(body + u"</body></html>"_s);
    uitest::patternEdit(bodyPage)->setText(uR"(http://127\.0\.0\.1:\d+/files/\w\.txt)"_s);
    bodyPage.OnSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!bodyPage.isSearching(), 30000);
    QCOMPARE(bodyPage.extractedItems().size(), 3u);

    // What is sent is the list, not the page: the page is extracted to, then emptied and typed into.
    bodyPage.OnExtract();
    m_dlg->extractedPage().OnClear();
    m_dlg->extractedPage().textEdit()->setPlainText(u"http://127.0.0.1:1/typed-by-hand"_s);

    const QString toHandOver = u"将交给 aria2 的项目：最近一次搜索的 3 项"_s;
    QCOMPARE(handoffLine(), toHandOver);
    QCOMPARE(
        platform::ui::controlById<QPushButton>(&m_dlg->extractedPage(), res::IDC_SOURCE_DOWNLOAD)->toolTip(),
        toHandOver);

    const auto box = pressDownload();
    QVERIFY(!box->shown);
    QCOMPARE(*m_log, (QStringList{u"create"_s, u"2 "_s + urls[0] + u'\n', u"2 "_s + urls[1] + u'\n',
                                  u"2 "_s + urls[2] + u'\n', u"3"_s, u"4"_s}));
    QCOMPARE(handoffLine(), u"已交给 aria2：3 个任务，文件保存在 %1。"_s.arg(
                                QString::fromStdString(m_aria2->downloadDir())));
    // "C:\" lands the files in aria2's own folder, each with what nginx served.
    for (const char* name : {"a", "b", "c"}) {
        const std::string path = m_aria2->downloadDir() + "/" + name + ".txt";
        QTRY_COMPARE_WITH_TIMEOUT(fileText(path), u"contents of "_s + QString::fromLatin1(name), 20000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(aria2Uris(u"aria2.tellStopped"_s).size(), 3, 20000);
    QStringList stopped = aria2Uris(u"aria2.tellStopped"_s);
    stopped.sort();
    QCOMPARE(stopped,
             (QStringList{urls[0] + u" complete"_s, urls[1] + u" complete"_s, urls[2] + u" complete"_s}));
    QCOMPARE(proxy.requestCount(), 0u);
}

// A page whose links are written as most sites write them, fetched through a redirect, searched for its
// links and handed over: every file arrives, each asked for with the page as Referer and the fetch's
// User-Agent, while the pages keep the items as found.
void TestDownloadHandoff::linksOfAFetchedPageAreDownloadedAsTheBrowserFollowsThem()
{
    tolvane::test::TestHttpServer site;
    const QString port = QString::number(site.port());
    // The page's base, itself relative, applies to the relative link: the window keeps it after the search
    // although it lets go of the page's text, of which the links are a small part.
    const QString page = uR"(<html><head><base href=sub/></head><body>
<a href="/files/x.png">x</a> <a href="img/a.jpg?v=1&amp;w=2">a</a>
<a href="//127.0.0.1:%1/y.png">y</a> <a href="http://127.0.0.1:%1/z.txt">z</a>
<a href="mailto:someone@example.com">write</a>
</body></html>)"_s.arg(port);
    site.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "/start")
            return tolvane::test::Reply{
                tolvane::test::httpResponse(302, "Location: /pages/index.html\r\n", "")};
        if (request.target == "/pages/index.html")
            return tolvane::test::Reply{tolvane::test::httpResponse(
                200, "Content-Type: text/html; charset=utf-8\r\n", page.toStdString())};
        return tolvane::test::Reply{tolvane::test::httpResponse(
            200, "Content-Type: application/octet-stream\r\n", "file at " + request.target)};
    });

    uitest::urlBox(*m_dlg)->setText(QString::fromStdString(site.url("/start")));
    m_dlg->OnGet();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isFetching(), 30000);
    CUITabHtmlBody& bodyPage = m_dlg->bodyPage();
    uitest::engineChoice(bodyPage)->setCurrentIndex(uitest::engineChoice(bodyPage)->findText(u"MFC ATL"_s));
    uitest::patternEdit(bodyPage)->setText(uR"(href="{[^"]*}")"_s);
    bodyPage.OnSearch();
    QTRY_VERIFY_WITH_TIMEOUT(!bodyPage.isSearching(), 30000);
    QCOMPARE(handoffLine(), u"将交给 aria2 的项目：最近一次搜索的 5 项"_s);
    bodyPage.OnExtract();

    const auto box = pressDownload();
    QVERIFY(!box->shown);
    const std::string downloads = m_aria2->downloadDir();
    QCOMPARE(
        handoffLine(),
        u"已交给 aria2：4 个任务，文件保存在 %1。 1 项不是可下载的地址，没有发送（mailto：1 项）。"_s.arg(
            QString::fromStdString(downloads)));
    const std::pair<const char*, const char*> files[] = {{"x.png", "/files/x.png"},
                                                         {"a.jpg", "/pages/sub/img/a.jpg?v=1&w=2"},
                                                         {"y.png", "/y.png"},
                                                         {"z.txt", "/z.txt"}};
    for (const auto& [name, target] : files) {
        QTRY_COMPARE_WITH_TIMEOUT(fileText(downloads + "/" + name),
                                  u"file at "_s + QString::fromLatin1(target), 20000);
    }

    // What the server saw: the fetch's own User-Agent on the page, and on every file the page as Referer
    // (where the redirect led, not where the fetch began) and that same User-Agent.
    const std::string finalUrl = site.url("/pages/index.html");
    std::string fetchAgent;
    for (const tolvane::test::ReceivedRequest& request : site.requests()) {
        if (request.target == "/pages/index.html")
            fetchAgent = request.header("User-Agent");
    }
    QVERIFY(!fetchAgent.empty());
    for (const auto& [name, target] : files) {
        bool asked = false;
        for (const tolvane::test::ReceivedRequest& request : site.requests()) {
            if (request.target != target)
                continue;
            asked = true;
            QCOMPARE(request.header("Referer"), finalUrl);
            QCOMPARE(request.header("User-Agent"), fetchAgent);
        }
        QVERIFY2(asked, target);
    }
    // Only what goes to aria2 is resolved: the extracted page keeps the items as the page wrote them.
    QVERIFY(m_dlg->extractedPage().textEdit()->pageText().contains(u"\nimg/a.jpg?v=1&amp;w=2\n"_s));
}

void TestDownloadHandoff::emptyListCreatesAndCommits()
{
    setItems({});
    const auto box = pressDownload();
    QVERIFY(!box->shown);
    QCOMPARE(*m_log, (QStringList{u"create"_s, u"3"_s}));
    QCOMPARE(allAria2Uris(), QStringList());
    QCOMPARE(handoffLine(), u"没有可交给 aria2 的项目。"_s);
}

void TestDownloadHandoff::withoutAria2TheLineSaysSoAndNothingIsSent_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("line");
    // A port that was free a moment ago: nothing listens there.
    const QString free = u"http://127.0.0.1:%1/jsonrpc"_s.arg(tolvane::peers::freeLoopbackPort());
    QTest::newRow("nothing listening")
        << free
        << u"aria2 没有运行：%1 没有应答，没有发送任何项目。启动 aria2 的方法见 README 的“Downloading with aria2”一节。"_s
               .arg(free);
    // Endpoints the secret must not go to are as good as no aria2, and the line says why.
    const QString notLocal =
        u"TOLVANE_ARIA2_RPC 不是本机上的 http 地址（只接受 127.0.0.1、localhost 或 [::1]），没有发送任何项目。"_s;
    QTest::newRow("another host") << u"http://192.0.2.1:6800/jsonrpc"_s << notLocal;
    QTest::newRow("not a URL") << u"aria2 please"_s << notLocal;
}

// Once a mend: without aria2 the button did nothing and said nothing, so the user took the downloads
// for started.
void TestDownloadHandoff::withoutAria2TheLineSaysSoAndNothingIsSent()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, line);
    qputenv("TOLVANE_ARIA2_RPC", endpoint.toUtf8());
    setItems({QString::fromStdString(m_nginx->url("/files/a.txt"))});
    const auto box = pressDownload();
    QVERIFY(!box->shown);
    QCOMPARE(*m_log, QStringList{u"create failed"_s});
    QCOMPARE(allAria2Uris(), QStringList());
    QCOMPARE(handoffLine(), line);
}

void TestDownloadHandoff::refusalStopsTheRestAndIsReported_data()
{
    QTest::addColumn<bool>("wrongSecret");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("callsOfMember2");
    QTest::addColumn<int>("tasksInAria2");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("told");
    const QStringList good = {u"/files/a.txt"_s, u"/files/b.txt"_s};
    QTest::newRow("wrong secret")
        << true << good << 1 << 0 << u"Unauthorized"_s
        << u"aria2 没有接受第 1 项：@item@\n下载管理器 aria2 拒绝了请求：Unauthorized\n"
           u"其后的 1 项没有发送。\n已交给 aria2：0 个任务。"_s;
    // A local file is no address to download and is left out; the magnet link names no torrent, which
    // only aria2 can tell.
    QTest::newRow("refused magnet link in the middle")
        << false << QStringList{good[0], u"file:///etc/passwd"_s, u"magnet:?xt=urn:btih:zz"_s, good[1]} << 2
        << 1 << u"No URI"_s
        << u"aria2 没有接受第 3 项：magnet:?xt=urn:btih:zz\n下载管理器 aria2 拒绝了请求：No URI to "
           u"download.\n"
           u"其后的 1 项没有发送。\n已交给 aria2：1 个任务，文件保存在 @dir@。\n"
           u"1 项不是可下载的地址，没有发送（file：1 项）。"_s;
}

void TestDownloadHandoff::refusalStopsTheRestAndIsReported()
{
    QFETCH(bool, wrongSecret);
    QFETCH(QStringList, items);
    QFETCH(int, callsOfMember2);
    QFETCH(int, tasksInAria2);
    QFETCH(QString, reason);
    QFETCH(QString, told);
    const QString wrong = u"not-the-secret-0123"_s;
    if (wrongSecret)
        qputenv("TOLVANE_ARIA2_SECRET", wrong.toUtf8());
    for (QString& item : items) {
        if (item.startsWith(u'/'))
            item = QString::fromStdString(m_nginx->url(item.toStdString()));
    }
    setItems(items);

    const auto box = pressDownload();
    QVERIFY(box->shown);
    QCOMPARE(box->icon, QMessageBox::Warning);
    // The box names the refused item as it was sent, and how many were not sent after it.
    told.replace(u"@item@"_s, items[0]).replace(u"@dir@"_s, QString::fromStdString(m_aria2->downloadDir()));
    QCOMPARE(box->text, told);
    QCOMPARE(handoffLine(), QString(box->text).replace(u'\n', u' '));
    QVERIFY2(box->text.contains(reason), qPrintable(box->text));
    // Neither secret, the right one or the one sent, is ever shown.
    QVERIFY(!box->text.contains(QString::fromStdString(m_aria2->secret())));
    QVERIFY(!box->text.contains(wrong));
    QCOMPARE(m_log->front(), u"create"_s);
    QCOMPARE(m_log->filter(QRegularExpression(u"^2 "_s)).size(), callsOfMember2);
    QVERIFY(!m_log->contains(u"3"_s));
    QCOMPARE(allAria2Uris().size(), tasksInAria2);
}

void TestDownloadHandoff::driverChecksArgumentsAgainstTheirDescription()
{
    COleDispatchDriver empty;
    QVERIFY(!empty.CreateDispatch(u"No.Such.Object"));
    // Without an object even a malformed call returns at once.
    QVERIFY(std::holds_alternative<std::monostate>(
        empty.InvokeHelper(2, DISPATCH_METHOD, VT_I4, {VTS_BSTR}, {})));

    COleDispatchDriver agent;
    QVERIFY(agent.CreateDispatch(u"thunderagent.agent")); // ProgIDs ignore case
    QCOMPARE(std::get<std::int32_t>(agent.InvokeHelper(3, DISPATCH_METHOD, VT_I4, {}, {})), 0);
    const auto failsWith = [&](std::int32_t code, auto call) -> bool {
        try {
            call();
        } catch (const AutomationException& e) {
            return e.code() == code && !e.description().empty();
        }
        return false;
    };
    QVERIFY(failsWith(DISP_E_BADPARAMCOUNT, [&] {
        agent.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, {VTS_BSTR, VTS_I4}, {u"x"});
    }));
    QVERIFY(failsWith(DISP_E_TYPEMISMATCH,
                      [&] { agent.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, {VTS_BSTR}, {1}); }));
    // The driver passes this one; the adapter wants its eight arguments.
    QVERIFY(failsWith(DISP_E_BADPARAMCOUNT, [&] {
        agent.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, {VTS_BSTR}, {u"http://127.0.0.1:1/x"});
    }));
    QVERIFY(
        failsWith(DISP_E_MEMBERNOTFOUND, [&] { agent.InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, {}, {}); }));
    // Member 4 gives aria2's own folder.
    QCOMPARE(std::get<std::u16string>(agent.InvokeHelper(4, DISPATCH_METHOD, VT_BSTR, {}, {})),
             QString::fromStdString(m_aria2->downloadDir()).toStdU16String());
    // Member 3 gives an integer; asking for a string is a mismatch.
    QVERIFY(failsWith(DISP_E_TYPEMISMATCH, [&] { agent.InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, {}, {}); }));
    QCOMPARE(allAria2Uris(), QStringList());
}

void TestDownloadHandoff::aria2GoneAfterCreationIsReported()
{
    // aria2 answers the creation, then stops before the first task: that call gets no answer at all.
    RegisterObject(Aria2Agent::kProgId, [this, real = m_realFactory]() -> std::shared_ptr<DispatchObject> {
        std::shared_ptr<DispatchObject> agent = real();
        m_aria2.reset();
        return agent;
    });
    const QString url = QString::fromStdString(m_nginx->url("/files/a.txt"));
    setItems({url});
    const auto box = pressDownload();
    QVERIFY(box->shown);
    QCOMPARE(box->text,
             u"aria2 没有接受第 1 项：%1\n下载管理器 aria2 没有应答：无法连接到服务器：连接被拒绝。\n"
             u"已交给 aria2：0 个任务。"_s.arg(url));
}

QTEST_MAIN(TestDownloadHandoff)
#include "test_download_handoff.moc"
