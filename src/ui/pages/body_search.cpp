#include "ui/pages/body_search.h"

#include <new>

#include "handoff/link_resolution.h"

BodySearchTask::BodySearchTask(std::unique_ptr<CRegExpStrategyInterface> strategy, std::u16string pattern,
                               SearchText text, std::function<void()> finished)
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
    // How far a mapped text is read between two givings back of its pages: a few megabytes, so that
    // what the worker holds of it stays small and the giving back costs nothing to speak of.
    constexpr std::size_t kForgetEvery = std::size_t{4} * 1024 * 1024;
    const auto forget = [file = m_text.file] {
        if (file)
            file->forgetReadPages();
    };
    const std::u16string_view text = *m_text.text;
    m_strategy->setCancelFlag(&m_cancel);
    if (m_text.file)
        m_strategy->setReading(forget, kForgetEvery);
    // The items are kept as their places in the text, which the list shares.
    outcome.found = MatchResultList(m_text.text);
    outcome.pattern = m_pattern;
    try {
        outcome.searched = m_strategy->Search(m_pattern, text, outcome.found);
        outcome.end = m_strategy->lastEnd();
        outcome.refusal = m_strategy->lastError();
    } catch (...) {
        outcome.searchError = std::current_exception();
    }
    forget();
    if (!outcome.searchError && outcome.searched && !outcome.found.empty()) {
        try {
            outcome.ranges = FindHighlightRanges(text, outcome.found, &m_cancel,
                                                 m_text.file ? HighlightReading{forget, kForgetEvery}
                                                             : HighlightReading{});
        } catch (...) {
            outcome.highlightError = std::current_exception();
        }
        forget();
    }
    // Up to half the text, the copies cost less than keeping all of it. Once the text is gone, the hand-off
    // reads the page's base from the stretch that holds it. A mapped text costs only disk, and is kept.
    if (!m_text.file && !outcome.highlightError && !outcome.found.empty() &&
        outcome.found.totalUnits() <= text.size() / 2) {
        try {
            outcome.baseElement = tolvane::handoff::baseElement(text);
            outcome.found.detachFromSource();
        } catch (const std::bad_alloc&) {
            // The items stay places in the text, which they then keep.
        }
    }
    m_finished();
}
