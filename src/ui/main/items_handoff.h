#pragma once

#include "regex/match_result_list.h"

class PageTextEdit;

// Where the extracted items go from the main dialog, each as an item line (the item and a line feed).

// Appends the item lines after whatever `page` holds; the page's view stays where it is, and the
// insertion is not recorded for undo.
void AppendItemLines(PageTextEdit* page, const MatchResultList& items);

// Hands each item line to the download manager ("THUNDERAGENT.Agent") as a task, in order, then tells it
// the list is complete. Without the download manager nothing happens and nothing is shown. A refused
// call ends the hand-off where it happened: the remaining items stay unsent, and the user is told why.
void HandItemsToDownloadManager(const MatchResultList& items);
