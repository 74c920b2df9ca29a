// Observed genotypes with the true genotypes summed out.
//
// For every individual and locus the evidence holds the probability of the
// individual's samples given each true genotype (repeat samples multiplied,
// each through the error table of its own category), and the allele the
// individual passes on to an offspring given only its own samples (its
// transmission vector). From these follow, without any true genotype:
//   - the likelihood of an offspring's samples given a candidate dam and
//     sire, with population frequencies passed on by an unsampled parent;
//   - the marginal likelihood of an individual's samples.
// The pedigree and error-rate steps of the collapsed analysis read only
// these two quantities.
#ifndef DEREDOV_GENOTYPE_EVIDENCE_H
#define DEREDOV_GENOTYPE_EVIDENCE_H

#include <vector>

#include "matrixlib/matrix.h"

// The observed genotypes and allele frequencies the evidence is built from.
struct MarkerData {
  int nind = 0;       // individuals; an id of nind or more is an unsampled parent
  int nloci = 0;
  int nsamp = 0;      // genotype samples, each of one individual
  int mtype = 1;      // 1 codominant (two allele codes per locus), 2 dominant
  const int* nall = nullptr;        // alleles per locus
  const int* id = nullptr;          // individual of each sample
  const int* categories = nullptr;  // error category of each sample
  const int* Gobs = nullptr;        // nsamp rows of 2*nloci (or nloci) codes
  const double* A = nullptr;        // allele frequencies, loci concatenated
};

class GenotypeEvidence {
 public:
  explicit GenotypeEvidence(const MarkerData& m);

  // Rebuilds every individual's evidence from per-locus error tables of
  // plain probabilities (the layout of the genotyping-error model).
  void build(double* const* E_mat);

  // Log-likelihood of the samples of `offspring` given its parents; an id
  // of nind or more passes on alleles at population frequencies.
  double pair_loglik(int offspring, int dam, int sire) const;

  // Log of the probability of all samples of `individual`.
  double marginal_loglik(int individual) const { return marginal_[individual]; }

  // Pair likelihoods of every dam-sire pair of one offspring, dam-major,
  // divided by the largest of them (so the largest is 1). Returns the log
  // of that divisor, or minus infinity when no pair is possible.
  double fill_pairs(int offspring, const int* dams, int nd, const int* sires, int ns,
                    double* out);

 private:
  const MarkerData m_;
  std::vector<int> goff_;        // first genotype slot of each locus
  std::vector<int> aoff_;        // first allele slot of each locus
  int ngeno_ = 0, nalle_ = 0;    // slots per individual
  std::vector<int> first_, second_;  // alleles of each genotype slot
  std::vector<double> lik_;      // P(samples | genotype), nind x ngeno_
  std::vector<double> trans_;    // transmission vectors, nind x nalle_
  std::vector<char> typed_;      // any sample typed at the locus, nind x nloci
  std::vector<double> marginal_; // log P(samples) per individual
  std::vector<double> work_, prod_, logacc_;  // buffers of fill_pairs

  const double* transmission(int who, int l) const {
    return who < m_.nind ? &trans_[static_cast<size_t>(who) * nalle_ + aoff_[l]] : m_.A + aoff_[l];
  }
  double sample_prob(const int* obs, int l, const double* table, int g) const;
  void summarise(int j, int l);
};

#endif
