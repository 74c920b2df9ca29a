// Non-template parts of the matrix library: exception texts, the library's
// last error text and its terminate handler.

#include <exception>
#include <string>

#include "base/interrupt.h"
#include "error.h"
#include "matrix.h"

namespace MATLIB {

namespace {
std::string& last_error_storage() {
  static std::string text;
  return text;
}

// The handler that was in place before ours; it ends the process.
std::terminate_handler previous_handler = nullptr;
}  // namespace

const std::string& last_error_text() { return last_error_storage(); }

// Only reached by an exception that escaped every handler, which the entry
// points rule out. A terminate handler must not return: after the report the
// runtime's own handler ends the process.
void matlib_terminate() {
  console_error(last_error_storage().c_str());
  console_error("\n\n");
  std::set_terminate(previous_handler);
  std::terminate();
}

matlib_exception::matlib_exception(const std::string& head, const std::string& file,
                                   const std::string& function, const unsigned int& line,
                                   const std::string& message, const bool& halt)
    : head_(head), file_(file), function_(function), line_(line), message_(message) {
  last_error_storage() = format();
  const std::terminate_handler before = std::set_terminate(matlib_terminate);
  if (before != matlib_terminate) previous_handler = before;
  if (halt) std::terminate();
}

std::string matlib_exception::format() const {
  return head_ + " in " + file_ + ", " + function_ + ", " + std::to_string(line_) + ": " +
         message_ + "!";
}

const char* matlib_exception::what() const throw() {
  what_ = format();
  return what_.c_str();
}

const char* matlib_exception::message() const throw() { return message_.c_str(); }

// The two element types the system uses.
template class Matrix<double>;
template class Matrix<int>;

}  // namespace MATLIB
