// The gamete-row method of the codominant genotype sweep: individuals with
// one sampled parent, or with offspring and at most one sampled parent. Each
// row holds the weights of the genotypes that carry one given allele (from
// the sampled parent, or shown by the first offspring); every offspring and
// observation multiplies the rows, and a genotype is drawn from them.
#include "genotypes/codominant_gamete_rows.h"

#include <algorithm>

#include "base/markers.h"

using marker::missing_allele;

namespace {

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

// Offspring (o1, o2), heterozygous, with an unsampled other parent, applied
// to a row whose allele is not an offspring allele: only (S, o1) and
// (S, o2) can have produced it, with weights freq[o2] and freq[o1].
void unsampled_het_row(CodominantLocus& loc, double* row, int o1, int o2) {
  const double w1 = row[o1] * loc.freq[o2], w2 = row[o2] * loc.freq[o1];
  std::fill(row, row + loc.nall, 0.0);
  row[o1] = w1;
  row[o2] = w2;
}

// Offspring (o1, o2), heterozygous, with an unsampled other parent, applied
// to a row whose allele S is o1 or o2 (t the other), each entry multiplied
// by twice its offspring likelihood: f_t for (S, a), 2 f_t for (S, S) and
// f_o1 + f_o2 for (S, t). No division, so it serves also where the usual
// scale f_t is 0.
void unsampled_het_row_half(CodominantLocus& loc, double* row, int S, int o1, int o2) {
  const int t = S == o1 ? o2 : o1;
  const double ft = loc.freq[t];
  const double wS = row[S] * (2 * ft), wt = row[t] * (loc.freq[o1] + loc.freq[o2]);
  for (int a = 0; a < loc.nall; ++a) row[a] *= ft;
  row[S] = wS;
  row[t] = wt;
}

// Observation j on one gamete row with classes c. When `scaled`, the row is
// on the scale of its common class (ratio form); a common class of
// probability 0 cannot serve as divisor, and then every entry is multiplied
// by its own class probability instead (the same weights up to rounding).
void observe_row(CodominantLocus& loc, double* row, const RowClasses& c, int j, bool scaled) {
  const double Ec = loc.E(j, c.common);
  if (Ec > 0) {
    if (!scaled)
      for (int a = 0; a < loc.nall; ++a) row[a] *= Ec;
    if (c.ns == 2 && c.k[0] == 5) {  // both observed alleles share one ratio
      row[c.e[0]] *= loc.E(j, 5) / loc.E(j, 6);
      row[c.e[1]] *= loc.E(j, 5) / loc.E(j, 6);
    } else if (c.ns == 2) {
      row[c.e[0]] *= loc.E(j, 4) / loc.E(j, 5);
      row[c.e[1]] *= loc.E(j, 3) / loc.E(j, 5);
    } else {
      row[c.e[0]] *= loc.E(j, c.k[0]) / loc.E(j, c.common);
    }
    return;
  }
  double keep[2];
  for (int i = 0; i < c.ns; ++i) keep[i] = row[c.e[i]] * loc.E(j, c.k[i]);
  std::fill(row, row + loc.nall, 0.0);
  for (int i = 0; i < c.ns; ++i) row[c.e[i]] = keep[i];
}

// The gamete rows before any offspring, from the sampled parent or from the
// first offspring; returns the number of rows (1 or 2).
int start_gamete_rows(CodominantLocus& loc, bool one_parent, const int* da, int* S) {
  double* r0 = loc.Ppart.data();
  double* r1 = r0 + loc.nall;
  int nrows;
  if (one_parent) {
    if (da[0] == da[1]) {
      nrows = 1;
      S[0] = da[0];
      for (int a = 0; a < loc.nall; ++a) r0[a] = loc.freq[a];
    } else {
      nrows = 2;
      S[0] = da[0];
      S[1] = da[1];
      for (int a = 0; a < loc.nall; ++a) r0[a] = r1[a] = loc.freq[a];
      r0[da[1]] = loc.freq[da[0]] + loc.freq[da[1]];
      r1[da[0]] = loc.freq[da[0]] + loc.freq[da[1]];
    }
  } else {
    // No sampled parent: the first offspring shows that this individual
    // carries one of its alleles.
    const int* first = loc.G[loc.kids.list[loc.kids.start[loc.ind]]];
    const int o1 = first[2 * loc.l], o2 = first[2 * loc.l + 1];
    if (o1 == o2) {
      nrows = 1;
      S[0] = o1;
      for (int a = 0; a < loc.nall; ++a) r0[a] = loc.freq[o1] * loc.freq[a];
      r0[o1] *= 0.5;
    } else {
      nrows = 2;
      S[0] = o1;
      S[1] = o2;
      for (int a = 0; a < loc.nall; ++a) {
        r0[a] = loc.freq[o1] * loc.freq[a];
        r1[a] = loc.freq[o2] * loc.freq[a];
      }
      r0[o1] *= 0.5;
      r1[o2] *= 0.5;
    }
  }

  return nrows;
}

// An offspring whose sampled other parent carries both its alleles: this
// individual passed on either.
void rows_carry_both(CodominantLocus& loc, const int* S, int nrows, int o1, int o2) {
  double* r0 = loc.Ppart.data();
  for (int r = 0; r < nrows; ++r) {
    double* row = r0 + r * loc.nall;
    if (S[r] == o1 || S[r] == o2) {
      row[o1] *= 2;
      row[o2] *= 2;
    } else {
      const double w1 = row[o1], w2 = row[o2];
      std::fill(row, row + loc.nall, 0.0);
      row[o1] = w1;
      row[o2] = w2;
    }
  }
}

// A heterozygous offspring whose other parent is unsampled.
void rows_unsampled_mate(CodominantLocus& loc, const int* S, int nrows, int o1, int o2) {
  double* r0 = loc.Ppart.data();
  double* r1 = r0 + loc.nall;
  const bool in0 = S[0] == o1 || S[0] == o2;
  const bool in1 = nrows == 2 && (S[1] == o1 || S[1] == o2);
  if (nrows == 1) {
    if (!in0) {
      unsampled_het_row(loc, r0, o1, o2);
    } else {
      const int t = S[0] == o1 ? o2 : o1;
      if (loc.freq[t] > 0) {
        r0[S[0]] *= 2;
        r0[t] *= (loc.freq[o1] + loc.freq[o2]) / loc.freq[t];
      } else {
        unsampled_het_row_half(loc, r0, S[0], o1, o2);
      }
    }
  } else if (in0 && in1) {
    // Both row alleles are the offspring's: scale 1/2 for both rows.
    unsampled_het_row_half(loc, r0, S[0], o1, o2);
    unsampled_het_row_half(loc, r1, S[1], o1, o2);
  } else if (in0 || in1) {
    // Scale of the row whose allele S_q is an offspring allele, t the other:
    // that row as with one row; the other row keeps (., t) times
    // f_{S_q} / f_t and (., S_q) unchanged.
    double* rq = in0 ? r0 : r1;
    double* rp = in0 ? r1 : r0;
    const int Sq = in0 ? S[0] : S[1];
    const int t = Sq == o1 ? o2 : o1;
    if (loc.freq[t] > 0) {
      rq[Sq] *= 2;
      rq[t] *= (loc.freq[o1] + loc.freq[o2]) / loc.freq[t];
      const double wt = rp[t] * (loc.freq[Sq] / loc.freq[t]), wS = rp[Sq];
      std::fill(rp, rp + loc.nall, 0.0);
      rp[t] = wt;
      rp[Sq] = wS;
    } else {
      unsampled_het_row_half(loc, rq, Sq, o1, o2);
      unsampled_het_row(loc, rp, o1, o2);
    }
  } else {
    unsampled_het_row(loc, r0, o1, o2);
    unsampled_het_row(loc, r1, o1, o2);
  }
}

// The individual's own observations on the gamete rows.
void observe_gamete_rows(CodominantLocus& loc, const int* S, int nrows) {
  double* r0 = loc.Ppart.data();
  double* r1 = r0 + loc.nall;
  if (nrows == 2) {
    r1[S[0]] = 0.0;  // (S_1, S_2) is weighted once, by row 0
    for (int j = 0; j < loc.n; ++j) {
      const RowClasses c0 = row_classes(S[0], loc.obs[j].a, loc.obs[j].b);
      const RowClasses c1 = row_classes(S[1], loc.obs[j].a, loc.obs[j].b);
      const bool shared = c0.common == c1.common;
      observe_row(loc, r0, c0, j, shared);
      observe_row(loc, r1, c1, j, shared);
    }
  } else {
    for (int j = 0; j < loc.n; ++j) observe_row(loc, r0, row_classes(S[0], loc.obs[j].a, loc.obs[j].b), j, true);
  }
}

// One genotype drawn from the gamete rows, with its base-population alleles
// counted.
void draw_gamete_row(CodominantLocus& loc, const int* S, int nrows, bool one_parent, const int* da) {
  double* r0 = loc.Ppart.data();
  int Sr, a;
  if (nrows == 1) {
    Sr = S[0];
    a = loc.draw(r0, loc.nall);
  } else {
    const int c = loc.draw(r0, 2 * loc.nall);
    Sr = c < loc.nall ? S[0] : S[1];
    a = c < loc.nall ? c : c - loc.nall;
  }
  loc.set(Sr, a);
  loc.count_base(Sr, a, one_parent, da);
}

// The allele this individual must have transmitted to offspring off, or -1
// when either of the offspring's alleles may be its: then *carries_both
// tells whether the offspring's sampled other parent carries both (else
// that parent is unsampled and the offspring heterozygous).
int transmitted_allele(const CodominantLocus& loc, int off, bool* carries_both) {
  const int o1 = loc.G[off][2 * loc.l], o2 = loc.G[off][2 * loc.l + 1];
  const int m = loc.sire[off] == loc.ind ? loc.dam[off] : loc.sire[off];
  const bool m_s = sampled(m, loc.nind);
  const int m1 = m_s ? loc.G[m][2 * loc.l] : missing_allele;
  const int m2 = m_s ? loc.G[m][2 * loc.l + 1] : missing_allele;
  if (o1 == o2) {
    if (m_s && m1 != o1 && m2 != o1) throw incompatible_genotype(loc.ind, loc.l);
    return o1;
  }
  if (!m_s) return -1;
  const bool c1 = m1 == o1 || m2 == o1, c2 = m1 == o2 || m2 == o2;
  if (!c1 && !c2) throw incompatible_genotype(loc.ind, loc.l);
  if (c1 && c2) {
    *carries_both = true;
    return -1;
  }
  return c1 ? o2 : o1;
}

// An offspring to which this individual must have transmitted allele w. One
// row: w is its allele (the weights double), or the genotype (S, w) is the
// only one left, which is set at once (returns true). Two rows: they become
// one, the row of allele w.
bool rows_forced_allele(CodominantLocus& loc, int* S, int* nrows, int w, bool one_parent,
                        const int* da) {
  double* r0 = loc.Ppart.data();
  double* r1 = r0 + loc.nall;
  if (*nrows == 1) {
    if (S[0] == w) {
      r0[w] *= 2;
      return false;
    }
    // Only (S, w) can have produced this offspring.
    if (!(r0[w] > 0)) throw incompatible_genotype(loc.ind, loc.l);
    loc.set(S[0], w);
    loc.count_base(S[0], w, one_parent, da);
    return true;
  }
  if (w == S[0]) {
    r0[w] *= 2;
  } else if (w == S[1]) {
    std::copy(r1, r1 + loc.nall, r0);
    S[0] = S[1];
    r0[w] *= 2;
  } else {
    const double e0 = r0[w], e1 = r1[w];
    std::fill(r0, r0 + loc.nall, 0.0);
    r0[S[0]] = e0;
    r0[S[1]] = e1;
    S[0] = w;
  }
  *nrows = 1;
  return false;
}

}  // namespace

// Row r holds the weights of the genotypes (S_r, a), a = 0..nall-1; row 0
// at Ppart[0..nall-1], row 1 at Ppart[nall..2*nall-1]. Every offspring
// multiplies the rows in; a genotype is then drawn from them.
void draw_from_gamete_rows(CodominantLocus& loc, bool one_parent, const int* da) {
  int S[2];
  int nrows = start_gamete_rows(loc, one_parent, da, S);
  const int kid0 = loc.kids.start[loc.ind], kid1 = loc.kids.start[loc.ind + 1];

  // Offspring terms, each up to a factor common to both rows.
  for (int e = kid0; e < kid1; ++e) {
    const int off = loc.kids.list[e];
    const int o1 = loc.G[off][2 * loc.l], o2 = loc.G[off][2 * loc.l + 1];
    bool carries_both = false;
    const int w = transmitted_allele(loc, off, &carries_both);
    if (w >= 0) {
      if (rows_forced_allele(loc, S, &nrows, w, one_parent, da)) return;
    } else if (carries_both) {
      rows_carry_both(loc, S, nrows, o1, o2);
    } else {
      rows_unsampled_mate(loc, S, nrows, o1, o2);
    }
  }

  observe_gamete_rows(loc, S, nrows);
  draw_gamete_row(loc, S, nrows, one_parent, da);
}
