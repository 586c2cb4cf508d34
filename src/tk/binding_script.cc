#include "tk/binding_script.h"

#include <stdexcept>

namespace zelpan::tk::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads "zelpan_cbN" followed by " %c" codes from `pos`; false when the text there has another form.
bool read_one_script(std::string_view script, std::size_t& pos) {
  if (script.substr(pos, kCommandPrefix.size()) != kCommandPrefix) return false;
  pos += kCommandPrefix.size();
  const std::size_t digits = pos;
  while (pos < script.size() && is_digit(script[pos])) ++pos;
  if (pos == digits) return false;
  // A code's second character may itself be a newline ("%\n"), so codes are read as whole units before
  // a newline is taken as the end of the line.
  while (pos + 2 < script.size() && script[pos] == ' ' && script[pos + 1] == '%' && script[pos + 2] != ' ') {
    pos += 3;
  }
  return true;
}

}  // namespace

void check_percent_codes(PercentCodes percent_codes) {
  for (std::string_view code : percent_codes) {
    if (code.size() != 2 || code[0] != '%' || code[1] == ' ') {
      throw std::invalid_argument("bind: a %-code is \"%\" and one character");
    }
  }
}

std::string binding_script(std::string_view command, PercentCodes percent_codes, bool add) {
  check_percent_codes(percent_codes);
  std::string script = add ? "+" : "";
  script += command;
  for (std::string_view code : percent_codes) {
    script += ' ';
    script += code;
  }
  return script;
}

void bind_handler(Interp& interp, Handler handler, PercentCodes percent_codes, bool add, std::string_view owner,
                  const std::function<void(const std::string& script)>& install) {
  check_percent_codes(percent_codes);
  const std::string name = interp.add_command(std::move(handler), owner);
  try {
    install(binding_script(name, percent_codes, add));
  } catch (...) {
    interp.delete_command(name);
    throw;
  }
}

bool is_binding_script(std::string_view script) {
  std::size_t pos = 0;
  while (true) {
    if (!read_one_script(script, pos)) return false;
    if (pos == script.size()) return true;
    if (script[pos] != '\n') return false;
    ++pos;
  }
}

}  // namespace zelpan::tk::detail
