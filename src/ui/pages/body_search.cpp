#include "ui/pages/body_search.h"

#include <new>

#include "handoff/link_resolution.h"

BodySearchTask::BodySearchTask(std::unique_ptr<CRegExpStrategyInterface> strategy, std::u16string pattern,
                               SharedText text, std::function<void()> finished)
    : m_strategy(std::move(strategy)), m_pattern(std::move(pattern)), m_text(std::move(text)),
      m_finished(std::move(finished)), m_worker([this] { run(); })
{}

BodySearchTask::~BodySearchTask()
{
    cancel();
    join();
}

void BodySearchTask::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void BodySearchTask::run()
{
    m_strategy->setCancelFlag(&m_cancel);
    // The items are kept as their places in the text, which the list shares.
    outcome.found = MatchResultList(m_text);
    outcome.pattern = m_pattern;
    try {
        outcome.searched = m_strategy->Search(m_pattern, *m_text, outcome.found);
        outcome.end = m_strategy->lastEnd();
        outcome.refusal = m_strategy->lastError();
    } catch (...) {
        outcome.searchError = std::current_exception();
    }
    if (!outcome.searchError && outcome.searched && !outcome.found.empty()) {
        try {
            outcome.ranges = FindHighlightRanges(*m_text, outcome.found, &m_cancel);
        } catch (...) {
            outcome.highlightError = std::current_exception();
        }
    }
    // Up to half the text, the copies cost less than keeping all of it. Once the text is gone, the hand-off
    // reads the page's base from the stretch that holds it.
    if (!outcome.highlightError && !outcome.found.empty() &&
        outcome.found.totalUnits() <= m_text->size() / 2) {
        try {
            outcome.baseElement = tolvane::handoff::baseElement(*m_text);
            outcome.found.detachFromSource();
        } catch (const std::bad_alloc&) {
            // The items stay places in the text, which they then keep.
        }
    }
    m_finished();
}
