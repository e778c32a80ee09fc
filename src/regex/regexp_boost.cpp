#include <algorithm>
#include <atomic>
#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/net/translate_noop.h"
#include "regex/regexp_strategy.h"

namespace xp = boost::xpressive;

// Xpressive matches recursively: a repeated group costs one nest of calls per repetition, so the stack
// grows with the text. Measured here (GCC 12, -O2, Boost 1.74), stack per character of text:
//   (.)* 160 B   (.|\n)* 208 B   (a|b)* 224 B   (\w|\s)+ 224 B   ([^x])* 240 B   ((a|b)|c)* 352 B
//   ((((a|b))))* 464 B; patterns Xpressive turns into a set or a simple loop, such as (?:a|b)*, [ab]*,
//   .* or a*, use none.
// and per unit of the pattern itself (compiling, walking the matcher chain, destroying it): up to 624 B,
// for deeply nested groups such as (((...a...))).
// A 20 MB body is up to 20 million characters; at 512 B per character that is 10 GiB of stack, so the
// search thread reserves 16 GiB of address space. Only the pages the recursion really touches cost memory,
// and they are given back when the thread's stack is unmapped.
//
// Linux has no stack guard that Xpressive could turn into its error_stack, so Tolvane keeps its own:
// every step of the text iterator compares the stack pointer with a floor and throws error_stack below
// it. Between two steps the recursion deepens by at most a bounded amount per pattern unit, which the
// floor keeps free above the guard page. The floor also keeps the touched stack within half of the memory
// the system reports available, so a search too deep for this machine fails instead of waking the OOM
// killer.
//
// The same step reads the cancel flag. A pattern that backtracks exponentially, such as (a*)*b, still
// moves the iterator every few matcher calls, so Stop reaches even such a search at once; the exception
// unwinds Xpressive's recursion as the floor's does.

namespace {

constexpr std::size_t kSmallestStackBytes = std::size_t{64} << 20;
constexpr std::size_t kGuardBytes = std::size_t{1} << 20;
constexpr std::size_t kFixedReserveBytes = std::size_t{4} << 20;
constexpr std::size_t kReservePerPatternUnit = 2048;

// Never set: the flag of a search that nobody can stop, so the check below needs no null test.
const std::atomic<bool> kNeverCancelled{false};

// Zero on every thread but a search thread, so the check below never fires elsewhere.
thread_local std::uintptr_t tStackFloor = 0;
thread_local const std::atomic<bool>* tCancel = &kNeverCancelled;

// Thrown through Xpressive when the cancel flag is seen set.
struct SearchCancelled
{};

[[noreturn, gnu::noinline, gnu::cold]] void throwStackExhausted()
{
    throw xp::regex_error(xp::regex_constants::error_stack, "search needs more stack than it may use");
}

[[noreturn, gnu::noinline, gnu::cold]] void throwCancelled()
{
    throw SearchCancelled{};
}

inline void checkStep()
{
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < tStackFloor) [[unlikely]]
        throwStackExhausted();
    if (tCancel->load(std::memory_order_relaxed)) [[unlikely]]
        throwCancelled();
}

// A pointer into the searched text whose every move checks the stack floor and the cancel flag. Moving is
// the one thing that every consuming matcher does, "." included (it never reads the character).
//
// Xpressive sees wide characters. `Unit` is wchar_t for a widened text, and char16_t for a text without
// surrogates, whose units are its code points already: that text is searched where it lies.
template <class Unit> class GuardedIter
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const Unit*;
    using reference = wchar_t;

    GuardedIter() = default;
    explicit GuardedIter(const Unit* p) : p_(p) {}

    const Unit* get() const { return p_; }
    wchar_t operator*() const { return static_cast<wchar_t>(*p_); }
    wchar_t operator[](difference_type n) const { return static_cast<wchar_t>(p_[n]); }

    GuardedIter& operator++()
    {
        checkStep();
        ++p_;
        return *this;
    }
    GuardedIter operator++(int)
    {
        GuardedIter old = *this;
        ++*this;
        return old;
    }
    GuardedIter& operator--()
    {
        checkStep();
        --p_;
        return *this;
    }
    GuardedIter operator--(int)
    {
        GuardedIter old = *this;
        --*this;
        return old;
    }
    GuardedIter& operator+=(difference_type n)
    {
        checkStep();
        p_ += n;
        return *this;
    }
    GuardedIter& operator-=(difference_type n)
    {
        checkStep();
        p_ -= n;
        return *this;
    }
    friend GuardedIter operator+(GuardedIter it, difference_type n) { return it += n; }
    friend GuardedIter operator+(difference_type n, GuardedIter it) { return it += n; }
    friend GuardedIter operator-(GuardedIter it, difference_type n) { return it -= n; }
    friend difference_type operator-(GuardedIter a, GuardedIter b) { return a.p_ - b.p_; }
    friend bool operator==(GuardedIter a, GuardedIter b) { return a.p_ == b.p_; }
    friend auto operator<=>(GuardedIter a, GuardedIter b) { return a.p_ <=> b.p_; }

private:
    const Unit* p_ = nullptr;
};

// Calls read(offset) as it reads on, every million units.
template <class Read> bool hasSurrogates(std::u16string_view s, Read&& read)
{
    constexpr std::size_t kStretch = std::size_t{1} << 20;
    for (std::size_t from = 0; from < s.size(); from += kStretch) {
        // A plain loop that the compiler turns into vector compares; the whole body goes through here.
        bool found = false;
        for (const char16_t c : s.substr(from, kStretch))
            found |= (c & 0xF800) == 0xD800;
        if (found)
            return true;
        read(std::min(from + kStretch, s.size()));
    }
    return false;
}

// Widens into `out`, reusing its storage; wchar_t holds a whole code point here. A surrogate pair becomes
// its code point and any other unit, a lone surrogate included, keeps its value, so converting back gives
// the same units. One pass with direct stores, since the whole body goes through here on every search.
void widenInto(std::u16string_view s, std::wstring& out)
{
    out.resize(s.size()); // never more code points than units
    wchar_t* d = out.data();
    const char16_t* p = s.data();
    const char16_t* const e = p + s.size();
    while (p != e) {
        char32_t u = *p++;
        if (u - 0xD800u < 0x400u && p != e && static_cast<char32_t>(*p) - 0xDC00u < 0x400u)
            u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(*p++) - 0xDC00);
        *d++ = static_cast<wchar_t>(u);
    }
    out.resize(static_cast<std::size_t>(d - out.data()));
}

std::wstring toWide(const std::u16string& s)
{
    std::wstring out;
    widenInto(s, out);
    return out;
}

// MemAvailable counts reclaimable caches too; MemFree (what sysconf reports) would fail searches on a
// machine whose memory is merely full of page cache.
std::size_t availableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kib = 0;
    while (meminfo >> key >> kib) {
        if (key == "MemAvailable:")
            return kib * 1024;
        meminfo.ignore(64, '\n');
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                                     : kSmallestStackBytes;
}

// One owner of the search thread's stack: a private mapping whose lowest megabyte is left inaccessible,
// so an overflow the floor did not foresee still stops at a fault instead of running into other memory.
class ThreadStack
{
public:
    explicit ThreadStack(std::size_t bytes)
    {
        // MAP_NORESERVE keeps the heuristic overcommit from counting the whole reservation; under strict
        // accounting the mapping fails and a smaller one is tried.
        for (std::size_t size = bytes; size >= std::min(bytes, kSmallestStackBytes); size /= 2) {
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
            if (p == MAP_FAILED)
                continue;
            if (mprotect(p, kGuardBytes, PROT_NONE) != 0) {
                munmap(p, size);
                continue;
            }
            base_ = p;
            size_ = size;
            break;
        }
    }
    ~ThreadStack()
    {
        if (base_)
            munmap(base_, size_);
    }
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;

    void* base() const { return base_; }
    std::size_t size() const { return size_; }

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
};

// The pattern compiled for checking it alone; searching compiles it for the iterator of the searched text.
using Regex = xp::basic_regex<GuardedIter<wchar_t>>;

// What is wrong with a pattern that Xpressive refused, by the library's error code.
const char* boostErrorReason(xp::regex_constants::error_type code)
{
    namespace rc = xp::regex_constants;
    switch (code) {
    case rc::error_collate:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "无效的排序元素名称。");
    case rc::error_ctype:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "无效的字符类名称。");
    case rc::error_escape:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "无效的转义，或表达式以反斜杠结尾。");
    case rc::error_subreg:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "反向引用指向不存在的组。");
    case rc::error_brack:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“[”和“]”不成对。");
    case rc::error_paren:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“(”和“)”不成对。");
    case rc::error_brace:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“{”和“}”不成对。");
    case rc::error_badbrace:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“{}”中的重复次数无效。");
    case rc::error_range:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "无效的字符范围。");
    case rc::error_space:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "表达式太大，内存不足。");
    case rc::error_badrepeat:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“*”、“+”、“?”或“{”前面没有可以重复的内容。");
    case rc::error_badmark:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "命名捕获组的用法无效。");
    case rc::error_badlookbehind:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "向后查找的内容长度必须固定。");
    default:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "表达式无效。");
    }
}

// Units of pattern that finding an error's place may compile, at most: a few tenths of a second.
constexpr std::size_t kErrorPlaceUnits = std::size_t{1} << 22;

// Xpressive says what is wrong but not where. The place given is the end of the longest beginning of the
// pattern that Xpressive compiles: everything before it still reads as a pattern, and the unit there is
// the first that Xpressive cannot go on with (an unclosed "(" or "[" when nothing after it helps, a ")"
// that closes nothing, a quantifier with nothing to repeat, a bad escape). Beginnings are tried from the
// longest down, each compiled anew; a place needing more than kErrorPlaceUnits of compiling is not given.
std::size_t boostErrorPosition(const std::u16string& pattern)
{
    std::size_t budget = kErrorPlaceUnits;
    for (std::size_t k = pattern.size(); k-- > 0;) {
        // A surrogate pair is one character to Xpressive: no beginning ends between its halves.
        if (k > 0 && pattern[k] - 0xDC00u < 0x400u && pattern[k - 1] - 0xD800u < 0x400u)
            continue;
        if (k > budget)
            return SearchError::kNoPosition;
        budget -= k;
        const std::wstring beginning = toWide(pattern.substr(0, k));
        try {
            Regex::compile(beginning.data(), beginning.data() + beginning.size(), xp::regex_constants::icase);
            return k;
        } catch (const xp::regex_error&) {
        }
    }
    return SearchError::kNoPosition;
}

struct SearchJob
{
    const std::u16string& pattern;
    std::u16string_view text;
    MatchResultList& list;
    std::vector<TextSpan>* spans;
    const std::atomic<bool>* cancel;
    std::function<void(std::size_t)> noteRead;
    std::function<void()> restartReading;
    std::uintptr_t stackLow = 0;
    std::size_t stackUsable = 0;
    bool ok = false;
    SearchEnd end = SearchEnd::Finished;
    std::optional<SearchError> error = std::nullopt;
};

// Compiles `pattern` for the searched range [first, last), walks its matches and appends each whole match
// to the job's list, as the units of the job's text it covers, and its place to the job's spans when
// asked: `unitsBefore(p)` says how many units of the text come before position `p` of the range. A refused
// pattern leaves the job's error.
template <class Unit, class UnitsBefore>
void appendMatches(SearchJob& job, const std::wstring& pattern, const Unit* first, const Unit* last,
                   UnitsBefore&& unitsBefore)
{
    using Iter = GuardedIter<Unit>;
    xp::basic_regex<Iter> re;
    try {
        re = xp::basic_regex<Iter>::compile(pattern.data(), pattern.data() + pattern.size(),
                                            xp::regex_constants::icase);
    } catch (const xp::regex_error& e) {
        job.error = SearchError{static_cast<int>(e.code()), boostErrorReason(e.code()),
                                boostErrorPosition(job.pattern)};
        return;
    }
    const std::u16string_view text(job.text);
    for (xp::regex_iterator<Iter> it(Iter(first), Iter(last), re), end; it != end; ++it) {
        const auto& whole = (*it)[0];
        const std::size_t start = unitsBefore(whole.first.get());
        const std::size_t length = unitsBefore(whole.second.get()) - start;
        job.list.append(text.substr(start, length));
        job.noteRead(start);
        if (job.spans) {
            try {
                job.spans->push_back({start, length});
            } catch (...) {
                // The list and the places stay in step.
                job.list.truncate(job.list.size() - 1);
                throw;
            }
        }
    }
    job.ok = true;
}

void runSearch(SearchJob& job)
{
    const std::wstring pattern = toWide(job.pattern);
    const std::u16string_view text = job.text;
    const bool surrogates = hasSurrogates(text, job.noteRead);
    job.restartReading();
    if (!surrogates) {
        appendMatches(job, pattern, text.data(), text.data() + text.size(),
                      [&](const char16_t* p) { return static_cast<std::size_t>(p - text.data()); });
        return;
    }
    // A pair is one character to the pattern: the search runs over a widened copy, for this search only,
    // and each match is mapped back to the units it came from. The matches come in text order, so one walk
    // along the copy counts the units before each.
    std::wstring wide;
    widenInto(text, wide);
    const wchar_t* walked = wide.data();
    std::size_t walkedUnits = 0;
    appendMatches(job, pattern, wide.data(), wide.data() + wide.size(), [&](const wchar_t* p) {
        for (; walked < p; ++walked)
            walkedUnits += static_cast<char32_t>(*walked) >= 0x10000 ? 2 : 1;
        return walkedUnits;
    });
}

void* searchThread(void* arg)
{
    auto& job = *static_cast<SearchJob*>(arg);
    const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    tStackFloor = std::max(job.stackLow, top - std::min<std::uintptr_t>(job.stackUsable, top));
    if (job.cancel)
        tCancel = job.cancel;
    // On any of these the search fails and what was appended stays.
    try {
        runSearch(job);
    } catch (const SearchCancelled&) {
        job.end = SearchEnd::Cancelled;
    } catch (const xp::regex_error& e) {
        // A bad pattern, the floor reached, or no memory.
        if (e.code() == xp::regex_constants::error_stack)
            job.end = SearchEnd::TooComplex;
        else if (e.code() == xp::regex_constants::error_space)
            job.end = SearchEnd::OutOfMemory;
    } catch (const std::bad_alloc&) {
        job.end = SearchEnd::OutOfMemory;
    } catch (...) {
        // Nothing else is known to leave Xpressive; the search failed either way.
    }
    tStackFloor = 0;
    tCancel = &kNeverCancelled;
    return nullptr;
}

} // namespace

bool CRegExpBoost::Search(const std::u16string& pattern, std::u16string_view text, MatchResultList& list)
{
    lastEnd_ = SearchEnd::Finished;
    lastError_.reset();
    ThreadStack stack(stackBytes_);
    if (!stack.base()) {
        lastEnd_ = SearchEnd::OutOfMemory;
        return false;
    }
    const std::size_t reserve = kGuardBytes + kFixedReserveBytes + pattern.size() * kReservePerPatternUnit;
    // Compiling and destroying run above the floor without checks, so the pattern's own share must fit.
    if (reserve > stack.size() / 2) {
        lastEnd_ = SearchEnd::TooComplex;
        return false;
    }

    SearchJob job{pattern,
                  text,
                  list,
                  spans_,
                  cancel_,
                  [this](std::size_t offset) { noteRead(offset); },
                  [this] { restartReading(); }};
    job.stackLow = reinterpret_cast<std::uintptr_t>(stack.base()) + reserve;
    job.stackUsable = std::min(stack.size() - reserve, availableMemoryBytes() / 2);

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_t thread;
    bool started = pthread_attr_setstack(&attr, stack.base(), stack.size()) == 0 &&
                   pthread_create(&thread, &attr, searchThread, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started)
        return false;
    pthread_join(thread, nullptr);
    lastEnd_ = job.end;
    lastError_ = job.error;
    return job.ok;
}
