// Error rates that maximise the composite likelihood of a pedigree: the
// chains' starting rates.
#include <cmath>
#include <limits>
#include <vector>

#include "collapsed/chain_steps.h"
#include "collapsed/collapsed_chain.h"

namespace {

// Maximum of f on [a, b] by golden-section search to width tol.
template <class F>
double golden_max(F&& f, double a, double b, double tol) {
  const double r = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - r * (b - a), d = a + r * (b - a);
  double fc = f(c), fd = f(d);
  while (b - a > tol) {
    if (fc >= fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - r * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + r * (b - a);
      fd = f(d);
    }
  }
  return fc >= fd ? c : d;
}

}  // namespace

using collapsed::error_count;
using collapsed::ErrorTables;
using collapsed::not_offspring;

RateMode collapsed_rate_mode(const MarkerData& markers, const ParentageData& model, int ncat,
                             bool per_locus, const ChainState& state, bool fit_E1, bool fit_E2,
                             double lo, double hi) {
  const int ncn = error_count(markers, ncat, per_locus);
  ErrorTables tables(markers, ncat, per_locus);
  GenotypeEvidence ev(markers);
  ev.count_marginals(not_offspring(markers, model));
  const OffspringTerms terms(ev, model.offid, model.noff, state.dam.data(), state.sire.data());
  RateMode m;
  m.E1 = state.E1.empty() ? 0.0 : state.E1[0];
  m.E2 = state.E2.empty() ? 0.0 : state.E2[0];
  // composite log-likelihood at log rates (a non-finite value never wins)
  auto ll = [&](double E1, double E2) {
    ev.build(tables.fill(std::vector<double>(ncn, E1), std::vector<double>(ncn, E2)));
    const double v = ev.marginal_loglik() + terms.loglik(ev);
    return std::isfinite(v) ? v : -std::numeric_limits<double>::infinity();
  };
  // coordinate searches on the log scale until neither rate moves by more
  // than about 1%
  const double a = std::log(lo), b = std::log(hi), tol = 0.01;
  for (int pass = 0; pass < 6; ++pass) {
    double moved = 0.0;
    if (fit_E1) {
      const double x = golden_max([&](double v) { return ll(std::exp(v), m.E2); }, a, b, tol);
      moved = std::max(moved, std::fabs(x - std::log(m.E1 > 0 ? m.E1 : lo)));
      m.E1 = std::exp(x);
    }
    if (fit_E2) {
      const double x = golden_max([&](double v) { return ll(m.E1, std::exp(v)); }, a, b, tol);
      moved = std::max(moved, std::fabs(x - std::log(m.E2 > 0 ? m.E2 : lo)));
      m.E2 = std::exp(x);
    }
    if (moved < 2 * tol) break;
  }
  return m;
}
