// Entry shells of the candidate screening: named R lists in, the kept pairs
// out. Every field is checked for type and length, and every index for
// range, before the pass.
#include <R.h>
#include <Rinternals.h>

#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "base/interrupt.h"
#include "pairs/screening.h"
#include "r/boundary.h"

namespace {

SEXP field(SEXP list, const char* name, SEXPTYPE type, long long len) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (TYPEOF(list) == VECSXP && names != R_NilValue)
    for (R_xlen_t k = 0; k < XLENGTH(list); ++k)
      if (!std::strcmp(CHAR(STRING_ELT(names, k)), name)) {
        SEXP x = VECTOR_ELT(list, k);
        if (TYPEOF(x) != type)
          throw dr_error(std::string("screening: field '") + name + "' has the wrong type");
        if (len >= 0 && XLENGTH(x) != len)
          throw dr_error(std::string("screening: field '") + name + "' has length " +
                         std::to_string(static_cast<long long>(XLENGTH(x))) + ", expected " +
                         std::to_string(len));
        return x;
      }
  throw dr_error(std::string("screening: missing field '") + name + "'");
}

int scalar_int(SEXP list, const char* name) {
  return INTEGER(field(list, name, INTSXP, 1))[0];
}

void check_range(const int* v, long long n, int lo, int hi, const char* name) {
  for (long long k = 0; k < n; ++k)
    if (v[k] < lo || v[k] >= hi)
      throw dr_error(std::string("screening: ") + name + "[" + std::to_string(k + 1) +
                     "] = " + std::to_string(v[k]) + " is outside " + std::to_string(lo) +
                     " .. " + std::to_string(hi - 1));
}

// The genotype rows of a list (codes, nloci, biallelic, geno_row), packed.
PackedGenotypes* packed_genotypes(SEXP a, int nind, const int** geno_row) {
  const int nloci = scalar_int(a, "nloci");
  SEXP codes = field(a, "codes", INTSXP, -1);
  if (nloci < 1 || XLENGTH(codes) % (2LL * nloci))
    throw dr_error("screening: 'codes' must have two columns per locus");
  const int nrows = static_cast<int>(XLENGTH(codes) / (2LL * nloci));
  *geno_row = INTEGER(field(a, "geno_row", INTSXP, nind));
  check_range(*geno_row, nind, -1, nrows, "geno_row");
  const bool biallelic = LOGICAL(field(a, "biallelic", LGLSXP, 1))[0] == TRUE;
  return new PackedGenotypes(INTEGER(codes), nrows, nloci, biallelic);
}

SEXP int_vector(const std::vector<int>& v, int add) {
  SEXP x = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(v.size()));
  int* p = INTEGER(x);
  for (std::size_t k = 0; k < v.size(); ++k) p[k] = v[k] + add;
  return x;
}

SEXP lgl_vector(const std::vector<char>& v) {
  SEXP x = Rf_allocVector(LGLSXP, static_cast<R_xlen_t>(v.size()));
  int* p = LOGICAL(x);
  for (std::size_t k = 0; k < v.size(); ++k) p[k] = v[k] != 0;
  return x;
}

void free_result(SEXP holder) {
  delete static_cast<ScreenResult*>(R_ExternalPtrAddr(holder));
  R_ClearExternalPtr(holder);
}

// The result as a named R list; the result is owned by `holder` meanwhile,
// so an allocation failure leaves it to the garbage collector.
SEXP screen_result_list(SEXP holder) {
  const ScreenResult& r = *static_cast<ScreenResult*>(R_ExternalPtrAddr(holder));
  const char* names[] = {"offspring", "candidate", "role", "mismatches", "dropped",
                         "n_dropped_dam", "n_dropped_sire", "left_out"};
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 8));
  SET_VECTOR_ELT(out, 0, int_vector(r.offspring, 1));
  SET_VECTOR_ELT(out, 1, int_vector(r.candidate, 1));
  SET_VECTOR_ELT(out, 2, int_vector(r.role, 0));
  SET_VECTOR_ELT(out, 3, int_vector(r.mismatches, 0));
  SET_VECTOR_ELT(out, 4, lgl_vector(r.dropped));
  SET_VECTOR_ELT(out, 5, int_vector(r.n_dropped_dam, 0));
  SET_VECTOR_ELT(out, 6, int_vector(r.n_dropped_sire, 0));
  SET_VECTOR_ELT(out, 7, lgl_vector(r.left_out));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, 8));
  for (int k = 0; k < 8; ++k) SET_STRING_ELT(nm, k, Rf_mkChar(names[k]));
  Rf_setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}

ScreenResult* run_screen(SEXP a) {
  ScreenPopulation pop;
  pop.n = scalar_int(a, "nind");
  pop.can_dam = INTEGER(field(a, "can_dam", INTSXP, pop.n));
  pop.can_sire = INTEGER(field(a, "can_sire", INTSXP, pop.n));
  pop.is_offspring = INTEGER(field(a, "is_offspring", INTSXP, pop.n));
  pop.birth = REAL(field(a, "birth", REALSXP, pop.n));
  pop.death = REAL(field(a, "death", REALSXP, pop.n));
  ScreenOffspring off;
  SEXP ind = field(a, "off_ind", INTSXP, -1);
  off.n = static_cast<int>(XLENGTH(ind));
  off.ind = INTEGER(ind);
  check_range(off.ind, off.n, 0, pop.n, "off_ind");
  off.skip_dam = INTEGER(field(a, "skip_dam", INTSXP, off.n));
  off.skip_sire = INTEGER(field(a, "skip_sire", INTSXP, off.n));
  ScreenRules rules;
  rules.min_age = REAL(field(a, "min_age", REALSXP, 1))[0];
  rules.max_mismatch = scalar_int(a, "max_mismatch");
  rules.keep_dropped = LOGICAL(field(a, "keep_dropped", LGLSXP, 1))[0] == TRUE;
  rules.threads = scalar_int(a, "threads");
  ScreenGenotypes geno;
  std::unique_ptr<PackedGenotypes> packed;
  if (LOGICAL(field(a, "genotyped", LGLSXP, 1))[0] == TRUE)
    packed.reset(packed_genotypes(a, pop.n, &geno.geno_row));
  geno.genotypes = packed.get();
  return new ScreenResult(screen_candidates(pop, off, geno, rules, &interrupt_pending));
}

}  // namespace

// Candidate pairs of every offspring kept by the sex, age, lifespan and
// mismatch rules (see pairs/screening.h).
extern "C" SEXP dr_call_screen_candidates(SEXP args) {
  ScreenResult* result = nullptr;
  guarded_entry([&] { result = run_screen(args); });
  SEXP holder = PROTECT(R_MakeExternalPtr(result, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(holder, free_result, TRUE);
  SEXP out = PROTECT(screen_result_list(holder));
  free_result(holder);
  UNPROTECT(2);
  return out;
}

// Mismatches of explicit pairs of individuals (1-based `a`, `b`), NA where
// either has no genotype row.
extern "C" SEXP dr_call_pair_mismatches(SEXP args) {
  R_xlen_t n = 0;
  guarded_entry([&] { n = XLENGTH(field(args, "a", INTSXP, -1)); });
  SEXP out = PROTECT(Rf_allocVector(INTSXP, n));
  guarded_entry([&] {
    const int nind = scalar_int(args, "nind");
    const int* a = INTEGER(field(args, "a", INTSXP, n));
    const int* b = INTEGER(field(args, "b", INTSXP, n));
    check_range(a, n, 1, nind + 1, "a");
    check_range(b, n, 1, nind + 1, "b");
    ScreenGenotypes geno;
    std::unique_ptr<PackedGenotypes> packed(packed_genotypes(args, nind, &geno.geno_row));
    geno.genotypes = packed.get();
    std::vector<int> ai(a, a + n), bi(b, b + n);
    for (auto& v : ai) --v;
    for (auto& v : bi) --v;
    const std::vector<int> mm = pair_mismatches(geno, ai.data(), bi.data(), n);
    int* o = INTEGER(out);
    for (R_xlen_t k = 0; k < n; ++k) o[k] = mm[k] < 0 ? NA_INTEGER : mm[k];
  });
  UNPROTECT(1);
  return out;
}
