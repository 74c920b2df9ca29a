// Argument checks of the .Call routines (see r_call.h).
#include "r/call.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Index of `name` in the table, or -1.
int table_index(const NativeArg* table, int n, const char* name, std::size_t len) {
  // Lengths are compared before strncmp, so a name that is only a prefix of a table entry does not
  // match.
  for (int k = 0; k < n; ++k)
    if (std::strlen(table[k].name) == len && std::strncmp(table[k].name, name, len) == 0) return k;
  return -1;
}

// A whole-number copy of x as an integer vector, or an R error naming it. A
// logical vector stays logical (its storage is int), as .C returns it.
SEXP integer_copy(const char* routine, const char* name, SEXP x, const char* kind = "argument") {
  // Rf_duplicate gives a fresh vector, so a routine that writes into it leaves the caller's R
  // object as it was.
  if (TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP) return Rf_duplicate(x);
  if (TYPEOF(x) != REALSXP)
    Rf_error("%s: %s '%s' must be an integer vector, not %s", routine, kind, name,
             Rf_type2char(TYPEOF(x)));
  const double* v = REAL(x);
  for (R_xlen_t i = 0; i < XLENGTH(x); ++i) {
    if (std::isnan(v[i])) continue;  // NA stays NA
    // The bound also rejects -2147483648, which R uses as NA_integer_, so no whole number can turn
    // into NA on coercion.
    if (v[i] != std::trunc(v[i]) || std::fabs(v[i]) > 2147483647.0)
      Rf_error("%s: %s '%s' must hold whole numbers; element %lld is %g", routine, kind, name,
               (long long)i + 1, v[i]);
  }
  // NaN elements pass the loop and come out of the coercion as NA.
  return Rf_coerceVector(x, INTSXP);
}

SEXP double_copy(const char* routine, const char* name, SEXP x, const char* kind = "argument") {
  if (TYPEOF(x) == REALSXP) return Rf_duplicate(x);
  if (TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP) return Rf_coerceVector(x, REALSXP);
  // Rf_error does not return, so no value follows.
  Rf_error("%s: %s '%s' must be a numeric vector, not %s", routine, kind, name,
           Rf_type2char(TYPEOF(x)));
}

// A length or bound rule being evaluated for argument `arg`: its terms name
// integer vectors of `args` (the checked list), then of `context`.
struct Rule {
  // routine and arg serve only to name the failing rule in messages.
  const char* routine;
  const char* arg;
  // args is searched before context, so a name present in both resolves to args.
  SEXP args;
  SEXP context;
};

// The element of a named list called [s, s + len), or NULL.
SEXP named_element(SEXP list, const char* s, std::size_t len) {
  // The first element with an exactly equal name wins; a non-list or an unnamed list yields NULL.
  if (TYPEOF(list) != VECSXP) return R_NilValue;
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (names == R_NilValue) return R_NilValue;
  for (R_xlen_t k = 0; k < XLENGTH(list); ++k) {
    const char* nm = CHAR(STRING_ELT(names, k));
    if (std::strlen(nm) == len && std::strncmp(nm, s, len) == 0) return VECTOR_ELT(list, k);
  }
  return R_NilValue;
}

// The integer argument named by [s, s + len).
SEXP rule_vector(const Rule& r, const char* s, std::size_t len) {
  SEXP x = named_element(r.args, s, len);
  if (x == R_NilValue) x = named_element(r.context, s, len);
  // A name found in neither list yields R_NilValue, which also fails this test.
  if (TYPEOF(x) != INTSXP) Rf_error("%s: bad length rule for '%s'", r.routine, r.arg);
  return x;
}

double element(const Rule& r, SEXP v, R_xlen_t i, const char* s, std::size_t len) {
  if (i >= XLENGTH(v))
    Rf_error("%s: '%.*s' must have at least %lld elements to size '%s'", r.routine, (int)len, s,
             (long long)i + 1, r.arg);
  const int x = INTEGER(v)[i];
  // NA counts as 0 in every sum or product it enters.
  return x == NA_INTEGER ? 0.0 : x;
}

// One term of a length rule, [s, e); ploidy(t) is 2 when the term t is 1
// (codominant markers: two codes per locus) and 1 otherwise; codes(t), the
// codes per locus of the collapsed routines' marker rows, is 1 when t is 2
// (dominant markers) and 2 otherwise (codominant markers, mixed sets).
double rule_term(const Rule& r, const char* s, const char* e) {
  while (s < e && *s == ' ') ++s;
  while (e > s && e[-1] == ' ') --e;
  if (s == e) Rf_error("%s: bad length rule for '%s'", r.routine, r.arg);
  // A leading digit makes the term a number; atof reads it up to the first character that cannot
  // continue it.
  if (*s >= '0' && *s <= '9') return std::atof(s);
  const char* open = static_cast<const char*>(std::memchr(s, '(', e - s));
  // The inner text runs from the parenthesis to the term's last character and is evaluated as
  // another term, so it may be a number, a name or name[i].
  if (open && open - s == 6 && std::strncmp(s, "ploidy", 6) == 0)
    return rule_term(r, open + 1, e - 1) == 1 ? 2.0 : 1.0;
  if (open && open - s == 5 && std::strncmp(s, "codes", 5) == 0)
    return rule_term(r, open + 1, e - 1) == 2 ? 1.0 : 2.0;
  if (open) {
    const std::size_t fl = open - s;
    const char* comma = static_cast<const char*>(std::memchr(open, ',', e - open));
    // Without a comma the argument ends at the term's last character, taken as the closing
    // parenthesis.
    const char* a_end = comma ? comma : e - 1;
    const char* a = open + 1;
    while (*a == ' ') ++a;
    SEXP x = rule_vector(r, a, a_end - a);
    double total = 0;
    // len counts elements, NA included, without reading any of them.
    if (fl == 3 && std::strncmp(s, "len", 3) == 0) return static_cast<double>(XLENGTH(x));
    // dot(x, y) sums x[i] * y[i] over x's length; a y shorter than x stops with the
    // at-least-elements error.
    if (fl == 3 && std::strncmp(s, "dot", 3) == 0 && comma) {
      const char* b = comma + 1;
      while (*b == ' ') ++b;
      SEXP y = rule_vector(r, b, e - 1 - b);
      for (R_xlen_t i = 0; i < XLENGTH(x); ++i)
        total += element(r, x, i, a, a_end - a) * element(r, y, i, b, e - 1 - b);
      return total;
    }
    for (R_xlen_t i = 0; i < XLENGTH(x); ++i) {
      const double v = element(r, x, i, a, a_end - a);
      // sum adds the elements; tri adds v(v+1)/2 for each, so tri(nall) with nall = {2, 3} gives 3
      // + 6 = 9.
      if (fl == 3 && std::strncmp(s, "sum", 3) == 0)
        total += v;
      else if (fl == 3 && std::strncmp(s, "tri", 3) == 0)
        total += v * (v + 1) / 2;
      else
        Rf_error("%s: bad length rule for '%s'", r.routine, r.arg);
    }
    return total;
  }
  const char* bracket = static_cast<const char*>(std::memchr(s, '[', e - s));
  const std::size_t nl = bracket ? static_cast<std::size_t>(bracket - s) : e - s;
  SEXP x = rule_vector(r, s, nl);
  // A bare name reads element 0, and name[i] reads element i, whatever follows the digits of i.
  return element(r, x, bracket ? std::atol(bracket + 1) : 0, s, nl);
}

double rule_product(const Rule& r, const char* s, const char* e) {
  double p = 1;
  // Runs to t == e inclusive so the last term, which has no '*' after it, is also multiplied in.
  for (const char* t = s; t <= e; ++t) {
    if (t == e || *t == '*') {
      p *= rule_term(r, s, t);
      s = t + 1;
    }
  }
  return p;
}

// A rule: a sum (or difference) of products of terms.
double rule_value(const Rule& r, const char* rule) {
  double total = 0, sign = 1;
  const char* s = rule;
  const char* end = rule + std::strlen(rule);
  // The sign found at each '+' or '-' applies to the product after it: "2*len(x) - 1" with five
  // elements gives 10 - 1 = 9.
  for (const char* t = s; t <= end; ++t) {
    if (t == end || *t == '+' || *t == '-') {
      total += sign * rule_product(r, s, t);
      sign = t < end && *t == '-' ? -1 : 1;
      s = t + 1;
    }
  }
  return total;
}

}  // namespace

SEXP native_arguments(const char* routine, SEXP list, const NativeArg* table, int n,
                      const SEXPTYPE* types) {
  if (TYPEOF(list) != VECSXP) Rf_error("%s: the arguments must come in a named list", routine);
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  const R_xlen_t given = XLENGTH(list);
  // An empty list needs no names and goes straight on to the missing-argument checks.
  if (given > 0 && names == R_NilValue) Rf_error("%s: the argument list has no names", routine);
  // Every given name must appear in the table, so a misspelt argument stops here instead of being
  // ignored.
  for (R_xlen_t i = 0; i < given; ++i) {
    const char* nm = CHAR(STRING_ELT(names, i));
    if (table_index(table, n, nm, std::strlen(nm)) < 0)
      Rf_error("%s: unknown argument '%s'", routine, nm);
  }
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP out_names = PROTECT(Rf_allocVector(STRSXP, n));
  for (int k = 0; k < n; ++k) {
    SET_STRING_ELT(out_names, k, Rf_mkChar(table[k].name));
    R_xlen_t found = -1;
    // All given names are scanned, so a duplicate is caught even after the first match.
    for (R_xlen_t i = 0; i < given; ++i) {
      if (std::strcmp(CHAR(STRING_ELT(names, i)), table[k].name) != 0) continue;
      if (found >= 0) Rf_error("%s: argument '%s' is given twice", routine, table[k].name);
      found = i;
    }
    if (found < 0) Rf_error("%s: argument '%s' is missing", routine, table[k].name);
    SEXP x = VECTOR_ELT(list, found);
    // R_MissingArg counts as missing too.
    if (x == R_MissingArg) Rf_error("%s: argument '%s' is missing", routine, table[k].name);
    SET_VECTOR_ELT(out, k,
                   types[k] == INTSXP ? integer_copy(routine, table[k].name, x)
                                      : double_copy(routine, table[k].name, x));
  }
  // Names are set before any rule is evaluated, because rules look up other arguments in out by
  // name.
  Rf_setAttrib(out, R_NamesSymbol, out_names);
  for (int k = 0; k < n; ++k) {
    // Argument rules have no context list, so their terms can name only other arguments of the
    // same routine.
    const Rule r{routine, table[k].name, out, R_NilValue};
    SEXP x = VECTOR_ELT(out, k);
    if (table[k].length[0]) {
      const double need = rule_value(r, table[k].length);
      const double have = static_cast<double>(XLENGTH(x));
      // The length must be at least the rule's value; longer vectors pass.
      if (have < need)
        Rf_error("%s: argument '%s' has length %.0f; it must have at least %s = %.0f", routine,
                 table[k].name, have, table[k].length, need);
    }
    // Logical and double arguments are not bounded, and NA elements are skipped.
    if (table[k].at_most && TYPEOF(x) == INTSXP) {
      const double most = rule_value(r, table[k].at_most);
      for (R_xlen_t i = 0; i < XLENGTH(x); ++i)
        if (INTEGER(x)[i] != NA_INTEGER && INTEGER(x)[i] > most)
          Rf_error("%s: invalid %s: value %d at position %lld exceeds %s = %.0f", routine,
                   table[k].name, INTEGER(x)[i], (long long)i + 1, table[k].at_most, most);
    }
  }
  UNPROTECT(2);
  return out;
}

namespace {

// "rule = value" for a message, or only the value when the rule is a number.
const char* rule_text(char* buf, std::size_t size, const char* rule, double value) {
  // A rule of digits and spaces only, such as "3", prints as 3 rather than 3 = 3.
  if (std::strspn(rule, "0123456789 ") == std::strlen(rule))
    std::snprintf(buf, size, "%.0f", value);
  else
    std::snprintf(buf, size, "%s = %.0f", rule, value);
  return buf;
}

// A field's value for its table entry: the value itself when its type is
// the entry's (the kernels only read it), else a converted copy.
SEXP field_value(const char* routine, const char* label, const NativeField& f, SEXP x) {
  if (f.type == VECSXP) {
    if (TYPEOF(x) != VECSXP)
      Rf_error("%s: field '%s' must be a list, not %s", routine, label, Rf_type2char(TYPEOF(x)));
    // Here a list field is checked only for its type.
    return x;
  }
  if (f.type == LGLSXP) {
    if (TYPEOF(x) != LGLSXP || XLENGTH(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
      Rf_error("%s: field '%s' must be TRUE or FALSE", routine, label);
    return x;
  }
  // A value of the entry's type is returned as it is, not copied.
  if (TYPEOF(x) == f.type) return x;
  if (f.type == INTSXP)
    return TYPEOF(x) == LGLSXP ? Rf_coerceVector(x, INTSXP)
                               : integer_copy(routine, label, x, "field");
  return double_copy(routine, label, x, "field");
}

// The length and bounds of one checked field.
void check_field(const char* routine, const char* label, const NativeField& f, SEXP x,
                 const Rule& r) {
  if (f.length[0]) {
    const double need = rule_value(r, f.length);
    const double have = static_cast<double>(XLENGTH(x));
    char text[256];
    // Unlike an argument, a field must have exactly the rule's length.
    if (have != need)
      Rf_error("%s: field '%s' has length %.0f; it must have length %s", routine, label, have,
               rule_text(text, sizeof text, f.length, need));
  }
  // An at_least of INT_MIN with no at_most means no bounds at all, so the loop is skipped.
  if (f.type != INTSXP || (f.at_least == INT_MIN && !f.at_most)) return;
  const double most = f.at_most ? rule_value(r, f.at_most) : 0;
  char text[256];
  for (R_xlen_t i = 0; i < XLENGTH(x); ++i) {
    const int v = INTEGER(x)[i];
    // Any lower bound above INT_MIN also forbids NA, while INT_MIN leaves NA allowed.
    if (v == NA_INTEGER && f.at_least > INT_MIN)
      Rf_error("%s: invalid %s: NA at position %lld", routine, label, (long long)i + 1);
    if (v != NA_INTEGER && v < f.at_least)
      Rf_error("%s: invalid %s: value %d at position %lld is below %d", routine, label, v,
               (long long)i + 1, f.at_least);
    if (f.at_most && v != NA_INTEGER && v > most)
      Rf_error("%s: invalid %s: value %d at position %lld exceeds %s", routine, label, v,
               (long long)i + 1, rule_text(text, sizeof text, f.at_most, most));
  }
}

}  // namespace

SEXP native_fields(const char* routine, const char* what, SEXP list, const NativeField* table,
                   int n, SEXP context) {
  if (TYPEOF(list) != VECSXP) Rf_error("%s: '%s' must be a named list", routine, what);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP out_names = PROTECT(Rf_allocVector(STRSXP, n));
  char label[256];
  for (int k = 0; k < n; ++k) {
    SET_STRING_ELT(out_names, k, Rf_mkChar(table[k].name));
    std::snprintf(label, sizeof label, "%s$%s", what, table[k].name);
    // Names in the list that no table entry asks for are ignored, unlike the unknown arguments
    // native_arguments rejects.
    SEXP x = named_element(list, table[k].name, std::strlen(table[k].name));
    if (x == R_NilValue && !table[k].optional)
      Rf_error("%s: field '%s' is missing", routine, label);
    // An absent optional field keeps the R_NilValue the new list starts with.
    if (x != R_NilValue) SET_VECTOR_ELT(out, k, field_value(routine, label, table[k], x));
  }
  Rf_setAttrib(out, R_NamesSymbol, out_names);
  for (int k = 0; k < n; ++k) {
    SEXP x = VECTOR_ELT(out, k);
    if (x == R_NilValue) continue;
    std::snprintf(label, sizeof label, "%s$%s", what, table[k].name);
    // Field rules may name other fields of out first, then vectors of context.
    check_field(routine, label, table[k], x, Rule{routine, table[k].name, out, context});
  }
  UNPROTECT(2);
  return out;
}

SEXP named_ints(const char* const* names, const int* values, int n) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
  for (int k = 0; k < n; ++k) {
    // Each value becomes its own length-one integer vector, named by the matching entry of names.
    SET_VECTOR_ELT(out, k, Rf_ScalarInteger(values[k]));
    SET_STRING_ELT(nm, k, Rf_mkChar(names[k]));
  }
  Rf_setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}

SEXP checked_field(SEXP fields, const char* name) {
  SEXP names = Rf_getAttrib(fields, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(fields); ++k)
    if (std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0) return VECTOR_ELT(fields, k);
  // A name not in the table throws a C++ exception rather than calling Rf_error, so this must run
  // where exceptions are caught, such as inside guarded_entry.
  throw std::logic_error(std::string("no checked field '") + name + "'");
}

SEXP given_field(SEXP fields, const char* name) {
  // checked_field yields R_NilValue for an optional field left absent; this turns that case into
  // an exception.
  SEXP x = checked_field(fields, name);
  if (x == R_NilValue)
    throw std::logic_error(std::string("optional field '") + name + "' read while absent");
  return x;
}
