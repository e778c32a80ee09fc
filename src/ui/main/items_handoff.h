#pragma once

#include "regex/match_result_list.h"

class QWidget;
class TextPage;

// Where the extracted items go from the main dialog, each as an item line (the item and a line feed).

// Appends the item lines after whatever `page` holds, not recorded for undo.
void AppendItemLines(TextPage& page, const MatchResultList& items);

// Hands each item line to the download manager ("THUNDERAGENT.Agent") as a task, in order, then tells it
// the list is complete. Without the download manager nothing happens and nothing is shown. A refused
// call ends the hand-off where it happened: the remaining items stay unsent, and the user is told why
// (over `owner`'s window when no window of the program is active).
void HandItemsToDownloadManager(const MatchResultList& items, QWidget* owner);
