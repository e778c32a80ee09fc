// The fetch command on the real main dialog against an HTTP server on 127.0.0.1: Get and Enter, the
// worker thread, Stop, the progress bar, the failure messages and closing the window during a fetch.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "res/resource_ids.h"
#include "support/peer_process.h"
#include "support/test_http_server.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/page_text_edit.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;

namespace {

// Generous: a fetch from loopback takes milliseconds; this only keeps a broken build from hanging.
constexpr int kFetchTimeoutMs = 20000;

QString localUrl(const TestHttpServer& server, const char* path)
{
    return u"127.0.0.1:%1%2"_s.arg(server.port()).arg(QLatin1String(path));
}

// Holds the server's answers until the test opens it, so that a fetch is known to be running for as long
// as the test needs. Declared after the server, it opens before the server stops: a failed check cannot
// leave a connection thread waiting.
class AnswerGate
{
public:
    ~AnswerGate() { open(); }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Called on the server's connection thread: counts the request, then waits for the gate.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait_for(lock, 120s, [this] { return m_open; });
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// Makes the server hold every answer at the gate before it sends `reply`.
void holdAnswers(TestHttpServer& server, AnswerGate& gate, Reply reply)
{
    server.setHandler([&gate, reply](const tolvane::test::ReceivedRequest&) {
        gate.pass();
        return reply;
    });
}

struct Window
{
    CTolvaneDlg dlg;
    Window()
    {
        dlg.show();
        dlg.activateWindow();
        if (!QTest::qWaitForWindowActive(&dlg))
            qWarning("the main dialog did not become active");
    }
    PageTextEdit* head() { return dlg.headerPage().textEdit(); }
    PageTextEdit* body() { return dlg.bodyPage().textEdit(); }
    PageTextEdit* extracted() { return dlg.extractedPage().textEdit(); }
    QPushButton* stop() { return platform::ui::controlById<QPushButton>(&dlg, res::IDC_STOP); }
    QString state() const { return uitest::progressState(dlg)->text(); }
    void get(const QString& typed)
    {
        uitest::urlBox(dlg)->setText(typed);
        QTest::mouseClick(uitest::getButton(dlg), Qt::LeftButton);
    }
    bool waitDone()
    {
        return QTest::qWaitFor([this] { return !dlg.isFetching(); }, kFetchTimeoutMs);
    }
};

// Milliseconds and the bytes received by then.
using Samples = QList<QPair<int, int>>;

} // namespace

class TestFetchCommand : public QObject
{
    Q_OBJECT
private slots:
    void getFillsBothPages_data();
    void getFillsBothPages();
    void progressFollowsTheAnnouncedLength();
    void chunkedFetchShowsABusyBarThenAFullOne();
    void failedFetchLeavesTheBarAndSaysSo();
    void redirectChainAndStatusLine();
    void charsetChoiceDecodesTheKeptBytesAgain();
    void newBodyForgetsTheLastSearchsDisplay();
    void textChangedNoteOnlyForARunningSearch();
    void enterFetchesOncePerPress();
    void urlGetsTheSchemeOnlyWhenItHasNone_data();
    void urlGetsTheSchemeOnlyWhenItHasNone();
    void httpsUrlIsFetchedAsTyped();
    void failedFetchEmptiesPagesAndTellsWhy_data();
    void failedFetchEmptiesPagesAndTellsWhy();
    void stopEndsAnEndlessBodyAndShowsWhatArrived();
    void statusLineShowsATrickleForWhatItIs();
    void receiveRateCoversTheLastSeconds_data();
    void receiveRateCoversTheLastSeconds();
    void windowStaysResponsiveDuringASlowFetch();
    void closingDuringAFetchEndsIt_data();
    void closingDuringAFetchEndsIt();
};

void TestFetchCommand::getFillsBothPages_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    QTest::newRow("utf-8") << "Content-Type: text/html; charset=utf-8\r\n"_ba
                           << "<html><body>中文 ok</body></html>"_ba
                           << u"<html><body>中文 ok</body></html>"_s;
    QTest::newRow("gbk") << "Content-Type: text/html; charset=gbk\r\n"_ba
                         << "<html><body>\xd6\xd0\xce\xc4</body></html>"_ba
                         << u"<html><body>中文</body></html>"_s;
    QTest::newRow("error page") << "Content-Type: text/html\r\n"_ba
                                << "<html>not found</html>"_ba << u"<html>not found</html>"_s;
    // Megabytes with CR LF lines go into the page in slices; the page must end up as one setPlainText
    // of the whole text would leave it.
    QByteArray large;
    for (int i = 0; large.size() < 3 * 1024 * 1024; ++i)
        large += "<p class=\"row\">line " + QByteArray::number(i) + " <a href=\"/x\">x</a></p>\r\n";
    large = "<html>" + large + "</html>";
    QTest::newRow("3 MB") << "Content-Type: text/html; charset=utf-8\r\n"_ba << large
                          << QString::fromUtf8(large);
}

void TestFetchCommand::getFillsBothPages()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    TestHttpServer server;
    const bool notFound = QByteArray(QTest::currentDataTag()) == "error page";
    server.setReply({httpResponse(notFound ? 404 : 200, headers.toStdString(), body.toStdString())});

    Window w;
    w.extracted()->setPlainText(u"kept"_s);
    // The list a search left.
    w.body()->setPlainText(u"an item"_s);
    QCOMPARE(uitest::search(w.dlg.bodyPage(), u"item"_s), QStringList());
    w.get(localUrl(server, "/page"));
    QVERIFY(w.dlg.isFetching());
    QVERIFY(w.waitDone());

    QCOMPARE(server.requestCount(), 1u);
    QCOMPARE(server.requests()[0].target, "/page");
    // The header text arrives with CR LF line ends; the page shows one line per header line.
    const QStringList lines = w.head()->pageText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), notFound ? u"HTTP/1.1 404 Not Found"_s : u"HTTP/1.1 200 OK"_s);
    QVERIFY2(lines.contains(QString::fromLatin1(headers.trimmed())), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(u"Content-Length: %1"_s.arg(body.size())));

    QPlainTextEdit bare;
    bare.setPlainText(shown);
    QCOMPARE(w.body()->pageText(), bare.toPlainText());
    QCOMPARE(w.body()->lineNumberAt(w.body()->document()->characterCount() - 1), bare.blockCount());
    QVERIFY(!w.body()->document()->isUndoAvailable());

    QCOMPARE(w.extracted()->pageText(), u"kept"_s);
    QCOMPARE(w.dlg.bodyPage().extractedItems(), MatchResultList{u"item"});
    QCOMPARE(uitest::urlBox(w.dlg)->text(), localUrl(server, "/page"));
    QVERIFY(uitest::getButton(w.dlg)->isEnabled());
}

void TestFetchCommand::progressFollowsTheAnnouncedLength()
{
    TestHttpServer server;
    Reply announced{httpResponse(200, "Content-Type: text/html\r\n", std::string(2000, 'a'))};
    announced.chunkSize = 500;
    // Longer than the interval at which the window hears of the body's progress, so that every chunk shows.
    announced.pause = FetchTask::kProgressInterval + 50ms;
    server.setReply(announced);

    Window w;
    // Stop without a fetch changes nothing.
    uitest::progressBar(w.dlg)->setValue(37);
    w.body()->setPlainText(u"before"_s);
    QTest::mouseClick(w.stop(), Qt::LeftButton);
    QCOMPARE(uitest::progressBar(w.dlg)->value(), 37);
    QCOMPARE(w.body()->pageText(), u"before"_s);
    QVERIFY(!w.dlg.isFetching());

    // A window made later does not take the fetch's progress: each fetch reports to the window that runs it.
    Window other;
    QList<int> seen;
    QList<int> seenByOther;
    connect(uitest::progressBar(w.dlg), &QProgressBar::valueChanged, this, [&seen](int v) { seen << v; });
    connect(uitest::progressBar(other.dlg), &QProgressBar::valueChanged, this,
            [&seenByOther](int v) { seenByOther << v; });
    w.get(localUrl(server, "/announced"));
    QVERIFY(w.waitDone());
    QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
    QCOMPARE(seen.front(), 0);
    QCOMPARE(seen.back(), 100);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Shares in between, not only the full bar the end of the fetch leaves.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 0 && v < 100; }));
    QCOMPARE(seenByOther, QList<int>());
    QCOMPARE(w.state(), QString());
}

void TestFetchCommand::chunkedFetchShowsABusyBarThenAFullOne()
{
    // The server holds the body back until the test has seen what the head alone does to the bar.
    TestHttpServer server;
    AnswerGate gate;
    Reply chunked{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "6\r\n<html>\r\n9\r\nchunked</\r\n5\r\nhtml>\r\n0\r\n\r\n"};
    chunked.beforeBody = [&gate] { gate.pass(); };
    server.setReply(chunked);

    Window w;
    // What an earlier fetch left.
    uitest::progressBar(w.dlg)->setValue(32);
    w.get(localUrl(server, "/chunked"));
    QCOMPARE(uitest::progressBar(w.dlg)->value(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, kFetchTimeoutMs);
    // No length: Qt's busy bar, from 0.
    QTRY_COMPARE_WITH_TIMEOUT(uitest::progressBar(w.dlg)->maximum(), 0, kFetchTimeoutMs);
    QCOMPARE(uitest::progressBar(w.dlg)->minimum(), 0);
    gate.open();
    QVERIFY(w.waitDone());
    QCOMPARE(w.body()->pageText(), u"<html>chunked</html>"_s);
    QCOMPARE(uitest::progressBar(w.dlg)->maximum(), 100);
    QCOMPARE(uitest::progressBar(w.dlg)->value(), 100);
    QCOMPARE(w.state(), QString());
}

void TestFetchCommand::failedFetchLeavesTheBarAndSaysSo()
{
    // Half of the announced body, then the connection breaks: three attempts, each ending at 50 %.
    TestHttpServer server;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    Reply broken{head + std::string(1000, 'y')};
    broken.cutAfter = head.size() + 500;
    server.setReply(broken);

    Window w;
    // What an earlier fetch left, the word beside the bar included.
    uitest::progressBar(w.dlg)->setValue(37);
    uitest::progressState(w.dlg)->setText(u"已停止"_s);
    QList<int> seen;
    connect(uitest::progressBar(w.dlg), &QProgressBar::valueChanged, this, [&seen](int v) { seen << v; });
    w.get(localUrl(server, "/broken"));
    QCOMPARE(w.state(), QString());
    QVERIFY(w.waitDone());
    QCOMPARE(server.requestCount(), 3u);
    QCOMPARE(seen.value(0), 0);
    QCOMPARE(uitest::progressBar(w.dlg)->value(), 50);
    QCOMPARE(w.state(), u"失败"_s);
    QCOMPARE(w.body()->pageText(), QString(500, u'y'));
}

void TestFetchCommand::enterFetchesOncePerPress()
{
    TestHttpServer server;
    AnswerGate gate;
    holdAnswers(server, gate, {httpResponse(200, "", "<html>held</html>")});

    Window w;
    uitest::urlBox(w.dlg)->setText(localUrl(server, "/enter"));
    uitest::urlBox(w.dlg)->setFocus();
    QTest::keyClick(uitest::urlBox(w.dlg), Qt::Key_Return);
    QVERIFY(w.dlg.isFetching());
    QVERIFY(!uitest::getButton(w.dlg)->isEnabled());
    // While the fetch runs (the server holds its answer), Enter and Get do nothing.
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, kFetchTimeoutMs);
    QTest::keyClick(uitest::urlBox(w.dlg), Qt::Key_Enter, Qt::KeypadModifier);
    uitest::getButton(w.dlg)->click();
    w.dlg.OnGet();
    gate.open();
    QVERIFY(w.waitDone());
    QCOMPARE(server.requestCount(), 1u);
    QCOMPARE(w.body()->pageText(), u"<html>held</html>"_s);

    // Enter on another control of the window fetches too, once.
    uitest::clearButton(w.dlg)->setFocus();
    QTest::keyClick(uitest::clearButton(w.dlg), Qt::Key_Return);
    QVERIFY(w.waitDone());
    QCOMPARE(server.requestCount(), 2u);
    QCOMPARE(uitest::urlBox(w.dlg)->text(), localUrl(server, "/enter")); // Clear was not pressed

    // Enter on the body page belongs to that page: it searches there and starts no fetch.
    uitest::tabControl(w.dlg)->setCurrentIndex(1);
    CUITabHtmlBody& page = w.dlg.bodyPage();
    uitest::engineChoice(page)->setCurrentIndex(uitest::engineChoice(page)->findText(u"Boost"_s));
    uitest::patternEdit(page)->setText(u"h.ld"_s);
    uitest::patternEdit(page)->setFocus();
    QTest::keyClick(uitest::patternEdit(page), Qt::Key_Return);
    QVERIFY(page.isSearching());
    QTRY_VERIFY_WITH_TIMEOUT(!page.isSearching(), kFetchTimeoutMs);
    QCOMPARE(page.extractedItems(), MatchResultList{u"held"});
    QVERIFY(!w.dlg.isFetching());
    QCOMPARE(server.requestCount(), 2u);
}

void TestFetchCommand::urlGetsTheSchemeOnlyWhenItHasNone_data()
{
    QTest::addColumn<QString>("typed"); // %1 is the server's port
    QTest::addColumn<QString>("target");

    QTest::newRow("host and port") << u"127.0.0.1:%1"_s << u"/"_s;
    QTest::newRow("host, port, path") << u"127.0.0.1:%1/a/b?c=d"_s << u"/a/b?c=d"_s;
    QTest::newRow("scheme in capitals") << u"HTTP://127.0.0.1:%1/caps"_s << u"/caps"_s;
    QTest::newRow("scheme only in the query")
        << u"127.0.0.1:%1/go?to=http://elsewhere/"_s << u"/go?to=http://elsewhere/"_s;
}

void TestFetchCommand::urlGetsTheSchemeOnlyWhenItHasNone()
{
    QFETCH(QString, typed);
    QFETCH(QString, target);
    TestHttpServer server;
    server.setReply({httpResponse(200, "", "<html>ok</html>")});
    typed = typed.arg(server.port());

    Window w;
    w.get(typed);
    QVERIFY(w.waitDone());
    QCOMPARE(server.requestCount(), 1u);
    QCOMPARE(QString::fromStdString(server.requests()[0].target), target);
    QCOMPARE(w.body()->pageText(), u"<html>ok</html>"_s);
    QCOMPARE(uitest::urlBox(w.dlg)->text(), typed);
}

void TestFetchCommand::httpsUrlIsFetchedAsTyped()
{
    tolvane::peers::ClosingPort listener;
    const QString typed = u"hTTpS://127.0.0.1:%1/secure"_s.arg(listener.port());

    Window w;
    auto box = uitest::expectMessageBox();
    w.get(typed);
    QVERIFY(w.waitDone());
    // A TLS handshake record, not a plain request line: the text was fetched as HTTPS.
    QCOMPARE(listener.firstByte(), 0x16);
    QTRY_VERIFY(box->shown);
    QCOMPARE(box->text, u"无法建立安全连接：服务器的证书不受信任，或安全握手失败。"_s);
    QCOMPARE(uitest::urlBox(w.dlg)->text(), typed);
}

void TestFetchCommand::failedFetchEmptiesPagesAndTellsWhy_data()
{
    QTest::addColumn<QString>("typed"); // PORT stands for a port that refuses every connection
    QTest::addColumn<QString>("message");

    QTest::newRow("refused") << u"127.0.0.1:PORT/"_s << u"无法连接到服务器：连接被拒绝。"_s;
    QTest::newRow("empty box") << QString() << u"网址无效，请检查输入的网址。"_s;
}

void TestFetchCommand::failedFetchEmptiesPagesAndTellsWhy()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    tolvane::peers::RefusingPort refusing;
    typed.replace(u"PORT"_s, QString::number(refusing.port()));

    Window w;
    w.head()->setPlainText(u"old header"_s);
    w.body()->setPlainText(u"old body"_s);
    w.extracted()->setPlainText(u"kept"_s);
    auto box = uitest::expectMessageBox();
    w.get(typed);
    QVERIFY(w.waitDone());
    QTRY_VERIFY(box->shown);
    QCOMPARE(box->text, message);
    QCOMPARE(box->buttons.size(), 1);
    QCOMPARE(w.state(), u"失败"_s);
    QCOMPARE(uitest::progressBar(w.dlg)->value(), 0);
    QVERIFY(uitest::fetchStatus(w.dlg)->text().startsWith(message + u" · "_s));
    QCOMPARE(w.head()->pageText(), QString());
    QCOMPARE(w.body()->pageText(), QString());
    QCOMPARE(w.extracted()->pageText(), u"kept"_s);
    QCOMPARE(uitest::urlBox(w.dlg)->text(), typed);
}

void TestFetchCommand::stopEndsAnEndlessBodyAndShowsWhatArrived()
{
    // The announced 10 MB take the server minutes at this pace: only Stop ends the fetch within the
    // test's deadline. The length moves the progress bar, which tells when some of the body has arrived.
    TestHttpServer server;
    Reply endless{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n"
                  "<html><body>start"};
    endless.after = Reply::After::Endless;
    endless.chunkSize = 1024;
    endless.pause = 20ms;
    server.setReply(endless);

    Window w;
    auto box = uitest::expectMessageBox();
    w.get(localUrl(server, "/endless"));
    QTRY_VERIFY_WITH_TIMEOUT(uitest::progressBar(w.dlg)->value() >= 1, kFetchTimeoutMs);
    QVERIFY(w.dlg.isFetching());
    // The status line counts against the announced length.
    QTRY_VERIFY_WITH_TIMEOUT(uitest::fetchStatus(w.dlg)->text().contains(u" / 9.5 MB · "_s), kFetchTimeoutMs);

    QTest::mouseClick(w.stop(), Qt::LeftButton);
    QVERIFY(w.waitDone());

    const QString shown = w.body()->pageText();
    QVERIFY2(shown.startsWith(u"<html><body>startxxx"_s), qPrintable(shown.left(40)));
    // The bar stays where the body had got to, and the word beside it says why.
    QCOMPARE(uitest::progressBar(w.dlg)->maximum(), 100);
    QVERIFY2(uitest::progressBar(w.dlg)->value() >= 1 && uitest::progressBar(w.dlg)->value() < 100,
             qPrintable(QString::number(uitest::progressBar(w.dlg)->value())));
    QCOMPARE(w.state(), u"已停止"_s);
    QVERIFY(w.head()->pageText().startsWith(u"HTTP/1.1 200 OK"_s));
    // A failure box opens before the fetch counts as ended, and its watcher answers it at once.
    QVERIFY(!box->shown);
    QVERIFY(uitest::getButton(w.dlg)->isEnabled());
}

void TestFetchCommand::redirectChainAndStatusLine()
{
    TestHttpServer server;
    const std::string page = "<html><head><meta charset=\"utf-8\"></head><body>中文</body></html>";
    server.setHandler([&](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "/a")
            return Reply{httpResponse(301, "Location: /b\r\n", "")};
        if (request.target == "/b")
            return Reply{httpResponse(302, "Location: " + server.url("/page") + "\r\n", "moved")};
        return Reply{httpResponse(200, "Content-Type: text/html\r\n", page)};
    });

    Window w;
    w.get(localUrl(server, "/a"));
    QVERIFY(w.waitDone());
    // Like curl -i -L: every response, oldest first, an empty line after each head.
    const QString port = QString::number(server.port());
    const QString expected = u"HTTP/1.1 301 Moved Permanently\nLocation: /b\nContent-Length: 0\n\n"
                             u"HTTP/1.1 302 Found\nLocation: http://127.0.0.1:%1/page\nContent-Length: 5\n\n"
                             u"HTTP/1.1 200 OK\nContent-Type: text/html\nContent-Length: %2\n\n"_s.arg(port)
                                 .arg(page.size());
    QCOMPARE(w.head()->pageText(), expected);
    QCOMPARE(w.body()->pageText(), QString::fromStdString(page));
    // Its own line: status, redirects, size, time, charset, final URL; never in the header text.
    const QStringList status = uitest::fetchStatus(w.dlg)->text().split(u" · "_s);
    QCOMPARE(status.size(), 6);
    QCOMPARE(status[0], u"200 OK"_s);
    QCOMPARE(status[1], u"2 次重定向"_s);
    QCOMPARE(status[2], u"%1 B"_s.arg(page.size()));
    QVERIFY2(status[3].endsWith(u" ms"_s), qPrintable(status[3]));
    QCOMPARE(status[4], u"UTF-8 (meta)"_s);
    QCOMPARE(status[5], u"http://127.0.0.1:%1/page"_s.arg(port));
    QCOMPARE(uitest::urlBox(w.dlg)->text(), localUrl(server, "/a"));
}

void TestFetchCommand::charsetChoiceDecodesTheKeptBytesAgain()
{
    // GBK bytes under a UTF-8 claim in the page: the page says one thing, the bytes another.
    TestHttpServer server;
    server.setReply(
        {httpResponse(200, "Content-Type: text/html\r\n",
                      "<html><meta charset=utf-8><body>\xD6\xD0\xCE\xC4 \xB1\xE0\xC2\xEB</body></html>")});
    Window w;
    w.get(localUrl(server, "/gbk"));
    QVERIFY(w.waitDone());
    CUITabHtmlBody& page = w.dlg.bodyPage();
    QVERIFY(uitest::fetchStatus(w.dlg)->text().contains(u"UTF-8 (meta)"_s));
    QVERIFY(!w.body()->pageText().contains(u"中文"_s));
    QCOMPARE(uitest::charsetChoice(page)->currentText(), u"自动"_s);

    const auto choose = [&](const QString& name) {
        const int index = uitest::charsetChoice(page)->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        uitest::charsetChoice(page)->setCurrentIndex(index);
        emit uitest::charsetChoice(page)->activated(index);
        QTRY_VERIFY_WITH_TIMEOUT(!w.dlg.isRedecoding(), kFetchTimeoutMs);
    };
    choose(u"GBK"_s);
    QCOMPARE(w.body()->pageText(), u"<html><meta charset=utf-8><body>中文 编码</body></html>"_s);
    QVERIFY(uitest::fetchStatus(w.dlg)->text().contains(u"GBK (手动选择)"_s));
    // The page's search works on the new text.
    uitest::patternEdit(page)->setText(u"编."_s);
    QSignalSpy searched(&page, &CUITabHtmlBody::searchFinished);
    page.OnSearch();
    QVERIFY(!searched.isEmpty() || searched.wait(kFetchTimeoutMs));
    QCOMPARE(page.extractedItems(), MatchResultList{u"编码"});

    choose(u"自动"_s);
    QVERIFY(!w.body()->pageText().contains(u"中文"_s));
    QVERIFY(uitest::fetchStatus(w.dlg)->text().contains(u"UTF-8 (meta)"_s));
    // None of it asked the server again.
    QCOMPARE(server.requestCount(), 1u);

    // A new fetch reads its body by its own charset again.
    choose(u"GBK"_s);
    w.get(localUrl(server, "/gbk"));
    QCOMPARE(uitest::charsetChoice(page)->currentText(), u"自动"_s);
    QVERIFY(!uitest::charsetChoice(page)->isEnabled());
    QVERIFY(w.waitDone());
    QVERIFY(uitest::charsetChoice(page)->isEnabled());
    QVERIFY(!w.body()->pageText().contains(u"中文"_s));
    QCOMPARE(server.requestCount(), 2u);
}

void TestFetchCommand::statusLineShowsATrickleForWhatItIs()
{
    // One byte every 200 ms, without a length: neither the bar nor a percentage could show it.
    TestHttpServer server;
    Reply trickle{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>"};
    trickle.after = Reply::After::Endless;
    trickle.chunkSize = 1;
    trickle.pause = 200ms;
    server.setReply(trickle);

    Window w;
    w.get(localUrl(server, "/trickle"));
    // "正在接收：12 B · 4.8 B/s": the bytes so far and a rate of a few bytes a second.
    static const QRegularExpression receiving(u"^正在接收：(\\d+) B · ([0-9.]+) B/s$"_s);
    const auto trickleShown = [&w] {
        const QRegularExpressionMatch m = receiving.match(uitest::fetchStatus(w.dlg)->text());
        return m.hasMatch() && m.captured(1).toInt() >= 10 && m.captured(2).toDouble() > 0 &&
               m.captured(2).toDouble() < 100;
    };
    QVERIFY2(QTest::qWaitFor(trickleShown, kFetchTimeoutMs), qPrintable(uitest::fetchStatus(w.dlg)->text()));
    QCOMPARE(uitest::progressBar(w.dlg)->maximum(), 0);

    QTest::mouseClick(w.stop(), Qt::LeftButton);
    QVERIFY(w.waitDone());
    QCOMPARE(w.state(), u"已停止"_s);
    QVERIFY(!uitest::fetchStatus(w.dlg)->text().startsWith(u"正在接收"_s));
    QVERIFY(w.body()->pageText().startsWith(u"<html>xxxx"_s));
}

void TestFetchCommand::receiveRateCoversTheLastSeconds_data()
{
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<int>("now");
    QTest::addColumn<double>("rate");

    QTest::newRow("since the body started") << Samples{{500, 100}, {1000, 200}} << 1000 << 200.0;
    QTest::newRow("over the last span only")
        << Samples{{1000, 1000}, {2000, 1000}, {3000, 1000}, {4000, 1300}} << 4000 << 100.0;
    QTest::newRow("a stalled server falls to nothing") << Samples{{1000, 500}} << 5000 << 0.0;
    QTest::newRow("a new attempt counts from where it was seen")
        << Samples{{1000, 900}, {2000, 100}} << 2500 << 200.0;
}

void TestFetchCommand::receiveRateCoversTheLastSeconds()
{
    QFETCH(Samples, samples);
    QFETCH(int, now);
    QFETCH(double, rate);
    ReceiveRate measured;
    measured.restart(0);
    for (const auto& [at, bytes] : samples)
        measured.add(at, static_cast<std::uint64_t>(bytes));
    QCOMPARE(measured.bytesPerSecond(now), rate);
}

void TestFetchCommand::newBodyForgetsTheLastSearchsDisplay()
{
    TestHttpServer server;
    server.setReply({httpResponse(
        200, "Content-Type: text/html; charset=utf-8\r\n",
        "<a href=\"/1\">1</a> <a href=\"/2\">2</a> <a href=\"/3\">3</a> <a href=\"/4\">4</a>")});
    Window w;
    CUITabHtmlBody& page = w.dlg.bodyPage();
    w.get(localUrl(server, "/a"));
    QVERIFY(w.waitDone());
    QCOMPARE(uitest::search(page, u"href=\"[^\"]*\""_s), QStringList());
    QCOMPARE(uitest::countEdit(page)->text(), u"4"_s);
    QCOMPARE(page.textEdit()->highlights().size(), std::size_t(4));

    // The same page again: the count and the highlighting went with the text they described.
    w.get(localUrl(server, "/a"));
    QVERIFY(w.waitDone());
    QCOMPARE(uitest::countEdit(page)->text(), QString());
    QVERIFY(page.textEdit()->highlights().empty());
    // The list stays for Extract and the download button.
    QCOMPARE(page.extractedItems().size(), std::size_t(4));

    // So does a body decoded by another charset.
    QCOMPARE(uitest::search(page, u"href"_s), QStringList());
    QCOMPARE(uitest::countEdit(page)->text(), u"4"_s);
    const int gbk = uitest::charsetChoice(page)->findText(u"GBK"_s);
    uitest::charsetChoice(page)->setCurrentIndex(gbk);
    emit uitest::charsetChoice(page)->activated(gbk);
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg.isRedecoding(), kFetchTimeoutMs);
    QCOMPARE(uitest::countEdit(page)->text(), QString());
    QVERIFY(page.textEdit()->highlights().empty());
}

void TestFetchCommand::textChangedNoteOnlyForARunningSearch()
{
    // Forty "a": a pattern that backtracks without end over them keeps a search running.
    TestHttpServer server;
    server.setReply({httpResponse(200, "Content-Type: text/html; charset=utf-8\r\n", std::string(40, 'a'))});
    Window w;
    CUITabHtmlBody& page = w.dlg.bodyPage();
    w.get(localUrl(server, "/a"));
    QVERIFY(w.waitDone());
    uitest::tabControl(w.dlg)->tabBar()->setCurrentIndex(1);
    uitest::patternEdit(page)->setText(u"(a*)*b"_s);
    QSignalSpy finished(&page, &CUITabHtmlBody::searchFinished);

    // Another charset picked with the arrow keys and confirmed with Enter: no search runs, so none stops.
    QComboBox* charset = uitest::charsetChoice(page);
    charset->setFocus();
    QTest::keyClick(charset, Qt::Key_Down);
    QVERIFY(w.dlg.isRedecoding() || charset->currentIndex() == 1);
    QTest::keyClick(charset, Qt::Key_Return);
    QVERIFY(!page.isSearching());
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg.isRedecoding(), kFetchTimeoutMs);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(uitest::searchStatus(page)->text(), QString());

    // A search running when another charset's text comes in is stopped, and says why.
    page.OnSearch();
    QVERIFY(page.isSearching());
    const int gbk = charset->findText(u"GBK"_s);
    charset->setCurrentIndex(gbk);
    emit charset->activated(gbk);
    QVERIFY(uitest::waitForOutcome(finished));
    QCOMPARE(uitest::searchStatus(page)->text(), u"正文已改变，搜索已停止"_s);
}

void TestFetchCommand::windowStaysResponsiveDuringASlowFetch()
{
    // The server holds its answer until the window has shown that it still handles events: a fetch on
    // the window's thread would hold the loop until the server answered, which it never does first.
    TestHttpServer server;
    AnswerGate gate;
    holdAnswers(server, gate, {httpResponse(200, "", "<html>late</html>")});

    Window w;
    w.get(localUrl(server, "/slow"));
    QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 1, kFetchTimeoutMs);
    bool handled = false;
    QTimer::singleShot(0, &w.dlg, [&handled] { handled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(handled, kFetchTimeoutMs);
    QVERIFY(w.dlg.isFetching());

    gate.open();
    QVERIFY(w.waitDone());
    QCOMPARE(w.body()->pageText(), u"<html>late</html>"_s);
}

void TestFetchCommand::closingDuringAFetchEndsIt_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("close box, then destroyed") << true;
    QTest::newRow("destroyed while fetching") << false;
}

void TestFetchCommand::closingDuringAFetchEndsIt()
{
    QFETCH(bool, closeFirst);
    TestHttpServer server;
    Reply endless{"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"};
    endless.after = Reply::After::Endless;
    endless.chunkSize = 1024;
    endless.pause = 20ms;
    server.setReply(endless);

    // The body takes the server over half an hour at this pace: a close that did not stop the fetch
    // would wait for it, and CTest's time-out would fail the test.
    {
        auto w = std::make_unique<Window>();
        w->get(localUrl(server, "/endless"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1u, kFetchTimeoutMs);
        QVERIFY(w->dlg.isFetching());
        if (closeFirst) {
            w->dlg.close();
            QVERIFY(!w->dlg.isVisible());
            QVERIFY(!w->dlg.isFetching());
        }
    }
    // Whatever the worker posted is gone with the window.
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestFetchCommand)
#include "test_fetch_command.moc"
