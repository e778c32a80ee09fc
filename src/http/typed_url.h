#pragma once

#include <string>
#include <string_view>

// What a user types where a URL is asked for, made a URL for HttpClient: the window's URL box and the
// command line read it the same way.
//
// Surrounding white space goes. A text that names a scheme keeps it, in any letter case, whatever the
// scheme ("ftp://host/x" stays, and the exchange ends with 12006, unsupported scheme); anything else is a
// host with an optional port and path and gets "http://" in front ("example.com", "localhost:8080/x",
// "user:pw@host"). An empty text becomes "http://", which names no host.
std::u16string normalizeTypedUrl(std::u16string_view typed);

// A URL for display: its host in Unicode where it went on the wire in its ASCII form
// ("http://xn--fiq228c.example/" -> "http://中文.example/"); everything else as it stands.
std::u16string displayUrl(std::u16string_view url);
