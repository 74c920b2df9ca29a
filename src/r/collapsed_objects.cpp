// The data, state and settings objects of the collapsed routines: their
// field tables, and the readers of the checked lists (see
// collapsed_objects.h).
#include "r/collapsed_objects.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/validate.h"
#include "r/call.h"
#include "r/marker_data.h"

namespace {

// The model part of the data object, whose rules read fields listed earlier in the table. With
// ndam = c(2, 3), damid must hold 2 + 3 = 5 ids, each from 0 to nind, where nind stands for the
// unsampled parent. Each offid must lie in 0..nind - 1, so it can index the state's dam and sire
// vectors.
const NativeField kModelFields[] = {
    {"nind", INTSXP, "1", false, 0},
    {"noff", INTSXP, "1", false, 0},
    {"offid", INTSXP, "noff", false, 0, "nind - 1"},
    {"ndam", INTSXP, "noff", false, 1},
    {"nsire", INTSXP, "noff", false, 1},
    {"ntdam", INTSXP, "noff", false, 1},
    {"ntsire", INTSXP, "noff", false, 1},
    // candidate ids; nind stands for the unsampled parent
    {"damid", INTSXP, "sum(ndam)", false, 0, "nind"},
    {"sireid", INTSXP, "sum(nsire)", false, 0, "nind"},
    // rho of the relatives' weighing (0: not weighed)
    {"relatives", REALSXP, "1", true},
    {"nusd", INTSXP, "1", false, 0},
    {"nuss", INTSXP, "1", false, 0},
    {"usdamcat", INTSXP, "noff"},
    {"ussirecat", INTSXP, "noff"},
    {"npar", INTSXP, "6", false, 0},
    {"nbeta", INTSXP, "1", false, 0},
    {"beta_map", INTSXP, "sum(npar)", false, 0, "nbeta - 1"},
    {"X", VECSXP},
    {"merge", VECSXP, "", true},
};

// Design blocks: a row per candidate, dropped candidates included.
const NativeField kDesignFields[] = {
    {"Dus", REALSXP, "sum(ntdam) * npar[0]"},          {"Sus", REALSXP, "sum(ntsire) * npar[2]"},
    {"DSus", REALSXP, "dot(ntdam, ntsire) * npar[4]"}, {"Ds", REALSXP, "sum(ntdam) * npar[1]"},
    {"Ss", REALSXP, "sum(ntsire) * npar[3]"},          {"DSs", REALSXP, "dot(ntdam, ntsire) * npar[5]"},
};

// Merge variables: each names a dam or sire coefficient and reads its own
// block of 2 * noff sizes.
const NativeField kMergeFields[] = {
    {"nmerge", INTSXP, "1", false, 0},
    {"mergeV", INTSXP, "nmerge", false, 0, "npar[0] + npar[1] + npar[2] + npar[3] - 1"},
    {"mergeUS", INTSXP, "nmerge"},
    {"mergeN", REALSXP, "2 * noff * nmerge"},
};

// Rules over the counts of sizes_list: ncn error rates, nus unsampled numbers.
const NativeField kSettingsFields[] = {
    {"pedigree", LGLSXP},
    {"E1", LGLSXP},
    {"E2", LGLSXP},
    {"beta", LGLSXP},
    {"us", LGLSXP},
    {"per_locus", LGLSXP},
    {"latent", LGLSXP, "", true},
    {"rate_updates", INTSXP, "1", true, 1},
    {"prior_E1", REALSXP, "2 * ncn", true},
    {"prior_E2", REALSXP, "2 * ncn", true},
    {"prior_beta_mu", REALSXP, "nbeta", true},
    {"prior_beta_invsigma", REALSXP, "nbeta * nbeta", true},
    {"prior_beta_logdet", REALSXP, "1", true},
    {"prior_us_mu", REALSXP, "nus", true},
    {"prior_us_sigma", REALSXP, "nus", true},
    {"prop_E1", REALSXP, "ncn * ncn"},
    {"prop_E2", REALSXP, "ncn * ncn"},
    {"prop_beta", REALSXP, "nbeta * nbeta"},
    {"prop_us", REALSXP, "nus"},
    {"prop_E", REALSXP, "4 * ncn * ncn", true},
};

// Rules here name the counts of sizes_list, which is passed as context. With 3 latent dam ids and
// nloci = 10, latent_dam_g must hold 30 genotypes, laid out as one row of nloci per id. Their
// upper bound is checked later, by read_latent.
const NativeField kStateFields[] = {
    {"dam", INTSXP, "nind", false, 0},
    {"sire", INTSXP, "nind", false, 0},
    {"E1", REALSXP, "ncn"},
    {"E2", REALSXP, "ncn"},
    {"E_ref1", REALSXP, "ncn"},
    {"E_ref2", REALSXP, "ncn"},
    {"beta", REALSXP, "nbeta"},
    {"us", REALSXP, "nus"},
    // latent parents' ids (nind on) and one genotype slot per id and locus
    {"latent_dam_ids", INTSXP, "", true},
    {"latent_dam_g", INTSXP, "len(latent_dam_ids) * nloci", true, 0},
    {"latent_sire_ids", INTSXP, "", true},
    {"latent_sire_g", INTSXP, "len(latent_sire_ids) * nloci", true, 0},
};

// Replaces field `name` of a checked list.
void set_checked(SEXP fields, const char* name, SEXP value) {
  // Every element carrying the name is replaced, and an unknown name leaves the list unchanged.
  // The names attribute exists because native_fields returns a named list.
  SEXP names = Rf_getAttrib(fields, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(fields); ++k)
    if (!strcmp(CHAR(STRING_ELT(names, k)), name)) SET_VECTOR_ELT(fields, k, value);
}

// checked in turn.
SEXP checked_model(const char* routine, SEXP data) {
  // The model fields are checked first, so that the design blocks and merge variables can be
  // checked with `d` as their context. A rule such as sum(ntdam) * npar[0] reads the already
  // checked model fields. Storing each nested result into the protected `d` keeps it reachable.
  SEXP d = PROTECT(native_fields(routine, "data", data, kModelFields));
  set_checked(d, "X", native_fields(routine, "data$X", checked_field(d, "X"), kDesignFields, d));
  if (checked_field(d, "merge") != R_NilValue)
    set_checked(d, "merge",
                native_fields(routine, "data$merge", checked_field(d, "merge"), kMergeFields, d));
  UNPROTECT(1);
  return d;
}

// Candidate counts: every offspring has a candidate of each sex, and no
// more kept candidates than candidates in its design rows.
void check_candidate_counts(const ParentageData& p) {
  // Throws dr_error, which is why this runs inside the entry guard through read_model rather than
  // during field checking. For example, ntdam[i] = 4 with ndam[i] = 5 is rejected.
  for (int i = 0; i < p.noff; ++i)
    if (p.ntdam[i] < p.ndam[i] || p.ntsire[i] < p.nsire[i])
      throw dr_error("offspring " + std::to_string(i + 1) + " has invalid candidate counts");
}

// These are pointers into the checked R vectors, not copies, so they stay valid only while the
// checked data list stays protected. An absent merge leaves the merge members of `p` untouched.
void read_merge(SEXP m, ParentageData& p) {
  if (m == R_NilValue) return;
  p.nmerge = field_int(m, "nmerge");
  p.mergeV = field_ints(m, "mergeV");
  p.mergeUS = field_ints(m, "mergeUS");
  p.mergeN = field_doubles(m, "mergeN");
}

// A copy of a checked numeric field; empty when an optional one is absent.
std::vector<double> copy_of(SEXP fields, const char* name) {
  // An optional field that is given is copied at its full length.
  SEXP x = checked_field(fields, name);
  if (x == R_NilValue) return {};
  return std::vector<double>(REAL(x), REAL(x) + XLENGTH(x));
}

// Error rates must be probabilities: the tables are built from them.
std::vector<double> rates(SEXP fields, const char* name) {
  // The negated test also rejects NaN. An absent optional field yields an empty vector and passes.
  std::vector<double> e = copy_of(fields, name);
  for (double x : e)
    if (!(x >= 0.0 && x <= 1.0)) throw dr_error(std::string(name) + " must lie in [0, 1]");
  return e;
}

// Every offspring starts from one of its candidate pairs (with latent
// parents, any id from nind on stands for the unsampled slot).
void check_state_parents(const ParentageData& p, const ChainState& s, bool latent) {
  // dl and sl walk damid and sireid block by block, one block per offspring. With ndam = c(2, 3),
  // offspring 1 reads damid[0..1] and offspring 2 reads damid[2..4]. With latent parents, a dam id
  // of nind + 4 is clamped to nind, so it matches the unsampled candidate.
  const int *dl = p.damid, *sl = p.sireid;
  for (int i = 0; i < p.noff; ++i) {
    const int o = p.offid[i];
    bool okd = false, oks = false;
    const int d = latent ? std::min(s.dam[o], p.nind) : s.dam[o];
    const int sr = latent ? std::min(s.sire[o], p.nind) : s.sire[o];
    for (int k = 0; k < p.ndam[i]; ++k) okd = okd || dl[k] == d;
    for (int k = 0; k < p.nsire[i]; ++k) oks = oks || sl[k] == sr;
    if (!okd || !oks)
      throw dr_error("the parents of offspring " + std::to_string(i + 1) +
                     " in the state are not among its candidates");
    dl += p.ndam[i];
    sl += p.nsire[i];
  }
}

}  // namespace

// Returns an unnamed pair: the markers at element 0 and the model at element 1. Callers rely on
// these positions, which they read with VECTOR_ELT(d, 0) and VECTOR_ELT(d, 1). The markers are
// checked first, so their errors come before any model error.
SEXP checked_data(const char* routine, SEXP data) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(out, 0, checked_markers(routine, data));
  SET_VECTOR_ELT(out, 1, checked_model(routine, data));
  UNPROTECT(1);
  return out;
}

// Builds the context for the state and settings rules, and the result is unprotected. ncn is ncat
// * nloci for per-locus rates, else ncat. For example, ncat = 2 and nloci = 10 give ncn = 20 per
// locus, or 2 otherwise. nus is nusd + nuss.
SEXP sizes_list(SEXP d, bool per_locus) {
  SEXP markers = VECTOR_ELT(d, 0), model = VECTOR_ELT(d, 1);
  const char* names[] = {"nind", "nloci", "nbeta", "nus", "ncn"};
  const int nloci = field_int(markers, "nloci");
  const int ncat = field_int(markers, "ncat");
  const int values[] = {field_int(model, "nind"), nloci,
                        field_int(model, "nbeta"),
                        field_int(model, "nusd") + field_int(model, "nuss"),
                        per_locus ? ncat * nloci : ncat};
  return named_ints(names, values, 5);
}

SEXP checked_state(const char* routine, SEXP state, SEXP sizes) {
  return native_fields(routine, "state", state, kStateFields, sizes);
}

SEXP checked_settings(const char* routine, SEXP settings, SEXP sizes) {
  return native_fields(routine, "settings", settings, kSettingsFields, sizes);
}

// Fills `p` mostly with pointers into the checked list `d`, so `d` must outlive `p`. The candidate
// counts are checked before the candidate ids are read. Category vectors are range-checked only
// when that sex has at least one unsampled number.
ParentageData read_model(SEXP d) {
  ParentageData p;
  p.nind = field_int(d, "nind");
  p.noff = field_int(d, "noff");
  p.offid = field_ints(d, "offid");
  p.ndam = field_ints(d, "ndam");
  p.nsire = field_ints(d, "nsire");
  p.ntdam = field_ints(d, "ntdam");
  p.ntsire = field_ints(d, "ntsire");
  check_candidate_counts(p);
  p.damid = field_ints(d, "damid");
  p.sireid = field_ints(d, "sireid");
  if (field_given(d, "relatives")) {
    p.relative_share = field_doubles(d, "relatives")[0];
    if (!(p.relative_share >= 0.0 && p.relative_share <= 1.0))
      throw dr_error("field 'relatives' must lie in [0, 1]");
  }
  p.nusd = field_int(d, "nusd");
  p.nuss = field_int(d, "nuss");
  p.usdamcat = field_ints(d, "usdamcat");
  p.ussirecat = field_ints(d, "ussirecat");
  if (p.nusd > 0) check_range(p.usdamcat, p.noff, 0, p.nusd - 1, "usdamcat");
  if (p.nuss > 0) check_range(p.ussirecat, p.noff, 0, p.nuss - 1, "ussirecat");
  // The table fixes npar at exactly 6 values, so copying 6 cannot overrun.
  std::copy(field_ints(d, "npar"), field_ints(d, "npar") + 6, p.npar);
  p.nbeta = field_int(d, "nbeta");
  p.beta_map = field_ints(d, "beta_map");
  SEXP X = given_field(d, "X");
  const char* blocks[6] = {"Dus", "Sus", "DSus", "Ds", "Ss", "DSs"};
  // p.X[b] follows the order of `blocks`.
  for (int b = 0; b < 6; ++b) p.X[b] = field_doubles(X, blocks[b]);
  read_merge(checked_field(d, "merge"), p);
  return p;
}

// Beta and us estimation is switched off when there is nothing to estimate (nbeta or nus is 0).
// latent is false when absent, and rate_updates keeps its default when absent. An absent prior
// leaves an empty vector. A beta prior mean requires its inverse covariance and log-determinant,
// and a us prior mean requires its sigma.
ChainSettings read_settings(SEXP s, int nbeta, int nus) {
  ChainSettings c;
  c.est_pedigree = field_flag(s, "pedigree");
  c.est_E1 = field_flag(s, "E1");
  c.est_E2 = field_flag(s, "E2");
  c.est_beta = field_flag(s, "beta") && nbeta > 0;
  c.est_us = field_flag(s, "us") && nus > 0;
  c.per_locus = field_flag(s, "per_locus");
  c.latent = field_given(s, "latent") && field_flag(s, "latent");
  if (field_given(s, "rate_updates")) c.rate_updates = field_int(s, "rate_updates");
  c.prior_E1 = copy_of(s, "prior_E1");
  c.prior_E2 = copy_of(s, "prior_E2");
  c.prior_beta_mu = copy_of(s, "prior_beta_mu");
  if (!c.prior_beta_mu.empty()) {
    if (!field_given(s, "prior_beta_invsigma") || !field_given(s, "prior_beta_logdet"))
      throw dr_error("a prior of beta needs prior_beta_invsigma and prior_beta_logdet");
    c.prior_beta_invsigma = copy_of(s, "prior_beta_invsigma");
    c.prior_beta_logdet = field_doubles(s, "prior_beta_logdet")[0];
  }
  c.prior_us_mu = copy_of(s, "prior_us_mu");
  if (!c.prior_us_mu.empty()) {
    if (!field_given(s, "prior_us_sigma")) throw dr_error("a prior of us needs prior_us_sigma");
    c.prior_us_sigma = copy_of(s, "prior_us_sigma");
  }
  c.prop_E1 = copy_of(s, "prop_E1");
  c.prop_E2 = copy_of(s, "prop_E2");
  c.prop_beta = copy_of(s, "prop_beta");
  c.prop_us = copy_of(s, "prop_us");
  c.prop_E = copy_of(s, "prop_E");
  return c;
}

// Dams use r = 0 and sires use r = 1. A sex without ids is skipped, but ids given without
// genotypes are an error. Ids must be at least nind.
void read_latent(SEXP st, const MarkerData& m, const ParentageData& p, ChainState& s) {
  const char* id_names[2] = {"latent_dam_ids", "latent_sire_ids"};
  const char* g_names[2] = {"latent_dam_g", "latent_sire_g"};
  for (int r = 0; r < 2; ++r) {
    if (!field_given(st, id_names[r])) continue;
    if (!field_given(st, g_names[r]))
      throw dr_error(std::string(id_names[r]) + " come without " + g_names[r]);
    // n is a long long so that the index k * m.nloci + l is computed without int overflow.
    const long long n = field_length(st, id_names[r]);
    const int* ids = field_ints(st, id_names[r]);
    const int* g = field_ints(st, g_names[r]);
    check_range(ids, n, p.nind, std::numeric_limits<int>::max(), id_names[r]);
    // nall alleles give nall (nall + 1) / 2 unordered genotypes. With nall = 3 the codes run 0..5,
    // so 6 is rejected. The lower bound 0 comes from the table.
    for (long long k = 0; k < n; ++k)
      for (int l = 0; l < m.nloci; ++l)
        if (g[k * m.nloci + l] >= m.nall[l] * (m.nall[l] + 1) / 2)
          throw dr_error(std::string(g_names[r]) + " holds a genotype out of range");
    s.latent.ids[r].assign(ids, ids + n);
    s.latent.g[r].assign(g, g + n * m.nloci);
  }
}

// Copies nind dam and sire entries, which the table's length rule guarantees are there. It checks
// them against the candidates before reading the rates, so a parent error comes first. Each rate
// vector must lie in [0, 1], and us must be non-negative, with NaN rejected by the negated test.
ChainState read_state(SEXP st, const ParentageData& p, bool latent) {
  ChainState s;
  const int* dam = field_ints(st, "dam");
  const int* sire = field_ints(st, "sire");
  s.dam.assign(dam, dam + p.nind);
  s.sire.assign(sire, sire + p.nind);
  check_state_parents(p, s, latent);
  s.E1 = rates(st, "E1");
  s.E2 = rates(st, "E2");
  s.E_ref1 = rates(st, "E_ref1");
  s.E_ref2 = rates(st, "E_ref2");
  s.beta = copy_of(st, "beta");
  s.us = copy_of(st, "us");
  for (double u : s.us)
    if (!(u >= 0.0)) throw dr_error("us must be non-negative numbers");
  return s;
}

