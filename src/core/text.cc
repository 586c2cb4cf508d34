/*
 * Works on UTF-8 held in plain byte strings. decode_utf8 turns bytes into code points and is_space
 * classifies them; trimming, collapsing and splitting are loops over these two, and they copy or
 * cut the original bytes instead of encoding again. Case mapping leaves to ICU whatever is not
 * pure ASCII. The remaining helpers search, join and quote bytes without decoding.
 */
#include "core/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace zelpan {

bool is_space(char32_t cp) {
  if (cp <= 0x20) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range ends at 0x200A, so the zero-width space 0x200B does not count as white space.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// `pos` must be below s.size(). Each call advances it by at least one byte, which is what ends the
// callers' loops. On malformed input only the first byte is consumed and the next is judged
// afresh, so a cut-off E2 82 gives two U+FFFD.
char32_t decode_utf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // `len` is the sequence length, `cp` starts with the payload bits of the lead byte, and `min` is
  // the smallest value that needs this length.
  if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
  else {
    ++pos;
    return 0xFFFD;
  }
  // Must come before the loop below, which reads the continuation bytes without a bounds check.
  if (pos + static_cast<std::size_t>(len) > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 would give 0, below its `min` of 0x80), values past the end of
  // Unicode, and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += static_cast<std::size_t>(len);
  return cp;
}

// The reverse of decode_utf8 for valid code points: 0x20AC is split into 0x2, 0x02 and 0x2C and
// written as E2 82 AC. The range of `cp` is the caller's concern.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  // The byte count is an upper bound, since every code point uses up at least one byte.
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(decode_utf8(s, pos));
  return out;
}

std::string from_u32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) append_utf8(out, cp);
  return out;
}

// Counts the bytes that are not continuation bytes, so nothing is decoded; for well-formed text
// this equals the length of to_u32.
std::size_t cp_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// A `start` past the end gives an empty string. The bytes are copied as they stand, so malformed
// ones inside the range are kept and not turned into U+FFFD.
std::string cp_substr(std::string_view s, std::size_t start, std::size_t count) {
  std::size_t pos = 0;
  std::size_t index = 0;
  while (pos < s.size() && index < start) {
    decode_utf8(s, pos);
    ++index;
  }
  const std::size_t begin = pos;
  std::size_t taken = 0;
  while (pos < s.size() && taken < count) {
    decode_utf8(s, pos);
    ++taken;
  }
  return std::string(s.substr(begin, pos - begin));
}

namespace {

// Length in bytes of the white-space code point starting at `pos`, or 0.
std::size_t space_at(std::string_view s, std::size_t pos) {
  std::size_t next = pos;
  const char32_t cp = decode_utf8(s, next);
  return is_space(cp) ? next - pos : 0;
}

// Length in bytes of a white-space code point ending at `end` (exclusive), or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // Walks back over continuation bytes to a possible lead byte, four bytes at most, the longest
  // UTF-8 sequence. `end` must be above 0.
  std::size_t start = end;
  int back = 0;
  do {
    --start;
    ++back;
  } while (start > 0 && back < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80);
  std::size_t next = start;
  const char32_t cp = decode_utf8(s, next);
  // The decoded sequence has to finish exactly at `end`; for "a" followed by a stray 0x85 the walk
  // lands on "a", which ends one byte early, so nothing is trimmed.
  return (next == end && is_space(cp)) ? end - start : 0;
}

bool all_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

// Returns a view into the caller's text, as trim_right and trim do, so that text must outlive the
// result.
std::string_view trim_left(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t n = space_at(s, pos);
    if (n == 0) break;
    pos += n;
  }
  return s.substr(pos);
}

std::string_view trim_right(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t n = space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

std::string collapse_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending_space = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(s, pos);
    if (is_space(cp)) {
      // The space is only noted here and written before the next visible character. Leading white
      // space is dropped because `out` is still empty, trailing because nothing follows: "  a \t b
      // " becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.append(s.substr(start, pos - start));
  }
  return out;
}

std::vector<std::string> split_space(std::string_view s) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(s, pos);
    if (is_space(cp)) {
      if (!current.empty()) parts.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is cleared before the next part is
      // gathered.
      current.clear();
    } else {
      current.append(s.substr(start, pos - start));
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// ASCII letters are changed in place, byte for byte. Other text goes through ICU's UTF-16 form,
// where the length may change and malformed bytes come back as U+FFFD.
std::string to_lower(std::string_view s) {
  if (all_ascii(s)) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Built like to_lower; full mapping can lengthen the text, as "ß" becomes "SS".
std::string to_upper(std::string_view s) {
  if (all_ascii(s)) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without moving `pos`, so the loop would never
  // end.
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Continues after the hit in the source, so inserted text is not searched again: "aa" to "b"
    // turns "aaa" into "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string quote_literal(std::string_view s) {
  const bool has_single = s.find('\'') != std::string_view::npos;
  const bool has_double = s.find('"') != std::string_view::npos;
  // Double quotes are chosen only when they save escaping; text with both kinds gets single
  // quotes, and its single quotes are escaped below.
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (const char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c == quote) out += '\\';
        out += c;
    }
  }
  out += quote;
  return out;
}

}  // namespace zelpan
