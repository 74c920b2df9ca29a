// The .Call side of the native boundary: a routine registered for .Call takes
// one named list, whose elements are matched by name to the routine's
// argument table (routines that take data, state or settings objects check
// each object's fields with a field table, below). Every argument is checked for type (integers must be whole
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

#include <climits>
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

// A field of a named list a .Call routine takes (its data, state or
// settings object). `type` is INTSXP, REALSXP, LGLSXP (a flag: TRUE or
// FALSE) or VECSXP (a list, whose own fields are checked with a table of
// their own). `length` is the exact length, a rule as above ("" for any); an
// `optional` field may be absent or NULL. The elements of an integer field
// must be at least `at_least` and at most the rule `at_most`; rules may
// subtract (`nind - 1`).
struct NativeField {
  const char* name;
  SEXPTYPE type;
  const char* length = "";
  bool optional = false;
  int at_least = INT_MIN;
  const char* at_most = nullptr;
};

// Checks the fields of `list` (called `what` in messages) against `table`
// and returns a named list of them in table order (protected by the caller):
// each field itself when it has the table's type, else a converted copy;
// NULL for an absent optional field. Other elements of `list` are ignored.
// Rules name integer fields of the table, then of `context` (a named list,
// or R_NilValue). Raises an R error: call it before any C++ object is alive.
SEXP native_fields(const char* routine, const char* what, SEXP list, const NativeField* table,
                   int n, SEXP context = R_NilValue);

template <std::size_t N>
SEXP native_fields(const char* routine, const char* what, SEXP list,
                   const NativeField (&table)[N], SEXP context = R_NilValue) {
  return native_fields(routine, what, list, table, static_cast<int>(N), context);
}

// A named list of integer scalars (a `context` for field rules, such as
// sizes derived from checked fields); unprotected.
SEXP named_ints(const char* const* names, const int* values, int n);

// The fields of a list made by native_fields, by name: checked_field gives
// R_NilValue for an absent optional field, the others require the field.
// They throw std::logic_error for a name the table does not hold.
SEXP checked_field(SEXP fields, const char* name);
SEXP given_field(SEXP fields, const char* name);
inline bool field_given(SEXP f, const char* name) { return checked_field(f, name) != R_NilValue; }
inline int field_int(SEXP f, const char* name) { return INTEGER(given_field(f, name))[0]; }
inline const int* field_ints(SEXP f, const char* name) { return INTEGER(given_field(f, name)); }
inline const double* field_doubles(SEXP f, const char* name) { return REAL(given_field(f, name)); }
inline bool field_flag(SEXP f, const char* name) { return LOGICAL(given_field(f, name))[0] != 0; }
inline R_xlen_t field_length(SEXP f, const char* name) { return XLENGTH(given_field(f, name)); }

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
