// Building blocks shared by the genetic design matrices.
//
// At one locus, what a candidate parent contributes to the likelihood of an
// offspring depends only on a small "class" of the candidate relative to the
// offspring (no genotype, or how many of its alleles equal each offspring
// allele). The pair factor is therefore a function of a dam class and a sire
// class. Per offspring and locus we classify every candidate once, evaluate
// the factor once per (dam class, sire class) present, spread it into one
// table row of nsire factors per dam class, and multiply each dam's block of
// pair rows by its class row: a plain streaming multiply in storage order.
//
// Every factor is computed by the same expression, on the same values, as
// when it is evaluated pair by pair, and each row still receives its factors
// in locus order, so the products are bit-identical to the pair-by-pair
// computation.
#ifndef DEREDOV_PAIR_TABLES_H
#define DEREDOV_PAIR_TABLES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "boundary.h"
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

// Candidate classes, the class rows and their factors for one offspring;
// sized once for the largest candidate lists and reused for every offspring
// and locus.
class PairFiller {
 public:
  PairFiller(int nclass, int noff, const int* ndam, const int* nsire) : nclass_(nclass) {
    int max_nd = 1, max_ns = 1;
    for (int i = 0; i < noff; ++i) {
      max_nd = std::max(max_nd, ndam[i]);
      max_ns = std::max(max_ns, nsire[i]);
    }
    dam_class_.assign(max_nd, 0);
    sire_class_.assign(max_ns, 0);
    rows_.assign(static_cast<std::size_t>(nclass) * max_ns, 0.0);
    factor_.assign(nclass, 0.0);
    dam_seen_.assign(nclass, 0);
    sire_seen_.assign(nclass, 0);
  }

  int* dam_class() { return dam_class_.data(); }
  int* sire_class() { return sire_class_.data(); }

  // Multiplies the nd x ns pair rows X (dam-major) by factor(dam class,
  // sire class), with the classes already stored in dam_class() and
  // sire_class().
  template <class Factor>
  void multiply(double* X, int nd, int ns, Factor&& factor) {
    const int* dc = dam_class_.data();
    const int* sc = sire_class_.data();
    std::fill(dam_seen_.begin(), dam_seen_.end(), 0);
    std::fill(sire_seen_.begin(), sire_seen_.end(), 0);
    for (int d = 0; d < nd; ++d) dam_seen_[dc[d]] = 1;
    for (int s = 0; s < ns; ++s) sire_seen_[sc[s]] = 1;

    for (int kd = 0; kd < nclass_; ++kd) {
      if (!dam_seen_[kd]) continue;
      for (int ks = 0; ks < nclass_; ++ks)
        if (sire_seen_[ks]) factor_[ks] = factor(kd, ks);
      double* row = rows_.data() + static_cast<std::size_t>(kd) * ns;
      const double* f = factor_.data();
      for (int s = 0; s < ns; ++s) row[s] = f[sc[s]];
    }

    for (int d = 0; d < nd; ++d) {
      const double* __restrict r = rows_.data() + static_cast<std::size_t>(dc[d]) * ns;
      double* __restrict x = X + static_cast<std::size_t>(d) * ns;
      for (int s = 0; s < ns; ++s) x[s] *= r[s];
    }
  }

 private:
  int nclass_;
  std::vector<int> dam_class_, sire_class_;
  std::vector<double> rows_, factor_;
  std::vector<char> dam_seen_, sire_seen_;
};

}  // namespace pair_tables

#endif
