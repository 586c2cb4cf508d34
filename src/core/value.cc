/*
 * Implements a tagged value whose text and date kinds live in a separately allocated block, while
 * the simpler kinds sit in the object itself. Two notions of equality are offered: operator==
 * demands the same kind, and values_equal lets booleans and numbers compare by amount. The free
 * functions below read a Value through its kind and accessors.
 */
#include "core/value.h"

#include <cstdio>
#include <stdexcept>

#include "core/numbers.h"

namespace zelpan {

Value::Value(std::string s) : kind_(Kind::kText) { block_ = new TextBlock(std::move(s)); }

Value::Value(std::string_view s) : kind_(Kind::kText) { block_ = new TextBlock(std::string(s)); }

Value::Value(DateTime dt) : kind_(Kind::kDateTime) { block_ = new DateBlock(dt); }

void Value::assign_text(std::string_view s) {
  // The buffer is reused only when this Value is the block's sole holder; otherwise a new block is
  // made, so others sharing the old one keep their text.
  if (kind_ == Kind::kText && block_->refs.load(std::memory_order_acquire) == 1) {
    static_cast<TextBlock*>(block_)->text.assign(s.data(), s.size());
    return;
  }
  *this = Value(s);
}

void Value::free_block() {
  // The kind decides which type is deleted, so this may only be called for text and date values,
  // while `kind_` still describes the block.
  if (kind_ == Kind::kText) {
    delete static_cast<TextBlock*>(block_);
  } else {
    delete static_cast<DateBlock*>(block_);
  }
}

void Value::throw_bad_index() { throw std::out_of_range("Invalid 'index' selector when deserializing a value"); }

bool Value::operator==(const Value& other) const {
  // The integer 1 and the double 1.0 are therefore different here, though values_equal takes them
  // as equal.
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::kNone: return true;
    case Kind::kBool: return b_ == other.b_;
    case Kind::kInt: return i_ == other.i_;
    // As std::variant compares: NaN differs from itself.
    case Kind::kDouble: return d_ == other.d_;
    // Values sharing a block are equal without comparing the text.
    case Kind::kText: return block_ == other.block_ || as_text() == other.as_text();
    case Kind::kDateTime: return as_datetime() == other.as_datetime();
  }
  return false;
}

double Value::number() const {
  switch (kind()) {
    case Kind::kBool: return as_bool() ? 1.0 : 0.0;
    case Kind::kInt: return static_cast<double>(as_int());
    // Every other kind ends up in as_double, so callers check first, as values_equal does.
    default: return as_double();
  }
}

bool values_equal(const Value& a, const Value& b) {
  const bool a_num = a.is_number() || a.is_bool();
  const bool b_num = b.is_number() || b.is_bool();
  if (a_num && b_num) {
    // Without a double on either side the comparison stays in 64-bit integers: as doubles,
    // 9007199254740993 and 9007199254740992 would come out equal.
    if (!a.is_double() && !b.is_double()) {
      const std::int64_t x = a.is_bool() ? (a.as_bool() ? 1 : 0) : a.as_int();
      const std::int64_t y = b.is_bool() ? (b.as_bool() ? 1 : 0) : b.as_int();
      return x == y;
    }
    return a.number() == b.number();
  }
  return a == b;
}

std::string to_text(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNone: return "None";
    case Value::Kind::kBool: return v.as_bool() ? "True" : "False";
    case Value::Kind::kInt: return std::to_string(v.as_int());
    case Value::Kind::kDouble: return format_double(v.as_double());
    case Value::Kind::kText: return v.as_text();
    case Value::Kind::kDateTime: {
      const DateTime& d = v.as_datetime();
      char buf[64];
      // The fraction appears only when it is not zero, always with six digits: 5 microseconds
      // print as ".000005".
      if (d.microsecond) {
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%06d", d.year, d.month, d.day, d.hour,
                      d.minute, d.second, d.microsecond);
      } else {
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
      }
      return buf;
    }
  }
  return {};
}

// Wider than is_empty_value: false and zero are blank too, but text made only of spaces is not,
// and neither is NaN.
bool is_blank(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNone: return true;
    case Value::Kind::kBool: return !v.as_bool();
    case Value::Kind::kInt: return v.as_int() == 0;
    case Value::Kind::kDouble: return v.as_double() == 0.0;
    case Value::Kind::kText: return v.as_text().empty();
    case Value::Kind::kDateTime: return false;
  }
  return true;
}

bool is_empty_value(const Value& v) { return v.is_none() || (v.is_text() && v.as_text().empty()); }

}  // namespace zelpan
