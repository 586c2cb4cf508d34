// The PDF file writer of the inspector report: page operator texts and the font record become one PDF 1.7
// file with the TrueType font embedded whole as a Type0 / CIDFontType2 font (Identity-H, a CIDToGIDMap
// and an identity ToUnicode CMap), so that every character of the basic plane shows and can be copied.
// Objects, in order: font file 1, CIDToGIDMap 2, FontDescriptor 3, CIDFontType2 4, ToUnicode 5, Type0 6,
// the N content streams, Pages, the N Page objects, Catalog, Info; every stream Flate-compressed at
// level 9. Pure apart from the final write; safe from any thread on different paths.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/ttf_font.h"

namespace zelpan::pdf_report {

// The ToUnicode CMap program: every 2-byte code maps to the code point of the same value.
std::string to_unicode_cmap();

// Backslashes doubled, then "(" and ")" escaped; nothing else changes.
std::string pdf_literal_escape(std::string_view s);

// A text string for the Info dictionary: "(literal)" for ASCII, else "<FEFF…>", UTF-16BE with its
// byte-order mark, which every viewer reads as Unicode.
std::string pdf_text_string(std::string_view s);

// The content of the /W array: the seven runs of Latin, Cyrillic, dashes, arrows, minus, superscripts and
// the numero sign (each width held between 200 and 1600), then every other code point in `used`. A code
// point in `used` always gets the font's own width, as the painter measured it, so glyphs neither gap
// nor overlap. `used` may be empty (no code point counts as used).
std::string cid_widths(const TTF& font, const std::vector<bool>& used);

// The whole file in memory. REQUIRES: at least one page.
std::string build_pdf(std::string_view title, const std::vector<std::string>& pages_content, const TTF& font,
                      const std::vector<bool>& used = {});

// build_pdf, then written to a temporary file beside `path` and renamed into place. Throws FileError
// when the file cannot be written; nothing is written when building fails. A stop asked for on `stop`
// before the rename ends the write with Cancelled and leaves nothing; kWriteStopPoint is the checkpoint at
// which the temporary file is written and not yet renamed.
inline constexpr std::string_view kWriteStopPoint = "pdf: written";
void make_pdf_file(const std::filesystem::path& path, std::string_view title,
                   const std::vector<std::string>& pages_content, const TTF& font, const std::vector<bool>& used = {},
                   const std::stop_token& stop = {});

}  // namespace zelpan::pdf_report
