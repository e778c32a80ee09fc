// bench/regex_engines: the built-in pattern engine beside Boost.Xpressive, PCRE2 (16-bit, interpreter and
// JIT) and RE2, on the same workloads over about 5 million units of generated HTML-like text with links,
// e-mail addresses, IPv4 addresses, numbers, words and Chinese text; every workload case-sensitive and
// case-insensitive. Then the "pathological" rows: patterns that make a plain backtracker explode, over a
// run of "a" they cannot match to its end; and the lead-loop rows: a*b, a+b and .*?b beside [a]+b over a
// run of "a", the built-in engine alone.
//
// Each engine runs the way Tolvane or its usual user would run it:
//   builtin      a run of PatternProgram::Match calls over the zero-terminated UTF-16 text, as CRegExpATL
//                does, in the built-in dialect
//   xpressive    wsregex_iterator over a std::wstring (the text converted once, outside the timing),
//                ECMAScript grammar
//   pcre2        pcre2_match_16 in a loop over the UTF-16 text, no UTF check, no JIT
//   pcre2_jit    the same pattern compiled by PCRE2's JIT, pcre2_jit_match_16 in the same loop
//   re2          RE2::Match in a loop over the text converted once to UTF-8
// Case-insensitive rows compile every engine's pattern case-insensitively; the generated text has no
// letters beyond ASCII, where the engines' foldings differ.
//
// Throughput is bytes of UTF-16 text (two per unit) per second for every engine, whatever width the engine
// itself works on. Before timing, every engine counts its matches per workload and the run aborts when
// they disagree. At the end a table gives each engine's MB/s and the built-in engine's ratio to each peer.
//
// The pathological rows run the built-in engine, PCRE2's interpreter with its default match limit (a
// match that gives up there is reported, and timed until it gives up) and Xpressive the way CRegExpBoost
// runs it, on a search thread with a large stack. Xpressive is first tried in a child process with a time
// limit; a peer that does not finish there is reported as an error of its row instead of stalling the run.
//
// One program, though it runs past 600 lines: the workloads, the peers' adapters, the count check and the
// table read one text and one list of rows, and a second program would have to generate and check them again.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <boost/xpressive/xpressive_dynamic.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <re2/re2.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "regex/pattern_program.h"
#include "regex/regexp_strategy.h"

namespace {

namespace xp = boost::xpressive;

// Each workload in the built-in dialect and in ECMAScript (shared by Xpressive, PCRE2 and RE2).
struct Workload
{
    std::string name;
    std::u16string builtin;
    std::string ecma;
    bool caseSensitive;
};

struct Pattern
{
    const char* name;
    std::u16string builtin;
    std::string ecma;
};

const Pattern kPatterns[] = {
    {"href", u"href=\"{[^\"]*}\"", "href=\"[^\"]*\""},
    {"email", u"[A-Za-z0-9._]+@[A-Za-z0-9.]+\\.[a-z]+", "[A-Za-z0-9._]+@[A-Za-z0-9.]+\\.[a-z]+"},
    {"ipv4", u"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+", "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"},
    {"literal", u"download", "download"},
    {"class_run", u"[0-9]+", "[0-9]+"},
    {"ing", u"[a-z]+ing", "[a-z]+ing"},
    // The dialect's \w is a run of ASCII letters.
    {"word", u"\\w", "[A-Za-z]+"},
    {"title", u"<title>{.*?}</title>", "<title>(.*?)</title>"},
};

const std::vector<Workload>& workloads()
{
    static const std::vector<Workload> all = [] {
        std::vector<Workload> w;
        for (bool caseSensitive : {true, false}) {
            for (const Pattern& p : kPatterns)
                w.push_back(
                    {std::string(p.name) + (caseSensitive ? "" : "_i"), p.builtin, p.ecma, caseSensitive});
        }
        return w;
    }();
    return all;
}

const char* const kEngines[] = {"builtin", "xpressive", "pcre2", "pcre2_jit", "re2"};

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

const char16_t* const kWords[] = {u"news",    u"product", u"archive",  u"about",   u"service", u"index",
                                  u"image",   u"report",  u"static",   u"contact", u"article", u"video",
                                  u"pricing", u"Loading", u"SHIPPING", u"string"};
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
            // An inline icon whose SVG carries a title of its own.
            if (g.below(4) == 0) {
                t += u"<svg class=\"icon\"><title>";
                t += g.pick(kWords);
                t += u"</title></svg>";
            }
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

std::string toUtf8(const std::u16string& s)
{
    // No surrogates here either: every unit is one code point of one to three bytes.
    std::string out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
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

const std::string& utf8Text()
{
    static const std::string t = toUtf8(text());
    return t;
}

// ---- The engines ------------------------------------------------------------------------------------

std::size_t countBuiltin(const PatternProgram& program, MatchState& state, const std::u16string& t)
{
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

std::size_t countRe2(const re2::RE2& re)
{
    const re2::StringPiece t(utf8Text());
    std::size_t n = 0;
    std::size_t start = 0;
    re2::StringPiece m;
    while (start <= t.size() && re.Match(t, start, t.size(), re2::RE2::UNANCHORED, &m, 1)) {
        ++n;
        const std::size_t end = static_cast<std::size_t>(m.data() - t.data()) + m.size();
        start = m.empty() ? end + 1 : end;
    }
    return n;
}

class Pcre2Pattern
{
public:
    Pcre2Pattern(const std::string& pattern, bool caseSensitive, bool jit) : jit_(jit)
    {
        std::u16string p(pattern.begin(), pattern.end());
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                              caseSensitive ? 0 : PCRE2_CASELESS, &error, &offset, nullptr);
        if (!code_) {
            std::fprintf(stderr, "PCRE2 rejects %s (error %d at %zu)\n", pattern.c_str(), error, offset);
            std::abort();
        }
        if (jit && pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) != 0) {
            std::fprintf(stderr, "PCRE2's JIT cannot compile %s\n", pattern.c_str());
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

    // The matches in `t`; `gaveUp` (when given) says whether a match ended at an error such as the match
    // limit rather than at the end of the text.
    std::size_t count(const std::u16string& t, bool* gaveUp = nullptr) const
    {
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(t.data());
        std::size_t n = 0;
        PCRE2_SIZE start = 0;
        int rc = 0;
        while (start <= t.size()) {
            rc = jit_ ? pcre2_jit_match(code_, subject, t.size(), start, 0, data_, nullptr)
                      : pcre2_match(code_, subject, t.size(), start, 0, data_, nullptr);
            if (rc < 0)
                break;
            ++n;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        if (gaveUp)
            *gaveUp = rc < 0 && rc != PCRE2_ERROR_NOMATCH;
        return n;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    bool jit_;
};

re2::RE2::Options re2Options(bool caseSensitive)
{
    re2::RE2::Options options;
    options.set_case_sensitive(caseSensitive);
    options.set_log_errors(false);
    return options;
}

// Everything one workload needs, compiled once.
struct Compiled
{
    PatternProgram builtin;
    MatchState state;
    xp::wsregex xpressive;
    Pcre2Pattern pcre2;
    Pcre2Pattern pcre2Jit;
    re2::RE2 re2;

    explicit Compiled(const Workload& w)
        : xpressive(xp::wsregex::compile(std::wstring(w.ecma.begin(), w.ecma.end()),
                                         w.caseSensitive
                                             ? xp::regex_constants::ECMAScript
                                             : xp::regex_constants::ECMAScript | xp::regex_constants::icase)),
          pcre2(w.ecma, w.caseSensitive, false), pcre2Jit(w.ecma, w.caseSensitive, true),
          re2(w.ecma, re2Options(w.caseSensitive))
    {
        if (builtin.Compile(w.builtin.c_str(), w.caseSensitive) != PatternError::Ok) {
            std::fprintf(stderr, "the built-in engine rejects the %s pattern\n", w.name.c_str());
            std::abort();
        }
        if (!re2.ok()) {
            std::fprintf(stderr, "RE2 rejects the %s pattern: %s\n", w.name.c_str(), re2.error().c_str());
            std::abort();
        }
    }

    std::size_t count(const std::string& engine)
    {
        if (engine == "builtin")
            return countBuiltin(builtin, state, text());
        if (engine == "xpressive")
            return countXpressive(xpressive);
        if (engine == "pcre2")
            return pcre2.count(text());
        if (engine == "pcre2_jit")
            return pcre2Jit.count(text());
        return countRe2(re2);
    }
};

std::map<std::string, std::unique_ptr<Compiled>> gCompiled;

void checkCounts()
{
    for (const Workload& w : workloads()) {
        auto& c = gCompiled[w.name];
        c = std::make_unique<Compiled>(w);
        std::map<std::string, std::size_t> counts;
        for (const char* engine : kEngines)
            counts[engine] = c->count(engine);
        std::printf("%-12s matches:", w.name.c_str());
        for (const char* engine : kEngines)
            std::printf(" %s %zu", engine, counts[engine]);
        std::printf("\n");
        for (const auto& [engine, n] : counts) {
            if (n != counts["xpressive"]) {
                std::fprintf(stderr, "the engines disagree on the number of %s matches\n", w.name.c_str());
                std::exit(1);
            }
        }
    }
    std::fflush(stdout);
}

// ---- Pathological patterns --------------------------------------------------------------------------

struct Pathological
{
    const char* name;
    std::u16string builtin;
    std::u16string ecma;
};

// Over a run of "a" followed by "!bc" a plain backtracker tries about 2^n ways for each of these; the
// built-in engine's results are no match, no match, the "c" and the "b".
const Pathological kPathological[] = {
    {"nested_plus", u"{a+}+b", u"(a+)+b"},
    {"two_plus", u"(a+a+)+c", u"(?:a+a+)+c"},
    {"pairs", u"({a|aa})*c", u"((?:a|a)a)*c"},
    {"alternatives", u"(a|a)*b", u"(?:a|a)*b"},
};
const std::size_t kPathologicalUnits[] = {10'000, 100'000};

std::u16string pathologicalText(std::size_t units)
{
    return std::u16string(units, u'a') + u"!bc";
}

// How long Xpressive may take on one pathological row before it counts as not finishing.
constexpr int kXpressiveSeconds = 10;

// Runs CRegExpBoost's search once in a child process and waits for it at most kXpressiveSeconds. "" when it
// finished, else why not.
std::string xpressiveFinishes(const std::u16string& pattern, const std::u16string& t)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        MatchResultList list;
        _exit(CRegExpBoost().Search(pattern, t, list) ? 0 : 3);
    }
    if (child < 0)
        return "could not start a child process";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kXpressiveSeconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "did not finish within " + std::to_string(kXpressiveSeconds) + " s";
        }
        usleep(20'000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return "gave up (search failed: stack floor reached)";
    return "crashed";
}

void registerPathological()
{
    for (const Pathological& p : kPathological) {
        for (std::size_t units : kPathologicalUnits) {
            const std::string row = std::string("pathological/") + p.name + "/" + std::to_string(units);
            const auto t = std::make_shared<std::u16string>(pathologicalText(units));
            const auto bytes = static_cast<std::int64_t>(t->size() * 2);

            const auto program = std::make_shared<PatternProgram>();
            if (program->Compile(p.builtin.c_str(), true) != PatternError::Ok)
                std::abort();
            benchmark::RegisterBenchmark((row + "/builtin").c_str(), [program, t,
                                                                      bytes](benchmark::State& state) {
                MatchState matchState;
                for (auto _ : state)
                    benchmark::DoNotOptimize(countBuiltin(*program, matchState, *t));
                state.SetBytesProcessed(state.iterations() * bytes);
            })->Unit(benchmark::kMillisecond);

            const auto pcre2 =
                std::make_shared<Pcre2Pattern>(std::string(p.ecma.begin(), p.ecma.end()), true, false);
            benchmark::RegisterBenchmark((row + "/pcre2").c_str(), [pcre2, t,
                                                                    bytes](benchmark::State& state) {
                bool gaveUp = false;
                for (auto _ : state)
                    benchmark::DoNotOptimize(pcre2->count(*t, &gaveUp));
                state.SetBytesProcessed(state.iterations() * bytes);
                if (gaveUp)
                    state.SetLabel("gave up at the match limit");
            })->Unit(benchmark::kMillisecond);

            const std::u16string pattern = p.ecma;
            // Tried first where it can be stopped, once; why it cannot finish shows as the row's error.
            const auto whyNot = std::make_shared<std::optional<std::string>>();
            benchmark::RegisterBenchmark((row + "/xpressive").c_str(), [pattern, t, bytes,
                                                                        whyNot](benchmark::State& state) {
                if (!*whyNot)
                    *whyNot = xpressiveFinishes(pattern, *t);
                if (!(*whyNot)->empty()) {
                    state.SkipWithError((*whyNot)->c_str());
                    return;
                }
                for (auto _ : state) {
                    MatchResultList list;
                    benchmark::DoNotOptimize(CRegExpBoost().Search(pattern, *t, list));
                }
                state.SetBytesProcessed(state.iterations() * bytes);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

// ---- Lead loops --------------------------------------------------------------------------------------

// A loop that every attempt runs first, over a run of units its continuation never finds: an attempt
// that fails after the loop stopped at q lets the matcher skip the starts before q, whatever the loop's
// operand. Each row should take about as long as the class loop's.
struct LeadLoop
{
    const char* name;
    std::u16string builtin;
};
const LeadLoop kLeadLoops[] = {
    {"class_plus", u"[a]+b"},
    {"star", u"a*b"},
    {"plus", u"a+b"},
    {"lazy_any", u".*?b"},
};
constexpr std::size_t kLeadLoopUnits = 100'000;

void registerLeadLoops()
{
    const auto t = std::make_shared<std::u16string>(kLeadLoopUnits, u'a');
    const auto bytes = static_cast<std::int64_t>(t->size() * 2);
    for (const LeadLoop& l : kLeadLoops) {
        const auto program = std::make_shared<PatternProgram>();
        if (program->Compile(l.builtin.c_str(), true) != PatternError::Ok)
            std::abort();
        MatchState check;
        if (countBuiltin(*program, check, *t) != 0) {
            std::fprintf(stderr, "the lead loop pattern %s matches a run of \"a\"\n", l.name);
            std::exit(1);
        }
        benchmark::RegisterBenchmark((std::string("lead_loop/") + l.name + "/builtin").c_str(),
                                     [program, t, bytes](benchmark::State& state) {
                                         MatchState matchState;
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(countBuiltin(*program, matchState, *t));
                                         state.SetBytesProcessed(state.iterations() * bytes);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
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
            if (run.error_occurred) {
                labels_[run.run_name.function_name] = run.error_message;
                continue;
            }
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
            if (!run.report_label.empty())
                labels_[name] = run.report_label;
        }
    }

    void printRatios() const
    {
        std::printf(
            "\nMB/s of UTF-16 text (10^6 bytes per second); the built-in engine's speed as a multiple of "
            "each peer's\n");
        std::printf("%-14s", "workload");
        for (const char* engine : kEngines)
            std::printf(" %10s", engine);
        for (std::size_t k = 1; k < std::size(kEngines); ++k)
            std::printf(" %12s", (std::string("/") + kEngines[k]).c_str());
        std::printf("\n");
        for (const Workload& w : workloads())
            printRow(w.name, std::vector<std::string>(std::begin(kEngines), std::end(kEngines)));

        std::printf(
            "\nPathological rows: MB/s and the built-in engine's speed as a multiple of each peer's\n");
        const std::vector<std::string> peers = {"builtin", "pcre2", "xpressive"};
        for (const Pathological& p : kPathological) {
            for (std::size_t units : kPathologicalUnits)
                printRow(std::string("pathological/") + p.name + "/" + std::to_string(units), peers);
        }

        std::printf(
            "\nLead loops over %zu \"a\": MB/s and the time as a multiple of %s's (goal: 2.0 at most)\n",
            kLeadLoopUnits, "[a]+b");
        const auto base = throughput_.find(std::string("lead_loop/") + kLeadLoops[0].name + "/builtin");
        for (const LeadLoop& l : kLeadLoops) {
            std::printf("%-14s", (std::string("lead_loop/") + l.name).c_str());
            const auto it = throughput_.find(std::string("lead_loop/") + l.name + "/builtin");
            if (it == throughput_.end() || base == throughput_.end())
                std::printf(" %10s %12s\n", "-", "-");
            else
                std::printf(" %10.1f %11.2fx\n", it->second / 1e6, base->second / it->second);
        }
    }

private:
    void printRow(const std::string& row, const std::vector<std::string>& engines) const
    {
        std::printf("%-14s", row.c_str());
        const auto base = throughput_.find(row + "/builtin");
        for (const std::string& engine : engines) {
            auto it = throughput_.find(row + "/" + engine);
            if (it == throughput_.end())
                std::printf(" %10s", "-");
            else
                std::printf(" %10.1f", it->second / 1e6);
        }
        for (std::size_t k = 1; k < engines.size(); ++k) {
            auto it = throughput_.find(row + "/" + engines[k]);
            auto label = labels_.find(row + "/" + engines[k]);
            if (it == throughput_.end() || base == throughput_.end())
                std::printf(" %12s", "-");
            else
                std::printf(" %11.2fx", base->second / it->second);
            if (label != labels_.end())
                std::printf(" (%s: %s)", engines[k].c_str(), label->second.c_str());
        }
        std::printf("\n");
    }

    std::map<std::string, double> throughput_;
    std::map<std::string, std::string> labels_;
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

    for (const Workload& w : workloads()) {
        Compiled* c = gCompiled[w.name].get();
        for (const char* engine : kEngines) {
            const std::string e = engine;
            benchmark::RegisterBenchmark((w.name + "/" + e).c_str(), [c, e](benchmark::State& state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(c->count(e));
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                        static_cast<std::int64_t>(text().size() * 2));
            })->Unit(benchmark::kMillisecond);
        }
    }
    registerPathological();
    registerLeadLoops();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
