// Cell and field values: what the workbook reader gives for a cell and what items store.
// A Value is none, a boolean, a 64-bit integer, a double, a UTF-8 text or a date-time.
// Plain value type; safe to copy and to share read-only between threads (copies made on different threads
// may share one text block: its count is atomic).
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zelpan {

struct DateTime {
  int year = 1900;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;

  auto operator<=>(const DateTime&) const = default;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(year, month, day, hour, minute, second, microsecond);
  }
};

// 16 bytes: numbers and booleans are kept in place; a text or a date-time lives in a block of its own that
// copies of the value share (counted atomically), so a text repeated across a sheet can be one block. A
// shared block is never changed: assign_text() on a value whose text is shared makes a new one.
class Value {
 public:
  enum class Kind { kNone, kBool, kInt, kDouble, kText, kDateTime };

  Value() noexcept {}
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::kBool) { b_ = b; }
  Value(int i) : Value(static_cast<std::int64_t>(i), 0) {}
  Value(long i) : Value(static_cast<std::int64_t>(i), 0) {}
  Value(long long i) : Value(static_cast<std::int64_t>(i), 0) {}
  Value(double d) : kind_(Kind::kDouble) { d_ = d; }
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(DateTime dt);

  Value(const Value& other) : kind_(other.kind_) {
    word_ = other.word_;
    if (holds_block()) block_->retain();
  }
  Value(Value&& other) noexcept : kind_(other.kind_) {
    word_ = other.word_;
    other.kind_ = Kind::kNone;
  }
  Value& operator=(const Value& other) {
    if (this != &other) {
      if (other.holds_block()) other.block_->retain();
      release();
      kind_ = other.kind_;
      word_ = other.word_;
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      release();
      kind_ = other.kind_;
      word_ = other.word_;
      other.kind_ = Kind::kNone;
    }
    return *this;
  }
  ~Value() { release(); }

  Kind kind() const { return kind_; }
  bool is_none() const { return kind() == Kind::kNone; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_int() const { return kind() == Kind::kInt; }
  bool is_double() const { return kind() == Kind::kDouble; }
  bool is_text() const { return kind() == Kind::kText; }
  bool is_datetime() const { return kind() == Kind::kDateTime; }
  // An integer or a double; booleans are not numbers here.
  bool is_number() const { return is_int() || is_double(); }

  // Makes the value the text `s`, reusing this value's text block when it holds one that no other value
  // shares, so that a reader filling the same cells row after row does not allocate in steady state.
  void assign_text(std::string_view s);

  // REQUIRES: the value holds that kind (throws std::bad_variant_access otherwise).
  bool as_bool() const {
    check(Kind::kBool);
    return b_;
  }
  std::int64_t as_int() const {
    check(Kind::kInt);
    return i_;
  }
  double as_double() const {
    check(Kind::kDouble);
    return d_;
  }
  const std::string& as_text() const {
    check(Kind::kText);
    return static_cast<const TextBlock*>(block_)->text;
  }
  const DateTime& as_datetime() const {
    check(Kind::kDateTime);
    return static_cast<const DateBlock*>(block_)->date;
  }

  // Numeric view of a bool, int or double (true 1, false 0); REQUIRES: is_bool() or is_number().
  double number() const;

  // Strict identity: same kind and same content (1 and 1.0 differ). See values_equal for the loose form.
  bool operator==(const Value& other) const;

  // Written as a std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime> is: the
  // kind's index, then the content.
  template <class Archive>
  void save(Archive& ar) const {
    const auto index = static_cast<std::int32_t>(kind_);
    ar(index);
    switch (kind_) {
      case Kind::kNone: break;
      case Kind::kBool: ar(b_); break;
      case Kind::kInt: ar(i_); break;
      case Kind::kDouble: ar(d_); break;
      case Kind::kText: ar(as_text()); break;
      case Kind::kDateTime: ar(as_datetime()); break;
    }
  }
  template <class Archive>
  void load(Archive& ar) {
    std::int32_t index = 0;
    ar(index);
    switch (index) {
      case 0: *this = Value(); break;
      case 1: {
        bool b = false;
        ar(b);
        *this = Value(b);
        break;
      }
      case 2: {
        std::int64_t i = 0;
        ar(i);
        *this = Value(i, 0);
        break;
      }
      case 3: {
        double d = 0;
        ar(d);
        *this = Value(d);
        break;
      }
      case 4: {
        // A value read into again and again (one scratch value for many cells) reuses its own text.
        if (kind_ != Kind::kText || block_->refs.load(std::memory_order_acquire) != 1) *this = Value(std::string());
        ar(static_cast<TextBlock*>(block_)->text);
        break;
      }
      case 5: {
        DateTime dt;
        ar(dt);
        *this = Value(dt);
        break;
      }
      default: throw_bad_index();
    }
  }

 private:
  // A block shared by the copies of one text or date-time value.
  struct Block {
    std::atomic<std::uint32_t> refs{1};
    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
  };
  struct TextBlock : Block {
    explicit TextBlock(std::string s) : text(std::move(s)) {}
    std::string text;
  };
  struct DateBlock : Block {
    explicit DateBlock(const DateTime& d) : date(d) {}
    DateTime date;
  };

  Value(std::int64_t i, int) : kind_(Kind::kInt) { i_ = i; }
  bool holds_block() const { return kind_ == Kind::kText || kind_ == Kind::kDateTime; }
  void release() {
    if (holds_block() && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) free_block();
    kind_ = Kind::kNone;
  }
  void free_block();
  void check(Kind kind) const {
    if (kind_ != kind) throw std::bad_variant_access();
  }
  [[noreturn]] static void throw_bad_index();

  Kind kind_ = Kind::kNone;
  union {
    bool b_;
    std::int64_t i_;
    double d_;
    Block* block_;
    std::uint64_t word_ = 0;  // the whole payload, for copies
  };
};

// Equality as the system compares cell values: numbers (bool, int, double) compare by numeric value,
// so 1 == 1.0 == true; texts by bytes; none equals only none; a text never equals a number.
bool values_equal(const Value& a, const Value& b);

// The one text form of a value: text unchanged; integers in plain digits; doubles in shortest round-trip
// digits with ".0" when whole and exponent form below 1e-4 or from 1e16 on ("1e-05", "1e+16");
// "True"/"False"; date-times "YYYY-MM-DD HH:MM:SS" (".ffffff" appended only when microseconds are set);
// none gives "None" (callers that want "" for none must check first).
std::string to_text(const Value& v);

// Blank: none, the empty text, the number zero or false.
bool is_blank(const Value& v);

// None or the empty text.
bool is_empty_value(const Value& v);

}  // namespace zelpan
