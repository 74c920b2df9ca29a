// The unsampled parent as a relative of a candidate.
//
// When an offspring's true parent was never genotyped, its genotyped kin
// (the parent's own parents, offspring, full and half sibs) are among the
// candidates, share a quarter to a half of the offspring's genome and can
// look like parents with a few mismatching loci. Against "this candidate is
// the parent" the model therefore weighs, within the unsampled slot, that
// the unsampled parent is a relative of a candidate c. A first-degree
// relative of c (parent, offspring, full sib) passes on an allele identical
// by descent with one of c's two alleles with probability 1/2, a
// second-degree relative (half sib, grandparent, aunt or uncle) with
// probability 1/4, otherwise an allele at population frequency; so at every
// locus its transmission vector is k t_c + (1 - k) f, and the offspring's
// likelihood given that parent and its other parent q is
//   prod over loci of [k L(o | c, q) + (1 - k) L(o | unsampled, q)].
// With both parents unsampled they may also be the two parents of c (the
// offspring and c full sibs).
//
// The unsampled slot's pair weights are multiplied by
//   (1 - rho) + rho / n * sum over candidates c of LR(c),
// where n is the number of genotyped candidates (dams and sires), rho the
// prior probability that an unsampled parent is a close relative of one of
// them (each equally likely; estimated from the kin among the candidates by
// the R layer), and LR(c) the likelihood ratio of "a relative
// of c" (the mean over the kinds of relative) to "unrelated to every
// candidate". Only the few candidates most related to the offspring are
// evaluated; the others, whose ratios average about 1 when unrelated, count
// as 1. The weights enter at the reference error rates of the pedigree
// step's proposals (the chain's correction to the current rates leaves the
// factors as they are), so they follow the rates at every renewal of the
// reference.
#ifndef DEREDOV_RELATIVE_PARENTS_H
#define DEREDOV_RELATIVE_PARENTS_H

#include <vector>

#include "collapsed/genotype_evidence.h"
#include "pairs/relationships.h"

class RelativeParents {
 public:
  // E_mat: per-locus error tables of plain probabilities; share: rho, in
  // [0, 1].
  RelativeParents(const MarkerData& m, double* const* E_mat, double share);

  // Multiplies the pair weights of `offspring` (nd x ns, dam-major, the
  // unsampled slot last in a list when present) on the unsampled slots by
  // the relatives' factors, then rescales them so that the largest is 1.
  void weigh(int offspring, const int* dams, int nd, const int* sires, int ns,
             double* pairs) const;

  // the relatives evaluated per offspring
  static constexpr int kRelatives = 5;

 private:
  PairRelationships rel_;
  double share_;

  // log of (1 - rho) + rho * (mean likelihood ratio over the n candidates),
  // from the log of the sum of the ratios
  double mixture(double log_sum_lr, int n) const;

  std::vector<int> closest(int offspring, const std::vector<int>& cands) const;
  double log_factor(int offspring, int other, const std::vector<int>& near, int n) const;
  double log_factor_both(int offspring, const std::vector<int>& near, int n) const;
};

#endif
