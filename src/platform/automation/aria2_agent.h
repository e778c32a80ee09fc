#pragma once

// "THUNDERAGENT.Agent" on Linux: hands download tasks to aria2 (aria2c --enable-rpc) through the core's
// JSON-RPC client (handoff/aria2_client.h), which owns the endpoint's rules and the secret.
//
// Members, as the main dialog calls them:
//   2  add a task: eight arguments (five strings, three integers). The first is the URL, white space
//      around it removed; the third is the folder, where "C:\" (or nothing) means aria2's own download
//      folder and an absolute path is given to aria2 as "dir"; the fourth is the User-Agent and the fifth
//      the Referer the download is asked with (each left to aria2 when empty). The second and the
//      integers are accepted and not used. One aria2.addUri at once; a refusal, or no answer, fails the
//      call with the sentence that says why.
//   3  commit the tasks: aria2 starts each task as it arrives, so there is nothing left to do; returns 0.
//   4  the folder aria2 downloads into (its global "dir"), as a string; empty when aria2 does not say.

#include <memory>
#include <string_view>

#include "handoff/aria2_client.h"
#include "platform/automation/dispatch_object.h"

namespace platform::automation {

class Aria2Agent : public DispatchObject
{
public:
    static constexpr std::u16string_view kProgId = u"THUNDERAGENT.Agent";
    static constexpr DISPID kAddTask = 2;
    static constexpr DISPID kCommitTasks = 3;
    static constexpr DISPID kDownloadFolder = 4;

    // The object for the environment's endpoint; null when the endpoint is not acceptable or nothing
    // answers there. Any answer, an error included, makes the object.
    static std::shared_ptr<Aria2Agent> create();
    static std::shared_ptr<Aria2Agent> create(tolvane::handoff::Aria2Endpoint endpoint);

    Variant Invoke(DISPID member, std::uint16_t flags, const std::vector<Variant>& args) override;

private:
    explicit Aria2Agent(tolvane::handoff::Aria2Endpoint endpoint) : m_client(std::move(endpoint)) {}

    tolvane::handoff::Aria2Client m_client;
};

} // namespace platform::automation
