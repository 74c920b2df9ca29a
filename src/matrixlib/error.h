// Exception classes of the dense matrix library.
//
// Every exception carries a head text, the throwing site (file, function,
// line) and a message; what() formats them as
//   "<head> in <file>, <function>, <line>: <message>!"
// Constructing one also records that text as the library's last error and
// installs a terminate handler that reports it.
#ifndef MATLIB_ERROR_H
#define MATLIB_ERROR_H

#include <exception>
#include <string>

namespace MATLIB {

// Text of the most recently constructed matrix exception.
const std::string& last_error_text();

// Terminate handler: reports the last error text on standard error and aborts.
[[noreturn]] void matlib_terminate();

class matlib_exception : public std::exception {
 public:
  matlib_exception(const std::string& head, const std::string& file,
                   const std::string& function, const unsigned int& line,
                   const std::string& message, const bool& halt);
  virtual ~matlib_exception() throw() {}
  virtual const char* what() const throw();
  virtual const char* message() const throw();

 private:
  std::string format() const;

  std::string head_;
  std::string file_;
  std::string function_;
  unsigned int line_;
  std::string message_;
  mutable std::string what_;  // storage for the text what() returns
};

#define MATLIB_DERIVED_EXCEPTION(NAME, HEAD)                                   \
  class NAME : public matlib_exception {                                      \
   public:                                                                    \
    NAME(const std::string& file, const std::string& function,                \
         const unsigned int& line, const std::string& message,                \
         const bool& halt = false)                                            \
        : matlib_exception(HEAD, file, function, line, message, halt) {}      \
  };

MATLIB_DERIVED_EXCEPTION(matlib_alloc_error, "MATLIB_ALLOCATION_ERROR")
MATLIB_DERIVED_EXCEPTION(matlib_conformation_error, "MATLIB CONFORMATION ERROR")
MATLIB_DERIVED_EXCEPTION(matlib_dimension_error, "MATLIB DIMENSION ERROR")
MATLIB_DERIVED_EXCEPTION(matlib_invalid_arg, "MATLIB_INVALID ARGUMENT")

#undef MATLIB_DERIVED_EXCEPTION

}  // namespace MATLIB

// Throws exception class CLASS with the current source position.
#define MATLIB_THROW(CLASS, MESSAGE) \
  throw CLASS(__FILE__, __PRETTY_FUNCTION__, __LINE__, (MESSAGE), false)

#endif
