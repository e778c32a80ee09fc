#include "handoff/user_text.h"

#include <vector>

namespace tolvane::handoff {

std::string untranslated(const char* /*context*/, const char* source)
{
    return source;
}

std::string fillArguments(std::string_view text, std::initializer_list<std::string_view> arguments)
{
    const std::vector<std::string_view> args(arguments);
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            // With two arguments, "%2" gives index 1 and is replaced; "%3" gives 2, so its "%" is
            // copied below.
            if (n < args.size()) {
                filled += args[n];
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

} // namespace tolvane::handoff
