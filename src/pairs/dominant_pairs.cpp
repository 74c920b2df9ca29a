// The offspring's phenotype given its parents' phenotypes, summing over true
// genotypes (0, 1, 2 copies of the dominant allele) with Hardy-Weinberg
// priors, Mendelian transmission and the error model. An untyped or
// unsampled parent transmits the dominant allele with its population
// frequency. (The Cervus-style dominant factor of fillXG scores pairs with
// and without typed parents on different scales, so it cannot rank them
// against each other; this one can.)
#include "pairs/dominant_pairs.h"

#include <cmath>
#include <vector>

#include "base/markers.h"

namespace {

// P(phenotype 1 | 0, 1, 2 copies of the dominant allele).
struct PhenotypeModel {
  double p1[3];
  PhenotypeModel(double E1, double E2)
      : p1{E2 * (2 - E2), E1 * (E2 - 1) + 1, 1 - E1 * E1} {}
  double given(int phenotype, int copies) const {
    return phenotype == 1 ? p1[copies] : 1 - p1[copies];
  }
};

// Probability that each individual (row nind: an unsampled parent) passes
// on the dominant allele at locus l, given its phenotype.
void transmission(int** G, int nind, int l, double q, const PhenotypeModel& m,
                  std::vector<double>& t) {
  const double prior[3] = {(1 - q) * (1 - q), 2 * q * (1 - q), q * q};
  double given[2];
  for (int v = 0; v < 2; ++v) {
    double tot = 0.0, passed = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double w = prior[c] * m.given(v, c);
      tot += w;
      passed += w * 0.5 * c;
    }
    given[v] = passed / tot;
  }
  for (int i = 0; i < nind; ++i) {
    const int v = G[i][l];
    t[i] = (v == 0 || v == 1) ? given[v] : q;
  }
  t[nind] = q;
}

}  // namespace

void dominant_pair_loglik(const CandidateLists& cand, int** G, int nloci, const double* q,
                          double E1, double E2, double* loglik) {
  const PhenotypeModel m(E1, E2);
  const int nind = cand.nind;
  std::vector<long long> start(cand.noff + 1, 0);
  for (int i = 0; i < cand.noff; ++i)
    start[i + 1] = start[i] + static_cast<long long>(cand.ndam[i]) * cand.nsire[i];
  for (long long k = 0; k < start[cand.noff]; ++k) loglik[k] = 0.0;
  std::vector<double> t(nind + 1);
  for (int l = 0; l < nloci; ++l) {
    transmission(G, nind, l, q[l], m, t);
    for (int i = 0; i < cand.noff; ++i) {
      const int og = G[cand.offid[i]][l];
      if (og == marker::missing_allele) continue;
      const double pr[3] = {m.given(og, 0), m.given(og, 1), m.given(og, 2)};
      double* out = loglik + start[i];
      for (int d = 0; d < cand.ndam[i]; ++d) {
        const int di = cand.Dams_vec[i][d];
        const double td = t[di < nind ? di : nind];
        for (int s = 0; s < cand.nsire[i]; ++s) {
          const int si = cand.Sires_vec[i][s];
          const double ts = t[si < nind ? si : nind];
          out[d * cand.nsire[i] + s] +=
              std::log((1 - td) * (1 - ts) * pr[0] + (td * (1 - ts) + (1 - td) * ts) * pr[1] +
                       td * ts * pr[2]);
        }
      }
    }
  }
}
