#pragma once

#include <string>

namespace tolvane::net {

// What the user's proxy settings say about one URL, read through libproxy (environment variables, the
// desktop's settings, a proxy auto-configuration script).
struct UserProxyAnswer
{
    enum class Kind
    {
        None,   // no settings could be read
        Direct, // the settings send this URL direct
        Plain,  // a proxy named in the settings
        Script, // a proxy chosen by an auto-configuration script
    };
    Kind kind = Kind::None;
    std::string proxy; // for libcurl: "http://host:port", "socks5://host:port", ...
};

UserProxyAnswer userProxyFor(const std::string& url);

} // namespace tolvane::net
