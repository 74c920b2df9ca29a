// The joint model's density at one locus as the Metropolis-Hastings moves of
// the joint analysis read it (pair_move.h): Mendelian transmission, with
// unsampled parents passing on alleles at population frequencies, and the
// error model of every sample. Codominant markers.
#ifndef DEREDOV_JOINT_DENSITY_H
#define DEREDOV_JOINT_DENSITY_H

#include <utility>
#include <vector>

// The joint chain's state as the moves read and write it.
struct JointView {
  int nind = 0, nloci = 0, nsamp = 0;
  const int* nall = nullptr;
  int** G = nullptr;              // true genotypes, two allele codes per locus
  int* const* Gobs = nullptr;     // observed samples
  const int* id = nullptr;        // individual of each sample
  const int* categories = nullptr;  // error category of each sample
  double* const* A = nullptr;     // allele frequencies per locus
  double* const* E_mat = nullptr;  // per locus, 7 relation-class probabilities per category
  int* dam = nullptr;             // pedigree of every individual (nind or more: unsampled)
  int* sire = nullptr;
};

class JointDensity {
 public:
  explicit JointDensity(const JointView& v);

  // Rebuilds the offspring lists from the pedigree.
  void build_kids();

  bool sampled(int who) const { return who >= 0 && who < v_.nind; }
  std::vector<int>& kids(int who) { return kids_[who]; }
  const std::vector<int>& kids(int who) const { return kids_[who]; }

  // Probability that `parent` passes on `allele` at locus l.
  double transmit(int parent, int l, int allele) const;
  // Probability of child's genotype at locus l given the two parents.
  double mendelian(int child, int l, int dam, int sire) const;
  // Probability of who's samples at locus l given its true genotype, under
  // the locus's error table E_l (7 relation classes per category).
  double samples_lik(int who, int l, const double* E_l) const;

 private:
  JointView v_;
  std::vector<std::vector<int>> samples_;  // samples of each individual
  std::vector<std::vector<int>> kids_;     // offspring of each individual
};

// Slot of the unordered genotype (a, b) among n alleles, in the order
// (0,0), (0,1), ..., (0,n-1), (1,1), ...
inline int genotype_slot(int a, int b, int n) {
  if (a > b) std::swap(a, b);
  return a * n - a * (a - 1) / 2 + (b - a);
}

#endif
