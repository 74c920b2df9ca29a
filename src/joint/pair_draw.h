// Exact draws of every offspring's dam-sire pair from fixed pair weights
// times the numbers of unsampled parents, for a parentage model without
// covariates: one uniform and a short search per offspring, whatever the
// number of pairs.
//
// Without covariates the weight of pair (d, s) is its genetic weight, times
// the number of unsampled dams when d is the unsampled slot and the number
// of unsampled sires when s is. The pairs fall into four blocks (sampled or
// unsampled dam, sampled or unsampled sire), each multiplied by one factor,
// so cumulative sums within the blocks, built once per set of weights, give
// every draw. A guide table per block (where each sixteenth of the block's
// total is reached) narrows the search to a few sums, which matters when a
// few pairs hold nearly all the weight among a thousand.
#ifndef DEREDOV_PAIR_DRAW_H
#define DEREDOV_PAIR_DRAW_H

#include <cstddef>
#include <vector>

class PairDraw {
 public:
  // weights[i] holds nd[i] * ns[i] pair weights of offspring i, dam-major;
  // dam_slot[i] / sire_slot[i]: the last dam / sire is the unsampled slot.
  PairDraw(int noff, const int* nd, const int* ns, const std::vector<const double*>& weights,
           const std::vector<char>& dam_slot, const std::vector<char>& sire_slot);

  // The pair index (dam-major) of offspring i for uniform u in [0, 1), with
  // Ud unsampled dams and Us unsampled sires; -1 when every weight is 0.
  long long draw(int i, double Ud, double Us, double u) const;

 private:
  struct Offspring {
    int nd, ns;
    bool dam_slot, sire_slot;
    size_t start;          // first cumulative sum of the offspring
    long long size[4];     // pairs per block: (sampled, sampled), (slot, sampled),
                           // (sampled, slot), (slot, slot)
    double total[4];
    size_t guide[4];       // first guide entry of each block
  };
  static constexpr int kGuide = 16;
  std::vector<Offspring> off_;
  std::vector<double> cum_;  // cumulative sums, block after block
  // per block, kGuide + 1 entries: the first k whose cumulative sum exceeds
  // j / kGuide of the block's total (at most the block's last pair)
  std::vector<long long> guide_;

  long long pair_of(const Offspring& o, int block, long long k) const;
};

#endif
