// The MCMC run of the joint model: validation, set-up, the iteration loop
// and the posterior output, each in its own piece (mcmc_checks, mcmc_setup,
// mcmc_steps, mcmc_output).
#include "joint/mcmc_run.h"

#include <chrono>

#include "base/errors.h"
#include "base/interrupt.h"
#include "joint/mcmc_chain.h"
#include "joint/mcmc_checks.h"
#include "joint/mcmc_output.h"
#include "joint/mcmc_steps.h"
#include "model/error_tables.h"

using namespace mcmc;

void run_mcmc(McmcInputs& in) {
  validate(in);

  const int k = error_table_width(in.mtype);
  RowArray<int> Gs(in.nind, in.w, "G");
  RowArray<int> Gobss(in.nsamp, in.w, "Gobs");
  RowArray<double> As(in.nloci, in.maxall, "A");
  RowArray<double> Es(in.nloci, (long long)in.ncat * k, "E_mat");
  RowArray<double> LEs(in.nloci, (long long)in.ncat * k, "LE_mat");
  SampleWriter writer(in);
  Chain c(in, Gs.rows(), Gobss.rows(), As.rows(), Es.rows(), LEs.rows());
  start_state(in, c);
  unpack_inputs(in, c);
  start_likelihoods(in, c);
  start_pair_moves(in, c);
  if (in.verbose) print_start(in, c);

  // ---- iterations ----
  using clock = std::chrono::steady_clock;
  auto last_check = clock::now();
  const auto check_every = std::chrono::milliseconds(200);

  for (int itt = 0; itt < in.nitt; ++itt) {
    // A user interrupt is looked for at iteration boundaries, about every
    // 0.2 s; the run then unwinds so that every array is freed and the
    // generator's state is written back before R reports the interrupt.
    const auto now = clock::now();
    if (now - last_check >= check_every) {
      last_check = now;
      if (interrupt_pending()) throw dr_error("the MCMC run was interrupted");
    }

    if (in.estP && (!c.pair_move || in.gibbs_pedigree)) sample_pedigree(in, c);
    if (c.pair_move) pair_moves(in, c);
    if (in.estG) sample_genotypes(in, c);

    if (in.estE1) update_error_rate(c, true);
    if (in.estE2) update_error_rate(c, false);
    if (in.estbeta) update_beta(c);
    if (in.estUS) update_us(c);

    if (itt >= in.burnin && itt % in.thin == 0) writer.store(in, c);
    if (itt % 1000 == 0 && itt != 0 && in.verbose) report_progress(in, c, itt);
  }
}
