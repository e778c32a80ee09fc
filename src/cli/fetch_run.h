#pragma once

#include "cli/cli_options.h"

namespace tolvane::cli {

// Fetches every URL the options name, each on one of `jobs` workers, writes the results (in input order
// unless unordered), reports failures on standard error and a progress line when it is a terminal.
// Returns the exit status. SIGINT and SIGTERM stop every fetch within a moment; what was written stays
// whole, and the status is 128 plus the signal's number. A closed output pipe ends the run quietly with 0.
int runFetches(const CliOptions& options);

} // namespace tolvane::cli
