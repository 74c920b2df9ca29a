// Pair likelihoods of observed (possibly erroneous or missing) genotypes under
// the Cervus error model, and the fillXG entry point that computes them from
// R's vectors.
//
// Codominant markers: a genotype is wrong with probability E_cervus and then
// a random draw from the population. Dominant markers: the phenotype error
// tables of fill_error_tables, summed over the true phenotype classes of offspring and
// parents. The work is organised per offspring and locus as in mendelian_pair_rows (see
// pair_tables.h); each row receives its factors in locus order.
#include "pairs/observed_pairs.h"

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model/error_tables.h"
#include "base/errors.h"
#include "base/markers.h"
#include "pairs/pair_inputs.h"
#include "pairs/pair_tables.h"
#include "base/validate.h"

using MATLIB::Matrix;
using namespace pair_tables;

namespace {

// ---- codominant ------------------------------------------------------------

// Powers of the error rate that every factor uses.
struct CervusRates {
  explicit CervusRates(double E)
      : E(E), E_sq(std::pow(E, 2)), four_3E(4 - 3 * E), two_E(2 - E),
        ok_sq(std::pow(1 - E, 2)), ok_cube(std::pow(1 - E, 3)), E_ok_sq(E * std::pow(1 - E, 2)) {}
  double E, E_sq, four_3E, two_E, ok_sq, ok_cube, E_ok_sq;
};

// A candidate is typed at a locus when it was sampled and its genotype there
// is not missing.
inline int cervus_class(int id, int nind, int** G, int l, int o1, int o2) {
  if (id >= nind) return 0;
  const int c1 = G[id][2 * l];
  if (c1 == marker::missing_allele) return 0;
  return codominant_class(c1, G[id][2 * l + 1], o1, o2);
}

void codominant_locus(PairFiller& pf, int nd, int ns, const int* dams,
                      const int* sires, int nind, int** G, int l, int o1, int o2,
                      const double* Al, const CervusRates& R) {
  int* dc = pf.dam_class();
  int* sc = pf.sire_class();
  for (int d = 0; d < nd; ++d) dc[d] = cervus_class(dams[d], nind, G, l, o1, o2);
  for (int s = 0; s < ns; ++s) sc[s] = cervus_class(sires[s], nind, G, l, o1, o2);

  const bool homozygous = o1 == o2;
  const double f1 = Al[o1], f2 = Al[o2];
  double pG = f1 * f2;  // population frequency of the offspring genotype
  if (!homozygous) pG = 2 * pG;
  const double random_parent = pG * R.E * R.two_E;
  const double all_random = pG * R.E_sq * R.four_3E;

  // one typed parent and a random other parent, by class (dslfl / sslfl)
  double one[kCodominantClasses];
  for (int k = 1; k < kCodominantClasses; ++k) one[k] = one_parent_factor(k, homozygous, f1, f2);

  pf.add_locus([&](int kd, int ks) {
    if (kd == 0 && ks == 0) return pG;
    if (kd == 0) return one[ks] * R.ok_sq + random_parent;
    if (ks == 0) return one[kd] * R.ok_sq + random_parent;
    const double TacP = two_parent_factor(kd, ks, homozygous);
    return all_random + TacP * R.ok_cube + R.E_ok_sq * (pG + one[kd] + one[ks]);
  });
}

// ---- dominant --------------------------------------------------------------

// Per-locus phenotype probabilities by true class (P[c*2 + obs]; class 0 is
// genotype code 0, class 1 codes 1 and 2) and the transmission constants.
struct DominantLocus {
  double P[4];
  double p, r, one_typed_het, r_sq, both_het, pass_other;
};

DominantLocus dominant_locus_terms(double p, const double* e) {
  DominantLocus t;
  t.p = p;
  const double p_sq = std::pow(p, 2);
  const double den0 = p_sq * e[0] + p_sq * e[3];
  if (den0 == 0.0) {
    // p^2 is 0 and the general form is 0/0; this is its value for every p > 0
    t.P[0] = e[0] / (e[0] + e[3]);
    t.P[1] = e[3] / (e[0] + e[3]);
  } else {
    t.P[0] = p_sq * e[0] / den0;
    t.P[1] = p_sq * e[3] / den0;
  }
  const double h = 2 * p * (1 - p);
  const double n2 = std::pow(1 - p, 2) * e[2] + h * e[1];
  const double n3 = std::pow(1 - p, 2) * e[5] + h * e[4];
  const double S = n2 + n3;
  if (S == 0.0) {
    // p is 1, so class 1 can only be the heterozygote: the limit as p -> 1
    t.P[2] = e[1];
    t.P[3] = e[4];
  } else {
    t.P[2] = n2 / S;
    t.P[3] = n3 / S;
  }
  t.r = p / (1 + p);
  t.one_typed_het = (p * (1 - p) + 1) / (1 + p);
  t.r_sq = std::pow(t.r, 2);
  t.both_het = (2 * p + 1) / std::pow(1 + p, 2);
  t.pass_other = 1 / (1 + p);
  return t;
}

// Class 0: untyped; 1 + phenotype for a typed candidate. A value other than
// 0 or 1 is outside the contract and is read as missing, so no table is
// indexed out of range.
constexpr int kDominantClasses = 3;

inline bool phenotype(int v) { return v == 0 || v == 1; }

inline int dominant_class(int id, int nind, int** G, int l) {
  if (id >= nind) return 0;
  const int v = G[id][l];
  return phenotype(v) ? 1 + v : 0;
}

// Offspring phenotype o given one typed parent of phenotype g.
inline double dominant_one_typed(const DominantLocus& t, int o, int g) {
  const double* P = t.P;
  const double p = t.p, r = t.r;
  return P[g + 2] * P[o + 2] * t.one_typed_het + (1 - p) * P[g] * P[o + 2] + p * P[o] * P[g] +
         r * p * P[o] * P[g + 2];
}

// Offspring phenotype o given typed dam dg and typed sire sg.
inline double dominant_two_typed(const DominantLocus& t, int o, int dg, int sg) {
  const double* P = t.P;
  const double r = t.r;
  return P[sg + 2] * P[dg + 2] * (t.r_sq * P[o] + t.both_het * P[o + 2]) +
         P[o] * P[dg] * P[sg] +
         (r * P[o] + t.pass_other * P[o + 2]) * (P[sg] * P[dg + 2] + P[dg] * P[sg + 2]);
}

void dominant_locus(PairFiller& pf, int nd, int ns, const int* dams,
                    const int* sires, int nind, int** G, int l, int o, const DominantLocus& t) {
  int* dc = pf.dam_class();
  int* sc = pf.sire_class();
  for (int d = 0; d < nd; ++d) dc[d] = dominant_class(dams[d], nind, G, l);
  for (int s = 0; s < ns; ++s) sc[s] = dominant_class(sires[s], nind, G, l);

  pf.add_locus([&](int kd, int ks) {
    if (kd == 0 && ks == 0) return t.P[o] + t.P[o + 2];
    if (kd == 0) return dominant_one_typed(t, o, ks - 1);
    if (ks == 0) return dominant_one_typed(t, o, kd - 1);
    return dominant_two_typed(t, o, kd - 1, ks - 1);
  });
}

}  // namespace

void observed_pair_rows(Matrix<double>* X_design_G, const CandidateLists& cand, int** G, int nloci,
                   double** A, double E_cervus, double** E_mat, int mtype) {
  reset_to_ones(X_design_G, cand.noff, cand.ndam, cand.nsire);
  if (!marker::known_type(mtype)) return;

  if (mtype == marker::codominant) {
    const CervusRates R(E_cervus);
    PairFiller pf(kCodominantClasses, cand.noff, cand.ndam, cand.nsire);
    for (int i = 0; i < cand.noff; ++i) {
      const int* go = G[cand.offid[i]];
      pf.start(X_design_G[i].data(), cand.ndam[i], cand.nsire[i]);
      for (int l = 0; l < nloci; ++l) {
        const int o1 = go[2 * l];
        if (o1 == marker::missing_allele) continue;  // missing offspring: factor 1
        codominant_locus(pf, cand.ndam[i], cand.nsire[i], cand.Dams_vec[i].data(),
                         cand.Sires_vec[i].data(), cand.nind, G, l, o1, go[2 * l + 1], A[l], R);
      }
      pf.finish();
    }
    return;
  }

  std::vector<DominantLocus> terms(nloci > 0 ? nloci : 0);
  for (int l = 0; l < nloci; ++l) terms[l] = dominant_locus_terms(A[l][0], E_mat[l]);
  PairFiller pf(kDominantClasses, cand.noff, cand.ndam, cand.nsire);
  for (int i = 0; i < cand.noff; ++i) {
    const int* go = G[cand.offid[i]];
    pf.start(X_design_G[i].data(), cand.ndam[i], cand.nsire[i]);
    for (int l = 0; l < nloci; ++l) {
      if (!phenotype(go[l])) continue;  // missing offspring: factor 1
      dominant_locus(pf, cand.ndam[i], cand.nsire[i], cand.Dams_vec[i].data(),
                     cand.Sires_vec[i].data(), cand.nind, G, l, go[l], terms[l]);
    }
    pf.finish();
  }
}
