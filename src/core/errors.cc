/*
 * Turns a std::exception_ptr into text by rethrowing it and catching it again, the only portable
 * way to look inside one. The trace is put together from the class name and the message.
 */
#include "core/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace zelpan {

namespace {

std::string class_name(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
  std::free(demangled);
  // Template arguments go first, since they may hold "::" themselves: "ns::Box<std::string>"
  // becomes "ns::Box", then "Box".
  if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

}  // namespace

std::string exception_class_name(const std::exception_ptr& error) {
  // Rethrowing a null pointer is undefined, so it is answered before the try.
  if (!error) return "Exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // typeid on a polymorphic reference gives the thrown type, not std::exception.
    return class_name(typeid(e));
  } catch (...) {
    return "Exception";
  }
}

std::string exception_message(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

std::string exception_trace(const std::exception_ptr& error) {
  const std::string type = exception_class_name(error);
  const std::string message = exception_message(error);
  return message.empty() ? type : type + ": " + message;
}

}  // namespace zelpan
