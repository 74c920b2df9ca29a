/*
 * Draws one candidate pair per offspring, with two scale factors applied at draw time rather than
 * at build time. The constructor splits each offspring's pairs into up to four blocks: plain
 * pairs, the last dam row, the last sire column and the last pair. It stores the running sums of
 * each block's unscaled weights in one shared array. draw scales each block total by 1, Ud, Us or
 * Ud*Us, picks a block, then binary-searches that block's sums.
 */
#include "pair_draw.h"

#include <algorithm>

PairDraw::PairDraw(int noff, const int* nd, const int* ns,
                   const std::vector<const double*>& weights, const std::vector<char>& dam_slot,
                   const std::vector<char>& sire_slot)
    : off_(noff) {
  size_t total = 0;
  for (int i = 0; i < noff; ++i) total += static_cast<size_t>(nd[i]) * ns[i];
  cum_.reserve(total);
  for (int i = 0; i < noff; ++i) {
    Offspring& o = off_[i];
    o.nd = nd[i];
    o.ns = ns[i];
    o.dam_slot = dam_slot[i] && nd[i] > 0;
    o.sire_slot = sire_slot[i] && ns[i] > 0;
    o.start = cum_.size();
    // With nd = 3, ns = 4 and both slots, sd = 2 and ss = 3, so the blocks hold 6, 3, 2 and 1
    // pairs, together the 12 reserved.
    const int sd = o.nd - o.dam_slot, ss = o.ns - o.sire_slot;
    o.size[0] = static_cast<long long>(sd) * ss;
    o.size[1] = o.dam_slot ? ss : 0;
    o.size[2] = o.sire_slot ? sd : 0;
    o.size[3] = o.dam_slot && o.sire_slot ? 1 : 0;
    const double* w = weights[i];
    for (int b = 0; b < 4; ++b) {
      double acc = 0.0;
      for (long long k = 0; k < o.size[b]; ++k) {
        acc += w[pair_of(o, b, k)];
        cum_.push_back(acc);
      }
      o.total[b] = acc;
    }
  }
}

// Pair index (dam-major) of the k-th pair of a block.
long long PairDraw::pair_of(const Offspring& o, int block, long long k) const {
  const int ss = o.ns - o.sire_slot;
  switch (block) {
    // Block 0 skips the slot column: with ns = 4 and ss = 3, k = 4 gives dam 1, sire 1, index 5.
    case 0: return (k / ss) * o.ns + k % ss;
    case 1: return static_cast<long long>(o.nd - 1) * o.ns + k;
    case 2: return k * o.ns + (o.ns - 1);
    default: return static_cast<long long>(o.nd) * o.ns - 1;
  }
}

long long PairDraw::draw(int i, double Ud, double Us, double u) const {
  const Offspring& o = off_[i];
  const double factor[4] = {1.0, Ud, Us, Ud * Us};
  double mass[4], total = 0.0;
  for (int b = 0; b < 4; ++b) {
    mass[b] = o.size[b] ? factor[b] * o.total[b] : 0.0;
    total += mass[b];
  }
  // A zero or NaN total, for example when Ud and Us are 0 and only slot blocks have weight, yields
  // -1.
  if (!(total > 0.0)) return -1;
  // the block the uniform falls in (the last one with mass if rounding
  // carries it past the end)
  double x = u * total;
  int b = -1;
  for (int c = 0; c < 4; ++c) {
    if (!(mass[c] > 0.0)) continue;
    b = c;
    if (x < mass[c]) break;
    x -= mass[c];
  }
  size_t start = o.start;
  for (int c = 0; c < b; ++c) start += o.size[c];
  const double* first = cum_.data() + start;
  const long long n = o.size[b];
  // Dividing by the factor maps x back onto the unscaled sums. The clamp keeps rounding inside the
  // block, and upper_bound then returning n is caught below.
  const double y = std::min(x / factor[b], first[n - 1]);
  long long k = std::upper_bound(first, first + n, y) - first;
  if (k >= n) k = n - 1;
  while (k > 0 && first[k] == first[k - 1]) --k;  // never a pair of weight 0
  return pair_of(o, b, k);
}
