/*
 * Turns one fetched page into what the command line prints, either as plain UTF-8 text or as a
 * JSON object, and words its failure for the user. The body is held as UTF-16, so the byte
 * positions in the JSON come from a walk over it that adds up UTF-8 lengths. The heads are cut
 * into single responses, and each response into a status and header pairs. The text form says
 * nothing of a failure, while the JSON form embeds the failure sentence, so a caller of the text
 * form has to ask for that sentence itself.
 */
#include "cli/page_report.h"

#include <string_view>

#include "cli/cli_text.h"
#include "handoff/user_text.h"
#include "platform/net/text_decoding.h"
#include "platform/net/winhttp_errors.h"

namespace tolvane::cli {
namespace {

using json = nlohmann::ordered_json;

// These strings are the "source" values of the JSON, so changing one changes the output format.
// There is no default label, which lets a compiler that checks switches over enums point out an
// enumerator added later.
const char* sourceName(net::CharsetSource source)
{
    switch (source) {
    case net::CharsetSource::Header:
        return "header";
    case net::CharsetSource::ByteOrderMark:
        return "bom";
    case net::CharsetSource::Meta:
        return "meta";
    case net::CharsetSource::XmlDeclaration:
        return "xml";
    case net::CharsetSource::JsonType:
        return "json";
    case net::CharsetSource::ValidUtf8:
        return "utf8";
    case net::CharsetSource::Detected:
        return "detected";
    case net::CharsetSource::Default:
        return "default";
    case net::CharsetSource::Chosen:
        return "chosen";
    }
    return "default";
}

// Walks a UTF-16 text alongside its UTF-8 form (as toUtf8 writes it: a lone surrogate is U+FFFD), from
// one position to a later one, counting bytes and lines. A position before the last restarts the walk.
class Utf8Walk
{
public:
    explicit Utf8Walk(std::u16string_view text) : text(text) {}

    void moveTo(std::size_t target)
    {
        if (target < unit) {
            unit = 0;
            byte = 0;
            line = 1;
        }
        while (unit < target && unit < text.size()) {
            const char16_t c = text[unit];
            // The line goes up once the newline has been passed, so an item that starts on the
            // newline itself still belongs to the line it ends.
            if (c == u'\n')
                ++line;
            if (c < 0x80) {
                byte += 1;
            } else if (c < 0x800) {
                byte += 2;
            } else if (c >= 0xD800 && c < 0xDC00 && unit + 1 < text.size() && text[unit + 1] >= 0xDC00 &&
                       text[unit + 1] < 0xE000) {
                // A surrogate pair is one code point of four bytes but two units, hence the second
                // step of `unit`.
                byte += 4;
                ++unit;
            } else {
                // Lone surrogates land here too: U+FFFD also takes three bytes.
                byte += 3;
            }
            ++unit;
        }
    }
    std::size_t bytes() const { return byte; }
    std::size_t lineNumber() const { return line; }

private:
    std::u16string_view text;
    std::size_t unit = 0;
    std::size_t byte = 0;
    std::size_t line = 1;
};

// The result is a view into the caller's text and has to be copied if it is to outlive it. Nothing
// but blanks gives an empty view.
std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One head of the chain: its status, its text, and its header lines as [name, value] pairs.
json headJson(std::string_view head)
{
    json headers = json::array();
    int status = 0;
    bool first = true;
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos)
            end = head.size();
        const std::string_view line = head.substr(start, end - start);
        // Steps over the CRLF. After a last line without one this lands past the end, which ends
        // the loop.
        start = end + 2;
        if (first) {
            // "HTTP/1.1 200 OK"
            first = false;
            const std::size_t space = line.find(' ');
            // Without a space, `i` starts at the end of the line and the status stays 0. For
            // "HTTP/2 200" it grows 2, 20, 200; the bound keeps it below 10000, so a long run of
            // digits cannot overflow.
            for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
                 i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i)
                status = status * 10 + (line[i] - '0');
            continue;
        }
        // The first colon divides, so a value such as "10:20:30" keeps its own. The blank line
        // that closes a head gives no pair.
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos)
            continue;
        headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trimmedBlanks(line.substr(colon + 1)))});
    }
    return {{"status", status}, {"text", std::string(head)}, {"headers", std::move(headers)}};
}

// Each piece includes the blank line that closes it, so a redirect followed by the final response
// gives two entries, in that order. A last piece without a blank line still counts as a head; an
// empty text gives an empty array.
json headsJson(const std::string& heads)
{
    json list = json::array();
    std::size_t start = 0;
    while (start < heads.size()) {
        std::size_t end = heads.find("\r\n\r\n", start);
        end = end == std::string::npos ? heads.size() : end + 4;
        list.push_back(headJson(std::string_view(heads).substr(start, end - start)));
        start = end;
    }
    return list;
}

} // namespace

std::string pageText(const PageResult& page, const CliOptions& options)
{
    std::string out;
    if (options.include || options.headOnly)
        out += net::toUtf8(page.heads);
    if (options.headOnly)
        return out;
    if (!options.pattern) {
        out += net::toUtf8(page.body);
    } else if (options.countOnly) {
        // A page that never responded writes no count at all, which sets it apart from a page with
        // 0 matches.
        if (page.responded)
            out += (options.batch() ? page.requested + "\t" : std::string()) +
                   std::to_string(page.items.size()) + "\n";
    } else {
        for (const std::u16string_view item : page.items) {
            out += net::toUtf8(item);
            out += '\n';
        }
    }
    return out;
}

// The ordered JSON type keeps keys as they are inserted, so the order of these assignments is the
// order a reader sees.
json pageJson(const PageResult& page, const CliOptions& options)
{
    json object = {{"requested", page.requested}, {"url", page.url}};
    if (page.responded) {
        object["final_url"] = page.finalUrl;
        object["status"] = page.status;
        object["heads"] = headsJson(net::toUtf8(page.heads));
        object["charset"] = {{"name", page.charset.encoding}, {"source", sourceName(page.charset.source)}};
        object["body_length"] = page.bodyLength;
    } else {
        // The same keys are written without a response, so a script can read them unconditionally
        // and test for null.
        object["final_url"] = nullptr;
        object["status"] = nullptr;
        object["heads"] = json::array();
        object["charset"] = nullptr;
        object["body_length"] = 0;
    }
    object["time_ms"] = page.elapsed.count();
    if (!options.headOnly && !options.pattern)
        object["body"] = net::toUtf8(page.body);
    if (options.pattern) {
        object["count"] = page.items.size();
        if (!options.countOnly) {
            json items = json::array();
            Utf8Walk walk(page.body);
            for (std::size_t i = 0; i < page.items.size(); ++i) {
                const TextSpan& span = page.spans[i];
                walk.moveTo(span.offset);
                const std::size_t start = walk.bytes();
                // Taken before the walk moves on to the item's end, since an item that spans lines
                // would otherwise report its last line.
                const std::size_t line = walk.lineNumber();
                walk.moveTo(span.offset + span.length);
                items.push_back({{"text", net::toUtf8(page.items[i])},
                                 {"start", start},
                                 {"end", walk.bytes()},
                                 {"line", line}});
            }
            object["items"] = std::move(items);
        }
    }
    const std::string failure = pageFailure(page);
    // A failed search on a fetched page has a message but a null code, because `error` numbers
    // belong to the fetch.
    if (failure.empty())
        object["error"] = nullptr;
    else
        object["error"] = {{"code", page.fetched ? json(nullptr) : json(page.error)}, {"message", failure}};
    return object;
}

std::string pageFailure(const PageResult& page)
{
    if (!page.fetched)
        // The detail is filled in last (fillArguments reads no markers in what it fills in): it may come
        // from the server.
        return handoff::fillArguments(cliText(net::kFailureTextContext, net::failureMessageText(page.error)),
                                      {std::to_string(page.error), page.failureDetail});
    // Tested before searchFailed, so a page with both flags set gets the more specific sentence.
    if (page.searchTooComplex)
        return cliText("CUITabHtmlBody", "正则表达式对这段内容过于复杂，无法完成搜索！");
    if (page.searchFailed)
        return cliText("CUITabHtmlBody", "正则表达式搜索失败，请检查表达式是否正确！");
    return {};
}

} // namespace tolvane::cli
