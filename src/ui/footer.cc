/*
 * Lays out the bar at the bottom of the window: totals and item counts at the left, and at the
 * right the version, web-site and support line with the colour legend. create_totals_bar builds
 * the widgets from the themed or the plain set and ties _fit_footer to size changes. _fit_footer
 * measures the texts and picks one of three layouts, and _arrange moves the existing widgets into
 * it without creating new ones. set_results_bars puts in new texts and fits again, since a longer
 * total can need another layout at the same width. The layout in force is kept in arrangement_ and
 * totals_wrap_, so widgets move only when it changes.
 */
#include "ui/footer.h"

#include <algorithm>
#include <exception>
#include <string>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/support_window.h"
#include "ui/widget_factory.h"
#include "view/contact_links.h"
#include "view/inspector_palette.h"

namespace zelpan {

Footer::Footer(WindowContext& ctx, SupportWindow& support) : ctx_(ctx), support_(support) {}

void Footer::create_totals_bar() {
  const tk::Window& root = ctx_.root();
  tk::Interp& interp = ctx_.interp();
  const Palette& p = ctx_.palette();
  const bool themed = ctx_._has_themed();
  // Totals bar: the themed one keeps its 68 pixels whatever its content asks; the plain one follows it.
  if (themed) {
    totals_bar_ = tk::themed::Frame(root, {.fill = p.CARD, .corner_radius = 0, .height = 68});
    totals_bar_.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
    totals_bar_.grid_columnconfigure(0, {{"-weight", 1}});
    totals_bar_.grid_rowconfigure(0, {{"-weight", 1}});
    try {
      // Stops the bar from taking its size from its content, which is what makes the requested
      // height of 68 hold. If Tk refuses, the error is ignored and the bar follows its content.
      totals_bar_.grid_propagate(false);
    } catch (const tk::TclError&) {
    }
    footer_grid_ = tk::themed::Frame(totals_bar_, {.fill = std::string(tk::themed::kTransparent), .height = 58});
    footer_grid_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 16}, {"-pady", 6}});
    footer_grid_.grid_columnconfigure(0, {{"-weight", 1}});
    // Column 0 has the only weight and takes what the right block leaves. In a grid 1000 pixels
    // wide it gets 530, as long as that block needs no more than its 470.
    footer_grid_.grid_columnconfigure(1, {{"-weight", 0}, {"-minsize", 470}});
    footer_grid_.grid_rowconfigure(0, {{"-weight", 0}, {"-minsize", 26}});
    footer_grid_.grid_rowconfigure(1, {{"-weight", 0}, {"-minsize", 20}});
    totals_label_ = tk::themed::Label(footer_grid_, {.text = "",
                                                   .text_color = p.FG,
                                                   .font = tk::font(interp, "Segoe UI", 14, {"bold"}),
                                                   .anchor = "w"});
    // The totals sit at the bottom of their row and the counts at the top of the next one, so the
    // two lines stay close together even if the rows grow.
    totals_label_.grid({{"-row", 0},
                       {"-column", 0},
                       {"-sticky", "sw"},
                       {"-padx", tk::list({0, 12})},
                       {"-pady", tk::list({0, 4})}});
    counts_label_ = tk::themed::Label(footer_grid_, {.text = "",
                                                   .text_color = p.FG,
                                                   .font = tk::font(interp, "Segoe UI", 11),
                                                   .justify = "left",
                                                   .anchor = "w"});
    counts_label_.grid({{"-row", 1},
                       {"-column", 0},
                       {"-sticky", "nw"},
                       {"-padx", tk::list({0, 12})},
                       {"-pady", tk::list({0, 1})}});
  } else {
    totals_bar_ = root.create("ttk::frame", {{"-padding", tk::list({14, 7, 14, 7})}}, "totals");
    totals_bar_.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
    totals_bar_.grid_columnconfigure(0, {{"-weight", 1}});
    footer_grid_ = totals_bar_.create("ttk::frame", {}, "footer");
    footer_grid_.pack({{"-fill", "x"}});
    footer_grid_.grid_columnconfigure(0, {{"-weight", 1}});
    footer_grid_.grid_columnconfigure(1, {{"-weight", 0}, {"-minsize", 420}});
    footer_grid_.grid_rowconfigure(0, {{"-weight", 0}, {"-minsize", 24}});
    footer_grid_.grid_rowconfigure(1, {{"-weight", 0}, {"-minsize", 20}});
    totals_label_ = footer_grid_.create(
        "ttk::label", {{"-text", ""}, {"-style", "Kpi.TLabel"}, {"-font", tk::font(interp, "Arial", 14, {"bold"})}},
        "totals");
    totals_label_.grid({{"-row", 0},
                       {"-column", 0},
                       {"-sticky", "sw"},
                       {"-padx", tk::list({0, 10})},
                       {"-pady", tk::list({0, 4})}});
    counts_label_ = footer_grid_.create(
        "ttk::label", {{"-text", ""}, {"-style", "TLabel"}, {"-font", tk::font(interp, "Arial", 11)}}, "counts");
    counts_label_.grid({{"-row", 1},
                       {"-column", 0},
                       {"-sticky", "nw"},
                       {"-padx", tk::list({0, 10})},
                       {"-pady", tk::list({0, 1})}});
  }

  // The footer line reads, at the right edge: version • web site • support, with the legend under it.
  const WidgetFactory& make = widget_factory(ctx_.widget_set());
  footer_right_ = make.frame(footer_grid_);
  // The same place that _arrange gives this frame for kSideBySide. The other layouts move the
  // frame as a whole, with the footer line and the legend inside it.
  footer_right_.grid({{"-row", 0}, {"-column", 1}, {"-rowspan", 2}, {"-sticky", "ne"}});
  footer_topline_ = make.frame(footer_right_);
  footer_topline_.pack({{"-anchor", "e"}, {"-pady", tk::list({0, 1})}});
  footer_legend_host_ = themed ? tk::Widget(tk::themed::Frame(
                                    footer_right_, {.fill = std::string(tk::themed::kTransparent), .height = 18}))
                              : make.frame(footer_right_);
  footer_legend_host_.pack({{"-anchor", "e"}, {"-pady", tk::list({4, 0})}});

  const std::string anchor = themed ? "e" : "";
  const std::string justify = themed ? "right" : "";
  auto footer_label = [&](std::string text, std::string colour, std::vector<std::string_view> styles,
                          std::string cursor) {
    // The label is only created here. Packing is left to the loop below, which decides what
    // appears in the line.
    const tk::Widget label = make.label(footer_topline_, {.text = std::move(text),
                                                         .colour = std::move(colour),
                                                         .size = 11,
                                                         .styles = std::move(styles),
                                                         .anchor = anchor,
                                                         .justify = justify,
                                                         .cursor = std::move(cursor)});
    return label;
  };
  version_label_ = footer_label("Версия " + ctx_.app_version(), "#8DA3C7", {"bold"}, "");
  footer_site_sep_ = footer_label(" • ", "#8DA3C7", {}, "");
  footer_site_link_ = footer_label(_website_domain(ctx_.contact_settings().website), "#5B9BD5", {"underline"}, "hand2");
  footer_support_sep_ = footer_label(" • ", "#8DA3C7", {}, "");
  footer_support_link_ = footer_label("Поддержка", "#BFD0EA", {"underline"}, "hand2");
  // Without a web-site setting its link and separator stay out of the line.
  const bool has_site = _website_link(ctx_.contact_settings().website).has_value();
  for (const tk::Widget& label : {version_label_, footer_site_sep_, footer_site_link_, footer_support_sep_,
                                  footer_support_link_}) {
    // Without a site the line reads version, one separator, support. The skipped labels still
    // exist, unpacked and invisible, so their handles and the binding below need no special case.
    // They are recognised by path because the loop works on copies.
    if (!has_site && (label.path() == footer_site_sep_.path() || label.path() == footer_site_link_.path())) continue;
    label.pack({{"-side", "left"}, {"-anchor", "e"}});
  }
  footer_site_link_.bind(
      "<Button-1>", ctx_.guarded_handler([this](tk::CallArgs&) { return support_._open_program_website(); }), {}, true);
  footer_support_link_.bind(
      "<Button-1>", ctx_.guarded_handler([this](tk::CallArgs&) { return support_.open_support_window(); }), {}, true);

  if (themed) {
    _build_footer_legend_themed(footer_legend_host_, true);
  } else {
    _build_footer_legend_plain(footer_legend_host_, true);
  }
  // Runs whenever the grid changes size, the first real layout included, so the arrangement
  // follows the window's width without anyone calling it.
  footer_grid_.bind("<Configure>", ctx_.guarded_handler([this](tk::CallArgs&) {
    _fit_footer();
    return tk::Flow::kContinue;
  }), {}, true);
}

void Footer::_fit_footer() {
  const long long avail = footer_grid_.winfo("width");
  if (avail <= 1) return;  // not laid out yet
  tk::Interp& interp = ctx_.interp();
  // Natural widths, measured rather than asked of the widgets: a wrapped line asks for less.
  const std::string totals = tk::option_text(totals_label_, "-text");
  // Four pixels are added to the measured text. An empty total counts as 0, so before the first
  // comparison only the right block decides the layout.
  const long long totals_w =
      totals.empty() ? 0 : tk::measure_text(interp, totals_label_.cget("-font"), totals) + 4;
  const long long counts_w = counts_label_.winfo("reqwidth");
  const long long topline_w = footer_topline_.winfo("reqwidth");
  const long long legend_w = footer_legend_host_.winfo("reqwidth");
  // Also the left padding that _arrange puts before the footer line when the legend stands beside
  // it. The two have to change together, or the fit test no longer matches the layout.
  constexpr long long kGap = 16;
  Arrangement arrangement = Arrangement::kLegendUnder;
  if (totals_w + kGap + std::max(topline_w, legend_w) <= avail) {
    arrangement = Arrangement::kSideBySide;
  } else if (counts_w + kGap + topline_w + kGap + legend_w <= avail) {
    arrangement = Arrangement::kLegendBeside;
  }
  // Outside the side-by-side layout the totals have the whole width. A total of 1000 pixels in a
  // grid of 800 wraps at 800; one that fits gets 0, which to Tk means no wrapping.
  const long long wrap = arrangement != Arrangement::kSideBySide && totals_w > avail ? avail : 0;
  // Most size changes leave both values alone and move nothing. While the totals are wrapped, the
  // wrap width equals the grid's width, so each new width does arrange again.
  if (arrangement != arrangement_ || wrap != totals_wrap_) _arrange(arrangement, wrap);
}

void Footer::_arrange(Arrangement arrangement, long long wrap) {
  // Stored before any widget moves. A size event caused by the moves then compares with the new
  // layout and, at an unchanged width, finds nothing to do.
  arrangement_ = arrangement;
  totals_wrap_ = wrap;
  tk::set_option_quietly(totals_label_, "-wraplength", wrap);
  const bool side = arrangement == Arrangement::kSideBySide;
  // Only the cell and the span are given: grid keeps the former values of options left out, so the
  // -sticky and padding from create_totals_bar stay in force.
  totals_label_.grid({{"-row", 0}, {"-column", 0}, {"-columnspan", side ? 1 : 2}});
  counts_label_.grid({{"-row", 1}, {"-column", 0}});
  switch (arrangement) {
    case Arrangement::kSideBySide:
      // Each case names all five options because grid would otherwise keep the old ones. Without
      // -rowspan 1 in the next case, a block coming from the side-by-side layout would still span
      // two rows.
      footer_right_.grid({{"-row", 0}, {"-column", 1}, {"-rowspan", 2}, {"-columnspan", 1}, {"-sticky", "ne"}});
      break;
    case Arrangement::kLegendBeside:
      footer_right_.grid({{"-row", 1}, {"-column", 1}, {"-rowspan", 1}, {"-columnspan", 1}, {"-sticky", "e"}});
      break;
    case Arrangement::kLegendUnder:
      // Row 2 is used by this layout alone. The block gets a line of its own across both columns,
      // at the right edge below the counts.
      footer_right_.grid({{"-row", 2}, {"-column", 0}, {"-rowspan", 1}, {"-columnspan", 2}, {"-sticky", "e"}});
      break;
  }
  // On one line the legend comes first and the footer line ends the bar, as it ends the right block.
  if (arrangement == Arrangement::kLegendBeside) {
    footer_legend_host_.pack({{"-side", "left"}, {"-anchor", "e"}, {"-pady", 0}});
    // The packing order decides who stands left, and -after fixes it whatever order an earlier
    // layout left behind.
    footer_topline_.pack({{"-side", "left"}, {"-anchor", "e"}, {"-padx", tk::list({16, 0})}, {"-pady", 0},
                          {"-after", footer_legend_host_.path()}});
  } else {
    // The zero -padx takes back the 16 pixels of the one-line layout, since pack too keeps options
    // that are not named. The vertical paddings return to the values from create_totals_bar.
    footer_topline_.pack({{"-side", "top"}, {"-anchor", "e"}, {"-padx", 0}, {"-pady", tk::list({0, 1})}});
    footer_legend_host_.pack({{"-side", "top"}, {"-anchor", "e"}, {"-pady", tk::list({4, 0})},
                              {"-after", footer_topline_.path()}});
  }
  // The themed bar keeps its height unless the texts need more.
  if (ctx_._has_themed()) {
    // Tk works out requested sizes when it is idle. Without this call the height read next could
    // still be that of the layout just left.
    ctx_.interp().update_idletasks();
    // The 12 are the grid's padding, 6 pixels above and 6 below. A content height of 50 needs 62,
    // so the bar stays at 68; a content height of 80, as with a wrapped total, makes it 92.
    const long long need = footer_grid_.winfo("reqheight") + 12;
    tk::set_option_quietly(totals_bar_, "-height", std::max<long long>(68, need));
  }
}

tk::Widget Footer::_build_footer_legend_themed(const tk::Widget& parent, bool /*compact*/) {
  namespace themed = tk::themed;
  const std::string transparent(themed::kTransparent);
  const LegendMetrics& m = kLegendThemed;
  const themed::Frame legend(parent, {.fill = transparent});
  legend.pack({{"-anchor", "e"}});
  for (const ImpactBlockLegendEntry& row : _LEGEND_DATA) {
    const themed::Frame item(legend, {.fill = transparent});
    // Padding goes on the left side only, so items are spaced apart while the last one ends flush
    // with the right edge.
    item.pack({{"-side", "left"}, {"-padx", tk::list({m.item_pad_left, 0})}});
    // The colour mark is an empty Tk frame, which keeps the size it asks for. With border and
    // highlight at 0, the whole of that size shows the entry's colour.
    item.create("frame", {{"-width", m.bar_width}, {"-height", m.bar_height}, {"-bg", row.colour}, {"-bd", 0},
                          {"-highlightthickness", 0}},
                "bar")
        .pack({{"-side", "left"}, {"-padx", tk::list({0, m.gap_after_bar})}});
    themed::Label(item, {.text = legend_label_text(row),
                         .text_color = std::string(row.colour),
                         .font = tk::font(ctx_.interp(), m.label_font.family, m.label_font.size, {"bold"}),
                         .anchor = "w"})
        .pack({{"-side", "left"}});
  }
  return legend;
}

// Builds the same row as the themed legend from ttk widgets, with sizes and font taken from
// kLegendPlain. The entries come from the same table, so both sets show the same texts and colours
// in the same order.
tk::Widget Footer::_build_footer_legend_plain(const tk::Widget& parent, bool /*compact*/) {
  const LegendMetrics& m = kLegendPlain;
  const tk::Widget legend = parent.create("ttk::frame", {}, "legend");
  legend.pack({{"-anchor", "e"}});
  for (const ImpactBlockLegendEntry& row : _LEGEND_DATA) {
    const tk::Widget item = legend.create("ttk::frame", {}, "item");
    item.pack({{"-side", "left"}, {"-padx", tk::list({m.item_pad_left, 0})}});
    item.create("frame", {{"-width", m.bar_width}, {"-height", m.bar_height}, {"-bg", row.colour}, {"-bd", 0},
                          {"-highlightthickness", 0}},
                "bar")
        .pack({{"-side", "left"}, {"-padx", tk::list({0, m.gap_after_bar})}});
    item.create("ttk::label", {{"-text", legend_label_text(row)},
                               {"-font", tk::font(ctx_.interp(), m.label_font.family, m.label_font.size, {"bold"})},
                               {"-foreground", row.colour}},
                "name")
        .pack({{"-side", "left"}});
  }
  return legend;
}

void Footer::set_results_bars(std::string_view totals, std::string_view totals_colour, std::string_view counts) {
  // The texts go in before the fit because _fit_footer reads the totals back from the label. In
  // the opposite order the bar would be arranged for the previous result.
  tk::set_option_quietly(totals_label_, "-text", totals);
  tk::set_option_quietly(totals_label_, "-foreground", totals_colour);
  tk::set_option_quietly(counts_label_, "-text", counts);
  try {
    _fit_footer();
  } catch (const std::exception&) {
    // Cosmetic: the bar keeps its arrangement.
  }
}

}  // namespace zelpan
