// Loopback fetch throughput and memory: HttpClient (exchange with decoding) side by side with the curl
// command line on the same nginx URL, for bodies of 1, 10 and 100 MiB in three encodings.
//
// The client is timed from construction to the end of Exchange (the body is decoded by then); curl is
// timed from spawn to exit, the way a user would run it, and its own transfer time (-w %{time_total}) is
// kept as well, since for small bodies its start-up dominates. The summary after the run gives the
// medians, the throughput ratio client / curl for both curl figures, and the client's peak memory during
// one exchange as a multiple of the body size, measured in a fresh process of this program
// (`fetch --peak-memory URL WARM-UP-URL`) so that nothing else inflates the high-water mark.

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
#include <unistd.h>
#include <vector>

#include "http/http_client.h"
#include "support/nginx_server.h"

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

// The served bodies and the server, made once on first use and kept for the whole run.
struct Site
{
    TempDir folder{"tolvane-fetch-bench"};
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
// then one exchange of the body, and the rise of the high-water mark above the resident size just
// before it, in bytes, on stdout.
int peakMemoryChild(const std::string& url, const std::string& warmUpUrl)
{
    {
        HttpClient warmUp(widen(warmUpUrl));
        warmUp.Exchange(u"GET");
    }
    HttpClient client(widen(url));
    const long before = statusKilobytes("VmRSS").value_or(0);
    const bool ok = client.Exchange(u"GET");
    const long peak = statusKilobytes("VmHWM").value_or(0);
    // Marked, since the client's own diagnostics may share the output.
    std::printf("\npeak-memory %d %ld\n", ok ? 1 : 0, (peak - before) * 1024);
    return ok ? 0 : 1;
}

double measurePeakMultiple(const Body& body)
{
    const std::string output = site().folder.file("peak.txt");
    std::remove(output.c_str());
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 0;
    ChildProcess child(
        {self, "--peak-memory", site().server->url(body.path), site().server->url("/tiny.html")}, output);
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
    return static_cast<double>(bytes) / static_cast<double>(body.size);
}

void BM_HttpClient(benchmark::State& state, std::size_t index)
{
    const Body& body = site().bodies[index];
    const std::u16string url = widen(site().server->url(body.path));
    auto& samples = timings["HttpClient"][bodyKey(body)];
    auto& cpu = timings["HttpClient cpu"][bodyKey(body)];
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        HttpClient client(url);
        const bool ok = client.Exchange(u"GET");
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count());
        cpu.push_back(processCpuSeconds() - cpuStart);
        // BodyText() copies the whole text; once is enough to see that decoding gave something.
        if (!ok || (samples.size() == 1 && client.BodyText().empty())) {
            state.SkipWithError("the exchange failed or decoded nothing");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size));
    if (!peakMultiples.count(bodyKey(body)))
        peakMultiples[bodyKey(body)] = measurePeakMultiple(body);
    state.counters["peak_x_body"] = peakMultiples[bodyKey(body)];
}

void BM_Curl(benchmark::State& state, std::size_t index)
{
    const Body& body = site().bodies[index];
    const std::string url = site().server->url(body.path);
    const std::string output = site().folder.file("curl.txt");
    auto& samples = timings["curl"][bodyKey(body)];
    auto& transfers = timings["curl transfer"][bodyKey(body)];
    auto& cpu = timings["curl cpu"][bodyKey(body)];
    for (auto _ : state) {
        std::remove(output.c_str());
        const auto start = std::chrono::steady_clock::now();
        ChildProcess curl({"curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{time_total}", url},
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size));
}

void printSummary()
{
    std::printf("\n%-12s %11s %11s %11s %7s %11s %10s %10s %11s %7s\n", "body", "client MB/s", "curl MB/s",
                "xfer MB/s", "ratio", "ratio xfer", "client cpu", "curl cpu", "ratio cpu", "peak");
    for (const Body& body : site().bodies) {
        const std::string key = bodyKey(body);
        const double client = median(timings["HttpClient"][key]);
        const double curl = median(timings["curl"][key]);
        const double transfer = median(timings["curl transfer"][key]);
        const double clientCpu = median(timings["HttpClient cpu"][key]);
        const double curlCpu = median(timings["curl cpu"][key]);
        if (client <= 0)
            continue;
        const double megabytes = static_cast<double>(body.size) / 1e6;
        const auto rate = [&](double seconds) { return seconds > 0 ? megabytes / seconds : 0; };
        const auto ratio = [](double theirs, double ours) {
            return theirs > 0 && ours > 0 ? theirs / ours : 0;
        };
        std::printf("%-12s %11.1f %11.1f %11.1f %7.2f %11.2f %9.3fs %9.3fs %11.2f %6.2fx\n", key.c_str(),
                    rate(client), rate(curl), rate(transfer), ratio(curl, client), ratio(transfer, client),
                    clientCpu, curlCpu, ratio(curlCpu, clientCpu), peakMultiples[key]);
    }
    std::printf("medians. ratio: client throughput / curl's, curl timed from spawn to exit (goal >= 0.8); "
                "ratio xfer: against curl's own transfer time (-w %%{time_total}), without its start-up; "
                "ratio cpu: curl's processor time / the client's, which a busy machine distorts least; "
                "peak: the client's memory rise during one exchange / body size (goal <= 4.5)\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--peak-memory")
        return peakMemoryChild(argv[2], argv[3]);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Registering needs the bodies' names only; they are written when the first benchmark runs.
    std::size_t index = 0;
    for (const std::string encoding : {"ascii", "utf8", "gbk"}) {
        for (const std::size_t size : {1 * MiB, 10 * MiB, 100 * MiB}) {
            const std::string name = encoding + "/" + sizeLabel(size);
            const int iterations = size >= 100 * MiB ? 5 : size >= 10 * MiB ? 15 : 40;
            benchmark::RegisterBenchmark(("Fetch/HttpClient/" + name).c_str(), BM_HttpClient, index)
                ->UseManualTime()
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Fetch/curl/" + name).c_str(), BM_Curl, index)
                ->UseManualTime()
                ->Iterations(iterations)
                ->Unit(benchmark::kMillisecond);
            ++index;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
