// The main window under a lowered address-space limit, in a process of its own: the test that starts it
// expects the window's message for memory that ran out, the pages as they were, and a later fetch that
// works, whatever ran out.
//
//   tolvane_test_window_memory_child CASE HEADROOM-MIB
//
// CASE is what runs out once the address space is limited to what the process holds plus the headroom:
//   search-atl, search-boost  the list of a search with each engine (a match at every character)
//   charset                   the text of a fetched body decoded again by another charset
//   page                      the page text of a fetched body, as it goes into the page
// Everything the window does once anyway (a fetch, a search of each engine, a message box) is done before
// the limit. Prints "message <the first message box's text>", "kept <1 when the body page shows what it
// should: the text it held, or for `page` a beginning of the body>", "choice <the charset choice shown>"
// and "later <1 when a fetch after it filled both pages>"; exit status 0 when the window lived to tell.

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include "platform/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "support/process_status.h"
#include "support/test_http_server.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/page_text_edit.h"

namespace {

using platform::ui::controlById;
using tolvane::test::httpResponse;
using tolvane::test::Reply;
using tolvane::test::TestHttpServer;

// Runs the event loop until `done` holds, for at most a minute.
template <class Done> bool waitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Letters, a line break every 80 of them.
std::string letters(std::size_t size)
{
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = (i % 81 == 80) ? '\n' : static_cast<char>('a' + i % 26);
    return text;
}

// Answers every message box at once and keeps the first one's text.
class BoxWatcher
{
public:
    BoxWatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (!m_seen) {
                    m_seen = true;
                    m_first = box->text();
                }
                box->accept();
            }
        });
        m_timer.start(10);
    }
    bool seen() const { return m_seen; }
    QString first() const { return m_first; }
    void forget()
    {
        m_seen = false;
        m_first.clear();
    }

private:
    QTimer m_timer;
    bool m_seen = false;
    QString m_first;
};

// The body page's text, read a line at a time: the whole text as one more string may not fit.
std::string pageLetters(CUITabHtmlBody& page)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(page.textEdit()->document()->characterCount()));
    for (QTextBlock block = page.textEdit()->document()->begin(); block.isValid(); block = block.next()) {
        if (block != page.textEdit()->document()->begin())
            text += '\n';
        QString lines;
        appendBlockPageText(block, lines);
        text += lines.toStdString();
    }
    return text;
}

bool fetch(CTolvaneDlg& dlg, const QString& url)
{
    controlById<QComboBox>(&dlg, res::IDC_URL)->setEditText(url);
    dlg.OnGet();
    return waitFor([&] { return !dlg.isFetching(); });
}

void search(CUITabHtmlBody& page, int engineIndex, const QString& pattern)
{
    controlById<QComboBox>(&page, res::IDC_BODY_ENGINE)->setCurrentIndex(engineIndex);
    controlById<QLineEdit>(&page, res::IDC_BODY_PATTERN)->setText(pattern);
    page.OnSearch();
    waitFor([&] { return !page.isSearching(); });
}

} // namespace

int main(int argc, char** argv)
{
    // One malloc arena: glibc reserves address space for the arenas of other threads before the limit,
    // which would serve the workers' memory past it.
    mallopt(M_ARENA_MAX, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CASE HEADROOM-MIB\n", argv[0]);
        return 2;
    }
    const std::string which = argv[1];
    const bool searchCase = which == "search-atl" || which == "search-boost";
    if (!searchCase && which != "charset" && which != "page") {
        std::fprintf(stderr, "unknown case %s\n", which.c_str());
        return 2;
    }

    constexpr std::size_t kLarge = 16 * 1024 * 1024;
    const std::string large = letters(kLarge);
    TestHttpServer server;
    server.setHandler([&large](const tolvane::test::ReceivedRequest& request) {
        if (request.target == "/large")
            return Reply{httpResponse(200, "Content-Type: text/html; charset=utf-8\r\n", large)};
        return Reply{httpResponse(200, "Content-Type: text/html; charset=utf-8\r\n", "<html>small</html>")};
    });
    const auto url = [&server](const char* path) { return QString::fromStdString(server.url(path)); };

    CTolvaneDlg dlg;
    dlg.resize(900, 700);
    dlg.show();
    CUITabHtmlBody& page = dlg.bodyPage();
    BoxWatcher boxes;

    // What every process pays once: libcurl's set-up, each engine's first search, a message box.
    if (!fetch(dlg, url("/small")))
        return 3;
    search(page, 0, QStringLiteral("small"));
    search(page, 1, QStringLiteral("{small}"));
    search(page, 0, QStringLiteral("nowhere"));
    if (!boxes.seen())
        return 3;
    boxes.forget();

    if (searchCase) {
        bool shown = false;
        page.showText(QString::fromStdString(large), [&shown] { shown = true; });
        waitFor([&] { return shown; });
    } else if (which == "charset") {
        if (!fetch(dlg, url("/large")))
            return 3;
    }

    const rlim_t limit = static_cast<rlim_t>(tolvane::test::processStatusKilobytes("VmSize")) * 1024 +
                         static_cast<rlim_t>(std::strtoul(argv[2], nullptr, 10)) * 1024 * 1024;
    const rlimit lowered{limit, limit};
    if (::setrlimit(RLIMIT_AS, &lowered) != 0) {
        std::perror("setrlimit");
        return 2;
    }

    if (which == "search-atl")
        search(page, 1, QStringLiteral("{.}"));
    else if (which == "search-boost")
        search(page, 0, QStringLiteral("."));
    else if (which == "charset") {
        auto* charsets = controlById<QComboBox>(&page, res::IDC_BODY_CHARSET);
        charsets->setCurrentIndex(charsets->findData(QStringLiteral("GBK")));
        dlg.OnCharsetChosen();
        waitFor([&] { return !dlg.isRedecoding(); });
    } else {
        fetch(dlg, url("/large"));
    }
    waitFor([&] { return boxes.seen(); });

    bool kept = false;
    {
        const std::string shown = pageLetters(page);
        kept =
            which == "page" ? !shown.empty() && large.compare(0, shown.size(), shown) == 0 : shown == large;
    }
    const QString choice = controlById<QComboBox>(&page, res::IDC_BODY_CHARSET)->currentText();
    std::printf("message %s\nkept %d\nchoice %s\n", qPrintable(boxes.first()), kept ? 1 : 0,
                qPrintable(choice));

    page.OnClear();
    waitFor([&] { return !page.holdsText(); });
    const bool later = fetch(dlg, url("/small")) &&
                       page.textEdit()->pageText() == QStringLiteral("<html>small</html>") &&
                       dlg.headerPage().holdsText();
    std::printf("later %d\n", later ? 1 : 0);
    return 0;
}
