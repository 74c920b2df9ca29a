// Gibbs sweep over the true genotypes of dominant markers: every individual's
// full conditional over the three genotypes 0, 1, 2 is weighted exactly.
#include "genotypes/genotype_sampler_dominant.h"

#include <vector>

#include "base/errors.h"
#include "genotypes/genotype_common.h"
#include "base/markers.h"
#include "base/random_variates.h"
#include "base/rng.h"

namespace {

// Multiplies w[0..2] by the probability of an offspring of genotype go given
// each genotype of the parent and the other parent (sampled with genotype gm,
// or unsampled and transmitting from the frequencies p, q), up to a factor
// common to the three genotypes. An offspring the other parent cannot have
// produced zeroes every weight.
inline void offspring_factor(double* w, int go, int gm, bool other_sampled, double p, double q) {
  if (other_sampled) {
    if (go == 0) {
      if (gm == 2) {  // the other parent cannot transmit allele 0
        w[0] = w[1] = w[2] = 0.0;
        return;
      }
      w[1] *= 0.5;
      w[2] *= 0.0;
    } else if (go == 2) {
      if (gm == 0) {  // the other parent cannot transmit allele 1
        w[0] = w[1] = w[2] = 0.0;
        return;
      }
      w[0] *= 0.0;
      w[1] *= 0.5;
    } else if (gm == 0) {
      w[0] *= 0.0;
      w[1] *= 0.5;
    } else if (gm == 2) {
      w[1] *= 0.5;
      w[2] *= 0.0;
    }
    return;
  }
  if (go == 0) {
    w[0] *= p;
    w[1] *= 0.5 * p;
    w[2] *= 0.0;
  } else if (go == 1) {
    w[0] *= q;
    w[1] *= 0.5 * (p + q);
    w[2] *= p;
  } else {
    w[0] *= 0.0;
    w[1] *= 0.5 * q;
    w[2] *= q;
  }
}

// The parents' side of an individual: how many parents are sampled, and the
// genotype of the single sampled one (-1 otherwise).
struct ParentSide {
  int k;
  int g;
};

// The pedigree's weights w[0..2] of ind's genotypes 0, 1, 2 given its
// parents at locus l (unsampled parents transmit at frequencies p, q).
ParentSide parent_weights(double* w, const GenotypeData& d, int ind, int l, double p, double q) {
  const bool dam_s = d.dam[ind] >= 0 && d.dam[ind] < d.nind;
  const bool sire_s = d.sire[ind] >= 0 && d.sire[ind] < d.nind;
  const int gd = dam_s ? d.G[d.dam[ind]][l] : -1;
  const int gs = sire_s ? d.G[d.sire[ind]][l] : -1;
  const int k = (dam_s ? 1 : 0) + (sire_s ? 1 : 0);
  int g = -1;
  if (k == 0) {
    w[0] = p * p;
    w[1] = 2 * q * p;
    w[2] = q * q;
  } else if (k == 1) {
    g = dam_s ? gd : gs;
    if (g == 0) {
      w[0] = p;
      w[1] = q;
      w[2] = 0.0;
    } else if (g == 1) {
      w[0] = 0.5 * p;
      w[1] = 0.5 * (p + q);
      w[2] = 0.5 * q;
    } else {
      w[0] = 0.0;
      w[1] = p;
      w[2] = q;
    }
  } else {
    // Each parent transmits allele 1 with probability g/2.
    const double hd = 0.5 * gd, hs = 0.5 * gs;
    w[0] = (1 - hd) * (1 - hs);
    w[1] = hd * (1 - hs) + (1 - hd) * hs;
    w[2] = hd * hs;
  }
  return {k, g};
}

// Multiplies w by the terms of every offspring of ind at locus l.
void offspring_weights(double* w, const GenotypeData& d, const OffspringLists& kids, int ind,
                       int l, double p, double q) {
  for (int e = kids.start[ind]; e < kids.start[ind + 1]; ++e) {
    const int off = kids.list[e];
    const int m = d.sire[off] == ind ? d.dam[off] : d.sire[off];
    if (m == ind) {
      // Selfed: this individual is both parents; each copy of allele 1
      // is transmitted with probability t/2 by either gamete.
      const int go = d.G[off][l];
      for (int t = 0; t < 3; ++t) {
        const double h = 0.5 * t;
        w[t] *= go == 0 ? (1 - h) * (1 - h) : (go == 1 ? 2 * h * (1 - h) : h * h);
      }
      continue;
    }
    const bool m_s = m >= 0 && m < d.nind;
    offspring_factor(w, d.G[off][l], m_s ? d.G[m][l] : -1, m_s, p, q);
  }
}

// Adds the base-population alleles of the drawn genotype t to the counts
// (c0, c1) of alleles 0 and 1: those not transmitted by a sampled parent.
void count_base_alleles(int t, ParentSide ps, double& c0, double& c1) {
  if (ps.k == 0) {
    c1 += t;
    c0 += 2 - t;
  } else if (ps.k == 1) {
    if (t == 0) {
      c0 += 1;
    } else if (t == 2) {
      c1 += 1;
    } else if (ps.g == 0) {
      c1 += 1;
    } else if (ps.g == 2) {
      c0 += 1;
    } else {
      c0 += 0.5;
      c1 += 0.5;
    }
  }
}

}  // namespace

void sweep_dominant_genotypes(const GenotypeData& d, bool estA) {
  const OffspringLists kids(d.dam, d.sire, d.nind);
  const int maxobs = largest_sample_group(d.id, d.nsamp);
  std::vector<int> obs = sized_vector<int>(maxobs, "observations");
  std::vector<int> cat_tmp = sized_vector<int>(maxobs, "observations");
  double w[3];

  for (int l = 0; l < d.nloci; ++l) {
    const double p = d.A[l][0], q = d.A[l][1];
    const double* E = d.E_mat[l];
    double c0 = 1.0, c1 = 1.0;
    int n = 0;
    for (int s = 0; s < d.nsamp; ++s) {
      const int o = d.Gobs[s][l];
      if (o != marker::missing_allele) {
        obs[n] = o;
        cat_tmp[n] = d.categories[s] * 6;
        ++n;
      }
      // The last sample always closes its individual's group.
      if (s + 1 < d.nsamp && d.id[s + 1] == d.id[s]) continue;
      const int ind = d.id[s];
      const ParentSide ps = parent_weights(w, d, ind, l, p, q);
      offspring_weights(w, d, kids, ind, l, p, q);
      for (int j = 0; j < n; ++j) {
        const double* e = E + cat_tmp[j] + obs[j] * 3;
        w[0] *= e[0];
        w[1] *= e[1];
        w[2] *= e[2];
      }
      const int t = draws::categorical(w, 3);
      if (t < 0) throw incompatible_genotype(ind, l);
      d.G[ind][l] = t;
      count_base_alleles(t, ps, c0, c1);
      n = 0;
    }
    if (estA) {
      d.A[l][0] = rng::beta(c0, c1);
      d.A[l][1] = 1.0 - d.A[l][0];
    }
  }
}
