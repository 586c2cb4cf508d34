// The bar along the bottom of the window: the totals of the last comparison on the left (the weights and
// the counts), and on the right the footer line (version • web site • support) over the legend of the five
// impact blocks. The totals line is the figure the user came for, so it is never cut: where it does not fit
// beside the right block (measured with the font in use, at every change of its text and of the bar's
// width), it takes the bar's whole width and the right block moves under it, beside the counts on one
// line, or under them when even that does not fit; a totals line wider than the whole bar wraps.
// The event-loop thread only.
#pragma once

#include <string_view>
#include <vector>

#include "tk/widget.h"
#include "ui/window_context.h"

namespace zelpan {

class SupportWindow;

class Footer {
 public:
  Footer(WindowContext& ctx, SupportWindow& support);
  Footer(const Footer&) = delete;
  Footer& operator=(const Footer&) = delete;

  // Builds the bar in row 1 of the root window's grid: the themed bar keeps its 68 pixels whatever its
  // content asks; the plain one follows its content.
  void create_totals_bar();
  // The legend of the five impact blocks in `parent`, in a line anchored to the right: a thin bar and
  // "number name" in bold, both in the block's colour. Returns the legend frame.
  tk::Widget _build_footer_legend_themed(const tk::Widget& parent, bool compact = false);
  tk::Widget _build_footer_legend_plain(const tk::Widget& parent, bool compact = false);
  // The totals bar's text and colour and the counts bar's text of the last comparison.
  void set_results_bars(std::string_view totals, std::string_view totals_colour, std::string_view counts);

  // How the bar is laid out now.
  enum class Arrangement {
    kSideBySide,     // the totals and the counts on the left, the footer line over the legend on the right
    kLegendBeside,   // the totals across the bar; under them the counts, and the footer line and legend in one line
    kLegendUnder,    // the totals across the bar, the counts under them, the footer line and legend under those
  };
  Arrangement arrangement() const { return arrangement_; }

  const tk::Widget& totals_bar() const { return totals_bar_; }
  const tk::Widget& totals_label() const { return totals_label_; }
  const tk::Widget& counts_label() const { return counts_label_; }
  const tk::Widget& footer_topline() const { return footer_topline_; }
  const tk::Widget& footer_legend_host() const { return footer_legend_host_; }
  const tk::Widget& footer_site_link() const { return footer_site_link_; }
  const tk::Widget& footer_support_link() const { return footer_support_link_; }

 private:
  WindowContext& ctx_;
  SupportWindow& support_;
  tk::Widget totals_bar_;
  tk::Widget footer_grid_;
  tk::Widget totals_label_;
  tk::Widget counts_label_;
  tk::Widget footer_right_;
  tk::Widget footer_topline_;
  tk::Widget version_label_;
  tk::Widget footer_site_sep_;
  tk::Widget footer_site_link_;
  tk::Widget footer_support_sep_;
  tk::Widget footer_support_link_;
  tk::Widget footer_legend_host_;
  Arrangement arrangement_ = Arrangement::kSideBySide;
  long long totals_wrap_ = 0;

  // Chooses the arrangement for the bar's width and the texts it shows, and lays the bar out so.
  void _fit_footer();
  void _arrange(Arrangement arrangement, long long wrap);
};

}  // namespace zelpan
