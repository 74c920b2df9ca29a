#include "joint/pair_draw.h"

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
    const int sd = o.nd - o.dam_slot, ss = o.ns - o.sire_slot;
    o.size[0] = static_cast<long long>(sd) * ss;
    o.size[1] = o.dam_slot ? ss : 0;
    o.size[2] = o.sire_slot ? sd : 0;
    o.size[3] = o.dam_slot && o.sire_slot ? 1 : 0;
    const double* w = weights[i];
    for (int b = 0; b < 4; ++b) {
      const size_t first = cum_.size();
      double acc = 0.0;
      for (long long k = 0; k < o.size[b]; ++k) {
        acc += w[pair_of(o, b, k)];
        cum_.push_back(acc);
      }
      o.total[b] = acc;
      o.guide[b] = guide_.size();
      const double* c = cum_.data() + first;
      for (int j = 0; j <= kGuide; ++j) {
        const long long k = std::upper_bound(c, c + o.size[b], acc * j / kGuide) - c;
        guide_.push_back(std::max(0LL, std::min(k, o.size[b] - 1)));
      }
    }
  }
}

// Pair index (dam-major) of the k-th pair of a block.
long long PairDraw::pair_of(const Offspring& o, int block, long long k) const {
  const int ss = o.ns - o.sire_slot;
  switch (block) {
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
  const double y = std::min(x / factor[b], first[n - 1]);
  // the sum that first exceeds y lies between the guide entries one bucket
  // below and two above y's (a margin for rounding); the same as a search
  // over the whole block
  const long long* g = guide_.data() + o.guide[b];
  const int j = std::max(0, std::min(kGuide - 1, static_cast<int>(y / o.total[b] * kGuide)));
  const long long lo = g[std::max(j - 1, 0)];
  const long long hi = j + 2 <= kGuide ? std::min(g[j + 2] + 1, n) : n;
  long long k = std::upper_bound(first + lo, first + hi, y) - first;
  if (k >= n) k = n - 1;
  while (k > 0 && first[k] == first[k - 1]) --k;  // never a pair of weight 0
  return pair_of(o, b, k);
}
