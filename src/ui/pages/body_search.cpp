#include "ui/pages/body_search.h"

#include <functional>
#include <thread>

#include <QApplication>
#include <QEventLoop>

#include "regex/regexp_strategy.h"

namespace {

// Runs `work` on a worker thread and waits for it in a local event loop that paints but takes no user
// input, under the busy cursor. `work` must not throw.
void runWithoutInput(const std::function<void()>& work)
{
    struct BusyCursor
    {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    } busy;
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so that a worker that ends before exec() starts still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

} // namespace

BodySearchOutcome RunBodySearch(CRegExpStrategyInterface& strategy, const std::u16string& pattern,
                                const std::u16string& text)
{
    // The worker fills an outcome of its own: nothing on the window's thread may see the page's list
    // while it grows.
    BodySearchOutcome outcome;
    runWithoutInput([&] {
        try {
            outcome.searched = strategy.Search(pattern, text, outcome.found);
        } catch (...) {
            outcome.searchError = std::current_exception();
            return;
        }
        if (outcome.searched && !outcome.found.empty()) {
            try {
                outcome.ranges = FindHighlightRanges(text, outcome.found);
            } catch (...) {
                outcome.highlightError = std::current_exception();
            }
        }
    });
    return outcome;
}
