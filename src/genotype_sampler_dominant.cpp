// Gibbs sweep over the true genotypes of dominant markers: every individual's
// full conditional over the three genotypes 0, 1, 2 is weighted exactly.
#include "genotype_sampler_dominant.h"

#include <vector>

#include "errors.h"
#include "genotype_common.h"
#include "markers.h"
#include "random_variates.h"
#include "rng.h"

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

}  // namespace

void sampDomG(const GenotypeData& d, bool estA) {
  const int nsamp = d.nsamp, nloci = d.nloci, nind = d.nind;
  int** Gobs = d.Gobs;
  int** G = d.G;
  const int* id = d.id;
  const int* categories = d.categories;
  const int* dam = d.dam;
  const int* sire = d.sire;
  double** A = d.A;
  double** E_mat = d.E_mat;
  const OffspringLists kids(dam, sire, nind);
  const int maxobs = largest_sample_group(id, nsamp);
  std::vector<int> obs = sized_vector<int>(maxobs, "observations");
  std::vector<int> cat_tmp = sized_vector<int>(maxobs, "observations");
  double Ppart[3];

  for (int l = 0; l < nloci; ++l) {
    const double p = A[l][0], q = A[l][1];
    const double* E = E_mat[l];
    double c0 = 1.0, c1 = 1.0;
    int n = 0;
    for (int s = 0; s < nsamp; ++s) {
      const int o = Gobs[s][l];
      if (o != marker::missing_allele) {
        obs[n] = o;
        cat_tmp[n] = categories[s] * 6;
        ++n;
      }
      // The last sample always closes its individual's group.
      if (s + 1 < nsamp && id[s + 1] == id[s]) continue;
      const int ind = id[s];

      const bool dam_s = dam[ind] >= 0 && dam[ind] < nind;
      const bool sire_s = sire[ind] >= 0 && sire[ind] < nind;
      const int gd = dam_s ? G[dam[ind]][l] : -1;
      const int gs = sire_s ? G[sire[ind]][l] : -1;
      const int k = (dam_s ? 1 : 0) + (sire_s ? 1 : 0);
      int g = -1;  // the single sampled parent's genotype
      if (k == 0) {
        Ppart[0] = p * p;
        Ppart[1] = 2 * q * p;
        Ppart[2] = q * q;
      } else if (k == 1) {
        g = dam_s ? gd : gs;
        if (g == 0) {
          Ppart[0] = p;
          Ppart[1] = q;
          Ppart[2] = 0.0;
        } else if (g == 1) {
          Ppart[0] = 0.5 * p;
          Ppart[1] = 0.5 * (p + q);
          Ppart[2] = 0.5 * q;
        } else {
          Ppart[0] = 0.0;
          Ppart[1] = p;
          Ppart[2] = q;
        }
      } else {
        // Each parent transmits allele 1 with probability g/2.
        const double hd = 0.5 * gd, hs = 0.5 * gs;
        Ppart[0] = (1 - hd) * (1 - hs);
        Ppart[1] = hd * (1 - hs) + (1 - hd) * hs;
        Ppart[2] = hd * hs;
      }

      for (int e = kids.start[ind]; e < kids.start[ind + 1]; ++e) {
        const int off = kids.list[e];
        const int m = sire[off] == ind ? dam[off] : sire[off];
        if (m == ind) {
          // Selfed: this individual is both parents; each copy of allele 1
          // is transmitted with probability t/2 by either gamete.
          const int go = G[off][l];
          for (int t = 0; t < 3; ++t) {
            const double h = 0.5 * t;
            Ppart[t] *= go == 0 ? (1 - h) * (1 - h) : (go == 1 ? 2 * h * (1 - h) : h * h);
          }
          continue;
        }
        const bool m_s = m >= 0 && m < nind;
        offspring_factor(Ppart, G[off][l], m_s ? G[m][l] : -1, m_s, p, q);
      }
      for (int j = 0; j < n; ++j) {
        const double* e = E + cat_tmp[j] + obs[j] * 3;
        Ppart[0] *= e[0];
        Ppart[1] *= e[1];
        Ppart[2] *= e[2];
      }

      const int t = draws::categorical(Ppart, 3);
      if (t < 0) throw incompatible_genotype(ind, l);
      G[ind][l] = t;

      if (k == 0) {
        c1 += t;
        c0 += 2 - t;
      } else if (k == 1) {
        if (t == 0) {
          c0 += 1;
        } else if (t == 2) {
          c1 += 1;
        } else if (g == 0) {
          c1 += 1;
        } else if (g == 2) {
          c0 += 1;
        } else {
          c0 += 0.5;
          c1 += 0.5;
        }
      }
      n = 0;
    }
    if (estA) {
      A[l][0] = rng::beta(c0, c1);
      A[l][1] = 1.0 - A[l][0];
    }
  }
}
