#pragma once

#include <exception>
#include <string>
#include <vector>

#include "regex/match_result_list.h"
#include "ui/pages/highlight_ranges.h"

class CRegExpStrategyInterface;

// What one search of the body page found.
struct BodySearchOutcome
{
    bool searched = false;              // the strategy's answer
    MatchResultList found;              // whatever the strategy appended, whatever its answer
    std::vector<HighlightRange> ranges; // where `found` occurs in the text; only after a search that found
    std::exception_ptr searchError;     // the strategy threw
    std::exception_ptr highlightError;  // finding the ranges threw
};

// Runs `strategy` with `pattern` over `text`, then finds where its texts occur, on a worker thread. The
// window meanwhile keeps painting but takes no user input and shows the busy cursor; input that arrives
// is handled after the search, so a search over a large body never freezes the window and no click can
// change the body or start a second search while one runs.
BodySearchOutcome RunBodySearch(CRegExpStrategyInterface& strategy, const std::u16string& pattern,
                                const std::u16string& text);
