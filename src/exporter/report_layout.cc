// The report's page layout, built on the painter's primitives.

#include <cmath>

#include "core/text.h"
#include "exporter/page_painter.h"

namespace zelpan::pdf_report {

namespace {

constexpr double kMargin = 28;       // left edge of title, meta line, context box and cards
constexpr double kTextLeft = 40;     // left edge of text inside the box and the cards
// Leaves kMargin free on both sides: 595.2756 - 56 = 539.2756.
constexpr double kContentW = A4_W - 56;
constexpr double kBottom = 38;       // no element comes closer to the bottom edge
constexpr double kHeaderH = 42;
constexpr double kFooterH = 24;
// 779.8898, which is 20 points under the lower edge of the header band.
constexpr double kPageTop = A4_H - 62;  // the cursor on a continuation page

// Card geometry: the title band above the first body line, the margin below the last one, the space
// kept under every card, and the line pitch of the body.
constexpr double kCardTop = 19;
constexpr double kCardBottom = 8;
constexpr double kCardGap = 6;
constexpr double kRowH = 10;

// Three rows give 19 + 30 + 8 = 57. Zero rows give 27, the fixed cost that block() subtracts when
// it works out how many rows fit.
double card_height(std::size_t rows) { return kCardTop + kRowH * static_cast<double>(rows) + kCardBottom; }

}  // namespace

// Later drawing covers earlier drawing, so the band comes first, then its grid, then the texts.
// Coordinates grow upwards from the bottom edge of the page.
void Canvas::header(std::string_view version) {
  rect(0, A4_H - kHeaderH, A4_W, kHeaderH, BRAND_DARK);
  for (int x = 0; x < static_cast<int>(A4_W); x += 32) line(x, A4_H - kHeaderH, x, A4_H, BAND_GRID, 0.25);
  // The casts cut the fractions off, so gy runs over 799, 815 and 831.
  for (int gy = static_cast<int>(A4_H - kHeaderH); gy < static_cast<int>(A4_H); gy += 16) {
    line(0, gy, A4_W, gy, BAND_GRID, 0.25);
  }
  text(kMargin, A4_H - 24, "ZELPAN-TRV · Инспектор изменений", 10.5, WHITE, true);
  text(A4_W - 104, A4_H - 24, "Версия " + std::string(version), 8.0, BAND_TEXT, false);
}

void Canvas::footer() {
  rect(0, 0, A4_W, kFooterH, BRAND_DARK);
  text(kMargin, 9, contact_line_, 7.5, BAND_TEXT, false);
  text(A4_W - 62, 9, "стр. " + std::to_string(page_no), 7.5, BAND_TEXT, false);
}

// The footer has to be added before the parts are joined, and before page_no grows, or the page
// would lack it or show the next number. On an empty canvas only the header is drawn and page_no
// stays as it is.
void Canvas::new_page(std::string_view version) {
  if (!parts.empty()) {
    footer();
    pages.push_back(join(parts, ""));
    parts.clear();
    ++page_no;
  }
  header(version);
  y = kPageTop;
}

void Canvas::ensure(double need_h, std::string_view version) {
  // A need that ends exactly at kBottom stays on the page. At most one break is made, whatever the
  // height asked for.
  if (y - need_h < kBottom) new_page(version);
}

void Canvas::h1(std::string_view s, std::string_view version) {
  ensure(34, version);
  text(kMargin, y, s, 15.0, TEXT, true);
  y -= 22;
}

void Canvas::meta_line(std::string_view s, std::string_view version) {
  const std::vector<std::string> lines = wrap(s, kContentW, 8.2);
  // Wrapping comes first because the need depends on the line count. The reserve exceeds the use:
  // two lines reserve 28 points and move the cursor by 23.
  ensure(11.0 * static_cast<double>(lines.size()) + 6, version);
  for (const std::string& l : lines) {
    text(kMargin, y, l, 8.2, MUTED, false);
    y -= 10;
  }
  y -= 3;
}

void Canvas::context_box(const std::vector<std::string>& lines, std::string_view version) {
  std::vector<std::string> texts;
  for (const std::string& l : lines) {
    std::string c = clean_text(l);
    if (!c.empty() && !line_is_empty_meta(c)) texts.push_back(std::move(c));
  }
  // Lines are filtered before measuring, so the box is sized by what is drawn; with nothing left
  // the cursor does not move.
  if (texts.empty()) return;
  const double h = 11.0 * static_cast<double>(texts.size()) + 14;
  ensure(h + 6, version);
  // The box reaches 8 points above the cursor. For three lines h is 47: baselines lie at y - 8, y
  // - 19 and y - 30, the lower edge at y - 39, and the cursor ends 16 points below that edge.
  rect(kMargin, y - h + 8, kContentW, h, LIGHT_BG, LINE, 0.5);
  double baseline = y - 8;
  for (const std::string& t : texts) {
    text(kTextLeft, baseline, t, 8.6, TEXT, false);
    baseline -= 11;
  }
  y -= h + 8;
}

// Draws rows first to first + count - 1 at the cursor without any page check; the caller must have
// made room and keep the range inside rows.
void Canvas::draw_card(std::string_view title_text, const std::vector<CardRow>& rows, std::size_t first,
                       std::size_t count, Rgb card_color, Rgb title_color) {
  const double h = card_height(count);
  const double top = y;
  rect(kMargin, top - h + 6, kContentW, h, CARD_BG, LINE, 0.55);
  // Drawn after the card's fill, which would otherwise hide the coloured strip.
  rect(kMargin, top - h + 6, 4, h, card_color);
  text(kTextLeft, top - 10, title_text, 9.2, title_color, true);
  double baseline = top - 24;
  for (std::size_t i = first; i < first + count; ++i) {
    // An empty row draws nothing but still uses its line pitch, in step with card_height().
    if (!rows[i].text.empty()) text(kTextLeft, baseline, rows[i].text, 8.3, rows[i].color, false);
    baseline -= kRowH;
  }
  y = top - h - 7;
}

void Canvas::block(std::string_view title_in, const std::vector<TextTag>& body_in, std::string_view version,
                   std::string_view risk_tag_in) {
  std::vector<TextTag> kept;
  for (const auto& [raw, tag] : collapse_area_pairs(body_in)) {
    const std::string c = clean_text(raw);
    if (c.empty() || line_is_empty_meta(c)) continue;
    kept.emplace_back(field_label_normalize(c), tag);
  }
  if (title_in.empty() && kept.empty()) return;

  const std::string card_title = clean_text(title_in);
  const std::string risk_tag = detect_risk_tag(card_title, risk_tag_in);
  const std::string block_tag = block_color_tag_from_title(card_title);
  Rgb card_color = BRAND_BLUE;
  // The block's colour goes before the risk colour, and blue remains when neither tag has one. The
  // title follows the card colour as soon as either tag is set.
  if (const Rgb* c = risk_color(block_tag)) card_color = *c;
  else if (const Rgb* r = risk_color(risk_tag)) card_color = *r;
  const Rgb title_color = (!risk_tag.empty() || !block_tag.empty()) ? card_color : TEXT;

  std::vector<CardRow> rows;
  for (const auto& [t, tag] : kept) {
    const Rgb* tc = risk_color(tag);
    const Rgb row_color = tc ? *tc : TEXT;
    const std::vector<std::string> wrapped = wrap(t, A4_W - 82, 8.3);
    // A text that wraps to nothing still takes one row.
    if (wrapped.empty()) rows.push_back(CardRow{{}, row_color});
    for (const std::string& w : wrapped) rows.push_back(CardRow{w, row_color});
  }

  const double h = card_height(rows.size());
  // A fresh page offers 741.8898 points, so up to 70 rows (727 + 6) stay in one piece and 71 rows
  // are split.
  if (h + kCardGap <= kPageTop - kBottom) {
    ensure(h + kCardGap, version);
    draw_card(card_title, rows, 0, rows.size(), card_color, title_color);
    return;
  }

  // Taller than a page: fill the rest of this page, then continue on the next ones with the title repeated.
  std::size_t next = 0;
  bool first_part = true;
  while (next < rows.size()) {
    const std::size_t remaining = rows.size() - next;
    double room = std::floor((y - kBottom - kCardGap - card_height(0)) / kRowH);
    // A negative room must not reach the unsigned cast. With the cursor at 300 the room is 22.9,
    // floored to 22 rows.
    std::size_t fit = room > 0 ? static_cast<std::size_t>(room) : 0;
    if (fit > remaining) fit = remaining;
    while (fit > 0 && y - (card_height(fit) + kCardGap) < kBottom) --fit;
    // Not even one row fits here. A fresh page takes 70, so the retry makes progress, and the
    // title stays unmarked because no part has been drawn yet.
    if (fit == 0) {
      new_page(version);
      continue;
    }
    const std::string part_title = first_part ? card_title : card_title + " (продолжение)";
    draw_card(part_title, rows, next, fit, card_color, title_color);
    next += fit;
    first_part = false;
    // No break after the last part, so the next element can share its page.
    if (next < rows.size()) new_page(version);
  }
}

// Closes the open page, which no later new_page() would do. Call it once, after the last element:
// parts is not cleared.
std::vector<std::string> Canvas::finish(std::string_view /*version*/) {
  footer();
  pages.push_back(join(parts, ""));
  return pages;
}

}  // namespace zelpan::pdf_report
