#include "ui/main/fetch_task.h"

#include "http/http_client.h"

namespace {

// Any text that does not name the web's two schemes (in any letter case) is taken as a host with an
// optional port and path.
QString normalizeUrl(const QString& typed)
{
    if (typed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        typed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return typed;
    return QStringLiteral("http://") + typed;
}

} // namespace

FetchTask::FetchTask(QString typed, std::function<void()> finished) : url(std::move(typed))
{
    m_worker = std::thread([this, finished = std::move(finished)] {
        error = FetchUrl(url, header, body, this);
        finished();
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
        url = normalizeUrl(url);
        HttpClient client(url.toStdU16String());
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
        client.Exchange(u"GET");
        error = client.getLastError();
        header = QString::fromStdU16String(client.HeaderText());
        body = QString::fromStdU16String(client.BodyText());
    } catch (...) {
        // The strings keep what they had received; the pages show that.
    }
    return error;
}
