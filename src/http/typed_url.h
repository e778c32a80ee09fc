#pragma once

#include <string>
#include <string_view>

// The URL to fetch for what a user typed (the window's URL box, a line of the command line's list): a
// text that names neither of the web's two schemes ("http://", "https://", in any letter case) at its
// start is taken as a host with an optional port and path, and gets "http://" in front.
std::u16string NormalizeTypedUrl(std::u16string_view typed);
