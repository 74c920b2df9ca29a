// Reading the fields of named R lists (see list_fields.h).
#include "r/list_fields.h"

#include <cstring>
#include <string>

#include "base/errors.h"

// The element of a named list, or NULL when there is none.
SEXP field_or_null(SEXP list, const char* name) {
  // Scans the names in order and returns the first match, so later duplicates are never seen; a
  // value that is not a list, or a list without names, yields R_NilValue.
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (TYPEOF(list) == VECSXP && names != R_NilValue)
    for (R_xlen_t k = 0; k < XLENGTH(list); ++k)
      if (!strcmp(CHAR(STRING_ELT(names, k)), name)) return VECTOR_ELT(list, k);
  return R_NilValue;
}

// A field that is present but holds NULL cannot be told apart from an absent one, so both are
// reported as missing.
SEXP field(SEXP list, const char* name) {
  SEXP x = field_or_null(list, name);
  if (x == R_NilValue) throw dr_error(std::string("missing field '") + name + "'");
  return x;
}

// A negative len skips the check, which is how callers ask for any length.
void check_length(SEXP x, const char* name, long long len) {
  if (len >= 0 && XLENGTH(x) != len)
    throw dr_error(std::string("field '") + name + "' has length " +
                   std::to_string(static_cast<long long>(XLENGTH(x))) + ", expected " +
                   std::to_string(len));
}

// The type is checked before the length and nothing is coerced, so a double vector given for an
// integer field is an error; the returned pointer is into R's own vector.
const int* ints(SEXP list, const char* name, long long len) {
  SEXP x = field(list, name);
  if (TYPEOF(x) != INTSXP) throw dr_error(std::string("field '") + name + "' must be integer");
  check_length(x, name, len);
  return INTEGER(x);
}

int scalar_int(SEXP list, const char* name) { return ints(list, name, 1)[0]; }

// NA is rejected rather than read as TRUE, since NA_LOGICAL is nonzero.
bool flag(SEXP list, const char* name) {
  SEXP x = field(list, name);
  if (TYPEOF(x) != LGLSXP || XLENGTH(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
    throw dr_error(std::string("field '") + name + "' must be TRUE or FALSE");
  return LOGICAL(x)[0] != 0;
}

const double* doubles(SEXP list, const char* name, long long len) {
  SEXP x = field(list, name);
  if (TYPEOF(x) != REALSXP) throw dr_error(std::string("field '") + name + "' must be double");
  check_length(x, name, len);
  return REAL(x);
}

// Unlike doubles, copies the values, so the result outlives the list.
std::vector<double> vec(SEXP list, const char* name, long long len) {
  SEXP x = field(list, name);
  if (TYPEOF(x) != REALSXP) throw dr_error(std::string("field '") + name + "' must be double");
  check_length(x, name, len);
  return std::vector<double>(REAL(x), REAL(x) + XLENGTH(x));
}

// Sums in long long so counts near INT_MAX do not overflow; n of 0 gives 0.
long long total(const int* v, int n) {
  long long s = 0;
  for (int k = 0; k < n; ++k) s += v[k];
  return s;
}
