/*
 * Opens one modal help dialog at a time and fills it with the same help sections and status items
 * in one of two forms. A request first tries to raise the remembered window; when there is none,
 * or raising it fails, a new one is created, centred, given the grab and wired to its close
 * handler. The widget set in use then decides which builder runs: the themed one lays out cards in
 * two columns, the plain one joins the content into a single text. help_dialog_ is the state that
 * ties the calls together: it is set when the window is created and cleared when the window
 * closes.
 */
#include "ui/help_window.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "tk/fonts.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/support_window.h"
#include "ui/widget_factory.h"
#include "view/contact_links.h"
#include "view/help_content.h"

namespace zelpan {

HelpWindow::HelpWindow(WindowContext& ctx, SupportWindow& support) : ctx_(ctx), support_(support) {}

// Both ways out return kBreak, whether a window was raised or built, so the key press that asked
// for help goes no further in Tk's chain of bindings.
tk::Flow HelpWindow::open_help_window() {
  const Palette& p = ctx_.palette();
  // A handle that is set does not prove the window is still there, as Tk also destroys a window
  // together with its parent. Hence the question to Tk before the handle is used.
  if (!help_dialog_.empty() && help_dialog_.exists()) {
    try {
      help_dialog_.wm("deiconify");
      // An existing window may be iconified or lie under another one: it is restored first, then
      // raised, then given the keyboard.
      help_dialog_.interp().call({"raise", help_dialog_.path()});
      help_dialog_.focus_force();
      return tk::Flow::kBreak;
    } catch (const std::exception&) {
      // The window could not be brought forward, so its handle is dropped and control falls
      // through to build a new one.
      help_dialog_ = {};
    }
  }

  const tk::Window dlg = widget_factory(ctx_.widget_set()).toplevel(ctx_.root(), p.BG);
  help_dialog_ = dlg;
  dlg.title("Справка — ZELPAN-TRV");
  dlg.interp().try_call({"wm", "minsize", dlg.path(), 920, 640});
  ctx_._center_dialog(dlg, 1020, 720);
  dlg.interp().try_call({"wm", "transient", dlg.path(), ctx_.root().path()});
  // The grab keeps pointer input from the program's other windows while help is open, which is
  // what makes it modal. It has to be released on closing.
  dlg.grab();

  // The handler keeps its own copy of the window handle, so it acts on this window whatever
  // help_dialog_ holds by then. The grab is released before the window is destroyed, and the
  // member is cleared last so that the next request builds a new window.
  const std::function<void()> close_help = ctx_.guarded([this, dlg] {
    dlg.grab_release();
    dlg.destroy();
    help_dialog_ = {};
  });
  // The two ways of closing are attached in separate try blocks: if one cannot be set up, the
  // other is still attached and the content is still built.
  try {
    dlg.protocol("WM_DELETE_WINDOW", close_help);
  } catch (const std::exception&) {
  }
  try {
    dlg.bind("<Escape>", close_help, true);
  } catch (const std::exception&) {
  }

  if (ctx_._has_themed()) {
    _build_help_dialog_themed(dlg);
  } else {
    _build_help_dialog_plain(dlg);
  }
  return tk::Flow::kBreak;
}

// Stacks three rows in a transparent shell: the header with its chips, the scrollable cards and
// the footer. The cards get a grid two columns wide, filled left to right, and the status card
// spans both columns below them.
void HelpWindow::_build_help_dialog_themed(const tk::Window& dialog) {
  const Palette& p = ctx_.palette();
  namespace themed = tk::themed;
  tk::Interp& interp = dialog.interp();
  const std::string transparent(themed::kTransparent);
  auto font = [&](int size, std::initializer_list<std::string_view> styles = {}) {
    return tk::font(interp, "Segoe UI", size, styles);
  };

  const themed::Frame shell(dialog, {.fill = transparent});
  shell.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 18}, {"-pady", 18}});
  shell.grid_columnconfigure(0, {{"-weight", 1}});
  // Row 1 alone has a weight, so extra height goes to the scrollable area while the header and the
  // footer keep theirs.
  shell.grid_rowconfigure(1, {{"-weight", 1}});

  const themed::Frame header(shell, {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER, .corner_radius = 18});
  header.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::list({0, 14})}});
  header.grid_columnconfigure(0, {{"-weight", 1}});
  themed::Label(header, {.text = "ZELPAN-TRV помогает быстро понять, что именно изменилось в новой ревизии и как это "
                                 "отразится на производстве.",
                         .text_color = "#D6E4FF",
                         .font = font(13),
                         .wraplength = 760,
                         .justify = "left",
                         .anchor = "w"})
      .grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}, {"-padx", 18}, {"-pady", tk::list({16, 10})}});
  const themed::Frame chips(header, {.fill = transparent});
  chips.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "w"}, {"-padx", 18}, {"-pady", tk::list({0, 16})}});
  const char* chip_texts[] = {"Автодетект профиля", "Фоновая обработка", "Инспектор производства", "Excel-отчёт"};
  // The bound repeats the length of chip_texts by hand: adding or removing a chip means changing
  // both.
  for (int i = 0; i < 4; ++i) {
    themed::Label(chips, {.text = chip_texts[i],
                          .text_color = p.FG,
                          .fill = p.CARD,
                          .corner_radius = 12,
                          .font = font(11, {"bold"}),
                          .padx = 12,
                          .pady = 5})
        .grid({{"-row", 0}, {"-column", i}, {"-padx", tk::list({0, 8})}, {"-pady", 2}, {"-sticky", "w"}});
  }

  const themed::ScrollableFrame area(shell, {.fill = transparent});
  area.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "nsew"}});
  // Equal weights share the spare width between the two card columns.
  area.grid_columnconfigure(0, {{"-weight", 1}});
  area.grid_columnconfigure(1, {{"-weight", 1}});
  const std::vector<HelpSection> sections = _help_sections(p.ACCENT, p.BORDER);
  // The index gives the cell: row i / 2, column i % 2. Section 3, for example, lands in row 1,
  // column 1. The parity also picks the fill, PANEL on the left and CARD on the right.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const HelpSection& section = sections[i];
    const bool left = i % 2 == 0;
    const themed::Frame card(area, {.fill = left ? p.PANEL : p.CARD, .border_width = 1, .border_color = p.BORDER,
                                    .corner_radius = 16});
    // The padding is on the inner sides only: 10 pixels right of a left card and 10 left of a
    // right card make a gap of 20, while the outer edges stay flush with the status card below.
    card.grid({{"-row", static_cast<int>(i / 2)},
               {"-column", static_cast<int>(i % 2)},
               {"-sticky", "nsew"},
               {"-padx", left ? tk::list({0, 10}) : tk::list({10, 0})},
               {"-pady", tk::list({0, 12})}});
    card.grid_columnconfigure(1, {{"-weight", 1}});
    // A canvas serves as the coloured stripe. Its height of 6 is just the request: sticky "nsw"
    // over both text rows stretches it to the height of the card, less the padding. A section
    // without an accent gets the palette's.
    card.create("canvas", {{"-width", 6},
                           {"-height", 6},
                           {"-highlightthickness", 0},
                           {"-bd", 0},
                           {"-relief", "flat"},
                           {"-bg", section.accent.empty() ? p.ACCENT : section.accent}},
                "bar")
        .grid({{"-row", 0}, {"-column", 0}, {"-rowspan", 2}, {"-sticky", "nsw"}, {"-padx", tk::list({12, 10})},
               {"-pady", 14}});
    themed::Label(card, {.text = section.title, .text_color = p.FG, .font = font(15, {"bold"}), .anchor = "w"})
        .grid({{"-row", 0}, {"-column", 1}, {"-sticky", "w"}, {"-padx", tk::list({0, 14})}, {"-pady", tk::list({12, 4})}});
    themed::Label(card, {.text = section.body,
                         .text_color = "#E4ECF7",
                         .font = font(13),
                         .wraplength = 420,
                         .justify = "left",
                         .anchor = "w"})
        .grid({{"-row", 1}, {"-column", 1}, {"-sticky", "w"}, {"-padx", tk::list({0, 14})}, {"-pady", tk::list({0, 14})}});
  }

  const themed::Frame status_card(area, {.fill = p.CARD, .border_width = 1, .border_color = p.BORDER, .corner_radius = 16});
  // Rounding up gives the first free row for odd and even counts: 5 sections fill rows 0 to 2 and
  // the card goes to row (5 + 1) / 2 = 3; 4 sections fill rows 0 and 1 and it goes to row 5 / 2 =
  // 2.
  status_card.grid({{"-row", static_cast<int>((sections.size() + 1) / 2)},
                    {"-column", 0},
                    {"-columnspan", 2},
                    {"-sticky", "ew"},
                    {"-pady", tk::list({0, 12})}});
  status_card.grid_columnconfigure(0, {{"-weight", 1}});
  themed::Label(status_card, {.text = "Статусы на мониторе", .text_color = p.FG, .font = font(15, {"bold"}), .anchor = "w"})
      .grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}, {"-padx", 16}, {"-pady", tk::list({12, 8})}});
  const themed::Frame items(status_card, {.fill = transparent});
  items.grid({{"-row", 1}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 16}, {"-pady", tk::list({0, 6})}});
  const std::vector<HelpStatusItem> statuses = _help_status_items();
  // The status boxes use the same two-column arithmetic as the section cards, in a grid of their
  // own inside the status card.
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const HelpStatusItem& item = statuses[i];
    const bool left = i % 2 == 0;
    const themed::Frame box(items, {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER, .corner_radius = 14});
    box.grid({{"-row", static_cast<int>(i / 2)},
              {"-column", static_cast<int>(i % 2)},
              {"-sticky", "ew"},
              {"-padx", left ? tk::list({0, 10}) : tk::list({10, 0})},
              {"-pady", tk::list({0, 10})}});
    box.grid_columnconfigure(1, {{"-weight", 1}});
    // The canvas takes the fill of its box, PANEL, so that just the circle is seen. Changing the
    // fill of the box means changing this one too.
    const tk::Widget dot = box.create(
        "canvas", {{"-width", 12}, {"-height", 12}, {"-highlightthickness", 0}, {"-bd", 0}, {"-relief", "flat"},
                   {"-bg", p.PANEL}},
        "dot");
    // Corners at 1 and 11 keep the circle a pixel clear of the edge of the 12-pixel canvas, so its
    // outline is not clipped.
    dot.call("create", {"oval", 1, 1, 11, 11, "-fill", item.colour, "-outline", item.colour});
    dot.grid({{"-row", 0}, {"-column", 0}, {"-rowspan", 2}, {"-padx", tk::list({12, 10})}, {"-pady", 12}, {"-sticky", "n"}});
    themed::Label(box, {.text = item.title, .text_color = p.FG, .font = font(13, {"bold"}), .anchor = "w"})
        .grid({{"-row", 0}, {"-column", 1}, {"-sticky", "w"}, {"-padx", tk::list({0, 12})}, {"-pady", tk::list({10, 2})}});
    themed::Label(box, {.text = item.description,
                        .text_color = "#D6E4FF",
                        .font = font(12),
                        .wraplength = 410,
                        .justify = "left",
                        .anchor = "w"})
        .grid({{"-row", 1}, {"-column", 1}, {"-sticky", "w"}, {"-padx", tk::list({0, 12})}, {"-pady", tk::list({0, 10})}});
  }

  const themed::Frame footer(shell, {.fill = transparent});
  footer.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "ew"}, {"-pady", tk::list({12, 0})}});
  // Column 0 takes the spare width, which keeps the hint at the left and pushes the link to the
  // right edge.
  footer.grid_columnconfigure(0, {{"-weight", 1}});
  footer.grid_columnconfigure(1, {{"-weight", 0}});
  themed::Label(footer, {.text = std::string(kHelpHint), .text_color = "#BFD0EA", .font = font(11), .anchor = "w"})
      .grid({{"-row", 0}, {"-column", 0}, {"-sticky", "w"}});
  const std::string site = ctx_._program_website();
  // Without a configured site the hint stands alone in the footer.
  if (!site.empty()) {
    const themed::Label link(footer, {.text = "Актуальные версии: " + _website_domain(site),
                                      .text_color = "#5B9BD5",
                                      .font = font(11, {"underline"}),
                                      .anchor = "e"});
    link.configure({{"-cursor", "hand2"}});
    link.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "e"}});
    // The click is passed on to the support window's own method, so opening the site is not
    // repeated here. The handler captures this, so the HelpWindow has to outlive the dialog.
    link.bind("<Button-1>", ctx_.guarded_handler([this](tk::CallArgs&) { return support_._open_program_website(); }), {},
              true);
  }
}

// Builds the same help as running text: the lines are gathered first and inserted in one call, so
// the layout is a matter of line breaks alone.
void HelpWindow::_build_help_dialog_plain(const tk::Window& dialog) {
  const Palette& p = ctx_.palette();
  tk::Interp& interp = dialog.interp();
  const tk::Widget frame = dialog.create("ttk::frame", {{"-padding", 16}}, "body");
  frame.pack({{"-fill", "both"}, {"-expand", true}});
  frame.create("ttk::label",
               {{"-text", "ZELPAN-TRV сравнивает две ревизии ведомостей и показывает, какие изменения реально влияют "
                          "на изготовление, покрытие и выпуск металлоконструкций."},
                {"-wraplength", 900},
                {"-justify", "left"}},
               "lead")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({6, 12})}});
  const tk::Widget text = frame.create("text", {{"-relief", "flat"},
                                                {"-bd", 0},
                                                {"-wrap", "word"},
                                                {"-font", tk::font(interp, "Segoe UI", 12)},
                                                {"-bg", p.PANEL},
                                                {"-fg", p.FG},
                                                {"-insertbackground", p.FG},
                                                {"-padx", 14},
                                                {"-pady", 14}},
                                       "text");
  text.pack({{"-fill", "both"}, {"-expand", true}});

  std::vector<std::string> lines;
  // Each section gives three entries, title, body and an empty one; joined by newlines, the empty
  // one becomes the blank line before the next title.
  for (const HelpSection& section : _help_sections(p.ACCENT, p.BORDER)) {
    lines.push_back(section.title);
    lines.push_back(section.body);
    lines.emplace_back();
  }
  lines.emplace_back("Статусы на мониторе");
  for (const HelpStatusItem& item : _help_status_items()) lines.push_back("• " + item.title + ": " + item.description);
  lines.emplace_back();
  lines.emplace_back(kHelpHint);
  const std::string site = ctx_._program_website();
  // The full address is shown here as ordinary text, where the themed footer shows the domain as a
  // link.
  if (!site.empty()) lines.push_back("Актуальные версии и материалы: " + site);
  // The text goes in before the widget is disabled: Tk ignores insertions into a disabled text
  // widget.
  text.call("insert", {"1.0", join(lines, "\n")});
  text.configure({{"-state", "disabled"}});
}

}  // namespace zelpan
