// The R side of the native boundary, seen only by the entry shells and the
// adapters: the frame every entry point runs its body in, and the pairing of
// R's random-number state with a scope.
//
// No C++ object may be alive in a frame that calls Rf_error (it longjmps and
// would skip destructors), so entry points run their body through
// guarded_entry(), which turns any exception into an R error only after the
// body's objects are gone.
#ifndef DEREDOV_R_BOUNDARY_H
#define DEREDOV_R_BOUNDARY_H

#include <R.h>
#include <Rinternals.h>

#include <cstdio>
#include <exception>

#include "base/errors.h"

#define DR_EXPORT extern "C" __attribute__((visibility("default")))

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

#endif
