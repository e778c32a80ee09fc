// A batch of 1,000 pages from nginx on loopback: tolvane-cli with 16 workers beside the curl batch people
// write without it, `xargs -P 16 -n 1 curl -s -o /dev/null` over the same list.
//
// Each run is timed from spawn to exit, the way a script runs it, with the output going to /dev/null.
// tolvane-cli runs three ways: writing the bodies (what curl does), searching every page with the MFC ATL
// engine for its links and writing the items, and writing the bodies from a server that closes every
// connection after one answer (so each URL costs a new connection, as each curl process pays). The
// summary gives the medians, pages per second, the ratio curl batch / tolvane-cli (goal: at least 1) and
// tolvane-cli's peak resident size (the largest of its runs).
//
//   build/bench/cli_batch [--benchmark_repetitions=...]

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_median.h"
#include "support/nginx_server.h"
#include "support/peer_process.h"

namespace {

using tolvane::peers::ChildProcess;
using tolvane::peers::NginxOptions;
using tolvane::peers::NginxServer;
using tolvane::peers::TempDir;

constexpr int kPages = 1000;
constexpr int kJobs = 16;
constexpr std::size_t kPageBytes = 16 * 1024;

// A page of real-looking HTML of about kPageBytes: a list of links with an address and an IP address.
std::string page(int number)
{
    std::string html = "<html><head><meta charset=\"utf-8\"><title>page " + std::to_string(number) +
                       "</title></head><body><ul>\n";
    for (int n = number * 200; html.size() < kPageBytes; ++n) {
        const std::string id = std::to_string(n);
        html += "<li><a href=\"http://news.example.com/item/" + id + ".html\">Item " + id +
                ": weather in the city is clear, mind the sun</a> user" + id + "@example.com 10." +
                std::to_string(n % 256) + "." + std::to_string(n / 256 % 256) + ".7</li>\n";
    }
    return html + "</ul></body></html>\n";
}

struct Site
{
    TempDir folder{"tolvane-cli-bench"};
    std::unique_ptr<NginxServer> server;    // keeps connections open, as nginx does by default
    std::unique_ptr<NginxServer> oneAnswer; // closes each connection after its answer
    std::string list;                       // the URL list files
    std::string oneAnswerList;

    Site()
    {
        for (int n = 0; n < kPages; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "www/p%04d.html", n);
            folder.write(name, page(n));
        }
        NginxOptions options;
        options.root = folder.file("www");
        server = std::make_unique<NginxServer>(options);
        options.extraServerDirectives = "keepalive_timeout 0;";
        oneAnswer = std::make_unique<NginxServer>(options);
        std::string urls, oneAnswerUrls;
        for (int n = 0; n < kPages; ++n) {
            char path[32];
            std::snprintf(path, sizeof path, "/p%04d.html", n);
            urls += server->url(path) + "\n";
            oneAnswerUrls += oneAnswer->url(path) + "\n";
        }
        list = folder.write("urls.txt", urls);
        oneAnswerList = folder.write("urls-one-answer.txt", oneAnswerUrls);
    }
};

Site& site()
{
    static Site instance;
    return instance;
}

// Seconds per run by family, and tolvane-cli's largest resident size (KiB) by family.
std::map<std::string, std::vector<double>> timings;
std::map<std::string, long> peaks;

enum class Family
{
    Cli,
    CliSearch,
    CliOneAnswer,
    CurlBatch,
};

const char* familyName(Family family)
{
    switch (family) {
    case Family::Cli:
        return "tolvane-cli";
    case Family::CliSearch:
        return "tolvane-cli -e";
    case Family::CliOneAnswer:
        return "tolvane-cli, no keep-alive";
    case Family::CurlBatch:
        return "xargs curl";
    }
    return "";
}

std::vector<std::string> command(Family family)
{
    const std::string jobs = std::to_string(kJobs);
    switch (family) {
    case Family::Cli:
        return {TOLVANE_CLI, "-q", "-j", jobs, "--input", site().list};
    case Family::CliSearch:
        return {TOLVANE_CLI, "-q",       "-j",  jobs, "--input",
                site().list, "--engine", "atl", "-e", "href=\"{[^\"]*}\""};
    case Family::CliOneAnswer:
        return {TOLVANE_CLI, "-q", "-j", jobs, "--input", site().oneAnswerList};
    case Family::CurlBatch:
        return {"xargs", "-a", site().list, "-P", jobs, "-n",       "1",
                "curl",  "-s", "--noproxy", "*",  "-o", "/dev/null"};
    }
    return {};
}

void BM_Batch(benchmark::State& state, Family family)
{
    const std::vector<std::string> argv = command(family);
    auto& samples = timings[familyName(family)];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ChildProcess run(argv, "/dev/null");
        const int status = run.wait();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count());
        if (status != 0) {
            state.SkipWithError("the batch failed");
            break;
        }
        if (family != Family::CurlBatch)
            peaks[familyName(family)] = std::max(peaks[familyName(family)], run.peakKilobytes());
    }
    state.counters["pages_per_s"] = benchmark::Counter(
        static_cast<double>(kPages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void printSummary()
{
    const double curl = median(timings[familyName(Family::CurlBatch)]);
    std::printf("\n%-28s %10s %10s %12s %10s\n", "batch of 1,000 pages, -j 16", "median s", "pages/s",
                "curl / this", "peak MiB");
    for (Family family : {Family::Cli, Family::CliSearch, Family::CliOneAnswer, Family::CurlBatch}) {
        const double seconds = median(timings[familyName(family)]);
        if (seconds <= 0)
            continue;
        const std::string peak =
            family == Family::CurlBatch ? "-" : std::to_string(peaks[familyName(family)] / 1024);
        std::printf("%-28s %10.3f %10.0f %12.2f %10s\n", familyName(family), seconds, kPages / seconds,
                    curl > 0 ? curl / seconds : 0, peak.c_str());
    }
    std::printf(
        "medians, spawn to exit, output to /dev/null; pages of %zu KiB from nginx on loopback. curl / this: "
        "the curl batch's time over this one's (goal >= 1). peak: tolvane-cli's largest resident "
        "size over its runs.\n",
        kPageBytes / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (Family family : {Family::Cli, Family::CliSearch, Family::CliOneAnswer, Family::CurlBatch}) {
        benchmark::RegisterBenchmark((std::string("Batch/") + familyName(family)).c_str(), BM_Batch, family)
            ->UseManualTime()
            ->Iterations(family == Family::CurlBatch ? 5 : 9)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
