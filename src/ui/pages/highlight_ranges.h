#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "regex/match_result_list.h"

// One highlighted stretch of the body text, in document positions.
struct HighlightRange
{
    int start = 0;
    int length = 0;
    friend bool operator==(const HighlightRange&, const HighlightRange&) = default;
};

// Where the body shows the found texts: for each item of `items` (in any order; repeated items change
// nothing), every occurrence in `text` ignoring case, found left to right without overlapping another
// occurrence of the same item. Occurrences of different items may overlap; the result is the union of
// all of them, as sorted ranges that neither overlap nor touch. Empty items occur nowhere.
//
// All items are looked for in one pass over the text, so a search with thousands of distinct matches
// costs about as much to highlight as one with a single match. Millions of them still take seconds, so
// another thread may set `cancel` (when given) to end the work early; the result is then empty.
//
// The text is read once, in order, and the items once in their own order (the text's, for a search's
// items) to be copied, folded, for the building of the matcher: `reading.readOn`, when given, is called
// whenever `reading.every` more units were read, so that the owner of a text in a mapped file can let the
// system take back the pages read so far.
struct HighlightReading
{
    std::function<void()> readOn;
    std::size_t every = 0;
};
std::vector<HighlightRange> FindHighlightRanges(std::u16string_view text, const MatchResultList& items,
                                                const std::atomic<bool>* cancel = nullptr,
                                                const HighlightReading& reading = {});
