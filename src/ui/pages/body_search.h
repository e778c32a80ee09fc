#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "regex/match_result_list.h"
#include "regex/regexp_strategy.h"
#include "ui/pages/highlight_ranges.h"
#include "ui/pages/search_text.h"

// What one search of the body page found.
struct BodySearchOutcome
{
    bool searched = false;               // the strategy's answer
    SearchEnd end = SearchEnd::Finished; // why the strategy returned
    std::optional<SearchError> refusal;  // why the engine refused the pattern, if it did
    std::u16string pattern;              // the pattern searched with
    MatchResultList found;               // whatever the strategy appended, whatever its answer
    std::vector<HighlightRange> ranges;  // where `found` occurs in the text; only after a search that found
    std::u16string baseElement;          // with `found` copied out of the text: where the page's base is
    std::exception_ptr searchError;      // the strategy threw
    std::exception_ptr highlightError;   // finding the ranges threw
};

// One search of the body page: runs the strategy with the pattern over the text, then finds where its
// texts occur, on a worker thread, so that the window goes on taking input meanwhile. cancel() ends both
// within a fraction of a second whatever the pattern; the engines read the flag as they go.
//
// The found items point into the text while the search runs. When together they are a small part of a
// text held in memory (links in a page), they end up copied into the list, so that the text, as large as
// the page, is not held for them afterwards. A large page's text lies in a mapped file instead: the items
// stay places in it, and the pages of the file that the worker has read are given back as it goes, so
// that the search holds little more than its items whatever the size of the page.
class BodySearchTask
{
public:
    // Starts the worker on `text`, which the found items point into. `finished` runs on the worker once
    // `outcome` is written.
    BodySearchTask(std::unique_ptr<CRegExpStrategyInterface> strategy, std::u16string pattern,
                   SearchText text, std::function<void()> finished);
    // Cancels and waits for the worker.
    ~BodySearchTask();
    BodySearchTask(const BodySearchTask&) = delete;
    BodySearchTask& operator=(const BodySearchTask&) = delete;

    // Any thread.
    void cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }
    // Waits for the worker, if it still runs.
    void join();

    // Written by the worker; read after join().
    BodySearchOutcome outcome;

private:
    void run();

    std::atomic<bool> m_cancel{false};
    std::unique_ptr<CRegExpStrategyInterface> m_strategy;
    const std::u16string m_pattern;
    const SearchText m_text;
    const std::function<void()> m_finished;
    std::thread m_worker; // last: it starts once everything it uses exists
};
