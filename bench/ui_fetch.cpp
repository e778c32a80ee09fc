// The fetch through the main window, from Get to the body shown and painted in its page, side by side with
// the bare pair: the same exchange on the calling thread plus one setPlainText of the same text into a
// plain QPlainTextEdit of the same size, painted. Bodies: 5 MB of HTML lines, and HTML on a single line
// (minified) of 2 MB and 20 MB. The 20 MB line has no bare pair: one setPlainText of it takes the bare edit
// minutes. A fourth body fetches 100 MB and records the event loop's largest stall between Get and the
// painted body, which is what the user feels as a frozen window.
//
// Every fetch through the window also records its largest single step of the UI thread (the longest gap
// between two turns of the event loop) while the body arrives. Then, on the page the fetch left, the steps
// a user takes: a page down of the scroll bar, a drag of it to the middle, End, Home, Ctrl+End, Ctrl+Home,
// a click in the body, each timed with the paint that follows it; and a search whose matches are every
// link (about 14,000 on the 2 MB line), timed as the largest step of the UI thread from the press to the
// painted highlighting. The bare QPlainTextEdit holding the same text takes the same steps but the search.
//
// The summary after the run gives medians of the repetitions, the ratio to each goal (Get to painted
// 300 ms for the 2 MB line, 50 ms for any step, 50 ms for the stall) and the ratio window / bare edit.
// Beside each step's wall-clock time it gives the CPU time the window's thread spent in it: on a machine
// shared with other work the wall clock also counts the time the thread waited for a CPU.
//
// Memory: the 100 MB body's page and a search for its links (706,573 matches), and one for every quoted
// value (1,413,146 matches), with each engine, each in a fresh process (the program runs itself with
// --memory-probe), so that nothing an earlier run left behind hides a cost. The page's rise is measured above
// the idle window, the search's above the page it searched; "held" once the window has settled (and the
// allocator has given back what it keeps free), "peak" as the resident high-water mark. Goals: the page
// within 3x the body, a search within 200 bytes per match at its peak. Offscreen platform; the server is the
// in-process test server on 127.0.0.1.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "bench_median.h"
#include "http/http_client.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "res/resource_ids.h"
#include "support/process_status.h"
#include "support/test_http_server.h"
#include "ui/main/tolvane_dlg.h"

namespace {

using platform::ui::controlById;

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
    bool bare; // with the bare pair
};

const Workload kWorkloads[] = {{"html_5MB", 5 * MB, false, true},
                               {"minified_2MB", 2 * MB, true, true},
                               {"minified_20MB", 20 * MB, true, false}};
const Workload kStallWorkload{"html_100MB", 100 * MB, false, false};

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
// Milliseconds, by "<window|bare>/<body>/<what>".
std::map<std::string, std::vector<double>> g_ms;

void record(const std::string& key, double ms)
{
    g_ms[key].push_back(ms);
}

void showWindow(CTolvaneDlg& dlg)
{
    dlg.resize(900, 700);
    dlg.show();
    // The body page in front, so that its painting is part of the time; the tab control reports only the
    // user's choice of a tab.
    controlById<platform::ui::TabControl>(&dlg, res::IDC_TAB)->setCurrentIndex(1);
    dlg.OnSelchangeTab();
    QApplication::processEvents();
}

// The CPU time of the calling thread, in nanoseconds.
qint64 threadCpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The longest gap between two ticks, on the wall clock and in the CPU time of the window's thread: on a
// busy machine the wall clock also counts the time the thread waited for a CPU.
class GapClock
{
public:
    GapClock() : m_lastCpu(threadCpuNow()) { m_wall.start(); }
    void tick()
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = threadCpuNow();
        m_longestWall = std::max(m_longestWall, wall - m_lastWall);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }
    // Milliseconds, up to now.
    double longestWall() const { return static_cast<double>(m_longestWall) / 1e6; }
    double longestCpu() const { return static_cast<double>(m_longestCpu) / 1e6; }

private:
    QElapsedTimer m_wall;
    qint64 m_lastWall = 0;
    qint64 m_lastCpu;
    qint64 m_longestWall = 0;
    qint64 m_longestCpu = 0;
};

// Ticks a GapClock at every turn of the event loop while it lives, nested loops included.
class StepMeter
{
public:
    StepMeter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_gaps.tick(); });
        m_timer.start(0);
    }
    // Records the longest gap up to now as `key` (wall clock) and `key` + " cpu".
    void record(const std::string& key)
    {
        m_gaps.tick();
        ::record(key, m_gaps.longestWall());
        ::record(key + " cpu", m_gaps.longestCpu());
    }

private:
    GapClock m_gaps;
    QTimer m_timer;
};

// Runs one fetch through the window until the body is shown and painted, and records the event loop's
// largest gap meanwhile as `key`, and the time until the exchange had ended (the header page shows the
// head) as `exchangeKey`.
void fetchThroughWindow(CTolvaneDlg& dlg, const QString& url, const std::string& key = {},
                        const std::string& exchangeKey = {})
{
    controlById<QComboBox>(&dlg, res::IDC_URL)->setEditText(url);
    dlg.headerPage().OnClear();
    GapClock gaps;
    QElapsedTimer clock;
    clock.start();
    controlById<QPushButton>(&dlg, res::IDC_GET)->click();
    bool exchanged = false;
    while (dlg.isFetching()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        gaps.tick();
        if (!exchanged && dlg.headerPage().holdsText()) {
            exchanged = true;
            if (!exchangeKey.empty())
                record(exchangeKey, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    dlg.bodyPage().textEdit()->viewport()->repaint();
    gaps.tick();
    if (!key.empty()) {
        record(key, gaps.longestWall());
        record(key + " cpu", gaps.longestCpu());
    }
}

// The steps a user takes on a page, each timed with the paint that follows it (ms).
void takeSteps(QPlainTextEdit* edit, const std::string& prefix)
{
    QWidget* view = edit->viewport();
    const auto step = [&](const char* name, const std::function<void()>& action) {
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu = threadCpuNow();
        action();
        view->repaint();
        record(prefix + name, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        record(prefix + name + " cpu", static_cast<double>(threadCpuNow() - cpu) / 1e6);
    };
    QScrollBar* bar = edit->verticalScrollBar();
    step("page down", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    step("drag to middle", [&] { bar->setValue(bar->maximum() / 2); });
    step("click", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() / 2, 40)); });
    step("End", [&] { QTest::keyClick(view, Qt::Key_End); });
    step("Home", [&] { QTest::keyClick(view, Qt::Key_Home); });
    step("Ctrl+End", [&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); });
    step("Ctrl+Home", [&] { QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier); });
}

void BM_Window(benchmark::State& state, Workload w)
{
    CTolvaneDlg dlg;
    showWindow(dlg);
    CUITabHtmlBody& page = dlg.bodyPage();
    const QString url = g_fixture->url(w);
    fetchThroughWindow(dlg, url); // the server builds its reply once
    const std::string prefix = std::string("window/") + w.name + "/";
    for (auto _ : state) {
        page.OnClear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        fetchThroughWindow(dlg, url, prefix + "arriving");
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        record(prefix + "Get to painted", seconds * 1000);

        state.PauseTiming();
        page.textEdit()->setFocus();
        takeSteps(page.textEdit(), prefix);
        controlById<QComboBox>(&page, res::IDC_BODY_ENGINE)->setCurrentIndex(0);
        controlById<QLineEdit>(&page, res::IDC_BODY_PATTERN)->setText(QStringLiteral("href=\"[^\"]*\""));
        // The search runs on a worker: the window's largest step from the press until its outcome shows
        // (the meter also ticks in the loop that copies the page text).
        StepMeter meter;
        page.OnSearch();
        while (page.isSearching())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        page.textEdit()->viewport()->repaint();
        meter.record(prefix + "search");
        state.counters["matches"] = double(page.extractedItems().size());
        state.ResumeTiming();
    }
}

void BM_BarePair(benchmark::State& state, Workload w)
{
    QPlainTextEdit edit;
    edit.resize(900, 500);
    edit.show();
    QApplication::processEvents();
    const std::u16string url = (QStringLiteral("http://") + g_fixture->url(w)).toStdU16String();
    const std::string prefix = std::string("bare/") + w.name + "/";
    for (auto _ : state) {
        edit.clear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        HttpClient client(url);
        client.Exchange(u"GET");
        edit.setPlainText(QString::fromStdU16String(client.BodyText()));
        edit.viewport()->repaint();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        record(prefix + "Get to painted", seconds * 1000);

        state.PauseTiming();
        edit.setFocus();
        takeSteps(&edit, prefix);
        state.ResumeTiming();
    }
}

void BM_WindowStall(benchmark::State& state)
{
    CTolvaneDlg dlg;
    showWindow(dlg);
    const QString url = g_fixture->url(kStallWorkload);
    for (auto _ : state) {
        dlg.bodyPage().OnClear();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        const std::string key = std::string("window/") + kStallWorkload.name + "/arriving";
        const std::string exchange = std::string("window/") + kStallWorkload.name + "/exchange";
        fetchThroughWindow(dlg, url, key, exchange);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["stall_ms"] = g_ms[key].back();
        state.counters["exchange_ms"] = g_ms[exchange].back();

        // The same exchange on this thread, for the ratio: the window's worker and its reports should
        // cost nothing beside it.
        state.PauseTiming();
        QElapsedTimer bare;
        bare.start();
        HttpClient client((QStringLiteral("http://") + url).toStdU16String());
        client.Exchange(u"GET");
        record(std::string("bare/") + kStallWorkload.name + "/exchange",
               static_cast<double>(bare.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    // Clear on the 100 MB text: the largest step while it goes.
    StepMeter meter;
    dlg.bodyPage().OnClear();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    meter.record(std::string("window/") + kStallWorkload.name + "/cleared");
}

// Resident memory of this process from /proc/self/status, in bytes: "VmRSS" now, "VmHWM" its high-water
// mark since the last resetPeak().
std::int64_t statusBytes(const std::string& field)
{
    return static_cast<std::int64_t>(tolvane::test::processStatusKilobytes(field)) * 1024;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Lets the window finish what it does in slices (a document taken apart, a text going in), then has the
// allocator give back what it keeps free, so that what stays resident is what the window holds.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

struct EngineProbe
{
    const char* name;
    int comboIndex;
    const char* pattern; // the same links for both: Boost collects whole matches, MFC ATL its captures
};
// The links (706,573), and every quoted value, two to a line (1,413,146): a million-match search.
const EngineProbe kEngineProbes[] = {{"Boost", 0, "href=\"[^\"]*\""},
                                     {"MFC_ATL", 1, "{href=\"[^\"]*\"}"},
                                     {"Boost_1M", 0, "\"[^\"]*\""},
                                     {"ATL_1M", 1, "{\"[^\"]*\"}"}};

// The child's side: prints "page_held P page_peak P search_held S search_peak S matches N" (bytes).
int memoryProbe(const EngineProbe& engine)
{
    Fixture fixture;
    Fixture::cachedResponse(kStallWorkload); // built before the idle window is measured
    CTolvaneDlg dlg;
    showWindow(dlg);
    settle();
    const std::int64_t idle = statusBytes("VmRSS");
    resetPeak();
    fetchThroughWindow(dlg, fixture.url(kStallWorkload));
    const std::int64_t pagePeak = statusBytes("VmHWM") - idle;
    settle();
    const std::int64_t withPage = statusBytes("VmRSS");

    CUITabHtmlBody& page = dlg.bodyPage();
    controlById<QComboBox>(&page, res::IDC_BODY_ENGINE)->setCurrentIndex(engine.comboIndex);
    controlById<QLineEdit>(&page, res::IDC_BODY_PATTERN)->setText(QString::fromUtf8(engine.pattern));
    resetPeak();
    page.OnSearch();
    while (page.isSearching())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    page.textEdit()->viewport()->repaint();
    const std::int64_t searchPeak = statusBytes("VmHWM") - withPage;
    settle();
    std::printf("page_held %lld page_peak %lld search_held %lld search_peak %lld matches %zu\n",
                static_cast<long long>(withPage - idle), static_cast<long long>(pagePeak),
                static_cast<long long>(statusBytes("VmRSS") - withPage), static_cast<long long>(searchPeak),
                page.extractedItems().size());
    return 0;
}

// Figures of the memory probes, by "<engine>/<figure>".
std::map<std::string, std::vector<double>> g_memory;

void BM_Memory(benchmark::State& state, EngineProbe engine)
{
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory-probe"), QString::fromUtf8(engine.name)});
        if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0) {
            state.SkipWithError("the memory probe failed");
            return;
        }
        std::istringstream figures(child.readAllStandardOutput().toStdString());
        std::string name;
        double value = 0;
        while (figures >> name >> value) {
            g_memory[std::string(engine.name) + "/" + name].push_back(value);
            state.counters[name] = value;
        }
    }
}

void printSummary()
{
    const char* steps[] = {"Get to painted", "arriving", "page down", "drag to middle", "click", "End",
                           "Home",           "Ctrl+End", "Ctrl+Home", "search"};
    std::printf("\nmedians in ms; goal: Get to painted 300 ms for the 2 MB line, 50 ms for every step. "
                "cpu: the window thread's own CPU time in the same step\n");
    std::printf("%-14s %-15s %10s %10s %10s %9s %9s\n", "body", "step", "window", "cpu", "bare", "/ bare",
                "/ goal");
    const auto row = [](const std::string& body, const std::string& step, double goal) {
        const double window = median(g_ms["window/" + body + "/" + step]);
        const double cpu = median(g_ms["window/" + body + "/" + step + " cpu"]);
        const double bare = median(g_ms["bare/" + body + "/" + step]);
        if (window <= 0)
            return;
        std::printf("%-14s %-15s %10.1f", body.c_str(), step.c_str(), window);
        if (cpu > 0)
            std::printf(" %10.1f", cpu);
        else
            std::printf(" %10s", "-");
        if (bare > 0)
            std::printf(" %10.1f %8.2fx", bare, window / bare);
        else
            std::printf(" %10s %9s", "-", "-");
        if (goal > 0)
            std::printf(" %8.2fx", window / goal);
        std::printf("\n");
    };
    for (const Workload& w : kWorkloads) {
        for (const std::string step : steps) {
            const bool whole = step == "Get to painted";
            row(w.name, step, whole ? (std::string(w.name) == "minified_2MB" ? 300 : 0) : 50);
        }
    }
    row(kStallWorkload.name, "exchange", 0);
    for (const char* what : {"arriving", "cleared"})
        row(kStallWorkload.name, what, 50);

    if (g_memory.empty())
        return;
    const double body = static_cast<double>(kStallWorkload.size);
    std::printf("\nmemory, medians in MB above the idle window (page) and above the page (search); "
                "goal: page 3x the body, search 200 B per match at its peak\n");
    std::printf("%-10s %10s %10s %9s %12s %12s %10s %10s %9s\n", "engine", "page held", "page peak", "/ body",
                "search held", "search peak", "B/match", "peak B/m", "/ goal");
    for (const EngineProbe& engine : kEngineProbes) {
        const auto figure = [&](const char* name) {
            return median(g_memory[engine.name + std::string("/") + name]);
        };
        const double matches = figure("matches");
        if (matches <= 0)
            continue;
        std::printf("%-10s %10.0f %10.0f %8.2fx %12.0f %12.0f %10.0f %10.0f %8.2fx\n", engine.name,
                    figure("page_held") / 1e6, figure("page_peak") / 1e6, figure("page_held") / body,
                    figure("search_held") / 1e6, figure("search_peak") / 1e6, figure("search_held") / matches,
                    figure("search_peak") / matches, figure("search_peak") / matches / 200);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--memory-probe") {
        for (const EngineProbe& engine : kEngineProbes)
            if (engine.name == std::string(argv[2]))
                return memoryProbe(engine);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    for (const Workload& w : kWorkloads) {
        benchmark::RegisterBenchmark((std::string("window/") + w.name).c_str(), BM_Window, w)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5);
        if (w.bare) {
            benchmark::RegisterBenchmark((std::string("bare/") + w.name).c_str(), BM_BarePair, w)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(w.singleLine ? 3 : 5);
        }
    }
    benchmark::RegisterBenchmark("window_stall/html_100MB", BM_WindowStall)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
    for (const EngineProbe& engine : kEngineProbes) {
        benchmark::RegisterBenchmark((std::string("memory/html_100MB/") + engine.name).c_str(), BM_Memory,
                                     engine)
            ->Iterations(1)
            ->Repetitions(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    g_fixture = nullptr;
    return 0;
}
