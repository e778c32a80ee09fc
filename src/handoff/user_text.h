#pragma once

// Texts the user reads, built in the core and shown by the window and the command line alike. The core
// writes them in the interface's own language (Chinese, UTF-8), each marked with TOLVANE_TRANSLATE_NOOP
// under a context; whoever shows them passes a Translate that gives the user's language.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvane::handoff {

// `source`, a text of `context` as marked in the sources, in the user's language (UTF-8).
using Translate = std::function<std::string(const char* context, const char* source)>;

// The text as written: Chinese.
std::string untranslated(const char* context, const char* source);

// `text` with each "%1" to "%9" replaced by that argument, in one pass: an argument that holds "%2"
// itself (a URL's escapes do) stays as it is. A marker without its argument stays in the text.
std::string fillArguments(std::string_view text, std::initializer_list<std::string_view> arguments);

} // namespace tolvane::handoff
