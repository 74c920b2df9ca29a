// Building blocks shared by the genetic design matrices.
//
// At one locus, what a candidate parent contributes to the likelihood of an
// offspring depends only on a small "class" of the candidate relative to the
// offspring (no genotype, or how many of its alleles equal each offspring
// allele). The pair factor is therefore a function of a dam class and a sire
// class. Per offspring and locus we classify every candidate once, evaluate
// the factor once per (dam class, sire class) present and spread it into one
// row of nsire factors per dam class. Each pair value is then multiplied by
// the factors of its dam's class rows, a few loci at a time, walking the pairs
// in storage order.
//
// Every factor is computed by the same expression, on the same values, as
// when it is evaluated pair by pair, and each pair still receives its factors
// one multiplication at a time in locus order, so the products are
// bit-identical to the pair-by-pair computation.
#ifndef DEREDOV_PAIR_TABLES_H
#define DEREDOV_PAIR_TABLES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/errors.h"
#include "matrixlib/matrix.h"

namespace pair_tables {

// ---- codominant candidate classes ------------------------------------------

// Class 0: no genotype (unsampled, or untyped at this locus). Otherwise
// 1 + 3*n1 + n2, where n1 and n2 count the candidate's alleles equal to the
// offspring's o1 and o2 (for a homozygous offspring n1 == n2).
constexpr int kCodominantClasses = 10;

inline int codominant_class(int c1, int c2, int o1, int o2) {
  return 1 + 3 * ((c1 == o1) + (c2 == o1)) + ((c1 == o2) + (c2 == o2));
}
inline int copies_of_o1(int k) { return (k - 1) / 3; }
inline int copies_of_o2(int k) { return (k - 1) % 3; }

// Probability of the offspring genotype (o1, o2) given one parent of class k
// (k >= 1) and an unsampled other parent, whose allele comes from the
// population frequencies f1 = A[o1], f2 = A[o2].
inline double one_parent_factor(int k, bool homozygous, double f1, double f2) {
  const int n1 = copies_of_o1(k), n2 = copies_of_o2(k);
  // 0.5 for each of the parent's alleles found in the offspring
  const double TacP = 0.5 * (homozygous ? n1 : n1 + n2);
  if (TacP <= 0.25) return 0.0;
  if (homozygous) return TacP * f1;
  // the other parent supplies the allele this one did not
  const int h1 = n1 > 0 ? 1 : 0, h2 = n2 > 0 ? 1 : 0;
  return TacP * ((h1 * f2 + h2 * f1) / (h1 + h2));
}

// Mendelian probability of the offspring genotype given two parents of
// classes kd, ks (both >= 1): 0.25 per dam-allele / sire-allele combination
// that makes up the offspring.
inline double two_parent_factor(int kd, int ks, bool homozygous) {
  const int count = homozygous ? copies_of_o1(kd) * copies_of_o1(ks)
                               : copies_of_o1(kd) * copies_of_o2(ks) +
                                     copies_of_o2(kd) * copies_of_o1(ks);
  return 0.25 * count;
}

// ---- every offspring's pair vector starts at 1.0 ---------------------------

// Sets X_design_G[i] to an ndam[i]*nsire[i] x 1 column of ones, reusing its
// storage when the shape already fits; a count below 1 raises the matrix
// library's dimension error.
inline void reset_to_ones(MATLIB::Matrix<double>* X_design_G, int noff, const int* ndam,
                          const int* nsire) {
  for (int i = 0; i < noff; ++i) {
    const long long n = static_cast<long long>(ndam[i]) * nsire[i];
    if (ndam[i] < 1 || nsire[i] < 1) {
      // no candidate pair: ones() raises its dimension error
      X_design_G[i] = MATLIB::ones<double>(static_cast<int>(std::min(n, 0LL)), 1);
      continue;
    }
    if (n > 0x7fffffffLL)
      throw dr_error("offspring " + std::to_string(i + 1) + " has too many candidate pairs (" +
                     std::to_string(n) + ")");
    MATLIB::Matrix<double>& x = X_design_G[i];
    if (x.rows() == n && x.cols() == 1) {
      std::fill(x.data(), x.data() + n, 1.0);
    } else {
      x = MATLIB::ones<double>(static_cast<int>(n), 1);
    }
  }
}

// ---- per-offspring work space ----------------------------------------------

// Builds one offspring's pair rows. For each locus the caller stores the
// candidates' classes in dam_class() and sire_class() and calls add_locus();
// finish() completes the offspring. Class rows of up to kChunk loci are kept;
// then each pair's value is loaded once, multiplied by its factors of those
// loci in locus order in a register, and stored once. Buffers are sized once
// for the largest candidate lists and reused for every offspring and locus.
class PairFiller {
 public:
  static constexpr int kChunk = 16;

  PairFiller(int nclass, int noff, const int* ndam, const int* nsire) : nclass_(nclass) {
    int max_nd = 1, max_ns = 1;
    for (int i = 0; i < noff; ++i) {
      max_nd = std::max(max_nd, ndam[i]);
      max_ns = std::max(max_ns, nsire[i]);
    }
    max_nd_ = max_nd;
    dam_class_.assign(max_nd, 0);
    sire_class_.assign(max_ns, 0);
    rows_.assign(static_cast<std::size_t>(kChunk) * nclass * max_ns, 0.0);
    row_of_dam_.assign(static_cast<std::size_t>(kChunk) * max_nd, nullptr);
    factor_.assign(nclass, 0.0);
    row_of_class_.assign(nclass, nullptr);
    sire_seen_.assign(nclass, 0);
  }

  int* dam_class() { return dam_class_.data(); }
  int* sire_class() { return sire_class_.data(); }

  // Starts an offspring whose nd x ns pair rows (dam-major) are X.
  void start(double* X, int nd, int ns) {
    X_ = X;
    nd_ = nd;
    ns_ = ns;
    nloci_ = 0;
    nrows_ = 0;
  }

  // Takes the current locus: pair (d, s) gets factor(dam class, sire class).
  template <class Factor>
  void add_locus(Factor&& factor) {
    const int* dc = dam_class_.data();
    const int* sc = sire_class_.data();
    std::fill(sire_seen_.begin(), sire_seen_.end(), 0);
    std::fill(row_of_class_.begin(), row_of_class_.end(), nullptr);
    for (int s = 0; s < ns_; ++s) sire_seen_[sc[s]] = 1;

    const double** row_of_dam = row_of_dam_.data() + static_cast<std::size_t>(nloci_) * max_nd_;
    for (int d = 0; d < nd_; ++d) {
      const int kd = dc[d];
      if (!row_of_class_[kd]) {
        for (int ks = 0; ks < nclass_; ++ks)
          if (sire_seen_[ks]) factor_[ks] = factor(kd, ks);
        double* row = rows_.data() + static_cast<std::size_t>(nrows_++) * ns_;
        const double* f = factor_.data();
        for (int s = 0; s < ns_; ++s) row[s] = f[sc[s]];
        row_of_class_[kd] = row;
      }
      row_of_dam[d] = row_of_class_[kd];
    }
    if (++nloci_ == kChunk) flush();
  }

  void finish() { flush(); }

 private:
  // Multiplies every pair by its factors of the kept loci, in locus order.
  void flush() {
    const int nl = nloci_, ns = ns_;
    if (nl == 0) return;
    const double* r[kChunk];
    for (int d = 0; d < nd_; ++d) {
      for (int l = 0; l < nl; ++l) r[l] = row_of_dam_[static_cast<std::size_t>(l) * max_nd_ + d];
      double* x = X_ + static_cast<std::size_t>(d) * ns;
      int s = 0;
      for (; s + 4 <= ns; s += 4) {
        double a0 = x[s], a1 = x[s + 1], a2 = x[s + 2], a3 = x[s + 3];
        for (int l = 0; l < nl; ++l) {
          const double* f = r[l] + s;
          a0 *= f[0];
          a1 *= f[1];
          a2 *= f[2];
          a3 *= f[3];
        }
        x[s] = a0;
        x[s + 1] = a1;
        x[s + 2] = a2;
        x[s + 3] = a3;
      }
      for (; s < ns; ++s) {
        double a = x[s];
        for (int l = 0; l < nl; ++l) a *= r[l][s];
        x[s] = a;
      }
    }
    nloci_ = 0;
    nrows_ = 0;
  }

  int nclass_, max_nd_;
  double* X_ = nullptr;
  int nd_ = 0, ns_ = 0, nloci_ = 0, nrows_ = 0;
  std::vector<int> dam_class_, sire_class_;
  std::vector<double> rows_, factor_;
  std::vector<const double*> row_of_dam_, row_of_class_;
  std::vector<char> sire_seen_;
};

}  // namespace pair_tables

#endif
