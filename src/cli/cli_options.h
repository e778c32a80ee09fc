#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/fetch_options.h"
#include "regex/regexp_strategy.h"

namespace tolvane::cli {

enum class OutputForm
{
    Text,     // bodies, heads, items or counts as text
    Json,     // one JSON object (an array of them for a batch)
    JsonLines // one JSON object a line, one per URL
};

// Everything the command line asked for, checked.
struct CliOptions
{
    std::vector<std::string> urls; // as given; "-" stands for the lines of standard input
    std::string inputFile;         // --input: a file of URLs, one a line, after those above

    bool include = false;  // -i: the heads before what follows
    bool headOnly = false; // --head: only the heads
    std::string outputFile;
    bool utf16 = false;

    std::optional<std::u16string> pattern; // -e
    int engine = kEngineBoost;
    bool countOnly = false;
    std::string charset; // an encoding of the offered list; empty: as the response says

    FetchOptions request; // -A, -H, -b and --max-body, each checked
    std::u16string proxy;
    std::int32_t maxTimeMilliseconds = 0; // 0: no bound

    bool aria2 = false; // hand the items of each page to aria2, as the window's download button does

    OutputForm form = OutputForm::Text;
    unsigned jobs = 8;
    bool unordered = false;
    bool quiet = false;

    // URLs come from a list (standard input or a file) or there are several: one result per URL, each
    // labelled where the form needs it.
    bool batch() const;
};

// What parsing decided: run with the options, or end at once with `exitCode` (0 after --help or
// --version, 4 for a bad command line, whose message is written to standard error).
struct ParseOutcome
{
    bool run = false;
    int exitCode = 0;
};

ParseOutcome parseCommandLine(int argc, char** argv, CliOptions& options);

} // namespace tolvane::cli
