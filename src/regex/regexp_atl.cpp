#include "regex/pattern_program.h"
#include "regex/regexp_strategy.h"

bool CRegExpATL::Search(const std::u16string& pattern, std::u16string_view text, MatchResultList& list)
{
    lastEnd_ = SearchEnd::Finished;
    lastError_.reset();
    PatternProgram program;
    const PatternError error = program.Compile(pattern.c_str(), true);
    if (error != PatternError::Ok) {
        lastError_ = SearchError{static_cast<int>(error), PatternErrorReason(error), program.errorPosition()};
        return false;
    }
    // The text's own storage, zero after its end, serves as the buffer; matching never writes to it.
    MatchState state;
    state.setCancelFlag(cancel_);
    const std::size_t before = list.size();
    const std::size_t spansBefore = spans_ ? spans_->size() : 0;
    forEachMatch(program, text.data(), text.data() + text.size(), state, [&](const MatchState& m) {
        for (std::uint32_t n = 0; n < m.captureCount(); ++n) {
            const char16_t* start = m.captureStart(n);
            const char16_t* end = m.captureEnd(n);
            if (!start || !end)
                break;
            list.append({start, end < start ? start : end});
            if (spans_)
                spans_->push_back(
                    {static_cast<std::size_t>(start - text.data()), list[list.size() - 1].size()});
        }
        noteRead(static_cast<std::size_t>(m.matchStart() - text.data()));
        // A text with millions of short matches runs long without a single Match doing so.
        return !cancelRequested();
    });
    if (state.cancelled() || cancelRequested()) {
        lastEnd_ = SearchEnd::Cancelled;
        return false;
    }
    if (state.stackLimitReached()) {
        // The run stopped short of the text's end; a part of the matches would pass for all of them.
        list.truncate(before);
        if (spans_)
            spans_->resize(spansBefore);
        lastEnd_ = SearchEnd::TooComplex;
        return false;
    }
    return true;
}
