// Entry shells of the collapsed analysis: named R lists in, R objects out.
// The data, state and settings objects are checked against their field
// tables (collapsed_objects.h) before anything is computed.
#include <R.h>
#include <Rinternals.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "collapsed/collapsed_chain.h"
#include "r/boundary.h"
#include "r/call.h"
#include "r/collapsed_objects.h"
#include "r/marker_data.h"

namespace {

// What a chunk runs and stores (these size its results).
const NativeField kRunFields[] = {
    {"nitt", INTSXP, "1", false, 0},
    {"thin", INTSXP, "1", false, 1},
    {"store_pedigrees", LGLSXP},
    {"per_locus", LGLSXP},
};

using SharedCounts = std::unordered_map<long long, std::array<int, 3>>;

SEXP named_list(const char* const* names, const SEXP* items, int n) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
  for (int k = 0; k < n; ++k) {
    SET_VECTOR_ELT(out, k, items[k]);
    SET_STRING_ELT(nm, k, Rf_mkChar(names[k]));
  }
  Rf_setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}

// A matrix of nrow stored rows: R holds it column-major, so the kernel's
// rows are written into its transpose (ncol x nrow) and R transposes.
SEXP stored_rows(SEXPTYPE type, int nrow, int ncol) { return Rf_allocMatrix(type, ncol, nrow); }

void copy_out(const std::vector<double>& v, SEXP x) { std::copy(v.begin(), v.end(), REAL(x)); }

// The reference pair weights of a chunk: one numeric vector per offspring,
// of ndam * nsire values. Returns their total length.
R_xlen_t reference_size(SEXP reference, SEXP model) {
  const int noff = field_int(model, "noff");
  const int* ndam = field_ints(model, "ndam");
  const int* nsire = field_ints(model, "nsire");
  if (TYPEOF(reference) != VECSXP || XLENGTH(reference) != noff)
    Rf_error("'reference' must be a list of one numeric vector per offspring");
  R_xlen_t npairs = 0;
  for (int i = 0; i < noff; ++i) {
    SEXP r = VECTOR_ELT(reference, i);
    if (TYPEOF(r) != REALSXP || XLENGTH(r) != static_cast<R_xlen_t>(ndam[i]) * nsire[i])
      Rf_error("reference pair weights of offspring %d do not match its candidates", i + 1);
    npairs += XLENGTH(r);
  }
  return npairs;
}

const char* const kChunkNames[] = {"E1",       "E2",       "beta",     "us",
                                   "pairs",    "pedigrees", "accepted", "dam",
                                   "sire",     "E1_state", "E2_state", "beta_state",
                                   "us_state", "latent_dam_ids", "latent_dam_g",
                                   "latent_sire_ids", "latent_sire_g", "shared_key",
                                   "shared_counts"};

// The results of a chunk, allocated before it runs (named as kChunkNames):
// stored samples, pair counts, stored pedigrees (npeds of them), acceptance
// counts and the final state.
SEXP chunk_results(SEXP sizes, int noff, int nstore, int npeds, R_xlen_t npairs) {
  const int ncn = field_int(sizes, "ncn"), nbeta = field_int(sizes, "nbeta");
  const int nus = field_int(sizes, "nus"), nind = field_int(sizes, "nind");
  SEXP items[13];
  items[0] = PROTECT(stored_rows(REALSXP, nstore, ncn));
  items[1] = PROTECT(stored_rows(REALSXP, nstore, ncn));
  items[2] = PROTECT(stored_rows(REALSXP, nstore, nbeta));
  items[3] = PROTECT(stored_rows(REALSXP, nstore, nus));
  items[4] = PROTECT(Rf_allocVector(INTSXP, npairs));
  items[5] = PROTECT(stored_rows(INTSXP, npeds, 2 * noff));
  items[6] = PROTECT(Rf_allocVector(INTSXP, 5 + std::max(1, nus)));
  items[7] = PROTECT(Rf_allocVector(INTSXP, nind));
  items[8] = PROTECT(Rf_allocVector(INTSXP, nind));
  items[9] = PROTECT(Rf_allocVector(REALSXP, ncn));
  items[10] = PROTECT(Rf_allocVector(REALSXP, ncn));
  items[11] = PROTECT(Rf_allocVector(REALSXP, nbeta));
  items[12] = PROTECT(Rf_allocVector(REALSXP, nus));
  std::fill(INTEGER(items[4]), INTEGER(items[4]) + npairs, 0);
  SEXP out = named_list(kChunkNames, items, 13);
  UNPROTECT(13);
  return out;
}

// The latent-parent results of a chunk, known at its end only: owned by an
// external pointer, so that no C++ object is alive in the shell's frame.
struct LatentResults {
  LatentGenotypes genotypes;
  SharedCounts shared;
  std::vector<std::pair<long long, std::array<int, 3>>> sorted;  // shared, by key
};

void free_latent(SEXP holder) {
  delete static_cast<LatentResults*>(R_ExternalPtrAddr(holder));
  R_ClearExternalPtr(holder);
}

// Runs a chunk from checked objects, writing into `res` (chunk_results);
// with latent parents, their final genotypes and the shared-parent counts
// go to `latent`.
void run_chunk(SEXP d, SEXP cfg, SEXP run, SEXP st, SEXP reference, SEXP res,
               LatentResults& latent) {
  const MarkerData m = read_markers(VECTOR_ELT(d, 0));
  const ParentageData p = read_model(VECTOR_ELT(d, 1));
  ChainSettings cs = read_settings(cfg, p.nbeta, p.nusd + p.nuss);
  cs.ncat = field_int(VECTOR_ELT(d, 0), "ncat");
  ChainState s = read_state(st, p, cs.latent);
  if (cs.latent) read_latent(st, m, p, s);
  std::vector<const double*> ref(p.noff);
  for (int i = 0; i < p.noff; ++i) ref[i] = REAL(VECTOR_ELT(reference, i));
  ChunkOutput out;
  out.nitt = field_int(run, "nitt");
  out.thin = field_int(run, "thin");
  out.E1 = REAL(VECTOR_ELT(res, 0));
  out.E2 = REAL(VECTOR_ELT(res, 1));
  out.beta = REAL(VECTOR_ELT(res, 2));
  out.us = REAL(VECTOR_ELT(res, 3));
  out.pair_counts = INTEGER(VECTOR_ELT(res, 4));
  out.pedigrees = field_flag(run, "store_pedigrees") ? INTEGER(VECTOR_ELT(res, 5)) : nullptr;
  out.accepted = INTEGER(VECTOR_ELT(res, 6));
  if (cs.latent) out.shared = &latent.shared;
  {
    RngScope rng;
    run_collapsed_chunk(m, p, cs, s, ref, out);
  }
  std::copy(s.dam.begin(), s.dam.end(), INTEGER(VECTOR_ELT(res, 7)));
  std::copy(s.sire.begin(), s.sire.end(), INTEGER(VECTOR_ELT(res, 8)));
  copy_out(s.E1, VECTOR_ELT(res, 9));
  copy_out(s.E2, VECTOR_ELT(res, 10));
  copy_out(s.beta, VECTOR_ELT(res, 11));
  copy_out(s.us, VECTOR_ELT(res, 12));
  latent.genotypes = s.latent;
  latent.sorted.assign(latent.shared.begin(), latent.shared.end());
  std::sort(latent.sorted.begin(), latent.sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}

// A chunk's results with the latent-parent ones added: the latent
// genotypes of the final state, and the shared-parent counts of offspring
// pairs as keys (i * noff + j, as doubles) and a 3-row matrix.
SEXP with_latent_results(SEXP res, const LatentResults& latent) {
  SEXP all[19];
  for (int k = 0; k < 13; ++k) all[k] = VECTOR_ELT(res, k);
  for (int r = 0; r < 2; ++r) {
    const std::vector<int>& ids = latent.genotypes.ids[r];
    const std::vector<int>& g = latent.genotypes.g[r];
    all[13 + 2 * r] = PROTECT(Rf_allocVector(INTSXP, ids.size()));
    std::copy(ids.begin(), ids.end(), INTEGER(all[13 + 2 * r]));
    all[14 + 2 * r] = PROTECT(Rf_allocVector(INTSXP, g.size()));
    std::copy(g.begin(), g.end(), INTEGER(all[14 + 2 * r]));
  }
  const auto& sorted = latent.sorted;
  all[17] = PROTECT(Rf_allocVector(REALSXP, sorted.size()));
  all[18] = PROTECT(Rf_allocMatrix(INTSXP, 3, sorted.size()));
  for (size_t k = 0; k < sorted.size(); ++k) {
    REAL(all[17])[k] = static_cast<double>(sorted[k].first);
    for (int c = 0; c < 3; ++c) INTEGER(all[18])[3 * k + c] = sorted[k].second[c];
  }
  SEXP out = named_list(kChunkNames, all, 19);
  UNPROTECT(6);
  return out;
}

}  // namespace

// Reference pair weights: list of one numeric vector per offspring.
extern "C" SEXP dr_call_collapsed_pairs(SEXP data, SEXP E1s, SEXP E2s, SEXP per_locus_s) {
  SEXP d = PROTECT(checked_data("dr_collapsed_pairs", data));
  SEXP model = VECTOR_ELT(d, 1);
  const int noff = field_int(model, "noff");
  const int* ndam = field_ints(model, "ndam");
  const int* nsire = field_ints(model, "nsire");
  SEXP out = PROTECT(Rf_allocVector(VECSXP, noff));
  for (int i = 0; i < noff; ++i)
    SET_VECTOR_ELT(out, i, Rf_allocVector(REALSXP, static_cast<R_xlen_t>(ndam[i]) * nsire[i]));
  guarded_entry([&] {
    const MarkerData m = read_markers(VECTOR_ELT(d, 0));
    const ParentageData p = read_model(model);
    const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
    const int ncat = field_int(VECTOR_ELT(d, 0), "ncat");
    const int ncn = per_locus ? ncat * m.nloci : ncat;
    if (TYPEOF(E1s) != REALSXP || TYPEOF(E2s) != REALSXP || XLENGTH(E1s) != ncn ||
        XLENGTH(E2s) != ncn)
      throw dr_error("E1 and E2 must be " + std::to_string(ncn) + " rates");
    std::vector<double> E1(REAL(E1s), REAL(E1s) + ncn), E2(REAL(E2s), REAL(E2s) + ncn);
    for (int k = 0; k < ncn; ++k)
      if (!(E1[k] >= 0 && E1[k] <= 1 && E2[k] >= 0 && E2[k] <= 1))
        throw dr_error("E1 and E2 must lie in [0, 1]");
    std::vector<double*> dst(noff);
    for (int i = 0; i < noff; ++i) dst[i] = REAL(VECTOR_ELT(out, i));
    fill_reference_pairs(m, p, ncat, per_locus, E1, E2, dst);
  });
  UNPROTECT(2);
  return out;
}

// One chunk of the chain: the new state, the stored samples, pair counts and
// acceptance counts.
extern "C" SEXP dr_call_collapsed_chunk(SEXP data, SEXP state, SEXP settings, SEXP reference) {
  const char* routine = "dr_collapsed_chunk";
  SEXP d = PROTECT(checked_data(routine, data));
  SEXP run = PROTECT(native_fields(routine, "settings", settings, kRunFields));
  const bool per_locus = field_flag(run, "per_locus");
  SEXP sizes = PROTECT(sizes_list(d, per_locus));
  SEXP cfg = PROTECT(checked_settings(routine, settings, sizes));
  SEXP st = PROTECT(checked_state(routine, state, sizes));
  const R_xlen_t npairs = reference_size(reference, VECTOR_ELT(d, 1));
  const int nstore = field_int(run, "nitt") / field_int(run, "thin");
  const int noff = field_int(VECTOR_ELT(d, 1), "noff");
  SEXP res = PROTECT(chunk_results(sizes, noff, nstore,
                                   field_flag(run, "store_pedigrees") ? nstore : 0, npairs));
  SEXP holder = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(holder, free_latent, TRUE);
  guarded_entry([&] {
    LatentResults* latent = new LatentResults;
    R_SetExternalPtrAddr(holder, latent);
    run_chunk(d, cfg, run, st, reference, res, *latent);
  });
  if (field_given(cfg, "latent") && field_flag(cfg, "latent"))
    res = with_latent_results(res, *static_cast<LatentResults*>(R_ExternalPtrAddr(holder)));
  free_latent(holder);
  UNPROTECT(7);
  return res;
}

// Composite log-likelihood of the state's pedigree at its error rates.
extern "C" SEXP dr_call_collapsed_loglik(SEXP data, SEXP state, SEXP per_locus_s) {
  const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
  SEXP d = PROTECT(checked_data("dr_collapsed_loglik", data));
  SEXP sizes = PROTECT(sizes_list(d, per_locus));
  SEXP st = PROTECT(checked_state("dr_collapsed_loglik", state, sizes));
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 1));
  guarded_entry([&] {
    const MarkerData m = read_markers(VECTOR_ELT(d, 0));
    const ParentageData p = read_model(VECTOR_ELT(d, 1));
    const ChainState s = read_state(st, p);
    REAL(out)[0] = collapsed_loglik(m, p, field_int(VECTOR_ELT(d, 0), "ncat"), per_locus, s);
  });
  UNPROTECT(4);
  return out;
}

// Error rates that maximise the composite likelihood of the state's
// pedigree: c(E1, E2); `fit` says which of the two are searched, in the
// interval `range`.
extern "C" SEXP dr_call_collapsed_rate_mode(SEXP data, SEXP state, SEXP per_locus_s, SEXP fit,
                                            SEXP range) {
  if (TYPEOF(fit) != LGLSXP || XLENGTH(fit) != 2 || TYPEOF(range) != REALSXP ||
      XLENGTH(range) != 2 ||
      !(REAL(range)[0] > 0 && REAL(range)[0] < REAL(range)[1] && REAL(range)[1] <= 1))
    Rf_error("fit must be 2 logicals and range 2 increasing rates in (0, 1]");
  const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
  SEXP d = PROTECT(checked_data("dr_collapsed_rate_mode", data));
  SEXP sizes = PROTECT(sizes_list(d, per_locus));
  SEXP st = PROTECT(checked_state("dr_collapsed_rate_mode", state, sizes));
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 2));
  guarded_entry([&] {
    const MarkerData m = read_markers(VECTOR_ELT(d, 0));
    const ParentageData p = read_model(VECTOR_ELT(d, 1));
    const ChainState s = read_state(st, p);
    const RateMode r = collapsed_rate_mode(m, p, field_int(VECTOR_ELT(d, 0), "ncat"), per_locus,
                                           s, LOGICAL(fit)[0] == TRUE, LOGICAL(fit)[1] == TRUE,
                                           REAL(range)[0], REAL(range)[1]);
    REAL(out)[0] = r.E1;
    REAL(out)[1] = r.E2;
  });
  UNPROTECT(4);
  return out;
}
