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
};

// The samples of every individual, in sample order.
inline std::vector<std::vector<int>> samples_by_individual(const int* id, int nsamp, int nind) {
  std::vector<std::vector<int>> out(nind);
  for (int s = 0; s < nsamp; ++s) out[id[s]].push_back(s);
  return out;
}

#endif
