// A Metropolis-Hastings move of the joint analysis that changes one
// offspring's pair together with the true genotypes the change touches.
//
// Why: the pedigree Gibbs step draws a pair given the true genotypes, and the
// genotype step draws those given the pair. Once an offspring sits with a
// wrong parent, the genotypes have been drawn to agree with it (the
// offspring's at a locus where its sample carries an error, or the parent's
// at a locus where the parent's does), and leaving needs several coordinated
// changes at once. This move makes them in one step.
//
// For offspring o, moving from pair (d0, s0) to a proposed (d1, s1):
//   1. every sampled parent of either pair (the set X, in a fixed order) gets
//      a genotype drawn at every locus from its conditional distribution
//      with o left out of its offspring: its own samples, its parents' and
//      its other offspring's genotypes, the parents of X drawn earlier at
//      their new genotypes;
//   2. o's genotype is drawn from its conditional given the new pair, its
//      samples and its own offspring.
// The reverse move draws the old genotypes by the same steps from the new
// state, so the acceptance ratio is exact: target ratio over the factors that
// involve o, X and their offspring, times the ratio of the reverse to the
// forward genotype draws, times the ratio of the pair proposal (supplied by
// the caller as log_proposal_ratio; for pairs drawn with probability
// proportional to prior x W, log W(old) - log W(new)).
//
// Unsampled parents pass on alleles at population frequencies.
#ifndef DEREDOV_PAIR_MOVE_H
#define DEREDOV_PAIR_MOVE_H

#include <vector>

#include "joint/joint_density.h"

class PairMove {
 public:
  explicit PairMove(const JointView& v);

  // Rebuilds the offspring lists from the pedigree; call after any other
  // step has changed it.
  void start_sweep();

  // Proposes o's pair (dam, sire) with freshly drawn genotypes and accepts it
  // with the Metropolis-Hastings probability; returns whether it moved.
  bool try_move(int o, int dam, int sire, double log_proposal_ratio);

 private:
  JointView v_;
  JointDensity d_;
  std::vector<int> involved_;              // X, the sampled parents of either pair
  std::vector<int> others_;                // offspring of o and X other than o and X
  std::vector<int> stamp_;                 // marks for building others_
  int stamp_now_ = 0;
  std::vector<double> weights_;
  std::vector<int> new_genotypes_;         // one locus: X then o, two places each
  std::vector<int> fresh_;                 // every locus of the move

  bool sampled(int who) const { return d_.sampled(who); }
  double mendelian(int child, int l, int dam, int sire) const {
    return d_.mendelian(child, l, dam, sire);
  }
  double samples_lik(int who, int l) const { return d_.samples_lik(who, l, v_.E_mat[l]); }
  double log_terms(int l, int o, int dam, int sire) const;
  double parent_weight(int x, int l, int o) const;
  double offspring_weight(int o, int l, int dam, int sire) const;
  template <class Weight>
  double fill_weights(int who, int l, Weight weight);
  int draw_genotype(int who, int l, double total);
  void save_codes(int who, int l, int* to) const;
  void put_codes(int who, int l, const int* from);
  void collect(int o, int d0, int s0, int d1, int s1);
  void add_kids(int who, int o);
  double locus_log_ratio(int l, int o, int d0, int s0, int d1, int s1);
  void move_child(int o, int from_dam, int from_sire, int to_dam, int to_sire);
};

#endif
