// Mendelian transmission probability of every offspring's true genotype given
// every candidate dam-sire pair, with population allele frequencies standing
// in for an unsampled parent.
//
// The matrix is rebuilt every MCMC iteration, so the work is organised per
// offspring and locus (see pair_tables.h): each candidate is classified once,
// each distinct pair factor is computed once, and the pair rows are multiplied
// in storage order. Each row still receives its factors in locus order.
#include "pairs/mendelian_pairs.h"

#include "base/markers.h"
#include "pairs/pair_tables.h"

using MATLIB::Matrix;
using namespace pair_tables;

namespace {

// ---- codominant ------------------------------------------------------------

void codominant_locus(PairFiller& pf, int nd, int ns, const int* dams,
                      const int* sires, int nind, int** G, int l, int o1, int o2,
                      const double* Al) {
  int* dc = pf.dam_class();
  int* sc = pf.sire_class();
  for (int d = 0; d < nd; ++d) {
    const int id = dams[d];
    dc[d] = id < nind ? codominant_class(G[id][2 * l], G[id][2 * l + 1], o1, o2) : 0;
  }
  for (int s = 0; s < ns; ++s) {
    const int id = sires[s];
    sc[s] = id < nind ? codominant_class(G[id][2 * l], G[id][2 * l + 1], o1, o2) : 0;
  }

  const bool homozygous = o1 == o2;
  const double f1 = Al[o1], f2 = Al[o2];
  double pG = f1 * f2;  // Hardy-Weinberg frequency of the offspring genotype
  if (!homozygous) pG = 2 * pG;

  double one[kCodominantClasses];
  for (int k = 1; k < kCodominantClasses; ++k) one[k] = one_parent_factor(k, homozygous, f1, f2);

  pf.add_locus([&](int kd, int ks) {
    if (kd == 0 && ks == 0) return pG;
    if (kd == 0) return one[ks];
    if (ks == 0) return one[kd];
    return two_parent_factor(kd, ks, homozygous);
  });
}

// ---- dominant --------------------------------------------------------------

// Class 0: unsampled; 1 + code for a sampled parent's code 0, 1 or 2; 4 for a
// code outside 0..2, which no transmission can produce (factor 0).
constexpr int kDominantClasses = 5;

inline int dominant_class(int id, int nind, int** G, int l) {
  if (id >= nind) return 0;
  const int g = G[id][l];
  return (g >= 0 && g <= 2) ? 1 + g : 4;
}

// Offspring code o given one sampled parent of code g and an unsampled one.
inline double dominant_one_parent(int o, int g, double p, double q) {
  if (o == 1) return g == 2 ? p : (g == 0 ? q : (p + q) * 0.5);
  if (o == 0) return g == 0 ? p : (g == 1 ? p * 0.5 : 0.0);
  if (o == 2) return g == 2 ? q : (g == 1 ? q * 0.5 : 0.0);
  return 0.0;
}

// Offspring code o given two sampled parents of codes dg and sg.
inline double dominant_two_parents(int o, int dg, int sg) {
  if (dg + sg == 2) {
    if (dg == 1 && sg == 1) return o == 1 ? 0.5 : 0.25;
    return o == 1 ? 1.0 : 0.0;
  }
  double TacP = 0.0;
  if (dg == o) TacP += 0.5;
  if (sg == o) TacP += 0.5;
  return TacP;
}

// Offspring code o with both parents unsampled.
inline double dominant_no_parent(int o, double p, double q) {
  if (o == 0) return p * p;
  if (o == 1) return q * (2 * p);
  if (o == 2) return q * q;
  return 0.0;
}

void dominant_locus(PairFiller& pf, int nd, int ns, const int* dams,
                    const int* sires, int nind, int** G, int l, int o, const double* Al) {
  int* dc = pf.dam_class();
  int* sc = pf.sire_class();
  for (int d = 0; d < nd; ++d) dc[d] = dominant_class(dams[d], nind, G, l);
  for (int s = 0; s < ns; ++s) sc[s] = dominant_class(sires[s], nind, G, l);
  const double p = Al[0], q = Al[1];

  pf.add_locus([&](int kd, int ks) {
    if (kd == 4 || ks == 4) return 0.0;
    if (kd == 0 && ks == 0) return dominant_no_parent(o, p, q);
    if (kd == 0) return dominant_one_parent(o, ks - 1, p, q);
    if (ks == 0) return dominant_one_parent(o, kd - 1, p, q);
    return dominant_two_parents(o, kd - 1, ks - 1);
  });
}

}  // namespace

void mendelian_pair_rows(Matrix<double>* X_design_G, const CandidateLists& cand, int** G, int nloci,
             double** A, int mtype) {
  reset_to_ones(X_design_G, cand.noff, cand.ndam, cand.nsire);
  if (!marker::known_type(mtype)) return;

  PairFiller pf(mtype == marker::codominant ? kCodominantClasses
                                            : kDominantClasses,
                cand.noff, cand.ndam, cand.nsire);
  for (int i = 0; i < cand.noff; ++i) {
    const int nd = cand.ndam[i], ns = cand.nsire[i];
    const int* dams = cand.Dams_vec[i].data();
    const int* sires = cand.Sires_vec[i].data();
    const int* go = G[cand.offid[i]];
    pf.start(X_design_G[i].data(), nd, ns);
    for (int l = 0; l < nloci; ++l) {
      if (mtype == marker::codominant)
        codominant_locus(pf, nd, ns, dams, sires, cand.nind, G, l, go[2 * l], go[2 * l + 1], A[l]);
      else
        dominant_locus(pf, nd, ns, dams, sires, cand.nind, G, l, go[l], A[l]);
    }
    pf.finish();
  }
}
