// Likelihoods of the samples of two individuals under the relationships a
// candidate parent could have with an offspring instead of parenthood.
//
// A relationship is given by its identity-by-descent coefficients k0, k1,
// k2 (the probabilities that the two share no, one or two alleles identical
// by descent at a locus); with unlinked loci the pair's likelihood is the
// product over loci of
//   k0 P(a) P(b) + k1 P(a, b | one allele shared) + k2 P(a, b | both shared),
// each genotype summed out through the genotyping-error model (repeat
// samples multiplied, each through the error table of its category) and
// Hardy-Weinberg genotype frequencies. Codominant and dominant markers alike:
// a dominant locus has two alleles and its table scores the phenotype by
// the number of dominant alleles.
#ifndef DEREDOV_RELATIONSHIPS_H
#define DEREDOV_RELATIONSHIPS_H

#include <array>
#include <vector>

#include "base/genotype_layout.h"
#include "collapsed/genotype_evidence.h"

namespace relationship {

enum Kind : int {
  parent_offspring = 0,
  full_sib = 1,
  second_degree = 2,  // half sib, grandparent, aunt or uncle
  third_degree = 3,   // great-grandparent, half aunt or uncle, first cousin
  unrelated = 4
};
constexpr int count = 5;

struct Ibd {
  double k0, k1, k2;
};
constexpr std::array<Ibd, count> coefficients = {{{0.0, 1.0, 0.0},
                                                  {0.25, 0.5, 0.25},
                                                  {0.5, 0.5, 0.0},
                                                  {0.75, 0.25, 0.0},
                                                  {1.0, 0.0, 0.0}}};

}  // namespace relationship

class PairRelationships {
 public:
  // E_mat: per-locus error tables of plain probabilities (the layout of the
  // genotyping-error model), read only while constructing.
  PairRelationships(const MarkerData& m, double* const* E_mat);

  // Log-likelihoods of the samples of individuals a and b under every
  // relationship, in the order of relationship::Kind, over every locus.
  std::array<double, relationship::count> loglik(int a, int b) const;

  // Log-likelihood ratio of relationship r to no relationship (loglik's
  // difference, at two fifths of its cost).
  double log_ratio(int a, int b, relationship::Kind r) const;

  // Likelihood at one locus under coefficients k.
  double locus_lik(int a, int b, int l, const relationship::Ibd& k) const;

  // Likelihood at locus l of the samples of `offspring` given parents p1 and
  // p2, each passing on an allele by its transmission vector (the allele
  // passed on given the parent's own samples); an id of nind or more passes
  // on alleles at population frequencies.
  double trio_locus_lik(int offspring, int p1, int p2, int l) const;

  int nloci() const { return m_.nloci; }
  int nind() const { return m_.nind; }

 private:
  const MarkerData m_;
  const GenotypeLayout layout_;      // genotype slots and alleles of every locus
  std::vector<size_t> loff_;         // first value of each locus in an individual's block
  size_t stride_ = 0;                // values per individual
  // per individual and locus: P(samples | genotype) for each genotype, the
  // transmission vector (the allele passed on, given the samples), P(samples)
  std::vector<double> values_;
  std::vector<char> typed_;          // individual x locus

  const double* lik(int who, int l) const { return &values_[who * stride_ + loff_[l]]; }
  void summarise(int who, const std::vector<std::vector<int>>& samples, double* const* E_mat);
};

#endif
