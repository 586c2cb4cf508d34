// The file panel at the top of the content area: a row per revision (caption, path entry, browse button,
// status label) and under them the compare and export buttons. Built once; afterwards the load commands
// set the paths and the status texts, the busy state the buttons' states, and the action buttons' own
// operations their captions and the compare button's command.
#include <algorithm>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/main_window.h"

namespace zelpan {

tk::Widget MainWindow::create_file_panel(const tk::Widget& parent) {
  namespace themed = tk::themed;
  tk::Interp& interp = root.interp();
  struct Row {
    std::string caption;
    std::shared_ptr<tk::Variable> path;
    std::function<void()> load;
    tk::Widget* browse;
    tk::Widget* status;
  };
  const std::vector<Row> rows = {
      {"Ревизия 01", file_path_rev01, guarded([](MainWindow& w) { w.load_rev01(); }), &rev01_browse_btn, &rev01_status},
      {"Ревизия 02", file_path_rev02, guarded([](MainWindow& w) { w.load_rev02(); }), &rev02_browse_btn, &rev02_status},
  };
  // The compare button runs the command of its mode at the moment of the click.
  const std::function<void()> compare = guarded([](MainWindow& w) { (w.*w._compare_button_command)(); });
  const std::function<void()> export_ = guarded([](MainWindow& w) { w.export_to_excel(); });
  _compare_button_command = &MainWindow::compare_revisions;

  if (_has_themed()) {
    const std::string transparent(themed::kTransparent);
    const themed::Frame box(parent, {.fill = PANEL, .border_width = 1, .border_color = BORDER, .corner_radius = 14});
    box.pack({{"-fill", "x"}, {"-pady", tk::list({0, 4})}});
    const themed::Frame inner(box, {.fill = transparent});
    inner.pack({{"-fill", "x"}, {"-padx", 14}, {"-pady", 10}});
    for (const Row& r : rows) {
      const themed::Frame row(inner, {.fill = transparent});
      row.pack({{"-fill", "x"}, {"-pady", 6}});
      // A label 90 pixels wide needs the drawn kind; filled in the row's own colour it looks transparent.
      // A fallback font wider than "Segoe UI" widens it rather than cut the caption.
      const tk::Obj caption_font = tk::font(interp, "Segoe UI", 11, {"bold"});
      const long long caption_width = interp.call({"font", "measure", caption_font, r.caption}).as_int() + 4;
      themed::Label(row, {.text = r.caption,
                          .text_color = "#FBF9F9",
                          .fill = themed::background_of(row),
                          .font = caption_font,
                          .width = static_cast<int>(std::max(90LL, caption_width)),
                          .anchor = "w"})
          .pack({{"-side", "left"}});
      _mk_entry(row, *r.path).pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}, {"-padx", 8}});
      *r.browse = _mk_button(row, "Обзор", r.load, {{"-width", 90}, {"-corner_radius", 10}});
      r.browse->pack({{"-side", "left"}, {"-padx", 8}});
      *r.status = themed::Label(row, {.text = "⏳ Не загружен", .text_color = MUTED});
      r.status->pack({{"-side", "left"}, {"-padx", 8}});
    }
    const themed::Frame buttons(inner, {.fill = transparent});
    buttons.pack({{"-fill", "x"}, {"-pady", tk::list({8, 0})}});
    // Two columns of equal weight: the buttons share the spare width equally.
    buttons.grid_columnconfigure(0, {{"-weight", 1}});
    buttons.grid_columnconfigure(1, {{"-weight", 1}});
    const themed::ButtonOptions action{.height = 40,
                                       .corner_radius = 16,
                                       .fill = ACCENT,
                                       .hover = ACCENT_HI,
                                       .text_color = "#FBF9F9",
                                       .font = tk::font(interp, "Segoe UI", 18, {"bold"}),
                                       .state = "disabled"};
    const themed::Button compare_button(buttons, "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄", compare, action);
    const themed::Button export_button(buttons, "↓   ЭКСПОРТ В EXCEL  ↓", export_, action);
    for (const themed::Button& b : {compare_button, export_button}) {
      _themed_buttons.insert_or_assign(b.path(), b);
      // Stretched by the grid, a button is drawn over its whole width.
      b.bind(
          "<Configure>",
          [b](tk::CallArgs& args) {
            b.resize(static_cast<int>(args.integer(0)), static_cast<int>(args.integer(1)));
            return tk::Flow::kContinue;
          },
          {"%w", "%h"});
    }
    compare_btn = compare_button;
    compare_btn.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", tk::list({0, 10})}});
    export_btn = export_button;
    export_btn.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ew"}});
    return box;
  }

  const tk::Widget box = parent.create("ttk::frame", {{"-padding", tk::list({10, 8})}}, "files");
  box.pack({{"-fill", "x"}, {"-pady", tk::list({0, 4})}});
  const tk::Widget inner = box.create("ttk::frame", {{"-padding", tk::list({0, 0, 8, 0})}}, "inner");
  inner.pack({{"-fill", "x"}});
  for (const Row& r : rows) {
    const tk::Widget row = inner.create("ttk::frame", {}, "row");
    row.pack({{"-fill", "x"}, {"-pady", 6}});
    row.create("ttk::label",
               {{"-text", r.caption + ":"}, {"-width", 12}, {"-font", tk::font(interp, "Arial", 10, {"bold"})}}, "cap")
        .pack({{"-side", "left"}});
    row.create("ttk::entry", {{"-textvariable", r.path->name()}, {"-width", 70}}, "path")
        .pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}, {"-padx", 5}});
    *r.browse = row.create("ttk::button", {{"-text", "Обзор..."}, {"-style", "Action.TButton"}}, "browse");
    r.browse->configure({{"-command", interp.add_command(r.load, r.browse->path())}});
    r.browse->pack({{"-side", "left"}, {"-padx", 5}});
    *r.status = row.create("ttk::label", {{"-text", "⏳ Не загружен"}}, "status");
    r.status->pack({{"-side", "left"}, {"-padx", 10}});
  }
  const tk::Widget buttons = inner.create("ttk::frame", {}, "buttons");
  buttons.pack({{"-fill", "x"}, {"-pady", tk::list({8, 0})}});
  compare_btn = buttons.create(
      "ttk::button", {{"-text", "СРАВНИТЬ РЕВИЗИИ"}, {"-style", "Compare.TButton"}, {"-state", "disabled"}}, "compare");
  compare_btn.configure({{"-command", interp.add_command(compare, compare_btn.path())}});
  compare_btn.pack();
  export_btn = buttons.create(
      "ttk::button", {{"-text", "ЭКСПОРТ В EXCEL"}, {"-style", "Action.TButton"}, {"-state", "disabled"}}, "export");
  export_btn.configure({{"-command", interp.add_command(export_, export_btn.path())}});
  export_btn.pack({{"-pady", 6}});
  items_count_label = buttons.create("ttk::label", {{"-text", ""}, {"-font", tk::font(interp, "Arial", 9)}}, "count");
  items_count_label.pack({{"-pady", 2}});
  return box;
}

}  // namespace zelpan
