/*
 * Turns the XML of one worksheet part into rows of values, pulled one at a time. The stream's
 * callbacks form a state machine that suspends the stream at the start and end of a row, which
 * hands control back to the caller there. The caller first moves to a row, then either reads it,
 * typed at once or kept raw for typing later, or moves on and the row is skipped. A cursor on top
 * applies row and column bounds and reports missing row numbers as gaps. A separate pass takes the
 * stored extent from the head of the part.
 */
#include "xlsx/sheet_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "xlsx/cell_values.h"

namespace zelpan::xlsx::detail {

namespace {

enum class Tag { kOther, kSheetData, kRow, kCell, kValue, kInlineString, kText, kPhonetic, kDimension };

// Element names of the sheet, without a namespace prefix; the hot path, so no string building.
Tag classify(const XML_Char* name) {
  // p ends just after the last colon, so "x:row" is compared as "row". The tests below look at a
  // further character only once the one before it has matched, which keeps them from reading past
  // the terminator.
  const XML_Char* p = name;
  for (const XML_Char* q = name; *q; ++q) {
    if (*q == ':') p = q + 1;
  }
  switch (p[0]) {
    case 'c': return p[1] == '\0' ? Tag::kCell : Tag::kOther;
    case 'v': return p[1] == '\0' ? Tag::kValue : Tag::kOther;
    case 't': return p[1] == '\0' ? Tag::kText : Tag::kOther;
    case 'r':
      if (p[1] == 'o' && p[2] == 'w' && p[3] == '\0') return Tag::kRow;
      if (p[1] == 'P' && p[2] == 'h' && p[3] == '\0') return Tag::kPhonetic;
      return Tag::kOther;
    case 'i': return p[1] == 's' && p[2] == '\0' ? Tag::kInlineString : Tag::kOther;
    case 's': return std::string_view(p) == "sheetData" ? Tag::kSheetData : Tag::kOther;
    case 'd': return std::string_view(p) == "dimension" ? Tag::kDimension : Tag::kOther;
    default: return Tag::kOther;
  }
}

// The one-letter attribute names of a cell ("r", "t", "s"), with or without a namespace prefix;
// 0 for any other name. Checked by hand: this runs for every attribute of every cell.
char short_attr(const XML_Char* name) {
  if (name[0] != '\0' && name[1] == '\0') return name[0];
  const std::string_view local = local_name(name);
  return local.size() == 1 ? local[0] : '\0';
}

bool equals(const XML_Char* s, const char* literal) { return std::strcmp(s, literal) == 0; }

}  // namespace

// Parses the head of the part up to the sheet data. The result stays empty when the dimension
// element is missing or its ref does not parse.
std::optional<StoredExtent> read_stored_extent(const std::shared_ptr<Archive>& archive, const std::string& part,
                                               const ReaderLimits& limits) {
  struct State {
    std::optional<StoredExtent> extent;
  } state;
  auto entry = std::make_unique<EntryReader>(archive, part, limits);
  // The stream takes ownership of the entry on the next line; this reference, taken before the
  // move, is what finish() is called through once parsing has stopped.
  EntryReader& reader = *entry;
  XmlStream stream(std::move(entry));
  stream.set_handlers(
      &state,
      [](void* ud, const XML_Char* name, const XML_Char** attrs) {
        XmlStream& s = XmlStream::of(ud);
        const Tag tag = classify(name);
        if (tag == Tag::kDimension) {
          const XML_Char* ref = find_attr(attrs, "ref");
          StoredExtent extent;
          if (ref && parse_dimension_ref(ref, extent.max_row, extent.max_col)) {
            static_cast<State*>(s.user())->extent = extent;
          }
        } else if (tag == Tag::kSheetData) {
          s.suspend();  // the dimension comes before the data: no need to read on
        }
      },
      nullptr, nullptr);
  stream.run();
  // Every read of the sheet comes after this one: reading the rest of the part here, unparsed, checks the
  // part whole (its size and checksum) before any of its rows is read, however early a later read stops.
  // Once per part and file in a read session.
  reader.finish();
  return state.extent;
}

SheetParser::SheetParser(std::shared_ptr<Archive> archive, const std::string& part, const ReaderLimits& limits,
                         CellContext context)
    : stream_(std::move(archive), part, limits), context_(std::move(context)) {
  stream_.set_handlers(this, &SheetParser::on_start, &SheetParser::on_end, &SheetParser::on_text);
}

SheetParser::SheetParser(std::unique_ptr<ByteSource> source, CellContext context)
    : stream_(std::move(source)), context_(std::move(context)) {
  stream_.set_handlers(this, &SheetParser::on_start, &SheetParser::on_end, &SheetParser::on_text);
}

// Stops just after the start tag of the next row, with row_number_ set and the cells still unread,
// so the caller can judge the number before paying for the cells. Once the phase is kDone neither
// loop runs, and further calls keep returning false.
bool SheetParser::next_row() {
  if (phase_ == Phase::kRowStarted) {
    // The caller passed over this row: run through its cells without typing them.
    skipping_ = true;
    while (phase_ == Phase::kRowStarted) {
      if (!stream_.run()) phase_ = Phase::kDone;
    }
  }
  while (phase_ == Phase::kBetweenRows) {
    if (!stream_.run()) phase_ = Phase::kDone;
  }
  return phase_ == Phase::kRowStarted;
}

// A suspension ends one run() but not the document, so the loop resumes past row boundaries and
// the end of the sheet data until run() returns false.
void SheetParser::parse_to_end() {
  while (stream_.run()) {
  }
}

// Needs a row started by next_row(); without one the loop does not run and `values` stays as it
// was. A max_col of 0 or less means no bound. The result is the row's last cell column even beyond
// the bound: with max_col 3 and a last cell in E, `values` has 3 entries and 5 is returned.
std::int64_t SheetParser::read_row(std::vector<Value>& values, std::int64_t max_col) {
  out_ = &values;
  max_col_ = max_col > 0 ? max_col : 0;
  skipping_ = false;
  // Columns 1 to filled_ hold this row's values; slots beyond may still hold those of an earlier
  // row, because the caller's vector is reused.
  filled_ = 0;
  while (phase_ == Phase::kRowStarted) {
    if (!stream_.run()) phase_ = Phase::kDone;
  }
  out_ = nullptr;
  skipping_ = true;
  return last_col_;
}

void SheetParser::on_start(void* ud, const XML_Char* name, const XML_Char** attrs) {
  XmlStream& stream = XmlStream::of(ud);
  auto* self = static_cast<SheetParser*>(stream.user());
  guarded(stream, [&] {
    switch (classify(name)) {
      case Tag::kSheetData:
        if (!self->in_row_) self->in_sheet_data_ = true;
        break;
      case Tag::kRow:
        if (self->in_sheet_data_ && !self->in_row_) self->start_row(attrs);
        break;
      case Tag::kCell:
        if (self->in_row_ && !self->in_cell_) self->start_cell(attrs);
        break;
      case Tag::kValue:
        if (self->in_cell_ && !self->in_inline_) {
          self->capture_ = Capture::kValue;
          self->has_value_ = true;
          // Cleared here and not in start_cell(), so a cell without a value element leaves the
          // text of an earlier cell in place; has_value_ is what tells the two apart.
          self->value_text_.clear();
        }
        break;
      case Tag::kInlineString:
        if (self->in_cell_) {
          self->in_inline_ = true;
          self->has_inline_ = true;
        }
        break;
      case Tag::kPhonetic:
        // Phonetic runs carry a reading aid for the text, not the text itself. Counting the depth
        // keeps their text elements out of the capture until the outermost run has closed.
        if (self->in_inline_) ++self->phonetic_depth_;
        break;
      case Tag::kText:
        // inline_text_ is not cleared here, so the pieces of a rich string join up: runs "ab" and
        // "cd" give "abcd".
        if (self->in_inline_ && self->phonetic_depth_ == 0) self->capture_ = Capture::kInline;
        break;
      default: break;
    }
  });
}

void SheetParser::on_end(void* ud, const XML_Char* name) {
  XmlStream& stream = XmlStream::of(ud);
  auto* self = static_cast<SheetParser*>(stream.user());
  guarded(stream, [&] {
    switch (classify(name)) {
      case Tag::kValue:
      case Tag::kText: self->capture_ = Capture::kNone; break;
      case Tag::kPhonetic:
        if (self->phonetic_depth_ > 0) --self->phonetic_depth_;
        break;
      case Tag::kInlineString: self->in_inline_ = false; break;
      case Tag::kCell:
        if (self->in_cell_) self->finish_cell();
        break;
      case Tag::kRow:
        if (self->in_row_) self->end_row();
        break;
      case Tag::kSheetData:
        if (self->in_row_ || !self->in_sheet_data_) break;
        // Nothing after the sheet data matters to a reader of values.
        self->in_sheet_data_ = false;
        // Makes next_row() return false from here on, although the stream itself may have more of
        // the document to give.
        self->phase_ = Phase::kDone;
        self->data_end_ = stream.byte_index();
        stream.suspend();
        break;
      default: break;
    }
  });
}

// The XML parser may deliver the text of one element in several calls, so each piece is appended.
// Text between elements, such as indentation, arrives with kNone and is dropped.
void SheetParser::on_text(void* ud, const XML_Char* text, int len) {
  auto* self = static_cast<SheetParser*>(XmlStream::of(ud).user());
  switch (self->capture_) {
    case Capture::kNone: return;
    case Capture::kValue:
      guarded(XmlStream::of(ud), [&] { self->value_text_.append(text, static_cast<std::size_t>(len)); });
      return;
    case Capture::kInline:
      guarded(XmlStream::of(ud), [&] { self->inline_text_.append(text, static_cast<std::size_t>(len)); });
      return;
  }
}

void SheetParser::start_row(const XML_Char** attrs) {
  // A row without an r attribute follows the one before it: after row 7 it is row 8.
  std::int64_t number = row_number_ + 1;
  if (const XML_Char* r = find_attr(attrs, "r")) {
    const auto parsed = parse_unsigned(r);
    if (!parsed || *parsed == 0) {
      throw XlsxError("файл книги повреждён: часть " + stream_.part() + ": некорректный номер строки \"" +
                      std::string(r) + "\"");
    }
    number = *parsed;
  } else if (number_unknown_) {
    // Counting on from the previous row makes no sense while that number is unknown; a row that
    // states its own number ends this condition.
    throw XlsxError("часть " + stream_.part() + ": номер строки неизвестен");
  }
  number_unknown_ = false;
  if (number > kMaxRows) {
    throw XlsxError("файл книги повреждён: часть " + stream_.part() + ": номер строки " + std::to_string(number) +
                    " за пределами листа");
  }
  row_number_ = number;
  col_counter_ = 0;
  last_col_ = 0;
  in_row_ = true;
  phase_ = Phase::kRowStarted;
  // Returns control to next_row() before any cell is parsed, which is what lets a row be skipped
  // without typing.
  stream_.suspend();
}

void SheetParser::end_row() {
  in_row_ = false;
  if (!skipping_ && out_) {
    std::vector<Value>& values = *out_;
    // With a bound the row is padded to it, otherwise it ends at its last cell. With max_col_ 5
    // and cells in A and B, filled_ is 2, so C to E are set to none and the size becomes 5. The
    // final resize cuts off what a longer earlier row left behind.
    const std::int64_t width = max_col_ > 0 ? max_col_ : last_col_;
    if (static_cast<std::int64_t>(values.size()) < width) values.resize(static_cast<std::size_t>(width));
    for (std::int64_t j = filled_; j < width; ++j) values[static_cast<std::size_t>(j)] = Value();
    values.resize(static_cast<std::size_t>(width));
  }
  if (!skipping_ && raw_out_) {
    // Set at the row's end tag, so type_row() can tell a whole row from one cut short by an error.
    raw_out_->last_col = last_col_;
    raw_out_->complete = true;
  }
  phase_ = Phase::kBetweenRows;
  stream_.suspend();
}

void SheetParser::start_cell(const XML_Char** attrs) {
  in_cell_ = true;
  has_value_ = false;
  has_inline_ = false;
  inline_text_.clear();
  phonetic_depth_ = 0;
  cell_type_ = CellType::kNumber;
  cell_style_ = 0;
  const XML_Char* ref = nullptr;
  for (const XML_Char** a = attrs; *a; a += 2) {
    const XML_Char* value = a[1];
    switch (short_attr(a[0])) {
      case 'r': ref = value; break;
      case 't':
        if (equals(value, "n")) cell_type_ = CellType::kNumber;
        else if (equals(value, "s")) cell_type_ = CellType::kShared;
        else if (equals(value, "str")) cell_type_ = CellType::kFormulaText;
        else if (equals(value, "inlineStr")) cell_type_ = CellType::kInline;
        else if (equals(value, "b")) cell_type_ = CellType::kBool;
        else if (equals(value, "e")) cell_type_ = CellType::kError;
        else if (equals(value, "d")) cell_type_ = CellType::kDate;
        else cell_type_ = CellType::kOther;
        break;
      // A style that is not a plain number counts as style 0 and does not fail the read.
      case 's': cell_style_ = parse_unsigned(value).value_or(0); break;
      default: break;
    }
  }
  if (ref) {
    std::int64_t row, col;
    switch (parse_cell_ref(ref, row, col)) {
      // Only the column is taken from the reference; the cell stays in the row being parsed.
      case RefStatus::kOk: cell_col_ = col; break;
      case RefStatus::kMalformed:
        throw XlsxError("файл книги повреждён: часть " + stream_.part() + ": некорректная ссылка на ячейку \"" +
                        std::string(ref) + "\"");
      case RefStatus::kOutOfRange:
        throw XlsxError("файл книги повреждён: часть " + stream_.part() + ": ячейка " + std::string(ref) +
                        " за пределами листа");
    }
  } else {
    // A cell without a reference sits right of the one before it: after C it is column 4, and the
    // first in a row is column 1.
    cell_col_ = col_counter_ + 1;
    if (cell_col_ > kMaxCols) {
      throw XlsxError("файл книги повреждён: часть " + stream_.part() + ": в строке " +
                      std::to_string(row_number_) + " больше " + std::to_string(kMaxCols) + " ячеек");
    }
  }
  col_counter_ = cell_col_;
  // A maximum, since references may go backwards. It is taken before any bound or skipping
  // applies, so it covers cells whose values are dropped.
  if (cell_col_ > last_col_) last_col_ = cell_col_;
}

void SheetParser::finish_cell() {
  in_cell_ = false;
  in_inline_ = false;
  capture_ = Capture::kNone;
  if (skipping_) return;
  if (max_col_ > 0 && cell_col_ > max_col_) return;
  const bool inline_text = cell_type_ == CellType::kInline && has_inline_;
  const std::string& text = inline_text ? inline_text_ : value_text_;
  RawCell cell;
  cell.col = cell_col_;
  cell.style = cell_style_;
  cell.type = cell_type_;
  cell.has_value = has_value_;
  cell.has_inline = has_inline_;
  if (raw_out_) {
    RawRow& row = *raw_out_;
    // Text is noted as an offset and a size, not a pointer, because row.text may move in memory as
    // later cells are appended.
    cell.text_begin = row.text.size();
    cell.text_size = text.size();
    row.text += text;
    row.cells.push_back(cell);
    return;
  }
  if (!out_) return;
  std::vector<Value>& values = *out_;
  const auto index = static_cast<std::size_t>(cell_col_ - 1);
  if (values.size() <= index) values.resize(index + 1);
  // Clears the columns jumped over. With cells in A and D, filled_ is 1 and index is 3, so B and C
  // become none before D is written.
  for (auto j = static_cast<std::size_t>(filled_); j < index; ++j) values[j] = Value();
  type_cell(context_, stream_.part(), row_number_, cell, inline_text ? inline_text_ : value_text_, values[index]);
  // A cell that goes back, such as B after D, overwrites its own slot and leaves filled_ at 4, so
  // D is not cleared later.
  if (cell_col_ > filled_) filled_ = cell_col_;
}

// Walks the row as read_row() does, but finish_cell() copies the cells' text into `row` without
// typing it. type_row() can then do the typing from `row` and the context alone, without this
// parser.
std::int64_t SheetParser::read_raw_row(RawRow& row, std::int64_t max_col) {
  row.number = row_number_;
  row.last_col = 0;
  row.complete = false;
  row.cells.clear();
  row.text.clear();
  raw_out_ = &row;
  max_col_ = max_col > 0 ? max_col : 0;
  row.max_col = max_col_;
  skipping_ = false;
  try {
    while (phase_ == Phase::kRowStarted) {
      if (!stream_.run()) phase_ = Phase::kDone;
    }
  } catch (...) {
    // The parser must not keep a pointer to the caller's row after a failure. The cells gathered
    // so far stay in the row, with `complete` still false.
    raw_out_ = nullptr;
    skipping_ = true;
    throw;
  }
  raw_out_ = nullptr;
  skipping_ = true;
  return last_col_;
}

namespace {

[[noreturn]] void throw_cell_error(const std::string& part, std::int64_t row, std::int64_t col, const std::string& what) {
  throw XlsxError("файл книги повреждён: часть " + part + ", ячейка " + column_letter(col) + std::to_string(row) + ": " +
                  what);
}

}  // namespace

// Shared by finish_cell() and type_row(), so both ways of reading type a cell alike. It works from
// its arguments alone and may change `text` while decoding escapes. In the switch, `return` means
// the slot has been set, while `break` leads to the last line, which sets it to none.
void SheetParser::type_cell(const CellContext& context, const std::string& part, std::int64_t row,
                            const RawCell& cell, std::string& text, Value& slot) {
  const auto cell_error = [&](const std::string& what) { throw_cell_error(part, row, cell.col, what); };
  // An empty <v/> reads as no value, whatever the type.
  const bool has_text = cell.has_value && !text.empty();
  switch (cell.type) {
    case CellType::kNumber: {
      if (!has_text) break;
      if (!parse_cell_number(text, slot)) cell_error("некорректное число \"" + text + "\"");
      const std::vector<bool>& dates = *context.date_styles;
      // A style index beyond the table counts as no date style, and a serial that cannot be
      // converted leaves the plain number in the slot.
      if (cell.style < static_cast<std::int64_t>(dates.size()) && dates[static_cast<std::size_t>(cell.style)]) {
        if (auto dt = serial_to_datetime(slot.number(), context.date1904)) slot = Value(*dt);
      }
      return;
    }
    case CellType::kShared: {
      if (!has_text) break;
      const auto index = parse_unsigned(text);
      // With 3 shared strings, index 2 is the last valid one and 3 is an error.
      if (!index || static_cast<std::uint64_t>(*index) >= context.strings->size()) {
        cell_error("нет общей строки с номером \"" + text + "\"");
      }
      slot = context.strings->at(static_cast<std::size_t>(*index));
      return;
    }
    case CellType::kInline:
      // An inline string is assigned even when its text is empty, unlike the other types, where
      // empty text gives none. Without the inline element the value element is used instead.
      if (cell.has_inline) {
        decode_escapes(text);
        slot.assign_text(text);
        return;
      }
      if (!has_text) break;
      slot.assign_text(text);
      return;
    case CellType::kFormulaText:
      if (!has_text) break;
      decode_escapes(text);
      slot.assign_text(text);
      return;
    case CellType::kBool: {
      if (!has_text) break;
      if (text == "1" || text == "true") {
        slot = Value(true);
      } else if (text == "0" || text == "false") {
        slot = Value(false);
      } else if (Value n; parse_cell_number(text, n) && n.is_int()) {
        // Other whole numbers are accepted as well: 2 reads as true, while 0.5 is an error.
        slot = Value(n.as_int() != 0);
      } else {
        cell_error("некорректное логическое значение \"" + text + "\"");
      }
      return;
    }
    case CellType::kDate: {
      if (!has_text) break;
      auto dt = parse_iso_datetime(text, epoch_day(context.date1904));
      if (!dt) cell_error("некорректная дата \"" + text + "\"");
      slot = Value(*dt);
      return;
    }
    case CellType::kError:
    case CellType::kOther:
      if (!has_text) break;
      slot.assign_text(text);
      return;
  }
  // The slot may hold a value from an earlier row, so a cell without a value has to overwrite it.
  slot = Value();
}

// The second half of read_raw_row(): fills `values` by the same rules as finish_cell() and
// end_row(), including clearing jumped columns and padding to the width.
void SheetParser::type_row(const CellContext& context, const std::string& part, RawRow& row,
                           std::vector<Value>& values) {
  std::int64_t filled = 0;
  std::string text;
  for (const RawCell& cell : row.cells) {
    const auto index = static_cast<std::size_t>(cell.col - 1);
    if (values.size() <= index) values.resize(index + 1);
    for (auto j = static_cast<std::size_t>(filled); j < index; ++j) values[j] = Value();
    // A copy, because type_cell() may rewrite the text in place while row.text is shared by all
    // cells of the row. The buffer is reused from cell to cell.
    text.assign(row.text, cell.text_begin, cell.text_size);
    type_cell(context, part, row.number, cell, text, values[index]);
    if (cell.col > filled) filled = cell.col;
  }
  // A row cut short has its gathered cells typed, so an error in one of them still surfaces, but
  // it gets no padding or final size.
  if (!row.complete) return;
  const std::int64_t width = row.max_col > 0 ? row.max_col : row.last_col;
  if (static_cast<std::int64_t>(values.size()) < width) values.resize(static_cast<std::size_t>(width));
  for (std::int64_t j = filled; j < width; ++j) values[static_cast<std::size_t>(j)] = Value();
  values.resize(static_cast<std::size_t>(width));
}

}  // namespace zelpan::xlsx::detail

namespace zelpan::xlsx::detail {

// counter_ is the next row number owed to the caller. A min_row of 0 or less becomes 1; one past
// the sheet becomes kMaxRows + 1, which lies above any valid row, so the rows are passed over and
// the read ends.
RowCursor::RowCursor(SheetParser& parser, const RowBounds& bounds)
    : parser_(parser), counter_(std::clamp<std::int64_t>(bounds.min_row, 1, kMaxRows + 1)) {
  if (bounds.max_row) last_wanted_ = std::min(*bounds.max_row, kMaxRows);
  if (bounds.max_col && *bounds.max_col > 0) max_col_ = std::min(*bounds.max_col, kMaxCols);
}

RowCursor::Step RowCursor::next(std::vector<Value>& values) {
  return advance([&] { parser_.read_row(values, max_col_); });
}

RowCursor::Step RowCursor::next_raw(SheetParser::RawRow& row) {
  return advance([&] { parser_.read_raw_row(row, max_col_); });
}

// One call gives one step. With min_row 1, max_row 4 and rows 2 and 5 in the file, the steps are
// gap 1, row 2, gap 3, gap 4, end.
template <class ReadRow>
RowCursor::Step RowCursor::advance(ReadRow&& read_row) {
  if (done_) return Step::kEnd;
  for (;;) {
    if (!have_row_) {
      if (!parser_.next_row()) {
        done_ = true;
        return Step::kEnd;
      }
      // Stays set while gaps are handed out, because another next_row() would skip the row the
      // parser is waiting at.
      have_row_ = true;
    }
    const std::int64_t number = parser_.row_number();
    // A row that goes back (or repeats a number) or lies before the first wanted row is passed over.
    if (number < counter_) {
      have_row_ = false;
      continue;
    }
    // Tested before the end check, so gaps up to the last wanted row still come out when the next
    // row in the file lies beyond it.
    if (counter_ < number && counter_ <= last_wanted_) {
      row_number_ = counter_++;
      return Step::kGap;
    }
    if (number > last_wanted_) {
      done_ = true;
      return Step::kEnd;
    }
    read_row();
    row_number_ = number;
    counter_ = number + 1;
    have_row_ = false;
    return Step::kRow;
  }
}

}  // namespace zelpan::xlsx::detail
