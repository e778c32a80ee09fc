#pragma once

namespace tolvane::cli {

// The exit status, as grep has it: scripts branch on it.
enum ExitStatus : int
{
    kExitOk = 0,           // every fetch succeeded and, with -e, something was found
    kExitNothingFound = 1, // -e found nothing anywhere
    kExitFetchFailed = 2,  // a fetch (or its search, or writing the output) failed
    kExitBadPattern = 3,   // the pattern does not compile
    kExitUsage = 4,        // a bad command line
};

} // namespace tolvane::cli
