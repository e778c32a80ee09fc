// The fetch through the main window, from Get to the body shown and painted in its page, side by side with
// the bare pair: the same exchange on the calling thread plus one setPlainText of the same text into a
// plain QPlainTextEdit of the same size, painted. Bodies: 5 MB of HTML lines, and 2 MB of HTML on a
// single line (minified). A third run fetches 100 MB and records the event loop's largest stall between
// Get and the painted body, which is what the user feels as a frozen window.
//
// The summary after the run gives the medians, the ratio window / bare pair, and the stall. Offscreen
// platform; the server is the in-process test server on 127.0.0.1.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "http/http_client.h"
#include "platform/ui/tab_control.h"
#include "support/test_http_server.h"
#include "ui/main/tolvane_dlg.h"

namespace {

using tolvane::test::httpResponse;
using tolvane::test::TestHttpServer;

constexpr std::size_t MB = 1000 * 1000;

std::string htmlLine(std::size_t n)
{
    const std::string id = std::to_string(n);
    return "<li class=\"item\"><a href=\"http://news.example.com/item/" + id + ".html\">Item " + id +
           ": weather in the city is clear</a> user" + id + "@example.com</li>";
}

std::string htmlBody(std::size_t size, bool singleLine)
{
    std::string body = "<html><body><ul>";
    for (std::size_t n = 0; body.size() < size; ++n) {
        body += htmlLine(n);
        if (!singleLine)
            body += '\n';
    }
    body += "</ul></body></html>";
    return body;
}

struct Workload
{
    const char* name;
    std::size_t size;
    bool singleLine;
};

const Workload kWorkloads[] = {{"html_5MB", 5 * MB, false}, {"minified_2MB", 2 * MB, true}};
const Workload kStallWorkload{"html_100MB", 100 * MB, false};

// Made after the application object and destroyed before it (main()).
struct Fixture
{
    TestHttpServer server;
    Fixture()
    {
        server.setHandler([](const tolvane::test::ReceivedRequest& request) {
            for (const Workload& w : kWorkloads)
                if (request.target == std::string("/") + w.name)
                    return tolvane::test::Reply{cachedResponse(w)};
            return tolvane::test::Reply{cachedResponse(kStallWorkload)};
        });
    }
    static const std::string& cachedResponse(const Workload& w)
    {
        static std::map<std::string, std::string> cache;
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        auto& response = cache[w.name];
        if (response.empty())
            response = httpResponse(200, "Content-Type: text/html; charset=utf-8\r\n",
                                    htmlBody(w.size, w.singleLine));
        return response;
    }
    QString url(const Workload& w) const
    {
        return QStringLiteral("127.0.0.1:%1/%2").arg(server.port()).arg(QLatin1String(w.name));
    }
};

Fixture* g_fixture = nullptr;
std::map<std::string, std::vector<double>> g_seconds; // "window/<name>", "bare/<name>"
std::vector<double> g_stallsMs;

void showWindow(CTolvaneDlg& dlg)
{
    dlg.resize(900, 700);
    dlg.show();
    dlg.m_tabCtrl->setCurrentIndex(1); // the body page, so that its painting is part of the time
    QApplication::processEvents();
}

// Runs one fetch through the window and returns the event loop's largest gap (ms) until the body is shown
// and painted.
double fetchThroughWindow(CTolvaneDlg& dlg, const QString& url)
{
    dlg.m_urlEdit->setText(url);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    dlg.m_btnGet->click();
    while (dlg.isFetching()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    }
    dlg.m_tabHtmlBody.richEdit()->viewport()->repaint();
    worst = std::max(worst, clock.elapsed() - last);
    return static_cast<double>(worst);
}

void BM_Window(benchmark::State& state, Workload w)
{
    CTolvaneDlg dlg;
    showWindow(dlg);
    const QString url = g_fixture->url(w);
    fetchThroughWindow(dlg, url); // the server builds its reply once
    for (auto _ : state) {
        dlg.m_tabHtmlBody.richEdit()->clear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        fetchThroughWindow(dlg, url);
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_seconds[std::string("window/") + w.name].push_back(seconds);
    }
}

void BM_BarePair(benchmark::State& state, Workload w)
{
    QPlainTextEdit edit;
    edit.resize(900, 500);
    edit.show();
    QApplication::processEvents();
    const std::u16string url = (QStringLiteral("http://") + g_fixture->url(w)).toStdU16String();
    for (auto _ : state) {
        edit.clear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        HttpClient client(url);
        client.setProgressCallback(nullptr);
        client.Exchange(u"GET");
        edit.setPlainText(QString::fromStdU16String(client.BodyText()));
        edit.viewport()->repaint();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_seconds[std::string("bare/") + w.name].push_back(seconds);
    }
}

void BM_WindowStall(benchmark::State& state)
{
    CTolvaneDlg dlg;
    showWindow(dlg);
    const QString url = g_fixture->url(kStallWorkload);
    for (auto _ : state) {
        dlg.m_tabHtmlBody.richEdit()->clear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const double stall = fetchThroughWindow(dlg, url);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["stall_ms"] = stall;
        g_stallsMs.push_back(stall);
    }
    dlg.m_tabHtmlBody.richEdit()->clear();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printSummary()
{
    std::printf("\n%-14s %12s %12s %8s\n", "body", "window ms", "bare ms", "ratio");
    for (const Workload& w : kWorkloads) {
        const double window = median(g_seconds[std::string("window/") + w.name]) * 1000;
        const double bare = median(g_seconds[std::string("bare/") + w.name]) * 1000;
        if (window > 0 && bare > 0)
            std::printf("%-14s %12.1f %12.1f %8.2fx\n", w.name, window, bare, window / bare);
    }
    if (!g_stallsMs.empty())
        std::printf("%-14s largest event-loop stall, median of %zu: %.1f ms (worst %.1f ms)\n",
                    kStallWorkload.name, g_stallsMs.size(), median(g_stallsMs),
                    *std::max_element(g_stallsMs.begin(), g_stallsMs.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    for (const Workload& w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string("window/") + w.name).c_str(), BM_Window, w)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5);
        benchmark::RegisterBenchmark((std::string("bare/") + w.name).c_str(), BM_BarePair, w)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5);
    }
    benchmark::RegisterBenchmark("window_stall/html_100MB", BM_WindowStall)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    g_fixture = nullptr;
    return 0;
}
