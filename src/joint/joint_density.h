// The joint model's density at one locus as the Metropolis-Hastings moves of
// the joint analysis read it (pair_move.h): Mendelian transmission, with
// unsampled parents passing on alleles at population frequencies, and the
// error model of every sample. A genotype is two allele codes per locus for
// codominant markers and the number of copies of the dominant allele (0, 1,
// 2) for dominant ones; either way the genotypes of a locus are numbered by
// slots.
#ifndef DEREDOV_JOINT_DENSITY_H
#define DEREDOV_JOINT_DENSITY_H

#include <utility>
#include <vector>

#include "genotypes/genotype_common.h"
#include "base/markers.h"

// The joint chain's state as the moves read and write it: what a genotype
// sweep reads (genotype_common.h) and the marker type.
struct JointView : GenotypeData {
  int mtype = marker::codominant;
};

class JointDensity {
 public:
  explicit JointDensity(const JointView& v);

  // Rebuilds the offspring lists from the pedigree.
  void build_kids();

  bool sampled(int who) const { return who >= 0 && who < v_.nind; }

  // Codes per locus of a genotype (2 codominant, 1 dominant), who's codes at
  // locus l, the number of genotypes of locus l, the slot of a genotype's
  // codes, and who's genotype set to slot k.
  int codes() const { return codes_; }
  int* genotype(int who, int l) const { return v_.G[who] + codes_ * l; }
  int slots(int l) const;
  int slot_of(const int* codes, int l) const;
  void set_slot(int who, int l, int k) const;
  std::vector<int>& kids(int who) { return kids_[who]; }
  const std::vector<int>& kids(int who) const { return kids_[who]; }

  // Probability that `parent` passes on `allele` at locus l.
  double transmit(int parent, int l, int allele) const;
  // Probability that a parent passes on the dominant allele at locus l.
  double dominant_transmit(int parent, int l) const;
  // Probability of child's genotype at locus l given the two parents.
  double mendelian(int child, int l, int dam, int sire) const;
  // Probability of who's samples at locus l given its true genotype, under
  // the locus's error table E_l.
  double samples_lik(int who, int l, const double* E_l) const;

 private:
  JointView v_;
  int codes_;
  std::vector<std::vector<int>> samples_;  // samples of each individual
  std::vector<std::vector<int>> kids_;     // offspring of each individual
};

#endif
