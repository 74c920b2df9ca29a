// The meeting point of the native library and R: owned working arrays,
// library errors and the frame every entry point runs its body in.
//
// No C++ object may be alive in a frame that calls Rf_error (it longjmps and
// would skip destructors), so entry points run their body through
// guarded_entry(), which turns any exception into an R error only after the
// body's objects are gone.
#ifndef DEREDOV_BOUNDARY_H
#define DEREDOV_BOUNDARY_H

#include <R.h>
#include <Rinternals.h>

#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#define DR_EXPORT extern "C" __attribute__((visibility("default")))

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

// Runs an entry point's body; an exception becomes an R error carrying its
// full text once every object of the body has been destroyed.
template <class Body>
inline void guarded_entry(Body&& body) {
  char message[8192];
  message[0] = '\0';
  try {
    body();
  } catch (const std::exception& e) {
    std::snprintf(message, sizeof message, "%s", e.what());
    if (!message[0]) std::snprintf(message, sizeof message, "%s", "unknown failure");
  } catch (...) {
    std::snprintf(message, sizeof message, "%s", "unknown failure");
  }
  if (message[0]) Rf_error("%s", message);
}

// Pairs GetRNGstate with PutRNGstate on every path out of a scope.
class RngScope {
 public:
  RngScope() { GetRNGstate(); }
  ~RngScope() { PutRNGstate(); }
  RngScope(const RngScope&) = delete;
  RngScope& operator=(const RngScope&) = delete;
};

// True when the user has asked to interrupt; never jumps out of C++.
bool interrupt_pending();

#endif
