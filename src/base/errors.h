// Failures and working arrays of the native library, free of R: a failure
// is a dr_error (the entry shells turn it into an R error), its text is
// built by format_message, and working arrays are RowArrays owned by the
// frame that uses them.
#ifndef DEREDOV_ERRORS_H
#define DEREDOV_ERRORS_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

// A failure of the library that becomes an R error with this text.
class dr_error : public std::runtime_error {
 public:
  explicit dr_error(const std::string& what) : std::runtime_error(what) {}
};

// One contiguous zero-filled block of nrows * width elements plus an array of
// row pointers, handed out as T** (row r starts at r * width).
template <class T>
class RowArray {
 public:
  RowArray(long long nrows, long long width, const char* name) {
    const long long limit = std::numeric_limits<std::ptrdiff_t>::max() / (long long)sizeof(T) / 4;
    if (nrows < 0 || width < 0 || (width > 0 && nrows > limit / width))
      throw dr_error(std::string("NO MEMORY for ") + name);
    const std::size_t n = static_cast<std::size_t>(nrows * width);
    block_.reset(new (std::nothrow) T[n > 0 ? n : 1]());
    rows_.reset(new (std::nothrow) T*[nrows > 0 ? nrows : 1]);
    if (!block_ || !rows_) throw dr_error(std::string("NO MEMORY for ") + name);
    for (long long r = 0; r < nrows; ++r) rows_[r] = block_.get() + r * width;
  }
  RowArray(const RowArray&) = delete;
  RowArray& operator=(const RowArray&) = delete;

  T** rows() { return rows_.get(); }
  T* block() { return block_.get(); }

 private:
  std::unique_ptr<T[]> block_;
  std::unique_ptr<T*[]> rows_;
};

// printf-style text of a failure (at most 1023 characters).
inline std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string format_message(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

#endif
