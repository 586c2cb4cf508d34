/*
 * Finds the parts of a workbook package and reads the small ones into memory. read_book_layout
 * goes from the package relationships to the workbook part, collects its sheets, then joins each
 * sheet to its target through the workbook's own relationships. The part names it gathers are of
 * the kind that read_shared_strings and read_date_styles take, and an empty name yields an empty
 * result there. All reading goes through parse_part, which streams XML events into a PartHandler
 * that gathers records; the public functions turn those records into results once parsing has
 * ended. Exceeded caps end the read with XlsxError.
 */
#include "xlsx/book_parts.h"

#include <limits>
#include <map>
#include <new>
#include <optional>

#include "core/text.h"
#include "xlsx/cell_values.h"
#include "xlsx/xml_stream.h"

namespace zelpan::xlsx::detail {

namespace {

// Element counts that no real workbook reaches in its structural parts. A part of a few hundred kilobytes can
// inflate to millions of tiny elements, each of which would become a record: these bound what such a part
// costs where the inflate ratio (EntryReader) does not. Workbook.xml may carry a hundred thousand and more
// stale defined names; styles may carry the 64,000 cell formats a spreadsheet program allows, each with its
// children, and as many named styles.
constexpr std::uint64_t kMaxRelationshipElements = 100'000;
constexpr std::uint64_t kMaxWorkbookElements = 1'000'000;
constexpr std::uint64_t kMaxStyleElements = 1'000'000;
// Records kept of those elements: sheets (each needs a part of its own), custom number formats.
constexpr std::size_t kMaxSheets = 10'000;
constexpr std::size_t kMaxNumberFormats = 100'000;

// Event callbacks for the small parts, which are read in one go.
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  // The empty defaults let a handler override just the events it needs: the relationship and
  // workbook handlers work from start tags alone, because their data sits in attributes.
  virtual void start(std::string_view, const XML_Char**) {}
  virtual void end(std::string_view) {}
  virtual void text(const XML_Char*, int) {}
};

// The handler with the part's element count held to `max_elements`.
struct CountedHandler {
  // Held by reference: a CountedHandler lives only inside one parse_part call, whose arguments
  // outlast it.
  PartHandler& handler;
  const std::string& part;
  std::uint64_t max_elements;
  std::uint64_t elements = 0;

  void start(std::string_view name, const XML_Char** attrs) {
    // The count rises before the handler is called, so with a limit of 100,000 the 100,001st start
    // tag throws and leaves no record behind.
    if (++elements > max_elements) {
      throw XlsxError("файл книги повреждён: в части " + part + " больше " + std::to_string(max_elements) +
                      " элементов XML");
    }
    handler.start(name, attrs);
  }
};

void parse_part(const std::shared_ptr<Archive>& archive, const std::string& part, const ReaderLimits& limits,
                std::uint64_t max_elements, PartHandler& handler) {
  CountedHandler counted{handler, part, max_elements};
  XmlStream stream(archive, part, limits);
  // The lambdas capture nothing so that they convert to plain function pointers. Their state
  // arrives through `ud`, from which the stream and then `counted` are recovered.
  stream.set_handlers(
      &counted,
      [](void* ud, const XML_Char* name, const XML_Char** attrs) {
        XmlStream& s = XmlStream::of(ud);
        // Handlers throw XlsxError, and an exception must not unwind through the C parser that
        // makes this call, hence guarded.
        guarded(s, [&] { static_cast<CountedHandler*>(s.user())->start(local_name(name), attrs); });
      },
      [](void* ud, const XML_Char* name) {
        XmlStream& s = XmlStream::of(ud);
        // End and text events skip the counter and go straight to the inner handler, since one
        // start tag already stands for the element.
        guarded(s, [&] { static_cast<CountedHandler*>(s.user())->handler.end(local_name(name)); });
      },
      [](void* ud, const XML_Char* text, int len) {
        XmlStream& s = XmlStream::of(ud);
        guarded(s, [&] { static_cast<CountedHandler*>(s.user())->handler.text(text, len); });
      });
  while (stream.run()) {
  }
}

struct Relationship {
  // Kept whole; type_is looks only at its last path segment.
  std::string type;
  std::string target;  // resolved archive path
};

class RelationshipsHandler : public PartHandler {
 public:
  explicit RelationshipsHandler(std::string source) : source_(std::move(source)) {}
  void start(std::string_view name, const XML_Char** attrs) override {
    if (name != "Relationship") return;
    const XML_Char* id = find_attr(attrs, "Id");
    const XML_Char* type = find_attr(attrs, "Type");
    const XML_Char* target = find_attr(attrs, "Target");
    const XML_Char* mode = find_attr(attrs, "TargetMode");
    if (!id || !type || !target) return;
    // An external target is not a path in the archive. Dropping it here makes a lookup of its id
    // fail like that of an unknown id.
    if (mode && std::string_view(mode) == "External") return;
    // With duplicate ids the first one stays, as emplace does not overwrite.
    rels.emplace(id, Relationship{type, resolve_target(source_, target)});
  }
  // Ordered by id as text, so "rId10" comes before "rId2". A loop that takes the first match
  // follows this order and not that of the file.
  std::map<std::string, Relationship> rels;

 private:
  std::string source_;
};

// The relationships of a part ("xl/_rels/workbook.xml.rels" for "xl/workbook.xml"); none when the
// archive has no such file.
std::optional<std::map<std::string, Relationship>> read_relationships(const std::shared_ptr<Archive>& archive,
                                                                      const std::string& source,
                                                                      const ReaderLimits& limits) {
  // The directory keeps its trailing slash. An empty source stands for the package itself:
  // directory and base are both empty and the name becomes "_rels/.rels".
  const auto slash = source.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : source.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? source : source.substr(slash + 1);
  const std::string rels_part = dir + "_rels/" + base + ".rels";
  // nullopt differs from an empty map: read_book_layout treats a missing file as an error for the
  // workbook but falls back to a default path for the package.
  if (!archive->contains(rels_part)) return std::nullopt;
  RelationshipsHandler handler(source);
  parse_part(archive, rels_part, limits, kMaxRelationshipElements, handler);
  // A member is not moved implicitly on return; without std::move the whole map would be copied.
  return std::move(handler.rels);
}

bool type_is(std::string_view type, std::string_view kind) {
  // The size test must come first, or the index would wrap below zero. The slash makes the match
  // cover a whole segment: "a/styles" is of kind "styles", while "a/xstyles" and a bare "styles"
  // are not. What precedes the slash is ignored, so types from different namespaces match alike.
  return type.size() > kind.size() && ends_with(type, kind) && type[type.size() - kind.size() - 1] == '/';
}

struct SheetEntry {
  std::string title;
  std::string rel_id;
};

class WorkbookHandler : public PartHandler {
 public:
  void start(std::string_view name, const XML_Char** attrs) override {
    if (name == "workbookPr") {
      const XML_Char* v = find_attr(attrs, "date1904");
      if (v) {
        const std::string_view flag(v);
        date1904 = flag == "1" || flag == "true";
      }
    } else if (name == "sheet") {
      // Tested before the insertion, so exactly kMaxSheets entries fit.
      if (sheets.size() == kMaxSheets) {
        throw XlsxError("файл книги повреждён: в книге больше " + std::to_string(kMaxSheets) + " листов");
      }
      const XML_Char* title = find_attr(attrs, "name");
      const XML_Char* id = find_attr(attrs, "id");
      // A sheet lacking a name or id still gets an entry, which keeps the positions of the sheets
      // after it in workbook order.
      sheets.push_back({title ? title : "", id ? id : ""});
    }
  }
  std::vector<SheetEntry> sheets;
  bool date1904 = false;
};

// Packs the strings end to end in one pool and records where each stops. For "ab", "" and "cde"
// the pool is "abcde" and the ends are 2, 2, 5; string i begins where string i-1 ended.
class SharedStringsHandler : public PartHandler {
 public:
  SharedStringsHandler(std::string& pool, std::vector<std::uint64_t>& ends, std::uint64_t cap)
      : pool_(pool), ends_(ends), cap_(cap) {}
  void start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      in_item_ = true;
      item_start_ = pool_.size();
    } else if (name == "rPh") {
      // A depth and not a flag, so that text stays excluded until the outermost phonetic run
      // closes.
      ++phonetic_depth_;
    } else if (name == "t" && in_item_ && phonetic_depth_ == 0) {
      in_text_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "t") {
      in_text_ = false;
    } else if (name == "rPh") {
      if (phonetic_depth_ > 0) --phonetic_depth_;
    } else if (name == "si" && in_item_) {
      in_item_ = false;
      // Decoding waits for the end of the item because runs and parser callbacks deliver text in
      // pieces, and an escape may be split between them. It must also precede the push: decoding
      // can shorten the pool, and the recorded end has to be the final one.
      decode_escapes(pool_, item_start_);
      ends_.push_back(pool_.size());
      check_cap();
    }
  }
  void text(const XML_Char* s, int len) override {
    if (!in_text_) return;
    pool_.append(s, static_cast<std::size_t>(len));
    // Checked for each piece too, so a single huge string is stopped while it grows and not after
    // it has been stored.
    check_cap();
  }

 private:
  void check_cap() {
    // Each string also costs its index entry and the value it becomes: count them, so that millions of empty
    // strings are capped too.
    if (pool_.size() + ends_.size() * (sizeof(std::uint64_t) + sizeof(Value)) > cap_) {
      throw XlsxError("общие строки книги превышают допустимый объём");
    }
  }
  std::string& pool_;
  std::vector<std::uint64_t>& ends_;
  std::uint64_t cap_;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;
  std::size_t item_start_ = 0;
};

class StylesHandler : public PartHandler {
 public:
  void start(std::string_view name, const XML_Char** attrs) override {
    if (name == "numFmts") {
      // The flags limit matches to the right list, since styles also hold "xf" elements under
      // cellStyleXfs and "numFmt" elements under dxfs.
      in_formats_ = true;
    } else if (name == "cellXfs") {
      in_cell_formats_ = true;
    } else if (name == "numFmt" && in_formats_) {
      const XML_Char* id = find_attr(attrs, "numFmtId");
      const XML_Char* code = find_attr(attrs, "formatCode");
      if (id && code) {
        // An id that is not all digits is skipped, and a repeated id takes the later code. The cap
        // therefore counts distinct ids.
        if (auto n = parse_unsigned(id)) custom[*n] = code;
        if (custom.size() > kMaxNumberFormats) {
          throw XlsxError("файл книги повреждён: в книге больше " + std::to_string(kMaxNumberFormats) +
                          " форматов чисел");
        }
      }
    } else if (name == "xf" && in_cell_formats_) {
      const XML_Char* id = find_attr(attrs, "numFmtId");
      std::optional<std::int64_t> n = id ? parse_unsigned(id) : std::nullopt;
      // One entry is pushed per "xf" even when its id is missing or unreadable, because cells
      // refer to formats by position; skipping one would shift all later formats. The substitute 0
      // is not a built-in date format.
      format_ids.push_back(n.value_or(0));
    }
  }
  void end(std::string_view name) override {
    if (name == "numFmts") in_formats_ = false;
    if (name == "cellXfs") in_cell_formats_ = false;
  }
  std::map<std::int64_t, std::string> custom;
  std::vector<std::int64_t> format_ids;

 private:
  bool in_formats_ = false;
  bool in_cell_formats_ = false;
};

}  // namespace

std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::string joined;
  if (!target.empty() && target.front() == '/') {
    joined = std::string(target.substr(1));
  } else {
    const auto slash = source_part.rfind('/');
    joined = std::string(slash == std::string_view::npos ? "" : source_part.substr(0, slash + 1));
    joined += target;
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound is inclusive, so an empty path still makes one pass, with an empty piece that is
  // dropped. "xl/worksheets/../drawings/d.xml" gives "xl", "worksheets", then drops "worksheets"
  // and ends as "xl/drawings/d.xml".
  while (start <= joined.size()) {
    auto slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string piece = joined.substr(start, slash - start);
    if (piece == "..") {
      // A ".." at the root is ignored, so the result cannot climb above the archive root.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  return join(parts, "/");
}

BookLayout read_book_layout(const std::shared_ptr<Archive>& archive, const ReaderLimits& limits) {
  BookLayout layout;
  // The default holds when the package has no relationship file or none of its entries is an
  // officeDocument.
  layout.workbook_part = "xl/workbook.xml";
  if (auto package = read_relationships(archive, "", limits)) {
    for (const auto& [id, rel] : *package) {
      if (type_is(rel.type, "officeDocument")) {
        layout.workbook_part = rel.target;
        break;
      }
    }
  }
  if (!archive->contains(layout.workbook_part)) throw XlsxError("файл не является книгой Excel (.xlsx)");

  WorkbookHandler book;
  parse_part(archive, layout.workbook_part, limits, kMaxWorkbookElements, book);
  layout.date1904 = book.date1904;

  auto rels = read_relationships(archive, layout.workbook_part, limits);
  if (!rels) {
    const auto slash = layout.workbook_part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : layout.workbook_part.substr(0, slash + 1);
    throw XlsxError("в книге нет части " + dir + "_rels/" + layout.workbook_part.substr(dir.size()) + ".rels");
  }
  for (const auto& [id, rel] : *rels) {
    // The emptiness test keeps the first match when several relationships share a type.
    if (type_is(rel.type, "sharedStrings") && layout.shared_strings_part.empty()) {
      layout.shared_strings_part = rel.target;
    } else if (type_is(rel.type, "styles") && layout.styles_part.empty()) {
      layout.styles_part = rel.target;
    }
  }
  // Some writers leave these two out of the relationships; their usual places still count.
  if (layout.shared_strings_part.empty() && archive->contains("xl/sharedStrings.xml")) {
    layout.shared_strings_part = "xl/sharedStrings.xml";
  }
  if (layout.styles_part.empty() && archive->contains("xl/styles.xml")) layout.styles_part = "xl/styles.xml";
  for (const SheetEntry& entry : book.sheets) {
    // A sheet whose relationship id is empty or leads nowhere (a leftover macro or dialog sheet) is kept
    // without a part: the workbook still opens, and only a request for that very sheet fails.
    const auto found = rels->find(entry.rel_id);
    if (found == rels->end()) {
      layout.sheets.push_back({entry.title, "", false});
      continue;
    }
    layout.sheets.push_back({entry.title, found->second.target, type_is(found->second.type, "chartsheet")});
  }
  return layout;
}

std::shared_ptr<const SharedStrings> read_shared_strings(const std::shared_ptr<Archive>& archive,
                                                         const std::string& part, const ReaderLimits& limits) {
  auto strings = std::make_shared<SharedStrings>();
  if (part.empty()) return strings;
  std::string pool;
  std::vector<std::uint64_t> ends;
  SharedStringsHandler handler(pool, ends, limits.max_shared_string_bytes);
  // Strings may number millions in a real workbook: they are held by the shared-string cap instead.
  parse_part(archive, part, limits, std::numeric_limits<std::uint64_t>::max(), handler);
  // Values are built only now, when the pool has stopped growing: views taken earlier could dangle
  // after a reallocation.
  strings->values_.reserve(ends.size());
  std::uint64_t begin = 0;
  for (const std::uint64_t end : ends) {
    strings->values_.emplace_back(std::string_view(pool).substr(begin, end - begin));
    begin = end;
  }
  return strings;
}

std::shared_ptr<const std::vector<bool>> read_date_styles(const std::shared_ptr<Archive>& archive,
                                                          const std::string& part, const ReaderLimits& limits) {
  auto dates = std::make_shared<std::vector<bool>>();
  if (part.empty()) return dates;
  StylesHandler handler;
  parse_part(archive, part, limits, kMaxStyleElements, handler);
  dates->reserve(handler.format_ids.size());
  for (std::int64_t id : handler.format_ids) {
    const auto custom = handler.custom.find(id);
    // A custom code takes precedence over the built-in meaning of its id: if the file defines id
    // 14 as "0.00", formats using it are not dates.
    dates->push_back(custom != handler.custom.end() ? is_date_format_code(custom->second)
                                                    : is_builtin_date_format(id));
  }
  return dates;
}

}  // namespace zelpan::xlsx::detail
