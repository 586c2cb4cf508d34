#include "xlsx/read_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/cores.h"
#include "xlsx/cell_values.h"
#include "xlsx/xml_stream.h"

namespace zelpan::xlsx::detail {

namespace {

// A bounded queue between two threads. close() wakes both sides: a closed queue takes nothing more, and
// gives what it still holds before it says it is empty.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // False when the channel was closed (the item is dropped).
  bool push(T item) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    not_empty_.notify_one();
    return true;
  }

  // None when the channel is closed and empty.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    not_full_.notify_all();
    not_empty_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool closed_ = false;
};

// A piece of inflated bytes; the last piece of a part is empty and says why it ends.
struct Piece {
  std::vector<char> bytes;
  std::size_t size = 0;
  bool last = false;
  std::exception_ptr error;  // set on the last piece when inflating failed
};

struct Batch {
  std::vector<HandedRow> rows;
  std::size_t count = 0;
  bool last = false;
  std::exception_ptr error;  // set on the last batch when a stage failed
};

constexpr std::size_t kPieces = 8;
constexpr std::size_t kBatches = 8;
// A batch ends at this many cells however few rows it holds, so that what the batches in flight hold is
// bounded in bytes however wide the rows are (a row holds at most 16,384 cells). A row slot that held more
// cells than a batch is worth gives its storage back before the slot is used again.
constexpr std::size_t kBatchCells = 1 << 16;
constexpr std::size_t kKeptSlotCells = 1 << 12;
constexpr std::size_t kKeptSlotText = 1 << 16;

template <class T>
void give_back_if_over(T& storage, std::size_t kept) {
  if (storage.capacity() > kept) T().swap(storage);
}

}  // namespace

bool use_read_threads() {
  switch (read_threading().mode) {
    case ReadThreads::kOne: return false;
    case ReadThreads::kSeveral: return true;
    case ReadThreads::kAuto: break;
  }
  // Checked on every read: the affinity of a process can change while it runs.
  return usable_cores() > 1;
}

struct PipelinedRows::State {
  Channel<std::unique_ptr<Piece>> pieces{kPieces};
  Channel<std::unique_ptr<Piece>> free_pieces{kPieces};
  Channel<std::unique_ptr<Batch>> batches{kBatches};
  Channel<std::unique_ptr<Batch>> free_batches{kBatches};

  void stop() {
    pieces.close();
    free_pieces.close();
    batches.close();
    free_batches.close();
  }
};

namespace {

// The parsing stage's view of the pieces the inflating stage hands over.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::shared_ptr<PipelinedRows::State> state, std::string name, std::uint64_t size_hint)
      : state_(std::move(state)), name_(std::move(name)), size_hint_(size_hint) {}
  ~PieceSource() override {
    if (piece_) state_->free_pieces.push(std::move(piece_));
  }

  std::size_t read(char* buf, std::size_t size) override {
    std::size_t filled = 0;
    while (filled < size && !at_end_) {
      if (!piece_ || offset_ == piece_->size) {
        if (piece_ && piece_->last) {
          at_end_ = true;
          break;
        }
        if (piece_) state_->free_pieces.push(std::move(piece_));
        std::optional<std::unique_ptr<Piece>> next = state_->pieces.pop();
        // Closed only when the read is being stopped: nothing reads on after that.
        if (!next) throw XlsxError("чтение книги прервано");
        piece_ = std::move(*next);
        offset_ = 0;
        if (piece_->error) {
          const std::exception_ptr error = piece_->error;
          at_end_ = true;
          std::rethrow_exception(error);
        }
        continue;
      }
      const std::size_t n = std::min(size - filled, piece_->size - offset_);
      std::memcpy(buf + filled, piece_->bytes.data() + offset_, n);
      offset_ += n;
      filled += n;
    }
    return filled;
  }

  const std::string& name() const override { return name_; }
  std::uint64_t size_hint() const override { return size_hint_; }

 private:
  std::shared_ptr<PipelinedRows::State> state_;
  std::string name_;
  std::uint64_t size_hint_;
  std::unique_ptr<Piece> piece_;
  std::size_t offset_ = 0;
  bool at_end_ = false;
};

void inflate_stage(PipelinedRows::State& state, EntryReader& entry) {
  for (;;) {
    std::optional<std::unique_ptr<Piece>> piece = state.free_pieces.pop();
    if (!piece) return;  // stopped
    Piece& p = **piece;
    try {
      p.size = entry.read(p.bytes.data(), p.bytes.size());
      p.last = p.size == 0;
    } catch (...) {
      p.size = 0;
      p.last = true;
      p.error = std::current_exception();
    }
    const bool last = p.last;
    if (!state.pieces.push(std::move(*piece)) || last) return;
  }
}

// Runs the cursor (or walks every row record) and hands the rows over in batches.
void parse_stage(PipelinedRows::State& state, SheetParser& parser, PipelinedRows::Mode mode, const RowBounds& bounds) {
  std::unique_ptr<Batch> batch;
  std::size_t batch_cells = 0;
  auto take_batch = [&]() -> bool {
    std::optional<std::unique_ptr<Batch>> next = state.free_batches.pop();
    if (!next) return false;
    batch = std::move(*next);
    for (HandedRow& slot : batch->rows) {
      give_back_if_over(slot.raw.cells, kKeptSlotCells);
      give_back_if_over(slot.raw.text, kKeptSlotText);
      give_back_if_over(slot.values, kKeptSlotCells);
    }
    batch->count = 0;
    batch->last = false;
    batch->error = nullptr;
    batch_cells = 0;
    return true;
  };
  if (!take_batch()) return;
  std::exception_ptr error;
  try {
    std::optional<RowCursor> cursor;
    if (mode == PipelinedRows::Mode::kStream) cursor.emplace(parser, bounds);
    for (;;) {
      // One place stays free for the cells of a row that an error cuts short.
      if (batch->count + 1 >= batch->rows.size() || batch_cells >= kBatchCells) {
        if (!state.batches.push(std::move(batch)) || !take_batch()) return;
      }
      HandedRow& row = batch->rows[batch->count];
      // Set once a row's cells are being read, so that a failure inside the row hands its cells over.
      row.raw.number = -1;
      if (cursor) {
        const RowCursor::Step step = cursor->next_raw(row.raw);
        if (step == RowCursor::Step::kEnd) break;
        row.kind = step == RowCursor::Step::kGap ? HandedRow::Kind::kGap : HandedRow::Kind::kRow;
        row.number = cursor->row_number();
      } else {
        if (!parser.next_row()) break;
        row.kind = HandedRow::Kind::kRow;
        row.number = parser.row_number();
        row.last_col = parser.read_raw_row(row.raw, 0);
      }
      if (row.kind == HandedRow::Kind::kRow) batch_cells += row.raw.cells.size();
      ++batch->count;
    }
  } catch (...) {
    error = std::current_exception();
    if (batch->count < batch->rows.size()) {
      HandedRow& row = batch->rows[batch->count];
      if (row.raw.number >= 0 && !row.raw.cells.empty()) {
        row.kind = HandedRow::Kind::kPartial;
        ++batch->count;
      }
    }
  }
  batch->last = true;
  batch->error = error;
  state.batches.push(std::move(batch));
}

// The stages with one parsing thread. `skip` rows (and gaps) are passed over untyped: those a read on
// several parsing threads already gave before it had to fall back to one.
class OneParser {
 public:
  OneParser(std::unique_ptr<EntryReader> entry, const CellContext& context, const std::string& part,
            PipelinedRows::Mode mode, const RowBounds& bounds, std::size_t skip)
      : entry_(std::move(entry)), context_(context), part_(part), mode_(mode), bounds_(bounds), skip_(skip) {
    const ReadThreading threading = read_threading();
    // A piece is what the parser asks for at a time: an inflating error then stops the text where it stops it
    // on one thread, and the rows before it are the same.
    const std::size_t piece_bytes = XmlStream::piece_bytes(entry_->size_hint());
    const std::size_t batch_rows = std::max<std::size_t>(threading.batch_rows, 1);
    for (std::size_t i = 0; i < kPieces; ++i) {
      auto piece = std::make_unique<Piece>();
      piece->bytes.resize(piece_bytes);
      state_->free_pieces.push(std::move(piece));
    }
    for (std::size_t i = 0; i < kBatches; ++i) {
      auto batch = std::make_unique<Batch>();
      batch->rows.resize(batch_rows + 1);
      state_->free_batches.push(std::move(batch));
    }
    parser_ = std::make_unique<SheetParser>(
        std::make_unique<PieceSource>(state_, entry_->name(), entry_->size_hint()), context);
    // Should the second thread fail to start, the destructor stops and joins the first.
    inflater_ = std::thread([this] { inflate_stage(*state_, *entry_); });
    parsing_ = std::thread([this] {
      parse_stage(*state_, *parser_, mode_, bounds_);
      // Nothing reads the pieces any more: an inflater waiting to hand one over stops.
      state_->pieces.close();
      state_->free_pieces.close();
    });
  }
  OneParser(const OneParser&) = delete;
  OneParser& operator=(const OneParser&) = delete;

  ~OneParser() {
    state_->stop();
    if (parsing_.joinable()) parsing_.join();
    if (inflater_.joinable()) inflater_.join();
  }

  HandedRow* next() {
    for (;;) {
      if (finished_) return nullptr;
      if (batch_ && index_ < batch_->count) {
        HandedRow& row = batch_->rows[index_++];
        if (skip_ > 0 && row.kind != HandedRow::Kind::kPartial) {
          --skip_;
          continue;
        }
        if (row.kind == HandedRow::Kind::kGap) return &row;
        try {
          SheetParser::type_row(context_, part_, row.raw, row.values);
        } catch (...) {
          finished_ = true;
          throw;
        }
        if (row.kind == HandedRow::Kind::kRow) return &row;
        continue;  // a partial row: the error follows
      }
      if (batch_) {
        if (batch_->last) {
          finished_ = true;
          if (batch_->error) std::rethrow_exception(batch_->error);
          return nullptr;
        }
        state_->free_batches.push(std::move(batch_));
      }
      std::optional<std::unique_ptr<Batch>> next = state_->batches.pop();
      if (!next) {
        finished_ = true;
        throw XlsxError("чтение книги прервано");
      }
      batch_ = std::move(*next);
      index_ = 0;
    }
  }

 private:
  std::shared_ptr<PipelinedRows::State> state_ = std::make_shared<PipelinedRows::State>();
  std::unique_ptr<EntryReader> entry_;
  std::unique_ptr<SheetParser> parser_;
  CellContext context_;
  std::string part_;
  PipelinedRows::Mode mode_;
  RowBounds bounds_;
  std::size_t skip_;
  std::thread inflater_;
  std::thread parsing_;
  // The caller's side.
  std::unique_ptr<Batch> batch_;
  std::size_t index_ = 0;
  bool finished_ = false;
};

// ---- Several parsing threads ----

// A run of the part's text parsed on its own, and what parsing it gave.
struct Run {
  enum class Outcome : std::uint8_t { kGoesOn, kEnds, kFails };
  // The run as a document by itself: the start of the part for the first run, else a wrapper opening the
  // sheet data; the rows; and, unless it is the last run, end tags closing what the wrapper (or the part
  // before the rows) opened.
  std::string text;
  bool first = false;
  bool last = false;
  std::size_t rows_end = 0;  // where the closing end tags start (runs that are not the last)
  // The run could not be made (inflating failed, or no row start was found to cut at): the read goes on
  // from its start on one parser.
  bool unmade = false;

  std::mutex mutex;
  std::condition_variable parsed_cv;
  bool parsed = false;
  Outcome outcome = Outcome::kFails;
  std::vector<HandedRow> rows;
};

constexpr std::string_view kRunStart = "<w><sheetData>";
constexpr std::string_view kRunEnd = "</sheetData></w>";
// The start of the part up to its first row is looked for in this much text at most.
constexpr std::size_t kMaxHeadBytes = 8 << 20;
constexpr std::size_t kInflateBytes = 256 << 10;

bool is_name_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// The next start of a "<row" tag in `text` at or after `from`; npos when none is there yet (`wait_from` then
// says where looking on can start once more text came).
std::size_t find_row_start(std::string_view text, std::size_t from, std::size_t& wait_from) {
  for (;;) {
    const std::size_t at = text.find("<row", from);
    if (at == std::string_view::npos || at + 4 >= text.size()) {
      wait_from = at != std::string_view::npos ? at : (text.size() > 4 ? text.size() - 4 : from);
      wait_from = std::max(wait_from, from);
      return std::string_view::npos;
    }
    if (is_name_end(text[at + 4])) return at;
    from = at + 1;
  }
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Where the first cut goes: before the first row start after the sheet data's start tag, in a part whose
// text is UTF-8 and starts plainly. Only a guess: parsing the start of the part, closed there, shows whether
// it is right. kMore: not enough text yet; kNever: the part is not cut.
enum class HeadCut { kAt, kMore, kNever };

HeadCut find_head_cut(std::string_view text, std::size_t& cut, std::string& root) {
  std::size_t at = 0;
  if (text.size() < 3) return HeadCut::kMore;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  if (text.size() < at + 5) return HeadCut::kMore;
  if (text[at] != '<') return HeadCut::kNever;
  // The XML declaration: any encoding but UTF-8 would read the cut runs differently.
  if (text.substr(at, 5) == "<?xml") {
    const std::size_t end = text.find("?>", at);
    if (end == std::string_view::npos) return HeadCut::kMore;
    const std::string_view decl = text.substr(at, end - at);
    if (const std::size_t enc = decl.find("encoding"); enc != std::string_view::npos) {
      const std::size_t quote = decl.find_first_of("\"'", enc);
      if (quote == std::string_view::npos) return HeadCut::kNever;
      const std::size_t close = decl.find(decl[quote], quote + 1);
      if (close == std::string_view::npos || !equals_ascii_nocase(decl.substr(quote + 1, close - quote - 1), "utf-8")) {
        return HeadCut::kNever;
      }
    }
    at = end + 2;
  }
  // The root element's name, past comments and processing instructions.
  for (;;) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos || open + 4 > text.size()) return HeadCut::kMore;
    if (text[open + 1] == '?' || text.substr(open, 4) == "<!--") {
      const std::string_view close = text[open + 1] == '?' ? "?>" : "-->";
      const std::size_t end = text.find(close, open + 2);
      if (end == std::string_view::npos) return HeadCut::kMore;
      at = end + close.size();
      continue;
    }
    if (text[open + 1] == '!' || text[open + 1] == '/') return HeadCut::kNever;
    std::size_t name_end = open + 1;
    while (name_end < text.size() && !is_name_end(text[name_end])) ++name_end;
    if (name_end == text.size()) return HeadCut::kMore;
    root.assign(text.substr(open + 1, name_end - open - 1));
    at = name_end;
    break;
  }
  std::size_t data = at;
  for (;;) {
    data = text.find("<sheetData", data);
    if (data == std::string_view::npos || data + 10 >= text.size()) return HeadCut::kMore;
    if (is_name_end(text[data + 10])) break;
    ++data;
  }
  std::size_t wait_from = 0;
  cut = find_row_start(text, data + 10, wait_from);
  return cut == std::string_view::npos ? HeadCut::kMore : HeadCut::kAt;
}

struct RunsState {
  explicit RunsState(std::size_t capacity) : work(capacity), ordered(capacity) {}
  Channel<std::shared_ptr<Run>> work;     // runs for the parsing threads
  Channel<std::shared_ptr<Run>> ordered;  // the same, in file order, for the caller
  std::atomic<bool> stopping{false};

  void stop() {
    stopping = true;
    work.close();
    ordered.close();
  }
};

void mark_parsed(Run& run) {
  const std::lock_guard lock(run.mutex);
  run.parsed = true;
  run.parsed_cv.notify_all();
}

// Inflates the part and cuts it into runs. Returns when the part is cut up, or stopped.
void cut_stage(RunsState& state, EntryReader& entry, std::size_t piece_bytes) {
  std::string pending;  // text not handed over yet; past the first run it starts with a row start
  bool first = true;
  std::string root;
  std::size_t search_from = 0;
  const auto hand_over = [&](std::string_view rows, bool last, bool unmade) -> bool {
    auto run = std::make_shared<Run>();
    run->first = first;
    run->last = last;
    run->unmade = unmade;
    if (!unmade) {
      if (!first) run->text.reserve(kRunStart.size() + rows.size() + kRunEnd.size());
      if (!first) run->text += kRunStart;
      run->text += rows;
      run->rows_end = run->text.size();
      if (!last) run->text += first ? "</sheetData></" + root + ">" : std::string(kRunEnd);
    }
    first = false;
    if (unmade) {
      mark_parsed(*run);
      return state.ordered.push(std::move(run));
    }
    // To the parsing threads first: a run the caller waits for is always on its way to being parsed.
    if (!state.work.push(run)) return false;
    return state.ordered.push(std::move(run));
  };
  std::size_t min_piece = std::max<std::size_t>(piece_bytes, 1);
  for (;;) {
    const std::size_t old_size = pending.size();
    pending.resize(old_size + kInflateBytes);
    std::size_t n = 0;
    try {
      n = entry.read(pending.data() + old_size, kInflateBytes);
    } catch (...) {
      hand_over({}, true, true);
      return;
    }
    pending.resize(old_size + n);
    if (n == 0) {
      hand_over(pending, true, false);
      return;
    }
    if (first) {
      std::size_t cut = 0;
      switch (find_head_cut(pending, cut, root)) {
        case HeadCut::kNever:
          hand_over({}, true, true);
          return;
        case HeadCut::kMore:
          if (pending.size() > kMaxHeadBytes) {
            hand_over({}, true, true);
            return;
          }
          continue;
        case HeadCut::kAt:
          if (!hand_over(std::string_view(pending).substr(0, cut), false, false)) return;
          pending.erase(0, cut);
          search_from = min_piece;
          break;
      }
    }
    for (;;) {
      std::size_t wait_from = 0;
      const std::size_t cut =
          search_from >= pending.size() ? std::string_view::npos : find_row_start(pending, search_from, wait_from);
      if (cut == std::string_view::npos) {
        if (search_from < pending.size()) search_from = wait_from;
        break;
      }
      if (state.stopping) return;
      if (!hand_over(std::string_view(pending).substr(0, cut), false, false)) return;
      pending.erase(0, cut);
      search_from = min_piece;
    }
    // A run that finds no row start to end at is not cut: the rest is read on one parser.
    if (pending.size() > std::max<std::size_t>(kMaxHeadBytes, 16 * min_piece)) {
      hand_over({}, true, true);
      return;
    }
  }
}

std::atomic<std::uint64_t> g_cut_reads{0};
std::atomic<std::uint64_t> g_runs{0};
std::atomic<std::uint64_t> g_fallbacks{0};

// A run's text as a byte source.
class RunSource final : public ByteSource {
 public:
  RunSource(const std::string& text, const std::string& name) : text_(text), name_(name) {}
  std::size_t read(char* buf, std::size_t size) override {
    const std::size_t n = std::min(size, text_.size() - offset_);
    std::memcpy(buf, text_.data() + offset_, n);
    offset_ += n;
    return n;
  }
  const std::string& name() const override { return name_; }
  std::uint64_t size_hint() const override { return text_.size(); }

 private:
  const std::string& text_;
  const std::string& name_;
  std::size_t offset_ = 0;
};

void parse_run(Run& run, const CellContext& context, const std::string& part, std::int64_t max_col) {
  g_runs.fetch_add(1, std::memory_order_relaxed);
  try {
    SheetParser parser(std::make_unique<RunSource>(run.text, part), context);
    if (!run.first) parser.start_without_row_number();
    while (parser.next_row()) {
      HandedRow& row = run.rows.emplace_back();
      row.kind = HandedRow::Kind::kRow;
      row.number = parser.row_number();
      row.last_col = parser.read_raw_row(row.raw, max_col);
      try {
        SheetParser::type_row(context, part, row.raw, row.values);
      } catch (...) {
        row.error = std::current_exception();
      }
      row.raw.cells = {};
      row.raw.text = {};
    }
    const std::int64_t end = parser.data_end();
    if (run.last) {
      run.outcome = Run::Outcome::kEnds;
    } else if (end >= 0 && static_cast<std::size_t>(end) < run.rows_end) {
      run.outcome = Run::Outcome::kEnds;
    } else if (end >= 0 && static_cast<std::size_t>(end) == run.rows_end) {
      // The end tags after the rows closed the sheet data: what the run opened it closed itself.
      parser.parse_to_end();
      run.outcome = Run::Outcome::kGoesOn;
    } else {
      run.outcome = Run::Outcome::kFails;
    }
  } catch (...) {
    run.outcome = Run::Outcome::kFails;
  }
  if (run.outcome == Run::Outcome::kFails) run.rows.clear();
}

void parse_runs(RunsState& state, const CellContext& context, const std::string& part, std::int64_t max_col) {
  for (;;) {
    std::optional<std::shared_ptr<Run>> run = state.work.pop();
    if (!run) return;
    if (!state.stopping) parse_run(**run, context, part, max_col);
    mark_parsed(**run);
  }
}

std::size_t parse_threads_for(const ReadThreading& threading) {
  if (threading.parse_threads > 0) return std::min<std::size_t>(threading.parse_threads, 64);
  const std::size_t cores = usable_cores();
  if (cores < 3) return 1;
  return std::min<std::size_t>(cores, 8);
}

}  // namespace

struct PipelinedRows::Impl {
  std::shared_ptr<Archive> archive;
  std::string part;
  ReaderLimits limits;
  CellContext context;
  Mode mode = Mode::kStream;
  RowBounds bounds;

  std::unique_ptr<OneParser> one;

  // Several parsing threads.
  std::unique_ptr<RunsState> runs;
  std::unique_ptr<EntryReader> entry;
  std::thread cutter;
  std::vector<std::thread> parsers;
  std::shared_ptr<Run> run;  // the run being given out
  std::size_t index = 0;
  std::size_t given = 0;  // rows and gaps given out so far
  HandedRow gap;
  // The cursor over the rows (streaming reads): as RowCursor does it.
  std::int64_t counter = 1;
  std::int64_t last_wanted = kMaxRows;
  std::int64_t max_col = 0;
  bool finished = false;

  ~Impl() { stop_runs(); }

  void stop_runs() {
    if (!runs) return;
    runs->stop();
    for (std::thread& t : parsers) {
      if (t.joinable()) t.join();
    }
    if (cutter.joinable()) cutter.join();
    parsers.clear();
  }

  void start_runs(std::size_t threads, std::size_t piece_bytes) {
    runs = std::make_unique<RunsState>(2 * threads + 2);
    // Should a thread fail to start, the destructor stops and joins those that did.
    // Made ahead: should cutting fail for want of memory, the runs given so far are followed by this one,
    // and the caller goes on from there on one parser.
    auto unmade = std::make_shared<Run>();
    unmade->unmade = true;
    unmade->parsed = true;
    cutter = std::thread([this, piece_bytes, unmade] {
      try {
        cut_stage(*runs, *entry, piece_bytes);
      } catch (...) {
        try {
          runs->ordered.push(unmade);
        } catch (...) {
          runs->ordered.close();
        }
      }
    });
    for (std::size_t i = 0; i < threads; ++i) {
      parsers.emplace_back([this] { parse_runs(*runs, context, part, max_col); });
    }
  }

  // From here on the rows come from one parser reading the part from its start.
  void fall_back() {
    g_fallbacks.fetch_add(1, std::memory_order_relaxed);
    stop_runs();
    run.reset();
    entry.reset();
    one = std::make_unique<OneParser>(std::make_unique<EntryReader>(archive, part, limits), context,
                                      part, mode, bounds, given);
  }

  HandedRow* give(HandedRow& row) {
    ++given;
    if (row.error) {
      finished = true;
      std::rethrow_exception(row.error);
    }
    return &row;
  }

  HandedRow* next_of_runs() {
    for (;;) {
      if (one) return one->next();
      if (finished) return nullptr;
      if (run && index < run->rows.size()) {
        HandedRow& row = run->rows[index];
        if (mode == Mode::kAllRows) {
          ++index;
          return give(row);
        }
        const std::int64_t number = row.number;
        // A row that goes back (or repeats a number) or lies before the first wanted row is passed over.
        if (number < counter) {
          ++index;
          continue;
        }
        if (counter < number && counter <= last_wanted) {
          gap.number = counter++;
          ++given;
          return &gap;
        }
        if (number > last_wanted) {
          finished = true;
          stop_runs();
          return nullptr;
        }
        ++index;
        counter = number + 1;
        return give(row);
      }
      if (run && run->outcome == Run::Outcome::kEnds) {
        finished = true;
        stop_runs();
        return nullptr;
      }
      std::optional<std::shared_ptr<Run>> next = runs->ordered.pop();
      if (!next) {
        finished = true;
        throw XlsxError("чтение книги прервано");
      }
      run = std::move(*next);
      index = 0;
      {
        std::unique_lock lock(run->mutex);
        run->parsed_cv.wait(lock, [&] { return run->parsed; });
      }
      if (run->unmade || run->outcome == Run::Outcome::kFails) fall_back();
    }
  }
};

RunCounts run_counts() {
  return {g_cut_reads.load(), g_runs.load(), g_fallbacks.load()};
}

PipelinedRows::PipelinedRows(const std::shared_ptr<Archive>& archive, const std::string& part,
                             const ReaderLimits& limits, const CellContext& context, Mode mode,
                             const RowBounds& bounds)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.archive = archive;
  impl.part = part;
  impl.limits = limits;
  impl.context = context;
  impl.mode = mode;
  impl.bounds = bounds;
  auto entry = std::make_unique<EntryReader>(archive, part, limits);
  const ReadThreading threading = read_threading();
  const std::size_t threads = parse_threads_for(threading);
  if (threads < 2) {
    impl.one = std::make_unique<OneParser>(std::move(entry), context, part, mode, bounds, 0);
    return;
  }
  impl.counter = std::clamp<std::int64_t>(bounds.min_row, 1, kMaxRows + 1);
  if (bounds.max_row) impl.last_wanted = std::min(*bounds.max_row, kMaxRows);
  if (mode == Mode::kStream && bounds.max_col && *bounds.max_col > 0) impl.max_col = std::min(*bounds.max_col, kMaxCols);
  impl.gap.kind = HandedRow::Kind::kGap;
  g_cut_reads.fetch_add(1, std::memory_order_relaxed);
  impl.entry = std::move(entry);
  impl.start_runs(threads, threading.parse_piece_bytes);
}

PipelinedRows::~PipelinedRows() = default;

HandedRow* PipelinedRows::next() { return impl_->next_of_runs(); }

}  // namespace zelpan::xlsx::detail
