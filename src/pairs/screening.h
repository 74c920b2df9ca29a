// Candidate parents of many offspring in one streaming pass: the sex, age
// and lifespan rules and the mismatch count applied pair by pair, so that
// only the candidates kept are ever stored.
//
// Names: "ind" indexes the population (0-based); an offspring is an ind
// with a position in the offspring list; "role" 0 is dam, 1 is sire; a
// birth or death of NaN is unknown and never excludes.
#ifndef DEREDOV_SCREENING_H
#define DEREDOV_SCREENING_H

#include <vector>

#include "pairs/packed_genotypes.h"

struct ScreenPopulation {
  int n = 0;
  const int* can_dam = nullptr;      // per ind: may be a dam
  const int* can_sire = nullptr;     // per ind: may be a sire
  const int* is_offspring = nullptr; // per ind: listed as an offspring
  const double* birth = nullptr;
  const double* death = nullptr;
};

struct ScreenOffspring {
  int n = 0;
  const int* ind = nullptr;        // the offspring's ind
  const int* skip_dam = nullptr;   // a known dam: no candidates listed
  const int* skip_sire = nullptr;  // a known sire: no candidates listed
};

struct ScreenRules {
  double min_age = 1;
  int max_mismatch = -1;      // -1: no screening by genotypes
  bool keep_dropped = false;  // list pairs dropped by mismatches (flagged)
  int threads = 1;
};

// Genotype rows of the population: geno_row[ind] is the ind's row of
// `genotypes`, or -1 when it has none (it then never mismatches).
struct ScreenGenotypes {
  const PackedGenotypes* genotypes = nullptr;
  const int* geno_row = nullptr;
};

// Pairs in offspring order, dams before sires, candidates in population
// order within a role.
struct ScreenResult {
  std::vector<int> offspring, candidate, role, mismatches;
  std::vector<char> dropped;
  std::vector<int> n_dropped_dam, n_dropped_sire;  // per offspring
  std::vector<char> left_out;  // per ind: an offspring not listed for want of birth years
};

// Runs the pass; `interrupted` is asked between blocks of offspring (on the
// calling thread) and ends the pass with a dr_error when it says so.
ScreenResult screen_candidates(const ScreenPopulation& pop, const ScreenOffspring& off,
                               const ScreenGenotypes& geno, const ScreenRules& rules,
                               bool (*interrupted)());

// Mismatches of explicit (ind, ind) pairs, -1 where either has no row.
std::vector<int> pair_mismatches(const ScreenGenotypes& geno, const int* a, const int* b,
                                 long long n);

#endif
