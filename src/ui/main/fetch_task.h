#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <QString>

class HttpClient;

// One fetch: a worker thread runs the exchange (FetchUrl) so that the window stays responsive, and Stop
// can end it early. Stop may come before the worker has made its client, while the exchange runs, or
// after it ended; the mutex makes each of these either reach the client or be seen by it when it starts.
class FetchTask
{
public:
    // Starts the worker on `url`, the URL box's text. `finished` runs on the worker once the exchange is
    // over and the results below are written.
    FetchTask(QString url, std::function<void()> finished);
    // Stops the exchange and waits for the worker.
    ~FetchTask();
    FetchTask(const FetchTask&) = delete;
    FetchTask& operator=(const FetchTask&) = delete;

    // Ends the exchange early; what arrived is kept. Any thread.
    void abort();
    // Waits for the worker, if it still runs.
    void join();
    bool wasStopped();

    // Lets Stop reach `running` (null: the client is gone).
    void attach(HttpClient* running);

    // Written by the worker; read by the window after join().
    QString url; // normalised
    QString header;
    QString body;
    std::uint32_t error = 0; // the client's lastError

private:
    std::mutex m_mutex;
    HttpClient* m_client = nullptr; // while the worker's client exists
    bool m_stopped = false;
    std::thread m_worker; // last: it starts once everything it uses exists
};

// Fetches `url` (normalised in place: anything that does not name http or https gets "http://" in
// front) into `header` and `body`, touching no widget; `task`, when given, lets Stop reach the exchange.
// Returns the client's last error number. An exception ends it silently: the strings keep what they had
// received.
std::uint32_t FetchUrl(QString& url, QString& header, QString& body, FetchTask* task = nullptr);
