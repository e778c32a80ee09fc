#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_options.h"
#include "cli/page_fetch.h"

namespace tolvane::cli {

// What the text form writes for one page, as UTF-8: the heads (with -i or --head), then the body, or the
// items one a line, or their count ("URL<TAB>count" in a batch).
std::string pageText(const PageResult& page, const CliOptions& options);

// The JSON object for one page. Positions of items are byte offsets into the body as the text form writes
// it (UTF-8), with the line (from 1) each item starts on.
nlohmann::ordered_json pageJson(const PageResult& page, const CliOptions& options);

// The sentence for a fetch or a search that failed, in the interface's language; empty when neither did.
std::string pageFailure(const PageResult& page);

} // namespace tolvane::cli
