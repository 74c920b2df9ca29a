// The genotype slots of every locus laid out one after another, so that a
// per-genotype (or per-allele) array of all loci is one vector. The
// genotypes of a locus with K alleles are the pairs a <= b in a-major order,
// K (K + 1) / 2 slots from goff[l]; aoff[l] is the locus' first allele in
// the concatenated allele frequencies.
#ifndef DEREDOV_GENOTYPE_LAYOUT_H
#define DEREDOV_GENOTYPE_LAYOUT_H

#include <vector>

struct GenotypeLayout {
  std::vector<int> goff, aoff;     // per locus: first genotype slot, first allele
  std::vector<int> first, second;  // alleles of every genotype slot
  int ngeno = 0, nalle = 0;        // slots and alleles of all loci

  GenotypeLayout(const int* nall, int nloci) : goff(nloci), aoff(nloci) {
    for (int l = 0; l < nloci; ++l) {
      const int K = nall[l];
      goff[l] = ngeno;
      aoff[l] = nalle;
      for (int a = 0; a < K; ++a)
        for (int b = a; b < K; ++b) {
          first.push_back(a);
          second.push_back(b);
        }
      ngeno += K * (K + 1) / 2;
      nalle += K;
    }
  }

  // From w, P(samples | genotype) over the slots of locus l (K alleles), and
  // the allele frequencies A: the allele the individual passes on, into t
  // (K values, normalised when P(samples) > 0). Returns P(samples).
  double transmission(int l, int K, const double* w, const double* A, double* t) const {
    const int* fst = &first[goff[l]];
    const int* snd = &second[goff[l]];
    const int ng = K * (K + 1) / 2;
    for (int a = 0; a < K; ++a) t[a] = 0.0;
    double Z = 0.0;
    for (int g = 0; g < ng; ++g) {
      const int a = fst[g], b = snd[g];
      const double q = (a == b ? A[a] * A[a] : 2.0 * A[a] * A[b]) * w[g];
      Z += q;
      t[a] += 0.5 * q;
      t[b] += 0.5 * q;
    }
    if (Z > 0.0)
      for (int a = 0; a < K; ++a) t[a] /= Z;
    return Z;
  }

  // The likelihood at locus l (ng slots) of a child's samples, w as above,
  // given two parents passing on alleles by t1 and t2.
  double trio(int l, int ng, const double* w, const double* t1, const double* t2) const {
    const int* fst = &first[goff[l]];
    const int* snd = &second[goff[l]];
    double acc = 0.0;
    for (int g = 0; g < ng; ++g) {
      const int a = fst[g], b = snd[g];
      acc += w[g] * (a == b ? t1[a] * t2[a] : t1[a] * t2[b] + t1[b] * t2[a]);
    }
    return acc;
  }
};

// The samples of every individual, in sample order.
inline std::vector<std::vector<int>> samples_by_individual(const int* id, int nsamp, int nind) {
  std::vector<std::vector<int>> out(nind);
  for (int s = 0; s < nsamp; ++s) out[id[s]].push_back(s);
  return out;
}

#endif
