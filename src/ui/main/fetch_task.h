#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QString>

#include "http/fetch_options.h"
#include "platform/net/byte_buffer.h"
#include "platform/net/charset_sniffing.h"

class HttpClient;
class KeptBody;

// What the status line under the URL box tells of one exchange.
struct FetchSummary
{
    bool responded = false; // a response arrived (whatever its status)
    bool stopped = false;   // the user stopped it
    QString status;         // the final status line's code and reason, such as "200 OK"
    std::uint32_t redirects = 0;
    QString finalUrl;  // where the final response came from
    QString userAgent; // what the requests said they came from
    std::uint64_t bodyBytes = 0;
    std::int64_t milliseconds = 0; // the whole exchange, attempts and redirects included
    tolvane::net::CharsetDecision charset;
    std::uint32_t error = 0; // the client's lastError
    QString failureDetail;   // what the failure names: the body limit in force, the refused coding
};

// "200 OK · 2 次重定向 · 1.2 MB · 340 ms · UTF-8 (meta) · http://host/final", after the sentence of the
// failure that ended it, if any; for an exchange without a response, the sentence that says why (or that
// it was stopped) and the time it took.
QString FetchStatusText(const FetchSummary& summary);
// "UTF-8 (meta)": the charset and how it was found.
QString CharsetText(const tolvane::net::CharsetDecision& charset);

// How far the body of a fetch has come.
struct BodyProgress
{
    std::uint64_t received = 0; // bytes of the body so far
    // Their share of the length the response announced, in whole percent from 0 to 100; none when it
    // announced none.
    std::optional<int> percent;
};

// The status line while a body arrives: "正在接收：1.2 MB / 10.0 MB · 350.0 KB/s" (without the total when
// the response announced no length, `announced` 0).
QString ReceivingText(std::uint64_t received, std::uint64_t announced, double bytesPerSecond);

// How fast a body arrives, over its last few seconds: a server that sends one byte a second shows as
// such, and one that stops sending drops to nothing within that span. Times in milliseconds on any
// steady clock.
class ReceiveRate
{
public:
    static constexpr std::int64_t kSpanMs = 3000;

    // A new body: no bytes yet, at `now`.
    void restart(std::int64_t now);
    // `bytes` of the body have arrived by `now`.
    void add(std::int64_t now, std::uint64_t bytes);
    // Bytes per second over the span up to `now`.
    double bytesPerSecond(std::int64_t now) const;
    std::uint64_t received() const { return m_samples.empty() ? 0 : m_samples.back().bytes; }

private:
    struct Sample
    {
        std::int64_t at;
        std::uint64_t bytes;
    };
    std::deque<Sample> m_samples; // oldest first; the first may lie before the span, as its start
};

// One fetch: a worker thread runs the exchange (FetchUrl) so that the window stays responsive, and Stop
// can end it early. Stop may come before the worker has made its client, while the exchange runs, or
// after it ended; the mutex makes each of these either reach the client or be seen by it when it starts.
class FetchTask
{
public:
    // What the worker reports, on its own thread, in this order: `responded` when a response's head has
    // arrived, with the length it announced (0: none); `progress` as its body arrives, with or without a
    // length: when it starts, then at most once per kProgressInterval, however fast or slowly the bytes
    // come, and once more with the count the exchange ended with; `finished` once the exchange is over
    // and the results below are written.
    static constexpr std::chrono::milliseconds kProgressInterval{250};
    struct Reports
    {
        std::function<void(std::uint32_t)> responded;
        std::function<void(BodyProgress)> progress;
        std::function<void()> finished;
    };
    // Starts the worker on `url`, the URL box's text, with `options` for every request; the body is read
    // into `buffer` (the previous body's, whose pages are already there).
    FetchTask(QString url, FetchOptions options, tolvane::net::ByteBuffer buffer, Reports reports);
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
    QString url;     // normalised
    QString header;  // every response's head, oldest first
    QString body;    // decoded straight into this string
    bool ok = false; // the exchange's result
    FetchSummary summary;
    std::shared_ptr<KeptBody> received; // the body's bytes, for the charset choice

private:
    friend std::uint32_t FetchUrl(QString&, QString&, QString&, FetchTask*);

    std::mutex m_mutex;
    HttpClient* m_client = nullptr; // while the worker's client exists
    bool m_stopped = false;
    const FetchOptions m_options;
    tolvane::net::ByteBuffer m_buffer;
    Reports m_reports;
    std::thread m_worker; // last: it starts once everything it uses exists
};

// Fetches `url` (normalised in place by normalizeTypedUrl: a text without a scheme gets "http://" in
// front) into `header` (every response's head, oldest first) and `body`, touching no widget; `task`,
// when given, gives the requests its options, lets Stop reach the exchange and receives the rest of the
// results. Returns the client's
// last error number. An exception ends it silently: the strings keep what they had received.
std::uint32_t FetchUrl(QString& url, QString& header, QString& body, FetchTask* task = nullptr);

// Decodes a kept body again by the charset the user chose (empty: the response's own), on a worker
// thread. `finished` runs on the worker once `text` and `used` are written.
class RedecodeTask
{
public:
    RedecodeTask(std::shared_ptr<const KeptBody> body, std::string chosen, std::function<void()> finished);
    // Waits for the worker.
    ~RedecodeTask();
    RedecodeTask(const RedecodeTask&) = delete;
    RedecodeTask& operator=(const RedecodeTask&) = delete;

    QString text;
    tolvane::net::CharsetDecision used;
    bool outOfMemory = false; // the text could not be had; `text` is empty then
    bool unreadable = false;  // the kept bytes could not be read back; `text` is empty then

private:
    std::shared_ptr<const KeptBody> m_body;
    std::thread m_worker;
};
