#pragma once

// Handing the items of a search to the download manager, shared by the window and the command line:
// each item is resolved against the page it was found in (link_resolution.h), goes out as one task with
// the page as Referer and the fetch's User-Agent, and the run ends in a report the user is shown.
//
//     tolvane::handoff::Aria2Receiver aria2(tolvane::handoff::aria2EndpointFromEnvironment(), language);
//     const HandoffReport report = handOff(items, {finalUrl, bodyText, userAgent}, aria2);
//     show(handoffReportText(report, language));
//
// A task that is refused ends the run: the items after it are not sent.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/aria2_client.h"
#include "handoff/link_resolution.h"
#include "handoff/user_text.h"
#include "regex/match_result_list.h"

namespace tolvane::handoff {

// The page the items were found in.
struct PageContext
{
    std::string pageUrl;          // where the page came from: the fetch's final URL, after redirects
    std::u16string_view document; // the page's text, for its <base href>
    std::string userAgent;        // the User-Agent the fetch asked with
};

// One download as the manager is given it.
struct DownloadTask
{
    std::string url;
    std::string referer;
    std::string userAgent;
};

// What takes the tasks: aria2 through its JSON-RPC client (Aria2Receiver), or through the window's
// automation object.
class TaskReceiver
{
public:
    enum class Opened
    {
        Yes,
        NotRunning,      // nothing answers at the endpoint
        EndpointRefused, // the endpoint named is not one the secret may go to
    };

    virtual ~TaskReceiver() = default;
    // Reaches the manager; the run goes on only after Yes.
    virtual Opened open() = 0;
    // Nothing when the task was taken; else the sentence that says why not, in the user's language.
    virtual std::optional<std::string> add(const DownloadTask& task) = 0;
    // After the last task of a run that ended without a refusal, also when there was none.
    virtual void commit() = 0;
    // Where the manager puts the files; empty when it does not say.
    virtual std::string downloadDir() = 0;
    // The endpoint, for the text that says nothing answers there.
    virtual std::string endpoint() const = 0;
};

// aria2 through its JSON-RPC client. The sentences of refusals are in the language of `language`.
class Aria2Receiver : public TaskReceiver
{
public:
    Aria2Receiver(Aria2Endpoint endpoint, Translate language)
        : m_client(std::move(endpoint)), m_language(std::move(language))
    {}

    Opened open() override;
    std::optional<std::string> add(const DownloadTask& task) override;
    void commit() override {}
    std::string downloadDir() override { return m_client.downloadDir(); }
    std::string endpoint() const override { return m_client.url(); }

private:
    Aria2Client m_client;
    Translate m_language;
};

// Items not handed over for one reason (and, for SkipReason::Scheme, one scheme).
struct SkippedItems
{
    SkipReason reason = SkipReason::None;
    std::string scheme;
    std::size_t count = 0;
};

struct HandoffReport
{
    std::size_t items = 0; // in the list given
    TaskReceiver::Opened opened = TaskReceiver::Opened::NotRunning;
    std::string endpoint;
    std::size_t sent = 0; // tasks the manager took
    // Items that were not addresses to download, by reason, in the order each reason first occurred.
    std::vector<SkippedItems> skipped;

    struct Refusal
    {
        std::size_t position = 0; // of the item in the list, from 1
        std::string url;          // as it was sent, resolved
        std::string reason;       // the receiver's sentence
        std::size_t notSent = 0;  // items after it that would have gone out
    };
    std::optional<Refusal> refusal;
    std::string downloadDir; // when the manager took tasks and said where they go

    std::size_t skippedCount() const;
    // Every item taken, or skipped as no address; nothing refused or left unsent for want of a manager.
    bool complete() const { return opened == TaskReceiver::Opened::Yes && !refusal; }
};

// Hands `items` to `receiver`, in order, each resolved against `page`. Nothing goes out unless the
// receiver opens; a refused task ends the run, and the receiver is not committed then.
HandoffReport handOff(const MatchResultList& items, const PageContext& page, TaskReceiver& receiver);

// What the user is told of `report`, one sentence a line: "已交给 aria2：12 个任务，文件保存在 …", the
// skipped items by reason, the refused item and how many were not sent, or that aria2 is not running and
// where the README says how to start it.
std::string handoffReportText(const HandoffReport& report, const Translate& language);

} // namespace tolvane::handoff
