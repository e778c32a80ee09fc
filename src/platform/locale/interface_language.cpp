/*
 * Chooses the interface language in two steps. preferredLanguages collects the raw tags from the
 * environment, best first; interfaceLanguage cuts each down to its bare lower-case language and
 * takes the first that is Chinese or translated.
 */
#include "platform/locale/interface_language.h"

#include <cstdlib>
#include <string_view>

namespace tolvane {
namespace {

// The languages Tolvane has a translation for, besides the Chinese it is written in.
constexpr std::string_view kTranslated[] = {"en"};

// "en" for "en-GB", "en_GB.UTF-8", "en@euro" and "EN".
std::string languageOf(std::string_view tag)
{
    // Without a separator find_first_of gives npos, and substr then keeps the whole tag.
    std::string language(tag.substr(0, tag.find_first_of("-_.@")));
    for (char& c : language) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return language;
}

const char* fromEnvironment(const char* name)
{
    return std::getenv(name);
}

} // namespace

std::vector<std::string> preferredLanguages(const char* (*lookup)(const char*))
{
    if (lookup == nullptr)
        lookup = fromEnvironment;
    std::vector<std::string> languages;
    const char* list = lookup("LANGUAGE");
    // Once LANGUAGE is not empty it decides alone: even ":" returns an empty list without a look
    // at LC_ALL.
    if (list != nullptr && *list != '\0') {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // Empty entries are skipped: "de::en" yields "de", then nothing for the leading colon
            // of ":en", then "en".
            if (colon != 0)
                languages.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        return languages;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = lookup(name);
        if (value != nullptr && *value != '\0') {
            languages.emplace_back(value);
            break;
        }
    }
    return languages;
}

std::string interfaceLanguage(const std::vector<std::string>& languages)
{
    // Languages without a translation are passed over, so {"de", "en_GB.UTF-8"} gives "en".
    for (const std::string& tag : languages) {
        const std::string language = languageOf(tag);
        if (language == "zh")
            return language;
        for (std::string_view translated : kTranslated) {
            if (language == translated)
                return language;
        }
    }
    return "zh";
}

} // namespace tolvane
