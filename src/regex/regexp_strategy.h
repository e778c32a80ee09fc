#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/match_result_list.h"
#include "regex/pattern_program.h"

// Where one found item stands in the searched text, in UTF-16 units.
struct TextSpan
{
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Why the latest Search of a strategy returned.
enum class SearchEnd
{
    Finished,    // the search ran to its end (Search's bool says whether the pattern was accepted)
    Cancelled,   // the cancel flag was seen set; Search returned false
    TooComplex,  // the pattern needs more work or memory than this text allows (backtracking stack cap,
                 // Boost's stack floor); Search returned false
    OutOfMemory, // memory ran out (Boost: what it appended stays); Search returned false
};

// Why a strategy refused a pattern, for the window to say and to point at.
struct SearchError
{
    // The engine's own number: a PatternError for the built-in engine, Boost.Xpressive's
    // regex_constants::error_type for Boost.
    int code = 0;
    // What is wrong, as the user reads it: UTF-8 in the interface's own language (Chinese), marked for
    // translation under kPatternErrorContext; the interface shows
    // QCoreApplication::translate(kPatternErrorContext, reason).
    const char* reason = nullptr;
    // The offset, in code units of the pattern, of the unit the error concerns, or kNoPosition when the
    // engine can point at no place.
    std::size_t position = kNoPosition;

    static constexpr std::size_t kNoPosition = PatternProgram::kNoPosition;
};

// The line that says where the error lies, with %1 for the position counted from 1 (SearchError::position
// + 1), marked for translation under kPatternErrorContext.
const char* SearchErrorPositionText();

// The body page searches with one of two engines behind this interface. The page makes a strategy per
// search, calls Search once and deletes it; what a strategy keeps is only how that one search is run
// (the cancel flag) and how it ended.
class CRegExpStrategyInterface
{
public:
    virtual ~CRegExpStrategyInterface() = default;
    // Appends what it finds to `list` (never empties it). True: the pattern was accepted and the whole
    // text searched. False: the pattern was rejected or the search could not be done; lastEnd() says
    // whether it was stopped, given up as too complex, or ran out of memory. The unit after `text` must be
    // readable and zero, as it is after a std::u16string's units.
    virtual bool Search(const std::u16string& pattern, std::u16string_view text, MatchResultList& list) = 0;

    // A flag another thread may set to end the running Search early; null (the default) for none.
    // The strategy reads it every few thousand steps of its engine.
    void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
    // Where Search appends the place of each item it appends to the list, in step with it (what a
    // failed search drops from the list it drops here too); null (the default) when nobody asks.
    void setSpans(std::vector<TextSpan>* spans) { spans_ = spans; }
    // Called on the searching thread each time the search has read `every` more units of the text in
    // order: the owner of a large text may let the system take back the memory of what was read
    // meanwhile. Empty (the default) for none.
    void setReading(std::function<void()> readOn, std::size_t every)
    {
        readOn_ = std::move(readOn);
        readEvery_ = every;
        restartReading();
    }
    SearchEnd lastEnd() const { return lastEnd_; }
    // Set when the latest Search returned false because the engine refused the pattern (lastEnd() is then
    // Finished): why, and where in the pattern. Empty after any other Search.
    const std::optional<SearchError>& lastError() const { return lastError_; }

protected:
    bool cancelRequested() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    // The search has read the text in order up to `offset`.
    void noteRead(std::size_t offset)
    {
        if (offset >= nextRead_) [[unlikely]] {
            nextRead_ = offset + readEvery_;
            readOn_();
        }
    }
    // The search reads the text again from its start.
    void restartReading() { nextRead_ = readOn_ ? readEvery_ : SIZE_MAX; }

    const std::atomic<bool>* cancel_ = nullptr;
    std::vector<TextSpan>* spans_ = nullptr;
    std::function<void()> readOn_;
    std::size_t readEvery_ = 0;
    std::size_t nextRead_ = SIZE_MAX;
    SearchEnd lastEnd_ = SearchEnd::Finished;
    std::optional<SearchError> lastError_;
};

// The built-in engine: case-sensitive; per match the text of every brace capture, in capture order, up to
// the first capture that did not take part. A search whose backtracking stack reaches its cap appends
// nothing and ends TooComplex; a list that cannot grow throws std::bad_alloc out of Search, what was
// appended before staying.
class CRegExpATL : public CRegExpStrategyInterface
{
public:
    bool Search(const std::u16string& pattern, std::u16string_view text, MatchResultList& list) override;
};

// Boost.Xpressive (ECMAScript grammar), case-insensitive; per match the whole match.
//
// It searches on a thread of its own whose stack reserves `stackBytes` of address space; the default is
// enough for the largest body. A search that would need more stack than it may use returns false with
// TooComplex instead of overflowing.
class CRegExpBoost : public CRegExpStrategyInterface
{
public:
    static constexpr std::size_t kDefaultStackBytes = std::size_t{16} << 30;

    explicit CRegExpBoost(std::size_t stackBytes = kDefaultStackBytes) : stackBytes_(stackBytes) {}
    bool Search(const std::u16string& pattern, std::u16string_view text, MatchResultList& list) override;

private:
    std::size_t stackBytes_;
};

// The engine values kept with the body page's engine choice.
inline constexpr int kEngineATL = 0;
inline constexpr int kEngineBoost = 1;

// 0 gives a CRegExpATL, 1 a CRegExpBoost, any other value nothing.
std::unique_ptr<CRegExpStrategyInterface> CreateRegExpStrategy(int engineValue);
