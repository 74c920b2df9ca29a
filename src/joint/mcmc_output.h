// Output of the MCMC run: stored iterations written into the caller's
// vectors, and the console reports of verbose runs.
#ifndef DEREDOV_MCMC_OUTPUT_H
#define DEREDOV_MCMC_OUTPUT_H

#include <vector>

#include "joint/mcmc_chain.h"

namespace mcmc {

// Writes stored iterations into the caller's vectors. Genotype and pair
// counts accumulate in the caller's vectors, which have exactly their
// layout: no second copy of them is held.
struct SampleWriter {
  long long postE = 0, postA = 0, postB = 0, postUS = 0, postP = 0;  // write positions
  std::vector<int> offG;               // first genotype slot of each locus
  std::vector<long long> pair_start;   // first pair count of each offspring

  explicit SampleWriter(McmcInputs& in);
  void store(McmcInputs& in, Chain& c);
};

// The starting values of the updated parameters on the console.
void print_start(const McmcInputs& in, const Chain& c);
// Progress report after iteration itt; the acceptance counters start again.
void report_progress(const McmcInputs& in, Chain& c, int itt);

}  // namespace mcmc

#endif
