// The fetch: Get (and the Enter key) start it, a worker thread runs the exchange, Stop ends it early, the
// progress bar follows it through queued calls, and the pages receive what arrived.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "http/http_client.h"
#include "platform/net/winhttp_errors.h"
#include "platform/ui/message_box.h"
#include "ui/main/tolvane_dlg.h"

namespace {

namespace net = tolvane::net;

// The last position posted to the progress bar, -1 before the first of a fetch. The reading loop reports
// before every read; posting only changes keeps a 100 MB body at no more than 101 queued calls.
std::atomic<int> g_postedPosition{-1};

// Any text that does not name the web's two schemes (in any letter case) is taken as a host with an
// optional port and path.
QString normalizeUrl(const QString& typed)
{
    if (typed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        typed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return typed;
    return QStringLiteral("http://") + typed;
}

// Why a fetch got no response, for the user.
QString failureMessage(std::uint32_t error)
{
    switch (error) {
    case net::WinHttpNameNotResolved:
        return QStringLiteral("找不到服务器：无法解析网址中的主机名。");
    case net::WinHttpCannotConnect:
        return QStringLiteral("无法连接到服务器：连接被拒绝。");
    case net::WinHttpTimeout:
        return QStringLiteral("连接超时：服务器没有及时响应。");
    case net::WinHttpSecureFailure:
    case 12037: // certificate out of date
    case 12038: // certificate for another name
    case 12044: // client certificate wanted
    case 12045: // issuer not trusted
    case 12169: // invalid certificate
        return QStringLiteral("无法建立安全连接：服务器的证书不受信任，或安全握手失败。");
    case net::WinHttpInvalidUrl:
    case net::WinHttpUnrecognizedScheme:
    case net::ErrorPathNotFound:
        return QStringLiteral("网址无效，请检查输入的网址。");
    default:
        return QStringLiteral("获取失败，错误代码：%1。").arg(error);
    }
}

// Puts a large text into a plain text edit a slice at a time, one slice per turn of the event loop, so
// that the window keeps painting while megabytes are laid out. Slices end after a line break where the
// text has one, because a line is laid out whole whenever it changes: a line cut in two would be laid
// out twice. The shown text is exactly the given one. A user edit of the page while it is still loading
// ends the loading where it stands.
class PageTextLoader : public QObject
{
public:
    // A text up to this size goes in at once; measured at about 10 ms.
    static constexpr qsizetype kFirstSlice = 256 * 1024;
    static constexpr qsizetype kLargestSlice = 1024 * 1024;

    PageTextLoader(QPlainTextEdit* edit, QString text, std::function<void()> finished)
        : QObject(edit), m_edit(edit), m_text(std::move(text)), m_finished(std::move(finished))
    {
        QTextDocument* doc = m_edit->document();
        m_undoWas = doc->isUndoRedoEnabled();
        // Appending slices must not build an undo history of the whole body.
        doc->setUndoRedoEnabled(false);
        m_position = sliceEnd(0, kFirstSlice);
        m_edit->setPlainText(m_text.left(m_position));
        m_ownCount = doc->characterCount();
        connect(&m_timer, &QTimer::timeout, this, &PageTextLoader::step);
        m_timer.start(0);
    }

    // Leaves the text as far as it got.
    void cancel() { finish(); }

private:
    qsizetype sliceEnd(qsizetype from, qsizetype size) const
    {
        if (m_text.size() - from <= size)
            return m_text.size();
        const qsizetype lineEnd = m_text.lastIndexOf(u'\n', from + size - 1);
        if (lineEnd >= from)
            return lineEnd + 1;
        // A single line longer than the slice: it has to go in whole.
        const qsizetype next = m_text.indexOf(u'\n', from + size);
        return next < 0 ? m_text.size() : next + 1;
    }

    void step()
    {
        QTextDocument* doc = m_edit->document();
        if (m_position >= m_text.size() || doc->characterCount() != m_ownCount) {
            finish();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const qsizetype end = sliceEnd(m_position, m_slice);
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(m_text).sliced(m_position, end - m_position).toString());
        m_position = end;
        m_ownCount = doc->characterCount();
        // Aim at slices of about 15 ms. The cap keeps one slow turn (the machine busy with something
        // else just then) from doubling the slice into a visible stall.
        const qint64 took = clock.elapsed();
        if (took < 8)
            m_slice = std::min<qsizetype>(m_slice * 2, kLargestSlice);
        else if (took > 20)
            m_slice = std::max<qsizetype>(m_slice / 2, 16 * 1024);
    }

    void finish()
    {
        m_timer.stop();
        QTextDocument* doc = m_edit->document();
        doc->setUndoRedoEnabled(m_undoWas);
        m_text.clear();
        if (auto finished = std::move(m_finished)) {
            m_finished = nullptr;
            finished();
        }
        deleteLater();
    }

    QPlainTextEdit* m_edit;
    QString m_text;
    std::function<void()> m_finished;
    QTimer m_timer;
    qsizetype m_position = 0;
    qsizetype m_slice = kFirstSlice;
    int m_ownCount = 0; // the document's length as the last slice left it
    bool m_undoWas = true;
};

} // namespace

// Stop may come before the worker has made its client, while the exchange runs, or after it ended; the
// mutex makes each of these either reach the client or be seen by it when it starts.
struct CTolvaneDlg::FetchTask
{
    std::mutex mutex;
    HttpClient* client = nullptr; // while the worker's client exists
    bool stopped = false;
    QPointer<PageTextLoader> loader; // while the body goes into its page

    // Written by the worker, read by the window after the worker has finished.
    QString url;
    QString header;
    QString body;
    std::uint32_t error = 0;

    std::thread worker;

    ~FetchTask()
    {
        abort();
        if (worker.joinable())
            worker.join();
    }

    void abort()
    {
        std::lock_guard lock(mutex);
        stopped = true;
        if (client)
            client->Abort();
    }

    void attach(HttpClient* running)
    {
        std::lock_guard lock(mutex);
        client = running;
        if (stopped && running)
            running->Abort();
    }

    bool wasStopped()
    {
        std::lock_guard lock(mutex);
        return stopped;
    }
};

void CTolvaneDlg::OnGet()
{
    if (m_fetch)
        return;
    SetDefaultProgressFunction(&FetchProgress);
    g_postedPosition.store(-1);

    auto task = std::make_shared<FetchTask>();
    task->url = m_urlEdit->text();
    const std::uint64_t serial = ++m_fetchSerial;
    m_fetch = task;
    m_btnGet->setEnabled(false);

    // The worker uses only the task, which the window keeps until the worker has been joined.
    task->worker = std::thread([this, raw = task.get(), serial] {
        raw->error = FetchUrl(raw->url, raw->header, raw->body, raw);
        QMetaObject::invokeMethod(
            this, [this, serial] { OnFetchDone(serial); }, Qt::QueuedConnection);
    });
}

void CTolvaneDlg::OnFetchDone(std::uint64_t serial)
{
    if (!m_fetch || serial != m_fetchSerial)
        return; // a fetch that was stopped and waited for before its report came
    m_fetch->worker.join();
    const std::shared_ptr<FetchTask> task = m_fetch;

    m_tabHtmlHead.richEdit()->setPlainText(task->header);
    const bool noResponse = task->header.isEmpty() && !task->wasStopped() && task->error != 0;
    task->loader =
        new PageTextLoader(m_tabHtmlBody.richEdit(), std::move(task->body), [this, task, noResponse] {
            if (m_fetch != task)
                return;
            m_fetch.reset();
            m_btnGet->setEnabled(true);
            if (noResponse)
                platform::ui::messageBox(failureMessage(task->error));
        });
}

void CTolvaneDlg::OnStop()
{
    if (m_fetch)
        m_fetch->abort();
}

void CTolvaneDlg::StopFetchAndWait()
{
    if (!m_fetch)
        return;
    const std::shared_ptr<FetchTask> task = std::move(m_fetch);
    if (task->loader)
        task->loader->cancel();
    task->abort();
    if (task->worker.joinable())
        task->worker.join();
    if (m_btnGet)
        m_btnGet->setEnabled(true);
}

void CTolvaneDlg::done(int result)
{
    StopFetchAndWait();
    QDialog::done(result);
}

std::uint32_t CTolvaneDlg::FetchUrl(QString& url, QString& header, QString& body, FetchTask* task)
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

bool FetchProgress(double percent)
{
    // The bar's range is 0 to 100 and, like the control it stands for, it keeps positions inside it; the
    // fraction is cut off. NaN counts as 0.
    const int position = percent >= 100.0 ? 100 : percent > 0.0 ? static_cast<int>(percent) : 0;
    if (g_postedPosition.exchange(position) == position)
        return true;
    if (CTolvaneDlg* dialog = mainDialog()) {
        QProgressBar* bar = dialog->m_progress;
        QMetaObject::invokeMethod(
            bar, [bar, position] { bar->setValue(position); }, Qt::QueuedConnection);
    }
    return true;
}
