/*
 * Looks a text up by linear scan in the generated English table, or hands it back unchanged; one
 * plain flag picks between the two, so it must be set before threads that translate start, as main
 * does.
 */
#include "cli/cli_text.h"

#include <cstring>

#include "cli/english_texts.h"
#include "platform/net/text_decoding.h"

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
        // Both keys must match: one source text may carry different translations under different
        // contexts.
        if (std::strcmp(entry.source, text) == 0 && std::strcmp(entry.context, context) == 0)
            return entry.translation;
    }
    return text;
}

std::string cliTranslate(const char* context, const char* text)
{
    return cliText(context, text);
}

std::u16string fromUtf8(std::string_view utf8)
{
    return net::decodeUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
}

} // namespace tolvane::cli
