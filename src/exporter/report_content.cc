/*
 * Turns inspector chunks into report lines, and those lines into context strings and cards.
 * chunks_to_lines feeds segments through LineBuilder, which gathers text and one tag until a line
 * feed, a separator or the end, then cleans, filters and stores the pieces.
 * extract_title_and_blocks walks the lines once: a title line closes the current card and opens
 * the next, while other lines go to the open card, or to the context as long as none is open. The
 * order of the lines therefore decides where each one lands.
 */
#include "exporter/report_content.h"

#include <array>

#include "core/text.h"
#include "core/regex.h"
#include "exporter/report_palette.h"

namespace zelpan::pdf_report {

namespace {

// Tags that a line keeps once it has taken one of them.
constexpr std::array<std::string_view, 4> kStrongTags = {"risk_critical", "risk_high", "risk_medium",
                                                         "changed_new"};

// Lines that identify the item; they go to the context box, or stay in the card they appear in.
constexpr std::array<std::string_view, 10> kContextPrefixes = {
    "Статус:", "Марка:", "Наименование:", "Крепёж:", "Крепеж:", "Комплект:", "DP:", "Элемент:", "Чертёж:",
    "Чертеж:"};

// Openings of the whole-revision summary's sections, compared with the lower-cased line.
constexpr std::array<std::string_view, 9> kSummarySectionHeads = {
    "документация:", "масса:", "переработка:", "покрытие", "огнезащита", "количество:", "метизы:", "крепеж:",
    "крепёж:"};

// Built on the first call and reused afterwards. The mark after the number is required: "Блок 3 ·
// Масса" and "Блок 3-" match, a bare "Блок 3" does not.
const Regex& block_title_re() {
  static const Regex re("^(Блок" + std::string(kSpaceClass) + "+[0-9]+" + std::string(kSpaceClass) +
                            "*[·\\-]|Заключение\\b)",
                        Regex::kCaseless);
  return re;
}

bool is_strong(std::string_view tag) {
  for (std::string_view t : kStrongTags) {
    if (t == tag) return true;
  }
  return false;
}

bool is_colour_tag(std::string_view tag) { return risk_color(tag) != nullptr; }

// The text without its leading "▌" marks and white space.
std::string_view strip_bar_marks(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    // decode_utf8 moves next past one character; pos follows only when that character may be
    // skipped, so it stops at the first byte of the real text.
    const char32_t cp = decode_utf8(s, next);
    if (cp != U'\u258C' && !is_space(cp)) break;
    pos = next;
  }
  return trim(s.substr(pos));
}

// The pass that joins segments into display lines.
class LineBuilder {
 public:
  void add_segment(const InspectorSegment& seg) {
    const std::string tag = seg.tags.empty() ? std::string() : seg.tags.front();
    // Only the segment's first tag counts, and a tag without a palette colour is ignored. With
    // risk_info and then risk_high the line holds risk_high; a later detail_text no longer
    // replaces it.
    if (!tag.empty() && is_colour_tag(tag) && (buffer_tag_.empty() || !is_strong(buffer_tag_))) buffer_tag_ = tag;
    buffer_.append(seg.text);
    has_buffer_ = true;
    // The flush takes the whole buffer, including text behind the last line feed: "a\nb" followed
    // by "c" gives the lines a, b and c, not a and bc.
    if (seg.text.find('\n') != std::string::npos) flush();
  }

  void add_separator() {
    flush();
    lines_.push_back(InspectorLine{{}, {}, true});
  }

  void flush() {
    if (!has_buffer_) return;
    std::size_t start = 0;
    // For "ab\n" start goes 0, 3, 4: the piece at 3 is empty and dropped, and 4 ends the loop. All
    // pieces of one buffer share its tag.
    while (start <= buffer_.size()) {
      std::size_t lf = buffer_.find('\n', start);
      if (lf == std::string::npos) lf = buffer_.size();
      const std::string fragment = clean_text(std::string_view(buffer_).substr(start, lf - start));
      if (!fragment.empty() && !line_is_empty_meta(fragment)) {
        lines_.push_back(InspectorLine{field_label_normalize(fragment), buffer_tag_, false});
      }
      start = lf + 1;
    }
    buffer_.clear();
    has_buffer_ = false;
    buffer_tag_.clear();
  }

  std::vector<InspectorLine> take() {
    flush();
    std::vector<InspectorLine> out;
    // Starting as if a separator had just been stored drops leading ones. The lines are moved out
    // below, so take() is the builder's last call.
    bool prev_sep = true;
    for (auto& line : lines_) {
      if (line.sep) {
        if (prev_sep) continue;
        prev_sep = true;
      } else {
        prev_sep = false;
      }
      out.push_back(std::move(line));
    }
    while (!out.empty() && out.back().sep) out.pop_back();
    return out;
  }

 private:
  std::vector<InspectorLine> lines_;
  std::string buffer_;
  bool has_buffer_ = false;
  std::string buffer_tag_;
};

struct CardBuilder {
  std::vector<InspectorBlock> cards;
  std::optional<std::string> title;
  std::string risk_tag;
  std::vector<TextTag> body;

  void push() {
    // A title without a body still makes a card. With neither, nothing is stored, so the first
    // open() adds no blank card.
    if (title || !body.empty()) cards.push_back(InspectorBlock{title.value_or(std::string()), body, risk_tag});
    title.reset();
    risk_tag.clear();
    body.clear();
  }

  void open(std::string card_title, std::string card_risk_tag) {
    push();
    title = std::move(card_title);
    risk_tag = std::move(card_risk_tag);
  }
};

}  // namespace

std::vector<InspectorLine> chunks_to_lines(const std::vector<InspectorChunk>& chunks) {
  LineBuilder b;
  for (const InspectorChunk& chunk : chunks) {
    if (chunk.kind == InspectorChunk::Kind::kSep) {
      b.add_separator();
      continue;
    }
    for (const InspectorSegment& seg : chunk.segments) b.add_segment(seg);
  }
  return b.take();
}

std::pair<std::vector<std::string>, std::vector<InspectorBlock>> extract_title_and_blocks(
    const std::vector<InspectorLine>& lines) {
  std::vector<std::string> context;
  CardBuilder card;
  for (const InspectorLine& line : lines) {
    if (line.sep) continue;
    const std::string text = clean_text(line.text);
    if (text.empty() || line_is_empty_meta(text)) continue;
    const std::string risk_tag = detect_risk_tag(text, line.tag);

    bool context_prefixed = false;
    // Tested before the titles because "Крепеж:" and "Крепёж:" are also summary section heads once
    // lower-cased; checked later, such a line would open a card of its own.
    for (std::string_view p : kContextPrefixes) {
      if (starts_with(text, p)) {
        context_prefixed = true;
        break;
      }
    }
    if (context_prefixed) {
      if (card.title) card.body.emplace_back(text, line.tag);
      else context.push_back(text);
      continue;
    }

    if (looks_like_inspector_block_title(text)) {
      card.open(std::string(strip_bar_marks(text)), risk_tag);
      continue;
    }

    if (auto summary_title = summary_section_title(text)) {
      // Must be read before the title is moved into the card.
      const bool totals = *summary_title == "Итоги ревизии";
      card.open(std::move(*summary_title), risk_tag);
      // The totals title replaces the line's wording, so the line is kept as the first body row;
      // other sections already carry it as their title. The detected risk tag wins over the line's
      // own tag here, the reverse of ordinary body lines.
      if (totals) card.body.emplace_back(text, risk_tag.empty() ? line.tag : risk_tag);
      continue;
    }

    if (card.title) card.body.emplace_back(text, line.tag.empty() ? risk_tag : line.tag);
    else context.push_back(text);
  }
  // No title line follows the last card, so it is stored here.
  card.push();
  return {std::move(context), std::move(card.cards)};
}

std::optional<std::string> summary_section_title(std::string_view text) {
  const std::string s(trim(text));
  const std::string low = to_lower(s);
  if (starts_with(low, "статус по сверке ревизий")) return std::string("Итоги ревизии");
  for (std::string_view head : kSummarySectionHeads) {
    // Matched on the lower-cased copy but returned in its own case, trimmed. Heads without a colon
    // also accept running text such as "Покрытие изменено".
    if (starts_with(low, head)) return s;
  }
  return std::nullopt;
}

bool looks_like_inspector_block_title(std::string_view text) {
  const std::string s = from_u32(to_u32(strip_bar_marks(text)));
  const auto m = block_title_re().search(s);
  return m && m->begin == 0;
}

}  // namespace zelpan::pdf_report
