// Entry shells of the collapsed analysis: named R lists in, R objects out.
// Every field is checked for type and length, and every index the kernels
// use to address memory is checked for range, before any computation.
#include <R.h>
#include <Rinternals.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "collapsed/collapsed_chain.h"
#include "base/markers.h"
#include "base/validate.h"
#include "r/boundary.h"
#include "r/list_fields.h"
#include "r/marker_data.h"

// A mixed set (mtype 3) gives the type of every locus in ltype; its rows
// hold two codes per locus, a dominant locus' phenotype in the first.
MarkerData read_markers(SEXP d) {
  MarkerData m;
  m.nind = scalar_int(d, "nind");
  m.nloci = scalar_int(d, "nloci");
  m.nsamp = scalar_int(d, "nsamp");
  m.mtype = scalar_int(d, "mtype");
  if (m.mtype < 1 || m.mtype > 3) throw dr_error("mtype must be 1, 2 or 3");
  if (m.mtype == marker::mixed) {
    m.ltype = ints(d, "ltype", m.nloci);
    check_range(m.ltype, m.nloci, 1, 2, "ltype");
  }
  m.nall = ints(d, "nall", m.nloci);
  for (int l = 0; l < m.nloci; ++l)
    if (m.nall[l] < 2 || (!m.codominant(l) && m.nall[l] != 2))
      throw dr_error("nall[" + std::to_string(l + 1) + "] is not a valid allele count");
  m.id = ints(d, "id", m.nsamp);
  check_range(m.id, m.nsamp, 0, m.nind - 1, "id");
  const int ncat = scalar_int(d, "ncat");
  m.categories = ints(d, "categories", m.nsamp);
  check_range(m.categories, m.nsamp, 0, ncat - 1, "categories");
  const int width = m.row_width();
  m.Gobs = ints(d, "Gobs", static_cast<long long>(m.nsamp) * width);
  for (int s = 0; s < m.nsamp; ++s)
    for (int l = 0; l < m.nloci; ++l) {
      const int* g = m.Gobs + static_cast<long long>(s) * width + m.column(l);
      const bool codominant = m.codominant(l);
      const int hi = codominant ? m.nall[l] : 2;
      if (g[0] == marker::missing_allele) continue;
      if (g[0] < 0 || g[0] >= hi || (codominant && (g[1] < 0 || g[1] >= hi)))
        throw dr_error("Gobs: sample " + std::to_string(s + 1) + ", locus " +
                       std::to_string(l + 1) + " holds an allele code out of range");
    }
  m.A = doubles(d, "A", total(m.nall, m.nloci));
  return m;
}

namespace {

// Merge variables (an optional list nmerge, mergeV, mergeUS, mergeN): each
// names a dam or sire coefficient and reads its own block of sizes.
void read_merge(SEXP m, ParentageData& p) {
  if (m == R_NilValue) return;
  p.nmerge = scalar_int(m, "nmerge");
  if (p.nmerge < 0) throw dr_error("nmerge must be at least 0");
  if (p.nmerge == 0) return;
  p.mergeV = ints(m, "mergeV", p.nmerge);
  check_range(p.mergeV, p.nmerge, 0, p.npar[0] + p.npar[1] + p.npar[2] + p.npar[3] - 1, "mergeV");
  p.mergeUS = ints(m, "mergeUS", p.nmerge);
  p.mergeN = doubles(m, "mergeN", 2LL * p.noff * p.nmerge);
}

ParentageData read_model(SEXP d) {
  ParentageData p;
  p.nind = scalar_int(d, "nind");
  p.noff = scalar_int(d, "noff");
  p.offid = ints(d, "offid", p.noff);
  check_range(p.offid, p.noff, 0, p.nind - 1, "offid");
  p.ndam = ints(d, "ndam", p.noff);
  p.nsire = ints(d, "nsire", p.noff);
  p.ntdam = ints(d, "ntdam", p.noff);
  p.ntsire = ints(d, "ntsire", p.noff);
  for (int i = 0; i < p.noff; ++i)
    if (p.ndam[i] < 1 || p.nsire[i] < 1 || p.ntdam[i] < p.ndam[i] || p.ntsire[i] < p.nsire[i])
      throw dr_error("offspring " + std::to_string(i + 1) + " has invalid candidate counts");
  p.damid = ints(d, "damid", total(p.ndam, p.noff));
  p.sireid = ints(d, "sireid", total(p.nsire, p.noff));
  check_range(p.damid, total(p.ndam, p.noff), 0, p.nind, "damid");
  check_range(p.sireid, total(p.nsire, p.noff), 0, p.nind, "sireid");
  p.relatives = field_or_null(d, "relatives") != R_NilValue && flag(d, "relatives");
  p.nusd = scalar_int(d, "nusd");
  p.nuss = scalar_int(d, "nuss");
  p.usdamcat = ints(d, "usdamcat", p.noff);
  p.ussirecat = ints(d, "ussirecat", p.noff);
  if (p.nusd > 0) check_range(p.usdamcat, p.noff, 0, p.nusd - 1, "usdamcat");
  if (p.nuss > 0) check_range(p.ussirecat, p.noff, 0, p.nuss - 1, "ussirecat");
  const int* npar = ints(d, "npar", 6);
  for (int b = 0; b < 6; ++b) p.npar[b] = npar[b];
  p.nbeta = scalar_int(d, "nbeta");
  p.beta_map = ints(d, "beta_map", total(p.npar, 6));
  check_range(p.beta_map, total(p.npar, 6), 0, p.nbeta - 1, "beta_map");
  SEXP X = field(d, "X");
  // design rows per offspring: candidates including the dropped ones
  const long long rd = total(p.ntdam, p.noff), rs = total(p.ntsire, p.noff);
  long long rds = 0;
  for (int i = 0; i < p.noff; ++i) rds += static_cast<long long>(p.ntdam[i]) * p.ntsire[i];
  const char* names[6] = {"Dus", "Sus", "DSus", "Ds", "Ss", "DSs"};
  const long long rows[6] = {rd, rs, rds, rd, rs, rds};
  const int cols[6] = {p.npar[0], p.npar[2], p.npar[4], p.npar[1], p.npar[3], p.npar[5]};
  for (int b = 0; b < 6; ++b)
    p.X[b] = doubles(X, names[b], cols[b] > 0 ? rows[b] * cols[b] : -1);
  read_merge(field_or_null(d, "merge"), p);
  return p;
}

ChainSettings read_settings(SEXP s, int ncn, int nbeta, int nus) {
  ChainSettings c;
  c.est_pedigree = flag(s, "pedigree");
  c.est_E1 = flag(s, "E1");
  c.est_E2 = flag(s, "E2");
  c.est_beta = flag(s, "beta") && nbeta > 0;
  c.est_us = flag(s, "us") && nus > 0;
  c.per_locus = flag(s, "per_locus");
  c.latent = field_or_null(s, "latent") != R_NilValue && flag(s, "latent");
  if (field_or_null(s, "rate_updates") != R_NilValue) {
    c.rate_updates = ints(s, "rate_updates", 1)[0];
    if (c.rate_updates < 1) throw dr_error("rate_updates must be at least 1");
  }
  auto optional = [&](const char* name, long long len) {
    return field_or_null(s, name) == R_NilValue ? std::vector<double>() : vec(s, name, len);
  };
  c.prior_E1 = optional("prior_E1", 2LL * ncn);
  c.prior_E2 = optional("prior_E2", 2LL * ncn);
  c.prior_beta_mu = optional("prior_beta_mu", nbeta);
  if (!c.prior_beta_mu.empty()) {
    c.prior_beta_invsigma = vec(s, "prior_beta_invsigma", 1LL * nbeta * nbeta);
    c.prior_beta_logdet = doubles(s, "prior_beta_logdet", 1)[0];
  }
  c.prior_us_mu = optional("prior_us_mu", nus);
  if (!c.prior_us_mu.empty()) c.prior_us_sigma = vec(s, "prior_us_sigma", nus);
  c.prop_E1 = vec(s, "prop_E1", 1LL * ncn * ncn);
  c.prop_E2 = vec(s, "prop_E2", 1LL * ncn * ncn);
  c.prop_beta = vec(s, "prop_beta", 1LL * nbeta * nbeta);
  c.prop_us = vec(s, "prop_us", nus);
  c.prop_E = optional("prop_E", 4LL * ncn * ncn);
  return c;
}

// Error rates must be probabilities: the tables are built from them.
std::vector<double> rates(SEXP list, const char* name, int ncn) {
  std::vector<double> e = vec(list, name, ncn);
  for (double x : e)
    if (!(x >= 0.0 && x <= 1.0)) throw dr_error(std::string(name) + " must lie in [0, 1]");
  return e;
}

// Latent parents' genotypes in the state (optional): ids and one genotype
// slot per locus and id.
void read_latent(SEXP st, const MarkerData& m, const ParentageData& p, ChainState& s) {
  const char* id_names[2] = {"latent_dam_ids", "latent_sire_ids"};
  const char* g_names[2] = {"latent_dam_g", "latent_sire_g"};
  for (int r = 0; r < 2; ++r) {
    if (field_or_null(st, id_names[r]) == R_NilValue) continue;
    SEXP ids = field(st, id_names[r]);
    if (TYPEOF(ids) != INTSXP) throw dr_error(std::string(id_names[r]) + " must be integer");
    const long long n = XLENGTH(ids);
    const int* g = ints(st, g_names[r], n * m.nloci);
    check_range(INTEGER(ids), n, p.nind, std::numeric_limits<int>::max(), id_names[r]);
    for (long long k = 0; k < n; ++k)
      for (int l = 0; l < m.nloci; ++l)
        if (g[k * m.nloci + l] < 0 || g[k * m.nloci + l] >= m.nall[l] * (m.nall[l] + 1) / 2)
          throw dr_error(std::string(g_names[r]) + " holds a genotype out of range");
    s.latent.ids[r].assign(INTEGER(ids), INTEGER(ids) + n);
    s.latent.g[r].assign(g, g + n * m.nloci);
  }
}

ChainState read_state(SEXP st, const ParentageData& p, int ncn, int nus, bool latent = false) {
  ChainState s;
  const int* dam = ints(st, "dam", p.nind);
  const int* sire = ints(st, "sire", p.nind);
  s.dam.assign(dam, dam + p.nind);
  s.sire.assign(sire, sire + p.nind);
  // every offspring starts from one of its candidate pairs (with latent
  // parents, any id from nind on stands for the unsampled slot)
  const int *dl = p.damid, *sl = p.sireid;
  for (int i = 0; i < p.noff; ++i) {
    const int o = p.offid[i];
    bool okd = false, oks = false;
    const int d = latent ? std::min(s.dam[o], p.nind) : s.dam[o];
    const int sr = latent ? std::min(s.sire[o], p.nind) : s.sire[o];
    if (s.dam[o] < 0 || s.sire[o] < 0) throw dr_error("negative parent id in the state");
    for (int k = 0; k < p.ndam[i]; ++k) okd = okd || dl[k] == d;
    for (int k = 0; k < p.nsire[i]; ++k) oks = oks || sl[k] == sr;
    if (!okd || !oks)
      throw dr_error("the parents of offspring " + std::to_string(i + 1) +
                     " in the state are not among its candidates");
    dl += p.ndam[i];
    sl += p.nsire[i];
  }
  s.E1 = rates(st, "E1", ncn);
  s.E2 = rates(st, "E2", ncn);
  s.E_ref1 = rates(st, "E_ref1", ncn);
  s.E_ref2 = rates(st, "E_ref2", ncn);
  s.beta = vec(st, "beta", p.nbeta);
  s.us = vec(st, "us", nus);
  for (double u : s.us)
    if (!(u >= 0.0)) throw dr_error("us must be non-negative numbers");
  return s;
}

int error_count(SEXP d, int nloci, bool per_locus) {
  const int ncat = scalar_int(d, "ncat");
  if (ncat < 1) throw dr_error("ncat must be at least 1");
  return per_locus ? ncat * nloci : ncat;
}

// Fields read before the guarded body (to size the results) are checked
// with R's own error, while no C++ object is alive in the calling frame.
SEXP need(SEXP list, const char* name, SEXPTYPE type, R_xlen_t len) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  SEXP x = R_NilValue;
  if (TYPEOF(list) == VECSXP && names != R_NilValue)
    for (R_xlen_t k = 0; k < XLENGTH(list); ++k)
      if (!strcmp(CHAR(STRING_ELT(names, k)), name)) x = VECTOR_ELT(list, k);
  if (static_cast<SEXPTYPE>(TYPEOF(x)) != type || (len >= 0 && XLENGTH(x) != len))
    Rf_error("field '%s' is missing or of the wrong type or length", name);
  return x;
}

int need_count(SEXP list, const char* name) {
  const int v = INTEGER(need(list, name, INTSXP, 1))[0];
  if (v < 0) Rf_error("field '%s' must be a count, not %d", name, v);
  return v;
}

bool need_flag(SEXP list, const char* name) {
  const int v = LOGICAL(need(list, name, LGLSXP, 1))[0];
  if (v == NA_LOGICAL) Rf_error("field '%s' must be TRUE or FALSE", name);
  return v != 0;
}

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

}  // namespace

// Reference pair weights: list of one numeric vector per offspring.
extern "C" SEXP dr_call_collapsed_pairs(SEXP data, SEXP E1s, SEXP E2s, SEXP per_locus_s) {
  const int noff = need_count(data, "noff");
  const int* ndam = INTEGER(need(data, "ndam", INTSXP, noff));
  const int* nsire = INTEGER(need(data, "nsire", INTSXP, noff));
  for (int i = 0; i < noff; ++i)
    if (ndam[i] < 1 || nsire[i] < 1) Rf_error("offspring %d has no candidate pair", i + 1);
  SEXP out = PROTECT(Rf_allocVector(VECSXP, noff));
  for (int i = 0; i < noff; ++i)
    SET_VECTOR_ELT(out, i, Rf_allocVector(REALSXP, static_cast<R_xlen_t>(ndam[i]) * nsire[i]));
  guarded_entry([&] {
    MarkerData m = read_markers(data);
    ParentageData p = read_model(data);
    const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
    const int ncn = error_count(data, m.nloci, per_locus);
    if (TYPEOF(E1s) != REALSXP || TYPEOF(E2s) != REALSXP || XLENGTH(E1s) != ncn ||
        XLENGTH(E2s) != ncn)
      throw dr_error("E1 and E2 must be " + std::to_string(ncn) + " rates");
    std::vector<double> E1(REAL(E1s), REAL(E1s) + ncn), E2(REAL(E2s), REAL(E2s) + ncn);
    for (int k = 0; k < ncn; ++k)
      if (!(E1[k] >= 0 && E1[k] <= 1 && E2[k] >= 0 && E2[k] <= 1))
        throw dr_error("E1 and E2 must lie in [0, 1]");
    std::vector<double*> dst(noff);
    for (int i = 0; i < noff; ++i) dst[i] = REAL(VECTOR_ELT(out, i));
    fill_reference_pairs(m, p, Rf_asInteger(field(data, "ncat")), per_locus, E1, E2, dst);
  });
  UNPROTECT(1);
  return out;
}

// One chunk of the chain: the new state, the stored samples, pair counts and
// acceptance counts.
extern "C" SEXP dr_call_collapsed_chunk(SEXP data, SEXP state, SEXP settings, SEXP reference) {
  const int noff = need_count(data, "noff");
  const int nind = need_count(data, "nind");
  const int nloci = need_count(data, "nloci");
  const int nbeta = need_count(data, "nbeta");
  const int ncat = need_count(data, "ncat");
  const int nus = need_count(data, "nusd") + need_count(data, "nuss");
  const int nitt = need_count(settings, "nitt");
  const int thin = need_count(settings, "thin");
  const bool keep_pedigrees = need_flag(settings, "store_pedigrees");
  const bool per_locus = need_flag(settings, "per_locus");
  if (thin < 1) Rf_error("thin must be at least 1");
  const int ncn = per_locus ? ncat * nloci : ncat;
  const int nstore = nitt / thin;
  const int* ndam = INTEGER(need(data, "ndam", INTSXP, noff));
  const int* nsire = INTEGER(need(data, "nsire", INTSXP, noff));
  if (TYPEOF(reference) != VECSXP || XLENGTH(reference) != noff)
    Rf_error("'reference' must be a list of one numeric vector per offspring");
  R_xlen_t npairs = 0;
  for (int i = 0; i < noff; ++i) {
    SEXP r = VECTOR_ELT(reference, i);
    if (ndam[i] < 1 || nsire[i] < 1 || TYPEOF(r) != REALSXP ||
        XLENGTH(r) != static_cast<R_xlen_t>(ndam[i]) * nsire[i])
      Rf_error("reference pair weights of offspring %d do not match its candidates", i + 1);
    npairs += XLENGTH(r);
  }
  const char* names[] = {"E1", "E2", "beta", "us", "pairs", "pedigrees", "accepted",
                         "dam", "sire", "E1_state", "E2_state", "beta_state", "us_state"};
  SEXP items[13];
  items[0] = PROTECT(stored_rows(REALSXP, nstore, ncn));
  items[1] = PROTECT(stored_rows(REALSXP, nstore, ncn));
  items[2] = PROTECT(stored_rows(REALSXP, nstore, nbeta));
  items[3] = PROTECT(stored_rows(REALSXP, nstore, nus));
  items[4] = PROTECT(Rf_allocVector(INTSXP, npairs));
  items[5] = PROTECT(stored_rows(INTSXP, keep_pedigrees ? nstore : 0, 2 * noff));
  items[6] = PROTECT(Rf_allocVector(INTSXP, 5 + std::max(1, nus)));
  items[7] = PROTECT(Rf_allocVector(INTSXP, nind));
  items[8] = PROTECT(Rf_allocVector(INTSXP, nind));
  items[9] = PROTECT(Rf_allocVector(REALSXP, ncn));
  items[10] = PROTECT(Rf_allocVector(REALSXP, ncn));
  items[11] = PROTECT(Rf_allocVector(REALSXP, nbeta));
  items[12] = PROTECT(Rf_allocVector(REALSXP, nus));
  std::fill(INTEGER(items[4]), INTEGER(items[4]) + npairs, 0);
  // latent-parent results, whose sizes are known at the end only
  LatentGenotypes latent_out;
  std::unordered_map<long long, std::array<int, 3>> shared;
  bool latent = false;
  guarded_entry([&] {
    MarkerData m = read_markers(data);
    ParentageData p = read_model(data);
    ChainSettings cs = read_settings(settings, ncn, nbeta, nus);
    cs.ncat = ncat;
    latent = cs.latent;
    ChainState s = read_state(state, p, ncn, nus, cs.latent);
    if (cs.latent) read_latent(state, m, p, s);
    std::vector<const double*> ref(noff);
    for (int i = 0; i < noff; ++i) ref[i] = REAL(VECTOR_ELT(reference, i));
    ChunkOutput out;
    out.nitt = nitt;
    out.thin = thin;
    out.E1 = REAL(items[0]);
    out.E2 = REAL(items[1]);
    out.beta = REAL(items[2]);
    out.us = REAL(items[3]);
    out.pair_counts = INTEGER(items[4]);
    out.pedigrees = keep_pedigrees ? INTEGER(items[5]) : nullptr;
    out.accepted = INTEGER(items[6]);
    if (cs.latent) out.shared = &shared;
    {
      RngScope rng;
      run_collapsed_chunk(m, p, cs, s, ref, out);
    }
    std::copy(s.dam.begin(), s.dam.end(), INTEGER(items[7]));
    std::copy(s.sire.begin(), s.sire.end(), INTEGER(items[8]));
    copy_out(s.E1, items[9]);
    copy_out(s.E2, items[10]);
    copy_out(s.beta, items[11]);
    copy_out(s.us, items[12]);
    latent_out = s.latent;
  });
  if (!latent) {
    SEXP res = named_list(names, items, 13);
    UNPROTECT(13);
    return res;
  }
  // latent genotypes of the final state, and the shared-parent counts of
  // offspring pairs: keys (i * noff + j, as doubles) and a 3-row matrix
  const char* lnames[] = {"E1", "E2", "beta", "us", "pairs", "pedigrees", "accepted",
                          "dam", "sire", "E1_state", "E2_state", "beta_state", "us_state",
                          "latent_dam_ids", "latent_dam_g", "latent_sire_ids", "latent_sire_g",
                          "shared_key", "shared_counts"};
  SEXP all[19];
  for (int k = 0; k < 13; ++k) all[k] = items[k];
  for (int r = 0; r < 2; ++r) {
    all[13 + 2 * r] = PROTECT(Rf_allocVector(INTSXP, latent_out.ids[r].size()));
    std::copy(latent_out.ids[r].begin(), latent_out.ids[r].end(), INTEGER(all[13 + 2 * r]));
    all[14 + 2 * r] = PROTECT(Rf_allocVector(INTSXP, latent_out.g[r].size()));
    std::copy(latent_out.g[r].begin(), latent_out.g[r].end(), INTEGER(all[14 + 2 * r]));
  }
  std::vector<std::pair<long long, std::array<int, 3>>> sorted(shared.begin(), shared.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  all[17] = PROTECT(Rf_allocVector(REALSXP, sorted.size()));
  all[18] = PROTECT(Rf_allocMatrix(INTSXP, 3, sorted.size()));
  for (size_t k = 0; k < sorted.size(); ++k) {
    REAL(all[17])[k] = static_cast<double>(sorted[k].first);
    for (int c = 0; c < 3; ++c) INTEGER(all[18])[3 * k + c] = sorted[k].second[c];
  }
  SEXP res = named_list(lnames, all, 19);
  UNPROTECT(19);
  return res;
}

// Composite log-likelihood of the state's pedigree at its error rates.
extern "C" SEXP dr_call_collapsed_loglik(SEXP data, SEXP state, SEXP per_locus_s) {
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 1));
  guarded_entry([&] {
    MarkerData m = read_markers(data);
    ParentageData p = read_model(data);
    const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
    const int ncn = error_count(data, m.nloci, per_locus);
    ChainState s = read_state(state, p, ncn, p.nusd + p.nuss);
    REAL(out)[0] = collapsed_loglik(m, p, scalar_int(data, "ncat"), per_locus, s);
  });
  UNPROTECT(1);
  return out;
}

// Error rates that maximise the composite likelihood of the state's
// pedigree: c(E1, E2); `fit` says which of the two are searched, in the
// interval `range`.
extern "C" SEXP dr_call_collapsed_rate_mode(SEXP data, SEXP state, SEXP per_locus_s, SEXP fit,
                                       SEXP range) {
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 2));
  guarded_entry([&] {
    if (TYPEOF(fit) != LGLSXP || XLENGTH(fit) != 2 || TYPEOF(range) != REALSXP ||
        XLENGTH(range) != 2 || !(REAL(range)[0] > 0 && REAL(range)[0] < REAL(range)[1] &&
                                 REAL(range)[1] <= 1))
      throw dr_error("fit must be 2 logicals and range 2 increasing rates in (0, 1]");
    MarkerData m = read_markers(data);
    ParentageData p = read_model(data);
    const bool per_locus = Rf_asLogical(per_locus_s) == TRUE;
    const int ncn = error_count(data, m.nloci, per_locus);
    ChainState s = read_state(state, p, ncn, p.nusd + p.nuss);
    const RateMode r = collapsed_rate_mode(m, p, scalar_int(data, "ncat"), per_locus, s,
                                           LOGICAL(fit)[0] == TRUE, LOGICAL(fit)[1] == TRUE,
                                           REAL(range)[0], REAL(range)[1]);
    REAL(out)[0] = r.E1;
    REAL(out)[1] = r.E2;
  });
  UNPROTECT(1);
  return out;
}
