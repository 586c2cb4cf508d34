// A look into the XML parts of a written workbook, for what our reader does not report: the style of a
// cell (font, fill, border, alignment, number format), tab colours, frozen panes, merged ranges, row
// heights, column widths, Excel tables, autofilters, hyperlinks, conditional formats, formulas and the
// calculation properties. Parses the parts with plain pattern matching, enough for the
// files libxlsxwriter writes; not a general reader. Throws std::runtime_error on anything it cannot find.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelpan::testing {

struct CellLook {
  std::string font_name;
  double font_size = 0;
  bool bold = false;
  bool italic = false;
  std::string font_color;  // RRGGBB, "" for the automatic colour
  std::string fill;        // RRGGBB of a solid fill, "" for none
  std::string border;      // RRGGBB of thin lines on all four sides, "" when not so
  std::string horizontal;  // "", "center", "left", ...
  std::string vertical;    // "", "top", "center", ...
  bool wrap = false;
  std::string number_format;  // "General" for the default
  std::string bottom_border;  // RRGGBB of a thin line under the cell and no other edge, "" when not so

  bool operator==(const CellLook&) const = default;
};

// One hyperlink of a sheet.
struct LinkPart {
  std::string ref;  // the cell
  std::string location;
  std::string tooltip;
  bool operator==(const LinkPart&) const = default;
};

// One formula rule of a sheet's conditional formatting, with the font of its differential format.
struct ConditionalPart {
  std::string sqref;
  std::string formula;
  int priority = 0;
  std::string font_color;  // RRGGBB, "" for none
  bool bold = false;
  bool has_size = false;  // the rule's font sets a size (it should leave the cell's own)
  bool operator==(const ConditionalPart&) const = default;
};

struct TablePart {
  std::string name;
  std::string ref;  // "A1:F2"
  std::string style;
  bool row_stripes = false;
  bool column_stripes = false;
  bool first_column = false;
  bool last_column = false;
  std::vector<std::string> columns;  // the column names, in order
};

class WorkbookParts {
 public:
  explicit WorkbookParts(const std::filesystem::path& path);

  // Raw text of an archive entry ("xl/styles.xml").
  const std::string& part(const std::string& name) const;
  bool has_part(const std::string& name) const { return parts_.count(name) > 0; }
  // The worksheet part of a sheet title.
  const std::string& sheet_xml(const std::string& title) const;

  CellLook look(const std::string& title, const std::string& ref) const;
  std::string tab_color(const std::string& title) const;       // RRGGBB or ""
  std::string frozen_cell(const std::string& title) const;     // "A2", or "" without frozen panes
  std::vector<std::string> merges(const std::string& title) const;
  std::optional<double> row_height(const std::string& title, int row) const;
  std::optional<double> column_width(const std::string& title, int col) const;  // as written in <col>
  // The tables of a sheet, in order.
  std::vector<TablePart> tables(const std::string& title) const;
  // The autofilter range ("A12:K52"), or "".
  std::string autofilter(const std::string& title) const;
  std::vector<LinkPart> hyperlinks(const std::string& title) const;
  std::vector<ConditionalPart> conditional_formats(const std::string& title) const;
  // The formula text of a cell (as stored, without "="), or "" for a cell without one.
  std::string formula(const std::string& title, const std::string& ref) const;
  // The attributes of the workbook's <calcPr>, by name.
  std::map<std::string, std::string> calc_properties() const;

 private:
  std::map<std::string, std::string> parts_;
  std::map<std::string, std::string> sheet_parts_;  // title -> part name
};

}  // namespace zelpan::testing
