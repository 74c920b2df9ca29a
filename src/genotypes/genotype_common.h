// Working structures shared by the genotype samplers.
#ifndef DEREDOV_GENOTYPE_COMMON_H
#define DEREDOV_GENOTYPE_COMMON_H

#include <new>
#include <string>
#include <vector>

#include "base/errors.h"

// A zero-filled vector of n elements; an allocation failure becomes
// "NO MEMORY for <name>".
template <class T>
std::vector<T> sized_vector(long long n, const char* name) {
  try {
    return std::vector<T>(static_cast<std::size_t>(n > 0 ? n : 0), T());
  } catch (const std::bad_alloc&) {
    throw dr_error(std::string("NO MEMORY for ") + name);
  } catch (const std::length_error&) {
    throw dr_error(std::string("NO MEMORY for ") + name);
  }
}

// The offspring of every sampled parent, in increasing offspring index: the
// offspring of parent p are list[start[p] .. start[p+1]-1]. A selfed
// offspring (dam == sire) is listed once; a parent outside 0..nind-1 is
// unsampled and has no list. Sized from the pedigree, so a parent may have
// any number of offspring.
struct OffspringLists {
  std::vector<int> start, list;

  OffspringLists(const int* dam, const int* sire, int nind) {
    start = sized_vector<int>(static_cast<long long>(nind) + 1, "offspring lists");
    for (int i = 0; i < nind; ++i) {
      if (sire[i] >= 0 && sire[i] < nind) ++start[sire[i] + 1];
      if (dam[i] >= 0 && dam[i] < nind && dam[i] != sire[i]) ++start[dam[i] + 1];
    }
    for (int p = 0; p < nind; ++p) start[p + 1] += start[p];
    list = sized_vector<int>(start[nind], "offspring lists");
    std::vector<int> fill = sized_vector<int>(nind, "offspring lists");
    for (int p = 0; p < nind; ++p) fill[p] = start[p];
    for (int i = 0; i < nind; ++i) {
      if (sire[i] >= 0 && sire[i] < nind) list[fill[sire[i]]++] = i;
      if (dam[i] >= 0 && dam[i] < nind && dam[i] != sire[i]) list[fill[dam[i]]++] = i;
    }
  }
  int count(int p) const { return start[p + 1] - start[p]; }
  const int* begin(int p) const { return list.data() + start[p]; }
  const int* end(int p) const { return list.data() + start[p + 1]; }
};

// What a sweep of the true genotypes reads and writes: the samples (the
// samples of one individual consecutive), the true genotypes and the
// pedigree (a parent outside 0..nind-1 is unsampled), the loci with their
// allele frequencies and error tables (per locus, one row of relation-class
// probabilities per error category).
struct GenotypeData {
  int nsamp = 0;
  int** Gobs = nullptr;
  int* id = nullptr;
  int* categories = nullptr;
  int nind = 0;
  int** G = nullptr;
  int* dam = nullptr;
  int* sire = nullptr;
  int nloci = 0;
  int* nall = nullptr;
  int maxall = 0;
  double** A = nullptr;
  double** E_mat = nullptr;
};

// What an individual's observations at a locus show: none, the same
// heterozygote or the same homozygote in every sample, or samples that
// disagree.
enum class GenotypeStatus { unobserved, heterozygote, homozygote, inconsistent };

// The largest number of consecutive samples that belong to one individual
// (the most observations one individual can have at a locus).
inline int largest_sample_group(const int* id, int nsamp) {
  int best = 0, run = 0;
  for (int s = 0; s < nsamp; ++s) {
    run = (s > 0 && id[s] == id[s - 1]) ? run + 1 : 1;
    if (run > best) best = run;
  }
  return best;
}

// The error raised when every genotype of an individual has weight zero.
inline dr_error incompatible_genotype(int ind, int l) {
  return dr_error("no genotype is compatible with the data of individual " +
                  std::to_string(ind + 1) + " at locus " + std::to_string(l + 1));
}

#endif
