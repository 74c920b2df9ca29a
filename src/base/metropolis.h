// The Metropolis-Hastings acceptance step shared by every sampler.
#ifndef DEREDOV_METROPOLIS_H
#define DEREDOV_METROPOLIS_H

#include <cmath>

#include "base/rng.h"

// Accepts a proposal whose target is ll_new from a state whose target is
// ll_old, with one uniform per call (drawn also when the answer is known, so
// the stream of draws does not depend on the targets). A NaN target (rates
// outside [0, 1], say) is rejected; a move between two equally impossible
// states (both targets -Inf) is accepted.
inline bool mh_accept(double ll_new, double ll_old) {
  const double u = rng::unif();
  if (std::isnan(ll_new)) return false;
  const double diff = ll_new - ll_old;
  return std::isnan(diff) || diff >= std::log(u);
}

#endif
