// Non-template parts of the matrix library: exception texts, the library's
// last error text and its terminate handler.
#include <R_ext/Print.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "error.h"
#include "matrix.h"

namespace MATLIB {

namespace {
std::string& last_error_storage() {
  static std::string text;
  return text;
}
}  // namespace

const std::string& last_error_text() { return last_error_storage(); }

// Only reached by an exception that escaped every handler, which the entry
// points rule out; a terminate handler must not return.
void matlib_terminate() {
  REprintf("%s\n\n", last_error_storage().c_str());
  std::abort();
}

matlib_exception::matlib_exception(const std::string& head, const std::string& file,
                                   const std::string& function, const unsigned int& line,
                                   const std::string& message, const bool& halt)
    : head_(head), file_(file), function_(function), line_(line), message_(message) {
  last_error_storage() = format();
  std::set_terminate(matlib_terminate);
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
