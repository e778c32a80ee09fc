#include "cli/cli_text.h"

#include <cstring>

#include "cli/english_texts.h"

namespace tolvane::cli {
namespace {

bool g_english = false;

} // namespace

void setTextLanguage(std::string_view language)
{
    g_english = language == "en";
}

const char* cliText(const char* context, const char* text)
{
    if (!g_english)
        return text;
    for (std::size_t i = 0; i < kEnglishTextCount; ++i) {
        const EnglishText& entry = kEnglishTexts[i];
        if (std::strcmp(entry.source, text) == 0 && std::strcmp(entry.context, context) == 0)
            return entry.translation;
    }
    return text;
}

std::string withArguments(std::string_view text, std::string_view value, std::string_view second)
{
    std::string result;
    result.reserve(text.size() + value.size() + second.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            result += text[i + 1] == '1' ? value : second;
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace tolvane::cli
