/*
 * Sets up the working buffers once, resets them for each locus, and provides two steps the draw
 * methods share: one offspring's Mendelian likelihood given a candidate genotype, and the tally of
 * base-population alleles after a draw. Buffers are sized in the constructor from maxall and
 * maxobs, so start_locus only refills frequencies and counts.
 */
#include "genotypes/codominant_locus.h"

#include <algorithm>

CodominantLocus::CodominantLocus(int** G_, int* dam_, int* sire_, int nind_,
                                 const OffspringLists& kids_, int maxall, int maxobs)
    : G(G_), dam(dam_), sire(sire_), nind(nind_), kids(kids_) {
  freq = sized_vector<double>(maxall, "freq");
  samp_A = sized_vector<double>(maxall, "samp_A");
  // The largest draw is the general enumeration: |S| * nall + 1 entries
  // with at most nall distinct observed alleles; it also holds two rows.
  const long long np = static_cast<long long>(maxall) * maxall + 1;
  // Ppart holds the largest of maxall*maxall+1, 2*maxall and 6 weights; maxall 4 gives 17.
  Ppart = sized_vector<double>(std::max<long long>(np, std::max(2LL * maxall, 6LL)), "Ppart");
  obs = sized_vector<ObservedPair>(maxobs, "observations");
  cat_tmp = sized_vector<int>(maxobs, "observations");
  Sset = sized_vector<int>(maxall, "observed alleles");
  present = sized_vector<int>(maxall, "observed alleles");
}

void CodominantLocus::start_locus(int l_, int nall_l, const double* A_l, const double* E) {
  l = l_;
  nall = nall_l;
  Al = A_l;
  Erow = E;
  for (int a = 0; a < nall; ++a) {
    freq[a] = Al[a];
    // Counts restart at one per allele, so samp_A is base-population counts plus one.
    samp_A[a] = 1.0;
  }
  n = 0;
  misstype = false;
}

double CodominantLocus::offspring_prob(int off, int g1, int g2) const {
  const int o1 = G[off][2 * l], o2 = G[off][2 * l + 1];
  const int m = sire[off] == ind ? dam[off] : sire[off];
  double m1, m2;  // the other parent's transmission probabilities of o2, o1
  if (m == ind) {  // selfed: this individual is both parents
    m1 = transmit(g1, g2, o2);
    m2 = transmit(g1, g2, o1);
  } else if (sampled(m, nind)) {
    const int* gm = G[m] + 2 * l;
    m1 = transmit(gm[0], gm[1], o2);
    m2 = transmit(gm[0], gm[1], o1);
  } else {
    m1 = Al[o2];
    m2 = Al[o1];
  }
  // Offspring (1,3), parent (1,2), other parent unsampled: 0.5*Al[3] + 0*Al[1].
  if (o1 == o2) return transmit(g1, g2, o1) * m1;
  return transmit(g1, g2, o1) * m1 + transmit(g1, g2, o2) * m2;
}

void CodominantLocus::count_base(int Sr, int a, bool one_parent, const int* da) {
  if (!one_parent) {
    samp_A[Sr] += 1;
    samp_A[a] += 1;
    return;
  }
  // When both alleles could come from the sampled parent, each counts half.
  const bool a_par = a == da[0] || a == da[1];
  const bool S_par = Sr == da[0] || Sr == da[1];
  if (!a_par) {
    samp_A[a] += 1;
  } else if (S_par) {
    samp_A[a] += 0.5;
    samp_A[Sr] += 0.5;
  } else {
    samp_A[Sr] += 1;
  }
}
