// The links the window makes of the contact settings: the support mail link and the program's web link.
// A setting that could change what a link does (extra mail fields, another scheme, white space or control
// characters) gives no link at all. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelpan {

// UTF-8 bytes percent-encoded except ASCII letters, digits and "-._~" (a blank is "%20").
std::string _percent_encode(std::string_view text);

// "mailto:" + address + "?subject=" + ... + "&body=" + ...; none for an address that is empty or holds
// "?", "&", white space or control characters (it could add fields or recipients to the link).
std::optional<std::string> _support_mailto_link(std::string_view address, std::string_view subject,
                                                std::string_view body);

// The web link of a web-site setting: an http or https address as it is, a bare name behind "https://";
// none for an empty setting, another scheme, white space or control characters.
std::optional<std::string> _website_link(std::string_view website);

// The host of a web-site address without "www." ("example.org" for "https://www.example.org/x").
std::string _website_domain(std::string_view website);

}  // namespace zelpan
