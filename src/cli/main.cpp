// tolvane-cli: Tolvane's fetch, search and charset rules on the command line, without Qt or a display.
#include "cli/cli_options.h"
#include "cli/cli_text.h"
#include "cli/fetch_run.h"
#include "platform/locale/interface_language.h"

int main(int argc, char** argv)
{
    using namespace tolvane::cli;
    // The environment picks the language, as it does for the window.
    setTextLanguage(tolvane::interfaceLanguage(tolvane::preferredLanguages()));
    CliOptions options;
    const ParseOutcome parsed = parseCommandLine(argc, argv, options);
    if (!parsed.run)
        return parsed.exitCode;
    return runFetches(options);
}
