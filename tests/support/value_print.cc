/*
 * Puts the kind around the text, so that int(1) and text("1") differ in a failure message;
 * GoogleTest finds the function by argument-dependent lookup in Value's namespace.
 */
#include "support/value_print.h"

namespace zelpan {

void PrintTo(const Value& value, std::ostream* os) {
  switch (value.kind()) {
    case Value::Kind::kNone: *os << "none"; return;
    case Value::Kind::kBool: *os << "bool(" << to_text(value) << ")"; return;
    case Value::Kind::kInt: *os << "int(" << to_text(value) << ")"; return;
    case Value::Kind::kDouble: *os << "double(" << to_text(value) << ")"; return;
    case Value::Kind::kText: *os << "text(\"" << value.as_text() << "\")"; return;
    case Value::Kind::kDateTime: *os << "datetime(" << to_text(value) << ")"; return;
  }
}

}  // namespace zelpan
