#pragma once

#include "handoff/aria2_handoff.h"
#include "regex/match_result_list.h"

class TextPage;

// Where the extracted items go from the main dialog.

// Appends the item lines (each item and a line feed) after whatever `page` holds, not recorded for undo.
void AppendItemLines(TextPage& page, const MatchResultList& items);

// Hands each item to the download manager ("THUNDERAGENT.Agent") as a task, in order, resolved against
// `page` (the core's hand-off), then tells it the list is complete. Without the download manager nothing
// is sent; a refused task ends the hand-off where it happened and the remaining items stay unsent. The
// report says which of these happened.
tolvane::handoff::HandoffReport HandItemsToDownloadManager(const MatchResultList& items,
                                                           const tolvane::handoff::PageContext& page);
