#include "model/pedigree_sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/candidate_lists.h"
#include "base/errors.h"
#include "model/pedigree_model.h"
#include "model/product_weights.h"
#include "base/random_variates.h"
#include "base/rng.h"

using MATLIB::Matrix;

namespace {

double max_of(const double* x, int n) {
  double mx = x[0];
  for (int k = 1; k < n; ++k)
    if (x[k] > mx) mx = x[k];
  return mx;
}

// Weight of the unsampled slot drawn from the N sampled weights' mean and
// variance: the mean weight of U unsampled parents, whose variance is
// var * (N + U) / (N * U). The slot is weighted by U later on, so a count of
// 0 (no unsampled parents), or one that is not a finite positive number,
// gets the mean without a draw instead of an infinite or NaN deviation; a
// draw below 0 becomes 1e-300 so that its logarithm is finite.
double draw_slot_weight(double mean, double var, int N, double U) {
  if (!(U > 0.0) || !std::isfinite(U)) return mean;
  const double n = N + U;
  const double draw = rng::norm(mean, std::sqrt(var * n / (N * (n - N))));
  return draw < 0.0 ? 1e-300 : draw;
}

// Number of unsampled parents the slot stands for in the imputation. With no
// unsampled category of that sex the slot is one hypothetical parent.
double imputation_count(const Matrix<double>& us, int offset, int ncat, const int* cat, int i,
                        const char* who) {
  if (ncat <= 0) return 1.0;
  return pedigree_model::unsampled_count(us, offset, ncat, cat, i, who);
}

// Largest of n values, entry `skip` left out (n >= 2).
double max_without(const double* x, int n, int skip) {
  double mx = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < n; ++k)
    if (k != skip && x[k] > mx) mx = x[k];
  return mx;
}

// us part of a dam (or sire) predictor over its nt design rows, on the log
// scale in tmp, with the unsampled slot's weight replaced by a draw around
// the mean weight of the other rows. w is scratch of nt entries.
// The largest sampled row, not the slot's placeholder row, is scaled to
// exp(100): the slot's row is replaced anyway, and when its placeholder
// predictor is far above the sampled ones (a covariate in large units) a
// shift by it would round every sampled weight to 0 and the slot's weight
// with them. The slot's draw scales with the shift, so this changes only
// rounding. The mean and variance of the sampled rows are taken over those
// rows alone (the slot entry, which would hold their mean, adds nothing).
void impute_single_slot(const Matrix<double>& X, const double* coef, int np, int nt, int slot,
                        double U, double* tmp, double* w) {
  pedigree_model::product(X, coef, np, nt, tmp);
  const int N = nt - 1;
  // With no other row there is nothing to impute from: the slot keeps the
  // weight of its own design row.
  const double shift = (N == 0 ? tmp[0] : max_without(tmp, nt, slot)) - 100;
  for (int r = 0; r < nt; ++r) tmp[r] = tmp[r] - shift;
  if (N == 0) {
    w[0] = std::exp(tmp[0]);
    return;
  }
  double sum = 0.0;
  for (int r = 0; r < nt; ++r) {
    if (r == slot) continue;
    w[r] = std::exp(tmp[r]);
    sum += w[r];
  }
  const double tot_mean = sum / N;
  // sample variance of all nt weights with the slot holding the mean
  double S_vec = 0.0;
  for (int r = 0; r < nt; ++r) {
    if (r == slot) continue;
    const double dev = tot_mean - w[r];
    S_vec += dev * dev / N;
  }
  w[slot] = draw_slot_weight(tot_mean, S_vec, N, U);
  tmp[slot] = std::log(w[slot]);
}

// Imputes entry `slot` of each of `nlines` lines of `len` log weights in tmp
// (entry j of line l at l*line_stride + j*entry_stride) from the line's other
// entries, writing the drawn weight's logarithm into tmp. Each line is put
// on the linear scale with its own largest entry at exp(100), and the draw
// is shifted back: a line whose entries all lie far below those of another
// line keeps positive weights.
void impute_slot_line(double* tmp, int nlines, int len, int slot, long long line_stride,
                      long long entry_stride, double U) {
  const int N = len - 1;
  if (N == 0) return;  // nothing to impute from: the slot keeps its own weight
  for (int l = 0; l < nlines; ++l) {
    const double* line = tmp + l * line_stride;
    double mx = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < len; ++j)
      if (j != slot && line[j * entry_stride] > mx) mx = line[j * entry_stride];
    const double shift = mx - 100;
    double sum = 0.0, sumsq = 0.0;
    for (int j = 0; j < len; ++j) {
      if (j == slot) continue;
      const double x = std::exp(line[j * entry_stride] - shift);
      sum += x;
      sumsq += x * x;
    }
    const double mean = sum / N;
    // equal entries can leave a rounding residue below 0
    double var = sumsq / N - mean * mean;
    if (var < 0.0) var = 0.0;
    const long long at = l * line_stride + slot * entry_stride;
    tmp[at] = std::log(draw_slot_weight(mean, var, N, U)) + shift;
  }
}

// Log weight of every pair into lw: dam-sire predictor, dam predictor, sire
// predictor and genetic likelihood, added in that order; then the weights,
// the largest exp(650).
void log_weights(const double* g, int nd, int ns, int nts, bool damV, bool sireV, bool joint,
                 const pedigree_model::CovariateCounts& cov, const double* Dpreds,
                 const double* Spreds, const double* DSpred_tmp, const double* xdss,
                 const double* betaDSs, double* lw) {
  for (int d = 0; d < nd; ++d) {
    const double Dd = damV ? Dpreds[d] : 0.0;
    for (int s = 0; s < ns; ++s) {
      const int k = d * ns + s;
      double x;
      if (joint) {
        const int r = d * nts + s;
        if (cov.pair_s > 0) {
          const double* xr = xdss + static_cast<long long>(r) * cov.pair_s;
          double acc = 0.0;
          for (int b = 0; b < cov.pair_s; ++b) acc += xr[b] * betaDSs[b];
          x = acc;
          if (cov.pair_us > 0) x += DSpred_tmp[r];
        } else {
          x = DSpred_tmp[r];
        }
        if (damV) x += Dd;
        if (sireV) x += Spreds[s];
        x += std::log(g[k]);
      } else if (damV || sireV) {
        if (damV) {
          x = Dd;
          if (sireV) x += Spreds[s];
        } else {
          x = Spreds[s];
        }
        x += std::log(g[k]);
      } else {
        x = std::log(g[k]);
      }
      lw[k] = x;
    }
  }
  const int npairs = nd * ns;
  const double shift = max_of(lw, npairs) - 650;
  for (int k = 0; k < npairs; ++k) lw[k] = std::exp(lw[k] - shift);
}

// The largest per-offspring sizes the sampler's buffers need, after checking
// that every offspring's lists, pair rows and design rows agree. Design rows
// are read only where covariates exist.
struct LargestSizes {
  int nd = 1, ns = 1;  // dam and sire design rows
  int d = 1, s = 1;    // candidate dams and sires
  long long rows = 1, pairs = 1;
};

LargestSizes largest_sizes(const CandidateLists& cand, const int* ntdam, const int* ntsire,
                           const Matrix<double>* X_design_G,
                           const pedigree_model::CovariateCounts& cov) {
  const int* ndam = cand.ndam;
  const int* nsire = cand.nsire;
  const bool joint = cov.pair() > 0;
  const bool dam_rows = cov.dam() > 0 || joint, sire_rows = cov.sire() > 0 || joint;
  LargestSizes big;
  for (int i = 0; i < cand.noff; ++i) {
    if (ndam[i] < 1 || nsire[i] < 1 || (dam_rows && ntdam[i] < ndam[i]) ||
        (sire_rows && ntsire[i] < nsire[i]))
      throw dr_error("offspring " + std::to_string(i + 1) +
                     " needs at least one candidate dam and sire and at least as many design "
                     "rows as candidates");
    const long long np = static_cast<long long>(ndam[i]) * nsire[i];
    if (X_design_G[i].size() < np || cand.Dams_vec[i].size() < ndam[i] ||
        cand.Sires_vec[i].size() < nsire[i])
      throw dr_error("the candidate data of offspring " + std::to_string(i + 1) +
                     " do not cover its " + std::to_string(np) + " candidate pairs");
    big.d = std::max(big.d, ndam[i]);
    big.s = std::max(big.s, nsire[i]);
    big.pairs = std::max(big.pairs, np);
    if (cov.dam_us > 0 || joint) big.nd = std::max(big.nd, ntdam[i]);
    if (cov.sire_us > 0 || joint) big.ns = std::max(big.ns, ntsire[i]);
    if (joint) big.rows = std::max(big.rows, static_cast<long long>(ntdam[i]) * ntsire[i]);
  }
  if (big.rows > std::numeric_limits<int>::max())
    throw dr_error("too many dam-sire design rows for one offspring");
  return big;
}

// Working vectors of the sampler, sized from the largest offspring and
// reused by every offspring: the us parts of the dam, sire and pair
// predictors on the log scale (*_tmp) and, for dams and sires, on the linear
// scale while the slot is imputed; the complete dam and sire predictors over
// the candidates; the pair weights; the product form's factors and row sums.
struct SamplerBuffers {
  std::vector<double> Dpred_tmp, Dpred, Spred_tmp, Spred, DSpred_tmp, Dpreds, Spreds, DSpreds;
  std::vector<double> rowf, colf, rowsum;

  SamplerBuffers(const pedigree_model::CovariateCounts& cov, const LargestSizes& big)
      : Dpred_tmp(cov.dam_us > 0 ? big.nd : 0), Dpred(Dpred_tmp.size()),
        Spred_tmp(cov.sire_us > 0 ? big.ns : 0), Spred(Spred_tmp.size()),
        DSpred_tmp(cov.pair_us > 0 ? big.rows : 0), Dpreds(cov.dam() > 0 ? big.d : 0),
        Spreds(cov.sire() > 0 ? big.s : 0), DSpreds(big.pairs), rowf(big.d), colf(big.s),
        rowsum(big.d) {}
};

// Coefficient blocks in beta's order, pointing into one working vector.
struct CoefficientBlocks {
  const double *dam_us, *dam_s, *sire_us, *sire_s, *pair_us, *pair_s;
  CoefficientBlocks(const double* coef, const pedigree_model::CovariateCounts& cov)
      : dam_us(coef), dam_s(dam_us + cov.dam_us), sire_us(dam_s + cov.dam_s),
        sire_s(sire_us + cov.sire_us), pair_us(sire_s + cov.sire_s),
        pair_s(pair_us + cov.pair_us) {}
};

// The us parts of offspring i's predictors with their unsampled slots
// imputed; normal draws in this order: dam slot, sire slot, the
// unsampled-dam row of the pair block, then its unsampled-sire column.
void impute_us_parts(const pedigree_model::ParentageModel& m, int i, const CoefficientBlocks& b,
                     const Matrix<double>& us, SamplerBuffers& w) {
  using pedigree_model::check_design;
  const pedigree_model::CovariateCounts& cov = m.cov;
  const pedigree_model::UnsampledCategories& cat = m.unsampled;
  const int ntd = m.ntdam[i], nts = m.ntsire[i];
  const int ud = m.cand.ndam[i] - 1, usl = m.cand.nsire[i] - 1;
  if (cov.dam_us != 0) {
    check_design(m.X.dam_us[i], ntd, cov.dam_us, i, "X_design_betaDus");
    const double Ud = imputation_count(us, 0, cat.nusd, cat.usdamcat, i, "dam");
    impute_single_slot(m.X.dam_us[i], b.dam_us, cov.dam_us, ntd, ud, Ud, w.Dpred_tmp.data(),
                       w.Dpred.data());
  }
  if (cov.sire_us != 0) {
    check_design(m.X.sire_us[i], nts, cov.sire_us, i, "X_design_betaSus");
    const double Us = imputation_count(us, cat.nusd, cat.nuss, cat.ussirecat, i, "sire");
    impute_single_slot(m.X.sire_us[i], b.sire_us, cov.sire_us, nts, usl, Us,
                       w.Spred_tmp.data(), w.Spred.data());
  }
  if (cov.pair_us != 0) {
    const int nrows = ntd * nts;
    check_design(m.X.pair_us[i], nrows, cov.pair_us, i, "X_design_betaDSus");
    double* tmp = w.DSpred_tmp.data();
    pedigree_model::product(m.X.pair_us[i], b.pair_us, cov.pair_us, nrows, tmp);
    const double shift = max_of(tmp, nrows) - 100;
    for (int r = 0; r < nrows; ++r) tmp[r] = tmp[r] - shift;
    // the unsampled-dam row, column by column, from the sampled dams
    if (m.DSuu[0] == 1)
      impute_slot_line(tmp, nts, ntd, ud, 1, nts,
                       imputation_count(us, 0, cat.nusd, cat.usdamcat, i, "dam"));
    // then the unsampled-sire column, row by row (the dam row included)
    if (m.DSuu[1] == 1)
      impute_slot_line(tmp, ntd, nts, usl, nts, 1,
                       imputation_count(us, cat.nusd, cat.nuss, cat.ussirecat, i, "sire"));
  }
}

// Complete dam (or sire) predictor over the n candidates into out: the s
// block's product plus the us part, or the us part alone.
void complete_predictor(const Matrix<double>& Xs, const double* coef_s, int ns_cols, int nus_cols,
                        int nt, int n, int i, const char* s_name, const double* us_part,
                        double* out) {
  if (ns_cols > 0) {
    pedigree_model::check_design(Xs, nt, ns_cols, i, s_name);
    pedigree_model::product(Xs, coef_s, ns_cols, n, out);
    if (nus_cols > 0)
      for (int k = 0; k < n; ++k) out[k] += us_part[k];
  } else {
    std::copy(us_part, us_part + n, out);
  }
}

// Offspring i's pair, drawn from the weights of every candidate pair: by the
// product form when it applies, else from the log weights with each
// unsampled slot standing for Us (Ud) parents and the corner for both.
// Returns the pair index (dam-major), or -1 when no pair has weight.
int draw_pair(const pedigree_model::ParentageModel& m, int i, const Matrix<double>& XG,
              const CoefficientBlocks& b, const Matrix<double>& us, SamplerBuffers& w) {
  const pedigree_model::CovariateCounts& cov = m.cov;
  const pedigree_model::UnsampledCategories& cat = m.unsampled;
  const bool damV = cov.dam() > 0, sireV = cov.sire() > 0, joint = cov.pair() > 0;
  const int nd = m.cand.ndam[i], ns = m.cand.nsire[i];
  const int ud = nd - 1, usl = ns - 1;
  const int npairs = nd * ns;
  const double* g = XG.data();
  const bool product_form = !joint && npairs >= kProductPairs;
  // slot counts: the sire's first, as the log form reads them
  const double Us_w = product_form && cat.nuss > 0 ? cat.sires(us, i) : 1.0;
  const double Ud_w = product_form && cat.nusd > 0 ? cat.dams(us, i) : 1.0;
  // with only us-block covariates the imputation's weights are the factors
  const double* Dlin = cov.dam_us > 0 && cov.dam_s == 0 ? w.Dpred.data() : nullptr;
  const double* Slin = cov.sire_us > 0 && cov.sire_s == 0 ? w.Spred.data() : nullptr;
  double p_tot = 0.0;
  if (product_form && product_weights(g, nd, ns, damV ? w.Dpreds.data() : nullptr, Dlin,
                                      sireV ? w.Spreds.data() : nullptr, Slin, Us_w, Ud_w,
                                      w.rowf.data(), w.colf.data(), w.rowsum.data(), &p_tot))
    return product_draw(g, nd, ns, w.rowf.data(), w.colf.data(), w.rowsum.data(), p_tot);
  double* lw = w.DSpreds.data();
  log_weights(g, nd, ns, m.ntsire[i], damV, sireV, joint, cov, w.Dpreds.data(), w.Spreds.data(),
              w.DSpred_tmp.data(), joint && cov.pair_s > 0 ? m.X.pair_s[i].data() : nullptr,
              b.pair_s, lw);
  if (cat.nuss > 0) {
    const double Us = cat.sires(us, i);
    for (int d = 0; d < nd; ++d) lw[d * ns + usl] *= Us;
  }
  if (cat.nusd > 0) {
    const double Ud = cat.dams(us, i);
    for (int s = 0; s < ns; ++s) lw[ud * ns + s] *= Ud;
  }
  return draws::categorical(lw, npairs);
}

}  // namespace

void sample_pairs(const pedigree_model::ParentageModel& model, Matrix<double>* X_design_G, int* dam,
           int* sire, const Matrix<double>& beta, const Matrix<double>& us) {
  using namespace pedigree_model;
  const CovariateCounts& cov = model.cov;
  const CandidateLists& cand = model.cand;
  const int noff = cand.noff;
  if (noff <= 0) return;
  check_beta(beta, cov);
  check_merge(noff, cov, model.merge);

  const int ncoef = cov.total();
  // Working coefficients in beta's block order: beta plus the current
  // offspring's merge offsets (a dam or sire coefficient v is coef[v]).
  std::vector<double> coef(beta.data(), beta.data() + ncoef);
  const CoefficientBlocks b(coef.data(), cov);
  SamplerBuffers w(cov, largest_sizes(cand, model.ntdam, model.ntsire, X_design_G, cov));

  for (int i = 0; i < noff; ++i) {
    const int nd = cand.ndam[i], ns = cand.nsire[i];
    if (model.merge.n > 0) {
      std::copy(beta.data(), beta.data() + ncoef, coef.begin());
      apply_merge_offsets(coef.data(), i, cov, model.merge, model.unsampled, us);
    }
    impute_us_parts(model, i, b, us, w);
    if (cov.dam() > 0)
      complete_predictor(model.X.dam_s[i], b.dam_s, cov.dam_s, cov.dam_us, model.ntdam[i], nd, i,
                         "X_design_betaDs", w.Dpred_tmp.data(), w.Dpreds.data());
    if (cov.sire() > 0)
      complete_predictor(model.X.sire_s[i], b.sire_s, cov.sire_s, cov.sire_us, model.ntsire[i],
                         ns, i, "X_design_betaSs", w.Spred_tmp.data(), w.Spreds.data());
    if (cov.pair() > 0 && cov.pair_s > 0)
      check_design(model.X.pair_s[i], model.ntdam[i] * model.ntsire[i], cov.pair_s, i,
                   "X_design_betaDSs");
    const int newpar = draw_pair(model, i, X_design_G[i], b, us, w);
    if (newpar < 0)
      throw dr_error("no candidate pair is compatible with the data of offspring " +
                     std::to_string(i + 1) + " (individual " + std::to_string(cand.offid[i] + 1) +
                     ")");
    const int new_dam_pos = newpar / ns;
    dam[cand.offid[i]] = cand.Dams_vec[i][new_dam_pos];
    sire[cand.offid[i]] = cand.Sires_vec[i][newpar - new_dam_pos * ns];
  }
}
