// bench/regex_engines: the built-in pattern engine beside Boost.Xpressive, PCRE2 (16-bit, interpreter, no
// JIT) and std::regex, on the same workloads over about 5 million units of generated HTML-like text with
// links, e-mail addresses, IPv4 addresses, numbers and Chinese text.
//
// Each engine runs the way Tolvane or its usual user would run it:
//   built-in     a run of PatternProgram::Match calls over the zero-terminated UTF-16 text, as CRegExpATL
//                does, case-sensitive, in the built-in dialect
//   Xpressive    wsregex_iterator over a std::wstring (the text converted once, outside the timing),
//                ECMAScript grammar
//   PCRE2        pcre2_match_16 in a loop over the UTF-16 text, no UTF check, no JIT
//   std::regex   wsregex_iterator over the same std::wstring, ECMAScript
// All engines match case-sensitively here, so that the figures compare the same work; the generated text
// has no upper-case variants of what the patterns look for.
//
// Throughput is bytes of UTF-16 text (two per unit) per second for every engine, whatever width the engine
// itself works on. Before timing, every engine counts its matches per workload and the run aborts when
// they disagree. At the end a table gives each engine's MB/s and its ratio to Xpressive.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "regex/pattern_program.h"

namespace {

namespace xp = boost::xpressive;

// Each workload in the built-in dialect and in ECMAScript (shared by Xpressive, PCRE2 and std::regex).
struct Workload
{
    const char* name;
    std::u16string builtin;
    std::string ecma;
    bool withStdRegex;
};

// std::regex takes part in every workload; its speed is what it is, but none of these takes minutes.
const std::vector<Workload> kWorkloads = {
    {"href", u"href=\"{[^\"]*}\"", "href=\"[^\"]*\"", true},
    {"email", u"[a-z0-9._]+@[a-z0-9]+\\.[a-z]+", "[a-z0-9._]+@[a-z0-9]+\\.[a-z]+", true},
    {"ipv4", u"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+", "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+", true},
    {"literal", u"download", "download", true},
    {"class_run", u"[0-9]+", "[0-9]+", true},
};

const char* const kEngines[] = {"builtin", "xpressive", "pcre2", "std_regex"};

// ---- The text ---------------------------------------------------------------------------------------

// mt19937's raw output is fixed by the standard, unlike the distributions, so the text is the same on
// every library.
class Generator
{
public:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::mt19937 engine_{20240611};
};

const char16_t* const kWords[] = {u"news",  u"product", u"archive", u"about",   u"service", u"index",
                                  u"image", u"report",  u"static",  u"contact", u"article", u"video"};
const char16_t* const kChinese[] = {u"欢迎访问我们的网站", u"最新消息",    u"产品介绍与技术支持",
                                    u"联系我们",           u"版权所有",    u"下载中心提供软件与文档",
                                    u"用户评论",           u"热门文章排行"};
const char16_t* const kHosts[] = {u"example", u"mirror", u"cdn", u"files", u"mail", u"portal"};
const char16_t* const kTlds[] = {u"com", u"org", u"net", u"cn", u"io"};

std::u16string digits(std::uint32_t value)
{
    std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

std::u16string makeText(std::size_t units)
{
    Generator g;
    std::u16string t = u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tolvane 测试页面</title>"
                       u"</head>\n<body>\n";
    while (t.size() < units) {
        t += u"<div class=\"item\" id=\"item";
        t += digits(g.below(100000));
        t += u"\">\n  <a href=\"https://www.";
        t += g.pick(kHosts);
        t += digits(g.below(100));
        t += u".";
        t += g.pick(kTlds);
        t += u"/";
        t += g.pick(kWords);
        t += u"/";
        t += g.pick(kWords);
        t += digits(g.below(1000));
        t += u".html\">";
        t += g.pick(kChinese);
        t += u"</a>\n  <p>";
        for (std::uint32_t i = 0, n = 3 + g.below(6); i < n; ++i) {
            t += g.pick(kWords);
            t += u' ';
        }
        t += g.pick(kChinese);
        t += u"，";
        t += g.pick(kChinese);
        t += u"。";
        switch (g.below(4)) {
        case 0:
            t += u" Mail ";
            t += g.pick(kWords);
            t += u".";
            t += g.pick(kWords);
            t += digits(g.below(100));
            t += u"@";
            t += g.pick(kHosts);
            t += digits(g.below(10));
            t += u".";
            t += g.pick(kTlds);
            break;
        case 1:
            t += u" Server ";
            for (int i = 0; i < 4; ++i) {
                if (i)
                    t += u'.';
                t += digits(g.below(256));
            }
            t += u" port ";
            t += digits(1024 + g.below(60000));
            break;
        case 2:
            t += u" <img src=\"/static/";
            t += g.pick(kWords);
            t += digits(g.below(10000));
            t += u".png\" width=\"";
            t += digits(g.below(800));
            t += u"\">";
            break;
        default:
            if (g.below(8) == 0)
                t += u" <span>download</span>";
            t += u" 更新于 2024-";
            t += digits(1 + g.below(12));
            t += u"-";
            t += digits(1 + g.below(28));
            break;
        }
        t += u"</p>\n</div>\n";
    }
    t += u"</body></html>\n";
    return t;
}

std::wstring toWide(const std::u16string& s)
{
    // The generated text has no surrogates, so one unit is one character.
    return std::wstring(s.begin(), s.end());
}

const std::u16string& text()
{
    static const std::u16string t = makeText(5'000'000);
    return t;
}

const std::wstring& wideText()
{
    static const std::wstring t = toWide(text());
    return t;
}

// ---- The engines ------------------------------------------------------------------------------------

std::size_t countBuiltin(const PatternProgram& program, MatchState& state)
{
    const std::u16string& t = text();
    std::size_t n = 0;
    forEachMatch(program, t.c_str(), t.c_str() + t.size(), state, [&](const MatchState&) {
        ++n;
        return true;
    });
    return n;
}

std::size_t countXpressive(const xp::wsregex& re)
{
    const std::wstring& t = wideText();
    std::size_t n = 0;
    for (xp::wsregex_iterator it(t.begin(), t.end(), re), end; it != end; ++it)
        ++n;
    return n;
}

std::size_t countStd(const std::wregex& re)
{
    const std::wstring& t = wideText();
    std::size_t n = 0;
    for (std::wsregex_iterator it(t.begin(), t.end(), re), end; it != end; ++it)
        ++n;
    return n;
}

class Pcre2Pattern
{
public:
    explicit Pcre2Pattern(const std::string& pattern)
    {
        std::u16string p(pattern.begin(), pattern.end());
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(), 0, &error, &offset, nullptr);
        if (!code_) {
            std::fprintf(stderr, "PCRE2 rejects %s (error %d at %zu)\n", pattern.c_str(), error, offset);
            std::abort();
        }
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~Pcre2Pattern()
    {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    Pcre2Pattern(const Pcre2Pattern&) = delete;
    Pcre2Pattern& operator=(const Pcre2Pattern&) = delete;

    std::size_t count() const
    {
        const std::u16string& t = text();
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(t.data());
        std::size_t n = 0;
        PCRE2_SIZE start = 0;
        while (start <= t.size() && pcre2_match(code_, subject, t.size(), start, 0, data_, nullptr) >= 0) {
            ++n;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        return n;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

// Everything one workload needs, compiled once.
struct Compiled
{
    PatternProgram builtin;
    MatchState state;
    xp::wsregex xpressive;
    Pcre2Pattern pcre2;
    std::wregex stdRegex;

    explicit Compiled(const Workload& w)
        : xpressive(xp::wsregex::compile(std::wstring(w.ecma.begin(), w.ecma.end()))), pcre2(w.ecma),
          stdRegex(std::wstring(w.ecma.begin(), w.ecma.end()), std::regex_constants::ECMAScript)
    {
        if (builtin.Compile(w.builtin.c_str(), true) != PatternError::Ok) {
            std::fprintf(stderr, "the built-in engine rejects the %s pattern\n", w.name);
            std::abort();
        }
    }

    std::size_t count(const std::string& engine)
    {
        if (engine == "builtin")
            return countBuiltin(builtin, state);
        if (engine == "xpressive")
            return countXpressive(xpressive);
        if (engine == "pcre2")
            return pcre2.count();
        return countStd(stdRegex);
    }
};

std::map<std::string, std::unique_ptr<Compiled>> gCompiled;

void checkCounts()
{
    for (const Workload& w : kWorkloads) {
        auto& c = gCompiled[w.name];
        c = std::make_unique<Compiled>(w);
        std::map<std::string, std::size_t> counts;
        for (const char* engine : kEngines) {
            if (std::string(engine) == "std_regex" && !w.withStdRegex)
                continue;
            counts[engine] = c->count(engine);
        }
        std::printf("%-10s matches:", w.name);
        for (const auto& [engine, n] : counts)
            std::printf(" %s %zu", engine.c_str(), n);
        std::printf("\n");
        for (const auto& [engine, n] : counts) {
            if (n != counts["xpressive"]) {
                std::fprintf(stderr, "the engines disagree on the number of %s matches\n", w.name);
                std::exit(1);
            }
        }
    }
    std::fflush(stdout);
}

// ---- Reporting --------------------------------------------------------------------------------------

// Keeps each benchmark's throughput (the median when repeated) for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                continue;
            const std::string name = run.run_name.function_name;
            // A median replaces the single runs it summarises.
            if (aggregate || !medians_.count(name))
                throughput_[name] = it->second.value;
            if (aggregate)
                medians_.insert(name);
        }
    }

    void printRatios() const
    {
        std::printf("\nMB/s of UTF-16 text (10^6 bytes per second), ratio to Xpressive in brackets\n");
        std::printf("%-10s", "workload");
        for (const char* engine : kEngines)
            std::printf(" %22s", engine);
        std::printf("\n");
        for (const Workload& w : kWorkloads) {
            std::printf("%-10s", w.name);
            auto base = throughput_.find(std::string(w.name) + "/xpressive");
            for (const char* engine : kEngines) {
                auto it = throughput_.find(std::string(w.name) + "/" + engine);
                if (it == throughput_.end()) {
                    std::printf(" %22s", "-");
                    continue;
                }
                char cell[64];
                std::snprintf(cell, sizeof cell, "%.1f (%.2fx)", it->second / 1e6,
                              base == throughput_.end() ? 0.0 : it->second / base->second);
                std::printf(" %22s", cell);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> throughput_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("text: %zu UTF-16 units (%.1f MB)\n", text().size(), text().size() * 2 / 1e6);
    checkCounts();

    for (const Workload& w : kWorkloads) {
        Compiled* c = gCompiled[w.name].get();
        for (const char* engine : kEngines) {
            if (std::string(engine) == "std_regex" && !w.withStdRegex)
                continue;
            const std::string e = engine;
            benchmark::RegisterBenchmark((std::string(w.name) + "/" + e).c_str(), [c, e](benchmark::State&
                                                                                             state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(c->count(e));
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                        static_cast<std::int64_t>(text().size() * 2));
            })->Unit(benchmark::kMillisecond);
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
