#pragma once

#include <cstddef>
#include <memory>

#include "platform/net/mapped_text.h"
#include "regex/match_result_list.h"

class PageTextEdit;

// The copy of a page's text that a search runs over and its items point into.
struct SearchText
{
    SharedText text;
    // The file `text` lies in when it is a large one; null for a text held in memory. The pages of a file
    // may be let go whenever the search has read past them.
    std::shared_ptr<const tolvane::net::MappedTextFile> file;
};

// From this many units on, the copy goes to a temporary file rather than into memory (16 MiB of text).
inline constexpr std::size_t kMappedSearchTextUnits = std::size_t{8} * 1024 * 1024;

// Copies the page text, a few megabytes per turn as PageTextEdit::readTextWithoutHolding does: a large
// text into a temporary file mapped back in, any other into memory, and a large one into memory as well
// when no file can be written (a full disk). Throws std::bad_alloc when the memory cannot be had.
SearchText copyPageForSearch(const PageTextEdit& page);
