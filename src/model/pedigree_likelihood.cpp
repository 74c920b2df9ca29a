#include "model/pedigree_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "model/pedigree_model.h"
#include "model/unpack.h"

using MATLIB::Matrix;

namespace {

// exp(x - shift) in place over w[0..n-1] with shift = max - top, so that
// the largest weight becomes exp(top) and sums neither overflow nor lose the
// leading candidates; returns the shift. Entries for which skip(k) is true
// neither set the maximum nor are exponentiated.
template <class Skip>
double shift_exp(double* w, int n, double top, Skip skip) {
  double mx = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < n; ++k)
    if (!skip(k) && w[k] > mx) mx = w[k];
  const double shift = mx - top;
  for (int k = 0; k < n; ++k)
    if (!skip(k)) w[k] = std::exp(w[k] - shift);
  return shift;
}

double sum_of(const double* w, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += w[k];
  return s;
}

// Log-probability of the current candidate `cur` under one separate
// (dam-only or sire-only) model with predictors w over nt rows, slot `slot`;
// writes ratio_i. us_covariates: the model has us-block covariates; nus: the
// number of unsampled categories of this sex; U: their number for this
// offspring (read only when nus > 0). The current candidate's log weight is
// its predictor minus the shift rather than the logarithm of its weight,
// which a predictor far below the largest would round to log(0).
double separate_term(double* w, int nt, int cur, int slot, bool us_covariates, int nus, double U,
                     double& ratio_i) {
  const double pred_cur = w[cur];
  if (!us_covariates) {
    const double num = pred_cur - shift_exp(w, nt, 500.0, [](int) { return false; });
    const double den = sum_of(w, nt);
    const double e = w[slot];
    if (nus > 0) {
      // Mean weight of the sampled rows over the slot weight. With no
      // sampled row there is nothing to compare: 1, so that the
      // unsampled-parent term it scales is log(U/U) = 0 instead of NaN.
      const int nsampled = nt - 1;
      ratio_i = nsampled > 0 ? (den - e) / (e * nsampled) : 1.0;
      return num - std::log(den + e * (U - 1));
    }
    ratio_i = 1.0;
    return num - std::log(den);
  }
  ratio_i = 1.0;
  // With us-block covariates the slot is left out of the model; a current
  // parent in the slot contributes nothing. The slot's placeholder row
  // neither sets the shift nor enters the sum.
  if (cur == slot) return 0.0;
  const auto is_slot = [slot](int k) { return k == slot; };
  const double num = pred_cur - shift_exp(w, nt, 500.0, is_slot);
  double den = 0.0;
  for (int k = 0; k < nt; ++k)
    if (k != slot) den += w[k];
  return num - std::log(den);
}

// Log-probability of the current pair k under the joint dam-sire model with
// predictors W over nd x ns pairs (dam-major). The unsampled dam row ud and
// sire column usl stand for Ud and Us unsampled parents of equal weight when
// there are unsampled parents of that sex (has_ud, has_us).
double joint_term(double* W, int nd, int ns, int k, int ud, int usl, bool has_ud, double Ud,
                  bool has_us, double Us) {
  const int npairs = nd * ns;
  const double num = W[k] - shift_exp(W, npairs, 500.0, [](int) { return false; });
  double den = sum_of(W, npairs);
  if (has_ud)
    for (int j = 0; j < ns; ++j) den += (Ud - 1) * W[ud * ns + j];
  if (has_us)
    for (int j = 0; j < nd; ++j) den += (Us - 1) * W[j * ns + usl];
  return num - std::log(den);
}

// The joint model with us-block covariates: the slots DSuu names are left
// out, both when both flags are set, else the dam row (DSuu[0]) or the sire
// column. They neither set the shift nor enter the sum, and an offspring
// whose current parent lies in one contributes nothing.
double joint_term_slots_left_out(double* W, int nd, int ns, int k, int ud, int usl,
                                 const int* DSuu) {
  const int npairs = nd * ns;
  const bool drop_dam = DSuu[0] == 1;
  const bool drop_sire = DSuu[0] != 1 || DSuu[1] == 1;
  const auto left_out = [=](int j) {
    return (drop_dam && j / ns == ud) || (drop_sire && j % ns == usl);
  };
  if (left_out(k)) return 0.0;
  const double num = W[k] - shift_exp(W, npairs, 500.0, left_out);
  double den = 0.0;
  for (int j = 0; j < npairs; ++j)
    if (!left_out(j)) den += W[j];
  return num - std::log(den);
}

// Largest design rows of one offspring, after checking every offspring's
// lists against its design rows.
struct DesignSizes {
  int nd = 1, ns = 1;
  long long pairs = 1;
};

DesignSizes design_sizes(const pedigree_model::ParentageModel& m, bool joint) {
  DesignSizes big;
  for (int i = 0; i < m.cand.noff; ++i) {
    if (m.cand.ndam[i] < 1 || m.cand.nsire[i] < 1 || m.ntdam[i] < m.cand.ndam[i] ||
        m.ntsire[i] < m.cand.nsire[i])
      throw dr_error("offspring " + std::to_string(i + 1) +
                     " needs at least one candidate dam and sire and at least as many design "
                     "rows as candidates");
    if (m.ntdam[i] > big.nd) big.nd = m.ntdam[i];
    if (m.ntsire[i] > big.ns) big.ns = m.ntsire[i];
    const long long np = static_cast<long long>(m.ntdam[i]) * m.ntsire[i];
    if (np > big.pairs) big.pairs = np;
  }
  if (joint && big.pairs > std::numeric_limits<int>::max())
    throw dr_error("too many dam-sire design rows for one offspring");
  return big;
}

// Dam (sire) predictors of offspring i over its nt design rows into out,
// from the us and s blocks and their coefficients (us block first).
void role_predictors(const Matrix<double>& Xus, int nus, const Matrix<double>& Xs, int ns,
                     const double* coef, int nt, int i, const char* us_name,
                     const char* s_name, double* out) {
  if (nus > 0) pedigree_model::check_design(Xus, nt, nus, i, us_name);
  if (ns > 0) pedigree_model::check_design(Xs, nt, ns, i, s_name);
  pedigree_model::product2(Xus, nus, Xs, ns, coef, nt, out);
}

// Joint dam-sire term of offspring i at pair k: the pair predictors plus
// the dam and sire predictors of each pair, normalised with the unsampled
// slots counted or left out.
double joint_contribution(const pedigree_model::ParentageModel& m, int i, const double* betaDS,
                          const double* Dpred, const double* Spred, double* W, int k,
                          const Matrix<double>& us) {
  const pedigree_model::CovariateCounts& cov = m.cov;
  const int nd = m.ntdam[i], ns = m.ntsire[i];
  const int ud = m.cand.ndam[i] - 1, usl = m.cand.nsire[i] - 1;
  const int npairs = nd * ns;
  role_predictors(m.X.pair_us[i], cov.pair_us, m.X.pair_s[i], cov.pair_s, betaDS, npairs, i,
                  "X_design_betaDSus", "X_design_betaDSs", W);
  for (int d2 = 0; d2 < nd; ++d2) {
    double* row = W + static_cast<long long>(d2) * ns;
    for (int s2 = 0; s2 < ns; ++s2) {
      if (Dpred) row[s2] += Dpred[d2];
      if (Spred) row[s2] += Spred[s2];
    }
  }
  if (cov.any_us()) return joint_term_slots_left_out(W, nd, ns, k, ud, usl, m.DSuu);
  const pedigree_model::UnsampledCategories& cat = m.unsampled;
  const double Ud = cat.nusd > 0 ? cat.dams(us, i) : 0.0;
  const double Us = cat.nuss > 0 ? cat.sires(us, i) : 0.0;
  return joint_term(W, nd, ns, k, ud, usl, cat.nusd > 0, Ud, cat.nuss > 0, Us);
}

}  // namespace

double parentage_loglik(const pedigree_model::ParentageModel& model, const int* dam, const int* sire,
             const Matrix<double>& beta, const Matrix<double>& us, Matrix<double>* ratio) {
  using namespace pedigree_model;
  const CovariateCounts& cov = model.cov;
  const UnsampledCategories& cat = model.unsampled;
  const int noff = model.cand.noff;
  if (noff <= 0) return 0.0;
  check_beta(beta, cov);
  check_merge(noff, cov, model.merge);

  const int nD = cov.dam(), nS = cov.sire(), nDS = cov.pair();
  const bool damV = nD > 0, sireV = nS > 0, damsireV = nDS > 0;
  const int ncoef = nD + nS + nDS;
  if (!damsireV && ((damV && ratio[0].size() < noff) || (sireV && ratio[1].size() < noff)))
    throw dr_error("ratio must hold one value per offspring");

  // Working coefficients: beta plus the current offspring's merge offsets.
  std::vector<double> coef(beta.data(), beta.data() + ncoef);
  const double* betaD = coef.data();
  const double* betaS = coef.data() + nD;
  const double* betaDS = coef.data() + nD + nS;

  const DesignSizes big = design_sizes(model, damsireV);
  std::vector<double> Dpred(damV ? big.nd : 0), Spred(sireV ? big.ns : 0),
      DSpred(damsireV ? big.pairs : 0);

  double total = 0.0;
  for (int i = 0; i < noff; ++i) {
    const int nd = model.ntdam[i], ns = model.ntsire[i];
    const int ud = model.cand.ndam[i] - 1, usl = model.cand.nsire[i] - 1;

    if (model.merge.n > 0) {
      std::copy(beta.data(), beta.data() + ncoef, coef.begin());
      apply_merge_offsets(coef.data(), i, cov, model.merge, cat, us);
    }
    if (damV)
      role_predictors(model.X.dam_us[i], cov.dam_us, model.X.dam_s[i], cov.dam_s, betaD, nd, i,
                      "X_design_betaDus", "X_design_betaDs", Dpred.data());
    if (sireV)
      role_predictors(model.X.sire_us[i], cov.sire_us, model.X.sire_s[i], cov.sire_s, betaS, ns,
                      i, "X_design_betaSus", "X_design_betaSs", Spred.data());

    const int offspring = model.cand.offid[i];
    const int d = candidate_position(model.Dams[i], dam[offspring]);
    const int s = candidate_position(model.Sires[i], sire[offspring]);
    if (d < 0 || d >= nd || s < 0 || s >= ns)
      throw dr_error("the parents of offspring " + std::to_string(i + 1) +
                     " are not among its candidates");

    double contribution = 0.0;
    if (damsireV) {
      contribution = joint_contribution(model, i, betaDS, damV ? Dpred.data() : nullptr,
                                        sireV ? Spred.data() : nullptr, DSpred.data(),
                                        d * ns + s, us);
    } else {
      if (sireV) {
        const double Us = cat.nuss > 0 ? cat.sires(us, i) : 0.0;
        contribution += separate_term(Spred.data(), ns, s, usl, cov.sire_us != 0, cat.nuss, Us,
                                      ratio[1][i]);
      }
      if (damV) {
        const double Ud = cat.nusd > 0 ? cat.dams(us, i) : 0.0;
        contribution += separate_term(Dpred.data(), nd, d, ud, cov.dam_us != 0, cat.nusd, Ud,
                                      ratio[0][i]);
      }
    }
    total += contribution;
  }
  return total;
}

double unsampled_loglik(int* offid, int noff, int nind, int* ntdam, int* ntsire, int* dam, int* sire,
             int nusd, int* usdamcat, int nuss, int* ussirecat, Matrix<double> us,
             Matrix<double>* ratio) {
  using pedigree_model::unsampled_count;
  double ll = 0.0;
  for (int i = 0; i < noff; ++i) {
    if (nusd > 0) {
      const int N = ntdam[i] - 1;
      const double U = unsampled_count(us, 0, nusd, usdamcat, i, "dam");
      if (dam[offid[i]] < nind) {
        ll -= std::log(N + U);
      } else {
        ll += ratio[0][i] * std::log(U);
        ll -= ratio[0][i] * std::log(N + U);
      }
    }
    if (nuss > 0) {
      const int N = ntsire[i] - 1;
      const double U = unsampled_count(us, nusd, nuss, ussirecat, i, "sire");
      if (sire[offid[i]] < nind) {
        ll -= std::log(N + U);
      } else {
        ll += ratio[1][i] * std::log(U);
        ll -= ratio[1][i] * std::log(N + U);
      }
    }
  }
  return ll;
}

double mvnorm_log_density(Matrix<double> beta, int nbeta, Matrix<double> mu, double log_sum_ev,
                Matrix<double> inv_sigma) {
  const double c = nbeta * 1.8378770664093453 + log_sum_ev;  // log(2 pi) per dimension
  const Matrix<double> dev = beta - mu;
  const Matrix<double> q = MATLIB::t(dev) * inv_sigma * dev;
  return -(c + q[0]) / 2;
}
