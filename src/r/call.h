// The .Call side of the native boundary: a routine registered for .Call takes
// one named list, whose elements are matched by name to the routine's
// argument table. Every argument is checked for type (integers must be whole
// numbers) and for the length its table entry demands, copied (the caller's
// vectors are never written), handed to the pointer-level function and
// returned in a named list in table order.
//
// No object with a destructor is alive in these frames: Rf_error may jump out
// of any of them. Failures inside the called function are turned into R errors
// by its own guard (r_boundary.h).
#ifndef DEREDOV_R_CALL_H
#define DEREDOV_R_CALL_H

#include <R.h>
#include <Rinternals.h>

#include <cstddef>
#include <utility>

// One argument: its name and the least length it must have, written as a sum
// of products of terms. A term is a whole number, the first value of an
// integer argument (`nind`), element k of one (`nindoff[1]`), or one of
// sum(x), len(x), dot(x, y) (sum of x[i] * y[i]) and tri(x) (sum of
// x[i] (x[i] + 1) / 2) over an integer argument, and ploidy(t) (2 when the term
// t is 1, the codominant marker type, else 1). An empty rule means any
// length.
// `at_most`, when given, is a rule every element must not exceed.
struct NativeArg {
  const char* name;
  const char* length;
  const char* at_most = nullptr;
};

// Checks `list` against `table` and returns a fresh named list of coerced
// copies (protected by the caller). Defined in r_call.cpp.
SEXP native_arguments(const char* routine, SEXP list, const NativeArg* table, int n,
                      const SEXPTYPE* types);

template <class T>
struct native_type;
template <>
struct native_type<int> {
  static constexpr SEXPTYPE value = INTSXP;
  static int* data(SEXP x) { return INTEGER(x); }
};
template <>
struct native_type<double> {
  static constexpr SEXPTYPE value = REALSXP;
  static double* data(SEXP x) { return REAL(x); }
};

template <class F, class... A, std::size_t... I>
void native_invoke(F&& fn, void (*)(A*...), SEXP args, std::index_sequence<I...>) {
  fn(native_type<A>::data(VECTOR_ELT(args, I))...);
}

// Calls `fn` with the checked copies of a named list, typed and ordered as
// the arguments of the pointer-level function `shape`.
template <class F, class... A, std::size_t N>
SEXP native_call_as(const char* routine, void (*shape)(A*...), const NativeArg (&table)[N],
                    SEXP list, F&& fn) {
  static_assert(sizeof...(A) == N, "the argument table must name every argument");
  static const SEXPTYPE types[] = {native_type<A>::value...};
  SEXP args = PROTECT(native_arguments(routine, list, table, static_cast<int>(N), types));
  native_invoke(fn, shape, args, std::index_sequence_for<A...>{});
  UNPROTECT(1);
  return args;
}

// Calls a pointer-level function with the checked copies of a named list.
template <class... A, std::size_t N>
SEXP native_call(const char* routine, void (*fn)(A*...), const NativeArg (&table)[N], SEXP list) {
  return native_call_as(routine, fn, table, list, fn);
}

#endif
