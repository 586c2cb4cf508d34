#include "ui/widget_factory.h"

#include "tk/fonts.h"
#include "tk/themed.h"

namespace zelpan {

namespace {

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

const WidgetFactory& widget_factory(tk::WidgetSet set) {
  static const ThemedFactory themed;
  static const PlainFactory plain;
  if (set == tk::WidgetSet::kThemed) return themed;
  return plain;
}

}  // namespace zelpan
