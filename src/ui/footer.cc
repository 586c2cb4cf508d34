#include "ui/footer.h"

#include <string>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/support_window.h"
#include "ui/widget_factory.h"
#include "view/contact_links.h"

namespace zelpan {

// The legend of the five impact blocks in the footer.
const std::vector<Footer::LegendRow> Footer::_LEGEND_DATA = {
    {"1", "Документация", "#8B9BB4", "DP, марка, чертёж, кол-во"},
    {"2", "Масса", "#5B9BD5", "вес нетто / сварки / итого"},
    {"3", "Переработка", "#E05252", "профиль, габарит, длина"},
    {"4", "Покрытие", "#D98C3B", "ЛКП, АКЗ, RAL, площади"},
    {"5", "Огнезащита", "#C9B44C", "предел, ОГЗ, грунт"},
};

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
      totals_bar_.grid_propagate(false);
    } catch (const tk::TclError&) {
    }
    footer_grid_ = tk::themed::Frame(totals_bar_, {.fill = std::string(tk::themed::kTransparent), .height = 58});
    footer_grid_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 16}, {"-pady", 6}});
    footer_grid_.grid_columnconfigure(0, {{"-weight", 1}});
    footer_grid_.grid_columnconfigure(1, {{"-weight", 0}, {"-minsize", 470}});
    footer_grid_.grid_rowconfigure(0, {{"-weight", 0}, {"-minsize", 26}});
    footer_grid_.grid_rowconfigure(1, {{"-weight", 0}, {"-minsize", 20}});
    totals_label_ = tk::themed::Label(footer_grid_, {.text = "",
                                                   .text_color = p.FG,
                                                   .font = tk::font(interp, "Segoe UI", 14, {"bold"}),
                                                   .anchor = "w"});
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
}

void Footer::_build_footer_legend_themed(const tk::Widget& parent, bool compact) {
  tk::Interp& interp = ctx_.interp();
  const int size = compact ? 9 : 11;
  for (const LegendRow& row : _LEGEND_DATA) {
    const tk::themed::Frame item(parent, {.fill = std::string(tk::themed::kTransparent)});
    item.pack({{"-side", "left"}, {"-padx", tk::list({10, 0})}});
    tk::themed::Frame(item, {.fill = std::string(row.colour), .corner_radius = 2, .width = 12, .height = 4})
        .pack({{"-side", "left"}, {"-padx", tk::list({0, 4})}});
    tk::themed::Label(item, {.text = std::string(row.name), .text_color = "#BFD0EA", .font = tk::font(interp, "Segoe UI", size)})
        .pack({{"-side", "left"}});
  }
}

void Footer::_build_footer_legend_plain(const tk::Widget& parent, bool compact) {
  tk::Interp& interp = ctx_.interp();
  const int size = compact ? 9 : 10;
  for (const LegendRow& row : _LEGEND_DATA) {
    const tk::Widget item = parent.create("ttk::frame", {}, "item");
    item.pack({{"-side", "left"}, {"-padx", tk::list({10, 0})}});
    item.create("frame", {{"-bg", row.colour}, {"-width", 12}, {"-height", 4}}, "bar")
        .pack({{"-side", "left"}, {"-padx", tk::list({0, 4})}});
    item.create("ttk::label", {{"-text", row.name}, {"-font", tk::font(interp, "Arial", size)}}, "name")
        .pack({{"-side", "left"}});
  }
}

}  // namespace zelpan
