// Closed forms for an individual typed once at a codominant locus.
//
// Under the codominant error model the probability of one observed genotype
// o given a true genotype g takes one of seven values, one per relation
// class of o to g (relation_class in model/error_tables.h):
//   o homozygous (x, x):   0 g = (x, x); 1 g holds x once; 2 g holds no x
//   o heterozygous (x, y): 3 g = (x, y); 4 g = (x, x) or (y, y);
//                          5 g holds one of x, y and another allele;
//                          6 g holds neither x nor y
// A sum over every true genotype of a weight times that probability is then
// a sum over the seven classes of the class's probability times the total
// weight of its genotypes, and each class total follows from a few allele
// values. This turns the K (K + 1) / 2 terms of such a sum into a handful,
// which matters for microsatellites with many alleles.
#ifndef DEREDOV_RELATION_SUMS_H
#define DEREDOV_RELATION_SUMS_H

#include <algorithm>

#include "base/markers.h"

namespace relation_sums {

// Probability of the observation (x, y) (x == y: homozygous) of an offspring
// whose dam and sire pass on alleles with (unnormalised) probabilities td,
// ts summing to Td, Ts; cls holds the seven class probabilities. The
// genotype drawn from td and ts has total weight Td * Ts, so the class
// holding the rest is found by subtraction (clamped at 0 against rounding).
inline double trio(const double* cls, int x, int y, const double* td, double Td,
                   const double* ts, double Ts) {
  if (x == y) {
    const double s0 = td[x] * ts[x];
    const double s1 = td[x] * (Ts - ts[x]) + ts[x] * (Td - td[x]);
    const double s2 = std::max(0.0, Td * Ts - s0 - s1);
    return cls[0] * s0 + cls[1] * s1 + cls[2] * s2;
  }
  const double s3 = td[x] * ts[y] + td[y] * ts[x];
  const double s4 = td[x] * ts[x] + td[y] * ts[y];
  const double s5 = (td[x] + td[y]) * (Ts - ts[x] - ts[y]) + (ts[x] + ts[y]) * (Td - td[x] - td[y]);
  const double s6 = std::max(0.0, Td * Ts - s3 - s4 - s5);
  return cls[3] * s3 + cls[4] * s4 + cls[5] * s5 + cls[6] * s6;
}

// Summary of an individual observed as (x, y) at a locus of K alleles with
// frequencies f (summing to F) under Hardy-Weinberg proportions: writes the
// unnormalised transmission vector t[a] = sum over g of P(g) P(o | g) times
// half the copies of a in g, and returns the marginal probability
// Z = sum over g of P(g) P(o | g). Each class's weight is written as its
// difference from the class of genotypes unrelated to o (2 or 6), whose
// probability every genotype gets as a base.
inline double summary(const double* cls, int x, int y, const double* f, int K, double* t) {
  double F = 0.0;
  for (int a = 0; a < K; ++a) F += f[a];
  if (x == y) {
    const double base = cls[2], d0 = cls[0] - base, d1 = cls[1] - base;
    const double fx = f[x];
    for (int a = 0; a < K; ++a) t[a] = (base * F + d1 * fx) * f[a];
    t[x] = base * F * fx + d0 * fx * fx + d1 * fx * (F - fx);
    return base * F * F + d0 * fx * fx + 2.0 * d1 * fx * (F - fx);
  }
  const double base = cls[6], d3 = cls[3] - base, d4 = cls[4] - base, d5 = cls[5] - base;
  const double fx = f[x], fy = f[y], rest = F - fx - fy;
  for (int a = 0; a < K; ++a) t[a] = (base * F + d5 * (fx + fy)) * f[a];
  t[x] = base * F * fx + d3 * fx * fy + d4 * fx * fx + d5 * fx * rest;
  t[y] = base * F * fy + d3 * fx * fy + d4 * fy * fy + d5 * fy * rest;
  return base * F * F + 2.0 * d3 * fx * fy + d4 * (fx * fx + fy * fy) +
         2.0 * d5 * (fx + fy) * rest;
}

// P(o | g) for every true genotype g of the observation (x, y): the class
// of genotypes unrelated to o everywhere, then the few related ones.
inline void likelihoods(const double* cls, int x, int y, int K, double* w) {
  using marker::genotype_slot;
  const int ng = marker::genotype_count(K);
  auto with = [&](int a, double v) {
    for (int z = 0; z < K; ++z) w[genotype_slot(a, z, K)] = v;
  };
  if (x == y) {
    std::fill(w, w + ng, cls[2]);
    with(x, cls[1]);
    w[genotype_slot(x, x, K)] = cls[0];
    return;
  }
  std::fill(w, w + ng, cls[6]);
  with(x, cls[5]);
  with(y, cls[5]);
  w[genotype_slot(x, x, K)] = w[genotype_slot(y, y, K)] = cls[4];
  w[genotype_slot(x, y, K)] = cls[3];
}

}  // namespace relation_sums

#endif
