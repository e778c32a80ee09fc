#include "http/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/net/ascii_text.h"
#include "platform/net/http_session.h"
#include "platform/net/url_split.h"
#include "platform/net/user_proxy.h"
#include "platform/net/winhttp_errors.h"

using namespace tolvane::net;

namespace {

constexpr std::uint32_t initialBodyCapacity = 10240;

std::u16string toUtf16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

bool isTokenCharacter(char c)
{
    // strchr finds the terminator too: a zero byte is no token character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

struct HeaderLine
{
    std::string name;
    std::string value;
};

// Adds "Name: value" to the attempt's lines. A name already there gets the value appended after "; ",
// so that each header goes out once however often the caller named it; a line without a valid name is
// refused.
bool addHeaderLine(std::vector<HeaderLine>& lines, std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string_view name = line.substr(0, colon);
    for (char c : name) {
        if (!isTokenCharacter(c))
            return false;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    for (HeaderLine& existing : lines) {
        if (equalsNoCase(existing.name, name)) {
            if (!value.empty())
                existing.value += (existing.value.empty() ? "" : "; ") + std::string(value);
            return true;
        }
    }
    lines.push_back({std::string(name), std::string(value)});
    return true;
}

// The explicit proxy for a URL of the given scheme, from a proxy list as setProxyServer takes it: entries
// split by ";" or blanks, each "server" or "scheme=server". Empty when no entry serves the scheme.
std::string explicitProxyFor(const std::u16string& proxyServer, UrlScheme scheme)
{
    std::string list = toUtf8(proxyServer);
    std::string wanted = scheme == UrlScheme::Https ? "https=" : "http=";
    std::string anyScheme;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of("; \t", start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (anyScheme.empty())
                anyScheme = entry;
        } else if (equalsNoCase(std::string_view(entry).substr(0, equals + 1), wanted)) {
            return entry.substr(equals + 1);
        }
    }
    return anyScheme;
}

// Whether `text` holds `needle` (ASCII, lower case) with A to Z in any case. Searching from the end
// finds a closing tag, which stands at the end of a whole page, without reading the page through.
bool containsNoCase(std::u16string_view text, std::u16string_view needle, bool fromEnd)
{
    if (needle.empty() || text.size() < needle.size())
        return false;
    const std::size_t last = text.size() - needle.size();
    auto matchesAt = [&](std::size_t position) {
        for (std::size_t i = 0; i < needle.size(); ++i) {
            if (asciiLower(text[position + i]) != needle[i])
                return false;
        }
        return true;
    };
    if (fromEnd) {
        for (std::size_t position = last + 1; position-- > 0;) {
            if (text[position] == needle[0] && matchesAt(position))
                return true;
        }
        return false;
    }
    for (std::size_t position = 0; position <= last; ++position) {
        if (text[position] == needle[0] && matchesAt(position))
            return true;
    }
    return false;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

std::u16string_view trimmedBlanks(std::u16string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Calls onLine(line) for each header line of a response head, until it returns false: the lines after the
// status line up to the empty line, each split at LF and without the CR before it. A CR anywhere else is
// part of its line, so what follows a bare CR never starts a header line of its own.
template <typename OnLine> void forEachHeaderLine(std::u16string_view head, OnLine&& onLine)
{
    std::size_t end = head.find(u'\n'); // the end of the status line
    while (end != std::u16string_view::npos) {
        const std::size_t start = end + 1;
        end = head.find(u'\n', start);
        std::u16string_view line = head.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (line.empty() || !onLine(line))
            return;
    }
}

// The value of a header line that names `name` (case aside) at its start, everything after the colon;
// nullopt for a line of another header.
std::optional<std::u16string_view> headerValue(std::u16string_view line, std::u16string_view name)
{
    if (line.size() <= name.size() || line[name.size()] != u':' ||
        !equalsNoCase(line.substr(0, name.size()), name))
        return std::nullopt;
    return line.substr(name.size() + 1);
}

struct CharsetParameter
{
    std::u16string_view written; // as it stands after the "=", quotes and blanks included
    std::u16string name;         // a quoted string without its quotes, else without blanks around it
};

// The charset parameter of a Content-Type value ("text/html; charset=utf-8"); nullopt when there is none.
// Parameters are read as HTTP writes them, "; name=value" after the media type, so "charset=" inside a
// quoted value of another parameter is not one.
std::optional<CharsetParameter> charsetParameter(std::u16string_view value)
{
    std::size_t position = value.find(u';');
    while (position != std::u16string_view::npos && position < value.size()) {
        ++position;
        const std::size_t equals = value.find_first_of(u";=", position);
        if (equals == std::u16string_view::npos)
            return std::nullopt;
        const std::u16string_view name = trimmedBlanks(value.substr(position, equals - position));
        if (value[equals] == u';') {
            position = equals;
            continue;
        }
        position = equals + 1;
        const std::size_t writtenStart = position;
        while (position < value.size() && isBlank(value[position]))
            ++position;
        std::u16string parameter;
        if (position < value.size() && value[position] == u'"') {
            // A quoted string: a backslash takes the next character as it is.
            for (++position; position < value.size() && value[position] != u'"'; ++position) {
                if (value[position] == u'\\' && position + 1 < value.size())
                    ++position;
                parameter += value[position];
            }
            position = value.find(u';', position);
        } else {
            const std::size_t end = value.find(u';', position);
            parameter = trimmedBlanks(
                value.substr(position, end == std::u16string_view::npos ? end : end - position));
            position = end;
        }
        if (equalsNoCase(name, u"charset")) {
            const std::size_t writtenEnd = position == std::u16string_view::npos ? value.size() : position;
            return CharsetParameter{value.substr(writtenStart, writtenEnd - writtenStart),
                                    std::move(parameter)};
        }
    }
    return std::nullopt;
}

// The leading run of letters, digits, "-" and "_" of a charset name: the form the charset field keeps.
std::u16string_view charsetToken(std::u16string_view name)
{
    std::size_t length = 0;
    while (length < name.size() &&
           (isDigit(name[length]) || (name[length] >= u'a' && name[length] <= u'z') ||
            (name[length] >= u'A' && name[length] <= u'Z') || name[length] == u'-' || name[length] == u'_'))
        ++length;
    return name.substr(0, length);
}

// A head as text, cut at a zero unit as a C string would be.
std::u16string headText(const std::string& head)
{
    std::u16string text = decodeHeaderBytes(head);
    std::size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos)
        text.resize(zero);
    return text;
}

// The charset for `bytes` and their decoding into `text`: `chosen` when given, else sniffCharset's (where
// a fixed charset is the header's and outweighs everything in the body).
CharsetDecision decodeBytes(const std::uint8_t* bytes, std::size_t length, std::string_view named,
                            bool namedIsFixed, std::string_view mediaType, std::string_view chosen,
                            TextSink& text)
{
    CharsetDecision decision;
    if (chosen.empty()) {
        decision = sniffCharset(bytes, length, named, namedIsFixed ? std::string_view() : mediaType);
        if (decision.source == CharsetSource::Header && namedIsFixed)
            decision.source = CharsetSource::Chosen;
    } else {
        decision = {std::string(chosen), CharsetSource::Chosen, 0};
        // A byte order mark of the chosen encoding is not text.
        const CharsetDecision mark = byteOrderMark(bytes, length);
        if (mark.encoding == decision.encoding)
            decision.byteOrderMarkLength = mark.byteOrderMarkLength;
    }
    const std::size_t skipped = std::min(decision.byteOrderMarkLength, length);
    if (decodeInto(bytes == nullptr ? nullptr : bytes + skipped, length - skipped, decision.encoding, text))
        return decision;
    decision = {std::string(kDefaultEncoding), CharsetSource::Default, 0};
    decodeInto(bytes, length, decision.encoding, text);
    return decision;
}

} // namespace

CharsetDecision DecodeReceivedBody(const ReceivedBody& body, std::string_view chosen, TextSink& text)
{
    return decodeBytes(body.bytes.data(), body.length, body.namedEncoding, body.encodingFixed, body.mediaType,
                       chosen, text);
}

HttpClient::HttpClient(std::u16string url) : url(std::move(url)) {}

HttpClient::~HttpClient() = default;

ReceivedBody HttpClient::TakeBody()
{
    ReceivedBody body;
    body.bytes = std::move(bodyBytes);
    body.length = body.bytes.empty() ? 0 : bodyLength;
    body.namedEncoding = namedEncoding;
    body.encodingFixed = charsetFixed;
    body.mediaType = mediaType;
    bodyLength = 0;
    return body;
}

void HttpClient::setSendData(const std::uint8_t* data, std::uint32_t length)
{
    sendData.reset();
    sendDataLength = 0;
    if (data == nullptr || length == 0)
        return;
    sendData.reset(new (std::nothrow) std::uint8_t[length]);
    if (!sendData) {
        lastError = ErrorNotEnoughMemory;
        return;
    }
    std::memcpy(sendData.get(), data, length);
    sendDataLength = length;
}

void HttpClient::Abort()
{
    abortRequested.store(true);
}

std::u16string HttpClient::TrimCharacters(const std::u16string& characters, const std::u16string& text)
{
    std::size_t first = text.find_first_not_of(characters);
    if (first == std::u16string::npos)
        return {};
    std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

bool HttpClient::Exchange(const std::u16string& method)
{
    if (url.empty()) {
        lastError = ErrorPathNotFound;
        return false;
    }
    std::string methodSent;
    if (equalsNoCase(method, u"GET")) {
        methodSent = "GET";
    } else if (equalsNoCase(method, u"POST")) {
        methodSent = "POST";
    } else {
        lastError = ErrorInvalidParameter;
        return false;
    }
    // Memory that runs out anywhere in the exchange ends it with a failure of its own instead of ending
    // the program; what the client had before stays.
    try {
        return exchangeAttempts(methodSent);
    } catch (const std::bad_alloc&) {
        if (session)
            session->endRequest();
        abortRequested.store(false);
        lastError = ErrorNotEnoughMemory;
        return false;
    }
}

bool HttpClient::exchangeAttempts(const std::string& methodSent)
{
    if (!session) {
        // The agent goes out as one header line: a line break (or another control character) in it would
        // start a line of its own, so such an agent is not sent at all.
        std::string agent = toUtf8(userAgent);
        if (std::any_of(agent.begin(), agent.end(), [](char c) {
                return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
            })) {
            lastError = ErrorInvalidParameter;
            agent.clear();
        }
        auto opened = std::make_unique<HttpSession>(std::move(agent));
        if (!opened->valid()) {
            lastError = WinHttpOutOfHandles;
            return false;
        }
        session = std::move(opened);
    }
    session->setTimeouts(timeouts);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (maxTime > 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxTime);
    session->setDeadline(deadline);
    // Once the deadline has passed, another attempt could only time out at once.
    auto pastDeadline = [&deadline] { return deadline && std::chrono::steady_clock::now() >= *deadline; };

    UrlSplit split = splitUrl(url);
    if (!split.ok) {
        lastError = split.error;
        return false;
    }

    RequestSettings request;
    request.method = methodSent;
    request.url = split.parts.requestUrl;
    // Certificate errors are ignored only for a URL that starts out as HTTPS, as the security flags were
    // set only on such a request.
    request.verifyPeer = !(split.parts.scheme == UrlScheme::Https && !checkCertificates);
    if (methodSent == "POST" && sendData) {
        request.body = sendData.get();
        request.bodyLength = sendDataLength;
    }

    bool done = false;
    bool result = true;
    bool cancelled = false;
    for (int attempt = 0; attempt < 3 && !done && !cancelled && !pastDeadline(); ++attempt) {
        // Everything an attempt adds to the request is built afresh, so each header goes out once per
        // attempt (re-adding to the same request would coalesce into "Cookie: a=1; a=1").
        std::vector<HeaderLine> lines;
        if (!extraHeaders.empty()) {
            std::string text = toUtf8(extraHeaders);
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find_first_of("\r\n", start);
                if (end == std::string::npos)
                    end = text.size();
                std::string_view line(text.data() + start, end - start);
                if (!line.empty() && !addHeaderLine(lines, line))
                    lastError = ErrorInvalidParameter;
                start = end + 1;
            }
        }
        if (!requestCookies.empty()) {
            std::string cookies = toUtf8(requestCookies);
            // One header line: a line break in the cookie text would start a header of its own.
            if (cookies.find_first_of("\r\n") != std::string::npos ||
                !addHeaderLine(lines, "Cookie: " + cookies))
                lastError = ErrorInvalidParameter;
        }
        request.headerLines.clear();
        for (const HeaderLine& line : lines)
            request.headerLines.push_back(line.name + ": " + line.value);

        if (!proxyServer.empty()) {
            std::string proxy = explicitProxyFor(proxyServer, split.parts.scheme);
            if (proxy.empty() || proxyServer.size() >= 260) {
                lastError = ErrorInvalidParameter;
            } else {
                request.proxy = proxy;
                if (!proxyUser.empty()) {
                    request.proxyUser = toUtf8(proxyUser);
                    if (!proxyPassword.empty())
                        request.proxyPassword = toUtf8(proxyPassword);
                }
            }
        }

        if (!session->sendRequest(request, &abortRequested)) {
            lastError = session->error();
            if (session->cancelled()) {
                cancelled = true;
                break;
            }
            if (pastDeadline())
                break;
            // The proxy fallback: the user's settings for this URL.
            UserProxyAnswer answer = userProxyFor(request.url);
            if (answer.kind == UserProxyAnswer::Kind::Plain) {
                request.proxy = answer.proxy; // carries the next attempt
                continue;
            }
            if (answer.kind != UserProxyAnswer::Kind::Script)
                continue;
            request.proxy = answer.proxy;
            if (!session->sendRequest(request, &abortRequested)) {
                lastError = session->error();
                cancelled = session->cancelled();
                continue;
            }
        }

        if (!session->receiveResponse()) {
            lastError = session->error();
            cancelled = session->cancelled();
            // Redirects that came before the failure (a loop, a hop to a server that does not answer)
            // are still what the servers said: the chain keeps them, with no final head after them.
            if (!session->redirectHeads().empty()) {
                responseChainText.clear();
                for (const std::string& redirect : session->redirectHeads())
                    responseChainText += headText(redirect);
            }
            continue;
        }

        Processed processed = ProcessResponse(methodSent);
        if (session->cancelled()) {
            cancelled = true;
            break;
        }
        if (processed.enlargementFailed)
            result = false;
        if (processed.outcome == Outcome::NoBodyBuffer || processed.outcome == Outcome::Failed) {
            result = false;
            break;
        }
        if (processed.outcome == Outcome::Complete)
            done = true;
    }
    session->endRequest();

    // An abort that came while this exchange ran belongs to it, even one too late to cut it short: it
    // must not cancel the next exchange.
    abortRequested.store(false);
    if (cancelled) {
        lastError = WinHttpOperationCancelled;
        return false;
    }
    return done ? result : false;
}

void HttpClient::ReportProgress(std::uint32_t received)
{
    if (progressCallback && contentLength != 0)
        progressCallback(static_cast<double>(received) * 100.0 / static_cast<double>(contentLength));
}

void HttpClient::reportBytesReceived(std::uint32_t received)
{
    if (bytesReceivedCallback)
        bytesReceivedCallback(received);
}

// The fields come from the head's own header lines, each found by its name at the start of a line: text
// inside another header's value, in the status line or after a bare CR never counts. Returns the label
// the response names for its charset (the parameter's value, unquoted), empty when it names none.
std::string HttpClient::readHeaderFields()
{
    std::string charsetLabel;
    bool haveLength = false;
    std::vector<std::u16string> cookies;
    forEachHeaderLine(headerText, [&](std::u16string_view line) {
        if (const auto value = headerValue(line, u"Content-Type"); value && charsetLabel.empty()) {
            if (const auto parameter = charsetParameter(*value)) {
                charsetLabel = toUtf8(parameter->name);
                // The field keeps a name written as a plain token of letters, digits, "-" and "_".
                const std::u16string_view token = charsetToken(parameter->written);
                if (!charsetFixed && !token.empty())
                    charset = std::u16string(token);
            }
        } else if (const auto length = headerValue(line, u"Content-Length"); length && !haveLength) {
            // Exactly one blank after the colon, then the digits.
            if (length->size() >= 2 && (*length)[0] == u' ' && isDigit((*length)[1])) {
                std::uint64_t number = 0;
                for (std::size_t i = 1; i < length->size() && isDigit((*length)[i]); ++i) {
                    number = number * 10 + static_cast<std::uint64_t>((*length)[i] - u'0');
                    if (number > 2147483647u) {
                        number = 2147483647u;
                        break;
                    }
                }
                contentLength = static_cast<std::uint32_t>(number);
                haveLength = true;
            }
        } else if (const auto cookie = headerValue(line, u"Set-Cookie")) {
            // The value ends at the line's end or at a CR inside it; a line with nothing after the
            // colon sets no cookie, and a cookie seen before (case aside) is not repeated.
            const std::u16string value =
                TrimCharacters(u" \t", std::u16string(cookie->substr(0, cookie->find(u'\r'))));
            if (!value.empty() &&
                std::none_of(cookies.begin(), cookies.end(),
                             [&](const std::u16string& seen) { return equalsNoCase(seen, value); }))
                cookies.push_back(value);
        }
        return true;
    });

    if (!cookies.empty()) {
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (i > 0)
                responseCookies += u"; ";
            responseCookies += cookies[i];
        }
        responseCookies = TrimCharacters(u" ", responseCookies);
        if (!responseCookies.empty() && responseCookies.back() != u';')
            responseCookies += u';';
    }
    return charsetLabel;
}

// Makes the body buffer hold `needed` bytes and the zero after them, doubling as the reading loop does but
// never past the body limit and its zero. False (the buffer unchanged) when the larger buffer cannot be
// had.
bool HttpClient::growBodyBuffer(std::uint64_t needed, std::uint64_t& capacity, std::uint32_t received)
{
    if (needed < capacity)
        return true;
    std::uint64_t grown = std::max<std::uint64_t>(capacity, 1);
    while (needed >= grown)
        grown *= 2;
    grown = std::min(grown, bodyLimit + 1);
    if (!bodyBytes.reserve(static_cast<std::size_t>(grown)))
        return false;
    bodyBytes.data()[received] = 0;
    capacity = grown;
    return true;
}

// False when memory ran out on the way: the text then holds what was decoded up to there.
bool HttpClient::decodeBody(TextSink& text)
{
    try {
        const CharsetDecision decision = decodeBytes(bodyBytes.data(), bodyLength, namedEncoding,
                                                     charsetFixed, mediaType, std::string_view(), text);
        charsetUsed = toUtf16(decision.encoding);
        charsetSource = decision.source;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HttpClient::Processed HttpClient::ProcessResponse(const std::string& method)
{
    Processed processed;

    // The head as text and the fields read out of it.
    const std::string& head = session->responseHead();
    std::string charsetLabel;
    if (!head.empty()) {
        headerText = headText(head);
        charsetLabel = readHeaderFields();
        responseChainText.clear();
        for (const std::string& redirect : session->redirectHeads())
            responseChainText += headText(redirect);
        responseChainText += headerText;
        redirectCount = static_cast<std::uint32_t>(session->redirectHeads().size());
        finalUrl = decodeUtf8(reinterpret_cast<const std::uint8_t*>(session->finalUrl().data()),
                              session->finalUrl().size());
    }
    // What the head says of the charset, in the forms the field does not keep (a quoted name) too; a head
    // that names none leaves the charset an earlier response named.
    namedEncoding =
        encodingForHeaderLabel(charsetFixed || charsetLabel.empty() ? toUtf8(charset) : charsetLabel);
    mediaType = mediaTypeFromHead(head);

    if (session->statusCode() > 0)
        statusText = toUtf16(std::to_string(session->statusCode()));
    if (headCallback)
        headCallback(*this);

    // Each attempt reads from the start of the buffer: a retry must not append to what a cut-short
    // attempt left. A buffer the caller handed in keeps its size, and with it its pages. An announced
    // length is taken at its word up to the limit, so that the body and its zero fit without growing; a
    // larger announcement than the memory allows starts small and grows as bytes come.
    const std::uint64_t limit = bodyLimit;
    const std::uint64_t announced = std::min<std::uint64_t>(contentLength, limit);
    if (!bodyBytes.reserve(
            std::max<std::size_t>(initialBodyCapacity, static_cast<std::size_t>(announced) + 1)) &&
        !bodyBytes.reserve(initialBodyCapacity)) {
        lastError = ErrorNotEnoughMemory;
        processed.outcome = Outcome::NoBodyBuffer;
        return processed;
    }
    bodyBytes.data()[0] = 0;
    std::uint64_t capacity = bodyBytes.capacity();

    // Each delivery of the transport is one read, and the share received so far is reported before
    // every read, so the progress bar moves with the network and reaches the total only at the end.
    // Nothing past the limit is read: the body keeps its first `limit` bytes.
    std::uint32_t received = 0;
    bool cutShort = false;
    bool tooLarge = false;
    while (true) {
        std::size_t available = 0;
        if (!session->queryDataAvailable(available)) {
            lastError = session->error();
            failureDetail = session->errorDetail();
            cutShort = true;
            break;
        }
        ReportProgress(received);
        reportBytesReceived(received);
        if (available > 0) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(available, limit - received));
            if (!growBodyBuffer(static_cast<std::uint64_t>(received) + wanted, capacity, received)) {
                processed.enlargementFailed = true;
                break;
            }
            std::size_t read = session->readData(bodyBytes.data() + received, wanted);
            received += static_cast<std::uint32_t>(read);
            bodyBytes.data()[received] = 0;
            if (wanted < available) {
                tooLarge = true;
                break;
            }
        }
        if (available == 0)
            break;
    }

    // The total once more, however the loop ended (the body's end, a read that failed): the bar shows how
    // much arrived.
    ReportProgress(received);
    reportBytesReceived(received);
    bodyLength = received;

    if (tooLarge) {
        lastError = ErrorFileTooLarge;
        failureDetail = byteSizeText(limit);
        processed.outcome = Outcome::Failed;
    }
    if (processed.enlargementFailed) {
        lastError = ErrorNotEnoughMemory;
        processed.outcome = Outcome::Failed;
    }

    U16StringSink ownText(bodyText);
    TextSink& text = bodyTextSink != nullptr ? *bodyTextSink : ownText;
    if (!decodeBody(text)) {
        lastError = ErrorNotEnoughMemory;
        processed.outcome = Outcome::Failed;
    }

    if (session->cancelled() || processed.outcome == Outcome::Failed)
        return processed;

    // A body that broke off (connection lost, time-out) is not a whole response even where it is not an
    // HTML page: it is tried again like an incomplete one, and lastError keeps the transport's number.
    // Memory that ran out, or a coding that was refused, would only come again.
    if (cutShort) {
        if (lastError == ErrorNotEnoughMemory || lastError == ErrorNotSupported) {
            processed.outcome = Outcome::Failed;
            return processed;
        }
        processed.outcome = Outcome::Incomplete;
    }

    // A page that opens with <html> and never closes it was cut off on the way: worth another GET. Only
    // GET, since repeating a POST could repeat what it did.
    if (method == "GET" && containsNoCase(text.text(), u"<html>", false) &&
        !containsNoCase(text.text(), u"</html>", true)) {
        processed.outcome = Outcome::Incomplete;
        lastError = ErrorInvalidData;
    }
    return processed;
}
