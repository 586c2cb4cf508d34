#include "xlsx/read_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/cores.h"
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
  auto take_batch = [&]() -> bool {
    std::optional<std::unique_ptr<Batch>> next = state.free_batches.pop();
    if (!next) return false;
    batch = std::move(*next);
    batch->count = 0;
    batch->last = false;
    batch->error = nullptr;
    return true;
  };
  if (!take_batch()) return;
  std::exception_ptr error;
  try {
    std::optional<RowCursor> cursor;
    if (mode == PipelinedRows::Mode::kStream) cursor.emplace(parser, bounds);
    for (;;) {
      // One place stays free for the cells of a row that an error cuts short.
      if (batch->count + 1 >= batch->rows.size()) {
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

}  // namespace

struct PipelinedRows::Impl {
  std::shared_ptr<State> state = std::make_shared<State>();
  std::unique_ptr<EntryReader> entry;
  std::unique_ptr<SheetParser> parser;
  CellContext context;
  std::string part;
  Mode mode = Mode::kStream;
  RowBounds bounds;
  std::thread inflater;
  std::thread parsing;
  // The caller's side.
  std::unique_ptr<Batch> batch;
  std::size_t index = 0;
  bool finished = false;

  ~Impl() {
    state->stop();
    if (parsing.joinable()) parsing.join();
    if (inflater.joinable()) inflater.join();
  }
};

PipelinedRows::PipelinedRows(const std::shared_ptr<Archive>& archive, const std::string& part,
                             const ReaderLimits& limits, const CellContext& context, Mode mode,
                             const RowBounds& bounds)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.mode = mode;
  impl.bounds = bounds;
  impl.context = context;
  impl.part = part;
  impl.entry = std::make_unique<EntryReader>(archive, part, limits.max_part_bytes);
  const ReadThreading threading = read_threading();
  // A piece is what the parser asks for at a time: an inflating error then stops the text where it stops it
  // on one thread, and the rows before it are the same.
  const std::size_t piece_bytes = XmlStream::piece_bytes(impl.entry->size_hint());
  const std::size_t batch_rows = std::max<std::size_t>(threading.batch_rows, 1);
  for (std::size_t i = 0; i < kPieces; ++i) {
    auto piece = std::make_unique<Piece>();
    piece->bytes.resize(piece_bytes);
    impl.state->free_pieces.push(std::move(piece));
  }
  for (std::size_t i = 0; i < kBatches; ++i) {
    auto batch = std::make_unique<Batch>();
    batch->rows.resize(batch_rows + 1);
    impl.state->free_batches.push(std::move(batch));
  }
  impl.parser = std::make_unique<SheetParser>(
      std::make_unique<PieceSource>(impl.state, impl.entry->name(), impl.entry->size_hint()), context);
  // Should the second thread fail to start, ~Impl stops and joins the first.
  impl.inflater = std::thread([&impl] { inflate_stage(*impl.state, *impl.entry); });
  impl.parsing = std::thread([&impl] {
    parse_stage(*impl.state, *impl.parser, impl.mode, impl.bounds);
    // Nothing reads the pieces any more: an inflater waiting to hand one over stops.
    impl.state->pieces.close();
    impl.state->free_pieces.close();
  });
}

PipelinedRows::~PipelinedRows() = default;

HandedRow* PipelinedRows::next() {
  Impl& impl = *impl_;
  for (;;) {
    if (impl.finished) return nullptr;
    if (impl.batch && impl.index < impl.batch->count) {
      HandedRow& row = impl.batch->rows[impl.index++];
      if (row.kind == HandedRow::Kind::kGap) return &row;
      try {
        SheetParser::type_row(impl.context, impl.part, row.raw, row.values);
      } catch (...) {
        impl.finished = true;
        throw;
      }
      if (row.kind == HandedRow::Kind::kRow) return &row;
      continue;  // a partial row: the error follows
    }
    if (impl.batch) {
      if (impl.batch->last) {
        impl.finished = true;
        if (impl.batch->error) std::rethrow_exception(impl.batch->error);
        return nullptr;
      }
      impl.state->free_batches.push(std::move(impl.batch));
    }
    std::optional<std::unique_ptr<Batch>> next = impl.state->batches.pop();
    if (!next) {
      impl.finished = true;
      throw XlsxError("чтение книги прервано");
    }
    impl.batch = std::move(*next);
    impl.index = 0;
  }
}

}  // namespace zelpan::xlsx::detail
