// Entry shell of the PLINK .bed decoder: the file's bytes in, the dosage
// matrix out.
#include <R.h>
#include <Rinternals.h>

#include "formats/plink_bed.h"
#include "r/boundary.h"

// bytes: the raw vector of the file; n_ind, n_snp: from the .fam and .bim
// files. Returns an integer matrix n_ind x n_snp of copies of the second
// allele, NA where missing.
extern "C" SEXP dr_call_read_bed(SEXP bytes, SEXP n_ind, SEXP n_snp) {
  if (TYPEOF(bytes) != RAWSXP || TYPEOF(n_ind) != INTSXP || TYPEOF(n_snp) != INTSXP ||
      XLENGTH(n_ind) != 1 || XLENGTH(n_snp) != 1 || INTEGER(n_ind)[0] < 0 ||
      INTEGER(n_snp)[0] < 0)
    Rf_error("read_bed: a raw vector and two counts expected");
  const int ni = INTEGER(n_ind)[0], ns = INTEGER(n_snp)[0];
  SEXP out = PROTECT(Rf_allocMatrix(INTSXP, ni, ns));
  guarded_entry([&] {
    decode_bed(RAW(bytes), static_cast<std::size_t>(XLENGTH(bytes)), ni, ns, NA_INTEGER,
               INTEGER(out));
  });
  UNPROTECT(1);
  return out;
}
