/*
 * Builds the results area as a split pane, with the monitor's tables on the left and the filters
 * and inspector on the right, from either themed or plain widgets. Building starts with fresh
 * filter variables from the monitor, puts controls over them, hands the inspector its text widget
 * and has the tables built last; the controls are then registered and the first refill is started.
 * From then on the filter controls call straight into the monitor, while the mode buttons pass
 * through this class. Resizing the split starts a short timer that recomputes the sash position
 * from the widths the right pane needs. If the widgets are destroyed, the same build runs again in
 * the same frame.
 */
#include "ui/results_shell.h"

#include <cstdlib>
#include <exception>
#include <functional>
#include <utility>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/edit_keys.h"
#include "ui/inspector.h"
#include "ui/monitor.h"

namespace zelpan {

namespace {

// Captions of the status check boxes.
std::string_view status_caption(std::string_view code) {
  // The last caption is the fallback for every code not listed, so a new status code would appear
  // as "unchanged" until it gets a branch of its own.
  if (code == "changed") return "Изменено";
  if (code == "added") return "Добавлено";
  if (code == "removed") return "Удалено";
  return "Без изменений";
}

// Adds a pane with a minimum width; a pane that refuses the minimum takes its weight alone.
void add_pane(const tk::Widget& paned, const tk::Widget& pane, int weight, int min_width) {
  // try_call returns false when Tk rejects the command, and the pane is then added by the second
  // call. An error in that second call does reach the caller.
  if (paned.interp().try_call({paned.path(), "add", pane.path(), "-weight", weight, "-minsize", min_width})) return;
  paned.call("add", {pane.path(), "-weight", weight});
}

// A one-shot timer whose failure to be set is cosmetic.
void after_quietly(WindowContext& ctx, int delay_ms, std::function<void()> fn) {
  // The catch covers only the setting of the timer. Whatever fn throws when it runs later does not
  // pass through here.
  try {
    ctx.scheduler().after(delay_ms, std::move(fn));
  } catch (const std::exception&) {
  }
}

}  // namespace

// No widget is made here. The button, pane and frame members stay empty until _init_results_shell
// runs, so the methods that use them test for that.
ResultsShell::ResultsShell(WindowContext& ctx, Monitor& monitor, Inspector& inspector)
    : ctx_(ctx), monitor_(monitor), inspector_(inspector), results_sash_job_(ctx.scheduler()) {}

// Any name other than "control" gives the "full" button, the same rule by which Monitor::show_mode
// reads a mode.
const tk::Widget& ResultsShell::mode_button(std::string_view mode) const {
  return mode == "control" ? btn_mode_control_ : btn_mode_full_;
}

// The shell counts as alive only while both the "control" table and the inspector text exist.
// Testing one table is enough to stand for the pair, because build_tables makes both together.
void ResultsShell::ensure_alive() {
  const tk::Widget tree = monitor_.tree("control");
  const tk::Widget& insp = inspector_.text();
  if (!tree.empty() && tree.exists() && !insp.empty() && insp.exists()) return;
  // Without a living parent frame there is nothing to build in, which is also the case before the
  // first _init_results_shell.
  if (result_frame_.empty() || !result_frame_.exists()) return;
  try {
    // The remains of the old shell go first; otherwise the new one would be packed beside them in
    // the same frame.
    for (const std::string& child : ctx_.interp().call({"winfo", "children", result_frame_.path()}).strings()) {
      tk::Widget(ctx_.interp(), child).destroy();
    }
    _init_results_shell(result_frame_);
  } catch (const std::exception& e) {
    // A failed rebuild is logged and not passed on, so the caller gets no sign of it and may still
    // find the widgets missing.
    WindowContext::logger()->error("Не удалось пересоздать оболочку результатов: {}", e.what());
  }
}

void ResultsShell::_init_results_shell(const tk::Widget& result_frame) {
  result_frame_ = result_frame;
  // This has to come before the builders, because each control is bound to a filter variable when
  // it is created. Variables replaced afterwards would leave the controls writing to the old ones.
  monitor_.reset_filters();
  // On a rebuild the list still names destroyed widgets, which the monitor would otherwise try to
  // enable or disable.
  results_control_widgets_.clear();
  if (ctx_._has_themed()) {
    _init_results_shell_themed(result_frame);
  } else {
    _init_results_shell_plain(result_frame);
  }
  // Registered only after a builder has filled the list, and before the refill below, which may
  // already disable these controls.
  monitor_.register_controls(results_control_widgets_);
  monitor_._apply_filters(monitor_.current_mode(), nullptr, true);
  // A delay of 0 puts the guide on a later turn of the event loop, after this build has returned.
  after_quietly(ctx_, 0, [this] { inspector_._show_precompare_guide(std::nullopt, true); });
}

// The right pane is one grid column using rows 0, 1, 5, 6, 8 and 9. The unused numbers are empty
// rows, which Tk gives no height, so a new block can go into a gap without renumbering the rest.
void ResultsShell::_init_results_shell_themed(const tk::Widget& result_frame) {
  namespace themed = tk::themed;
  tk::Interp& interp = ctx_.interp();
  const Palette& p = ctx_.palette();
  const MonitorFilterState& filters = monitor_.filters();
  const std::string transparent(themed::kTransparent);

  const themed::Frame outer(result_frame, {.fill = p.BG, .corner_radius = 0});
  outer.pack({{"-fill", "both"}, {"-expand", true}});
  results_paned_ = outer.create("ttk::panedwindow", {{"-orient", "horizontal"}, {"-style", "TPanedwindow"}}, "pane");
  results_paned_.pack({{"-fill", "both"}, {"-expand", true}});

  const themed::Frame left(results_paned_,
                           {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER, .corner_radius = 14});
  // Both tables share this single cell, and the weights make them follow the size of the pane.
  left.grid_rowconfigure(0, {{"-weight", 1}});
  left.grid_columnconfigure(0, {{"-weight", 1}});
  left_card_ = left;
  const themed::Frame right(results_paned_,
                            {.fill = p.CARD, .border_width = 1, .border_color = p.BORDER, .corner_radius = 14});
  right.grid_columnconfigure(0, {{"-weight", 1}});
  // This number must match the row the inspector is gridded in below, or the spare height would go
  // to an empty row.
  right.grid_rowconfigure(9, {{"-weight", 1}});
  // The weights divide extra width 4 to 1: of 100 added pixels the tables get 80 and the filters
  // 20. The later layout run may then move the sash.
  add_pane(results_paned_, left, 4, pane_widths_.left_min);
  add_pane(results_paned_, right, 1, pane_widths_.right_min);
  right_pane_ = right;
  try {
    // The final true adds this handler to those already bound to the pane instead of replacing
    // them. A failed binding costs only the automatic layout on resize, so the build goes on.
    results_paned_.bind("<Configure>", ctx_.guarded([this] { _schedule_results_pane_layout(); }), true);
  } catch (const std::exception&) {
  }
  // The pane has no real width until Tk has laid it out, so the first split is computed a little
  // later. The second run corrects it if widths were still changing at 120 ms.
  after_quietly(ctx_, 120, [this] { _apply_results_pane_layout(); });
  after_quietly(ctx_, 360, [this] { _apply_results_pane_layout(); });

  // Row 0: the caption and the two mode buttons.
  const themed::Frame header(right, {.fill = transparent});
  header.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}, {"-pady", tk::list({12, 6})}});
  // Assigned rather than appended, which drops the rows of an earlier shell. The rows in this list
  // are measured by _apply_results_pane_layout to see whether the right pane is too narrow for its
  // contents.
  right_rows_ = {header};
  themed::Label(header, {.text = "Фильтры:", .text_color = p.FG, .font = tk::font(interp, "Segoe UI", 14, {"bold"})})
      .pack({{"-side", "left"}});
  const themed::Frame mode_box(header, {.fill = transparent});
  mode_box.pack({{"-side", "right"}});
  const themed::ButtonOptions mode_button{.width = 92,
                                          .height = 26,
                                          .corner_radius = 14,
                                          .fill = p.ACCENT,
                                          .hover = p.ACCENT_HI,
                                          .text_color = "#FBF9F9",
                                          .font = tk::font(interp, "Segoe UI", 11, {"bold"})};
  btn_mode_control_ =
      themed::Button(mode_box, "Детально", ctx_.guarded([this] { _switch_mode("control"); }), mode_button);
  btn_mode_control_.pack({{"-side", "left"}, {"-padx", tk::list({0, 8})}});
  btn_mode_full_ = themed::Button(mode_box, "Сводка", ctx_.guarded([this] { _switch_mode("full"); }), mode_button);
  btn_mode_full_.pack({{"-side", "left"}});
  results_control_widgets_.push_back(btn_mode_control_);
  results_control_widgets_.push_back(btn_mode_full_);

  // Row 1: "all" and one check box per status.
  const themed::Frame status_box(right, {.fill = transparent});
  status_box.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}});
  std::vector<tk::Widget> radios;
  // The radio button stands for the value "all" alone. While the status is "custom" no button has
  // that value, so it shows as unselected.
  radios.push_back(themed::RadioButton(
      status_box, {.text = "Все",
                   .variable = filters.status,
                   .value = "all",
                   .command = ctx_.guarded([this] { monitor_._on_status_filter_all(monitor_.current_mode()); }),
                   .text_color = p.FG}));
  // The order of the codes is the order on screen. at() throws if a code has no variable, so
  // reset_filters must have made one for each code.
  for (const std::string& code : Monitor::status_filter_codes()) {
    radios.push_back(themed::CheckBox(
        status_box, {.text = std::string(status_caption(code)),
                     .variable = filters.status_checks.at(code),
                     .command = ctx_.guarded([this] { monitor_._on_status_filter_toggle(monitor_.current_mode()); }),
                     .text_color = p.FG}));
  }
  // The index is the row inside status_box: the "all" button takes row 0 and the first status code
  // row 1.
  for (std::size_t i = 0; i < radios.size(); ++i) {
    radios[i].grid({{"-row", static_cast<int>(i)}, {"-column", 0}, {"-sticky", "w"}, {"-pady", 2}});
  }
  results_control_widgets_.insert(results_control_widgets_.end(), radios.begin(), radios.end());

  // Row 5: the weight-only filter.
  const themed::CheckBox only_weight(
      right, {.text = "Только изменение по весу",
              .variable = filters.only_weight,
              .command = ctx_.guarded([this] { monitor_._apply_filters(monitor_.current_mode()); }),
              .text_color = p.FG});
  only_weight.grid({{"-row", 5}, {"-column", 0}, {"-sticky", "w"}, {"-padx", 14}, {"-pady", tk::list({8, 8})}});
  results_control_widgets_.push_back(only_weight);

  // Row 6: the search.
  const themed::Frame search_row(right, {.fill = transparent});
  search_row.grid({{"-row", 6}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}, {"-pady", tk::list({0, 10})}});
  // The box is only laid out, while the entry is what gets registered, since that is the widget
  // which takes input and has to be disabled during a refill.
  const auto [search_box, search_entry] = monitor_._create_search_entry_themed(search_row, SearchFieldLook::kThemedBoxHeight);
  search_box.pack({{"-fill", "x"}});
  results_control_widgets_.push_back(search_entry);

  // Row 8: the inspector's caption and its PDF button.
  const themed::Frame insp_header(right, {.fill = transparent});
  insp_header.grid({{"-row", 8}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 14}, {"-pady", tk::list({0, 6})}});
  insp_header.grid_columnconfigure(0, {{"-weight", 1}});
  right_rows_.push_back(insp_header);
  themed::Label(insp_header,
                {.text = "Инспектор:", .text_color = p.FG, .font = tk::font(interp, "Segoe UI", 14, {"bold"})})
      .grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
  // The button starts disabled and is left out of results_control_widgets_, so the enabling after
  // a refill does not touch it. It is not kept here either; attach hands it to the inspector.
  const themed::Button pdf_btn(insp_header, "Выгрузить PDF",
                               ctx_.guarded([this] { inspector_.export_inspector_to_pdf(); }),
                               {.width = 136,
                                .height = 28,
                                .corner_radius = 14,
                                .fill = p.ACCENT,
                                .hover = p.ACCENT_HI,
                                .text_color = "#FBF9F9",
                                .font = tk::font(interp, "Segoe UI", 12),
                                .state = "disabled"});
  pdf_btn.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});

  // Row 9: the inspector, which alone grows with the window's height.
  const themed::TextBox insp(right, {.corner_radius = 10,
                                     .fill = "#2b2b2b",
                                     .text_color = p.FG,
                                     .font = tk::font(interp, "Segoe UI", 14),
                                     .wrap = "word"});
  insp.grid({{"-row", 9}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 14}, {"-pady", tk::list({0, 6})}});
  // The guard and the look go on the inner text widget, the same one that attach receives, and not
  // on the themed frame around it.
  _install_readonly_text_guard(insp.text());
  _set_text_readonly(insp.text(), true);
  inspector_.attach(insp.text(), pdf_btn);

  // The tables come last, when the filter variables, the search field and the inspector text they
  // work with are all in place.
  monitor_.build_tables(left_card_);
}

// Here the right pane is packed from top to bottom, so the order of creation below is the order on
// screen, and moving a block in the code moves it in the window.
void ResultsShell::_init_results_shell_plain(const tk::Widget& result_frame) {
  tk::Interp& interp = ctx_.interp();
  const MonitorFilterState& filters = monitor_.filters();
  const tk::Widget outer = result_frame.create("ttk::frame", {}, "shell");
  outer.pack({{"-fill", "both"}, {"-expand", true}});
  results_paned_ = outer.create("ttk::panedwindow", {{"-orient", "horizontal"}}, "pane");
  results_paned_.pack({{"-fill", "both"}, {"-expand", true}});

  const tk::Widget left = results_paned_.create("ttk::frame", {}, "left");
  // The tables are placed over this frame and give it no size of their own, so it has to be packed
  // to fill the pane or they would have no area.
  const tk::Widget holder = left.create("ttk::frame", {}, "holder");
  holder.pack({{"-fill", "both"}, {"-expand", true}});
  left_card_ = holder;
  const tk::Widget right = results_paned_.create("ttk::frame", {{"-padding", tk::list({10, 8})}}, "right");
  // With weights 3 and 1, 100 extra pixels are shared as 75 for the tables and 25 for the filters.
  add_pane(results_paned_, left, 3, pane_widths_.left_min);
  add_pane(results_paned_, right, 1, pane_widths_.right_min);
  right_pane_ = right;
  try {
    results_paned_.bind("<Configure>", ctx_.guarded([this] { _schedule_results_pane_layout(); }), true);
  } catch (const std::exception&) {
  }
  after_quietly(ctx_, 120, [this] { _apply_results_pane_layout(); });

  const tk::Obj caption_font = tk::font(interp, "Arial", 10, {"bold"});
  right.create("ttk::label", {{"-text", "Фильтры:"}, {"-font", caption_font}}, "cap").pack({{"-anchor", "w"}});
  const tk::Widget mode_row = right.create("ttk::frame", {}, "modes");
  mode_row.pack({{"-fill", "x"}, {"-pady", tk::list({6, 6})}});
  // In this widget set the mode buttons are the only row whose width is measured for the split.
  right_rows_ = {mode_row};
  btn_mode_control_ =
      tk::ttk_button(mode_row, {{"-text", "Детально"}}, ctx_.guarded([this] { _switch_mode("control"); }));
  btn_mode_control_.pack({{"-side", "left"}, {"-padx", tk::list({0, 6})}});
  btn_mode_full_ = tk::ttk_button(mode_row, {{"-text", "Сводка"}}, ctx_.guarded([this] { _switch_mode("full"); }));
  btn_mode_full_.pack({{"-side", "left"}});
  results_control_widgets_.push_back(btn_mode_control_);
  results_control_widgets_.push_back(btn_mode_full_);

  const tk::Widget status_row = right.create("ttk::frame", {}, "status");
  status_row.pack({{"-fill", "x"}, {"-pady", tk::list({6, 0})}});
  std::vector<tk::Widget> radios;
  const tk::Widget all = status_row.create(
      "ttk::radiobutton", {{"-text", "Все"}, {"-variable", filters.status->name()}, {"-value", "all"}}, "all");
  // The command is set in a second step because add_command needs the widget's path, which exists
  // only once the widget has been created.
  all.configure({{"-command",
                  interp.add_command(
                      ctx_.guarded([this] { monitor_._on_status_filter_all(monitor_.current_mode()); }), all.path())}});
  radios.push_back(all);
  for (const std::string& code : Monitor::status_filter_codes()) {
    // The on and off values are the strings "1" and "0" that the status variables hold. Other
    // values would make a ticked box look unticked to code that compares with "1".
    const tk::Widget check =
        status_row.create("ttk::checkbutton",
                          {{"-text", status_caption(code)}, {"-variable", filters.status_checks.at(code)->name()},
                           {"-onvalue", "1"}, {"-offvalue", "0"}},
                          "chk");
    check.configure({{"-command", interp.add_command(ctx_.guarded([this] {
                                                       monitor_._on_status_filter_toggle(monitor_.current_mode());
                                                     }),
                                                     check.path())}});
    radios.push_back(check);
  }
  for (const tk::Widget& control : radios) control.pack({{"-anchor", "w"}});
  results_control_widgets_.insert(results_control_widgets_.end(), radios.begin(), radios.end());

  const tk::Widget only_weight = right.create("ttk::checkbutton",
                                              {{"-text", "Только изменение по весу"},
                                               {"-variable", filters.only_weight->name()},
                                               {"-onvalue", "1"},
                                               {"-offvalue", "0"}},
                                              "weight");
  only_weight.configure(
      {{"-command", interp.add_command(ctx_.guarded([this] { monitor_._apply_filters(monitor_.current_mode()); }),
                                       only_weight.path())}});
  only_weight.pack({{"-anchor", "w"}, {"-pady", tk::list({8, 8})}});
  results_control_widgets_.push_back(only_weight);

  const auto [search_box, search_entry] = monitor_._create_search_entry_plain(right);
  search_box.pack({{"-fill", "x"}});
  results_control_widgets_.push_back(search_entry);
  right.create("ttk::separator", {{"-orient", "horizontal"}}, "sep").pack({{"-fill", "x"}, {"-pady", 10}});

  right.create("ttk::label", {{"-text", "Инспектор марок:"}, {"-font", caption_font}}, "insp").pack({{"-anchor", "w"}});
  // A height of 18 lines is just the requested size. Packed last with expand, the text takes all
  // the height the controls above leave over.
  const tk::Widget insp = right.create("text", {{"-height", 18},
                                                {"-wrap", "word"},
                                                {"-relief", "flat"},
                                                {"-font", tk::font(interp, "Segoe UI", 14)},
                                                {"-bg", "#2b2b2b"},
                                                {"-fg", "#FBF9F9"},
                                                {"-insertbackground", "#FBF9F9"}},
                                       "text");
  insp.pack({{"-fill", "both"}, {"-expand", true}, {"-pady", tk::list({6, 0})}});
  _install_readonly_text_guard(insp);
  _set_text_readonly(insp, true);
  // An empty widget stands for the PDF button, which this widget set does not have.
  inspector_.attach(insp, tk::Widget());

  monitor_.build_tables(left_card_);
}

// The mode is switched first, so current_mode() already holds the normalised name when the guide
// is chosen. The guide is shown only while there are no results; with results the inspector's
// content is left alone here. An error in the guide does not undo the switch.
void ResultsShell::_switch_mode(std::string_view mode) {
  monitor_.show_mode(mode);
  if (!ctx_.state().last_results) {
    try {
      inspector_._show_precompare_guide(monitor_.current_mode(), false);
    } catch (const std::exception&) {
    }
  }
}

// The layout is put off by 35 ms instead of being done inside the resize event, so that the pane
// can settle first.
void ResultsShell::_schedule_results_pane_layout() {
  results_sash_job_.set(35, [this] { _apply_results_pane_layout(); });
}

void ResultsShell::_apply_results_pane_layout() {
  // The start-up timers call this method directly, so a run may still be pending. It is dropped
  // because this one does the same work.
  results_sash_job_.cancel();
  if (results_paned_.empty() || !results_paned_.exists()) return;
  try {
    const long long paned_width = results_paned_.winfo("width");
    const long long current = results_paned_.call("sashpos", {0}).as_int();
    // The right pane's share of the split, the sash included, as the widths count it.
    ResultsPaneWidths widths = pane_widths_;
    // Tk reports a width of 1 for a widget it has not laid out. Row widths measured then would
    // mean nothing, so the stored widths are used unchanged.
    if (!right_pane_.empty() && right_pane_.exists() && right_pane_.winfo("width") > 1) {
      for (const tk::Widget& row : right_rows_) {
        // Each row works on the result of the one before, so the needs of all rows add to one set
        // of widths. With a pane 1200 wide and the sash at 800, the right share passed in is 400.
        // Only the local copy changes, so widening does not build up from one layout to the next.
        widths = _widen_results_pane(widths, paned_width - current, row.winfo("width"), row.winfo("reqwidth"));
      }
    }
    const std::optional<long long> target = _results_sash_target(paned_width, ctx_.root().winfo("width"), widths);
    // No target means that no sensible split exists for these widths, and the sash stays where it
    // is.
    if (!target) return;
    // With a target of 800, a sash at 802 is left alone and one at 803 is moved, which keeps small
    // rounding differences from shifting it.
    if (std::llabs(current - *target) > 2) results_paned_.call("sashpos", {0, *target});
  } catch (const std::exception&) {
  }
}

}  // namespace zelpan
