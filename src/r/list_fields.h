// Fields of the named R lists the collapsed engine's routines take: each
// read by name and checked for type and, where given, length (len < 0: any
// length); a missing or mistyped field is an error naming it.
#ifndef DEREDOV_R_LIST_FIELDS_H
#define DEREDOV_R_LIST_FIELDS_H

#include <Rinternals.h>

#include <vector>

SEXP field_or_null(SEXP list, const char* name);  // R_NilValue when absent
SEXP field(SEXP list, const char* name);
void check_length(SEXP x, const char* name, long long len);
const int* ints(SEXP list, const char* name, long long len = -1);
int scalar_int(SEXP list, const char* name);
bool flag(SEXP list, const char* name);  // TRUE or FALSE, never NA
const double* doubles(SEXP list, const char* name, long long len = -1);
std::vector<double> vec(SEXP list, const char* name, long long len = -1);
long long total(const int* v, int n);  // sum of n counts

#endif
