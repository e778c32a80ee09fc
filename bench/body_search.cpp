// bench/body_search: the body page's Search on real widgets (offscreen), from the press to the
// highlighted text painted, with either engine, at 5 MB / 20,000 links and 10 MB / 40,000 links; and
// the paint of the visible area while scrolling a body with 100,000 highlighted ranges; how soon Stop
// ends a search that would otherwise run for hours; and a list of a million copied items.
//
// Peers in the same run, for ratios: the strategy alone on the same text (what the search costs before
// anything is shown), and scrolling the same body without highlighting.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "platform/ui/dialog_builder.h"
#include "regex/regexp_strategy.h"
#include "res/resource_ids.h"
#include "ui/pages/highlight_ranges.h"
#include "ui/pages/ui_tab_html_body.h"

namespace {

using platform::ui::controlById;

constexpr const char16_t* kBoostHref = u"href=\"[^\"]*\"";
constexpr const char16_t* kAtlHref = u"href=\"{[^\"]*}\"";

// Real-looking HTML: `links` anchors, each in a list item with some prose around it, padded to about
// `megabytes` million characters. Every tenth link repeats an earlier one, as navigation does.
QString makeBody(int megabytes, int links)
{
    const qsizetype target = qsizetype(megabytes) * 1024 * 1024;
    const QString filler = QStringLiteral(
        "<p class=\"summary\">Tolvane 测试页面: a paragraph of ordinary text between the links, with "
        "numbers 2026-12-16, mail@example.org and 10.0.0.1 in it.</p>\n");
    QString body = QStringLiteral("<!DOCTYPE html>\n<html><head><title>links</title></head><body><ul>\n");
    body.reserve(target + 4096);
    const qsizetype perLink = target / links;
    for (int i = 0; i < links; ++i) {
        const int id = i % 10 == 9 ? i / 2 : i;
        const qsizetype start = body.size();
        body += QStringLiteral("<li><a href=\"https://www.example.com/articles/2026/%1/item-%2.html\" "
                               "title=\"Item %2\">Item %2 标题</a></li>\n")
                    .arg(id % 12 + 1)
                    .arg(id, 6, 10, QLatin1Char('0'));
        while (body.size() - start + filler.size() <= perLink)
            body += filler;
    }
    body += QStringLiteral("</ul></body></html>\n");
    return body;
}

// The page as the user has it: shown, with a window-sized body text.
struct PageHost
{
    QWidget host;
    CUITabHtmlBody page;

    PageHost()
    {
        host.resize(1000, 760);
        page.Create(&host);
        page.setGeometry(0, 0, 1000, 760);
        page.show();
        host.show();
        QApplication::processEvents();
    }

    void load(const QString& body)
    {
        page.textEdit()->setPlainText(body);
        QApplication::processEvents();
    }

    // Search as the button runs it, wait for its outcome, then paint the page's text and gutter.
    void searchAndPaint(const char16_t* pattern, int engineIndex)
    {
        controlById<QComboBox>(&page, res::IDC_BODY_ENGINE)->setCurrentIndex(engineIndex);
        controlById<QLineEdit>(&page, res::IDC_BODY_PATTERN)->setText(QString::fromUtf16(pattern));
        QEventLoop loop;
        QObject::connect(&page, &CUITabHtmlBody::searchFinished, &loop, &QEventLoop::quit);
        page.OnSearch();
        if (page.isSearching())
            loop.exec();
        page.textEdit()->repaint();
    }
};

// Made after the application object and destroyed before it (main()).
std::unique_ptr<PageHost> g_host;

PageHost& host()
{
    if (!g_host)
        g_host = std::make_unique<PageHost>();
    return *g_host;
}

const QString& body(int megabytes)
{
    static QString five = makeBody(5, 20000);
    static QString ten = makeBody(10, 40000);
    return megabytes == 5 ? five : ten;
}

// Args: megabytes, engine index in the combo (0 "Boost", 1 "MFC ATL").
void BM_SearchToPaint(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    const int engine = int(state.range(1));
    PageHost& h = host();
    h.load(body(megabytes));
    const char16_t* pattern = engine == 0 ? kBoostHref : kAtlHref;
    h.searchAndPaint(pattern, engine);
    if (h.page.extractedItems().size() != std::size_t(megabytes == 5 ? 20000 : 40000)) {
        state.SkipWithError("the search did not find every link");
        return;
    }
    for (auto _ : state)
        h.searchAndPaint(pattern, engine);
    state.counters["ranges"] = double(h.page.textEdit()->highlights().size());
}

// The peer: the same strategy on the same text, nothing shown.
void BM_StrategyOnly(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    const int engine = int(state.range(1));
    const std::u16string text = body(megabytes).toStdU16String();
    const std::u16string pattern(engine == 0 ? kBoostHref : kAtlHref);
    for (auto _ : state) {
        MatchResultList list;
        auto strategy = CreateRegExpStrategy(engine == 0 ? kEngineBoost : kEngineATL);
        benchmark::DoNotOptimize(strategy->Search(pattern, text, list));
    }
}

// The share of the highlighting: where the found texts occur, from the list the search left.
void BM_HighlightRanges(benchmark::State& state)
{
    const int megabytes = int(state.range(0));
    const std::u16string text = body(megabytes).toStdU16String();
    MatchResultList items;
    CRegExpBoost().Search(kBoostHref, text, items);
    std::size_t ranges = 0;
    for (auto _ : state)
        ranges = FindHighlightRanges(text, items).size();
    state.counters["ranges"] = double(ranges);
}

// A list that copies its items (tolvane-cli's, which has no shared body): a million short items appended
// one by one, as a search of a large page appends its links. Per item the cost must stay the same however
// long the list is already.
void BM_CopiedItems(benchmark::State& state)
{
    const auto count = std::size_t(state.range(0));
    const std::u16string item = u"href=\"http://news.example.com/item/123456.html\"";
    for (auto _ : state) {
        MatchResultList list;
        for (std::size_t i = 0; i < count; ++i)
            list.append(item);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(count));
}

// Stop of a search that would run for hours: from the click on Stop to the page showing the search stopped,
// the worker's report included. Arg: engine index, as above.
void BM_StopRunawaySearch(benchmark::State& state)
{
    const int engine = int(state.range(0));
    PageHost& h = host();
    h.load(QString(40, u'a'));
    CUITabHtmlBody& page = h.page;
    const auto* stop = controlById<QWidget>(&page, res::IDC_BODY_SEARCH_ROW)->findChild<QPushButton*>();
    controlById<QComboBox>(&page, res::IDC_BODY_ENGINE)->setCurrentIndex(engine);
    controlById<QLineEdit>(&page, res::IDC_BODY_PATTERN)
        ->setText(engine == 0 ? QStringLiteral("(a*)*b") : QStringLiteral("{a+}+\\0b"));
    for (auto _ : state) {
        page.OnSearch();
        while (!stop->isVisible())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QEventLoop loop;
        QObject::connect(&page, &CUITabHtmlBody::searchFinished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        page.OnStopSearch();
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// Scrolls a page at a time through a body with 100,000 links and paints what is visible each time.
// Arg: 1 with the links highlighted, 0 without.
void BM_ScrollPaint(benchmark::State& state)
{
    static const QString big = makeBody(8, 100000);
    PageHost& h = host();
    h.load(big);
    if (state.range(0) != 0) {
        h.searchAndPaint(kBoostHref, 0);
        if (h.page.textEdit()->highlights().size() < 90000) {
            state.SkipWithError("expected about 100,000 highlighted ranges");
            return;
        }
    }
    QScrollBar* bar = h.page.textEdit()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value += bar->pageStep();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        h.page.textEdit()->repaint();
    }
    state.counters["ranges"] = double(h.page.textEdit()->highlights().size());
}

} // namespace

BENCHMARK(BM_SearchToPaint)
    ->ArgsProduct({{5, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StrategyOnly)
    ->ArgsProduct({{5, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HighlightRanges)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CopiedItems)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StopRunawaySearch)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollPaint)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_host.reset();
    return 0;
}
