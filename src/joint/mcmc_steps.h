// The updates of one MCMC iteration (mcmc_steps.cpp): the pedigree's Gibbs
// step, the pair moves, the genotype sweep and the Metropolis-Hastings
// updates of the error rates, covariate effects and unsampled numbers.
#ifndef DEREDOV_MCMC_STEPS_H
#define DEREDOV_MCMC_STEPS_H

#include "joint/mcmc_chain.h"

namespace mcmc {

void sample_pedigree(const McmcInputs& in, Chain& c);
void start_pair_moves(const McmcInputs& in, Chain& c);
void pair_moves(const McmcInputs& in, Chain& c);
void sample_genotypes(const McmcInputs& in, Chain& c);
void update_error_rate(Chain& c, bool first);
void update_beta(Chain& c);
void update_us(Chain& c);

}  // namespace mcmc

#endif
