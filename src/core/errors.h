// How an exception is named in log entries and in the records of failed tasks: its class name and its
// message, read from a std::exception_ptr. Any thread.
#pragma once

#include <exception>
#include <string>

namespace zelpan {

// The class name of the exception without namespaces or template arguments ("XlsxError", "runtime_error");
// "Exception" for none or for an object that is not a std::exception.
std::string exception_class_name(const std::exception_ptr& error);

// what() of a std::exception; "" for none or for any other object.
std::string exception_message(const std::exception_ptr& error);

// "Class: message", or the class name alone when the message is empty: the one-line trace a log entry
// carries under its text.
std::string exception_trace(const std::exception_ptr& error);

}  // namespace zelpan
