// The prior of the latent-parent pedigree: each offspring's candidates and
// latent parents weighed by the covariate model, and the numbers of
// unsampled parents (us) summed out of the reassignments, then drawn.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/rng.h"
#include "collapsed/latent_math.h"
#include "collapsed/latent_parents.h"

using namespace latent_math;

// Log prior of each genotyped candidate of offspring i in `role` and of one
// unsampled individual, at coefficients beta (model positions) and U
// unsampled parents of its category (see the header).
void LatentPedigree::role_priors(int role, int i, const std::vector<double>& beta, double U,
                                 std::vector<double>& cand_lp, double& unsampled_lp) const {
  const int nc = ncand_[role][i];
  const bool slot = slot_[role][i];
  const int nt = role == 0 ? md_.ntdam[i] : md_.ntsire[i];
  const int N = slot ? nt - 1 : nt;
  const int nus_cols = md_.npar[role == 0 ? 0 : 2], ns_cols = md_.npar[role == 0 ? 1 : 3];
  cand_lp.resize(nc);
  unsampled_lp = kNegInf;
  if (nus_cols + ns_cols == 0) {
    const double lp = -std::log(N + (slot ? U : 0.0));
    std::fill(cand_lp.begin(), cand_lp.end(), lp);
    if (slot) unsampled_lp = lp;
    return;
  }
  const int coef0 = role == 0 ? 0 : md_.npar[0] + md_.npar[1];
  const double* Xus = md_.X[role == 0 ? 0 : 1];
  const double* Xs = md_.X[role == 0 ? 3 : 4];
  const int row0 = design_off_[role][i];
  std::vector<double> pred(nt);
  for (int r = 0; r < nt; ++r) {
    double acc = 0.0;
    for (int b = 0; b < nus_cols; ++b)
      acc += Xus[static_cast<size_t>(row0 + r) * nus_cols + b] * beta[coef0 + b];
    for (int b = 0; b < ns_cols; ++b)
      acc += Xs[static_cast<size_t>(row0 + r) * ns_cols + b] * beta[coef0 + nus_cols + b];
    pred[r] = acc;
  }
  const int srow = slot ? nc : -1;  // the slot's design row
  std::vector<double> others;
  for (int r = 0; r < nt; ++r)
    if (r != srow) others.push_back(pred[r]);
  if (nus_cols > 0 && slot) {
    // the slot's covariate is unknown: an unsampled individual has 1/(N+U),
    // the candidates share N/(N+U) by their weights
    const double Sw = log_sum_exp(others.data(), static_cast<int>(others.size()));
    const double share = N > 0 ? std::log(static_cast<double>(N)) - std::log(N + U) : kNegInf;
    for (int j = 0; j < nc; ++j) cand_lp[j] = share + pred[j] - Sw;
    unsampled_lp = -std::log(N + U);
    return;
  }
  if (slot) others.push_back(pred[srow] + (U > 0 ? std::log(U) : kNegInf));
  const double den = log_sum_exp(others.data(), static_cast<int>(others.size()));
  for (int j = 0; j < nc; ++j) cand_lp[j] = pred[j] - den;
  if (slot) unsampled_lp = pred[srow] - den;
}

double LatentPedigree::prior(const std::vector<double>& beta,
                             const std::vector<double>& us) const {
  double lp = 0.0;
  std::vector<double> cand_lp;
  double un_lp;
  for (int r = 0; r < 2; ++r) {
    const int usoff = r == 0 ? 0 : md_.nusd;
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    for (int c = 0; c < nus; ++c) {
      const double U = us[usoff + c];
      const int K = occupied_[r][c];
      // whole numbers of at least the occupied latent parents (and 1: a
      // probability 1 / (N + U) above 1 is no probability)
      if (!(U >= K && U >= 1) || U != std::floor(U)) return kNegInf;
      lp += std::lgamma(U + 1) - std::lgamma(U - K + 1);
    }
    for (int i = 0; i < md_.noff; ++i) {
      const bool slot = slot_[r][i];
      const double U = slot ? us[usoff + cat_[r][i]] : 0.0;
      role_priors(r, i, beta, U, cand_lp, un_lp);
      const int p = (*parent_[r])[md_.offid[i]];
      lp += p >= md_.nind ? un_lp : cand_lp[position(r, i, p)];
    }
  }
  return lp;
}

// The offspring's prior weights without the normaliser that holds the
// unsampled number (which every option of an offspring shares).
void LatentPedigree::role_numerators(int role, int i, const std::vector<double>& beta,
                                     std::vector<double>& cand_lp, double& unsampled_lp) const {
  const int nc = ncand_[role][i];
  const bool slot = slot_[role][i];
  const int nus_cols = md_.npar[role == 0 ? 0 : 2], ns_cols = md_.npar[role == 0 ? 1 : 3];
  if (nus_cols + ns_cols == 0 || !slot) {
    // without a slot the normaliser holds no unsampled number
    role_priors(role, i, beta, 0.0, cand_lp, unsampled_lp);
    if (slot) std::fill(cand_lp.begin(), cand_lp.end(), 0.0), unsampled_lp = 0.0;
    return;
  }
  // log prior at U = 1 plus the normaliser at U = 1 gives the numerator
  role_priors(role, i, beta, 1.0, cand_lp, unsampled_lp);
  const double norm = log_normaliser(role, i, beta, 1.0);
  for (int j = 0; j < nc; ++j) cand_lp[j] += norm;
  unsampled_lp += norm;
}

// log of offspring i's normaliser at U unsampled parents: the factor by
// which every one of its options' prior weights is divided.
double LatentPedigree::log_normaliser(int role, int i, const std::vector<double>& beta,
                                      double U) const {
  const bool slot = slot_[role][i];
  if (!slot) return 0.0;
  const int nt = role == 0 ? md_.ntdam[i] : md_.ntsire[i];
  const int N = nt - 1;
  const int nus_cols = md_.npar[role == 0 ? 0 : 2], ns_cols = md_.npar[role == 0 ? 1 : 3];
  if (nus_cols + ns_cols == 0 || nus_cols > 0) return std::log(N + U);
  std::vector<double> cand_lp;
  double un_lp;
  role_priors(role, i, beta, U, cand_lp, un_lp);
  // unsampled_lp = pred_slot - log den
  const int coef0 = role == 0 ? 0 : md_.npar[0] + md_.npar[1];
  const double* Xs = md_.X[role == 0 ? 3 : 4];
  const int row = design_off_[role][i] + ncand_[role][i];
  double pred = 0.0;
  for (int b = 0; b < ns_cols; ++b)
    pred += Xs[static_cast<size_t>(row) * ns_cols + b] * beta[coef0 + nus_cols + b];
  return pred - un_lp;
}

// log W(U) of every role and category at coefficients beta.
void LatentPedigree::prepare_us(const std::vector<double>& beta) {
  if (W_ready_ && beta == beta_W_) return;
  // the normalisers hold the coefficients only through covariates whose
  // value for the unsampled parents is given (s block without a us block)
  const bool on_beta = (md_.npar[1] > 0 && md_.npar[0] == 0) ||
                       (md_.npar[3] > 0 && md_.npar[2] == 0);
  if (W_ready_ && !on_beta) return;
  beta_W_ = beta;
  W_ready_ = true;
  int Umax = 100;
  for (int r = 0; r < 2; ++r) {
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int off = r == 0 ? 0 : md_.nusd;
    logW_[r].assign(nus, std::vector<double>());
    logM_[r].assign(nus, std::map<int, double>());
    const int nus_cols = md_.npar[r == 0 ? 0 : 2], ns_cols = md_.npar[r == 0 ? 1 : 3];
    const bool plain = nus_cols + ns_cols == 0 || nus_cols > 0;
    for (int c = 0; c < nus; ++c) {
      int n = 0;
      std::map<int, int> by_N;  // offspring by number of sampled candidates
      for (int i = 0; i < md_.noff; ++i)
        if (slot_[r][i] && cat_[r][i] == c) {
          ++n;
          by_N[(r == 0 ? md_.ntdam[i] : md_.ntsire[i]) - 1] += 1;
        }
      // the prior's mass beyond a few standard deviations, or a flat prior
      // bounded at ten times the offspring
      int top = 10 * n + 100;
      if (!us_mu_.empty())
        top = static_cast<int>(std::min(1e5, std::max<double>(2.0 * n + 50,
                                        std::exp(us_mu_[off + c] + 5 * us_sigma_[off + c]))));
      Umax = std::max(Umax, top);
      std::vector<double>& W = logW_[r][c];
      W.assign(top + 1, 0.0);
      W[0] = kNegInf;
      for (int U = 1; U <= top; ++U) {
        if (!us_mu_.empty()) {
          const double z = (std::log(U) - us_mu_[off + c]) / us_sigma_[off + c];
          W[U] = -std::log(static_cast<double>(U)) - std::log(us_sigma_[off + c]) - 0.5 * z * z;
        }
      }
      if (plain) {
        for (const auto& kv : by_N)
          for (int U = 1; U <= top; ++U)
            W[U] -= kv.second * std::log(static_cast<double>(kv.first + U));
      } else {
        // log normaliser(U) = ps + log(a + U): ps the slot's predictor, a
        // the candidates' summed weight over the slot's
        const int coef0 = r == 0 ? 0 : md_.npar[0] + md_.npar[1];
        const double* Xs = md_.X[r == 0 ? 3 : 4];
        for (int i = 0; i < md_.noff; ++i) {
          if (!slot_[r][i] || cat_[r][i] != c) continue;
          const int row = design_off_[r][i] + ncand_[r][i];
          double ps = 0.0;
          for (int b = 0; b < ns_cols; ++b)
            ps += Xs[static_cast<size_t>(row) * ns_cols + b] * beta[coef0 + nus_cols + b];
          const double d1 = log_normaliser(r, i, beta, 1.0) - ps;  // log(a + 1)
          const double la = d1 + std::log1p(-std::exp(-d1));       // log a
          for (int U = 1; U <= top; ++U) {
            const double lu = std::log(static_cast<double>(U));
            const double mx = std::max(la, lu);
            W[U] -= ps + mx + std::log(std::exp(la - mx) + std::exp(lu - mx));
          }
        }
      }
    }
  }
  if (static_cast<int>(lgam_.size()) < Umax + 1) {
    lgam_.resize(Umax + 1);
    for (int U = 0; U <= Umax; ++U) lgam_[U] = std::lgamma(U + 1.0);
  }
}

double LatentPedigree::logM(int role, int c, int K) {
  auto& cache = logM_[role][c];
  auto it = cache.find(K);
  if (it != cache.end()) return it->second;
  const std::vector<double>& W = logW_[role][c];
  const int top = static_cast<int>(W.size()) - 1;
  double mx = kNegInf;
  for (int U = std::max(K, 1); U <= top; ++U) mx = std::max(mx, W[U] + lgam_[U] - lgam_[U - K]);
  double acc = 0.0;
  if (std::isfinite(mx))
    for (int U = std::max(K, 1); U <= top; ++U) acc += std::exp(W[U] + lgam_[U] - lgam_[U - K] - mx);
  const double v = std::isfinite(mx) ? mx + std::log(acc) : kNegInf;
  cache[K] = v;
  return v;
}

void LatentPedigree::draw_us(const std::vector<double>& beta, std::vector<double>& us) {
  prepare_us(beta);
  for (int r = 0; r < 2; ++r) {
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int off = r == 0 ? 0 : md_.nusd;
    for (int c = 0; c < nus; ++c) {
      const std::vector<double>& W = logW_[r][c];
      const int K = occupied_[r][c];
      const int lo = std::max(K, 1), top = static_cast<int>(W.size()) - 1;
      if (lo > top) throw dr_error("more latent parents than the bound of the unsampled number");
      lw_.assign(top - lo + 1, kNegInf);
      for (int U = lo; U <= top; ++U) lw_[U - lo] = W[U] + lgam_[U] - lgam_[U - K];
      us[off + c] = lo + draw_log(lw_);
    }
  }
}

bool LatentPedigree::fit_us(std::vector<double>& us) const {
  bool moved = false;
  for (int r = 0; r < 2; ++r) {
    const int nus = r == 0 ? md_.nusd : md_.nuss;
    const int off = r == 0 ? 0 : md_.nusd;
    for (int c = 0; c < nus; ++c) {
      // whole numbers, at least the occupied latent parents and 1
      const double u = std::max({std::ceil(us[off + c] - 1e-9),
                                 static_cast<double>(occupied_[r][c]), 1.0});
      if (u != us[off + c]) {
        us[off + c] = u;
        moved = true;
      }
    }
  }
  return moved;
}
