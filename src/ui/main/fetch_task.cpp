#include "ui/main/fetch_task.h"

#include <chrono>
#include <cmath>

#include <QCoreApplication>

#include "http/http_client.h"
#include "http/typed_url.h"
#include "platform/ui/translation.h"
#include "ui/main/qstring_text_sink.h"

namespace {

// "200 OK" from a head's status line "HTTP/1.1 200 OK".
QString statusOf(const QString& head)
{
    const QString line = head.left(head.indexOf(u'\r'));
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? QString() : line.mid(space + 1).trimmed();
}

// The progress bar's position for `percent`: the fraction cut off, held within 0 to 100; NaN counts as 0.
int wholePercent(double percent)
{
    return percent >= 100.0 ? 100 : percent > 0.0 ? static_cast<int>(percent) : 0;
}

QString sizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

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
                // The reading loop reports before every read; passing on only changes keeps the window's
                // queue short. The client gives the share of the announced length; the bytes are that
                // share of it.
                client.setProgressCallback([task, &client, reported = -1](double percent) mutable {
                    const int whole = wholePercent(percent);
                    if (whole == reported)
                        return;
                    reported = whole;
                    const double length = client.getContentLength();
                    const auto received = static_cast<std::uint64_t>(std::llround(percent * length / 100.0));
                    task->m_reports.progress(BodyProgress{received, whole});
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
                task->received = std::make_shared<ReceivedBody>(client.TakeBody());
        }
    } catch (...) {
        // The strings keep what they had received; the pages show that.
    }
    return error;
}

RedecodeTask::RedecodeTask(std::shared_ptr<const ReceivedBody> body, std::string chosen,
                           std::function<void()> finished)
    : m_body(std::move(body))
{
    m_worker = std::thread([this, chosen = std::move(chosen), finished = std::move(finished)] {
        try {
            QStringTextSink sink(text);
            used = DecodeReceivedBody(*m_body, chosen, sink);
        } catch (...) {
            // An exception (memory) leaves the text as far as it got.
        }
        finished();
    });
}

RedecodeTask::~RedecodeTask()
{
    if (m_worker.joinable())
        m_worker.join();
}
