#include "ui/main/fetch_task.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include <QCoreApplication>

#include "http/http_client.h"
#include "http/typed_url.h"
#include "platform/ui/translation.h"
#include "ui/main/kept_body.h"
#include "ui/main/qstring_text_sink.h"

namespace {

// "200 OK" from a head's status line "HTTP/1.1 200 OK".
QString statusOf(const QString& head)
{
    const QString line = head.left(head.indexOf(u'\r'));
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? QString() : line.mid(space + 1).trimmed();
}

using Clock = std::chrono::steady_clock;

// `bytes` of a body, and their share of the `announced` length (0: none) in whole percent, the fraction
// cut off and held within 0 to 100.
BodyProgress progressOf(std::uint64_t bytes, std::uint64_t announced)
{
    BodyProgress progress{bytes, std::nullopt};
    if (announced > 0)
        progress.percent = bytes >= announced ? 100 : static_cast<int>(bytes * 100 / announced);
    return progress;
}

QString sizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// "350.0 KB/s"; below ten bytes a second with a decimal, so a trickle slower than a byte a second shows.
QString rateText(double bytesPerSecond)
{
    if (bytesPerSecond < 10.0)
        return QStringLiteral("%1 B/s").arg(std::max(bytesPerSecond, 0.0), 0, 'f', 1);
    return sizeText(static_cast<std::uint64_t>(std::llround(bytesPerSecond))) + QStringLiteral("/s");
}

// Passes a fetch's progress on to its window. The client reports before every read, hundreds of times a
// second on a fast line: the window hears of it at most once per interval, yet at once of the first
// report of a body, and of every count that `always` marks.
class ProgressRelay
{
public:
    explicit ProgressRelay(std::function<void(BodyProgress)> report) : m_report(std::move(report)) {}

    void pass(BodyProgress progress, bool always)
    {
        if (!m_report)
            return;
        const Clock::time_point now = Clock::now();
        if (m_last && (progress.received == m_last->received ||
                       (!always && now - m_lastTime < FetchTask::kProgressInterval)))
            return;
        m_last = progress;
        m_lastTime = now;
        m_report(progress);
    }
    bool started() const { return m_last.has_value(); }

private:
    std::function<void(BodyProgress)> m_report;
    std::optional<BodyProgress> m_last;
    Clock::time_point m_lastTime;
};

} // namespace

QString ReceivingText(std::uint64_t received, std::uint64_t announced, double bytesPerSecond)
{
    QString sizes = sizeText(received);
    if (announced > 0)
        sizes += QStringLiteral(" / ") + sizeText(announced);
    return QCoreApplication::translate("CTolvaneDlg", "正在接收：%1").arg(sizes) + QStringLiteral(" · ") +
           rateText(bytesPerSecond);
}

void ReceiveRate::restart(std::int64_t now)
{
    m_samples.assign(1, Sample{now, 0});
}

void ReceiveRate::add(std::int64_t now, std::uint64_t bytes)
{
    // A new attempt starts its count again: its rate starts afresh.
    if (m_samples.empty() || bytes < m_samples.back().bytes) {
        restart(now);
        if (bytes == 0)
            return;
    }
    m_samples.push_back({now, bytes});
    // One sample at or before the span's start stays, as the rate's starting point.
    while (m_samples.size() > 2 && m_samples[1].at <= now - kSpanMs)
        m_samples.pop_front();
}

double ReceiveRate::bytesPerSecond(std::int64_t now) const
{
    if (m_samples.empty())
        return 0.0;
    // The bytes that arrived within the span, over the span (or over the time since the body started).
    auto first = m_samples.begin();
    while (std::next(first) != m_samples.end() && std::next(first)->at <= now - kSpanMs)
        ++first;
    // `first` is the count at the span's start, or the body's start within the span.
    const std::int64_t elapsed = now - std::max(first->at, now - kSpanMs);
    if (elapsed <= 0)
        return 0.0;
    return static_cast<double>(m_samples.back().bytes - first->bytes) * 1000.0 / static_cast<double>(elapsed);
}

QString CharsetText(const tolvane::net::CharsetDecision& charset)
{
    const QString how = QCoreApplication::translate(tolvane::net::kCharsetSourceContext,
                                                    tolvane::net::charsetSourceName(charset.source));
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(charset.encoding), how);
}

QString FetchStatusText(const FetchSummary& summary)
{
    const QString separator = QStringLiteral(" · ");
    const QString time = QStringLiteral("%1 ms").arg(summary.milliseconds);
    if (!summary.responded) {
        const QString why = summary.stopped
                                ? QCoreApplication::translate("CTolvaneDlg", "已停止")
                                : platform::ui::fetchFailureText(summary.error, summary.failureDetail);
        return why + separator + time;
    }
    QStringList parts;
    // A response that came and then failed (the body limit, a refused coding, memory, a broken
    // connection) says so first: the pages show only part of it.
    if (summary.error != 0 && !summary.stopped)
        parts << platform::ui::fetchFailureText(summary.error, summary.failureDetail);
    parts << summary.status;
    // A cast inside the call would hide the text from lupdate.
    const int redirects = static_cast<int>(summary.redirects);
    if (redirects > 0)
        parts << QCoreApplication::translate("CTolvaneDlg", "%n 次重定向", nullptr, redirects);
    parts << sizeText(summary.bodyBytes) << time << CharsetText(summary.charset)
          << QString::fromStdU16String(displayUrl(summary.finalUrl.toStdU16String()));
    return parts.join(separator);
}

FetchTask::FetchTask(QString typed, FetchOptions options, tolvane::net::ByteBuffer buffer, Reports reports)
    : url(std::move(typed)), m_options(std::move(options)), m_buffer(std::move(buffer)),
      m_reports(std::move(reports))
{
    m_worker = std::thread([this] {
        FetchUrl(url, header, body, this);
        if (m_reports.finished)
            m_reports.finished();
    });
}

FetchTask::~FetchTask()
{
    abort();
    join();
}

void FetchTask::abort()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_client)
        m_client->Abort();
}

void FetchTask::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool FetchTask::wasStopped()
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void FetchTask::attach(HttpClient* running)
{
    std::lock_guard lock(m_mutex);
    m_client = running;
    if (m_stopped && running)
        running->Abort();
}

std::uint32_t FetchUrl(QString& url, QString& header, QString& body, FetchTask* task)
{
    std::uint32_t error = 0;
    try {
        url = QString::fromStdU16String(normalizeTypedUrl(url.toStdU16String()));
        ProgressRelay relay(task ? task->m_reports.progress : nullptr);
        HttpClient client(url.toStdU16String());
        // The body is decoded straight into the string the page takes, and read into the previous body's
        // buffer.
        QStringTextSink bodySink(body);
        client.setBodyTextSink(&bodySink);
        if (task) {
            applyFetchOptions(task->m_options, client);
            client.setBodyBuffer(std::move(task->m_buffer));
            if (task->m_reports.responded)
                client.setHeadCallback(
                    [task](const HttpClient& c) { task->m_reports.responded(c.getContentLength()); });
            if (task->m_reports.progress) {
                client.setBytesReceivedCallback([&relay, &client](std::uint64_t bytes) {
                    relay.pass(progressOf(bytes, client.getContentLength()), false);
                });
            }
        }
        struct Attachment
        {
            FetchTask* task;
            Attachment(FetchTask* t, HttpClient* c) : task(t)
            {
                if (task)
                    task->attach(c);
            }
            // Detached before the client dies, so Stop never reaches a client that is gone.
            ~Attachment()
            {
                if (task)
                    task->attach(nullptr);
            }
        } attachment(task, &client);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = client.Exchange(u"GET");
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The count the exchange ended with, which the interval may have held back.
        if (relay.started())
            relay.pass(progressOf(client.getBodyLength(), client.getContentLength()), true);
        error = client.getLastError();
        header = QString::fromStdU16String(client.ResponseChainText());
        if (task) {
            task->ok = ok;
            FetchSummary& summary = task->summary;
            summary.responded = !client.HeaderText().empty();
            summary.status = statusOf(QString::fromStdU16String(client.HeaderText()));
            summary.redirects = client.getRedirectCount();
            summary.finalUrl = QString::fromStdU16String(client.getFinalUrl());
            summary.userAgent = QString::fromStdU16String(client.getUserAgent());
            summary.bodyBytes = client.getBodyLength();
            summary.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
            summary.charset = {tolvane::net::toUtf8(client.getCharsetUsed()), client.getCharsetSource(), 0};
            summary.error = error;
            summary.failureDetail = QString::fromStdString(client.getFailureDetail());
            if (summary.responded)
                task->received = std::make_shared<KeptBody>(client.TakeBody());
        }
    } catch (...) {
        // The strings keep what they had received; the pages show that.
    }
    return error;
}

RedecodeTask::RedecodeTask(std::shared_ptr<const KeptBody> body, std::string chosen,
                           std::function<void()> finished)
    : m_body(std::move(body))
{
    m_worker = std::thread([this, chosen = std::move(chosen), finished = std::move(finished)] {
        try {
            QStringTextSink sink(text);
            unreadable = !m_body->decode(chosen, sink, used);
        } catch (const std::bad_alloc&) {
            // A part of the body would pass for all of it.
            outOfMemory = true;
            text = QString();
        } catch (...) {
            // Anything else leaves the text as far as it got.
        }
        finished();
    });
}

RedecodeTask::~RedecodeTask()
{
    if (m_worker.joinable())
        m_worker.join();
}
