// The stretching lower region of the window: a horizontal split pane with the monitor's two tables on the
// left and, on the right, the filters, the search field and the change inspector. The shell owns the
// filter variables (both table modes share them) and the current table mode.
#include <exception>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

// Captions of the status check boxes.
std::string_view status_caption(std::string_view code) {
  if (code == "changed") return "Изменено";
  if (code == "added") return "Добавлено";
  if (code == "removed") return "Удалено";
  return "Без изменений";
}

// Adds a pane with a minimum width; a pane that refuses the minimum takes its weight alone.
void add_pane(const tk::Widget& paned, const tk::Widget& pane, int weight, int min_width) {
  if (paned.interp().try_call({paned.path(), "add", pane.path(), "-weight", weight, "-minsize", min_width})) return;
  paned.call("add", {pane.path(), "-weight", weight});
}

}  // namespace

void MainWindow::_init_results_shell() {
  tk::Interp& interp = root.interp();
  _current_mode = "control";
  _flt_status = std::make_shared<tk::Variable>(interp, "all");
  _flt_search = std::make_shared<tk::Variable>(interp, "");
  _flt_only_weight = std::make_shared<tk::Variable>(interp, "0");
  _status_filter_codes = {"changed", "added", "removed", "unchanged"};
  _flt_status_vars.clear();
  for (const std::string& code : _status_filter_codes) {
    _flt_status_vars[code] = std::make_shared<tk::Variable>(interp, "0");
  }
  // _trees, _tab_state and _visible_rows keep their entries: the new table pair overwrites them.
  _results_control_widgets.clear();
  _filter_render_in_progress = false;

  if (_has_themed()) {
    _init_results_shell_themed();
  } else {
    _init_results_shell_plain();
  }
  _ui_rows.clear();
  _apply_filters(_current_mode, nullptr, true);
  try {
    interp.after(0, guarded([](MainWindow& w) { w._show_precompare_guide(std::nullopt, true); }));
  } catch (const std::exception&) {
  }
}

void MainWindow::_init_results_shell_themed() {
  namespace themed = tk::themed;
  tk::Interp& interp = root.interp();
  const std::string transparent(themed::kTransparent);

  const themed::Frame outer(result_frame, {.fill = BG, .corner_radius = 0});
  outer.pack({{"-fill", "both"}, {"-expand", true}});
  _results_paned = outer.create("ttk::panedwindow", {{"-orient", "horizontal"}, {"-style", "TPanedwindow"}}, "pane");
  _results_paned.pack({{"-fill", "both"}, {"-expand", true}});

  const themed::Frame left(_results_paned, {.fill = PANEL, .border_width = 1, .border_color = BORDER, .corner_radius = 14});
  left.grid_rowconfigure(0, {{"-weight", 1}});
  left.grid_columnconfigure(0, {{"-weight", 1}});
  _left_card = left;
  const themed::Frame right(_results_paned, {.fill = CARD, .border_width = 1, .border_color = BORDER, .corner_radius = 14});
  right.grid_columnconfigure(0, {{"-weight", 1}});
  right.grid_rowconfigure(9, {{"-weight", 1}});
  add_pane(_results_paned, left, 4, _results_left_min_width);
  add_pane(_results_paned, right, 1, _results_right_min_width);
  try {
    _results_paned.bind("<Configure>", guarded([](MainWindow& w) { w._schedule_results_pane_layout(); }), true);
  } catch (const std::exception&) {
  }
  interp.after(120, guarded([](MainWindow& w) { w._apply_results_pane_layout(); }));
  interp.after(360, guarded([](MainWindow& w) { w._apply_results_pane_layout(); }));

  // Row 0: the caption and the two mode buttons.
  const themed::Frame header(right, {.fill = transparent});
  header.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}, {"-pady", tk::list({12, 6})}});
  themed::Label(header, {.text = "Фильтры:", .text_color = FG, .font = tk::font(interp, "Segoe UI", 14, {"bold"})})
      .pack({{"-side", "left"}});
  const themed::Frame mode_box(header, {.fill = transparent});
  mode_box.pack({{"-side", "right"}});
  const themed::ButtonOptions mode_button{.width = 92,
                                          .height = 26,
                                          .corner_radius = 14,
                                          .fill = ACCENT,
                                          .hover = ACCENT_HI,
                                          .text_color = "#FBF9F9",
                                          .font = tk::font(interp, "Segoe UI", 11, {"bold"})};
  _btn_mode_control =
      themed::Button(mode_box, "Детально", guarded([](MainWindow& w) { w._switch_mode("control"); }), mode_button);
  _btn_mode_control.pack({{"-side", "left"}, {"-padx", tk::list({0, 8})}});
  _btn_mode_full = themed::Button(mode_box, "Сводка", guarded([](MainWindow& w) { w._switch_mode("full"); }), mode_button);
  _btn_mode_full.pack({{"-side", "left"}});
  _results_control_widgets.push_back(_btn_mode_control);
  _results_control_widgets.push_back(_btn_mode_full);

  // Row 1: "all" and one check box per status.
  const themed::Frame status_box(right, {.fill = transparent});
  status_box.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}});
  _results_filter_radios.clear();
  _results_filter_radios.push_back(themed::RadioButton(
      status_box, {.text = "Все",
                   .variable = _flt_status,
                   .value = "all",
                   .command = guarded([](MainWindow& w) { w._on_status_filter_all(w._current_mode); }),
                   .text_color = FG}));
  for (const std::string& code : _status_filter_codes) {
    _results_filter_radios.push_back(themed::CheckBox(
        status_box, {.text = std::string(status_caption(code)),
                     .variable = _flt_status_vars.at(code),
                     .command = guarded([](MainWindow& w) { w._on_status_filter_toggle(w._current_mode); }),
                     .text_color = FG}));
  }
  for (std::size_t i = 0; i < _results_filter_radios.size(); ++i) {
    _results_filter_radios[i].grid({{"-row", static_cast<int>(i)}, {"-column", 0}, {"-sticky", "w"}, {"-pady", 2}});
  }
  _results_control_widgets.insert(_results_control_widgets.end(), _results_filter_radios.begin(),
                                  _results_filter_radios.end());

  // Row 5: the weight-only filter.
  _flt_only_weight_widget = themed::CheckBox(
      right, {.text = "Только изменение по весу",
              .variable = _flt_only_weight,
              .command = guarded([](MainWindow& w) { w._apply_filters(w._current_mode); }),
              .text_color = FG});
  _flt_only_weight_widget.grid({{"-row", 5}, {"-column", 0}, {"-sticky", "w"}, {"-padx", 14}, {"-pady", tk::list({8, 8})}});
  _results_control_widgets.push_back(_flt_only_weight_widget);

  // Row 6: the search.
  const themed::Frame search_row(right, {.fill = transparent});
  search_row.grid({{"-row", 6}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}, {"-pady", tk::list({0, 10})}});
  const auto [search_box, search_entry] = _create_search_entry_themed(
      search_row, _flt_search, guarded([](MainWindow& w) { w._apply_filters(w._current_mode); }), std::nullopt, 42);
  search_box.pack({{"-fill", "x"}});
  _flt_search_widget = search_entry;
  _results_control_widgets.push_back(_flt_search_widget);

  // Row 8: the inspector's caption and its PDF button.
  const themed::Frame insp_header(right, {.fill = transparent});
  insp_header.grid({{"-row", 8}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}, {"-pady", tk::list({0, 6})}});
  insp_header.grid_columnconfigure(0, {{"-weight", 1}});
  themed::Label(insp_header, {.text = "Инспектор:", .text_color = FG, .font = tk::font(interp, "Segoe UI", 14, {"bold"})})
      .grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
  pdf_btn = themed::Button(insp_header, "Выгрузить PDF", guarded([](MainWindow& w) { w.export_inspector_to_pdf(); }),
                           {.width = 136,
                            .height = 28,
                            .corner_radius = 14,
                            .fill = ACCENT,
                            .hover = ACCENT_HI,
                            .text_color = "#FBF9F9",
                            .font = tk::font(interp, "Segoe UI", 12),
                            .state = "disabled"});
  pdf_btn.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});

  // Row 9: the inspector, which alone grows with the window's height.
  const themed::TextBox insp(right, {.corner_radius = 10,
                                     .fill = "#2b2b2b",
                                     .text_color = FG,
                                     .font = tk::font(interp, "Segoe UI", 14),
                                     .wrap = "word"});
  insp.grid({{"-row", 9}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 14}, {"-pady", tk::list({0, 6})}});
  _inspector_box = insp;
  _install_readonly_text_guard(insp.text());
  _set_text_readonly(insp.text(), true);

  _table_frames.clear();
  _build_table_pair_themed(_left_card, insp.text(), _get_display_profile());
}

void MainWindow::_init_results_shell_plain() {
  tk::Interp& interp = root.interp();
  const tk::Widget outer = result_frame.create("ttk::frame", {}, "shell");
  outer.pack({{"-fill", "both"}, {"-expand", true}});
  _results_paned = outer.create("ttk::panedwindow", {{"-orient", "horizontal"}}, "pane");
  _results_paned.pack({{"-fill", "both"}, {"-expand", true}});

  const tk::Widget left = _results_paned.create("ttk::frame", {}, "left");
  const tk::Widget holder = left.create("ttk::frame", {}, "holder");
  holder.pack({{"-fill", "both"}, {"-expand", true}});
  _left_card = holder;
  const tk::Widget right = _results_paned.create("ttk::frame", {{"-padding", tk::list({10, 8})}}, "right");
  add_pane(_results_paned, left, 3, _results_left_min_width);
  add_pane(_results_paned, right, 1, _results_right_min_width);
  try {
    _results_paned.bind("<Configure>", guarded([](MainWindow& w) { w._schedule_results_pane_layout(); }), true);
  } catch (const std::exception&) {
  }
  interp.after(120, guarded([](MainWindow& w) { w._apply_results_pane_layout(); }));

  const tk::Obj caption_font = tk::font(interp, "Arial", 10, {"bold"});
  right.create("ttk::label", {{"-text", "Фильтры:"}, {"-font", caption_font}}, "cap")
      .pack({{"-anchor", "w"}});
  const tk::Widget mode_row = right.create("ttk::frame", {}, "modes");
  mode_row.pack({{"-fill", "x"}, {"-pady", tk::list({6, 6})}});
  auto plain_button = [&](const tk::Widget& parent, std::string_view text, std::function<void()> fn) {
    const tk::Widget button = parent.create("ttk::button", {{"-text", text}}, "btn");
    button.configure({{"-command", interp.add_command(std::move(fn), button.path())}});
    return button;
  };
  _btn_mode_control = plain_button(mode_row, "Детально", guarded([](MainWindow& w) { w._switch_mode("control"); }));
  _btn_mode_control.pack({{"-side", "left"}, {"-padx", tk::list({0, 6})}});
  _btn_mode_full = plain_button(mode_row, "Сводка", guarded([](MainWindow& w) { w._switch_mode("full"); }));
  _btn_mode_full.pack({{"-side", "left"}});
  _results_control_widgets.push_back(_btn_mode_control);
  _results_control_widgets.push_back(_btn_mode_full);

  const tk::Widget status_row = right.create("ttk::frame", {}, "status");
  status_row.pack({{"-fill", "x"}, {"-pady", tk::list({6, 0})}});
  _results_filter_radios.clear();
  const tk::Widget all = status_row.create("ttk::radiobutton",
                                           {{"-text", "Все"}, {"-variable", _flt_status->name()}, {"-value", "all"}},
                                           "all");
  all.configure({{"-command", interp.add_command(guarded([](MainWindow& w) { w._on_status_filter_all(w._current_mode); }),
                                                 all.path())}});
  _results_filter_radios.push_back(all);
  for (const std::string& code : _status_filter_codes) {
    const tk::Widget check =
        status_row.create("ttk::checkbutton",
                          {{"-text", status_caption(code)}, {"-variable", _flt_status_vars.at(code)->name()},
                           {"-onvalue", "1"}, {"-offvalue", "0"}},
                          "chk");
    check.configure({{"-command", interp.add_command(guarded([](MainWindow& w) {
                                                       w._on_status_filter_toggle(w._current_mode);
                                                     }),
                                                     check.path())}});
    _results_filter_radios.push_back(check);
  }
  for (const tk::Widget& control : _results_filter_radios) control.pack({{"-anchor", "w"}});
  _results_control_widgets.insert(_results_control_widgets.end(), _results_filter_radios.begin(),
                                  _results_filter_radios.end());

  _flt_only_weight_widget = right.create(
      "ttk::checkbutton",
      {{"-text", "Только изменение по весу"}, {"-variable", _flt_only_weight->name()}, {"-onvalue", "1"},
       {"-offvalue", "0"}},
      "weight");
  _flt_only_weight_widget.configure(
      {{"-command", interp.add_command(guarded([](MainWindow& w) { w._apply_filters(w._current_mode); }),
                                       _flt_only_weight_widget.path())}});
  _flt_only_weight_widget.pack({{"-anchor", "w"}, {"-pady", tk::list({8, 8})}});
  _results_control_widgets.push_back(_flt_only_weight_widget);

  const auto [search_box, search_entry] = _create_search_entry_plain(
      right, _flt_search, guarded([](MainWindow& w) { w._apply_filters(w._current_mode); }));
  search_box.pack({{"-fill", "x"}});
  _flt_search_widget = search_entry;
  _results_control_widgets.push_back(_flt_search_widget);
  right.create("ttk::separator", {{"-orient", "horizontal"}}, "sep").pack({{"-fill", "x"}, {"-pady", 10}});

  right.create("ttk::label", {{"-text", "Инспектор марок:"}, {"-font", caption_font}}, "insp")
      .pack({{"-anchor", "w"}});
  const tk::Widget insp = right.create("text", {{"-height", 18},
                                                {"-wrap", "word"},
                                                {"-relief", "flat"},
                                                {"-font", tk::font(interp, "Segoe UI", 14)},
                                                {"-bg", "#2b2b2b"},
                                                {"-fg", "#FBF9F9"},
                                                {"-insertbackground", "#FBF9F9"}},
                                       "text");
  insp.pack({{"-fill", "both"}, {"-expand", true}, {"-pady", tk::list({6, 0})}});
  _inspector_box = insp;
  _install_readonly_text_guard(insp);
  _set_text_readonly(insp, true);

  _table_frames.clear();
  _build_table_pair_plain(_left_card, insp, _get_display_profile());
}

void MainWindow::_switch_mode(std::string_view mode) {
  const std::string chosen = mode == "control" ? "control" : "full";
  _current_mode = chosen;
  // Both sets bring the chosen table to the front, so that the switch shows.
  if (const auto it = _table_frames.find(chosen); it != _table_frames.end()) {
    it->second.interp().try_call({"raise", it->second.path()});
  }
  _apply_filters(chosen, nullptr, true);
  if (!last_results) {
    try {
      _show_precompare_guide(chosen, false);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace zelpan
