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

  tk::Widget label(const tk::Widget& parent, const LabelSpec& spec) const override {
    tk::themed::LabelOptions o{.text = spec.text,
                               .text_color = spec.colour,
                               .font = tk::font(parent.interp(), family(), spec.size, spec.styles)};
    if (!spec.anchor.empty()) o.anchor = spec.anchor;
    if (!spec.justify.empty()) o.justify = spec.justify;
    const tk::themed::Label label(parent, std::move(o));
    if (!spec.cursor.empty()) label.configure({{"-cursor", spec.cursor}});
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

  tk::Widget label(const tk::Widget& parent, const LabelSpec& spec) const override {
    tk::Options o = {{"-text", spec.text},
                     {"-style", spec.style.empty() ? std::string("TLabel") : spec.style},
                     {"-font", tk::font(parent.interp(), family(), spec.size, spec.styles)}};
    if (!spec.colour.empty()) o.push_back({"-foreground", spec.colour});
    if (!spec.anchor.empty()) o.push_back({"-anchor", spec.anchor});
    if (!spec.justify.empty()) o.push_back({"-justify", spec.justify});
    if (!spec.cursor.empty()) o.push_back({"-cursor", spec.cursor});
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
