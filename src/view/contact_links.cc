/*
 * Turns contact settings into a mail link, a web link and a bare host name. The two link builders
 * check the text first and answer nullopt rather than repair it, so a caller has to cope with
 * having no link. The mail link takes the address as it stands and percent-encodes subject and
 * body; the web link is sorted by what stands before the first colon. The host extraction makes no
 * such check and gives a string in every case, possibly an empty one.
 */
#include "view/contact_links.h"

#include "core/text.h"

namespace zelpan {

namespace {

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool has_space_or_control(std::string_view text) {
  // decode_utf8 moves pos past the character it reads, so the loop header has no step of its own.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_utf8(text, pos);
    if (is_control(cp) || is_space(cp)) return true;
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The scheme of a text that starts like "scheme:", or "" (RFC 3986: a letter, then letters, digits, "+-.").
std::string scheme_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Digits, "+", "-" and "." count only after the first character: "example.org:8080" yields
    // "example.org" as its scheme, "1a:x" yields none.
    if (!letter && !(i > 0 && other)) return {};
  }
  return ascii_lower(text.substr(0, colon));
}

}  // namespace

std::string _percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      // The high four bits come first, so the byte 0xD0 becomes "%D0" and a two-byte character
      // takes six characters.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> _support_mailto_link(std::string_view address, std::string_view subject,
                                                            std::string_view body) {
  // "?" and "&" would start or add link fields (a copy recipient, another body), white space and control
  // characters would break the link: such an address is not put into a link at all.
  if (address.empty() || address.find_first_of("?&") != std::string_view::npos || has_space_or_control(address)) {
    return std::nullopt;
  }
  return "mailto:" + std::string(address) + "?subject=" + _percent_encode(subject) + "&body=" + _percent_encode(body);
}

std::optional<std::string> _website_link(std::string_view website) {
  const std::string_view text = trim(website);
  if (text.empty() || has_space_or_control(text)) return std::nullopt;
  const std::string scheme = scheme_of(text);
  if (scheme == "http" || scheme == "https") {
    if (!text.substr(scheme.size()).starts_with("://") || text.size() <= scheme.size() + 3) return std::nullopt;
    return std::string(text);
  }
  // "example.org" and "example.org:8080" are host names; "javascript:", "file:" and the like are not.
  if (!scheme.empty()) {
    const std::string_view rest = text.substr(scheme.size() + 1);
    // A host name before a colon also passes as a scheme, so the first character behind the colon
    // decides: a digit is read as the start of a port.
    const bool port = !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
    if (!port) return std::nullopt;
  }
  if (text.find("://") != std::string_view::npos || text.front() == '/') return std::nullopt;
  return "https://" + std::string(text);
}

std::string _website_domain(std::string_view website) {
  std::string_view text = trim(website);
  if (const std::size_t sep = text.find("://"); sep != std::string_view::npos) text.remove_prefix(sep + 3);
  // This cut comes before the searches for "@" and ":", which may also occur in a path:
  // "example.org/a@b:1" gives "example.org".
  text = text.substr(0, text.find_first_of("/?#"));
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);
  // A "]" belongs to a bracketed IPv6 host, whose own colons must not be mistaken for the one
  // before a port.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos && text.find(']') == std::string_view::npos) {
    text = text.substr(0, colon);
  }
  if (ascii_lower(text.substr(0, 4)) == "www.") text.remove_prefix(4);
  return std::string(text);
}

}  // namespace zelpan
