// Entry shells of the candidate screening: named R lists in, the kept pairs
// out. Every field is checked for type and length, and every index for
// range, before any working object exists.
#include <R.h>
#include <Rinternals.h>

#include <climits>
#include <memory>
#include <vector>

#include "base/interrupt.h"
#include "pairs/screening.h"
#include "r/boundary.h"
#include "r/call.h"

namespace {

// The population, the offspring to screen and the rules of the pass.
const NativeField kScreenFields[] = {
    {"nind", INTSXP, "1", false, 0},
    {"can_dam", INTSXP, "nind"},
    {"can_sire", INTSXP, "nind"},
    {"is_offspring", INTSXP, "nind"},
    {"birth", REALSXP, "nind"},
    {"death", REALSXP, "nind"},
    {"off_ind", INTSXP, "", false, 0, "nind - 1"},
    {"skip_dam", INTSXP, "len(off_ind)"},
    {"skip_sire", INTSXP, "len(off_ind)"},
    {"min_age", REALSXP, "1"},
    // -1: no screening by genotypes
    {"max_mismatch", INTSXP, "1", false, -1},
    {"keep_dropped", LGLSXP},
    {"threads", INTSXP, "1", false, 1, "256"},
    {"genotyped", LGLSXP},
};

// Explicit pairs of individuals, 1-based.
const NativeField kPairFields[] = {
    {"nind", INTSXP, "1", false, 0},
    {"a", INTSXP, "", false, 1, "nind"},
    {"b", INTSXP, "len(a)", false, 1, "nind"},
};

// The genotype matrix: two columns per locus, column-major.
const NativeField kGenotypeFields[] = {
    {"nloci", INTSXP, "1", false, 1},
    {"codes", INTSXP},
    {"biallelic", LGLSXP},
};

// Each individual's row of the matrix, -1 for none.
const NativeField kGenotypeRowFields[] = {
    {"geno_row", INTSXP, "nind", false, -1, "nrows - 1"},
};

// The checked genotype fields of `args` for `nind` individuals: the list
// (matrix fields, row fields), each as native_fields gives it. Raises an R
// error.
SEXP checked_genotypes(const char* routine, SEXP args, int nind) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP g = native_fields(routine, "args", args, kGenotypeFields);
  SET_VECTOR_ELT(out, 0, g);
  const R_xlen_t ncodes = field_length(g, "codes");
  const R_xlen_t width = 2 * static_cast<R_xlen_t>(field_int(g, "nloci"));
  if (ncodes % width)
    Rf_error("%s: field 'args$codes' has length %lld; it must hold two columns per locus "
             "(a multiple of 2 * nloci = %lld)",
             routine, (long long)ncodes, (long long)width);
  if (ncodes / width > INT_MAX) Rf_error("%s: field 'args$codes' has too many rows", routine);
  const char* names[] = {"nind", "nrows"};
  const int values[] = {nind, static_cast<int>(ncodes / width)};
  SEXP context = PROTECT(named_ints(names, values, 2));
  SET_VECTOR_ELT(out, 1, native_fields(routine, "args", args, kGenotypeRowFields, context));
  UNPROTECT(2);
  return out;
}

// The packed matrix of checked genotype fields, and each individual's row.
PackedGenotypes* packed_genotypes(SEXP checked, const int** geno_row) {
  SEXP g = VECTOR_ELT(checked, 0);
  const int nloci = field_int(g, "nloci");
  const int nrows = static_cast<int>(field_length(g, "codes") / (2LL * nloci));
  *geno_row = field_ints(VECTOR_ELT(checked, 1), "geno_row");
  return new PackedGenotypes(field_ints(g, "codes"), nrows, nloci, field_flag(g, "biallelic"));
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


// The pass over checked fields `a` and, when genotyped, checked genotypes `g`.
ScreenResult* run_screen(SEXP a, SEXP g) {
  ScreenPopulation pop;
  pop.n = field_int(a, "nind");
  pop.can_dam = field_ints(a, "can_dam");
  pop.can_sire = field_ints(a, "can_sire");
  pop.is_offspring = field_ints(a, "is_offspring");
  pop.birth = field_doubles(a, "birth");
  pop.death = field_doubles(a, "death");
  ScreenOffspring off;
  off.n = static_cast<int>(field_length(a, "off_ind"));
  off.ind = field_ints(a, "off_ind");
  off.skip_dam = field_ints(a, "skip_dam");
  off.skip_sire = field_ints(a, "skip_sire");
  ScreenRules rules;
  rules.min_age = field_doubles(a, "min_age")[0];
  rules.max_mismatch = field_int(a, "max_mismatch");
  rules.keep_dropped = field_flag(a, "keep_dropped");
  rules.threads = field_int(a, "threads");
  ScreenGenotypes geno;
  std::unique_ptr<PackedGenotypes> packed;
  if (g != R_NilValue) packed.reset(packed_genotypes(g, &geno.geno_row));
  geno.genotypes = packed.get();
  return new ScreenResult(screen_candidates(pop, off, geno, rules, &interrupt_pending));
}

}  // namespace

// Candidate pairs of every offspring kept by the sex, age, lifespan and
// mismatch rules (see pairs/screening.h).
extern "C" SEXP dr_call_screen_candidates(SEXP args) {
  const char* routine = "dr_screen_candidates";
  SEXP a = PROTECT(native_fields(routine, "args", args, kScreenFields));
  SEXP g = PROTECT(field_flag(a, "genotyped")
                       ? checked_genotypes(routine, args, field_int(a, "nind"))
                       : R_NilValue);
  ScreenResult* result = nullptr;
  guarded_entry([&] { result = run_screen(a, g); });
  SEXP holder = PROTECT(R_MakeExternalPtr(result, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(holder, free_result, TRUE);
  SEXP out = PROTECT(screen_result_list(holder));
  free_result(holder);
  UNPROTECT(4);
  return out;
}

// Mismatches of explicit pairs of individuals (1-based `a`, `b`), NA where
// either has no genotype row.
extern "C" SEXP dr_call_pair_mismatches(SEXP args) {
  const char* routine = "dr_pair_mismatches";
  SEXP p = PROTECT(native_fields(routine, "args", args, kPairFields));
  SEXP g = PROTECT(checked_genotypes(routine, args, field_int(p, "nind")));
  const R_xlen_t n = field_length(p, "a");
  SEXP out = PROTECT(Rf_allocVector(INTSXP, n));
  guarded_entry([&] {
    ScreenGenotypes geno;
    std::unique_ptr<PackedGenotypes> packed(packed_genotypes(g, &geno.geno_row));
    geno.genotypes = packed.get();
    const int* a = field_ints(p, "a");
    const int* b = field_ints(p, "b");
    std::vector<int> ai(a, a + n), bi(b, b + n);
    for (auto& v : ai) --v;
    for (auto& v : bi) --v;
    const std::vector<int> mm = pair_mismatches(geno, ai.data(), bi.data(), n);
    int* o = INTEGER(out);
    for (R_xlen_t k = 0; k < n; ++k) o[k] = mm[k] < 0 ? NA_INTEGER : mm[k];
  });
  UNPROTECT(3);
  return out;
}
