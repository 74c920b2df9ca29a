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

#include "base/genotype_layout.h"
#include "base/markers.h"
#include "matrixlib/matrix.h"

// The observed genotypes and allele frequencies the evidence is built from.
struct MarkerData {
  int nind = 0;       // individuals; an id of nind or more is an unsampled parent
  int nloci = 0;
  int nsamp = 0;      // genotype samples, each of one individual
  int mtype = 1;      // 1 codominant (two allele codes per locus), 2 dominant,
                      // 3 mixed (two codes per locus whatever its type)
  const int* nall = nullptr;        // alleles per locus
  const int* id = nullptr;          // individual of each sample
  const int* categories = nullptr;  // error category of each sample
  const int* Gobs = nullptr;        // nsamp rows of 2*nloci (or nloci) codes
  const double* A = nullptr;        // allele frequencies, loci concatenated
  const int* ltype = nullptr;       // type of each locus of a mixed set; null: all mtype
  // multiplier of the error rates of each locus (marker_error_tables.h);
  // null: 1 everywhere
  const double* locus_scale = nullptr;

  int locus_type(int l) const { return ltype ? ltype[l] : mtype; }
  bool codominant(int l) const { return locus_type(l) == marker::codominant; }
  // codes per sample row, and the first code of locus l in a row
  int row_width() const { return mtype == marker::dominant ? nloci : 2 * nloci; }
  int column(int l) const { return mtype == marker::dominant ? l : 2 * l; }
};

// Individuals with the same samples at a locus (the same observed genotypes
// in the same error categories) share one observation pattern there, so the
// evidence is computed once per locus and pattern, not per individual: an
// update of the error rates costs little more than the number of distinct
// patterns. Pattern 0 of every locus is "not typed", whose transmission
// vector is the allele frequencies; unsampled parents use it too.
class GenotypeEvidence {
 public:
  explicit GenotypeEvidence(const MarkerData& m);

  // Rebuilds the evidence of every pattern from per-locus error tables of
  // plain probabilities (the layout of the genotyping-error model).
  void build(double* const* E_mat);

  // A number that differs after every build of any evidence, so that
  // tables derived from one evidence can tell whether they are current.
  long long stamp() const { return stamp_; }

  // Log-likelihood of the samples of `offspring` given its parents, over
  // every locus or over the given ones; an id of nind or more passes on
  // alleles at population frequencies.
  double pair_loglik(int offspring, int dam, int sire) const {
    return pair_loglik(offspring, dam, sire, all_loci_);
  }
  double pair_loglik(int offspring, int dam, int sire, const std::vector<int>& loci) const;

  // Products of per-locus likelihoods are moved to the log scale every this
  // many loci, well before the smallest factors could underflow.
  static constexpr int kLociPerLog = 16;

  // Sum of the log-probabilities of the samples of every individual for
  // which `counted` is set (fixed at construction).
  double marginal_loglik() const { return marginal_; }

  // Pair likelihoods of every dam-sire pair of one offspring, dam-major,
  // divided by the largest of them (so the largest is 1). Returns the log
  // of that divisor, or minus infinity when no pair is possible.
  double fill_pairs(int offspring, const int* dams, int nd, const int* sires, int ns,
                    double* out);

  // Marks the individuals whose marginal likelihood marginal_loglik sums.
  void count_marginals(const std::vector<char>& counted);

  // Patterns by locus: their number, an individual's (0 = not typed, also
  // for an unsampled parent), and the probability of an offspring pattern
  // given a dam and a sire pattern.
  int patterns_at(int l) const { return npat_[l]; }
  int local_pattern(int who, int l) const { return pattern(who, l) - poff_[l]; }
  double combination_lik(int l, int po, int pd, int ps) const {
    return locus_pair_lik(poff_[l] + po, poff_[l] + pd, poff_[l] + ps, l);
  }
  int nloci() const { return m_.nloci; }

  // Per individual and locus, for the latent parents (latent_parents.h):
  // the probability of its samples given each genotype slot (slots of locus
  // l are the pairs a <= b in the order of first_allele / second_allele),
  // its transmission vector, the allele frequencies and the alleles of a
  // slot. An id of nind or more reads the untyped pattern.
  int alleles(int l) const { return m_.nall[l]; }
  const double* genotype_lik(int who, int l) const { return &lik_[lik_off_[pattern(who, l)]]; }
  const double* pattern_lik(int l, int p) const { return &lik_[lik_off_[poff_[l] + p]]; }
  const double* transmission_of(int who, int l) const { return transmission(who, l); }
  const double* pattern_transmission(int l, int p) const { return &trans_[trans_off_[poff_[l] + p]]; }
  const double* freqs(int l) const { return m_.A + layout_.aoff[l]; }
  int first_allele(int l, int g) const { return layout_.first[layout_.goff[l] + g]; }
  int second_allele(int l, int g) const { return layout_.second[layout_.goff[l] + g]; }
  bool typed(int who, int l) const { return pattern(who, l) != poff_[l]; }

 private:
  const MarkerData m_;
  const GenotypeLayout layout_;    // genotype slots and alleles of every locus
  std::vector<int> pattern_;       // pattern of each individual and locus, nind x nloci
  std::vector<int> poff_;          // first pattern of each locus (patterns numbered globally)
  std::vector<int> npat_;          // patterns of each locus
  std::vector<int> all_loci_;      // 0 .. nloci - 1
  // samples of each pattern: (category, observed code) pairs
  std::vector<std::vector<std::pair<int, int>>> pattern_samples_;
  std::vector<int> pattern_locus_;
  std::vector<size_t> lik_off_, trans_off_;  // storage of each pattern
  std::vector<double> lik_;        // P(samples | genotype) per pattern
  std::vector<double> trans_;      // transmission vector per pattern
  std::vector<double> logZ_;       // log P(samples) per pattern
  std::vector<double> tsum_;       // sum of the transmission vector per pattern
  std::vector<int> single_;        // codominant pattern of one sample: its observed slot, else -1
  std::vector<double> cls_;        // such a pattern: its 7 relation-class probabilities
  std::vector<int> counted_;       // individuals counted in marginal_, per pattern
  double marginal_ = 0.0;
  long long stamp_ = 0;
  std::vector<double> work_, prod_, logacc_;  // buffers of fill_pairs
  std::vector<int> shifts_;
  std::vector<const double*> sire_trans_;

  int pattern(int who, int l) const {
    return who < m_.nind ? pattern_[static_cast<size_t>(who) * m_.nloci + l] : poff_[l];
  }
  const double* transmission(int who, int l) const { return &trans_[trans_off_[pattern(who, l)]]; }
  double locus_pair_lik(int po, int pd, int ps, int l) const;
  void read_patterns();
  void summarise(int p, double* const* E_mat);
  void finish_summary(int p, double Z, int K, const double* t);
};

#endif
