// The working state of the codominant genotype sweep at one locus: the
// pedigree and genotypes it reads and writes, the locus's frequencies and
// error table, the observations of the individual being drawn, the counts of
// base-population alleles (for the frequency update), and the primitive
// steps every draw method shares. The draw methods live beside it, one per
// file: codominant_no_relatives (no sampled relative), codominant_gamete_rows
// (one sampled parent, or offspring), and in genotype_sampler_codominant the
// dispatch, both parents sampled and selfed offspring.
#ifndef DEREDOV_CODOMINANT_LOCUS_H
#define DEREDOV_CODOMINANT_LOCUS_H

#include <vector>

#include "model/error_tables.h"
#include "base/errors.h"
#include "genotypes/genotype_common.h"
#include "base/random_variates.h"

inline bool sampled(int parent, int nind) { return parent >= 0 && parent < nind; }

// Probability that a parent of genotype (g1, g2) transmits allele x.
inline double transmit(int g1, int g2, int x) {
  return 0.5 * ((g1 == x) + (g2 == x));
}

// One observed allele pair.
struct ObservedPair {
  int a, b;
};

struct CodominantLocus {
  CodominantLocus(int** G_, int* dam_, int* sire_, int nind_, const OffspringLists& kids_,
                  int maxall, int maxobs);

  // Starts locus l with the frequencies A_l (nall_l alleles) and error table E.
  void start_locus(int l_, int nall_l, const double* A_l, const double* E);

  void add_observation(int o1, int o2, int category) {
    if (n > 0 && (o1 != obs[0].a || o2 != obs[0].b)) misstype = true;
    obs[n].a = o1;
    obs[n].b = o2;
    cat_tmp[n] = category * 7;
    ++n;
  }

  void start_individual() {
    n = 0;
    misstype = false;
  }

  double* allele_counts() { return samp_A.data(); }
  double* freq_row() { return freq.data(); }

  // The pedigree and the true genotypes (two alleles per locus).
  int** G;
  int* dam;
  int* sire;
  int nind;
  const OffspringLists& kids;

  // freq: working allele frequencies (a draw method zeroes the alleles it
  // has weighted already and restores them); samp_A: base-population allele
  // counts plus one; Ppart: the weights of a draw; obs and cat_tmp: the
  // individual's observations and their error-table offsets; Sset and
  // present: its observed alleles.
  std::vector<double> freq, samp_A, Ppart;
  std::vector<ObservedPair> obs;
  std::vector<int> cat_tmp, Sset, present;

  int l = 0, nall = 0, n = 0;  // locus, its alleles, observations of ind
  bool misstype = false;       // the observations disagree
  const double* Al = nullptr;  // the locus's frequencies
  const double* Erow = nullptr;
  int ind = 0;  // the individual being drawn

  // Error probability of observation j given relation class k.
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
  double offspring_prob(int off, int g1, int g2) const;

  bool has_selfed_offspring() const {
    for (int e = kids.start[ind]; e < kids.start[ind + 1]; ++e) {
      const int off = kids.list[e];
      if (dam[off] == ind && sire[off] == ind) return true;
    }
    return false;
  }

  // Base-population alleles of the genotype (Sr, a): with one sampled parent
  // (alleles da) only what that parent cannot have given.
  void count_base(int Sr, int a, bool one_parent, const int* da);
};

#endif
