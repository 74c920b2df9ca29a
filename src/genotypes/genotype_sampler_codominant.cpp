// Gibbs sweep over the true genotypes of codominant markers.
//
// Each individual's genotype is drawn from its full conditional at the locus:
// Mendelian prior from its sampled parents (allele frequencies for alleles of
// unsampled parents), Mendelian likelihood of its offspring and the error
// model of its observations. Rather than weighting all nall*(nall+1)/2
// genotypes, the draw is organised by which relatives are sampled and what
// was observed, so its cost stays proportional to nall (or to a handful of
// classes).
#include "genotypes/genotype_sampler_codominant.h"

#include <algorithm>
#include <utility>

#include "genotypes/codominant_gamete_rows.h"
#include "genotypes/codominant_locus.h"
#include "genotypes/codominant_no_relatives.h"
#include "genotypes/genotype_common.h"
#include "base/markers.h"
#include "base/random_variates.h"

using marker::missing_allele;

namespace {

// An individual with a selfed offspring is that offspring's dam and sire at
// once, so the offspring's likelihood is not a product of one factor per
// parent and the draw methods by classes (no relatives, gamete rows, both
// parents) do not apply: weight every genotype (a, b), a <= b, exactly.
// Alleles are placed and counted as those methods do: a sampled parent's allele first (the dam's when both are
// sampled), base-population alleles counted.
void all_genotypes(CodominantLocus& loc, const int* da, const int* sa) {
  double* P = loc.Ppart.data();
  const bool dam_s = da[0] != missing_allele, sire_s = sa[0] != missing_allele;
  int k = 0;
  for (int a = 0; a < loc.nall; ++a) {
    const double Tda = dam_s ? transmit(da[0], da[1], a) : loc.Al[a];
    const double Tsa = sire_s ? transmit(sa[0], sa[1], a) : loc.Al[a];
    for (int b = a; b < loc.nall; ++b, ++k) {
      double w;
      if (a == b) {
        w = Tda * Tsa;
      } else {
        const double Tdb = dam_s ? transmit(da[0], da[1], b) : loc.Al[b];
        const double Tsb = sire_s ? transmit(sa[0], sa[1], b) : loc.Al[b];
        w = Tda * Tsb + Tdb * Tsa;
      }
      for (int e = loc.kids.start[loc.ind]; e < loc.kids.start[loc.ind + 1] && w > 0; ++e)
        w *= loc.offspring_prob(loc.kids.list[e], a, b);
      P[k] = w > 0 ? loc.obs_weight(a, b, w) : 0.0;
    }
  }
  int c = loc.draw(P, k);
  int a = 0;
  while (c >= loc.nall - a) {
    c -= loc.nall - a;
    ++a;
  }
  int b = a + c;
  const int* par = dam_s ? da : (sire_s ? sa : nullptr);
  if (par && transmit(par[0], par[1], a) == 0) std::swap(a, b);
  if (dam_s && sire_s && transmit(sa[0], sa[1], b) == 0) std::swap(a, b);
  loc.set(a, b);
  if (dam_s && sire_s) return;
  loc.count_base(a, b, par != nullptr, par);
}

// No offspring, one sampled parent, nothing observed: one parental allele
// and one allele from the base population.
void one_parent_no_data(CodominantLocus& loc, const int* da) {
  loc.G[loc.ind][2 * loc.l] = da[draws::bernoulli(0.5) ? 1 : 0];
  loc.draw_base_allele(1);
}

// Both parents sampled: the four ordered combinations of one allele of each.
void both_parents(CodominantLocus& loc, const int* da, const int* sa, bool with_offspring) {
  double* P = loc.Ppart.data();
  for (int c = 0; c < 4; ++c) {
    const int g1 = da[c / 2], g2 = sa[c % 2];
    double w = with_offspring ? 1.0 : 0.25;
    if (with_offspring)
      for (int e = loc.kids.start[loc.ind]; e < loc.kids.start[loc.ind + 1]; ++e)
        w *= loc.offspring_prob(loc.kids.list[e], g1, g2);
    P[c] = loc.obs_weight(g1, g2, w);
  }
  const int c = loc.draw(P, 4);
  loc.G[loc.ind][2 * loc.l] = da[c / 2];
  loc.G[loc.ind][2 * loc.l + 1] = (c == 0 || c == 2) ? sa[0] : sa[1];
}

// Draws individual ind_'s genotype at the locus from its full conditional,
// by the method that fits its sampled relatives and observations.
void update_individual(CodominantLocus& loc, int ind_) {
  loc.ind = ind_;
  int da[2] = {missing_allele, missing_allele}, sa[2] = {missing_allele, missing_allele};
  if (sampled(loc.dam[loc.ind], loc.nind)) {
    da[0] = loc.G[loc.dam[loc.ind]][2 * loc.l];
    da[1] = loc.G[loc.dam[loc.ind]][2 * loc.l + 1];
  }
  if (sampled(loc.sire[loc.ind], loc.nind)) {
    sa[0] = loc.G[loc.sire[loc.ind]][2 * loc.l];
    sa[1] = loc.G[loc.sire[loc.ind]][2 * loc.l + 1];
  }
  const GenotypeStatus status = loc.n == 0 ? GenotypeStatus::unobserved
                                : loc.misstype ? GenotypeStatus::inconsistent
                                : loc.obs[0].a == loc.obs[0].b ? GenotypeStatus::homozygote
                                                       : GenotypeStatus::heterozygote;
  const bool has_offspring = loc.kids.start[loc.ind + 1] > loc.kids.start[loc.ind];
  if (loc.has_selfed_offspring()) {
    all_genotypes(loc, da, sa);
    return;
  }
  const int npar = (da[0] != missing_allele) + (sa[0] != missing_allele);
  if (npar == 1 && da[0] == missing_allele) {
    da[0] = sa[0];
    da[1] = sa[1];
  }
  if (npar == 2) {
    both_parents(loc, da, sa, has_offspring);
  } else if (!has_offspring && npar == 0) {
    draw_without_relatives(loc, status);
  } else if (!has_offspring && status == GenotypeStatus::unobserved) {
    one_parent_no_data(loc, da);
  } else {
    draw_from_gamete_rows(loc, npar == 1, da);
  }
}

}  // namespace

void sweep_codominant_genotypes(const GenotypeData& d, bool estA) {
  const OffspringLists kids(d.dam, d.sire, d.nind);
  int width = d.maxall;
  for (int l = 0; l < d.nloci; ++l) width = std::max(width, d.nall[l]);
  CodominantLocus sweep(d.G, d.dam, d.sire, d.nind, kids, width,
                        largest_sample_group(d.id, d.nsamp));

  for (int l = 0; l < d.nloci; ++l) {
    sweep.start_locus(l, d.nall[l], d.A[l], d.E_mat[l]);
    for (int s = 0; s < d.nsamp; ++s) {
      const int* obs = d.Gobs[s] + 2 * l;
      if (obs[0] != missing_allele) sweep.add_observation(obs[0], obs[1], d.categories[s]);
      // The last sample always closes its individual's group.
      if (s + 1 < d.nsamp && d.id[s + 1] == d.id[s]) continue;
      update_individual(sweep, d.id[s]);
      sweep.start_individual();
    }
    if (estA) {
      double* freq = sweep.freq_row();
      rdirichlet(sweep.allele_counts(), d.nall[l], freq);
      for (int a = 0; a < d.nall[l]; ++a) d.A[l][a] = freq[a];
    }
  }
}
