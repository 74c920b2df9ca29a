// Gibbs sweep over the true genotypes of codominant markers.
//
// Each individual's genotype is drawn from its full conditional at the locus:
// Mendelian prior from its sampled parents (allele frequencies for alleles of
// unsampled parents), Mendelian likelihood of its offspring and the error
// model of its observations. Rather than weighting all nall*(nall+1)/2
// genotypes, the draw is organised by which relatives are sampled and what
// was observed, so its cost stays proportional to nall (or to a handful of
// classes).
#include "genotype_sampler_codominant.h"

#include <algorithm>
#include <vector>

#include "error_tables.h"
#include "errors.h"
#include "genotype_common.h"
#include "markers.h"
#include "random_variates.h"

using marker::missing_allele;

namespace {

inline bool sampled(int parent, int nind) { return parent >= 0 && parent < nind; }

// Probability that a parent of genotype (g1, g2) transmits allele x.
inline double transmit(int g1, int g2, int x) {
  return 0.5 * ((g1 == x) + (g2 == x));
}

// One observed allele pair.
struct Pair {
  int a, b;
};

// The class of the entries of one gamete row under one observation: every
// entry of the row has class `common` except at most two, `e[0..ns-1]` with
// classes `k[0..ns-1]`.
struct RowClasses {
  int common;
  int ns;
  int e[2];
  int k[2];
};

// Row allele S against observation (x, y).
inline RowClasses row_classes(int S, int x, int y) {
  RowClasses c;
  if (x == y) {
    c.ns = 1;
    c.e[0] = x;
    if (S == x) {
      c.common = 1;  // (x, a): heterozygote carrying x, except (x, x)
      c.k[0] = 0;
    } else {
      c.common = 2;  // (S, a) lacks x, except (S, x)
      c.k[0] = 1;
    }
    return c;
  }
  c.ns = 2;
  if (S == x || S == y) {
    const int other = S == x ? y : x;
    c.common = 5;  // shares exactly S with the observation
    c.e[0] = S;
    c.k[0] = 4;  // (S, S)
    c.e[1] = other;
    c.k[1] = 3;  // the observed heterozygote itself
  } else {
    c.common = 6;  // shares nothing
    c.e[0] = x;
    c.k[0] = 5;
    c.e[1] = y;
    c.k[1] = 5;
  }
  return c;
}

class LocusSweep {
 public:
  LocusSweep(int** G_, int* dam_, int* sire_, int nind_, const OffspringLists& kids_,
             int maxall, int maxobs)
      : G(G_), dam(dam_), sire(sire_), nind(nind_), kids(kids_) {
    freq = sized_vector<double>(maxall, "freq");
    samp_A = sized_vector<double>(maxall, "samp_A");
    // The largest draw is the general enumeration: |S| * nall + 1 entries
    // with at most nall distinct observed alleles; it also holds two rows.
    const long long np = static_cast<long long>(maxall) * maxall + 1;
    Ppart = sized_vector<double>(std::max<long long>(np, std::max(2LL * maxall, 6LL)), "Ppart");
    obs = sized_vector<Pair>(maxobs, "observations");
    cat_tmp = sized_vector<int>(maxobs, "observations");
    Sset = sized_vector<int>(maxall, "observed alleles");
    present = sized_vector<int>(maxall, "observed alleles");
  }

  // Starts locus l with the frequencies A_l (nall_l alleles) and error table E.
  void start_locus(int l_, int nall_l, const double* A_l, const double* E) {
    l = l_;
    nall = nall_l;
    Al = A_l;
    Erow = E;
    for (int a = 0; a < nall; ++a) {
      freq[a] = Al[a];
      samp_A[a] = 1.0;
    }
    n = 0;
    misstype = false;
  }

  void add_observation(int o1, int o2, int category) {
    if (n > 0 && (o1 != obs[0].a || o2 != obs[0].b)) misstype = true;
    obs[n].a = o1;
    obs[n].b = o2;
    cat_tmp[n] = category * 7;
    ++n;
  }

  void update(int ind);

  void start_individual() {
    n = 0;
    misstype = false;
  }

  double* allele_counts() { return samp_A.data(); }
  double* freq_row() { return freq.data(); }

 private:
  int** G;
  int* dam;
  int* sire;
  int nind;
  const OffspringLists& kids;

  std::vector<double> freq, samp_A, Ppart;
  std::vector<Pair> obs;
  std::vector<int> cat_tmp, Sset, present;

  int l = 0, nall = 0, n = 0;
  bool misstype = false;
  const double* Al = nullptr;
  const double* Erow = nullptr;
  int ind = 0;

  double E(int j, int k) const { return Erow[cat_tmp[j] + k]; }

  // w times the error probability of every observation given true (a1, a2).
  double obs_weight(int a1, int a2, double w) const {
    for (int j = 0; j < n; ++j) w *= E(j, relation_class(obs[j].a, obs[j].b, a1, a2));
    return w;
  }

  int draw(const double* w, int size) const {
    const int c = draws::categorical(w, size);
    if (c < 0) throw incompatible_genotype(ind, l);
    return c;
  }
  int draw_allele() const { return draw(freq.data(), nall); }

  // Position pos (0 or 1) gets an allele drawn from the working
  // frequencies; it counts once for the base population.
  void draw_base_allele(int pos) {
    const int a = draw_allele();
    G[ind][2 * l + pos] = a;
    samp_A[a] += 1;
  }
  // Both positions drawn from the working frequencies, position 0 first.
  void draw_base_pair() {
    draw_base_allele(0);
    draw_base_allele(1);
  }

  void set(int a1, int a2) {
    G[ind][2 * l] = a1;
    G[ind][2 * l + 1] = a2;
  }

  // Mendelian probability of offspring off's genotype given that this
  // individual is (g1, g2), with off's other parent as it stands.
  double offspring_prob(int off, int g1, int g2) const {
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
    if (o1 == o2) return transmit(g1, g2, o1) * m1;
    return transmit(g1, g2, o1) * m1 + transmit(g1, g2, o2) * m2;
  }

  bool has_selfed_offspring() const {
    for (int e = kids.start[ind]; e < kids.start[ind + 1]; ++e) {
      const int off = kids.list[e];
      if (dam[off] == ind && sire[off] == ind) return true;
    }
    return false;
  }

  void all_genotypes(const int* da, const int* sa);
  void no_relatives(GenotypeStatus status);
  void no_relatives_heterozygote();
  void no_relatives_homozygote();
  void no_relatives_two_alleles();
  void no_relatives_alleles(int ns);
  void one_parent_no_data(const int* da);
  void both_parents(const int* da, const int* sa, bool with_offspring);
  void gamete_rows(bool one_parent, const int* da);
  int start_gamete_rows(bool one_parent, const int* da, int* S);
  void rows_carry_both(const int* S, int nrows, int o1, int o2);
  void rows_unsampled_mate(const int* S, int nrows, int o1, int o2);
  void observe_gamete_rows(const int* S, int nrows);
  void draw_gamete_row(const int* S, int nrows, bool one_parent, const int* da);

  // Gamete-row helpers.
  void count_base(int Sr, int a, bool one_parent, const int* da);
  void unsampled_het_row(double* row, int o1, int o2);
  void unsampled_het_row_half(double* row, int S, int o1, int o2);
  void observe_row(double* row, const RowClasses& c, int j, bool scaled);
};

void LocusSweep::update(int ind_) {
  ind = ind_;
  int da[2] = {missing_allele, missing_allele}, sa[2] = {missing_allele, missing_allele};
  if (sampled(dam[ind], nind)) {
    da[0] = G[dam[ind]][2 * l];
    da[1] = G[dam[ind]][2 * l + 1];
  }
  if (sampled(sire[ind], nind)) {
    sa[0] = G[sire[ind]][2 * l];
    sa[1] = G[sire[ind]][2 * l + 1];
  }
  const GenotypeStatus status = n == 0 ? GenotypeStatus::unobserved
                                : misstype ? GenotypeStatus::inconsistent
                                : obs[0].a == obs[0].b ? GenotypeStatus::homozygote
                                                       : GenotypeStatus::heterozygote;
  const bool has_offspring = kids.start[ind + 1] > kids.start[ind];
  if (has_selfed_offspring()) {
    all_genotypes(da, sa);
    return;
  }
  const int npar = (da[0] != missing_allele) + (sa[0] != missing_allele);
  if (npar == 1 && da[0] == missing_allele) {
    da[0] = sa[0];
    da[1] = sa[1];
  }
  if (npar == 2) {
    both_parents(da, sa, has_offspring);
  } else if (!has_offspring && npar == 0) {
    no_relatives(status);
  } else if (!has_offspring && status == GenotypeStatus::unobserved) {
    one_parent_no_data(da);
  } else {
    gamete_rows(npar == 1, da);
  }
}

// An individual with a selfed offspring is that offspring's dam and sire at
// once, so the offspring's likelihood is not a product of one factor per
// parent and the class methods below do not apply: weight every genotype
// (a, b), a <= b, exactly. Alleles are placed and counted as the class
// methods do: a sampled parent's allele first (the dam's when both are
// sampled), base-population alleles counted.
void LocusSweep::all_genotypes(const int* da, const int* sa) {
  double* P = Ppart.data();
  const bool dam_s = da[0] != missing_allele, sire_s = sa[0] != missing_allele;
  int k = 0;
  for (int a = 0; a < nall; ++a) {
    const double Tda = dam_s ? transmit(da[0], da[1], a) : Al[a];
    const double Tsa = sire_s ? transmit(sa[0], sa[1], a) : Al[a];
    for (int b = a; b < nall; ++b, ++k) {
      double w;
      if (a == b) {
        w = Tda * Tsa;
      } else {
        const double Tdb = dam_s ? transmit(da[0], da[1], b) : Al[b];
        const double Tsb = sire_s ? transmit(sa[0], sa[1], b) : Al[b];
        w = Tda * Tsb + Tdb * Tsa;
      }
      for (int e = kids.start[ind]; e < kids.start[ind + 1] && w > 0; ++e)
        w *= offspring_prob(kids.list[e], a, b);
      P[k] = w > 0 ? obs_weight(a, b, w) : 0.0;
    }
  }
  int c = draw(P, k);
  int a = 0;
  while (c >= nall - a) {
    c -= nall - a;
    ++a;
  }
  int b = a + c;
  const int* par = dam_s ? da : (sire_s ? sa : nullptr);
  if (par && transmit(par[0], par[1], a) == 0) std::swap(a, b);
  if (dam_s && sire_s && transmit(sa[0], sa[1], b) == 0) std::swap(a, b);
  set(a, b);
  if (dam_s && sire_s) return;
  count_base(a, b, par != nullptr, par);
}

// No offspring and no sampled parent: Hardy-Weinberg prior classes.
// No sampled relatives: the genotype's weights are its base-population
// frequencies times the error model of the individual's observations,
// organised by what was observed.
void LocusSweep::no_relatives(GenotypeStatus status) {
  if (status == GenotypeStatus::unobserved) {
    draw_base_pair();
    return;
  }
  if (status == GenotypeStatus::heterozygote) {
    no_relatives_heterozygote();
    return;
  }
  if (status == GenotypeStatus::homozygote) {
    no_relatives_homozygote();
    return;
  }
  // Inconsistent observations: the set of observed alleles, increasing.
  int ns = 0;
  for (int j = 0; j < n; ++j) {
    present[obs[j].a] = 1;
    present[obs[j].b] = 1;
  }
  for (int a = 0; a < nall; ++a)
    if (present[a]) {
      Sset[ns++] = a;
      present[a] = 0;
    }

  if (ns == 2)
    no_relatives_two_alleles();
  else
    no_relatives_alleles(ns);
}

// Every observation is the heterozygote (x, y).
void LocusSweep::no_relatives_heterozygote() {
  double* P = Ppart.data();
  const int x = obs[0].a, y = obs[0].b;
  const double px = freq[x], py = freq[y], s = px + py;
  // 1 - s can round below zero (frequencies that sum to just over 1),
  // which would make a weight negative.
  double r = 1 - s;
  if (r < 0) r = 0;
  freq[x] = 0.0;
  freq[y] = 0.0;
  P[0] = 2 * px * py;
  P[1] = px * px + py * py;
  P[2] = 2 * s * r;
  P[3] = r * r;
  for (int j = 0; j < n; ++j) {
    P[0] *= E(j, 3);
    P[1] *= E(j, 4);
    P[2] *= E(j, 5);
    P[3] *= E(j, 6);
  }
  const int c = draw(P, 4);
  if (c == 0) {
    set(x, y);
    samp_A[x] += 1;
    samp_A[y] += 1;
  } else if (c == 1) {
    if (draws::bernoulli(px * px / (px * px + py * py))) {
      set(x, x);
      samp_A[x] += 2;
    } else {
      set(y, y);
      samp_A[y] += 2;
    }
  } else if (c == 2) {
    draw_base_allele(0);
    const int b = draws::bernoulli(px / s) ? x : y;
    G[ind][2 * l + 1] = b;
    samp_A[b] += 1;
  } else {
    draw_base_pair();
  }
  freq[x] = px;
  freq[y] = py;
}

// Every observation is the homozygote (x, x).
void LocusSweep::no_relatives_homozygote() {
  double* P = Ppart.data();
  const int x = obs[0].a;
  const double px = freq[x];
  freq[x] = 0.0;
  P[0] = px * px;
  P[1] = 2 * px * (1 - px);
  P[2] = (1 - px) * (1 - px);
  for (int j = 0; j < n; ++j) {
    P[0] *= E(j, 0);
    P[1] *= E(j, 1);
    P[2] *= E(j, 2);
  }
  const int c = draw(P, 3);
  if (c == 0) {
    set(x, x);
    samp_A[x] += 2;
  } else if (c == 1) {
    G[ind][2 * l] = x;
    samp_A[x] += 1;
    draw_base_allele(1);
  } else {
    draw_base_pair();
  }
  freq[x] = px;
}

// Inconsistent observations of two alleles, Sset[0] and Sset[1].
void LocusSweep::no_relatives_two_alleles() {
  double* P = Ppart.data();
  const int S1 = Sset[0], S2 = Sset[1];
  const double p1 = freq[S1], p2 = freq[S2];
  double r = 1 - p1 - p2;
  if (r < 0) r = 0;  // rounding, as for the heterozygote
  P[0] = 2 * p1 * p2;
  P[1] = p1 * p1;
  P[2] = p2 * p2;
  P[3] = 2 * p1 * r;
  P[4] = 2 * p2 * r;
  P[5] = r * r;
  for (int j = 0; j < n; ++j) {
    const int o1 = obs[j].a, o2 = obs[j].b;
    if (o1 != o2) {
      P[0] *= E(j, 3);
      P[1] *= E(j, 4);
      P[2] *= E(j, 4);
      P[3] *= E(j, 5);
      P[4] *= E(j, 5);
      P[5] *= E(j, 6);
    } else {
      P[0] *= E(j, 1);
      P[1] *= E(j, o1 == S1 ? 0 : 2);
      P[2] *= E(j, o1 == S2 ? 0 : 2);
      P[3] *= E(j, o1 == S1 ? 1 : 2);
      P[4] *= E(j, o1 == S2 ? 1 : 2);
      P[5] *= E(j, 2);
    }
  }
  freq[S1] = 0.0;
  freq[S2] = 0.0;
  const int c = draw(P, 6);
  if (c == 0) {
    set(S1, S2);
    samp_A[S1] += 1;
    samp_A[S2] += 1;
  } else if (c == 1 || c == 2) {
    const int h = c == 1 ? S1 : S2;
    set(h, h);
    samp_A[h] += 2;
  } else if (c == 3 || c == 4) {
    const int h = c == 3 ? S1 : S2;
    G[ind][2 * l] = h;
    samp_A[h] += 1;
    draw_base_allele(1);
  } else {
    draw_base_pair();
  }
  freq[S1] = p1;
  freq[S2] = p2;
}

// Inconsistent observations of ns alleles Sset[0..ns-1]: general enumeration
// over genotypes (Sset[i], a) plus one entry for every genotype without an
// observed allele.
void LocusSweep::no_relatives_alleles(int ns) {
  double* P = Ppart.data();
  double psum = 0.0;
  for (int i = 0; i < ns; ++i) {
    const int Si = Sset[i];
    const double pS = Al[Si];
    psum += pS;
    double* row = P + static_cast<long long>(i) * nall;
    for (int a = 0; a < nall; ++a) row[a] = a != Si ? 2 * pS * Al[a] : pS * Al[a];
  }
  for (int i = 0; i < ns; ++i)
    for (int j = 0; j < ns; ++j)
      if (i != j) P[static_cast<long long>(j) * nall + Sset[i]] *= 0.5;
  const long long last = static_cast<long long>(ns) * nall;
  P[last] = (1 - psum) * (1 - psum);
  for (int i = 0; i < ns; ++i) {
    double* row = P + static_cast<long long>(i) * nall;
    for (int a = 0; a < nall; ++a) row[a] = obs_weight(Sset[i], a, row[a]);
  }
  for (int j = 0; j < n; ++j) P[last] *= E(j, obs[j].a == obs[j].b ? 2 : 6);
  for (int i = 0; i < ns; ++i) freq[Sset[i]] = 0.0;
  const int c = draw(P, static_cast<int>(last + 1));
  if (c == last) {
    draw_base_pair();
  } else {
    const int a1 = Sset[c / nall], a2 = c % nall;
    set(a1, a2);
    samp_A[a1] += 1;
    samp_A[a2] += 1;
  }
  for (int i = 0; i < ns; ++i) freq[Sset[i]] = Al[Sset[i]];
}

// No offspring, one sampled parent, nothing observed: one parental allele
// and one allele from the base population.
void LocusSweep::one_parent_no_data(const int* da) {
  G[ind][2 * l] = da[draws::bernoulli(0.5) ? 1 : 0];
  draw_base_allele(1);
}

// Both parents sampled: the four ordered combinations of one allele of each.
void LocusSweep::both_parents(const int* da, const int* sa, bool with_offspring) {
  double* P = Ppart.data();
  for (int c = 0; c < 4; ++c) {
    const int g1 = da[c / 2], g2 = sa[c % 2];
    double w = with_offspring ? 1.0 : 0.25;
    if (with_offspring)
      for (int e = kids.start[ind]; e < kids.start[ind + 1]; ++e)
        w *= offspring_prob(kids.list[e], g1, g2);
    P[c] = obs_weight(g1, g2, w);
  }
  const int c = draw(P, 4);
  G[ind][2 * l] = da[c / 2];
  G[ind][2 * l + 1] = (c == 0 || c == 2) ? sa[0] : sa[1];
}

// Base-population alleles of the genotype (Sr, a): with one sampled parent
// (alleles da) only what that parent cannot have given.
void LocusSweep::count_base(int Sr, int a, bool one_parent, const int* da) {
  if (!one_parent) {
    samp_A[Sr] += 1;
    samp_A[a] += 1;
    return;
  }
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

// Offspring (o1, o2), heterozygous, with an unsampled other parent, applied
// to a row whose allele is not an offspring allele: only (S, o1) and
// (S, o2) can have produced it, with weights freq[o2] and freq[o1].
void LocusSweep::unsampled_het_row(double* row, int o1, int o2) {
  const double w1 = row[o1] * freq[o2], w2 = row[o2] * freq[o1];
  std::fill(row, row + nall, 0.0);
  row[o1] = w1;
  row[o2] = w2;
}

// Offspring (o1, o2), heterozygous, with an unsampled other parent, applied
// to a row whose allele S is o1 or o2 (t the other), each entry multiplied
// by twice its offspring likelihood: f_t for (S, a), 2 f_t for (S, S) and
// f_o1 + f_o2 for (S, t). No division, so it serves also where the usual
// scale f_t is 0.
void LocusSweep::unsampled_het_row_half(double* row, int S, int o1, int o2) {
  const int t = S == o1 ? o2 : o1;
  const double ft = freq[t];
  const double wS = row[S] * (2 * ft), wt = row[t] * (freq[o1] + freq[o2]);
  for (int a = 0; a < nall; ++a) row[a] *= ft;
  row[S] = wS;
  row[t] = wt;
}

// Observation j on one gamete row with classes c. When `scaled`, the row is
// on the scale of its common class (ratio form); a common class of
// probability 0 cannot serve as divisor, and then every entry is multiplied
// by its own class probability instead (the same weights up to rounding).
void LocusSweep::observe_row(double* row, const RowClasses& c, int j, bool scaled) {
  const double Ec = E(j, c.common);
  if (Ec > 0) {
    if (!scaled)
      for (int a = 0; a < nall; ++a) row[a] *= Ec;
    if (c.ns == 2 && c.k[0] == 5) {  // both observed alleles share one ratio
      row[c.e[0]] *= E(j, 5) / E(j, 6);
      row[c.e[1]] *= E(j, 5) / E(j, 6);
    } else if (c.ns == 2) {
      row[c.e[0]] *= E(j, 4) / E(j, 5);
      row[c.e[1]] *= E(j, 3) / E(j, 5);
    } else {
      row[c.e[0]] *= E(j, c.k[0]) / E(j, c.common);
    }
    return;
  }
  double keep[2];
  for (int i = 0; i < c.ns; ++i) keep[i] = row[c.e[i]] * E(j, c.k[i]);
  std::fill(row, row + nall, 0.0);
  for (int i = 0; i < c.ns; ++i) row[c.e[i]] = keep[i];
}

// The gamete rows before any offspring, from the sampled parent or from the
// first offspring; returns the number of rows (1 or 2).
int LocusSweep::start_gamete_rows(bool one_parent, const int* da, int* S) {
  double* r0 = Ppart.data();
  double* r1 = r0 + nall;
  int nrows;
  if (one_parent) {
    if (da[0] == da[1]) {
      nrows = 1;
      S[0] = da[0];
      for (int a = 0; a < nall; ++a) r0[a] = freq[a];
    } else {
      nrows = 2;
      S[0] = da[0];
      S[1] = da[1];
      for (int a = 0; a < nall; ++a) r0[a] = r1[a] = freq[a];
      r0[da[1]] = freq[da[0]] + freq[da[1]];
      r1[da[0]] = freq[da[0]] + freq[da[1]];
    }
  } else {
    // No sampled parent: the first offspring shows that this individual
    // carries one of its alleles.
    const int* first = G[kids.list[kids.start[ind]]];
    const int o1 = first[2 * l], o2 = first[2 * l + 1];
    if (o1 == o2) {
      nrows = 1;
      S[0] = o1;
      for (int a = 0; a < nall; ++a) r0[a] = freq[o1] * freq[a];
      r0[o1] *= 0.5;
    } else {
      nrows = 2;
      S[0] = o1;
      S[1] = o2;
      for (int a = 0; a < nall; ++a) {
        r0[a] = freq[o1] * freq[a];
        r1[a] = freq[o2] * freq[a];
      }
      r0[o1] *= 0.5;
      r1[o2] *= 0.5;
    }
  }

  return nrows;
}

// An offspring whose sampled other parent carries both its alleles: this
// individual passed on either.
void LocusSweep::rows_carry_both(const int* S, int nrows, int o1, int o2) {
  double* r0 = Ppart.data();
  for (int r = 0; r < nrows; ++r) {
    double* row = r0 + r * nall;
    if (S[r] == o1 || S[r] == o2) {
      row[o1] *= 2;
      row[o2] *= 2;
    } else {
      const double w1 = row[o1], w2 = row[o2];
      std::fill(row, row + nall, 0.0);
      row[o1] = w1;
      row[o2] = w2;
    }
  }
}

// A heterozygous offspring whose other parent is unsampled.
void LocusSweep::rows_unsampled_mate(const int* S, int nrows, int o1, int o2) {
  double* r0 = Ppart.data();
  double* r1 = r0 + nall;
  const bool in0 = S[0] == o1 || S[0] == o2;
  const bool in1 = nrows == 2 && (S[1] == o1 || S[1] == o2);
  if (nrows == 1) {
    if (!in0) {
      unsampled_het_row(r0, o1, o2);
    } else {
      const int t = S[0] == o1 ? o2 : o1;
      if (freq[t] > 0) {
        r0[S[0]] *= 2;
        r0[t] *= (freq[o1] + freq[o2]) / freq[t];
      } else {
        unsampled_het_row_half(r0, S[0], o1, o2);
      }
    }
  } else if (in0 && in1) {
    // Both row alleles are the offspring's: scale 1/2 for both rows.
    unsampled_het_row_half(r0, S[0], o1, o2);
    unsampled_het_row_half(r1, S[1], o1, o2);
  } else if (in0 || in1) {
    // Scale of the row whose allele S_q is an offspring allele, t the other:
    // that row as with one row; the other row keeps (., t) times
    // f_{S_q} / f_t and (., S_q) unchanged.
    double* rq = in0 ? r0 : r1;
    double* rp = in0 ? r1 : r0;
    const int Sq = in0 ? S[0] : S[1];
    const int t = Sq == o1 ? o2 : o1;
    if (freq[t] > 0) {
      rq[Sq] *= 2;
      rq[t] *= (freq[o1] + freq[o2]) / freq[t];
      const double wt = rp[t] * (freq[Sq] / freq[t]), wS = rp[Sq];
      std::fill(rp, rp + nall, 0.0);
      rp[t] = wt;
      rp[Sq] = wS;
    } else {
      unsampled_het_row_half(rq, Sq, o1, o2);
      unsampled_het_row(rp, o1, o2);
    }
  } else {
    unsampled_het_row(r0, o1, o2);
    unsampled_het_row(r1, o1, o2);
  }
}

// The gamete-row method: individuals with one sampled parent, or with
// offspring and at most one sampled parent. Row r holds the weights of the
// genotypes (S_r, a), a = 0..nall-1; row 0 at Ppart[0..nall-1], row 1 at
// Ppart[nall..2*nall-1].
// Every offspring multiplies the rows in; a genotype is then drawn from them.
void LocusSweep::gamete_rows(bool one_parent, const int* da) {
  double* r0 = Ppart.data();
  double* r1 = r0 + nall;
  int S[2];
  int nrows = start_gamete_rows(one_parent, da, S);
  const int kid0 = kids.start[ind], kid1 = kids.start[ind + 1];

  // Offspring terms, each up to a factor common to both rows.
  for (int e = kid0; e < kid1; ++e) {
    const int off = kids.list[e];
    const int o1 = G[off][2 * l], o2 = G[off][2 * l + 1];
    const int m = sire[off] == ind ? dam[off] : sire[off];
    const bool m_s = sampled(m, nind);
    const int m1 = m_s ? G[m][2 * l] : missing_allele;
    const int m2 = m_s ? G[m][2 * l + 1] : missing_allele;

    // w >= 0: this individual must have transmitted allele w.
    int w = -1;
    bool carries_both = false;
    if (o1 == o2) {
      if (m_s && m1 != o1 && m2 != o1) throw incompatible_genotype(ind, l);
      w = o1;
    } else if (m_s) {
      const bool c1 = m1 == o1 || m2 == o1, c2 = m1 == o2 || m2 == o2;
      if (!c1 && !c2) throw incompatible_genotype(ind, l);
      if (c1 && c2)
        carries_both = true;
      else
        w = c1 ? o2 : o1;
    }

    if (w >= 0) {
      if (nrows == 1) {
        if (S[0] == w) {
          r0[w] *= 2;
          continue;
        }
        // Only (S, w) can have produced this offspring.
        if (!(r0[w] > 0)) throw incompatible_genotype(ind, l);
        set(S[0], w);
        count_base(S[0], w, one_parent, da);
        return;
      }
      if (w == S[0]) {
        r0[w] *= 2;
      } else if (w == S[1]) {
        std::copy(r1, r1 + nall, r0);
        S[0] = S[1];
        r0[w] *= 2;
      } else {
        const double e0 = r0[w], e1 = r1[w];
        std::fill(r0, r0 + nall, 0.0);
        r0[S[0]] = e0;
        r0[S[1]] = e1;
        S[0] = w;
      }
      nrows = 1;
      continue;
    }

    if (carries_both) {
      rows_carry_both(S, nrows, o1, o2);
      continue;
    }

    rows_unsampled_mate(S, nrows, o1, o2);
  }

  observe_gamete_rows(S, nrows);
  draw_gamete_row(S, nrows, one_parent, da);
}

// The individual's own observations on the gamete rows.
void LocusSweep::observe_gamete_rows(const int* S, int nrows) {
  double* r0 = Ppart.data();
  double* r1 = r0 + nall;
  if (nrows == 2) {
    r1[S[0]] = 0.0;  // (S_1, S_2) is weighted once, by row 0
    for (int j = 0; j < n; ++j) {
      const RowClasses c0 = row_classes(S[0], obs[j].a, obs[j].b);
      const RowClasses c1 = row_classes(S[1], obs[j].a, obs[j].b);
      const bool shared = c0.common == c1.common;
      observe_row(r0, c0, j, shared);
      observe_row(r1, c1, j, shared);
    }
  } else {
    for (int j = 0; j < n; ++j) observe_row(r0, row_classes(S[0], obs[j].a, obs[j].b), j, true);
  }
}

// One genotype drawn from the gamete rows, with its base-population alleles
// counted.
void LocusSweep::draw_gamete_row(const int* S, int nrows, bool one_parent, const int* da) {
  double* r0 = Ppart.data();
  int Sr, a;
  if (nrows == 1) {
    Sr = S[0];
    a = draw(r0, nall);
  } else {
    const int c = draw(r0, 2 * nall);
    Sr = c < nall ? S[0] : S[1];
    a = c < nall ? c : c - nall;
  }
  set(Sr, a);
  count_base(Sr, a, one_parent, da);
}

}  // namespace

void sampG(int nsamp, int** Gobs, int** G, int* nall, int nloci, int* id, double** A,
           int* categories, double** E_mat, int maxall, int /*maxrep*/, int* dam, int* sire,
           int nind, bool estA) {
  const OffspringLists kids(dam, sire, nind);
  int width = maxall;
  for (int l = 0; l < nloci; ++l) width = std::max(width, nall[l]);
  LocusSweep sweep(G, dam, sire, nind, kids, width, largest_sample_group(id, nsamp));

  for (int l = 0; l < nloci; ++l) {
    sweep.start_locus(l, nall[l], A[l], E_mat[l]);
    for (int s = 0; s < nsamp; ++s) {
      if (Gobs[s][2 * l] != missing_allele)
        sweep.add_observation(Gobs[s][2 * l], Gobs[s][2 * l + 1], categories[s]);
      // The last sample always closes its individual's group.
      if (s + 1 < nsamp && id[s + 1] == id[s]) continue;
      sweep.update(id[s]);
      sweep.start_individual();
    }
    if (estA) {
      double* freq = sweep.freq_row();
      rdirichlet(sweep.allele_counts(), nall[l], freq);
      for (int a = 0; a < nall[l]; ++a) A[l][a] = freq[a];
    }
  }
}
