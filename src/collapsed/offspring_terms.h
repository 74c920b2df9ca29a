// The offspring part of the composite log-likelihood of the collapsed
// analysis: the sum over offspring of the log-likelihood of each offspring's
// samples given its current parents.
//
// At a locus with few observation patterns the pedigree enters only through
// the counts of (offspring, dam, sire) pattern combinations, so evaluating
// the sum at new error rates costs one term per combination present there
// rather than one per offspring (a SNP locus has a handful of patterns).
// Other loci are summed offspring by offspring.
#ifndef DEREDOV_OFFSPRING_TERMS_H
#define DEREDOV_OFFSPRING_TERMS_H

#include <vector>

#include "collapsed/genotype_evidence.h"

class OffspringTerms {
 public:
  // `patterns` gives the observation patterns (any evidence built from the
  // same markers); offspring i is individual offid[i] with parents dam[offid[i]],
  // sire[offid[i]].
  OffspringTerms(const GenotypeEvidence& patterns, const int* offid, int noff, const int* dam,
                 const int* sire);

  // Offspring i now has parents d, s.
  void move(int i, int d, int s);

  double loglik(const GenotypeEvidence& ev) const;

 private:
  const GenotypeEvidence& pat_;
  std::vector<int> offid_, dam_, sire_;  // by offspring
  std::vector<int> dense_, sparse_;      // loci counted by combination, or not
  std::vector<size_t> count_start_;      // first count of each dense locus
  std::vector<int> counts_;

  size_t combination(size_t k, int i, int d, int s) const;
  void add(int i, int sign);
};

#endif
