// Pair likelihoods of panels with many loci.
//
// An offspring's pair rows are products over loci; with a thousand SNPs or
// more they fall below the smallest double and the pedigree sampler would be
// left without a drawable pair. The sampler only needs each offspring's rows
// up to a common factor, so after the design matrix is built the rows of an
// offspring whose largest value fell below a floor are rebuilt locus by
// locus and multiplied by a power of two whenever their largest value would
// drop below the floor. Multiplying by a power of two is exact, so a rebuilt
// row equals the plain product times 2^exponent wherever the plain product
// did not underflow; rows that stay above the floor are left exactly as
// built, so draws there are unchanged.
//
// Each locus factor comes from the design-matrix function itself, called for
// one locus, and is multiplied into the row in locus order, as the full
// build does.
//
// Scores need more: the log-likelihood of every pair, not only of the pairs
// near each offspring's best (with 2000 SNPs most pairs lie more than 2^-1074
// below it, where a rescaled row holds 0). cervus_pair_loglik therefore sums
// logarithms of partial products over blocks of loci, redoing a block one
// locus at a time when a product comes near the bottom of the double range.
#ifndef DEREDOV_PAIR_SCALE_H
#define DEREDOV_PAIR_SCALE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/markers.h"
#include "matrixlib/matrix.h"
#include "pairs/mendelian_pairs.h"
#include "pairs/observed_pairs.h"

// Rows whose largest value is at least this are never rescaled. Far enough
// above the smallest normal double (2^-1022) that one more locus factor
// cannot take a row's largest value out of the normal range.
constexpr double kPairScaleFloor = 0x1p-600;

// Row pointers that make locus l the first locus of every individual's
// genotype row (step codes per locus), so that a design-matrix function
// called for n loci reads loci l .. l + n - 1.
inline void shift_rows(int** G, int nind, int step, int l, std::vector<int*>& out) {
  out.resize(nind > 0 ? nind : 1);
  for (int k = 0; k < nind; ++k) out[k] = G[k] + static_cast<long long>(step) * l;
}

class PairScale {
 public:
  // Rows built by mendelian_pair_rows over all loci.
  void mendelian(MATLIB::Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire,
                 int nind, MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec,
                 int** G, int nloci, double** A, int mtype, double floor = kPairScaleFloor) {
    rescale(X, offid, noff, ndam, nsire, nind, Dams_vec, Sires_vec, G, nloci, mtype, floor,
            [&](int n, int** Gl, int l) {
              mendelian_pair_rows(factor_.data(),
                      CandidateLists{n, sub_offid_.data(), sub_ndam_.data(), sub_nsire_.data(),
                                     nind, sub_dams_.data(), sub_sires_.data()},
                      Gl, 1, A + l, mtype);
            });
  }

  // Rows built by observed_pair_rows over all loci.
  void cervus(MATLIB::Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire, int nind,
              MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec, int** G, int nloci,
              double** A, double E_cervus, double** E_mat, int mtype,
              double floor = kPairScaleFloor) {
    rescale(X, offid, noff, ndam, nsire, nind, Dams_vec, Sires_vec, G, nloci, mtype, floor,
            [&](int n, int** Gl, int l) {
              observed_pair_rows(
                  factor_.data(),
                  CandidateLists{n, sub_offid_.data(), sub_ndam_.data(), sub_nsire_.data(), nind,
                                 sub_dams_.data(), sub_sires_.data()},
                  Gl, 1, A + l, E_cervus, E_mat + l, mtype);
            });
  }

  // Builds the rows with mendelian_pair_rows and keeps them on scale. When the last
  // build had to rescale every offspring, as with panels of many loci, the
  // plain build over all loci is skipped and every offspring is built locus
  // by locus at once; rows that never fall below the floor come out exactly
  // as the plain build makes them, since each receives the same factors in
  // the same order.
  void build_mendelian(MATLIB::Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire,
                       int nind, MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec,
                       int** G, int nloci, double** A, int mtype, double floor = kPairScaleFloor) {
    const bool direct = all_rescaled_ && noff > 0 && marker::known_type(mtype);
    if (!direct)
      mendelian_pair_rows(X, CandidateLists{noff, offid, ndam, nsire, nind, Dams_vec, Sires_vec}, G, nloci, A,
              mtype);
    skip_scan_ = direct;
    mendelian(X, offid, noff, ndam, nsire, nind, Dams_vec, Sires_vec, G, nloci, A, mtype, floor);
    skip_scan_ = false;
    int rescaled = 0;
    for (int i = 0; i < noff; ++i) rescaled += exponent_[i] != 0;
    all_rescaled_ = noff > 0 && rescaled == noff;
  }

  // Offspring i's rows are its pair likelihoods times 2^exponent(i).
  int exponent(int i) const { return i < static_cast<int>(exponent_.size()) ? exponent_[i] : 0; }

 private:
  template <class BuildLocus>
  void rescale(MATLIB::Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire, int nind,
               MATLIB::Matrix<int>* Dams_vec, MATLIB::Matrix<int>* Sires_vec, int** G,
               int nloci, int mtype, double floor, BuildLocus build) {
    exponent_.assign(noff > 0 ? noff : 0, 0);
    if (!marker::known_type(mtype)) return;  // rows are all 1.0

    low_.clear();
    for (int i = 0; i < noff; ++i) {
      if (skip_scan_) {  // rows not built: rebuild every offspring
        low_.push_back(i);
        continue;
      }
      const double* x = X[i].data();
      const double top = X[i].size() > 0 ? *std::max_element(x, x + X[i].size()) : 1.0;
      if (top < floor) low_.push_back(i);
    }
    if (low_.empty()) return;

    // The candidate lists of a run never change: copy them only when the
    // set of offspring to rebuild differs from last time.
    const int n = static_cast<int>(low_.size());
    if (low_ != cached_) {
      cached_ = low_;
      sub_offid_.resize(n);
      sub_ndam_.resize(n);
      sub_nsire_.resize(n);
      sub_dams_.resize(n);
      sub_sires_.resize(n);
      factor_.resize(n);
      for (int j = 0; j < n; ++j) {
        const int i = low_[j];
        sub_offid_[j] = offid[i];
        sub_ndam_[j] = ndam[i];
        sub_nsire_[j] = nsire[i];
        sub_dams_[j] = Dams_vec[i];
        sub_sires_[j] = Sires_vec[i];
      }
    }

    for (int j = 0; j < n; ++j) {
      const int i = low_[j];
      MATLIB::Matrix<double>& x = X[i];
      const long long m = static_cast<long long>(ndam[i]) * nsire[i];
      if (x.rows() != m || x.cols() != 1) x = MATLIB::ones<double>(static_cast<int>(m), 1);
      std::fill(x.data(), x.data() + x.size(), 1.0);
    }
    const int step = mtype == marker::codominant ? 2 : 1;
    for (int l = 0; l < nloci; ++l) {
      shift_rows(G, nind, step, l, shifted_);
      build(n, shifted_.data(), l);
      for (int j = 0; j < n; ++j) {
        const int i = low_[j];
        double* x = X[i].data();
        const double* f = factor_[j].data();
        const int m = X[i].size();
        double top = 0.0;
        for (int k = 0; k < m; ++k) {
          x[k] *= f[k];
          if (x[k] > top) top = x[k];
        }
        if (top > 0.0 && top < floor) {
          int e = 0;
          std::frexp(top, &e);  // top = mantissa * 2^e, mantissa in [0.5, 1)
          const double scale = std::ldexp(1.0, -e);
          for (int k = 0; k < m; ++k) x[k] *= scale;
          exponent_[i] -= e;
        }
      }
    }
  }

  bool all_rescaled_ = false, skip_scan_ = false;
  std::vector<int> low_, cached_, exponent_;
  std::vector<int> sub_offid_, sub_ndam_, sub_nsire_;
  std::vector<MATLIB::Matrix<int>> sub_dams_, sub_sires_;
  std::vector<MATLIB::Matrix<double>> factor_;
  std::vector<int*> shifted_;
};

// Log-likelihood of every candidate pair under the Cervus error model
// (codominant markers), into out: offspring after offspring, each dam-major.
// X is working space, one matrix per offspring. Loci are taken 16 at a time
// (every locus factor of real panels is at least about 1e-16, so a block
// stays far above the floor); when any pair's block product falls below
// 2^-900 the block is redone one locus at a time. A pair keeps a finite
// log-likelihood unless one of its locus factors is 0.
inline void cervus_pair_loglik(const CandidateLists& cand, int** G, int nloci, double** A,
                               double E_cervus, double** E_mat,
                               std::vector<MATLIB::Matrix<double>>& X, double* out) {
  constexpr int kBlock = 16;
  constexpr double kFloor = 0x1p-900;
  long long total = 0;
  for (int i = 0; i < cand.noff; ++i) total += static_cast<long long>(cand.ndam[i]) * cand.nsire[i];
  std::fill(out, out + total, 0.0);
  std::vector<int*> rows;
  const auto build = [&](int l, int n) {
    shift_rows(G, cand.nind, 2, l, rows);
    observed_pair_rows(X.data(), cand, rows.data(), n, A + l, E_cervus, E_mat + l,
                  marker::codominant);
  };
  const auto add_logs = [&]() {
    long long pos = 0;
    for (int i = 0; i < cand.noff; ++i)
      for (int k = 0; k < X[i].size(); ++k, ++pos) out[pos] = out[pos] + std::log(X[i][k]);
  };
  for (int start = 0; start < nloci; start += kBlock) {
    const int n = std::min(kBlock, nloci - start);
    build(start, n);
    bool low = false;
    for (int i = 0; i < cand.noff && n > 1 && !low; ++i)
      for (int k = 0; k < X[i].size(); ++k)
        if (X[i][k] < kFloor) {
          low = true;
          break;
        }
    if (!low) {
      add_logs();
      continue;
    }
    for (int l = start; l < start + n; ++l) {
      build(l, 1);
      add_logs();
    }
  }
}

#endif
