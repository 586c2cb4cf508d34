/*
 * Builds widgets in one of two widget sets, so that layout code need not branch on the set. A
 * caller fetches the shared factory for its set and makes frames, labels and windows through it,
 * while buttons and entries come from two free functions that also look at the parent. Those two
 * translate named Tk options into the themed layer's option structs, or hand them to ttk
 * unchanged. The factories hold no state.
 */
#include "ui/widget_factory.h"

#include <stdexcept>
#include <utility>

#include "tk/fonts.h"
#include "tk/themed.h"

namespace zelpan {

namespace {

int int_option(const tk::Option& option) { return static_cast<int>(option.value.obj().as_int()); }

class ThemedFactory final : public WidgetFactory {
 public:
  tk::WidgetSet set() const override { return tk::WidgetSet::kThemed; }
  std::string_view family() const override { return "Segoe UI"; }

  tk::Widget frame(const tk::Widget& parent) const override {
    return tk::themed::Frame(parent, {.fill = std::string(tk::themed::kTransparent)});
  }

  tk::Widget label(const tk::Widget& parent, const LabelLook& look) const override {
    tk::themed::LabelOptions o{.text = look.text,
                               .text_color = look.colour,
                               .font = tk::font(parent.interp(), family(), look.size, look.styles)};
    // An empty anchor or justify leaves the default of LabelOptions in force instead of
    // overwriting it with an empty string.
    if (!look.anchor.empty()) o.anchor = look.anchor;
    if (!look.justify.empty()) o.justify = look.justify;
    const tk::themed::Label label(parent, std::move(o));
    if (!look.cursor.empty()) label.configure({{"-cursor", look.cursor}});
    return label;
  }

  tk::Window toplevel(const tk::Widget& parent, std::string_view background) const override {
    const tk::Window top = tk::themed::make_toplevel(parent);
    top.configure({{"-bg", background}});
    return top;
  }
};

class PlainFactory final : public WidgetFactory {
 public:
  tk::WidgetSet set() const override { return tk::WidgetSet::kPlain; }
  std::string_view family() const override { return "Arial"; }

  tk::Widget frame(const tk::Widget& parent) const override { return parent.create("ttk::frame", {}, "frm"); }

  tk::Widget label(const tk::Widget& parent, const LabelLook& look) const override {
    // A widget's own -font and -foreground take precedence over its ttk style, so the style
    // supplies only what is not given here.
    tk::Options o = {{"-text", look.text},
                     {"-style", look.style.empty() ? std::string("TLabel") : look.style},
                     {"-font", tk::font(parent.interp(), family(), look.size, look.styles)}};
    if (!look.colour.empty()) o.push_back({"-foreground", look.colour});
    if (!look.anchor.empty()) o.push_back({"-anchor", look.anchor});
    if (!look.justify.empty()) o.push_back({"-justify", look.justify});
    if (!look.cursor.empty()) o.push_back({"-cursor", look.cursor});
    return parent.create("ttk::label", o, "lbl");
  }

  tk::Window toplevel(const tk::Widget& parent, std::string_view background) const override {
    const tk::Window top = tk::Window::create_toplevel(parent);
    top.interp().try_call({top.path(), "configure", "-bg", background});
    return top;
  }
};

}  // namespace

// Both factories are built on first use and live until the program ends, so the returned reference
// can be kept. Any set other than kThemed gets the plain factory.
const WidgetFactory& widget_factory(tk::WidgetSet set) {
  static const ThemedFactory themed;
  static const PlainFactory plain;
  if (set == tk::WidgetSet::kThemed) return themed;
  return plain;
}

tk::Widget _mk_button(tk::WidgetSet set, const tk::Widget& parent, std::string_view text, std::function<void()> command,
                                  const tk::Options& options) {
  // The set alone does not decide: with the themed set but a parent that is no themed container,
  // control drops to the ttk branch. There -fg_color or -corner_radius would reach ttk::button,
  // which rejects them, so the options must suit the parent as well as the set.
  if (set == tk::WidgetSet::kThemed && tk::themed::is_container(parent)) {
    tk::themed::ButtonOptions o;
    // The options are read before the button is created, so an unknown name throws without leaving
    // a widget in the parent. A repeated name takes its last value: -width 80 and then 120 gives
    // 120.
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
  // -text comes first and Tk lets a later duplicate win, so a -text among the options replaces
  // `text`. The themed branch throws on it instead.
  tk::Options all = {{"-text", text}};
  all.insert(all.end(), options.begin(), options.end());
  return tk::ttk_button(parent, all, std::move(command));
}

tk::Widget _mk_entry(tk::WidgetSet set, const tk::Widget& parent, tk::Variable& textvariable, const tk::Options& options) {
  if (set == tk::WidgetSet::kThemed && tk::themed::is_container(parent)) {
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
  // The ttk entry is tied to the variable by its Tcl name, whereas the themed one receives a
  // pointer to the Variable object.
  tk::Options all = {{"-textvariable", textvariable.name()}};
  all.insert(all.end(), options.begin(), options.end());
  return parent.create("ttk::entry", all, "ent");
}

}  // namespace zelpan
