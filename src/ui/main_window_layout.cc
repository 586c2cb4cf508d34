// The main grid of the root window: the content area (file panel, busy strip, results) over the totals bar,
// which shows the totals of the last comparison on the left and the footer on the right.
#include <algorithm>
#include <exception>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/main_window.h"
#include "ui/widget_factory.h"

namespace zelpan {

// Builds the two rows of the root's grid from top to bottom, each parent before its children, and
// branches on the themed flag wherever the two widget sets need different options. The content row
// gets the frames for the file panel, busy strip and results. The bar row gets the totals labels
// in its left column and the footer line with the legend in its right one. The finished bar's
// requested height then feeds the minimum window size, which _refresh_window_minsize works out
// later from an idle callback.
void MainWindow::create_widgets() {
  tk::Interp& interp = root.interp();
  const bool themed = _has_themed();
  try {
    // Row 0 takes the spare height and row 1, with weight 0, stays at its own height, so enlarging
    // the window enlarges the results and not the bar. A Tcl error here costs the stretching but
    // does not stop the build.
    root.grid_columnconfigure(0, {{"-weight", 1}});
    root.grid_rowconfigure(0, {{"-weight", 1}});
    root.grid_rowconfigure(1, {{"-weight", 0}});
  } catch (const tk::TclError&) {
  }

  tk::Widget main_frame;
  if (themed) {
    main_frame = tk::themed::Frame(root, {.fill = std::string(tk::themed::kTransparent)});
    main_frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 14}, {"-pady", tk::list({8, 10})}});
  } else {
    main_frame = root.create("ttk::frame", {{"-padding", 10}}, "main");
    main_frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  }

  create_file_panel(main_frame);
  _create_busy_indicator(main_frame);
  result_frame = themed ? tk::Widget(tk::themed::Frame(main_frame, {.fill = std::string(tk::themed::kTransparent)}))
                        : main_frame.create("ttk::frame", {}, "results");
  // Expanding in both directions hands the results the space that the other content packed into
  // the main frame leaves over.
  result_frame.pack({{"-fill", "both"}, {"-expand", true}});
  _init_results_shell();

  // Totals bar: the themed one keeps its 68 pixels whatever its content asks; the plain one follows it.
  if (themed) {
    totals_bar = tk::themed::Frame(root, {.fill = CARD, .corner_radius = 0, .height = 68});
    totals_bar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
    totals_bar.grid_columnconfigure(0, {{"-weight", 1}});
    totals_bar.grid_rowconfigure(0, {{"-weight", 1}});
    try {
      // A grid container normally shrinks or grows to fit its children. Turning propagation off
      // makes the frame's own height count, and that is also the height the minimum-size
      // calculation reads back.
      totals_bar.grid_propagate(false);
    } catch (const tk::TclError&) {
    }
    footer_grid = tk::themed::Frame(totals_bar, {.fill = std::string(tk::themed::kTransparent), .height = 58});
    footer_grid.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 16}, {"-pady", 6}});
    footer_grid.grid_columnconfigure(0, {{"-weight", 1}});
    // Column 0 has the weight, so the totals text absorbs width changes, while the right column
    // keeps at least 470 for the footer line and legend.
    footer_grid.grid_columnconfigure(1, {{"-weight", 0}, {"-minsize", 470}});
    footer_grid.grid_rowconfigure(0, {{"-weight", 0}, {"-minsize", 26}});
    footer_grid.grid_rowconfigure(1, {{"-weight", 0}, {"-minsize", 20}});
    totals_label = tk::themed::Label(footer_grid, {.text = "",
                                                   .text_color = FG,
                                                   .font = tk::font(interp, "Segoe UI", 14, {"bold"}),
                                                   .anchor = "w"});
    // Sticking to the bottom of row 0, with the counts stuck to the top of row 1, keeps the two
    // lines together even when the rows grow taller than their texts.
    totals_label.grid({{"-row", 0},
                       {"-column", 0},
                       {"-sticky", "sw"},
                       {"-padx", tk::list({0, 12})},
                       {"-pady", tk::list({0, 4})}});
    counts_label = tk::themed::Label(footer_grid, {.text = "",
                                                   .text_color = FG,
                                                   .font = tk::font(interp, "Segoe UI", 11),
                                                   .justify = "left",
                                                   .anchor = "w"});
    counts_label.grid({{"-row", 1},
                       {"-column", 0},
                       {"-sticky", "nw"},
                       {"-padx", tk::list({0, 12})},
                       {"-pady", tk::list({0, 1})}});
  } else {
    totals_bar = root.create("ttk::frame", {{"-padding", tk::list({14, 7, 14, 7})}}, "totals");
    totals_bar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}});
    totals_bar.grid_columnconfigure(0, {{"-weight", 1}});
    footer_grid = totals_bar.create("ttk::frame", {}, "footer");
    footer_grid.pack({{"-fill", "x"}});
    footer_grid.grid_columnconfigure(0, {{"-weight", 1}});
    footer_grid.grid_columnconfigure(1, {{"-weight", 0}, {"-minsize", 420}});
    // The row minimums hold the bar open while both labels are still empty: 24 + 20 plus the bar's
    // vertical padding of 7 + 7 gives at least 58 pixels.
    footer_grid.grid_rowconfigure(0, {{"-weight", 0}, {"-minsize", 24}});
    footer_grid.grid_rowconfigure(1, {{"-weight", 0}, {"-minsize", 20}});
    totals_label = footer_grid.create(
        "ttk::label", {{"-text", ""}, {"-style", "Kpi.TLabel"}, {"-font", tk::font(interp, "Arial", 14, {"bold"})}},
        "totals");
    totals_label.grid({{"-row", 0},
                       {"-column", 0},
                       {"-sticky", "sw"},
                       {"-padx", tk::list({0, 10})},
                       {"-pady", tk::list({0, 4})}});
    counts_label = footer_grid.create(
        "ttk::label", {{"-text", ""}, {"-style", "TLabel"}, {"-font", tk::font(interp, "Arial", 11)}}, "counts");
    counts_label.grid({{"-row", 1},
                       {"-column", 0},
                       {"-sticky", "nw"},
                       {"-padx", tk::list({0, 10})},
                       {"-pady", tk::list({0, 1})}});
  }

  // The footer line reads, at the right edge: version • web site • support, with the legend under it.
  const WidgetFactory& make = widget_factory(widget_set);
  footer_right = make.frame(footer_grid);
  // Spanning both rows lets the footer line and legend share the height of the two text lines,
  // rather than stretching the first row and pushing the counts down.
  footer_right.grid({{"-row", 0}, {"-column", 1}, {"-rowspan", 2}, {"-sticky", "ne"}});
  footer_topline = make.frame(footer_right);
  footer_topline.pack({{"-anchor", "e"}, {"-pady", tk::list({0, 1})}});
  footer_legend_host = themed ? tk::Widget(tk::themed::Frame(
                                    footer_right, {.fill = std::string(tk::themed::kTransparent), .height = 18}))
                              : make.frame(footer_right);
  footer_legend_host.pack({{"-anchor", "e"}, {"-pady", tk::list({4, 0})}});

  const std::string anchor = themed ? "e" : "";
  const std::string justify = themed ? "right" : "";
  // Creates a label in the footer line without placing it. Packing is left to the loop below,
  // which decides which labels appear.
  auto footer_label = [&](std::string text, std::string colour, std::vector<std::string_view> styles,
                          std::string cursor) {
    const tk::Widget label = make.label(footer_topline, {.text = std::move(text),
                                                         .colour = std::move(colour),
                                                         .size = 11,
                                                         .styles = std::move(styles),
                                                         .anchor = anchor,
                                                         .justify = justify,
                                                         .cursor = std::move(cursor)});
    return label;
  };
  version_label = footer_label("Версия " + app_version, "#8DA3C7", {"bold"}, "");
  footer_site_sep = footer_label(" • ", "#8DA3C7", {}, "");
  // The link and its separator are created even when no site is set, so the click binding below
  // has an existing widget to attach to.
  footer_site_link = footer_label(_website_domain(contact_settings.website), "#5B9BD5", {"underline"}, "hand2");
  footer_support_sep = footer_label(" • ", "#8DA3C7", {}, "");
  footer_support_link = footer_label("Поддержка", "#BFD0EA", {"underline"}, "hand2");
  // Without a web-site setting its link and separator stay out of the line.
  const bool has_site = _website_link(contact_settings.website).has_value();
  // Packing to the left in list order gives the reading order. Widgets are matched by their Tk
  // path; with no site the line reads version, one separator, support.
  for (const tk::Widget& label : {version_label, footer_site_sep, footer_site_link, footer_support_sep,
                                  footer_support_link}) {
    if (!has_site && (label.path() == footer_site_sep.path() || label.path() == footer_site_link.path())) continue;
    label.pack({{"-side", "left"}, {"-anchor", "e"}});
  }
  // The handler receives the window as an argument from the guard and captures nothing itself.
  footer_site_link.bind(
      "<Button-1>", guarded_handler([](MainWindow& w, tk::CallArgs&) { return w._open_program_website(); }), {}, true);
  footer_support_link.bind(
      "<Button-1>", guarded_handler([](MainWindow& w, tk::CallArgs&) { return w.open_support_window(); }), {}, true);

  // The legend builder must belong to the same widget set as its host, so this test has to agree
  // with the one that created the host.
  if (themed) {
    _build_footer_legend_themed(footer_legend_host, true);
  } else {
    _build_footer_legend_plain(footer_legend_host, true);
  }

  try {
    // Deferred to idle time so that the calling code can finish first and the bar's requested
    // height can be measured. If scheduling fails, the window merely goes without this adjustment.
    interp.after_idle(guarded([](MainWindow& w) { w._refresh_window_minsize(); }));
  } catch (const std::exception&) {
  }
}

void MainWindow::_refresh_window_minsize() {
  tk::Interp& interp = root.interp();
  try {
    // Geometry requests are computed in idle tasks, so without this call the height read below
    // could be out of date. A failure leaves the stored minimum as it was.
    interp.update_idletasks();
  } catch (const std::exception&) {
    return;
  }
  // The idle tasks just run may have destroyed the window, so its existence is checked after them
  // and not before.
  if (!root.exists()) return;
  const auto [base_w, base_h] = _window_minsize;
  try {
    long long footer_h = 0;
    // With no bar the height stays 0, and 0 + 520 is below the initial 820, so the base height
    // wins.
    if (!totals_bar.empty() && totals_bar.exists()) footer_h = totals_bar.winfo("reqheight");
    // The minimum can grow but not shrink, because the result is stored as the next call's base.
    // From 820, a bar of 68 gives 588 and changes nothing; a bar of 320 gives 840 and raises it.
    const int min_h = std::max(base_h, static_cast<int>(footer_h) + 520);
    // Stored before it is applied, so the raised value is kept even if the window refuses it now.
    _window_minsize = {base_w, min_h};
    root.minsize(base_w, min_h);
  } catch (const std::exception&) {
  }
}

}  // namespace zelpan
