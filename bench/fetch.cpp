// Loopback fetch throughput and memory: HttpClient (exchange with decoding) side by side with the curl
// command line on the same nginx URL, for bodies of 1, 10 and 100 MiB in three encodings.
//
// The client is timed from construction to the end of Exchange (the body is decoded by then), two ways:
// "HttpClient" as the window fetches, decoding into storage the caller gives and reading into the
// previous body's buffer (so every fetch after the first writes into pages that are already there), and
// "first fetch" with nothing to reuse. curl is timed from spawn to exit, the way a user would run it,
// twice: writing to /dev/null, and writing to a file on tmpfs, which holds the body in memory pages as
// the client must. Its own transfer time (-w %{time_total}) is kept as well, since for small bodies its
// start-up dominates. The summary after the run gives the medians, the ratios client / curl, and the
// client's peak memory during one first fetch as a multiple of the body size, measured in a fresh
// process of this program (`fetch --peak-memory URL WARM-UP-URL LIMIT`) so that nothing else inflates the
// high-water mark. The same measurement runs on a body without end from the in-process test server, under
// a body limit: the fetch must stop at the limit, and its peak is given as a multiple of the limit.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iconv.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "bench_median.h"
#include "http/http_client.h"
#include "platform/net/winhttp_errors.h"
#include "support/nginx_server.h"
#include "support/test_http_server.h"

namespace {

using tolvane::peers::ChildProcess;
using tolvane::peers::NginxServer;
using tolvane::peers::TempDir;

constexpr std::size_t MiB = 1024 * 1024;

struct Body
{
    std::string encoding; // ascii, utf8 or gbk: also the folder and the charset rule
    std::size_t size;     // bytes, exactly
    std::string path;     // the URL path on the server
};

std::string sizeLabel(std::size_t size)
{
    return std::to_string(size / MiB) + "MiB";
}

// One line of real-looking HTML with a link, an address and an IP address; `chinese` fills the text
// with Chinese headlines instead of English ones.
std::string htmlLine(std::size_t n, bool chinese)
{
    const std::string id = std::to_string(n);
    const std::string text = chinese ? "第" + id + "条新闻：北京今日天气晴朗，市民出行注意防晒"
                                     : "Item " + id + ": weather in the city is clear, mind the sun";
    return "<li><a href=\"http://news.example.com/item/" + id + ".html\">" + text + "</a> user" + id +
           "@example.com 10." + std::to_string(n % 256) + "." + std::to_string(n / 256 % 256) + ".7</li>\n";
}

// Converts UTF-8 lines to GBK with one converter for the whole body.
class GbkEncoder
{
public:
    GbkEncoder() : converter(::iconv_open("GBK", "UTF-8"))
    {
        if (converter == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert UTF-8 to GBK");
    }
    ~GbkEncoder() { ::iconv_close(converter); }
    GbkEncoder(const GbkEncoder&) = delete;
    GbkEncoder& operator=(const GbkEncoder&) = delete;

    std::string operator()(const std::string& utf8)
    {
        std::string out(utf8.size() * 2 + 16, '\0');
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        if (::iconv(converter, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            throw std::runtime_error("iconv failed on a generated line");
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t converter;
};

// Writes an HTML document of exactly `size` bytes in the encoding, ending in its closing tag so that
// the client finds it complete on the first attempt.
void writeBody(const std::string& path, const std::string& encoding, std::size_t size)
{
    const bool chinese = encoding != "ascii";
    const bool gbk = encoding == "gbk";
    std::optional<GbkEncoder> toGbk;
    if (gbk)
        toGbk.emplace();
    const auto encode = [&](const std::string& text) { return gbk ? (*toGbk)(text) : text; };
    const std::string head = encode(std::string("<html><head><title>") + (chinese ? "新闻列表" : "News") +
                                    "</title></head><body><ul>\n");
    const std::string tail = "</ul></body></html>\n";
    std::string bytes;
    bytes.reserve(size);
    bytes += head;
    for (std::size_t n = 0;; ++n) {
        const std::string line = encode(htmlLine(n, chinese));
        if (bytes.size() + line.size() + tail.size() > size)
            break;
        bytes += line;
    }
    bytes.append(size - tail.size() - bytes.size(), ' ');
    bytes += tail;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file on tmpfs for curl's output: the body lands in memory pages, as it does in the client.
std::string tmpfsOutput()
{
    constexpr long tmpfsMagic = 0x01021994;
    struct statfs info
    {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != tmpfsMagic)
        throw std::runtime_error("/dev/shm is not a tmpfs: curl's peer run needs one");
    return "/dev/shm/tolvane-fetch-bench-" + std::to_string(::getpid()) + ".body";
}

// The served bodies and the server, made once on first use and kept for the whole run.
struct Site
{
    TempDir folder{"tolvane-fetch-bench"};
    std::string curlFile = tmpfsOutput();
    std::vector<Body> bodies;
    std::unique_ptr<NginxServer> server;

    Site()
    {
        for (const std::string encoding : {"ascii", "utf8", "gbk"}) {
            for (const std::size_t size : {1 * MiB, 10 * MiB, 100 * MiB}) {
                const std::string path = "/" + encoding + "/body-" + sizeLabel(size) + ".html";
                folder.write(path.substr(1), "");
                writeBody(folder.file(path.substr(1)), encoding, size);
                bodies.push_back({encoding, size, path});
            }
        }
        folder.write("tiny.html", "<html><body>tiny</body></html>\n");
        server = std::make_unique<NginxServer>(
            tolvane::peers::NginxOptions{folder.path(),
                                         {},
                                         {{"/ascii/", "utf-8"}, {"/utf8/", "utf-8"}, {"/gbk/", "gbk"}},
                                         std::nullopt,
                                         ""});
    }
    ~Site() { std::remove(curlFile.c_str()); }
};

Site& site()
{
    static Site instance;
    return instance;
}

std::u16string widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Seconds per iteration, by benchmark family and body: the summary's medians come from these.
std::map<std::string, std::map<std::string, std::vector<double>>> timings;
std::map<std::string, double> peakMultiples;

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string bodyKey(const Body& body)
{
    return body.encoding + "/" + sizeLabel(body.size);
}

std::optional<long> statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return std::nullopt;
}

// The child side of the memory measurement: one exchange of a tiny page first, so that what every
// process pays once (libcurl's and OpenSSL's set-up, the proxy library) is paid before the baseline;
// then one exchange of the body (under `limit` bytes when not 0), and the rise of the high-water mark
// above the resident size just before it, in bytes, on stdout. A limited exchange counts as done when
// it ended at the limit.
int peakMemoryChild(const std::string& url, const std::string& warmUpUrl, std::uint64_t limit)
{
    {
        HttpClient warmUp(widen(warmUpUrl));
        warmUp.Exchange(u"GET");
    }
    std::u16string text;
    tolvane::net::U16StringSink sink(text);
    HttpClient client(widen(url));
    client.setBodyTextSink(&sink);
    if (limit != 0)
        client.setBodyLimit(limit);
    const long before = statusKilobytes("VmRSS").value_or(0);
    const bool ok = limit != 0 ? !client.Exchange(u"GET") &&
                                     client.getLastError() == tolvane::net::ErrorFileTooLarge &&
                                     client.getBodyLength() == limit
                               : client.Exchange(u"GET");
    const long peak = statusKilobytes("VmHWM").value_or(0);
    // Marked, since the client's own diagnostics may share the output.
    std::printf("\npeak-memory %d %ld\n", ok ? 1 : 0, (peak - before) * 1024);
    return ok ? 0 : 1;
}

// The child's peak rise over `size` bytes (the body's, or the limit's), 0 when it failed.
double measurePeakMultiple(const std::string& url, std::size_t size, std::uint64_t limit = 0)
{
    const std::string output = site().folder.file("peak.txt");
    std::remove(output.c_str());
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 0;
    ChildProcess child({self, "--peak-memory", url, site().server->url("/tiny.html"), std::to_string(limit)},
                       output);
    child.wait();
    const std::string text = tolvane::peers::readFile(output);
    const std::size_t mark = text.rfind("\npeak-memory ");
    if (mark == std::string::npos)
        return 0;
    std::istringstream result(text.substr(mark + 13));
    int ok = 0;
    long bytes = 0;
    if (!(result >> ok >> bytes) || !ok)
        return 0;
    return static_cast<double>(bytes) / static_cast<double>(size);
}

// The peak of a fetch of a body without end under a limit, as a multiple of the limit: the median of a
// few runs.
double boundedEndlessPeak(std::uint64_t limit)
{
    tolvane::test::TestHttpServer endless;
    tolvane::test::Reply reply{"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html>"};
    reply.after = tolvane::test::Reply::After::Endless;
    endless.setReply(reply);
    std::vector<double> multiples;
    for (int run = 0; run < 3; ++run)
        multiples.push_back(measurePeakMultiple(endless.url("/endless"), limit, limit));
    return median(multiples);
}

// One exchange as the window makes it: the text decoded into storage of the caller's, the body read into
// `buffer` (empty for a first fetch), which receives the body's buffer back for the next fetch.
bool exchange(const std::u16string& url, tolvane::net::ByteBuffer& buffer, std::u16string& text)
{
    tolvane::net::U16StringSink sink(text);
    HttpClient client(url);
    client.setBodyTextSink(&sink);
    client.setBodyBuffer(std::move(buffer));
    const bool ok = client.Exchange(u"GET");
    buffer = client.TakeBody().bytes;
    return ok && !text.empty();
}

void BM_HttpClient(benchmark::State& state, std::size_t index, bool reuse)
{
    const Body& body = site().bodies[index];
    const std::u16string url = widen(site().server->url(body.path));
    const std::string family = reuse ? "HttpClient" : "first fetch";
    auto& samples = timings[family][bodyKey(body)];
    auto& cpu = timings[family + " cpu"][bodyKey(body)];
    tolvane::net::ByteBuffer buffer;
    // The previous body's buffer, as the window keeps it: the first iteration fills it.
    if (reuse) {
        std::u16string warm;
        if (!exchange(url, buffer, warm)) {
            state.SkipWithError("the exchange failed or decoded nothing");
            return;
        }
    }
    for (auto _ : state) {
        std::u16string text; // the window decodes each body into a new string
        if (!reuse)
            buffer = {};
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = exchange(url, buffer, text);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count());
        cpu.push_back(processCpuSeconds() - cpuStart);
        if (!ok) {
            state.SkipWithError("the exchange failed or decoded nothing");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size));
    if (!peakMultiples.count(bodyKey(body)))
        peakMultiples[bodyKey(body)] = measurePeakMultiple(site().server->url(body.path), body.size);
    state.counters["peak_x_body"] = peakMultiples[bodyKey(body)];
}

void BM_Curl(benchmark::State& state, std::size_t index, bool toTmpfs)
{
    const Body& body = site().bodies[index];
    const std::string url = site().server->url(body.path);
    const std::string output = site().folder.file("curl.txt");
    const std::string family = toTmpfs ? "curl tmpfs" : "curl";
    auto& samples = timings[family][bodyKey(body)];
    auto& transfers = timings[family + " transfer"][bodyKey(body)];
    auto& cpu = timings[family + " cpu"][bodyKey(body)];
    for (auto _ : state) {
        std::remove(output.c_str());
        std::remove(site().curlFile.c_str());
        const auto start = std::chrono::steady_clock::now();
        ChildProcess curl({"curl", "-s", "--noproxy", "*", "-o", toTmpfs ? site().curlFile : "/dev/null",
                           "-w", "%{time_total}", url},
                          output);
        const int status = curl.wait();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count());
        if (status != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        transfers.push_back(std::stod(tolvane::peers::readFile(output)));
        cpu.push_back(curl.cpuSeconds());
    }
    std::remove(site().curlFile.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size));
}

void printSummary()
{
    std::printf("\n%-12s %10s %10s %10s %10s %10s %8s %8s %8s %10s %10s %7s\n", "body", "client", "first",
                "curl tmpfs", "tmpfs xfer", "curl null", "ratio", "first", "xfer", "client cpu", "tmpfs cpu",
                "peak");
    for (const Body& body : site().bodies) {
        const std::string key = bodyKey(body);
        const double client = median(timings["HttpClient"][key]);
        if (client <= 0)
            continue;
        const double first = median(timings["first fetch"][key]);
        const double tmpfs = median(timings["curl tmpfs"][key]);
        const double tmpfsTransfer = median(timings["curl tmpfs transfer"][key]);
        const double null = median(timings["curl"][key]);
        const double clientCpu = median(timings["HttpClient cpu"][key]);
        const double tmpfsCpu = median(timings["curl tmpfs cpu"][key]);
        const double megabytes = static_cast<double>(body.size) / 1e6;
        const auto rate = [&](double seconds) { return seconds > 0 ? megabytes / seconds : 0; };
        const auto ratio = [](double theirs, double ours) {
            return theirs > 0 && ours > 0 ? theirs / ours : 0;
        };
        std::printf("%-12s %10.1f %10.1f %10.1f %10.1f %10.1f %8.2f %8.2f %8.2f %9.3fs %9.3fs %6.2fx\n",
                    key.c_str(), rate(client), rate(first), rate(tmpfs), rate(tmpfsTransfer), rate(null),
                    ratio(tmpfs, client), ratio(tmpfs, first), ratio(tmpfsTransfer, client), clientCpu,
                    tmpfsCpu, peakMultiples[key]);
    }
    std::printf(
        "medians, MB/s. client: HttpClient as the window fetches (the previous body's buffer reused); "
        "first: a first fetch, nothing to reuse; curl tmpfs: curl -o a file on tmpfs, timed from spawn "
        "to exit; tmpfs xfer: its own transfer time (-w %%{time_total}); curl null: curl -o /dev/null. "
        "ratio: client throughput / curl tmpfs's (goal >= 0.8 at 10 and 100 MiB); first: the same for a "
        "first fetch; xfer: client / curl tmpfs's transfer alone. peak: the memory rise during one first "
        "fetch / body size (goal <= 3)\n");
    std::printf("\n");
    for (const std::uint64_t limit : {256 * MiB, 1024 * MiB}) {
        const std::string key = "endless/" + sizeLabel(limit);
        std::printf("%-12s %7.3fx\n", key.c_str(), boundedEndlessPeak(limit));
    }
    std::printf("endless/N: a body without end fetched under a body limit of N; peak: the memory rise / the "
                "limit (goal <= 3)\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--peak-memory")
        return peakMemoryChild(argv[2], argv[3], std::stoull(argv[4]));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Registering needs the bodies' names only; they are written when the first benchmark runs.
    std::size_t index = 0;
    for (const std::string encoding : {"ascii", "utf8", "gbk"}) {
        for (const std::size_t size : {1 * MiB, 10 * MiB, 100 * MiB}) {
            const std::string name = encoding + "/" + sizeLabel(size);
            const int iterations = size >= 100 * MiB ? 5 : size >= 10 * MiB ? 15 : 40;
            const auto add = [&](const std::string& family, auto function, bool variant) {
                benchmark::RegisterBenchmark(("Fetch/" + family + "/" + name).c_str(), function, index,
                                             variant)
                    ->UseManualTime()
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond);
            };
            add("HttpClient", BM_HttpClient, true);
            add("first-fetch", BM_HttpClient, false);
            add("curl-tmpfs", BM_Curl, true);
            add("curl-null", BM_Curl, false);
            ++index;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
