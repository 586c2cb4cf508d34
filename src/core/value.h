// Cell and field values: what the workbook reader gives for a cell and what items store.
// A Value is none, a boolean, a 64-bit integer, a double, a UTF-8 text or a date-time.
// Plain value type; safe to copy and to share read-only between threads.
#pragma once

#include <compare>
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

class Value {
 public:
  enum class Kind { kNone, kBool, kInt, kDouble, kText, kDateTime };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(DateTime dt) : v_(dt) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_none() const { return kind() == Kind::kNone; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_int() const { return kind() == Kind::kInt; }
  bool is_double() const { return kind() == Kind::kDouble; }
  bool is_text() const { return kind() == Kind::kText; }
  bool is_datetime() const { return kind() == Kind::kDateTime; }
  // An integer or a double; booleans are not numbers here.
  bool is_number() const { return is_int() || is_double(); }

  // Makes the value the text `s`, reusing this value's text buffer when it already holds a text, so that
  // a reader filling the same cells row after row does not allocate in steady state.
  void assign_text(std::string_view s) {
    if (auto* text = std::get_if<std::string>(&v_)) {
      text->assign(s.data(), s.size());
    } else {
      v_.emplace<std::string>(s);
    }
  }

  // REQUIRES: the value holds that kind.
  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  double as_double() const { return std::get<double>(v_); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  const DateTime& as_datetime() const { return std::get<DateTime>(v_); }

  // Numeric view of a bool, int or double (true 1, false 0); REQUIRES: is_bool() or is_number().
  double number() const;

  // Strict identity: same kind and same content (1 and 1.0 differ). See values_equal for the loose form.
  bool operator==(const Value& other) const { return v_ == other.v_; }

  template <class Archive>
  void serialize(Archive& ar) {
    ar(v_);
  }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime> v_;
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
