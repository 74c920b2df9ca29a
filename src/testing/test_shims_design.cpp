// Test and benchmark entry points for the genetic design matrices. They are
// part of the library but not of its interface: the R API never calls them.
//
// The straightforward pair-by-pair versions below walk locus, offspring, dam
// and sire in that order and evaluate every factor from the alleles
// themselves. The production functions must reproduce them bit for bit.
#include <cmath>
#include <map>
#include <vector>

#include "model/error_tables.h"
#include "base/markers.h"
#include "matrixlib/matrix.h"
#include "pairs/mendelian_pairs.h"
#include "pairs/observed_pairs.h"
#include "pairs/pair_inputs.h"
#include "r/boundary.h"
#include "testing/test_shims.h"
#include "model/unpack.h"

using MATLIB::Matrix;

namespace {

// ---- pair-by-pair reference versions -------------------------------------------

// Offspring (o1, o2) given one parent (c1, c2) and a parent drawn from the
// population.
double plain_one_parent(int o1, int o2, int c1, int c2, const double* Al) {
  // TacP adds 0.5 for each parent allele found in the offspring; parent (1,2) with offspring (1,3)
  // gives 0.5.
  double TacP = 0.0;
  if (c1 == o1 || c1 == o2) TacP += 0.5;
  if (c2 == o1 || c2 == o2) TacP += 0.5;
  // TacP is 0 when the parent shares no allele with the offspring, so the pair gets zero
  // probability.
  if (TacP <= 0.25) return 0.0;
  // A homozygous offspring needs o1 from the parent (probability TacP) and o1 from the population
  // parent (Al[o1]).
  if (o1 == o2) return TacP * Al[o1];
  // h1 and h2 mark which offspring alleles the parent carries, so the population parent supplies
  // the other one. With parent (1,2) and offspring (1,2): TacP 1 and h1 = h2 = 1, giving
  // (Al[2]+Al[1])/2. With offspring (1,3): 0.5*Al[3]. Since TacP > 0.25 here, h1+h2 is at least 1.
  const int h1 = (c1 == o1 || c2 == o1) ? 1 : 0;
  const int h2 = (c1 == o2 || c2 == o2) ? 1 : 0;
  return TacP * ((h1 * Al[o2] + h2 * Al[o1]) / (h1 + h2));
}

// Offspring (o1, o2) given dam (d1, d2) and sire (s1, s2).
double plain_two_parents(int o1, int o2, int d1, int d2, int s1, int s2) {
  // Each of the four dam-by-sire allele combinations has weight 0.25, and either ordering matches.
  // Dam (1,2), sire (1,2) and offspring (1,2) match (1,2) and (2,1), giving 0.5.
  const int da[2] = {d1, d2}, sa[2] = {s1, s2};
  double TacP = 0.0;
  for (int a : da)
    for (int b : sa)
      if ((a == o1 && b == o2) || (a == o2 && b == o1)) TacP += 0.25;
  return TacP;
}

// Hardy–Weinberg genotype frequency: Al[o]^2 for a homozygote and 2*Al[o1]*Al[o2] for a
// heterozygote.
double plain_hardy_weinberg(int o1, int o2, const double* Al) {
  double pG = Al[o1] * Al[o2];
  if (o1 != o2) pG = pG * 2;
  return pG;
}

double plain_dominant(int o, int dg, int sg, bool dam_sampled, bool sire_sampled, double p,
                      double q) {
  // A sampled parent coded outside 0..2 makes the pair impossible; an unsampled parent's code is
  // not checked.
  if ((dam_sampled && (dg < 0 || dg > 2)) || (sire_sampled && (sg < 0 || sg > 2))) return 0.0;
  if (dam_sampled && sire_sampled) {
    // Two parents coded 1 give 0.5 for offspring 1 and 0.25 for any other code.
    if (dg + sg == 2 && dg == 1 && sg == 1) return o == 1 ? 0.5 : 0.25;
    // Reached with one parent 0 and the other 2, so the offspring must be 1.
    if (dg + sg == 2) return o == 1 ? 1.0 : 0.0;
    // Otherwise each parent equal to o adds 0.5; dam 0, sire 1 and offspring 0 give 0.5.
    double TacP = 0.0;
    if (dg == o) TacP += 0.5;
    if (sg == o) TacP += 0.5;
    return TacP;
  }
  // One sampled parent, coded g, and one parent from the population, with the terms weighted by p
  // and q.
  if (dam_sampled || sire_sampled) {
    const int g = dam_sampled ? dg : sg;
    if (o == 1) {
      if (g == 2) return p;
      if (g == 0) return q;
      return (p + q) * 0.5;
    }
    if (o == 0) {
      if (g == 0) return p;
      if (g == 1) return p * 0.5;
      return 0.0;
    }
    if (o == 2) {
      if (g == 2) return q;
      if (g == 1) return q * 0.5;
      return 0.0;
    }
    return 0.0;
  }
  // Neither parent sampled: p*p, 2*p*q and q*q for codes 0, 1 and 2.
  if (o == 0) return p * p;
  if (o == 1) return q * 2 * p;
  if (o == 2) return q * q;
  return 0.0;
}

// Each offspring gets a column of ndam*nsire factors, with pair (d, s) at row d*nsire+s. Each
// entry is the product over loci of that pair's Mendelian probability.
void plain_mendelian_pair_rows(Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire, int nind,
                   Matrix<int>* Dams_vec, Matrix<int>* Sires_vec, int** G, int nloci, double** A,
                   int mtype) {
  // Starting from ones makes every rebuild replace the column rather than multiply into the old
  // one.
  for (int i = 0; i < noff; ++i) X[i] = MATLIB::ones<double>(ndam[i] * nsire[i], 1);
  // An unknown marker type leaves every entry at 1.
  if (!marker::known_type(mtype)) return;
  for (int l = 0; l < nloci; ++l)
    for (int i = 0; i < noff; ++i)
      for (int d = 0; d < ndam[i]; ++d)
        for (int s = 0; s < nsire[i]; ++s) {
          const int dam = Dams_vec[i][d], sire = Sires_vec[i][s];
          // An id at or above nind is an unsampled parent with no genotype row, so its term falls
          // back to allele frequencies.
          const bool ds = dam < nind, ss = sire < nind;
          double f;
          if (mtype == marker::codominant) {
            // Codominant rows hold two alleles per locus, at 2l and 2l+1; dominant rows hold one
            // code at l.
            const int o1 = G[offid[i]][2 * l], o2 = G[offid[i]][2 * l + 1];
            if (ds && ss)
              f = plain_two_parents(o1, o2, G[dam][2 * l], G[dam][2 * l + 1], G[sire][2 * l],
                                    G[sire][2 * l + 1]);
            else if (ss)
              f = plain_one_parent(o1, o2, G[sire][2 * l], G[sire][2 * l + 1], A[l]);
            else if (ds)
              f = plain_one_parent(o1, o2, G[dam][2 * l], G[dam][2 * l + 1], A[l]);
            else
              f = plain_hardy_weinberg(o1, o2, A[l]);
          } else {
            // An unsampled parent is passed code 0, which plain_dominant ignores because its flag
            // is false.
            f = plain_dominant(G[offid[i]][l], ds ? G[dam][l] : 0, ss ? G[sire][l] : 0, ds, ss,
                               A[l][0], A[l][1]);
          }
          X[i][d * nsire[i] + s] = X[i][d * nsire[i] + s] * f;
        }
}

// The pair-by-pair reference of observed_pair_rows, codominant markers
// (the Cervus model with error rate E).
void plain_observed_codominant(Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire,
                               int nind, Matrix<int>* Dams_vec, Matrix<int>* Sires_vec, int** G,
                               int nloci, double** A, double E) {
  for (int l = 0; l < nloci; ++l)
    for (int i = 0; i < noff; ++i)
      for (int d = 0; d < ndam[i]; ++d)
        for (int s = 0; s < nsire[i]; ++s) {
          const int o1 = G[offid[i]][2 * l], o2 = G[offid[i]][2 * l + 1];
          // An offspring missing at this locus leaves the factor unchanged; only the first allele
          // is checked.
          if (o1 == marker::missing_allele) continue;
          const int dam = Dams_vec[i][d], sire = Sires_vec[i][s];
          // A parent counts as typed only if sampled and its first allele at this locus is not
          // missing.
          const bool dt = dam < nind && G[dam][2 * l] != marker::missing_allele;
          const bool st = sire < nind && G[sire][2 * l] != marker::missing_allele;
          const double pG = plain_hardy_weinberg(o1, o2, A[l]);
          double dslfl = 0.0, sslfl = 0.0, TacP = 0.0;
          if (dt) dslfl = plain_one_parent(o1, o2, G[dam][2 * l], G[dam][2 * l + 1], A[l]);
          if (st) sslfl = plain_one_parent(o1, o2, G[sire][2 * l], G[sire][2 * l + 1], A[l]);
          if (dt && st)
            TacP = plain_two_parents(o1, o2, G[dam][2 * l], G[dam][2 * l + 1], G[sire][2 * l],
                                     G[sire][2 * l + 1]);
          double f;
          // With E = 0 the four cases reduce to pG, dslfl, sslfl and TacP; with E = 1 the
          // one-parent cases reduce to pG.
          if (!dt && !st)
            f = pG;
          else if (dt && !st)
            f = dslfl * std::pow(1 - E, 2) + pG * E * (2 - E);
          else if (st && !dt)
            f = sslfl * std::pow(1 - E, 2) + pG * E * (2 - E);
          else
            f = pG * std::pow(E, 2) * (4 - 3 * E) + TacP * std::pow(1 - E, 3) +
                E * std::pow(1 - E, 2) * (pG + dslfl + sslfl);
          X[i][d * nsire[i] + s] = X[i][d * nsire[i] + s] * f;
        }
}

// The pair-by-pair reference of observed_pair_rows, dominant markers (error
// tables E_mat).
void plain_observed_dominant(Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire,
                             int nind, Matrix<int>* Dams_vec, Matrix<int>* Sires_vec, int** G,
                             int nloci, double** A, double** E_mat) {
  // P[0..3] depend only on the locus, so they are computed once per locus, outside the pair loops.
  for (int l = 0; l < nloci; ++l) {
    const double p = A[l][0];
    const double* e = E_mat[l];
    double P[4];
    const double den = std::pow(p, 2) * e[0] + std::pow(p, 2) * e[3];
    // When den is zero (for example p = 0), the p^2 factors are dropped and e[0] and e[3] are
    // normalised alone.
    if (den == 0.0) {
      P[0] = e[0] / (e[0] + e[3]);
      P[1] = e[3] / (e[0] + e[3]);
    } else {
      P[0] = std::pow(p, 2) * e[0] / den;
      P[1] = std::pow(p, 2) * e[3] / den;
    }
    const double h = 2 * p * (1 - p);
    const double S =
        (std::pow(1 - p, 2) * e[2] + h * e[1]) + (std::pow(1 - p, 2) * e[5] + h * e[4]);
    // When S is zero, e[1] and e[4] are used without normalising.
    if (S == 0.0) {
      P[2] = e[1];
      P[3] = e[4];
    } else {
      P[2] = (std::pow(1 - p, 2) * e[2] + h * e[1]) / S;
      P[3] = (std::pow(1 - p, 2) * e[5] + h * e[4]) / S;
    }
    // r = p/(1+p); for p = 0.5, r = 1/3.
    const double r = p / (1 + p);
    for (int i = 0; i < noff; ++i)
      for (int d = 0; d < ndam[i]; ++d)
        for (int s = 0; s < nsire[i]; ++s) {
          const int o = G[offid[i]][l];
          // Only offspring codes 0 and 1 index P; any other code leaves the factor unchanged.
          if (o != 0 && o != 1) continue;
          const int dam = Dams_vec[i][d], sire = Sires_vec[i][s];
          // An unsampled parent reads as missing, and a parent is typed only when its code is 0 or
          // 1.
          const int dg = dam < nind ? G[dam][l] : marker::missing_allele;
          const int sg = sire < nind ? G[sire][l] : marker::missing_allele;
          const bool dt = dg == 0 || dg == 1, st = sg == 0 || sg == 1;
          double f;
          if (!dt && !st) {
            f = P[o] + P[o + 2];
          } else if (dt != st) {
            const int g = dt ? dg : sg;
            f = P[g + 2] * P[o + 2] * ((p * (1 - p) + 1) / (1 + p)) +
                (1 - p) * P[g] * P[o + 2] + p * P[o] * P[g] + r * p * P[o] * P[g + 2];
          } else {
            f = P[sg + 2] * P[dg + 2] *
                    (std::pow(r, 2) * P[o] + ((2 * p + 1) / std::pow(1 + p, 2)) * P[o + 2]) +
                P[o] * P[dg] * P[sg] +
                (r * P[o] + (1 / (1 + p)) * P[o + 2]) * (P[sg] * P[dg + 2] + P[dg] * P[sg + 2]);
          }
          X[i][d * nsire[i] + s] = X[i][d * nsire[i] + s] * f;
        }
  }
}

// A marker type that is neither codominant nor dominant leaves the columns at 1.
void plain_observed_pair_rows(Matrix<double>* X, int* offid, int noff, int* ndam, int* nsire, int nind,
                         Matrix<int>* Dams_vec, Matrix<int>* Sires_vec, int** G, int nloci,
                         double** A, double E, double** E_mat, int mtype) {
  for (int i = 0; i < noff; ++i) X[i] = MATLIB::ones<double>(ndam[i] * nsire[i], 1);
  if (mtype == marker::codominant)
    plain_observed_codominant(X, offid, noff, ndam, nsire, nind, Dams_vec, Sires_vec, G, nloci, A,
                              E);
  else if (mtype == marker::dominant)
    plain_observed_dominant(X, offid, noff, ndam, nsire, nind, Dams_vec, Sires_vec, G, nloci, A,
                            E_mat);
}

}  // namespace

// ---- design matrices ----------------------------------------------------------

// Builds the design matrix from R's flat vectors (fillXG's layouts): `which`
// 0 = mendelian_pair_rows on G as true genotypes, 1 = observed_pair_rows with the fillXG error
// set-up (E_cervus = E2*(2 - E2), one category of tables). `plain` selects the
// pair-by-pair reference. The matrix is rebuilt `reps` times into the same
// vectors, as the MCMC run does (benchmarks time a call with `reps` rebuilds
// against one with none).
void dr_test_design(int* which, int* plain, int* reps, int* nindP, int* noffP,
                              int* ndamP, int* nsireP, int* nlociP, int* nallP, int* maxallP,
                              int* offidP, int* damidP, int* sireidP, double* AP, double* E1P,
                              double* E2P, int* GP, int* mtypeP, double* out) {
  guarded_entry([&] {
    // The scalars arrive as length-one vectors.
    const int nind = nindP[0], noff = noffP[0], nloci = nlociP[0], mtype = mtypeP[0];
    PairInputs in(nind, noff, nloci, maxallP[0], mtype, GP, AP, nallP, ndamP, damidP, nsireP,
                  sireidP);
    // Builds one category of error tables from the single rates E1P[0] and E2P[0].
    fill_error_tables(Matrix<double>(E1P[0]), Matrix<double>(E2P[0]), in.E_mat.rows(), 1, nallP, nloci,
              false, false, mtype);
    // Codominant error rate; for E2 = 0.01 this is 0.0199.
    const double E_cervus = E2P[0] * (2 - E2P[0]);

    // With reps 0 no builder runs, so out receives X as PairInputs left it.
    for (int r = 0; r < reps[0]; ++r) {
      if (which[0] == 0 && plain[0])
        plain_mendelian_pair_rows(in.X.data(), offidP, noff, ndamP, nsireP, nind, in.Dams_vec.data(),
                      in.Sires_vec.data(), in.G.rows(), nloci, in.A.rows(), mtype);
      else if (which[0] == 0)
        mendelian_pair_rows(in.X.data(),
                CandidateLists{noff, offidP, ndamP, nsireP, nind, in.Dams_vec.data(),
                               in.Sires_vec.data()},
                in.G.rows(), nloci, in.A.rows(), mtype);
      else if (plain[0])
        plain_observed_pair_rows(in.X.data(), offidP, noff, ndamP, nsireP, nind, in.Dams_vec.data(),
                            in.Sires_vec.data(), in.G.rows(), nloci, in.A.rows(), E_cervus,
                            in.E_mat.rows(), mtype);
      else
        observed_pair_rows(in.X.data(),
                      CandidateLists{noff, offidP, ndamP, nsireP, nind, in.Dams_vec.data(),
                                     in.Sires_vec.data()},
                      in.G.rows(), nloci, in.A.rows(), E_cervus, in.E_mat.rows(), mtype);
    }
    // Columns are written offspring after offspring; pos is long long so that a total beyond the
    // int range still indexes correctly.
    long long pos = 0;
    for (int i = 0; i < noff; ++i)
      for (int k = 0; k < in.X[i].size(); ++k) out[pos++] = in.X[i][k];
  });
}

// Benchmark reference: multiplies n doubles in place by a constant, `passes`
// times over (a plain streaming pass over the caller's copy).
void dr_bench_stream_pass(int* n, int* passes, double* x) {
  // A factor just below 1 changes every value on each pass while shrinking it only slowly; 1000
  // passes lower it by about 1e-6 relative.
  const double c = 1.0 - 1e-9;
  for (int p = 0; p < passes[0]; ++p)
    for (int k = 0; k < n[0]; ++k) x[k] *= c;
}
