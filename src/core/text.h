// UTF-8 text helpers shared by every subsystem: the one white-space set, trimming, collapsing,
// case mapping (ICU full mapping, root locale) and code-point access. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan {

// The system's white space: U+0009-000D, 001C-001F, 0020, 0085, 00A0, 1680, 2000-200A, 2028, 2029,
// 202F, 205F, 3000. Never std::isspace.
bool is_space(char32_t cp);

// Decodes one code point at `pos` and advances it; malformed bytes decode as U+FFFD, one byte each.
char32_t decode_utf8(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);

// Number of code points (what the user counts as characters).
std::size_t cp_length(std::string_view s);
// The code points [start, start + count) of s; out-of-range parts are cut.
std::string cp_substr(std::string_view s, std::size_t start, std::size_t count = std::string::npos);

// White space removed at both ends / at the start / at the end.
std::string_view trim(std::string_view s);
std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);

// Runs of white space become one U+0020, and the result is trimmed.
std::string collapse_space(std::string_view s);

// Splits on runs of white space, dropping empty parts.
std::vector<std::string> split_space(std::string_view s);

// Full Unicode case mapping in the root locale (final sigma, "İ" -> "i̇"); ASCII fast path.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// Every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);

// Parts joined with a separator.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// A text as a quoted literal for logs and debugging forms: in single quotes, or in double quotes when it
// holds a single quote and no double quote; a backslash, the chosen quote, tab, line feed and carriage
// return are escaped with a backslash ('A-12', "O'Neil", 'a\\b').
std::string quote_literal(std::string_view s);

}  // namespace zelpan
