/*
 * Builds a pair of tables, "control" and "full", stacked in one container, and holds the filters,
 * sort states and search field that decide which rows they show. A change of filter, search text,
 * sort or mode ends in _apply_filters, which hands over to fill_; the filler gets its rows through
 * the lambda given in the constructor, which runs filtered_row_order. Both tables share one set of
 * filter variables, while the sort is kept per mode. built_profile_ records the column layout the
 * tables were built with, and headings and rows follow it until the next rebuild.
 */
#include "ui/monitor.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

#include "core/text.h"
#include "tk/fonts.h"
#include "tk/item_bindings.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/inspector.h"
#include "ui/main_window.h"
#include "view/item_lookups.h"
#include "view/monitor_filter.h"
#include "view/search_field.h"

namespace zelpan {

namespace {

// These are the keys of trees_ and table_frames_, and also the build order: "full" is created
// second and would lie on top, so the builders raise "control" at the end.
constexpr const char* kModes[] = {"control", "full"};

// A count of 3 gives c0, c1, c2. The ids depend on position alone, and the heading and width code
// rebuilds the same id from the column's index in the view.
std::vector<std::string> generated_columns(std::size_t count) {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < count; ++i) columns.push_back("c" + std::to_string(i));
  return columns;
}

// Any text other than empty or "0" counts as on, which is looser than the exact "1" that
// _selected_status_filters asks of the status checks.
bool is_on(const std::shared_ptr<tk::Variable>& variable) {
  const std::string value = variable->get();
  return !value.empty() && value != "0";
}

}  // namespace

// The codes are the keys of the status checks made in reset_filters, and the same four words name
// the colour tags in configure_table.
const std::vector<std::string>& Monitor::status_filter_codes() {
  static const std::vector<std::string> codes = {"changed", "added", "removed", "unchanged"};
  return codes;
}

Monitor::Monitor(WindowContext& ctx, EmptyMonitorOverlay& overlay, Inspector& inspector)
    : ctx_(ctx),
      overlay_(overlay),
      inspector_(inspector),
      search_debounce_(ctx.scheduler(), kSearchFilterDelayMs),
      fill_(ctx.scheduler(), *this,
            [this](const std::string& mode) {
              // The order is computed once when the filler asks for rows, then shared with the
              // range function, so successive batches are slices of one order and the filter does
              // not run again for each.
              auto order = std::make_shared<const FilteredRowOrder>(filtered_row_order(mode));
              return FillRows{order->size(), [order](std::size_t begin, std::size_t end) {
                                return order->prepare(begin, end);
                              }};
            },
            WindowContext::logger()) {
  // search_text and only_weight dereference their variables without a null check, so the variables
  // must exist before anything can ask for the filters.
  reset_filters();
}

Monitor::~Monitor() = default;

// Goes back to the control mode and makes fresh variables rather than resetting the old ones. The
// first call finds null pointers and an empty map and retires nothing; a later one retires seven
// variables, three single ones and four checks. The sort states are left as they are.
void Monitor::reset_filters() {
  tk::Interp& interp = ctx_.interp();
  current_mode_ = "control";
  // The widgets of an earlier shell may still name the old variables: they are kept alive with them.
  for (const std::shared_ptr<tk::Variable>* old : {&filters_.status, &filters_.search, &filters_.only_weight}) {
    if (*old) retired_variables_.push_back(*old);
  }
  for (const auto& [code, var] : filters_.status_checks) retired_variables_.push_back(var);
  filters_.status = std::make_shared<tk::Variable>(interp, "all");
  filters_.search = std::make_shared<tk::Variable>(interp, "");
  filters_.only_weight = std::make_shared<tk::Variable>(interp, "0");
  filters_.status_checks.clear();
  for (const std::string& code : status_filter_codes()) {
    filters_.status_checks[code] = std::make_shared<tk::Variable>(interp, "0");
  }
}

// ---- Tables ----

namespace {

// A font a ttk style names, or `fallback` where it names none.
tk::Obj style_font(tk::Interp& interp, std::string_view style, std::string_view fallback) {
  // ttk answers an unset option with an empty string, while a failed call gives no value at all;
  // both lead to the fallback.
  const std::optional<tk::Obj> font = interp.try_call({"ttk::style", "lookup", style, "-font"});
  return font && !font->str().empty() ? *font : tk::Obj::text(fallback);
}

// Each column keeps at least the width of its heading (with the sort sign and the heading's padding) and,
// for the status column, of the longest status text, measured in the fonts in use: a narrow window
// scrolls the table sideways rather than cut a heading. A column narrower than that is widened.
void fit_columns(const tk::Widget& tree, const DisplayView& view) {
  tk::Interp& interp = tree.interp();
  const tk::Obj heading_font = style_font(interp, "Treeview.Heading", "TkHeadingFont");
  const tk::Obj cell_font = style_font(interp, "Treeview", "TkDefaultFont");
  // The 6 repeats the Treeview.Heading padding set in setup_styles. The sum is 20, so a heading
  // text measured at 70 pixels needs a column of 90.
  constexpr int kHeadingPad = 2 * 6 + 8;  // the heading's padding on both sides and a little air
  constexpr int kCellPad = 12;
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const std::string column = "c" + std::to_string(i);
    // The text is read back from the table, so headings must be set before this runs; both callers
    // do so.
    const std::string heading = tree.call("heading", {column, "-text"}).str();
    long long need = tk::measure_text(interp, heading_font, heading) + kHeadingPad;
    // Only the status column is measured by content, as its four texts are known beforehand. With
    // a heading of 60 and a longest status text of 95 pixels, the need is the larger of 80 and
    // 107.
    if (view.columns[i] == "status") {
      for (std::string_view text : {kStatusTextAdded, kStatusTextRemoved, kStatusTextChanged, kStatusTextUnchanged}) {
        need = std::max<long long>(need, tk::measure_text(interp, cell_font, text) + kCellPad);
      }
    }
    tree.call("column", {column, "-minwidth", need});
    // Widths only grow here: with a need of 90, a column of 50 becomes 90 and one of 140 stays, so
    // a column the user has dragged wider is kept.
    if (tree.call("column", {column, "-width"}).as_int() < need) tree.call("column", {column, "-width", need});
  }
}

}  // namespace

// The steps build on each other: headings first, because fit_columns measures them, then the
// profile's widths, then the fit. Setting the widths after the fit would undo the widening.
void Monitor::configure_table(const tk::Widget& tree, const std::string& mode, const DisplayView& view) {
  _configure_monitor_tree_headings(tree, mode, view);
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const ColumnWidth* w = view.widths.find(view.columns[i]);
    // A column the view gives no width for takes the defaults of ColumnWidth.
    const ColumnWidth width = w ? *w : ColumnWidth{};
    tree.call("column", {"c" + std::to_string(i), "-width", width.width, "-anchor", width.anchor, "-stretch",
                         width.stretch});
  }
  fit_columns(tree, view);
  // A status tag sets only the text colour and the stripe tags below only the background, so the
  // two tags that insert puts on a row do not compete.
  const std::pair<const char*, const char*> colours[] = {
      {"added", "#4fd186"}, {"removed", "#ff6b6b"}, {"changed", "#e6c15a"}, {"unchanged", "#9fb3c8"}};
  for (const auto& [tag, colour] : colours) tree.call("tag", {"configure", tag, "-foreground", colour});
  tree.call("tag", {"configure", "oddrow", "-background", ctx_.palette().PANEL});
  tree.call("tag", {"configure", "evenrow", "-background", "#1b212b"});
  tree.bind("<<TreeviewSelect>>", ctx_.guarded_handler([this, mode](tk::CallArgs&) {
    inspector_._on_row_select(mode);
    return tk::Flow::kContinue;
  }));
  // kBreak ends the event at the table, so that Escape bindings further along, such as the
  // window's, do not run as well.
  tree.bind("<Escape>", ctx_.guarded_handler([this, mode](tk::CallArgs&) {
    inspector_._clear_tree_selection_and_show_summary(mode);
    return tk::Flow::kBreak;
  }), {}, true);
}

void Monitor::_configure_monitor_tree_headings(const tk::Widget& tree, const std::string& mode,
                                               const DisplayView& view) {
  const std::vector<std::string> texts = monitor_heading_texts(view, sort(mode));
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    const std::string column = "c" + std::to_string(i);
    tree.call("heading", {column, "-text", texts[i]});
    // The click handler carries the view's own column name, not the generated id: after a rebuild
    // c2 may be another column, while the stored sort still names the right one.
    tk::set_heading_command(tree, column, ctx_.guarded([this, mode, col = view.columns[i]] {
      _on_monitor_heading_click(mode, col);
    }));
  }
}

// Rewrites only the heading texts and leaves the click commands in place. Without a live table or
// a built profile there is nothing to do. The columns are fitted again because the sort sign can
// make a heading wider.
void Monitor::_refresh_monitor_sort_headings(const std::string& mode) {
  const tk::Widget t = tree(mode);
  if (t.empty() || !t.exists() || !built_profile_) return;
  const DisplayView& view = built_profile_->view(mode);
  const std::vector<std::string> texts = monitor_heading_texts(view, sort(mode));
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    t.interp().try_call({t.path(), "heading", "c" + std::to_string(i), "-text", texts[i]});
  }
  try {
    fit_columns(t, view);
  } catch (const std::exception&) {
    // Cosmetic: the columns keep their widths.
  }
}

// Any mode but "control" counts as "full". Being const, this cannot create a missing entry, so
// `at` throws if monitor_sort_ lacks the mode.
const MonitorSortState& Monitor::sort(const std::string& mode) const {
  return monitor_sort_.at(mode == "control" ? "control" : "full");
}

void Monitor::_on_monitor_heading_click(const std::string& mode, const std::string& col_id) {
  MonitorSortState& state = monitor_sort_[mode == "control" ? "control" : "full"];
  // The leading `::zelpan::` picks the free function; the bare name would find this method. It
  // works on the stored sort state in place and is told whether there are rows; when it returns
  // false, headings and rows stay as they are.
  if (!::zelpan::_on_monitor_heading_click(state, col_id, !ctx_.state().ui_rows.empty())) return;
  _refresh_monitor_sort_headings(mode);
  _apply_filters(mode, nullptr, true);
}

void Monitor::build_tables(const tk::Widget& container) {
  // The container is remembered because _rebuild_display_tables builds into it again later.
  container_ = container;
  const DisplayProfile dp = _get_display_profile(ctx_.state());
  if (ctx_._has_themed()) {
    _build_table_pair_themed(container, dp);
  } else {
    _build_table_pair_plain(container, dp);
  }
}

// Both outer frames go into the same grid cell and fill it, so the stacking order alone decides
// which table is seen.
void Monitor::_build_table_pair_themed(const tk::Widget& left_card, const DisplayProfile& dp) {
  namespace themed = tk::themed;
  const Palette& p = ctx_.palette();
  container_ = left_card;
  built_profile_ = dp;
  table_frames_.clear();
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const themed::Frame outer(left_card, {.fill = std::string(themed::kTransparent)});
    outer.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 10}, {"-pady", 10}});
    outer.grid_rowconfigure(0, {{"-weight", 1}});
    outer.grid_columnconfigure(0, {{"-weight", 1}});
    const themed::Frame card(outer, {.fill = p.CARD, .corner_radius = 12});
    card.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    // Only cell (0, 0), which holds the table, has weight; the scrollbars in column 1 and row 1
    // keep their own size when the card grows.
    card.grid_rowconfigure(0, {{"-weight", 1}});
    card.grid_columnconfigure(0, {{"-weight", 1}});
    const themed::Scrollbar ybar(card, {.orientation = "vertical", .width = 14, .button_color = "#3a3e47",
                                        .button_hover_color = "#4a4f5a", .fill = p.CARD});
    ybar.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-padx", tk::list({6, 0})}});
    const themed::Scrollbar xbar(card, {.orientation = "horizontal", .width = 14, .button_color = "#3a3e47",
                                        .button_hover_color = "#4a4f5a", .fill = p.CARD});
    xbar.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::list({6, 0})}});
    // Showing headings alone hides Tk's built-in tree column, so c0 is the first column on screen.
    const tk::Widget tree =
        card.create("ttk::treeview", {{"-columns", generated_columns(view.columns.size())}, {"-show", "headings"}},
                    "tree");
    configure_table(tree, mode, view);
    tree.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    overlay_._create_empty_monitor_overlay(card, mode, "grid");
    ybar.attach(tree);
    xbar.attach(tree);
    trees_[mode] = tree;
    table_frames_[mode] = outer;
  }
  // After a build the control table is in front whatever current_mode_ holds; show_mode brings the
  // other one forward.
  ctx_.interp().try_call({"lower", table_frames_["full"].path()});
  ctx_.interp().try_call({"raise", table_frames_["control"].path()});
}

void Monitor::_build_table_pair_plain(const tk::Widget& holder, const DisplayProfile& dp) {
  container_ = holder;
  built_profile_ = dp;
  table_frames_.clear();
  for (const char* mode : kModes) {
    const DisplayView& view = dp.view(mode);
    const tk::Widget outer = holder.create("ttk::frame", {}, "table");
    // Both frames are placed over the whole holder, one on top of the other, and the raise after
    // the loop settles which is seen.
    outer.place({{"-relx", 0}, {"-rely", 0}, {"-relwidth", 1}, {"-relheight", 1}});
    const tk::Widget ybar = outer.create("ttk::scrollbar", {{"-orient", "vertical"}}, "ybar");
    const tk::Widget xbar = outer.create("ttk::scrollbar", {{"-orient", "horizontal"}}, "xbar");
    // pack hands out space in call order, so the bars come before the table and keep their room in
    // a small window. The vertical bar, packed first, gets the full height.
    ybar.pack({{"-side", "right"}, {"-fill", "y"}});
    xbar.pack({{"-side", "bottom"}, {"-fill", "x"}});
    const tk::Widget tree =
        outer.create("ttk::treeview", {{"-columns", generated_columns(view.columns.size())}, {"-show", "headings"}},
                     "tree");
    configure_table(tree, mode, view);
    tree.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
    overlay_._create_empty_monitor_overlay(outer, mode, "place");
    // The link runs both ways: the table reports its visible part to each bar's `set`, and the
    // bars below move the table through `yview` and `xview`. It can be made only once both widgets
    // exist.
    tree.configure({{"-yscrollcommand", tk::list({ybar.path(), "set"})},
                    {"-xscrollcommand", tk::list({xbar.path(), "set"})}});
    ybar.configure({{"-command", tk::list({tree.path(), "yview"})}});
    xbar.configure({{"-command", tk::list({tree.path(), "xview"})}});
    trees_[mode] = tree;
    table_frames_[mode] = outer;
  }
  ctx_.interp().try_call({"raise", table_frames_["control"].path()});
}

// Takes both tables down and builds them anew for the display profile now in the state. The new
// tables come up empty, so a caller that wants rows has to apply the filters afterwards.
void Monitor::_rebuild_display_tables() {
  const DisplayProfile dp = _get_display_profile(ctx_.state());
  // Stops the running fill first; a batch still waiting would otherwise go to a table that is
  // about to be destroyed.
  _cancel_tree_fill();
  for (const char* mode : kModes) {
    if (const auto it = table_frames_.find(mode); it != table_frames_.end()) {
      try {
        // Destroying the outer frame takes the table and scrollbars inside it along. A failure is
        // passed over so that the other mode is still cleaned up.
        it->second.destroy();
      } catch (const std::exception&) {
      }
    }
    fill_.forget_rows(mode);
  }
  // The maps and the profile are emptied before the container is checked, so with no container
  // left the lookups return empty widgets instead of destroyed ones.
  table_frames_.clear();
  trees_.clear();
  built_profile_.reset();
  if (container_.empty() || !container_.exists()) return;
  if (ctx_._has_themed()) {
    _build_table_pair_themed(container_, dp);
  } else {
    _build_table_pair_plain(container_, dp);
  }
}

// Rebuilds only when the column layouts differ or nothing has been built yet. True tells the
// caller that the old rows went with the old tables.
bool Monitor::rebuild_if_layout_changed() {
  const DisplayProfile in_force = _get_display_profile(ctx_.state());
  if (built_profile_ && same_table_layouts(*built_profile_, in_force)) return false;
  _rebuild_display_tables();
  return true;
}

void Monitor::show_mode(std::string_view mode) {
  const std::string chosen = mode == "control" ? "control" : "full";
  current_mode_ = chosen;
  // Both sets bring the chosen table to the front, so that the switch shows.
  if (const auto it = table_frames_.find(chosen); it != table_frames_.end()) {
    it->second.interp().try_call({"raise", it->second.path()});
  }
  // The filters are shared, so they may have changed while this table was hidden; its rows are
  // brought up to date now.
  _apply_filters(chosen, nullptr, true);
}

// An unknown or unbuilt mode gives an empty widget instead of an error, so callers test `empty()`
// before using the result.
tk::Widget Monitor::tree(const std::string& mode) const {
  const auto it = trees_.find(mode);
  return it == trees_.end() ? tk::Widget() : it->second;
}

tk::Widget Monitor::table_frame(const std::string& mode) const {
  const auto it = table_frames_.find(mode);
  return it == table_frames_.end() ? tk::Widget() : it->second;
}

std::vector<std::string> Monitor::built_columns(const std::string& mode) const {
  return built_profile_ ? built_profile_->view(mode).columns : std::vector<std::string>{};
}

// ---- Filling ----

bool Monitor::has_table(const std::string& mode) const {
  // Two different cases: the handle is empty if the table was never built, and `exists` is false
  // if Tk has destroyed the widget since.
  const tk::Widget t = tree(mode);
  return !t.empty() && t.exists();
}

// Needs a live table, as nothing here checks for one; has_table answers that.
void Monitor::clear(const std::string& mode) {
  const tk::Widget t = tree(mode);
  // The selection is dropped first, as deleting the rows would drop it, so the table announces it now;
  // rows taken out of view but still selected would keep the inspector on a row that is gone.
  const tk::Obj selected = t.call("selection");
  if (!selected.elements().empty()) t.call("selection", {"remove", selected});
  // Setting an empty child list detaches the rows but does not delete them. Tk still holds them
  // under their ids, and inserting a row with such an id fails until delete_rows has removed the
  // old one.
  t.call("children", {"", ""});
  t.call("yview", {"moveto", "0"});
}

void Monitor::delete_rows(const std::string& mode, const std::vector<std::string>& item_ids) {
  const tk::Widget t = tree(mode);
  if (t.interp().try_call({t.path(), "delete", item_ids})) return;
  // One id the table does not hold fails the whole call: delete those it holds one by one.
  for (const std::string& id : item_ids) {
    // Rows detached by clear still exist for Tk, so they are found and deleted here too.
    if (t.call("exists", {id}).as_bool()) t.call("delete", {std::vector<std::string>{id}});
  }
}

// Rows are appended at the end, so the order of the calls is the order on screen. Cells are
// matched to columns by position and must follow the built view.
void Monitor::insert(const std::string& mode, const std::string& item_id, const PreparedMonitorRow& row) {
  const tk::Widget t = tree(mode);
  t.call("insert", {"", "end", "-id", item_id, "-values", row.cells,
                    "-tags", std::vector<std::string>{row.status_tag, row.stripe_tag}});
}

void Monitor::refill_completed(const std::string& mode) {
  // Every finished refill tells the export button whether the monitor is narrowed now.
  ctx_.window().monitor_selection_changed();
  // Stays true when the table is gone or cannot be asked, so the inspector then treats the refill
  // as one with nothing selected.
  bool selection_empty = true;
  const tk::Widget t = tree(mode);
  if (!t.empty() && t.exists()) {
    if (const std::optional<tk::Obj> sel = t.interp().try_call({t.path(), "selection"})) {
      selection_empty = sel->elements().empty();
    }
  }
  inspector_.summary_after_refill(mode, selection_empty);
}

void Monitor::_apply_filters(const std::string& mode, std::function<void()> on_complete, bool force) {
  fill_._apply_filters(mode, std::move(on_complete), force);
}

void Monitor::_cancel_tree_fill(const std::optional<std::string>& mode) { fill_._cancel_tree_fill(mode); }

void Monitor::clear_table(const std::string& mode) { fill_.clear_table(mode); }

FilteredRowOrder Monitor::filtered_row_order(const std::string& mode) {
  const std::string key = mode == "control" ? "control" : "full";
  // The built profile comes first because cells must line up with the columns on screen, even if
  // the state's profile has changed since. The state's profile serves only when no tables are
  // built.
  const DisplayView view = built_profile_ ? built_profile_->view(key) : _get_display_profile(ctx_.state()).view(key);
  FilteredRowOrder order = filter_monitor_rows(ctx_.state().ui_rows, filter_values(), monitor_sort_[key], view);
  // Filtering can reset the stored sort; the heading would then go on showing a sign for an order
  // no longer in force, so the headings are redrawn.
  if (order.sort_reset()) _refresh_monitor_sort_headings(key);
  return order;
}

// Prepares all rows at once, where the filler's lambda prepares them range by range.
PreparedRows Monitor::_prepare_filtered_rows(const std::string& mode) { return filtered_row_order(mode).prepare_all(); }

MonitorFilterValues Monitor::filter_values() const {
  return {_selected_status_filters(), search_text(), only_weight()};
}

// Each filter is read under its own guard, so one that fails keeps its default and the others
// still come through. filter_values, in contrast, lets the exception out.
excel_selection::MonitorFilters Monitor::filters_as_read() const {
  excel_selection::MonitorFilters out;
  try {
    out.status_filters = _selected_status_filters();
  } catch (const std::exception&) {
  }
  try {
    out.search_text = search_text();
  } catch (const std::exception&) {
  }
  try {
    out.only_weight = only_weight();
  } catch (const std::exception&) {
  }
  return out;
}

// ---- Filters ----

std::set<std::string> Monitor::_selected_status_filters() const {
  // An empty set means no status filter is ticked, which the toggle handler shows as "all".
  std::set<std::string> codes;
  for (const auto& [code, var] : filters_.status_checks) {
    if (var && var->get() == "1") codes.insert(code);
  }
  return codes;
}

bool Monitor::only_weight() const { return is_on(filters_.only_weight); }

std::string Monitor::search_text() const { return filters_.search->get(); }

void Monitor::_clear_status_filter_checks() {
  for (auto& [code, var] : filters_.status_checks) var->set("0");
}

// The status variable only records "all" or "custom"; the rows are chosen by the checks, so these
// must be cleared before the filters are applied. An empty mode stands for the current one.
void Monitor::_on_status_filter_all(const std::string& mode) {
  filters_.status->set("all");
  _clear_status_filter_checks();
  _apply_filters(mode.empty() ? current_mode_ : mode);
}

void Monitor::_on_status_filter_toggle(const std::string& mode) {
  // Unticking the last check empties the set and so falls back to "all"; one or more ticks give
  // "custom".
  filters_.status->set(_selected_status_filters().empty() ? "all" : "custom");
  _apply_filters(mode.empty() ? current_mode_ : mode);
}

// Whether the `state` call succeeds tells the widget kinds apart. `!disabled` clears that one flag
// and leaves a ttk widget's other state flags alone.
void Monitor::_set_results_controls_enabled(bool enabled) {
  for (const tk::Widget& control : controls_) {
    if (control.empty()) continue;
    // Tk's styled widgets take a state flag; the others (and the themed ones) their -state option.
    if (control.interp().try_call({control.path(), "state", enabled ? "!disabled" : "disabled"})) continue;
    tk::set_option_quietly(control, "-state", enabled ? "normal" : "disabled");
  }
}

// ---- Search fields ----

namespace {

// The magnifier at the left of the field, drawn on a small canvas: the icon font of the field's design
// is not on this system.
tk::Widget magnifier(const tk::Widget& parent, std::string_view background, std::string_view colour) {
  const tk::Widget icon = parent.create("canvas", {{"-width", SearchFieldLook::kIconWidth},
                                                   {"-height", 24},
                                                   {"-bg", background},
                                                   {"-highlightthickness", 0},
                                                   {"-bd", 0}},
                                        "icon");
  // The oval's box makes a circle of diameter 12 centred on (12, 10). Its rim at the lower right
  // lies near (16.2, 14.2), so the handle starting at (16, 14) joins it without a gap.
  icon.call("create", {"oval", 6, 4, 18, 16, "-outline", colour, "-width", 2});
  icon.call("create", {"line", 16, 14, 23, 21, "-fill", colour, "-width", 3, "-capstyle", "round"});
  return icon;
}

}  // namespace

void Monitor::_schedule_search_callback(std::function<void()> callback, bool immediate) {
  search_debounce_._schedule_search_callback(std::move(callback), immediate);
}

// Reads current_mode_ when it runs, not when it was scheduled, so a mode switch during the delay
// filters the table then in front. Errors are logged here and go no further.
void Monitor::refilter_current_mode() {
  try {
    _apply_filters(current_mode_);
  } catch (const std::exception& e) {
    WindowContext::logger()->error("Ошибка фильтра поиска: {}", e.what());
  }
}

// Connects a search entry of either widget set to the shared search variable. The caller supplies
// show_clear, since showing and hiding the clear control differs between grid and pack.
void Monitor::wire_search_field(const tk::Widget& entry, const std::function<void(bool shown)>& show_clear) {
  const std::shared_ptr<tk::Variable> text_var = filters_.search;
  entry.bind("<KeyRelease>", ctx_.guarded([this] { _schedule_search_callback([this] { refilter_current_mode(); }); }),
             true);
  entry.bind("<Escape>", ctx_.guarded([this] { _clear_search_text(); }), true);
  // Catches changes made without a key, such as a paste with the mouse. A typed character may come
  // through both this and the key binding, and both go to the one search_debounce_.
  text_var->on_write([this] { _schedule_search_callback([this] { refilter_current_mode(); }); });
  // The callback is stored with the variable itself; a shared pointer inside it would keep the
  // variable alive for good.
  const std::weak_ptr<tk::Variable> weak = text_var;
  auto sync = [weak, show_clear] {
    if (const std::shared_ptr<tk::Variable> var = weak.lock()) {
      // A variable can outlive the widgets of an earlier shell, so show_clear may act on a control
      // that is gone.
      try {
        show_clear(_search_has_value(var->get()));
      } catch (const std::exception&) {
      }
    }
  };
  // Runs once at once, because the variable may already hold text when the field is built.
  sync();
  text_var->on_write(sync);
}

void Monitor::_clear_search_text() {
  try {
    filters_.search->set("");
  } catch (const std::exception&) {
    return;
  }
  // Setting the variable has already scheduled a delayed refilter through its write handler; this
  // one asks to run immediately so that clearing does not wait out the typing delay.
  _schedule_search_callback([this] { refilter_current_mode(); }, true);
  _focus_search_field();
}

std::pair<tk::Widget, tk::Widget> Monitor::_create_search_entry_themed(const tk::Widget& parent, int height) {
  namespace themed = tk::themed;
  const Palette& p = ctx_.palette();
  const themed::Frame box(parent, {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER,
                                   .corner_radius = 12, .height = height});
  try {
    // Stops the frame from shrinking to its children, so the requested height holds.
    box.grid_propagate(false);
  } catch (const std::exception&) {
  }
  box.grid_columnconfigure(1, {{"-weight", 1}});
  const tk::Widget icon = magnifier(box, p.PANEL, p.ACCENT);
  icon.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}, {"-padx", tk::list({12, 6})}, {"-pady", 4}});
  // The entry has no border and shares the box's fill, so box, icon and entry look like one field.
  // It gets a raw pointer to the search variable, which stays valid after reset_filters because
  // old variables are retired and not freed.
  const themed::Entry entry(box, {.height = search_entry_height(height),
                                  .corner_radius = 0,
                                  .border_width = 0,
                                  .fill = p.PANEL,
                                  .border_color = p.PANEL,
                                  .text_color = p.FG,
                                  .font = tk::font(ctx_.interp(), SearchFieldLook::kFontFamily,
                                                   SearchFieldLook::kEntryFontSize),
                                  .textvariable = filters_.search.get()});
  entry.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ew"}, {"-padx", tk::list({0, 6})}, {"-pady", 3}});
  const themed::Button clear(box, SearchFieldLook::kClearText, ctx_.guarded([this] { _clear_search_text(); }),
                             {.width = SearchFieldLook::kClearSize,
                              .height = SearchFieldLook::kClearSize,
                              .corner_radius = 12,
                              .fill = p.PANEL,
                              .hover = p.CARD,
                              .text_color = std::string(SearchFieldLook::kClearColour),
                              .font = tk::font(ctx_.interp(), SearchFieldLook::kFontFamily,
                                               SearchFieldLook::kClearFontSize, {"bold"})});
  clear.grid({{"-row", 0}, {"-column", 2}, {"-sticky", "e"}, {"-padx", tk::list({0, 8})}, {"-pady", 3}});
  search_clear_ = clear;
  const tk::Widget clear_widget = clear;
  // The bindings go on the inner entry, the widget that receives the keys, and the same widget is
  // kept for _focus_search_field.
  wire_search_field(entry.inner(), [clear_widget](bool shown) {
    // grid again takes the settings grid_remove kept.
    clear_widget.interp().try_call({"grid", shown ? "configure" : "remove", clear_widget.path()});
  });
  search_entry_ = entry.inner();
  return {box, entry.inner()};
}

std::pair<tk::Widget, tk::Widget> Monitor::_create_search_entry_plain(const tk::Widget& parent) {
  const Palette& p = ctx_.palette();
  // The one-pixel highlight ring serves as the border; the entry inside has none of its own.
  const tk::Widget box = parent.create(
      "frame", {{"-bg", p.PANEL}, {"-highlightthickness", 1}, {"-highlightbackground", p.BORDER}, {"-bd", 0}},
      "search");
  const tk::Widget icon = magnifier(box, p.PANEL, p.ACCENT);
  icon.pack({{"-side", "left"}, {"-padx", tk::list({12, 6})}, {"-pady", 4}});
  const tk::Widget entry = box.create(
      "entry", {{"-textvariable", filters_.search->name()},
                {"-relief", "flat"},
                {"-bd", 0},
                {"-bg", p.PANEL},
                {"-fg", p.FG},
                {"-insertbackground", p.FG},
                {"-highlightthickness", 0},
                {"-font", tk::font(ctx_.interp(), SearchFieldLook::kFontFamily, SearchFieldLook::kEntryFontSize)}},
      "entry");
  entry.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}, {"-padx", tk::list({0, 6})}, {"-pady", 4},
              {"-ipady", 7}});
  // A label acts as the clear button: it takes no keyboard focus, so the click has to be bound by
  // hand.
  const tk::Widget clear = box.create(
      "label", {{"-text", SearchFieldLook::kClearText},
                {"-fg", SearchFieldLook::kClearColour},
                {"-bg", p.PANEL},
                {"-bd", 0},
                {"-padx", 0},
                {"-pady", 0},
                {"-cursor", "hand2"},
                {"-font", tk::font(ctx_.interp(), SearchFieldLook::kFontFamily, SearchFieldLook::kClearFontSize,
                                   {"bold"})}},
      "clear");
  clear.bind("<Button-1>", ctx_.guarded([this] { _clear_search_text(); }), true);
  search_clear_ = clear;
  // `pack forget` drops the packing options, unlike `grid remove` in the themed field, so they are
  // given in full each time the control is shown.
  wire_search_field(entry, [clear](bool shown) {
    if (shown) {
      clear.interp().try_call({"pack", clear.path(), "-side", "right", "-padx", tk::list({0, 8}), "-pady", 3});
    } else {
      clear.interp().try_call({"pack", "forget", clear.path()});
    }
  });
  search_entry_ = entry;
  return {box, entry};
}

// Does nothing before a field is built or after it is destroyed. The cursor goes to the end so
// that typing continues after any text already there.
void Monitor::_focus_search_field() {
  if (search_entry_.empty() || !search_entry_.exists()) return;
  search_entry_.interp().try_call({"focus", search_entry_.path()});
  search_entry_.interp().try_call({search_entry_.path(), "icursor", "end"});
}

}  // namespace zelpan
