/*
 * Applies the window's ttk look in one pass: it selects the theme, then writes each style's base
 * options and state maps into the interpreter. Two helpers turn C++ lists into ttk::style
 * commands, so the setup itself reads as a table of styles and colours. Most colours come from the
 * context's palette, while several hover, selection and disabled shades are fixed here. The theme
 * has to be chosen first, because everything after it is recorded for the theme in use.
 */
#include "ui/styles.h"

#include <string>
#include <utility>
#include <vector>

#include "tk/fonts.h"

namespace zelpan {

namespace {

// Each option adds its name and value as two separate words, so a value with spaces needs no
// quoting. For TFrame the call becomes: ttk::style configure TFrame -background, then the colour.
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
  // Tk wants the whole map as one list argument with states and values alternating, so {active,
  // X}, {pressed, Y} is flattened to: active X pressed Y.
  std::vector<std::string> flat;
  for (const auto& [state, value] : pairs) {
    flat.push_back(state);
    flat.push_back(value);
  }
  interp.call({"ttk::style", "map", name, option, flat});
}

}  // namespace

void setup_styles(const WindowContext& ctx) {
  tk::Interp& interp = ctx.interp();
  const Palette& p = ctx.palette();
  const std::string& BG = p.BG;
  const std::string& PANEL = p.PANEL;
  const std::string& CARD = p.CARD;
  const std::string& FG = p.FG;
  const std::string& MUTED = p.MUTED;
  const std::string& ACCENT = p.ACCENT;
  const std::string& ACCENT_HI = p.ACCENT_HI;
  const std::string& BORDER = p.BORDER;
  // ttk stores configured options and maps per theme. Switching after the calls below would leave
  // them behind in the previous theme.
  interp.try_call({"ttk::style", "theme", "use", "clam"});
  // The root is a classic Tk window that ttk styles do not reach, so its background is set
  // directly.
  interp.try_call({ctx.root().path(), "configure", "-bg", BG});

  style(interp, "TFrame", {{"-background", BG}});
  style(interp, "TLabel", {{"-background", BG}, {"-foreground", FG}});
  style(interp, "TRadiobutton", {{"-background", BG}, {"-foreground", FG}});
  // A mapped value beats the configured one, and clam's base style lightens an active widget.
  // Mapping both states to BG keeps the background even under the pointer.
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
  // The part after the dot names the parent style: options not set here, such as the border
  // colour, and the hover map come from TButton.
  style(interp, "Action.TButton",
        {{"-background", PANEL}, {"-foreground", FG}, {"-padding", 6}, {"-font", tk::font(interp, "Arial", 10)}});
  // The background map for this style lists disabled first, because a button disabled while the
  // pointer rests on it can be active too, and would otherwise take the highlight colour.
  style(interp, "Compare.TButton", {{"-background", ACCENT},
                                    {"-foreground", "#FBF9F9"},
                                    {"-padding", 10},
                                    {"-font", tk::font(interp, "Segoe UI", 12, {"bold"})}});
  // Disabled, the compare button must not pass for an enabled one: a dark face, muted text and border.
  style_map(interp, "Compare.TButton", "-background",
            {{"disabled", "#24272d"}, {"active", ACCENT_HI}, {"pressed", ACCENT_HI}});
  // Only the disabled state is mapped, so in other states the text keeps the configured light
  // colour.
  style_map(interp, "Compare.TButton", "-foreground", {{"disabled", "#6f7782"}});
  style_map(interp, "Compare.TButton", "-bordercolor", {{"disabled", "#3b3f46"}});
  style(interp, "Kpi.TLabel", {{"-background", BG}, {"-foreground", FG}});
  style(interp, "TSeparator", {{"-background", BORDER}});
  // The plain background colours the rows and the field background the empty area below them; both
  // use PANEL so a short table shows no seam. The row height is in pixels and does not follow the
  // font.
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
  style(interp, "Treeview.Heading",
        {{"-background", ctx._has_themed() ? CARD : PANEL}, {"-foreground", FG}, {"-relief", "flat"}, {"-padding", 6}});
  // Hovering changes a heading only with the themed widgets, where it goes from CARD to PANEL;
  // otherwise the heading is PANEL already.
  style_map(interp, "Treeview.Heading", "-background", {{"active", PANEL}});
  for (const char* bar : {"Vertical.TScrollbar", "Horizontal.TScrollbar"}) {
    style(interp, bar, {{"-background", "#2a2d33"},
                        {"-troughcolor", PANEL},
                        {"-bordercolor", PANEL},
                        {"-arrowcolor", MUTED},
                        {"-relief", "flat"}});
    style_map(interp, bar, "-background", {{"active", "#3a3e47"}, {"pressed", "#3a3e47"}});
  }
  style(interp, "TPanedwindow", {{"-background", BG}});
  // ttk takes the divider's thickness from the separate style Sash, not from TPanedwindow.
  style(interp, "Sash", {{"-sashthickness", 6}, {"-handlesize", 8}, {"-sashrelief", "flat"}});
}

}  // namespace zelpan
