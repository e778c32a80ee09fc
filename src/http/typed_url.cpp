#include "http/typed_url.h"

namespace {

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char16_t c = text[i];
        const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
        if (lower != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::u16string NormalizeTypedUrl(std::u16string_view typed)
{
    if (startsWithNoCase(typed, u"http://") || startsWithNoCase(typed, u"https://"))
        return std::u16string(typed);
    return u"http://" + std::u16string(typed);
}
