#pragma once

#include <utility>

#include <QMetaObject>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
#define TOLVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVANE_THREAD_SANITIZER 1
#endif
#endif
#if defined(TOLVANE_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::ui {

#if defined(TOLVANE_THREAD_SANITIZER)
namespace detail {

// Stands for the queue of posted calls of the window's thread.
inline char queuedCallHandOver;

// A call with its hand-over declared to ThreadSanitizer: released once the call has been moved into the
// event that carries it (its last write on the queueing thread), acquired before it runs or goes.
template <typename Call> class HandedOverCall
{
public:
    explicit HandedOverCall(Call call) : m_call(std::move(call)) { __tsan_release(&queuedCallHandOver); }
    HandedOverCall(HandedOverCall&& other) : m_call(std::move(other.m_call))
    {
        __tsan_release(&queuedCallHandOver);
    }
    HandedOverCall(const HandedOverCall&) = delete;
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    HandedOverCall& operator=(HandedOverCall&&) = delete;
    ~HandedOverCall() { __tsan_acquire(&queuedCallHandOver); }

    void operator()()
    {
        __tsan_acquire(&queuedCallHandOver);
        m_call();
    }

private:
    Call m_call;
};

} // namespace detail
#endif

// How a worker thread reports to a window: `call` runs later on the thread of `receiver`, by a queued call,
// in the order the calls were queued, and sees everything the worker wrote before queueing it.
//
// Qt's event queue makes that so with locks of its own. Qt is not built with ThreadSanitizer, which cannot
// see those locks and would take the call and its data for a race; under it the hand-over is declared to
// the tool instead. Other builds queue the call as it is.
template <typename Call> void queueCall(QObject* receiver, Call call)
{
#if defined(TOLVANE_THREAD_SANITIZER)
    QMetaObject::invokeMethod(receiver, detail::HandedOverCall<Call>(std::move(call)), Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
#endif
}

} // namespace platform::ui
