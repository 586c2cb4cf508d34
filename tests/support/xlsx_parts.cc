/*
 * Answers questions about a written workbook by running regular expressions over its raw XML, with
 * no XML parser. The constructor loads all zip entries into memory and lets the project's reader
 * map sheet titles to part names; after that the queries are const lookups in those two maps. A
 * query usually fetches a part, cuts a list such as <cols> into the text of its elements, then
 * picks attributes out of each one. Cell styles, table parts and conditional fonts take further
 * hops, by index or by relationship, into other parts.
 */
#include "support/xlsx_parts.h"

#include <regex>
#include <stdexcept>

#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan::testing {

namespace {

// Replaces the five named entities; numeric character references stay as they are. "&amp;" comes
// last, so that "&amp;lt;" ends as the text "&lt;" and is not decoded twice into "<". Searching
// again from at + 1 likewise keeps "&amp;amp;" at "&amp;".
std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
      s.replace(at, std::string(from).size(), to);
    }
  }
  return s;
}

// The value of attribute `name` in the tag text, or "".
std::string attr(const std::string& tag, const std::string& name) {
  // The whitespace before the name is needed: without it, asking a row tag for "ht" could match
  // the tail of customHeight="1". Tag text passed in must therefore have a space before its first
  // attribute too.
  std::smatch m;
  if (std::regex_search(tag, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return unescape(m[1]);
  return {};
}

// The elements <name ...>...</name> or <name .../> inside the first <list>...</list> section.
std::vector<std::string> elements(const std::string& xml, const std::string& list, const std::string& name) {
  std::vector<std::string> out;
  const std::size_t begin = xml.find("<" + list);
  if (begin == std::string::npos) return out;
  const std::size_t end = xml.find("</" + list + ">", begin);
  // The section keeps its own opening tag. Without a closing tag `end` is npos, and substr then
  // takes the rest of the part.
  const std::string body = xml.substr(begin, end - begin);
  // The attributes end before a "/" of a closing "/>", so that an empty element never runs on into the next.
  const std::regex re("<" + name + "(\\s[^>]*[^/>])?\\s*(/>|>[\\s\\S]*?</" + name + ">)");
  // After the name the pattern accepts only whitespace, "/>" or ">", so "<fonts count=..." at the
  // head of the section is not taken for a "font".
  for (std::sregex_iterator it(body.begin(), body.end(), re), last; it != last; ++it) out.push_back(it->str());
  return out;
}

// RRGGBB from an ARGB attribute inside `xml` after `tag` ("<color", "<fgColor").
std::string rgb_in(const std::string& xml, const std::string& tag) {
  std::smatch m;
  // The rgb attribute must come first in the tag; a colour given by theme or index yields "".
  // Dropping two digits removes the alpha: "FF1F4E79" gives "1F4E79".
  if (std::regex_search(xml, m, std::regex(tag + "\\s+rgb=\"([0-9A-Fa-f]{8})\""))) return m[1].str().substr(2);
  return {};
}

// Names for format ids that a styles part uses without defining them. An id not listed here gives
// a marker, such as "builtin 9", so that a test still sees which id was stored.
std::string builtin_format(int id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 14: return "m/d/yy";
    case 22: return "m/d/yy h:mm";
    default: return "builtin " + std::to_string(id);
  }
}

}  // namespace

WorkbookParts::WorkbookParts(const std::filesystem::path& path) {
  for (ZipEntry& e : read_zip(path)) parts_[e.name] = std::move(e.content);
  const auto book = xlsx::Workbook::open(path);
  for (const xlsx::SheetInfo& s : book->sheets()) sheet_parts_[s.title] = s.part;
}

// The reference points into parts_, which only the constructor fills, so it stays valid as long as
// this object does.
const std::string& WorkbookParts::part(const std::string& name) const {
  const auto it = parts_.find(name);
  if (it == parts_.end()) throw std::runtime_error("no part " + name);
  return it->second;
}

const std::string& WorkbookParts::sheet_xml(const std::string& title) const {
  const auto it = sheet_parts_.find(title);
  if (it == sheet_parts_.end()) throw std::runtime_error("no sheet " + title);
  return part(it->second);
}

// Follows the indexes of the styles part: the cell's s="3" picks the fourth <xf> of cellXfs, and
// that one's fontId, fillId and borderId pick entries of their lists, all counted from 0. What the
// XML does not state keeps the CellLook default.
CellLook WorkbookParts::look(const std::string& title, const std::string& ref) const {
  const std::string& xml = sheet_xml(title);
  std::smatch m;
  // A cell that is not stored, or has no s attribute, uses cell format 0.
  int xf_index = 0;
  if (std::regex_search(xml, m, std::regex("<c r=\"" + ref + "\"([^>]*)>|<c r=\"" + ref + "\"([^>]*)/>"))) {
    const std::string s = attr(m.str(), "s");
    if (!s.empty()) xf_index = std::stoi(s);
  }
  const std::string& styles = part("xl/styles.xml");
  const std::vector<std::string> xfs = elements(styles, "cellXfs", "xf");
  const std::vector<std::string> fonts = elements(styles, "fonts", "font");
  const std::vector<std::string> fills = elements(styles, "fills", "fill");
  const std::vector<std::string> borders = elements(styles, "borders", "border");
  const std::string& xf = xfs.at(static_cast<std::size_t>(xf_index));

  CellLook look;
  const std::string& font = fonts.at(static_cast<std::size_t>(std::stoi(attr(xf, "fontId"))));
  look.bold = font.find("<b/>") != std::string::npos;
  look.italic = font.find("<i/>") != std::string::npos;
  if (std::regex_search(font, m, std::regex("<sz val=\"([0-9.]+)\""))) look.font_size = std::stod(m[1]);
  if (std::regex_search(font, m, std::regex("<name val=\"([^\"]*)\""))) look.font_name = m[1];
  look.font_color = rgb_in(font, "<color");

  const std::string& fill = fills.at(static_cast<std::size_t>(std::stoi(attr(xf, "fillId"))));
  if (fill.find("patternType=\"solid\"") != std::string::npos) look.fill = rgb_in(fill, "<fgColor");

  const std::string& border = borders.at(static_cast<std::size_t>(std::stoi(attr(xf, "borderId"))));
  std::string side_color;
  bool all_thin = true;
  // All four sides must be thin and share one colour. With left and right D9D9D9 but top 000000,
  // the third pass clears all_thin and look.border stays "".
  for (const char* side : {"left", "right", "top", "bottom"}) {
    if (!std::regex_search(border, m, std::regex(std::string("<") + side + " style=\"thin\">([\\s\\S]*?)</" + side))) {
      all_thin = false;
      break;
    }
    const std::string c = rgb_in(m[1], "<color");
    if (!side_color.empty() && c != side_color) all_thin = false;
    side_color = c;
  }
  if (all_thin) look.border = side_color;
  if (std::regex_search(border, m, std::regex("<bottom style=\"thin\">([\\s\\S]*?)</bottom"))) {
    bool others = false;
    for (const char* side : {"left", "right", "top"}) {
      // Any style on another side counts here, not just a thin one, so a cell with a full thin
      // border gets `border` but no `bottom_border`.
      others = others || std::regex_search(border, std::regex(std::string("<") + side + " style="));
    }
    // The searches in the loop pass no match object, so m still holds the <bottom> match.
    if (!others) look.bottom_border = rgb_in(m[1], "<color");
  }

  if (std::regex_search(xf, m, std::regex("<alignment[^>]*>"))) {
    look.horizontal = attr(m.str(), "horizontal");
    look.vertical = attr(m.str(), "vertical");
    look.wrap = attr(m.str(), "wrapText") == "1";
  }
  const int num_fmt = std::stoi(attr(xf, "numFmtId"));
  // A provisional name: for a custom id such as 164 it is "builtin 164" until the loop finds that
  // id in numFmts and puts its format code in place.
  look.number_format = builtin_format(num_fmt);
  for (const std::string& f : elements(styles, "numFmts", "numFmt")) {
    if (attr(f, "numFmtId") == std::to_string(num_fmt)) look.number_format = attr(f, "formatCode");
  }
  return look;
}

std::string WorkbookParts::tab_color(const std::string& title) const {
  return rgb_in(sheet_xml(title), "<tabColor");
}

std::string WorkbookParts::frozen_cell(const std::string& title) const {
  std::smatch m;
  const std::string& xml = sheet_xml(title);
  if (!std::regex_search(xml, m, std::regex("<pane [^>]*state=\"frozen\"[^>]*/>"))) return {};
  return attr(m.str(), "topLeftCell");
}

std::vector<std::string> WorkbookParts::merges(const std::string& title) const {
  std::vector<std::string> out;
  for (const std::string& m : elements(sheet_xml(title), "mergeCells", "mergeCell")) out.push_back(attr(m, "ref"));
  return out;
}

std::optional<double> WorkbookParts::row_height(const std::string& title, int row) const {
  std::smatch m;
  const std::string& xml = sheet_xml(title);
  // The quote after the number keeps row 1 from matching row 10. A row that is not stored and a
  // row without its own height both give nullopt.
  if (!std::regex_search(xml, m, std::regex("<row r=\"" + std::to_string(row) + "\"[^>]*>"))) return std::nullopt;
  const std::string ht = attr(m.str(), "ht");
  if (ht.empty()) return std::nullopt;
  return std::stod(ht);
}

std::optional<double> WorkbookParts::column_width(const std::string& title, int col) const {
  for (const std::string& c : elements(sheet_xml(title), "cols", "col")) {
    // One <col> covers a range of columns counted from 1: min="2" max="4" answers for columns 2, 3
    // and 4.
    if (std::stoi(attr(c, "min")) <= col && col <= std::stoi(attr(c, "max"))) return std::stod(attr(c, "width"));
  }
  return std::nullopt;
}

std::vector<TablePart> WorkbookParts::tables(const std::string& title) const {
  std::vector<TablePart> out;
  const std::string& sheet_part = sheet_parts_.at(title);
  const std::size_t slash = sheet_part.rfind('/');
  // Relationships sit in a _rels folder beside the part: "xl/worksheets/sheet1.xml" has
  // "xl/worksheets/_rels/sheet1.xml.rels". A sheet without that entry has no tables.
  const std::string rels = sheet_part.substr(0, slash) + "/_rels" + sheet_part.substr(slash) + ".rels";
  if (!has_part(rels)) return out;
  for (const std::string& rel : elements(part(rels), "Relationships", "Relationship")) {
    std::string target = attr(rel, "Target");
    if (target.find("tables/") == std::string::npos) continue;
    // Targets are relative to the sheet's folder, while parts_ is keyed by full path:
    // "../tables/table1.xml" becomes "xl/tables/table1.xml".
    if (target.rfind("../", 0) == 0) target = "xl/" + target.substr(3);
    const std::string& xml = part(target);
    std::smatch m;
    // The space after "table" keeps <tableColumns> and <tableStyleInfo> from matching.
    std::regex_search(xml, m, std::regex("<table [^>]*>"));
    TablePart t;
    t.name = attr(m.str(), "displayName");
    t.ref = attr(m.str(), "ref");
    // Reuses m, so the name and range must be copied out before this search. If there is no style
    // element, m.str() is empty, which leaves the style "" and the four flags false.
    std::regex_search(xml, m, std::regex("<tableStyleInfo [^>]*/>"));
    const std::string info = m.str();
    t.style = attr(info, "name");
    t.first_column = attr(info, "showFirstColumn") == "1";
    t.last_column = attr(info, "showLastColumn") == "1";
    t.row_stripes = attr(info, "showRowStripes") == "1";
    t.column_stripes = attr(info, "showColumnStripes") == "1";
    for (const std::string& c : elements(xml, "tableColumns", "tableColumn")) t.columns.push_back(attr(c, "name"));
    out.push_back(std::move(t));
  }
  return out;
}

std::string WorkbookParts::autofilter(const std::string& title) const {
  std::smatch m;
  const std::string& xml = sheet_xml(title);
  // Looks in the sheet part alone; the filter of an Excel table is written in the table's own part
  // and is not reported here.
  if (!std::regex_search(xml, m, std::regex("<autoFilter [^>]*>"))) return {};
  return attr(m.str(), "ref");
}

std::vector<LinkPart> WorkbookParts::hyperlinks(const std::string& title) const {
  std::vector<LinkPart> out;
  for (const std::string& h : elements(sheet_xml(title), "hyperlinks", "hyperlink")) {
    // An attribute the link lacks comes back as "", for instance the location of a link that leads
    // out of the workbook through a relationship.
    out.push_back({attr(h, "ref"), attr(h, "location"), attr(h, "tooltip")});
  }
  return out;
}

std::vector<ConditionalPart> WorkbookParts::conditional_formats(const std::string& title) const {
  std::vector<ConditionalPart> out;
  const std::string& xml = sheet_xml(title);
  const std::vector<std::string> dxfs = elements(part("xl/styles.xml"), "dxfs", "dxf");
  const std::regex block("<conditionalFormatting sqref=\"([^\"]*)\">([\\s\\S]*?)</conditionalFormatting>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), block), last; it != last; ++it) {
    // A named copy, because the inner iterator keeps pointing into this string while it runs.
    const std::string body = (*it)[2];
    const std::regex rule("<cfRule ([^>]*)>[\\s\\S]*?<formula>([\\s\\S]*?)</formula>");
    // Each rule becomes its own entry and repeats the sqref of its block. The default-constructed
    // `last` marks the end for both loops.
    for (std::sregex_iterator r(body.begin(), body.end(), rule); r != last; ++r) {
      ConditionalPart c;
      c.sqref = (*it)[1];
      // The capture starts right at the first attribute, and attr() wants whitespace before a
      // name; without the added space that first attribute would not be found.
      const std::string rule_tag = " " + (*r)[1].str();
      c.formula = unescape((*r)[2]);
      c.priority = std::stoi(attr(rule_tag, "priority"));
      const std::string dxf_id = attr(rule_tag, "dxfId");
      // dxfId is a position in <dxfs>, counted from 0. A rule without one keeps the empty font
      // fields.
      if (!dxf_id.empty()) {
        const std::string& dxf = dxfs.at(static_cast<std::size_t>(std::stoi(dxf_id)));
        c.font_color = rgb_in(dxf, "<color");
        c.bold = dxf.find("<b/>") != std::string::npos;
        c.has_size = dxf.find("<sz ") != std::string::npos;
      }
      out.push_back(std::move(c));
    }
  }
  return out;
}

std::string WorkbookParts::formula(const std::string& title, const std::string& ref) const {
  std::smatch m;
  const std::string& xml = sheet_xml(title);
  // The formula group is optional, so a cell holding only a value still matches and m[2] is empty;
  // a missing cell gives the same "". Stopping at "<" is enough because the XML escapes that sign:
  // A1&lt;5 is returned as A1<5.
  if (!std::regex_search(xml, m, std::regex("<c r=\"" + ref + "\"[^>]*>(<f>([^<]*)</f>)?"))) return {};
  return unescape(m[2]);
}

std::map<std::string, std::string> WorkbookParts::calc_properties() const {
  std::map<std::string, std::string> out;
  std::smatch m;
  const std::string& xml = part("xl/workbook.xml");
  // The lazy group leaves the "/" of a closing "/>" out of the attribute text. Without a <calcPr>
  // the map is empty.
  if (!std::regex_search(xml, m, std::regex("<calcPr([^>]*?)/?>"))) return out;
  const std::string attrs = m[1];
  const std::regex pair("([A-Za-z:]+)=\"([^\"]*)\"");
  for (std::sregex_iterator it(attrs.begin(), attrs.end(), pair), last; it != last; ++it) {
    out[(*it)[1]] = unescape((*it)[2]);
  }
  return out;
}

}  // namespace zelpan::testing
