// The monitor's tables, search and filters as far as the window needs them until the monitor fills them
// in: both table modes with their columns, scrollbars and row tags registered for the shell, the shared
// filter callbacks and the chosen status codes, the search boxes with their debounce and a plain split of
// the search terms, and the layout of the results' split pane. Rows, sorting, chunked filling, search
// normalisation, clipboard keys and the read-only guard come with the monitor.
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "core/text.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

// These strings are also the keys of _trees, _tab_state, _table_frames and _visible_rows. "full"
// is built second, and Tk stacks a newer sibling above an older one, so both builders have to
// raise the "control" table when they finish.
constexpr const char* kModes[] = {"control", "full"};

// Columns, headings, widths and row tags of one mode's table. The table's own column ids are generated
// (c0, c1, ...); the profile's column ids never reach Tk.
void configure_table(const tk::Widget& tree, const DisplayView& view, std::string_view panel) {
  // The position i is the only link between a profile column and its Tk column, so this naming
  // must stay the same as in make_tree, or Tk rejects the unknown column. For the view {"status",
  // "changes"}, "status" becomes c0 and "changes" becomes c1. An id without a heading shows itself
  // as the caption, and one without a width gets the ColumnWidth defaults: 120 pixels, centred,
  // stretching.
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const std::string& id = view.columns[i];
    const std::string column = "c" + std::to_string(i);
    const std::string* heading = view.headings.find(id);
    tree.call("heading", {column, "-text", heading ? *heading : id});
    const ColumnWidth* w = view.widths.find(id);
    const ColumnWidth width = w ? *w : ColumnWidth{};
    tree.call("column", {column, "-width", width.width, "-anchor", width.anchor, "-stretch", width.stretch});
  }
  // Status tags set just the text colour and the two parity tags below set just the background, so
  // a row can carry one of each without either overriding the other.
  const std::pair<const char*, const char*> colours[] = {
      {"added", "#4fd186"}, {"removed", "#ff6b6b"}, {"changed", "#e6c15a"}, {"unchanged", "#9fb3c8"}};
  for (const auto& [tag, colour] : colours) tree.call("tag", {"configure", tag, "-foreground", colour});
  tree.call("tag", {"configure", "oddrow", "-background", panel});
  tree.call("tag", {"configure", "evenrow", "-background", "#1b212b"});
}

// Showing only the headings hides Tk's built-in tree column, so the generated columns are the
// whole visible table. The result still has to go through configure_table, because its columns
// have no captions yet.
tk::Widget make_tree(const tk::Widget& parent, const DisplayView& view) {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < view.columns.size(); ++i) columns.push_back("c" + std::to_string(i));
  return parent.create("ttk::treeview", {{"-columns", columns}, {"-show", "headings"}}, "tree");
}

}  // namespace

// Both modes are gridded into the same cell of left_card, so the stacking order alone decides
// which table is seen. That cell needs a row and column weight from the caller, or the tables keep
// their requested size.
void MainWindow::_build_table_pair_themed(const tk::Widget& left_card, const tk::Widget& insp,
                                          const DisplayProfile& dp) {
  namespace themed = tk::themed;
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const themed::Frame outer(left_card, {.fill = std::string(themed::kTransparent)});
    outer.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 10}, {"-pady", 10}});
    outer.grid_rowconfigure(0, {{"-weight", 1}});
    outer.grid_columnconfigure(0, {{"-weight", 1}});
    const themed::Frame card(outer, {.fill = CARD, .corner_radius = 12});
    card.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    card.grid_rowconfigure(0, {{"-weight", 1}});
    card.grid_columnconfigure(0, {{"-weight", 1}});
    const themed::Scrollbar ybar(card, {.orientation = "vertical", .width = 14, .button_color = "#3a3e47",
                                        .button_hover_color = "#4a4f5a", .fill = CARD});
    ybar.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-padx", tk::list({6, 0})}});
    const themed::Scrollbar xbar(card, {.orientation = "horizontal", .width = 14, .button_color = "#3a3e47",
                                        .button_hover_color = "#4a4f5a", .fill = CARD});
    xbar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::list({6, 0})}});
    const tk::Widget tree = make_tree(card, view);
    configure_table(tree, view, PANEL);
    tree.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    _create_empty_monitor_overlay(card, mode, "grid");
    // The scrollbars are made before the table, so they can be tied to it only here, once all
    // three widgets exist.
    ybar.attach(tree);
    xbar.attach(tree);
    // Assigning by mode replaces the entries of an earlier build. Both modes receive the same
    // inspector widget and share the same filter variables, so a status ticked in one mode also
    // holds in the other.
    _trees[mode] = MonitorModeView{tree, insp};
    _tab_state[mode] = MonitorFilterState{_flt_status, _flt_status_vars, _flt_search, _flt_only_weight};
    _table_frames[mode] = outer;
  }
  // Without this the "full" frame, created last, would cover "control". try_call reports a refusal
  // through its result, which is ignored here, so a failed restack does not abort the build.
  root.interp().try_call({"lower", _table_frames["full"].path()});
  root.interp().try_call({"raise", _table_frames["control"].path()});
}

// Each frame is placed at relative size 1 by 1 and so covers the whole holder. Place does not pass
// a size up to the parent, so the holder must get its size from its own layout.
void MainWindow::_build_table_pair_plain(const tk::Widget& holder, const tk::Widget& insp, const DisplayProfile& dp) {
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const tk::Widget outer = holder.create("ttk::frame", {}, "table");
    outer.place({{"-relx", 0}, {"-rely", 0}, {"-relwidth", 1}, {"-relheight", 1}});
    const tk::Widget ybar = outer.create("ttk::scrollbar", {{"-orient", "vertical"}}, "ybar");
    const tk::Widget xbar = outer.create("ttk::scrollbar", {{"-orient", "horizontal"}}, "xbar");
    // The packer serves widgets in order: the bars claim the right and bottom edges first and the
    // table takes what remains. Packing the table first would squeeze the bars out when the window
    // gets small.
    ybar.pack({{"-side", "right"}, {"-fill", "y"}});
    xbar.pack({{"-side", "bottom"}, {"-fill", "x"}});
    const tk::Widget tree = make_tree(outer, view);
    configure_table(tree, view, PANEL);
    tree.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
    _create_empty_monitor_overlay(outer, mode, "place");
    // Scrolling is wired in both directions: the table reports its visible range to the bars
    // through "set", and the bars move the table through yview and xview. With one half missing,
    // either the bar would not follow the table or dragging it would do nothing.
    tree.configure({{"-yscrollcommand", tk::list({ybar.path(), "set"})},
                    {"-xscrollcommand", tk::list({xbar.path(), "set"})}});
    ybar.configure({{"-command", tk::list({tree.path(), "yview"})}});
    xbar.configure({{"-command", tk::list({tree.path(), "xview"})}});
    _trees[mode] = MonitorModeView{tree, insp};
    _tab_state[mode] = MonitorFilterState{_flt_status, _flt_status_vars, _flt_search, _flt_only_weight};
    _table_frames[mode] = outer;
  }
  root.interp().try_call({"raise", _table_frames["control"].path()});
}

// A call is dropped while a render is in progress unless force is set, and also when the mode has
// no living table. On both paths on_complete is not called, so a caller must not wait for it
// there.
void MainWindow::_apply_filters(const std::string& mode, std::function<void()> on_complete, bool force) {
  if (_filter_render_in_progress && !force) return;
  const auto it = _trees.find(mode);
  if (it == _trees.end() || !it->second.tree.exists()) return;
  const tk::Widget& tree = it->second.tree;
  // Tk names the invisible root item with an empty string, so its children are all the top-level
  // rows. They go to delete as one list argument, which also works when the table is already
  // empty.
  tree.call("delete", {tree.call("children", {""})});
  _visible_rows[mode] = _ui_rows;
  // Every finished re-filter tells the export button whether the monitor is narrowed now.
  _set_export_button_mode();
  if (on_complete) on_complete();
}

// Reads the check boxes alone and not _flt_status, so "all" shows up as an empty set. A code whose
// variable is null counts as not chosen.
std::set<std::string> MainWindow::_selected_status_filters() const {
  std::set<std::string> codes;
  for (const auto& [code, var] : _flt_status_vars) {
    if (var && var->get() == "1") codes.insert(code);
  }
  return codes;
}

std::vector<std::string> MainWindow::_search_terms(std::string_view raw) {
  // Split on runs of line breaks, tabs, semicolons, commas and vertical bars; the monitor's own text
  // normalisation comes with the monitor.
  std::vector<std::string> terms;
  // For "A-1; B-2,,A-1" the pieces are "A-1", " B-2", "" and "A-1". Trimming, skipping blanks and
  // dropping the repeat leaves {"A-1", "B-2"} in order of first appearance. The comparison is
  // case-sensitive, and a space inside a piece does not split it.
  std::size_t start = 0;
  // A start equal to the size is allowed: substr then gives an empty piece, which is skipped, and
  // end + 1 moves past the size and ends the loop. Empty input takes this path once and returns no
  // terms.
  while (start <= raw.size()) {
    const std::size_t end = std::min(raw.find_first_of("\r\n\t;,|", start), raw.size());
    const std::string term(trim(raw.substr(start, end - start)));
    if (!term.empty() && std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
    start = end + 1;
  }
  return terms;
}

// The variables are all written before the refill, so it sees a consistent state. They are used
// without a null check and must exist before the control can be clicked.
void MainWindow::_on_status_filter_all(const std::string& mode) {
  _flt_status->set("all");
  for (auto& [code, var] : _flt_status_vars) var->set("0");
  _apply_filters(mode.empty() ? _current_mode : mode);
}

// Derives the status from the boxes: with only "changed" ticked it becomes "custom", and unticking
// that last box brings back "all", which selects the radio button again.
void MainWindow::_on_status_filter_toggle(const std::string& mode) {
  const bool any = std::any_of(_flt_status_vars.begin(), _flt_status_vars.end(),
                               [](const auto& entry) { return entry.second->get() == "1"; });
  _flt_status->set(any ? "custom" : "all");
  _apply_filters(mode.empty() ? _current_mode : mode);
}

namespace {

// Calls `callback` once the text has not changed for the window's search delay (never under 80 ms).
void debounce_search(MainWindow& window, const std::shared_ptr<tk::Variable>& text_var, std::function<void()> callback) {
  // Each write cancels the waiting timer and starts another. With a delay of 180 ms, three letters
  // typed 100 ms apart cause one callback, 180 ms after the third; a configured 50 ms is raised to
  // 80. The inner function copies the callback because this handler fires again on later writes.
  text_var->on_write(window.guarded([callback = std::move(callback)](MainWindow& w) {
    w._search_filter_job.cancel();
    w._search_filter_job = w.root.interp().after(std::max(80, w._search_filter_delay_ms), w.guarded([callback](MainWindow& w2) {
      // The handle is cleared before the callback runs. If the callback itself changes the text,
      // the new timer it stores is then kept instead of being wiped afterwards.
      w2._search_filter_job = {};
      callback();
    }));
  }));
}

}  // namespace

// Returns the box for the caller to lay out and the inner entry for focus and key handling. The
// default placeholder is used only when none is given; an empty string is passed on as it is.
std::pair<tk::Widget, tk::Widget> MainWindow::_create_search_entry_themed(const tk::Widget& parent,
                                                                          const std::shared_ptr<tk::Variable>& text_var,
                                                                          std::function<void()> keyrelease_cb,
                                                                          std::optional<std::string> placeholder,
                                                                          int height) {
  const tk::themed::Frame box(parent, {.fill = std::string(tk::themed::kTransparent)});
  const tk::themed::Entry entry(box, {.height = height,
                                      .corner_radius = 10,
                                      .fill = PANEL,
                                      .border_color = BORDER,
                                      .text_color = FG,
                                      .placeholder_text = placeholder.value_or(SEARCH_PLACEHOLDER),
                                      .textvariable = text_var.get()});
  entry.pack({{"-fill", "x"}});
  debounce_search(*this, text_var, std::move(keyrelease_cb));
  return {box, entry.inner()};
}

// The entry is tied to the variable by its Tcl name, so typing writes the variable and thereby
// starts the debounce. The placeholder is ignored in this widget set.
std::pair<tk::Widget, tk::Widget> MainWindow::_create_search_entry_plain(const tk::Widget& parent,
                                                                         const std::shared_ptr<tk::Variable>& text_var,
                                                                         std::function<void()> keyrelease_cb,
                                                                         std::optional<std::string> /*placeholder*/) {
  const tk::Widget box = parent.create("ttk::frame", {}, "search");
  const tk::Widget entry = box.create("ttk::entry", {{"-textvariable", text_var->name()}}, "entry");
  entry.pack({{"-fill", "x"}});
  debounce_search(*this, text_var, std::move(keyrelease_cb));
  return {box, entry};
}

// Restarting the 35 ms timer on each call merges a burst of resize events into one layout. If the
// timer cannot be set, the handle is emptied so that it does not refer to the cancelled job.
void MainWindow::_schedule_results_pane_layout() {
  _results_sash_job.cancel();
  try {
    _results_sash_job = root.interp().after(35, guarded([](MainWindow& w) { w._apply_results_pane_layout(); }));
  } catch (const std::exception&) {
    _results_sash_job = {};
  }
}

void MainWindow::_apply_results_pane_layout() {
  _results_sash_job = {};
  if (_results_paned.empty() || !_results_paned.exists()) return;
  try {
    long long width = _results_paned.winfo("width");
    // A pane that Tk has not laid out yet reports a width of 1, so the window's width less 28 is
    // used instead: a 1400-pixel window gives 1372. If that is also 120 or less, the sash stays
    // where it is.
    if (width <= 120) width = std::max(width, root.winfo("width") - 28);
    if (width <= 120) return;
    // The right pane gets its preferred width if the left keeps its minimum, else what is left
    // over, but not less than its own minimum. Suppose left minimum 500, right preferred 420 and
    // right minimum 300: width 1000 puts the sash at 580, width 850 at 500, and width 700 at 400,
    // where the left pane yields. The sash is not put below 280.
    const long long left_over = width - _results_left_min_width;
    long long right = _results_right_pref_width;
    if (left_over < _results_right_pref_width) right = left_over >= _results_right_min_width ? left_over : _results_right_min_width;
    const long long target = std::max(280LL, width - right);
    const long long current = _results_paned.call("sashpos", {0}).as_int();
    // A difference of up to 2 pixels is left alone, so rounding does not keep nudging the sash.
    if (std::llabs(current - target) > 2) _results_paned.call("sashpos", {0, target});
  } catch (const std::exception&) {
  }
}

void MainWindow::_install_copy_support() {}

// Changes only the look, hiding the caret and showing an arrow pointer. The widget's -state is not
// touched, since a disabled Tk text would also ignore text inserted by the program.
void MainWindow::_set_text_readonly(const tk::Widget& widget, bool readonly) {
  widget.interp().try_call({widget.path(), "configure", "-insertwidth", readonly ? 0 : 2, "-cursor",
                            readonly ? "arrow" : "xterm"});
}

void MainWindow::_install_readonly_text_guard(const tk::Widget& /*widget*/) {}

}  // namespace zelpan
