/*
 * Sends the items of a search to a download manager as tasks and words the outcome for the user.
 * All items are resolved to addresses first, then the receiver is opened, and the usable ones are
 * added in order until one is refused. Everything learned on the way is gathered in a report,
 * which a separate function turns into text, so the run itself contains no wording of its own. The
 * aria2 receiver maps these steps onto its JSON-RPC client.
 */
#include "handoff/aria2_handoff.h"

#include <algorithm>

#include "platform/net/translate_noop.h"

namespace tolvane::handoff {
namespace {

constexpr const char* kContext = "Aria2Handoff";
constexpr char kNotRunning[] =
    TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "aria2 没有运行：%1 没有应答，没有发送任何项目。启动 aria2 "
                                           "的方法见 README 的“Downloading with aria2”一节。");
constexpr char kEndpointRefused[] = TOLVANE_TRANSLATE_NOOP(
    "Aria2Handoff", "TOLVANE_ARIA2_RPC 不是本机上的 http 地址（只接受 127.0.0.1、localhost 或 "
                    "[::1]），没有发送任何项目。");
constexpr char kRefusedItem[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "aria2 没有接受第 %1 项：%2");
constexpr char kNotSent[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "其后的 %1 项没有发送。");
constexpr char kNoItems[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "没有可交给 aria2 的项目。");
constexpr char kSent[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "已交给 aria2：%1 个任务。");
constexpr char kSentTo[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "已交给 aria2：%1 个任务，文件保存在 %2。");
// %1 is the total over all groups, %2 the groups themselves joined by kGroupSeparator.
constexpr char kSkipped[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "%1 项不是可下载的地址，没有发送（%2）。");
constexpr char kGroupSeparator[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "，");
constexpr char kSkippedScheme[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "%1：%2 项");
constexpr char kSkippedLocalPath[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "本地路径：%1 项");
constexpr char kSkippedNoPage[] =
    TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "没有页面网址可解析的相对地址：%1 项");
constexpr char kSkippedNotAUrl[] = TOLVANE_TRANSLATE_NOOP("Aria2Handoff", "无法识别的地址：%1 项");

// A group is a reason together with a scheme, and a new one goes to the end, which keeps the order
// of first occurrence. Two javascript links and a local path give {Scheme, "javascript", 2} and
// {LocalPath, "", 1}.
void countSkipped(std::vector<SkippedItems>& skipped, const ResolvedItem& item)
{
    const auto same = std::find_if(skipped.begin(), skipped.end(), [&](const SkippedItems& group) {
        return group.reason == item.skip && group.scheme == item.scheme;
    });
    if (same != skipped.end())
        ++same->count;
    else
        skipped.push_back({item.skip, item.scheme, 1});
}

// "javascript：2 项", "本地路径：1 项", ...
std::string skippedGroupText(const SkippedItems& group, const Translate& language)
{
    const std::string count = std::to_string(group.count);
    switch (group.reason) {
    case SkipReason::Scheme:
        return fillArguments(language(kContext, kSkippedScheme), {group.scheme, count});
    case SkipReason::LocalPath:
        return fillArguments(language(kContext, kSkippedLocalPath), {count});
    case SkipReason::NoPage:
        return fillArguments(language(kContext, kSkippedNoPage), {count});
    case SkipReason::NotAUrl:
    case SkipReason::None:
        break;
    }
    // Also reached for SkipReason::None, so that every group yields some text.
    return fillArguments(language(kContext, kSkippedNotAUrl), {count});
}

} // namespace

TaskReceiver::Opened Aria2Receiver::open()
{
    // Checked first because the client reports an unacceptable endpoint as no answer, which would
    // otherwise be shown as aria2 not running.
    if (!m_client.acceptable())
        return Opened::EndpointRefused;
    // A wrong secret still counts as open, since a refusal is an answer; it then shows up as the
    // refusal of the first task.
    return m_client.answers() ? Opened::Yes : Opened::NotRunning;
}

std::optional<std::string> Aria2Receiver::add(const DownloadTask& task)
{
    // No folder is passed, so aria2 saves into its own.
    const Aria2Answer answer = m_client.addUri(task.url, task.referer, task.userAgent);
    if (answer.ok())
        return std::nullopt;
    return aria2FailureText(answer, m_language);
}

// Covers the whole list, including items behind a refused one. After a run that opened, the item
// count equals sent plus skipped, and on a refusal one more for the refused item plus its notSent.
std::size_t HandoffReport::skippedCount() const
{
    std::size_t count = 0;
    for (const SkippedItems& group : skipped)
        count += group.count;
    return count;
}

HandoffReport handOff(const MatchResultList& items, const PageContext& page, TaskReceiver& receiver)
{
    HandoffReport report;
    report.items = items.size();
    report.endpoint = receiver.endpoint();
    const std::string base = documentBase(page.document, page.pageUrl);
    std::vector<ResolvedItem> resolved;
    resolved.reserve(items.size());
    // Every item is resolved before the receiver is opened, so the skipped groups are filled in
    // even if it does not open, and a refusal can count the items still to come. `resolved` keeps
    // the skipped ones too, so its indexes match those of `items`.
    for (const std::u16string_view item : items) {
        resolved.push_back(resolveItem(item, base));
        if (!resolved.back().handedOver())
            countSkipped(report.skipped, resolved.back());
    }

    report.opened = receiver.open();
    if (report.opened != TaskReceiver::Opened::Yes)
        return report;
    // The same for all tasks, so it is worked out once. refererFor drops the fragment, user name
    // and password from the page's address.
    const std::string referer = refererFor(page.pageUrl);
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        if (!resolved[i].handedOver())
            continue;
        if (std::optional<std::string> refused = receiver.add({resolved[i].url, referer, page.userAgent})) {
            // Of five items, let the second be skipped and the third refused: position is 3, as
            // skipped items count in it, sent is 1, and notSent is 2 for the fourth and fifth.
            const auto after = resolved.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            report.refusal = HandoffReport::Refusal{
                i + 1, resolved[i].url, std::move(*refused),
                static_cast<std::size_t>(std::count_if(
                    after, resolved.end(), [](const ResolvedItem& r) { return r.handedOver(); }))};
            break;
        }
        ++report.sent;
    }
    // Tasks taken before a refusal are not withdrawn here; the receiver is simply not committed.
    if (!report.refusal)
        receiver.commit();
    // Asked after a refusal as well, as long as something was taken. With nothing sent there is no
    // folder to name, and the extra request is saved.
    if (report.sent > 0)
        report.downloadDir = receiver.downloadDir();
    return report;
}

std::string handoffReportText(const HandoffReport& report, const Translate& language)
{
    // When the receiver did not open, this one sentence is the whole text; skipped items are not
    // mentioned although the report holds them.
    switch (report.opened) {
    case TaskReceiver::Opened::NotRunning:
        return fillArguments(language(kContext, kNotRunning), {report.endpoint});
    case TaskReceiver::Opened::EndpointRefused:
        // The address is not repeated: a refused one may carry a password.
        return language(kContext, kEndpointRefused);
    case TaskReceiver::Opened::Yes:
        break;
    }

    std::vector<std::string> lines;
    if (const auto& refusal = report.refusal) {
        lines.push_back(fillArguments(language(kContext, kRefusedItem),
                                      {std::to_string(refusal->position), refusal->url}));
        lines.push_back(refusal->reason);
        if (refusal->notSent > 0)
            lines.push_back(fillArguments(language(kContext, kNotSent), {std::to_string(refusal->notSent)}));
    }
    // Means an empty list. A list whose items were all skipped gets the sentence with 0 tasks
    // instead, followed by the reasons.
    if (report.items == 0)
        lines.push_back(language(kContext, kNoItems));
    else if (report.downloadDir.empty())
        lines.push_back(fillArguments(language(kContext, kSent), {std::to_string(report.sent)}));
    else
        lines.push_back(
            fillArguments(language(kContext, kSentTo), {std::to_string(report.sent), report.downloadDir}));
    if (!report.skipped.empty()) {
        std::string groups;
        for (const SkippedItems& group : report.skipped) {
            // The separator goes between groups only and is translated, since punctuation differs
            // between languages.
            if (!groups.empty())
                groups += language(kContext, kGroupSeparator);
            groups += skippedGroupText(group, language);
        }
        lines.push_back(
            fillArguments(language(kContext, kSkipped), {std::to_string(report.skippedCount()), groups}));
    }
    std::string text;
    for (const std::string& line : lines) {
        // Line breaks go between the sentences, so the text does not end in one; the caller adds
        // it where needed.
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

} // namespace tolvane::handoff
