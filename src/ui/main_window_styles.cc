// The ttk styles of the window's palette, and the factories of the two widget kinds that the themed file
// panel makes for either widget set.
#include <stdexcept>
#include <string>

#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/main_window.h"

namespace zelpan {

namespace {

// Each option adds two words, its name and its value, to the three that open the command, so a
// call with two options has seven words. `ttk::style configure` merges: an option left out here
// keeps what the style already has.
void style(tk::Interp& interp, std::string_view name, const tk::Options& options) {
  std::vector<tk::Obj> words = {tk::Obj::text("ttk::style"), tk::Obj::text("configure"), tk::Obj::text(name)};
  for (const tk::Option& option : options) {
    words.push_back(tk::Obj::text(option.name));
    words.push_back(option.value.obj());
  }
  interp.call(words);
}

// One state map of a style: option -> (state, value) pairs, the first matching state wins.
void style_map(tk::Interp& interp, std::string_view name, std::string_view option,
               const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Tk wants the whole state map as one list in a single word: the pairs (active, BG) and
  // (selected, BG) become the list `active BG selected BG`.
  std::vector<std::string> flat;
  for (const auto& [state, value] : pairs) {
    flat.push_back(state);
    flat.push_back(value);
  }
  // A map call replaces the earlier map of that option, so all states of one option have to come
  // in the same call.
  interp.call({"ttk::style", "map", name, option, flat});
}

// The cast narrows to int; it is used for widths, heights, radii and border widths, which fit
// easily.
int int_option(const tk::Option& option) { return static_cast<int>(option.value.obj().as_int()); }

}  // namespace

// Styles belong to the theme in use, so the theme is switched before the first configure; settings
// made earlier would stay with the theme that was left.
void MainWindow::setup_styles() {
  tk::Interp& interp = root.interp();
  // A failed switch does not stop the setup: the settings below then go to whichever theme is
  // current.
  interp.try_call({"ttk::style", "theme", "use", "clam"});
  interp.try_call({root.path(), "configure", "-bg", BG});

  style(interp, "TFrame", {{"-background", BG}});
  style(interp, "TLabel", {{"-background", BG}, {"-foreground", FG}});
  style(interp, "TRadiobutton", {{"-background", BG}, {"-foreground", FG}});
  // Pins the face to BG under the pointer and when selected, where the map inherited from the
  // theme could lighten it.
  style_map(interp, "TRadiobutton", "-background", {{"active", BG}, {"selected", BG}});
  style(interp, "TCheckbutton", {{"-background", BG}, {"-foreground", FG}});
  style_map(interp, "TCheckbutton", "-background", {{"active", BG}, {"selected", BG}});
  style(interp, "TEntry", {{"-fieldbackground", PANEL}, {"-foreground", FG}, {"-bordercolor", BORDER}});
  style_map(interp, "TEntry", "-fieldbackground", {{"disabled", "#2a2c31"}});
  style(interp, "TButton", {{"-background", PANEL},
                            {"-foreground", FG},
                            {"-bordercolor", BORDER},
                            {"-focusthickness", 0},
                            {"-padding", 6}});
  style_map(interp, "TButton", "-background", {{"active", "#2b2e35"}, {"pressed", "#2b2e35"}});
  // A dotted name inherits from the part after the dot: this style sets no border colour and no
  // state map, so it takes BORDER and the hover face from TButton.
  style(interp, "Action.TButton",
        {{"-background", PANEL}, {"-foreground", FG}, {"-padding", 6}, {"-font", tk::font(interp, "Arial", 10)}});
  style(interp, "Compare.TButton", {{"-background", ACCENT},
                                    {"-foreground", "#FBF9F9"},
                                    {"-padding", 10},
                                    {"-font", tk::font(interp, "Segoe UI", 12, {"bold"})}});
  // Disabled, the compare button must not pass for an enabled one: a dark face, muted text and border.
  style_map(interp, "Compare.TButton", "-background",
            {{"disabled", "#24272d"}, {"active", ACCENT_HI}, {"pressed", ACCENT_HI}});
  // States the map does not list fall back to the configured colour, so an enabled button keeps
  // its light text. In the background map above, disabled comes first because a disabled button
  // under the pointer is also active, and the first match decides.
  style_map(interp, "Compare.TButton", "-foreground", {{"disabled", "#6f7782"}});
  style_map(interp, "Compare.TButton", "-bordercolor", {{"disabled", "#3b3f46"}});
  style(interp, "Kpi.TLabel", {{"-background", BG}, {"-foreground", FG}});
  style(interp, "TSeparator", {{"-background", BORDER}});
  // The field background paints the area below the last row, so it has to equal the row
  // background. The row height is a fixed pixel count and does not follow the font.
  style(interp, "Treeview", {{"-background", PANEL},
                             {"-fieldbackground", PANEL},
                             {"-foreground", FG},
                             {"-bordercolor", BORDER},
                             {"-borderwidth", 0},
                             {"-relief", "flat"},
                             {"-rowheight", 26}});
  style_map(interp, "Treeview", "-background", {{"selected", "#2f5aa6"}});
  style_map(interp, "Treeview", "-foreground", {{"selected", "#FBF9F9"}});
  // Only the tree area: the tables have no border element.
  interp.call({"ttk::style", "layout", "Treeview", tk::list({"Treeview.treearea", "-sticky", "nswe"})});
  // The padding of 6 is counted on both sides by kHeadingPad in monitor.cc; change the two
  // together or headings may be cut. The themed tables sit on a card filled with CARD, hence the
  // different heading face.
  style(interp, "Treeview.Heading",
        {{"-background", _has_themed() ? CARD : PANEL}, {"-foreground", FG}, {"-relief", "flat"}, {"-padding", 6}});
  style_map(interp, "Treeview.Heading", "-background", {{"active", PANEL}});
  // ttk scrollbars look up their style by orientation, so both names need the same settings. These
  // reach the plain tables; the themed ones pass colours to their own scrollbars.
  for (const char* bar : {"Vertical.TScrollbar", "Horizontal.TScrollbar"}) {
    style(interp, bar, {{"-background", "#2a2d33"},
                        {"-troughcolor", PANEL},
                        {"-bordercolor", PANEL},
                        {"-arrowcolor", MUTED},
                        {"-relief", "flat"}});
    style_map(interp, bar, "-background", {{"active", "#3a3e47"}, {"pressed", "#3a3e47"}});
  }
  style(interp, "TPanedwindow", {{"-background", BG}});
  // The ttk paned window reads its divider's thickness from the separate Sash style, not from
  // TPanedwindow.
  style(interp, "Sash", {{"-sashthickness", 6}, {"-handlesize", 8}, {"-sashrelief", "flat"}});
}

// The parent decides the widget kind: a themed button needs both the themed set and a themed
// container, and anything else gets a ttk button. Callers must pick options to match, since
// `-corner_radius` is known only to the themed branch and `-style` only to ttk.
tk::Widget MainWindow::_mk_button(const tk::Widget& parent, std::string_view text, std::function<void()> command,
                                  const tk::Options& options) {
  if (_has_themed() && tk::themed::is_container(parent)) {
    tk::themed::ButtonOptions o;
    // The whole list is translated before the widget is made, so an unknown option throws and
    // leaves no half-configured button behind.
    for (const tk::Option& option : options) {
      if (option.name == "-width") o.width = int_option(option);
      else if (option.name == "-height") o.height = int_option(option);
      else if (option.name == "-corner_radius") o.corner_radius = int_option(option);
      else if (option.name == "-fg_color") o.fill = option.value.obj().str();
      else if (option.name == "-hover_color") o.hover = option.value.obj().str();
      else if (option.name == "-text_color") o.text_color = option.value.obj().str();
      else if (option.name == "-font") o.font = option.value.obj();
      else if (option.name == "-state") o.state = option.value.obj().str();
      else throw std::invalid_argument("themed button: unknown option " + std::string(option.name));
    }
    return tk::themed::Button(parent, text, std::move(command), std::move(o));
  }
  // The caller's options come after the text, and Tk lets the later of two equal options win, so a
  // `-text` among them overrides the argument.
  tk::Options all = {{"-text", text}};
  all.insert(all.end(), options.begin(), options.end());
  const tk::Widget button = parent.create("ttk::button", all, "btn");
  // The command is registered under the button's path, which is known only after the button is
  // created, hence the separate configure.
  button.configure({{"-command", root.interp().add_command(std::move(command), button.path())}});
  return button;
}

// Chooses the widget kind as _mk_button does. The entry is tied to the variable by address in the
// themed branch and by name in the ttk one; neither takes ownership, so the caller keeps the
// variable alive as long as the entry.
tk::Widget MainWindow::_mk_entry(const tk::Widget& parent, tk::Variable& textvariable, const tk::Options& options) {
  if (_has_themed() && tk::themed::is_container(parent)) {
    tk::themed::EntryOptions o;
    o.textvariable = &textvariable;
    for (const tk::Option& option : options) {
      if (option.name == "-width") o.width = int_option(option);
      else if (option.name == "-height") o.height = int_option(option);
      else if (option.name == "-corner_radius") o.corner_radius = int_option(option);
      else if (option.name == "-border_width") o.border_width = int_option(option);
      else if (option.name == "-fg_color") o.fill = option.value.obj().str();
      else if (option.name == "-border_color") o.border_color = option.value.obj().str();
      else if (option.name == "-text_color") o.text_color = option.value.obj().str();
      else if (option.name == "-placeholder_text") o.placeholder_text = option.value.obj().str();
      else if (option.name == "-font") o.font = option.value.obj();
      else throw std::invalid_argument("themed entry: unknown option " + std::string(option.name));
    }
    return tk::themed::Entry(parent, std::move(o));
  }
  tk::Options all = {{"-textvariable", textvariable.name()}};
  all.insert(all.end(), options.begin(), options.end());
  return parent.create("ttk::entry", all, "ent");
}

}  // namespace zelpan
