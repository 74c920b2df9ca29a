// Checks of the MCMC run's inputs: every index the run uses to address
// memory and every value it cannot work with becomes an error naming the
// argument, before any draw.
#ifndef DEREDOV_MCMC_CHECKS_H
#define DEREDOV_MCMC_CHECKS_H

#include <string>

#include "joint/mcmc_run.h"

namespace mcmc {

// Throws the run's input error with text `why`.
[[noreturn]] void reject(const std::string& why);

// Every check of the run's inputs, in the order of the argument table's
// concepts; the first failure becomes an error naming the argument.
void validate(const McmcInputs& in);

}  // namespace mcmc

#endif
