// Genotype draws of an individual without sampled relatives at the locus (no
// sampled parent, no offspring): its base-population frequencies times the
// error model of its observations, organised by what was observed so that
// the cost stays proportional to the number of alleles.
#include "genotypes/codominant_no_relatives.h"

#include "base/random_variates.h"

namespace {

// Every observation is the heterozygote (x, y).
void no_relatives_heterozygote(CodominantLocus& loc) {
  double* P = loc.Ppart.data();
  const int x = loc.obs[0].a, y = loc.obs[0].b;
  const double px = loc.freq[x], py = loc.freq[y], s = px + py;
  // 1 - s can round below zero (frequencies that sum to just over 1),
  // which would make a weight negative.
  double r = 1 - s;
  if (r < 0) r = 0;
  loc.freq[x] = 0.0;
  loc.freq[y] = 0.0;
  P[0] = 2 * px * py;
  P[1] = px * px + py * py;
  P[2] = 2 * s * r;
  P[3] = r * r;
  for (int j = 0; j < loc.n; ++j) {
    P[0] *= loc.E(j, 3);
    P[1] *= loc.E(j, 4);
    P[2] *= loc.E(j, 5);
    P[3] *= loc.E(j, 6);
  }
  const int c = loc.draw(P, 4);
  if (c == 0) {
    loc.set(x, y);
    loc.samp_A[x] += 1;
    loc.samp_A[y] += 1;
  } else if (c == 1) {
    if (draws::bernoulli(px * px / (px * px + py * py))) {
      loc.set(x, x);
      loc.samp_A[x] += 2;
    } else {
      loc.set(y, y);
      loc.samp_A[y] += 2;
    }
  } else if (c == 2) {
    loc.draw_base_allele(0);
    const int b = draws::bernoulli(px / s) ? x : y;
    loc.G[loc.ind][2 * loc.l + 1] = b;
    loc.samp_A[b] += 1;
  } else {
    loc.draw_base_pair();
  }
  loc.freq[x] = px;
  loc.freq[y] = py;
}

// Every observation is the homozygote (x, x).
void no_relatives_homozygote(CodominantLocus& loc) {
  double* P = loc.Ppart.data();
  const int x = loc.obs[0].a;
  const double px = loc.freq[x];
  loc.freq[x] = 0.0;
  P[0] = px * px;
  P[1] = 2 * px * (1 - px);
  P[2] = (1 - px) * (1 - px);
  for (int j = 0; j < loc.n; ++j) {
    P[0] *= loc.E(j, 0);
    P[1] *= loc.E(j, 1);
    P[2] *= loc.E(j, 2);
  }
  const int c = loc.draw(P, 3);
  if (c == 0) {
    loc.set(x, x);
    loc.samp_A[x] += 2;
  } else if (c == 1) {
    loc.G[loc.ind][2 * loc.l] = x;
    loc.samp_A[x] += 1;
    loc.draw_base_allele(1);
  } else {
    loc.draw_base_pair();
  }
  loc.freq[x] = px;
}

// Inconsistent observations of two alleles, Sset[0] and Sset[1].
void no_relatives_two_alleles(CodominantLocus& loc) {
  double* P = loc.Ppart.data();
  const int S1 = loc.Sset[0], S2 = loc.Sset[1];
  const double p1 = loc.freq[S1], p2 = loc.freq[S2];
  double r = 1 - p1 - p2;
  if (r < 0) r = 0;  // rounding, as for the heterozygote
  P[0] = 2 * p1 * p2;
  P[1] = p1 * p1;
  P[2] = p2 * p2;
  P[3] = 2 * p1 * r;
  P[4] = 2 * p2 * r;
  P[5] = r * r;
  for (int j = 0; j < loc.n; ++j) {
    const int o1 = loc.obs[j].a, o2 = loc.obs[j].b;
    if (o1 != o2) {
      P[0] *= loc.E(j, 3);
      P[1] *= loc.E(j, 4);
      P[2] *= loc.E(j, 4);
      P[3] *= loc.E(j, 5);
      P[4] *= loc.E(j, 5);
      P[5] *= loc.E(j, 6);
    } else {
      P[0] *= loc.E(j, 1);
      P[1] *= loc.E(j, o1 == S1 ? 0 : 2);
      P[2] *= loc.E(j, o1 == S2 ? 0 : 2);
      P[3] *= loc.E(j, o1 == S1 ? 1 : 2);
      P[4] *= loc.E(j, o1 == S2 ? 1 : 2);
      P[5] *= loc.E(j, 2);
    }
  }
  loc.freq[S1] = 0.0;
  loc.freq[S2] = 0.0;
  const int c = loc.draw(P, 6);
  if (c == 0) {
    loc.set(S1, S2);
    loc.samp_A[S1] += 1;
    loc.samp_A[S2] += 1;
  } else if (c == 1 || c == 2) {
    const int h = c == 1 ? S1 : S2;
    loc.set(h, h);
    loc.samp_A[h] += 2;
  } else if (c == 3 || c == 4) {
    const int h = c == 3 ? S1 : S2;
    loc.G[loc.ind][2 * loc.l] = h;
    loc.samp_A[h] += 1;
    loc.draw_base_allele(1);
  } else {
    loc.draw_base_pair();
  }
  loc.freq[S1] = p1;
  loc.freq[S2] = p2;
}

// Inconsistent observations of ns alleles Sset[0..ns-1]: general enumeration
// over genotypes (Sset[i], a) plus one entry for every genotype without an
// observed allele.
void no_relatives_alleles(CodominantLocus& loc, int ns) {
  double* P = loc.Ppart.data();
  double psum = 0.0;
  for (int i = 0; i < ns; ++i) {
    const int Si = loc.Sset[i];
    const double pS = loc.Al[Si];
    psum += pS;
    double* row = P + static_cast<long long>(i) * loc.nall;
    for (int a = 0; a < loc.nall; ++a) row[a] = a != Si ? 2 * pS * loc.Al[a] : pS * loc.Al[a];
  }
  for (int i = 0; i < ns; ++i)
    for (int j = 0; j < ns; ++j)
      if (i != j) P[static_cast<long long>(j) * loc.nall + loc.Sset[i]] *= 0.5;
  const long long last = static_cast<long long>(ns) * loc.nall;
  P[last] = (1 - psum) * (1 - psum);
  for (int i = 0; i < ns; ++i) {
    double* row = P + static_cast<long long>(i) * loc.nall;
    for (int a = 0; a < loc.nall; ++a) row[a] = loc.obs_weight(loc.Sset[i], a, row[a]);
  }
  for (int j = 0; j < loc.n; ++j) P[last] *= loc.E(j, loc.obs[j].a == loc.obs[j].b ? 2 : 6);
  for (int i = 0; i < ns; ++i) loc.freq[loc.Sset[i]] = 0.0;
  const int c = loc.draw(P, static_cast<int>(last + 1));
  if (c == last) {
    loc.draw_base_pair();
  } else {
    const int a1 = loc.Sset[c / loc.nall], a2 = c % loc.nall;
    loc.set(a1, a2);
    loc.samp_A[a1] += 1;
    loc.samp_A[a2] += 1;
  }
  for (int i = 0; i < ns; ++i) loc.freq[loc.Sset[i]] = loc.Al[loc.Sset[i]];
}

}  // namespace

// No sampled relatives: the genotype's weights are its base-population
// frequencies times the error model of the individual's observations,
// organised by what was observed.
void draw_without_relatives(CodominantLocus& loc, GenotypeStatus status) {
  if (status == GenotypeStatus::unobserved) {
    loc.draw_base_pair();
    return;
  }
  if (status == GenotypeStatus::heterozygote) {
    no_relatives_heterozygote(loc);
    return;
  }
  if (status == GenotypeStatus::homozygote) {
    no_relatives_homozygote(loc);
    return;
  }
  // Inconsistent observations: the set of observed alleles, increasing.
  int ns = 0;
  for (int j = 0; j < loc.n; ++j) {
    loc.present[loc.obs[j].a] = 1;
    loc.present[loc.obs[j].b] = 1;
  }
  for (int a = 0; a < loc.nall; ++a)
    if (loc.present[a]) {
      loc.Sset[ns++] = a;
      loc.present[a] = 0;
    }

  if (ns == 2)
    no_relatives_two_alleles(loc);
  else
    no_relatives_alleles(loc, ns);
}
