/*
 * Puts a Tk canvas over each monitor table and passes drawing and input between it and the overlay
 * controller. Creating an overlay makes the canvas, binds its events to controller calls and hands
 * the controller a sink for that canvas, through which the controller then draws. The sink keeps
 * the last list it drew along with the canvas ids, and sends only differences while the items
 * still match. The handlers capture the overlay object itself, so it has to outlive the bindings
 * it makes.
 */
#include "ui/empty_monitor_overlay.h"

#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tk/fonts.h"
#include "tk/tk_text_measure.h"

namespace zelpan {

namespace {

OverlayPalette overlay_palette(const Palette& p) {
  return OverlayPalette{.PANEL = p.PANEL, .BG = p.BG, .BORDER = p.BORDER, .ACCENT = p.ACCENT};
}

// One mode's canvas for the controller. Option names and fonts are made into Tcl objects once: a frame
// of the animation sends well over a hundred items every 60 ms.
class CanvasSink final : public OverlayCanvasSink {
 public:
  // measure_ is built from the member canvas_, because the parameter has been moved from by then;
  // canvas_ must stay declared before measure_.
  CanvasSink(tk::Widget canvas, std::string geometry)
      : canvas_(std::move(canvas)), geometry_(std::move(geometry)), measure_(canvas_.interp()) {}

  bool exists() override { return canvas_.exists(); }
  // Tk reports a width and height of 1 until the canvas has been laid out for the first time.
  std::pair<long long, long long> size() override { return {canvas_.winfo("width"), canvas_.winfo("height")}; }

  // Any geometry other than "grid" is treated as "place". The options are given in full on every
  // call, since "place forget" drops them, unlike "grid remove".
  void show() override {
    if (geometry_ == "grid") {
      canvas_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
    } else {
      canvas_.place({{"-relx", 0}, {"-rely", 0}, {"-relwidth", 1}, {"-relheight", 1}});
    }
    // The canvas shares its area with sibling widgets; without the raise, one higher in the
    // stacking order would cover it.
    canvas_.interp().call({"raise", canvas_.path()});
  }

  void hide() override {
    if (geometry_ == "grid") {
      canvas_.interp().call({"grid", "remove", canvas_.path()});
    } else {
      canvas_.interp().call({"place", "forget", canvas_.path()});
    }
  }

  // A frame of the animation differs from the one before in the coordinates and colours of some items:
  // when the new list has the same items in kind and order, only what changed is sent, so Tk neither
  // remakes nor measures again the texts that stayed. Any other list is drawn anew.
  void draw(const DrawList& items) override {
    try {
      if (same_items(items)) {
        update(items);
      } else {
        redraw(items);
      }
    } catch (...) {
      shown_.clear();  // what the canvas holds is unknown now: the next frame is drawn anew
      ids_.clear();
      throw;
    }
    // update() compares with the old shown_, so the new list may replace it only after the canvas
    // has taken the changes.
    shown_ = items;
  }

  void set_cursor(std::string_view cursor) override { canvas_.configure({{"-cursor", cursor}}); }
  void focus() override { canvas_.interp().call({"focus", canvas_.path()}); }
  const TextMeasure& text_measure() override { return measure_; }

 private:
  // An empty list never matches and so goes to redraw(), which clears the canvas. Kinds are
  // compared place by place because ids_[i] belongs to the item at place i: two lists of equal
  // length with two different kinds swapped do not match.
  bool same_items(const DrawList& items) const {
    if (items.empty() || items.size() != shown_.size() || ids_.size() != shown_.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // An item drawn with its fallback options is remade rather than configured with options it refused.
      if (items[i].kind != shown_[i].kind || ids_[i].second) return false;
    }
    return true;
  }

  // Items are created in list order, which on a Tk canvas is also the stacking order, so later
  // items lie on top. ids_ gets one entry per item in that same order, and update() relies on it.
  void redraw(const DrawList& items) {
    tk::Interp& interp = canvas_.interp();
    ids_.clear();
    interp.call({canvas_.path(), "delete", "all"});
    const tk::Obj path = tk::Obj::text(canvas_.path());
    const tk::Obj create = tk::Obj::text("create");
    for (const DrawItem& item : items) {
      std::vector<tk::Obj> words = {path, create, kind(item.kind)};
      for (double c : item.coords) words.push_back(tk::Obj::real(c));
      // Marks where the options begin, so a refused attempt can be cut back to the path, "create",
      // the kind and the coordinates. With four coordinates that is 3 + 4 = 7 words.
      const std::size_t before_options = words.size();
      append_options(words, item.options, item);
      bool fallback = false;
      tk::Obj id;
      try {
        id = interp.call(words);
      } catch (const tk::TclError&) {
        // Only a Tcl error leads to the fallback. With no fallback options, or when those are
        // refused as well, the error goes on to draw(), which forgets the half-drawn list.
        if (item.fallback_options.empty()) throw;
        words.resize(before_options);
        append_options(words, item.fallback_options, item);
        id = interp.call(words);
        fallback = true;
      }
      ids_.emplace_back(id, fallback);
    }
  }

  // Coordinates and options are sent by separate canvas commands, so an item that only moved costs
  // one call and an unchanged one costs none: of 100 items with 3 moved, 3 calls are made.
  void update(const DrawList& items) {
    tk::Interp& interp = canvas_.interp();
    const tk::Obj path = tk::Obj::text(canvas_.path());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const DrawItem& item = items[i];
      const DrawItem& before = shown_[i];
      if (item.coords != before.coords) {
        std::vector<tk::Obj> words = {path, tk::Obj::text("coords"), ids_[i].first};
        for (double c : item.coords) words.push_back(tk::Obj::real(c));
        interp.call(words);
      }
      if (item.options != before.options || item.font != before.font) {
        std::vector<tk::Obj> words = {path, tk::Obj::text("itemconfigure"), ids_[i].first};
        append_options(words, item.options, item);
        interp.call(words);
      }
    }
  }

  tk::Obj kind(DrawKind k) {
    const auto it = kinds_.find(k);
    if (it != kinds_.end()) return it->second;
    return kinds_.emplace(k, tk::Obj::text(draw_kind_name(k))).first->second;
  }
  // Draw lists name options without the dash: "fill" becomes "-fill" here.
  tk::Obj option_name(const std::string& name) {
    const auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    return names_.emplace(name, tk::Obj::text("-" + name)).first->second;
  }
  // The key holds everything that tells two fonts apart: family "Arial" in size 9 gives "Arial|9",
  // and its bold form "Arial|9|b".
  tk::Obj font(const DrawFont& f) {
    const std::string key = f.family + "|" + std::to_string(f.size) + (f.bold ? "|b" : "");
    const auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    tk::Obj made = f.bold ? tk::font(canvas_.interp(), f.family, f.size, {"bold"})
                          : tk::font(canvas_.interp(), f.family, f.size);
    return fonts_.emplace(key, made).first->second;
  }
  void append_options(std::vector<tk::Obj>& words, const std::vector<DrawOption>& options, const DrawItem& item) {
    for (const DrawOption& option : options) {
      words.push_back(option_name(option.name));
      words.push_back(tk::Obj::text(option.value));
    }
    // The font is added on the fallback attempt too, so falling back changes the other options but
    // not the font.
    if (item.font) {
      words.push_back(option_name("font"));
      words.push_back(font(*item.font));
    }
  }

  tk::Widget canvas_;
  std::string geometry_;
  // The items on the canvas as last drawn, and each one's canvas id with whether it took its fallback.
  DrawList shown_;
  std::vector<std::pair<tk::Obj, bool>> ids_;
  std::map<DrawKind, tk::Obj> kinds_;
  std::map<std::string, tk::Obj> names_;
  std::map<std::string, tk::Obj> fonts_;
  tk::TkTextMeasure measure_;
};

}  // namespace

EmptyMonitorOverlay::EmptyMonitorOverlay(WindowContext& ctx)
    : ctx_(ctx), controller_(ctx.state(), ctx.scheduler(), ctx.clock(), overlay_palette(ctx.palette())) {}

// Looks the mode up with find() so that asking for one without an overlay adds no entry to the
// map.
tk::Widget EmptyMonitorOverlay::canvas(const std::string& mode) const {
  const auto it = canvases_.find(mode);
  return it == canvases_.end() ? tk::Widget() : it->second;
}

void EmptyMonitorOverlay::_create_empty_monitor_overlay(const tk::Widget& parent, const std::string& mode,
                                                        std::string_view geometry) {
  // With no border and no highlight ring, the whole size that Tk reports is free for drawing.
  const tk::Widget canvas = parent.create("canvas",
                                          {{"-highlightthickness", 0},
                                           {"-bd", 0},
                                           {"-relief", "flat"},
                                           {"-bg", ctx_.palette().PANEL},
                                           {"-cursor", "arrow"}},
                                          "overlay");
  // kBreak keeps a handled event from the canvas's later binding tags, such as its toplevel's, so
  // an Escape that closed a card here does not go on to the root binding.
  const auto flow = [](bool handled) { return handled ? tk::Flow::kBreak : tk::Flow::kContinue; };
  // Configure comes with the first layout and with each change of size, so the picture is drawn
  // again for the new dimensions.
  canvas.bind("<Configure>", ctx_.guarded_handler([this, mode](tk::CallArgs&) {
    controller_._draw_empty_monitor_overlay(mode);
    return tk::Flow::kContinue;
  }));
  // %x and %y arrive as arguments 0 and 1, in pixels from the top left corner of the canvas.
  canvas.bind("<Button-1>", ctx_.guarded_handler([this, mode, flow](tk::CallArgs& args) {
    return flow(controller_._on_empty_monitor_canvas_click(mode, static_cast<double>(args.integer(0)),
                                                           static_cast<double>(args.integer(1))));
  }), {"%x", "%y"});
  canvas.bind("<Motion>", ctx_.guarded_handler([this, mode](tk::CallArgs& args) {
    controller_._on_empty_monitor_canvas_motion(mode, static_cast<double>(args.integer(0)),
                                                static_cast<double>(args.integer(1)));
    return tk::Flow::kContinue;
  }), {"%x", "%y"});
  canvas.bind("<Leave>", ctx_.guarded_handler([this, mode](tk::CallArgs&) {
    controller_._on_empty_monitor_canvas_leave(mode);
    return tk::Flow::kContinue;
  }));
  // Key events reach these bindings only while the canvas has the keyboard focus, which the sink's
  // focus() asks for.
  canvas.bind("<Escape>", ctx_.guarded_handler([this, flow](tk::CallArgs&) {
    return flow(controller_._close_empty_monitor_help_card());
  }));
  canvas.bind("<Left>", ctx_.guarded_handler([this, flow](tk::CallArgs&) {
    return flow(controller_._navigate_empty_monitor_help_card(-1));
  }));
  canvas.bind("<Right>", ctx_.guarded_handler([this, flow](tk::CallArgs&) {
    return flow(controller_._navigate_empty_monitor_help_card(1));
  }));
  // The geometry is copied into a string because the sink outlives this call and the viewed
  // characters may not.
  auto sink = std::make_unique<CanvasSink>(canvas, std::string(geometry));
  sink->show();
  // Stored before the controller gets the sink, so canvas(mode) already answers with the new
  // canvas during that call. An earlier canvas of the same mode is replaced in the map.
  canvases_[mode] = canvas;
  controller_._create_empty_monitor_overlay(mode, std::move(sink));
}

void EmptyMonitorOverlay::_sync_empty_monitor_overlay() { controller_._sync_empty_monitor_overlay(); }

// Serves Escape while the focus is elsewhere in the window, where the canvas's own binding is not
// reached. A failure to bind is swallowed, so building the window can go on.
void EmptyMonitorOverlay::bind_root_escape() {
  try {
    ctx_.root().bind("<Escape>", ctx_.guarded_handler([this](tk::CallArgs&) {
      return controller_._close_empty_monitor_help_card() ? tk::Flow::kBreak : tk::Flow::kContinue;
    }), {}, true);
  } catch (const std::exception&) {
  }
}

}  // namespace zelpan
