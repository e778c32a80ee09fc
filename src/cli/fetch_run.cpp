#include "cli/fetch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/cli_text.h"
#include "cli/exit_status.h"
#include "cli/output_sink.h"
#include "cli/page_fetch.h"
#include "cli/page_report.h"
#include "handoff/aria2_handoff.h"
#include "handoff/user_text.h"
#include "platform/net/ascii_text.h"
#include "regex/regexp_strategy.h"

namespace tolvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_signal{0};

extern "C" void onStopSignal(int number)
{
    g_signal.store(number);
}

void installSignalHandlers()
{
    struct sigaction stop
    {};
    stop.sa_handler = onStopSignal;
    // A second Ctrl+C ends the program at once, should stopping hang.
    stop.sa_flags = SA_RESETHAND;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    // A closed pipe is seen as EPIPE from write, where it ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
}

// Standard error, shared by the failure messages and the progress line: a message first clears the line.
class Terminal
{
public:
    explicit Terminal(bool progress) : progress(progress) {}

    void message(const std::string& text)
    {
        std::lock_guard lock(mutex);
        std::string line = lineShown ? "\r\033[K" : "";
        line += "tolvane-cli: " + text + "\n";
        lineShown = false;
        writeAll(line);
    }
    void showProgress(const std::string& text)
    {
        if (!progress)
            return;
        std::lock_guard lock(mutex);
        writeAll("\r" + text + "\033[K");
        lineShown = true;
    }
    void clearProgress()
    {
        std::lock_guard lock(mutex);
        if (lineShown)
            writeAll("\r\033[K");
        lineShown = false;
    }

private:
    static void writeAll(std::string_view text)
    {
        while (!text.empty()) {
            const ssize_t written = ::write(2, text.data(), text.size());
            if (written <= 0)
                return;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    const bool progress;
    std::mutex mutex;
    bool lineShown = false;
};

// The URLs in input order: the arguments, with the lines of standard input where "-" stands, then the
// lines of the --input file. Lines are read as the workers ask for them, so a run can start before its
// list is complete; blank lines and lines starting with "#" are skipped.
class UrlSource
{
public:
    explicit UrlSource(const CliOptions& options) : arguments(options.urls), inputFile(options.inputFile) {}
    ~UrlSource()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    UrlSource(const UrlSource&) = delete;
    UrlSource& operator=(const UrlSource&) = delete;

    // Opens the --input file; false with errno set when it cannot be read.
    bool open()
    {
        if (inputFile.empty())
            return true;
        file = std::fopen(inputFile.c_str(), "re");
        return file != nullptr;
    }

    bool next(std::size_t& index, std::string& url)
    {
        std::lock_guard lock(mutex);
        while (true) {
            if (reading != nullptr) {
                if (readLine(reading, url)) {
                    const std::string_view line = net::trimmedWhitespace(url);
                    if (line.empty() || line.front() == '#')
                        continue;
                    url = std::string(line);
                    index = taken++;
                    return true;
                }
                reading = nullptr;
                continue;
            }
            if (nextArgument < arguments.size()) {
                const std::string& argument = arguments[nextArgument++];
                if (argument == "-") {
                    reading = stdin;
                    continue;
                }
                url = argument;
                index = taken++;
                return true;
            }
            if (file != nullptr && !fileRead) {
                fileRead = true;
                reading = file;
                continue;
            }
            exhausted = true;
            return false;
        }
    }

    // URLs handed out so far, and whether that is all of them.
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return taken;
    }
    bool complete()
    {
        std::lock_guard lock(mutex);
        return exhausted;
    }

private:
    static bool readLine(std::FILE* stream, std::string& line)
    {
        line.clear();
        int c;
        while ((c = std::getc(stream)) != EOF) {
            if (c == '\n')
                return true;
            line.push_back(static_cast<char>(c));
        }
        return !line.empty();
    }

    const std::vector<std::string>& arguments;
    const std::string inputFile;
    std::mutex mutex;
    std::size_t nextArgument = 0;
    std::FILE* file = nullptr;
    bool fileRead = false;
    std::FILE* reading = nullptr;
    std::size_t taken = 0;
    bool exhausted = false;
};

std::string sizeText(double bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024 * 1024));
    return text;
}

// Display columns of a code point on a terminal: two for the wide East Asian ranges, else one.
int columnsOf(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
    return wide ? 2 : 1;
}

// Why the engine of `engine` refuses `pattern`, from a search over an empty text, which is all it takes to
// compile it; nothing when it takes the pattern.
std::optional<SearchError> patternRefusal(int engine, const std::u16string& pattern)
{
    const std::unique_ptr<CRegExpStrategyInterface> strategy = CreateRegExpStrategy(engine);
    MatchResultList none;
    if (!strategy || strategy->Search(pattern, std::u16string(), none))
        return std::nullopt;
    return strategy->lastError();
}

// The pattern's refusal, as the window words it, then the reason, the place and a caret under it.
void reportBadPattern(Terminal& terminal, const std::u16string& pattern, const SearchError& error)
{
    std::string text = cliText("CUITabHtmlBody", "正则表达式搜索失败，请检查表达式是否正确！");
    text += "\n" + handoff::fillArguments(cliText("TolvaneCli", "原因：%1"),
                                          {cliText(kPatternErrorContext, error.reason)});
    if (error.position == SearchError::kNoPosition) {
        terminal.message(text);
        return;
    }
    std::size_t character = 0;
    int columns = 0;
    bool printable = true;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < pattern.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (pattern[i + 1] - 0xDC00);
        printable = printable && c >= 0x20 && c != 0x7F;
        if (i < error.position) {
            ++character;
            columns += columnsOf(c);
        }
        if (c >= 0x10000)
            ++i;
    }
    text += "\n" + handoff::fillArguments(cliText(kPatternErrorContext, SearchErrorPositionText()),
                                          {std::to_string(character + 1)});
    if (printable)
        text += "\n  " + net::toUtf8(pattern) + "\n  " + std::string(static_cast<std::size_t>(columns), ' ') +
                "^";
    terminal.message(text);
}

class Run
{
public:
    Run(const CliOptions& options, OutputSink& sink, Terminal& terminal)
        : options(options), sink(sink), terminal(terminal), source(options),
          window(std::max<std::size_t>(16, std::size_t{options.jobs} * 4))
    {}

    bool openSource() { return source.open(); }

    int execute()
    {
        const unsigned workers = options.batch() ? options.jobs : 1;
        std::vector<std::thread> threads;
        active = workers;
        for (unsigned i = 0; i < workers; ++i)
            threads.emplace_back([this] { work(); });
        const Clock::time_point start = Clock::now();
        {
            // The progress line is drawn at once and then every fifth of a second until the workers end.
            std::unique_lock lock(doneMutex);
            while (true) {
                lock.unlock();
                if (g_signal.load() != 0 && !stopping.load())
                    stop();
                showProgress(start);
                lock.lock();
                if (active == 0)
                    break;
                allDone.wait_for(lock, std::chrono::milliseconds(200));
            }
        }
        for (std::thread& thread : threads)
            thread.join();
        terminal.clearProgress();
        if (!pipeClosed && !stopping)
            finishOutput();

        if (pipeClosed)
            return kExitOk;
        if (g_signal.load() != 0)
            return 128 + g_signal.load();
        if (writeFailed || anyFailed)
            return kExitFetchFailed;
        if (options.pattern && !anyFound)
            return kExitNothingFound;
        return kExitOk;
    }

private:
    void work()
    {
        {
            PageFetcher fetcher(options);
            {
                std::lock_guard lock(fetchersMutex);
                fetchers.push_back(&fetcher);
                if (stopping)
                    fetcher.abort();
            }
            fetchAll(fetcher);
            std::lock_guard lock(fetchersMutex);
            fetchers.erase(std::find(fetchers.begin(), fetchers.end(), &fetcher));
        }
        std::lock_guard lock(doneMutex);
        if (--active == 0)
            allDone.notify_all();
    }

    void fetchAll(PageFetcher& fetcher)
    {
        while (!stopping) {
            if (!options.unordered) {
                // Results wait for the ones before them; a slow URL must not let them pile up without end.
                std::unique_lock lock(outputMutex);
                slotFreed.wait(lock, [this] { return stopping || source.count() < nextToWrite + window; });
            }
            std::size_t index = 0;
            std::string url;
            if (stopping || !source.next(index, url))
                return;
            const PageResult page = fetcher.fetch(url);
            if (stopping)
                return;
            bytesDone += page.bodyLength;
            const std::string failure = pageFailure(page);
            if (!failure.empty()) {
                anyFailed = true;
                terminal.message(page.requested + ": " + failure);
            }
            if (!page.items.empty())
                anyFound = true;
            if (options.aria2 && !page.items.empty())
                handOver(page);
            deliver(index, render(page));
            ++done;
        }
    }

    // The page's items to aria2, as the window's download button hands them: resolved against the page,
    // with it as Referer and the fetch's User-Agent. What happened is told on standard error (a complete
    // hand-off only without --quiet); one that is not complete fails the run.
    void handOver(const PageResult& page)
    {
        // One hand-off at a time, over one client: aria2 takes the tasks of a page together.
        std::lock_guard lock(handoffMutex);
        if (!aria2)
            aria2.emplace(handoff::aria2EndpointFromEnvironment(), cliTranslate);
        const handoff::HandoffReport report =
            handoff::handOff(page.items, {page.finalUrl, page.body, page.userAgent}, *aria2);
        if (!report.complete())
            anyFailed = true;
        if (!report.complete() || !options.quiet)
            terminal.message((options.batch() ? page.requested + ": " : std::string()) +
                             handoff::handoffReportText(report, cliTranslate));
    }

    std::string render(const PageResult& page) const
    {
        // A URL given as bytes that are not UTF-8 reaches the JSON with U+FFFD in their place.
        constexpr auto replace = nlohmann::ordered_json::error_handler_t::replace;
        switch (options.form) {
        case OutputForm::Text:
            return pageText(page, options);
        case OutputForm::Json:
            // In a batch the objects become the elements of one array (emit frames them).
            return pageJson(page, options).dump(2, ' ', false, replace) + (options.batch() ? "" : "\n");
        case OutputForm::JsonLines:
            return pageJson(page, options).dump(-1, ' ', false, replace) + "\n";
        }
        return {};
    }

    void deliver(std::size_t index, std::string text)
    {
        std::lock_guard lock(outputMutex);
        if (options.unordered) {
            emit(text);
        } else {
            waiting.emplace(index, std::move(text));
            while (!waiting.empty() && waiting.begin()->first == nextToWrite) {
                emit(waiting.begin()->second);
                waiting.erase(waiting.begin());
                ++nextToWrite;
            }
        }
        slotFreed.notify_all();
    }

    // Writes one result; under outputMutex.
    void emit(const std::string& text)
    {
        if (pipeClosed || writeFailed)
            return;
        std::string framed;
        if (options.form == OutputForm::Json && options.batch())
            framed = (written == 0 ? "[\n" : ",\n") + text;
        ++written;
        write(framed.empty() ? text : framed);
    }

    void finishOutput()
    {
        std::lock_guard lock(outputMutex);
        if (options.form == OutputForm::Json && options.batch())
            write(written == 0 ? "[]\n" : "\n]\n");
    }

    void write(std::string_view text)
    {
        switch (sink.write(text)) {
        case OutputSink::Result::Written:
            return;
        case OutputSink::Result::ClosedPipe:
            // Whoever reads has read enough (`| head`): stop quietly, as grep does.
            pipeClosed = true;
            break;
        case OutputSink::Result::Failed:
            writeFailed = true;
            terminal.message(handoff::fillArguments(cliText("TolvaneCli", "写入输出失败：%1"),
                                                    {std::strerror(sink.errorNumber())}));
            break;
        }
        stop();
    }

    void stop()
    {
        stopping = true;
        {
            std::lock_guard lock(fetchersMutex);
            for (PageFetcher* fetcher : fetchers)
                fetcher->abort();
        }
        slotFreed.notify_all();
    }

    void showProgress(Clock::time_point start)
    {
        std::uint64_t bytes = bytesDone.load();
        {
            std::lock_guard lock(fetchersMutex);
            for (PageFetcher* fetcher : fetchers)
                bytes += fetcher->bytesInFlight();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::string line;
        if (options.batch()) {
            const std::string total =
                std::to_string(source.count()) + (source.complete() ? std::string() : std::string("+"));
            line = handoff::fillArguments(cliText("TolvaneCli", "%1/%2 个网址"),
                                          {std::to_string(done.load()), total}) +
                   " · ";
        }
        line += sizeText(static_cast<double>(bytes)) + " · " +
                sizeText(seconds > 0 ? static_cast<double>(bytes) / seconds : 0) + "/s";
        terminal.showProgress(line);
    }

    const CliOptions& options;
    OutputSink& sink;
    Terminal& terminal;
    UrlSource source;
    const std::size_t window;

    std::atomic<bool> stopping{false};
    std::atomic<bool> pipeClosed{false};
    std::atomic<bool> writeFailed{false};
    std::atomic<bool> anyFailed{false};
    std::atomic<bool> anyFound{false};
    std::atomic<std::size_t> done{0};
    std::atomic<std::uint64_t> bytesDone{0};

    std::mutex outputMutex;
    std::condition_variable slotFreed;
    std::map<std::size_t, std::string> waiting;
    std::size_t nextToWrite = 0;
    std::size_t written = 0;

    std::mutex fetchersMutex;
    std::vector<PageFetcher*> fetchers;

    std::mutex handoffMutex;
    std::optional<handoff::Aria2Receiver> aria2;

    std::mutex doneMutex;
    std::condition_variable allDone;
    unsigned active = 0;
};

} // namespace

int runFetches(const CliOptions& options)
{
    installSignalHandlers();
    Terminal terminal(!options.quiet && ::isatty(2) == 1);

    if (options.pattern) {
        if (const std::optional<SearchError> refusal = patternRefusal(options.engine, *options.pattern)) {
            reportBadPattern(terminal, *options.pattern, *refusal);
            return kExitBadPattern;
        }
    }
    OutputSink sink;
    if (!sink.open(options.outputFile, options.utf16)) {
        terminal.message(handoff::fillArguments(cliText("TolvaneCli", "无法写入 %1：%2"),
                                                {options.outputFile, std::strerror(sink.errorNumber())}));
        return kExitFetchFailed;
    }
    Run run(options, sink, terminal);
    if (!run.openSource()) {
        terminal.message(handoff::fillArguments(cliText("TolvaneCli", "无法读取网址列表 %1：%2"),
                                                {options.inputFile, std::strerror(errno)}));
        return kExitFetchFailed;
    }
    return run.execute();
}

} // namespace tolvane::cli
