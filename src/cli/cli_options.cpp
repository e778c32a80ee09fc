/*
 * Turns the command line into a filled CliOptions, or into an exit status when the program should
 * end at once. parseCommandLine declares the options to CLI11, which during the parse writes some
 * values straight into the caller's struct and others into locals. Those locals are then
 * converted, and checkValues applies the rules CLI11 has no means to express. A failure at either
 * stage goes through printUsageError to standard error and ends with the usage status. By then the
 * struct may be partly filled, so it is fit for use when the outcome says run.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "build_info.h"
#include "cli/cli_text.h"
#include "cli/exit_status.h"
#include "handoff/user_text.h"
#include "http/http_client.h"
#include "platform/net/ascii_text.h"
#include "platform/net/body_limit.h"
#include "platform/net/charset_sniffing.h"
#include "platform/net/text_decoding.h"

namespace tolvane::cli {
namespace {

// Puts `detail` at the %1 of the translated sentence and adds a hint at --help. It doesn't end the
// program: each caller returns its own failure afterwards.
void printUsageError(const std::string& detail)
{
    std::cerr << "tolvane-cli: " << handoff::fillArguments(cliText("TolvaneCli", "命令行有误：%1"), {detail})
              << '\n'
              << cliText("TolvaneCli", "用 --help 查看所有选项。") << '\n';
}

// Joins the names with ", ", the first without a separator, for the --charset help and for the
// message that refuses an unknown name.
std::string offeredCharsets()
{
    std::string names;
    for (const std::string& name : net::chosenEncodings())
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

// The offered encoding `name` stands for: one of the list in any letter case, or a label the web's table
// maps onto one of them ("gb2312", "latin1"); empty when it names none of them.
std::string offeredCharset(const std::string& name)
{
    // The direct comparison comes first and returns the list's own spelling, so the rest of the
    // program sees one form whatever case the user typed.
    const std::vector<std::string>& offered = net::chosenEncodings();
    for (const std::string& encoding : offered) {
        if (net::equalsNoCase(encoding, name))
            return encoding;
    }
    // A label can map to an encoding that the list doesn't offer; the search turns that into the
    // empty result too.
    const std::string mapped = net::encodingForLabel(name);
    return std::find(offered.begin(), offered.end(), mapped) != offered.end() ? mapped : std::string();
}

// Checks what CLI11 cannot: the values' own rules, the request settings' as the window checks them.
// Writes the message and returns false on the first that fails.
bool checkValues(CliOptions& options, const std::string& charset, const std::vector<std::string>& headers)
{
    // An input file counts as a source by its name alone; it isn't opened here, so an empty one
    // passes this check.
    if (options.urls.empty() && options.inputFile.empty()) {
        printUsageError(cliText("TolvaneCli", "没有要获取的网址。"));
        return false;
    }
    // Standard input can be read to its end once, so a second "-" would have nothing left to give.
    if (std::count(options.urls.begin(), options.urls.end(), "-") > 1) {
        printUsageError(cliText("TolvaneCli", "“-”只能出现一次。"));
        return false;
    }
    // Each -H value is checked by itself, which lets the message quote the very line that failed
    // along with its first problem.
    for (const std::string& line : headers) {
        const std::vector<HeaderLineProblem> problems = checkExtraHeaders(fromUtf8(line));
        if (!problems.empty()) {
            printUsageError(
                handoff::fillArguments(cliText("TolvaneCli", "请求头“%1”无效：%2"),
                                       {line, cliText(kFetchOptionsTextContext, problems[0].reason)}));
            return false;
        }
        // Appends, one line per header: "A: 1" and "B: 2" become "A: 1\nB: 2\n". Text already in
        // extraHeaders stays in front, so parsing twice into the same struct would repeat the
        // headers.
        options.request.extraHeaders += fromUtf8(line) + u"\n";
    }
    // A null result means no problem. Without -A this checks the default that FetchOptions brought
    // along.
    if (const char* problem = userAgentProblem(options.request.userAgent)) {
        printUsageError(handoff::fillArguments(cliText("TolvaneCli", "User-Agent 无效：%1"),
                                               {cliText(kFetchOptionsTextContext, problem)}));
        return false;
    }
    if (const char* problem = cookieTextProblem(options.request.cookies)) {
        printUsageError(handoff::fillArguments(cliText("TolvaneCli", "Cookie 文本无效：%1"),
                                               {cliText(kFetchOptionsTextContext, problem)}));
        return false;
    }
    // An empty name skips the lookup and leaves options.charset as it was, by default empty: the
    // response then decides.
    if (!charset.empty()) {
        options.charset = offeredCharset(charset);
        if (options.charset.empty()) {
            printUsageError(handoff::fillArguments(cliText("TolvaneCli", "不认识的编码“%1”。可选的编码：%2"),
                                                   {charset, offeredCharsets()}));
            return false;
        }
    }
    return true;
}

// The help lists each option with the name of its value only: what an option needs or excludes is said in
// its description, and the values it takes are named there too.
class HelpFormatter : public CLI::Formatter
{
public:
    // Supplies what the help prints after an option's names. A flag takes no value and has type
    // size 0, so nothing follows it.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (option->get_type_size() == 0)
            return {};
        // CLI11 appends a validator's description to the type name after a colon; cutting there
        // leaves "N" for --jobs without its range. With no colon, find gives npos and the whole
        // name stays.
        const std::string type = option->get_type_name();
        const std::string name = type.substr(0, type.find(':'));
        return name.empty() ? std::string() : " " + name;
    }
};

} // namespace

// A "-" or an input file makes a batch even if it yields a single URL, since the number of lines
// isn't known before reading. The same URL given twice counts as two.
bool CliOptions::batch() const
{
    return urls.size() > 1 || !inputFile.empty() || std::find(urls.begin(), urls.end(), "-") != urls.end();
}

// CLI11 keeps references to the variables bound below, so the locals must live until app.parse has
// returned. Options absent from the command line leave their fields untouched, so the caller's
// defaults survive.
ParseOutcome parseCommandLine(int argc, char** argv, CliOptions& options)
{
    CLI::App app(
        cliText("TolvaneCli",
                "获取一个网址，显示服务器发回的内容，并用正则表达式提取其中的部分：Tolvane 的命令行版本。"),
        "tolvane-cli");
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(34);
    formatter->label("Usage", cliText("TolvaneCli", "用法"));
    formatter->label("OPTIONS", cliText("TolvaneCli", "选项"));
    formatter->label("Positionals", cliText("TolvaneCli", "网址"));
    app.formatter(formatter);
    app.footer(cliText(
        "TolvaneCli",
        "退出状态：0 每个网址都获取成功（使用 -e 时还找到了项目）；1 没有找到项目；2 有网址获取失败；"
        "3 正则表达式有误；4 命令行有误。\n"
        "语言：与窗口相同，由 LANGUAGE、LC_ALL、LC_MESSAGES、LANG 中第一个 Tolvane 会说的语言决定。"));

    // The group names double as headings in the help. Options share a heading when they pass the
    // same text, hence one string for each.
    const std::string output = cliText("TolvaneCli", "输出");
    const std::string search = cliText("TolvaneCli", "搜索");
    const std::string request = cliText("TolvaneCli", "请求");
    const std::string batch = cliText("TolvaneCli", "批量");

    app.add_option(
           "URL", options.urls,
           cliText("TolvaneCli", "要获取的网址（不写 http:// 时自动加上）；“-”表示从标准输入逐行读取网址"))
        ->type_name("");
    app.add_flag("-i,--include", options.include,
                 cliText("TolvaneCli", "先写出响应头（重定向链中的每一个），再写出其余内容"))
        ->group(output);
    auto* head = app.add_flag("--head", options.headOnly,
                              cliText("TolvaneCli", "只写出响应头（内容照样获取；不与 -e 同用）"))
                     ->group(output);
    auto* outputFile =
        app.add_option("-o,--output", options.outputFile, cliText("TolvaneCli", "写入文件而不是标准输出"))
            ->type_name("FILE")
            ->group(output);
    // The need runs one way: --utf16 without --output is refused in the parse, while --output
    // alone is fine.
    auto* utf16 =
        app.add_flag("--utf16", options.utf16,
                     cliText("TolvaneCli",
                             "以 UTF-16LE（无字节顺序标记，即窗口保存的“Unicode 文本”）写入 --output 的文件"))
            ->needs(outputFile)
            ->group(output);
    // Two flags stand in for the single OutputForm until the parse is over.
    bool jsonWanted = false;
    bool jsonLinesWanted = false;
    auto* json =
        app.add_flag("--json", jsonWanted,
                     std::string(cliText(
                         "TolvaneCli",
                         "写出一个 JSON 对象（批量时为对象的数组）：网址、状态、每个响应头、编码及其来源、"
                         "内容长度，使用 -e 时还有找到的项目及其位置")))
            ->group(output);
    auto* jsonLines = app.add_flag("--json-lines", jsonLinesWanted,
                                   std::string(cliText("TolvaneCli", "每个网址写出一行 JSON 对象")))
                          ->group(output);
    // CLI11 applies an exclusion in both directions, so stating it on one of the two options is
    // enough.
    json->excludes(jsonLines);
    utf16->excludes(json)->excludes(jsonLines);

    // Held apart from options.pattern so that no -e at all stays distinct from -e with an empty
    // pattern.
    std::string pattern;
    auto* regex = app.add_option("-e,--regex", pattern,
                                 cliText("TolvaneCli", "用正则表达式搜索内容，每行写出一个找到的项目"))
                      ->type_name("PATTERN")
                      ->group(search);
    // The initial value is the default when --engine is absent. The membership check is
    // case-sensitive, so "ATL" is refused instead of quietly falling back to boost.
    std::string engine = "boost";
    app.add_option(
           "--engine", engine,
           cliText(
               "TolvaneCli",
               "搜索引擎：boost（默认：收集整个匹配，不区分大小写）或 atl（MFC ATL：只收集 {…} 捕获的内容，"
               "区分大小写）"))
        ->check(CLI::IsMember({"boost", "atl"}))
        ->type_name("boost|atl")
        ->group(search);
    app.add_flag("-c,--count", options.countOnly, cliText("TolvaneCli", "只写出找到的项目数（与 -e 同用）"))
        ->needs(regex)
        ->group(search);
    app.add_flag(
           "--aria2", options.aria2,
           cliText("TolvaneCli",
                   "把每个网页找到的项目交给 aria2，与窗口的“迅雷下载”相同：相对地址按网页解析，网页作为 "
                   "Referer；aria2 的地址和密钥取自 TOLVANE_ARIA2_RPC 和 TOLVANE_ARIA2_SECRET（与 -e 同用）"))
        ->needs(regex)
        ->group(search);
    // Stated here because `regex` didn't exist yet where --head was declared. As --count and
    // --aria2 need -e, this rules them out beside --head as well.
    head->excludes(regex);
    std::string charset;
    app.add_option(
           "--charset", charset,
           handoff::fillArguments(cliText("TolvaneCli", "用这个编码解码内容，与窗口的“编码”列表相同：%1"),
                                  {offeredCharsets()}))
        ->type_name("NAME")
        ->group(search);

    std::string userAgent;
    auto* agent = app.add_option("-A,--user-agent", userAgent,
                                 cliText("TolvaneCli", "请求的 User-Agent（默认 WinHttpClient）"))
                      ->type_name("TEXT")
                      ->group(request);
    // An option bound to a vector would otherwise go on taking the arguments after it: in `-H "A:
    // 1" example.com` the URL would become a second header. With extra arguments off, each -H
    // takes one value and repeats add up.
    std::vector<std::string> headers;
    app.add_option("-H,--header", headers, cliText("TolvaneCli", "添加一行请求头“名称: 值”，可以重复"))
        ->type_name("LINE")
        ->allow_extra_args(false)
        ->group(request);
    std::string cookie;
    app.add_option("-b,--cookie", cookie, cliText("TolvaneCli", "随请求发送的 Cookie 文本"))
        ->type_name("TEXT")
        ->group(request);
    std::string proxy;
    app.add_option("-x,--proxy", proxy,
                   cliText("TolvaneCli", "通过这个代理获取（host:port 或 scheme://host:port）"))
        ->type_name("PROXY")
        ->group(request);
    // The upper bound keeps the later conversion to milliseconds within 32 bits: 2147483 s gives
    // 2147483000, below the largest value, 2147483647.
    double maxTime = 0;
    app.add_option(
           "-m,--max-time", maxTime,
           cliText("TolvaneCli", "每个网址最多用的时间（秒）：到时停止获取并报告超时；0 表示不限（默认）"))
        ->check(CLI::Range(0.0, 2147483.0))
        ->type_name("SECONDS")
        ->group(request);

    // Taken as text because sizes may carry a suffix such as "512M"; it is parsed after CLI11 has
    // finished.
    std::string bodyLimit;
    app.add_option("--max-body", bodyLimit,
                   cliText("TolvaneCli", "每个网址最多保留的内容，如 512M、2G：超过的部分不读取并报告；"
                                         "默认取 TOLVANE_MAX_BODY，没有时为 1 GiB"))
        ->type_name("SIZE")
        ->group(request);

    app.add_option("--input", options.inputFile,
                   cliText("TolvaneCli", "从文件逐行读取网址（跳过空行和以 # 开头的行）"))
        ->type_name("FILE")
        ->group(batch);
    app.add_option("-j,--jobs", options.jobs, cliText("TolvaneCli", "同时获取的网址数（默认 8）"))
        ->check(CLI::Range(1u, 256u))
        ->type_name("N")
        ->group(batch);
    app.add_flag("--unordered", options.unordered,
                 cliText("TolvaneCli", "按完成的先后写出结果，而不按输入的顺序"))
        ->group(batch);
    app.add_flag("-q,--quiet", options.quiet,
                 cliText("TolvaneCli", "不在终端上显示进度，也不报告顺利完成的 aria2 交接"))
        ->group(batch);

    const std::string other = cliText("TolvaneCli", "其他");
    app.set_help_flag("-h,--help", cliText("TolvaneCli", "显示帮助并退出"))->group(other);
    app.set_version_flag("-V,--version", std::string("tolvane-cli ") + tolvane::kVersion,
                         cliText("TolvaneCli", "显示版本并退出"))
        ->group(other);

    // CLI11 reports --help and --version by exception too, with exit code 0. That code separates
    // them from real errors, and app.exit then prints the requested text.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            app.exit(e); // --help, --version
            return {false, kExitOk};
        }
        printUsageError(e.what());
        return {false, kExitUsage};
    }

    // The count tells whether -e was given; otherwise the optional stays without a value and no
    // search is asked for.
    if (regex->count() > 0)
        options.pattern = fromUtf8(pattern);
    options.engine = engine == "atl" ? kEngineATL : kEngineBoost;
    if (agent->count() > 0)
        options.request.userAgent = fromUtf8(userAgent);
    options.request.cookies = fromUtf8(cookie);
    options.proxy = fromUtf8(proxy);
    // The cast drops fractions of a millisecond: 1.5 s gives 1500, but 0.0004 s gives 0, which
    // would mean no bound. The next step raises such a tiny limit to 1 ms.
    options.maxTimeMilliseconds = static_cast<std::int32_t>(maxTime * 1000.0);
    if (maxTime > 0 && options.maxTimeMilliseconds == 0)
        options.maxTimeMilliseconds = 1;
    // The exclusion above lets at most one of the flags be set; with neither, the form keeps its
    // default, text.
    if (jsonWanted)
        options.form = OutputForm::Json;
    else if (jsonLinesWanted)
        options.form = OutputForm::JsonLines;
    // Without --max-body the limit already in options.request stands. Text that yields no size and
    // a size above the largest limit get the same message.
    if (!bodyLimit.empty()) {
        const std::optional<std::uint64_t> size = net::parseByteSize(bodyLimit);
        if (!size || *size > net::kLargestBodyLimit) {
            printUsageError(handoff::fillArguments(
                cliText("TolvaneCli",
                        "内容上限“%1”无效：应为 1 字节到 2 GiB 之间的大小，如 1048576、512M、2G。"),
                {bodyLimit}));
            return {false, kExitUsage};
        }
        options.request.bodyLimit = *size;
    }
    // Comes last because it reads the user agent and cookies from options.request, which the
    // assignments above have just filled.
    if (!checkValues(options, charset, headers))
        return {false, kExitUsage};
    return {true, kExitOk};
}

} // namespace tolvane::cli
