// The mismatches entry point: for every offspring and candidate parent, the
// number of loci at which they share no allele; for .C callers and (with
// checked lengths) for .Call.
#include <map>
#include <vector>

#include "pairs/mismatches.h"
#include "r/boundary.h"
#include "r/call.h"
#include "model/unpack.h"
#include "base/validate.h"

using MATLIB::Matrix;

// Every pointer addresses the first element of a vector sized as kMismatchesArgs below requires.
// mmDP and mmSP are the outputs; the other pointers are only read.
DR_EXPORT void mismatches(int* nindP, int* noffP, int* ndamP, int* nsireP, int* nlociP,
                          int* offidP, int* damidP, int* sireidP, int* mmDP, int* mmSP,
                          int* st_GP) {
  guarded_entry([&] {
    const int nind = nindP[0], noff = noffP[0], nloci = nlociP[0];
    // The indices are checked before the genotype rows and candidate lists are read from them.
    check_pair_indices(
        PairIndices{nind, noff, nloci, offidP, ndamP, damidP, nsireP, sireidP}, 0);
    // Each individual has two values per locus. With nloci = 10, each row holds 20 alleles. The
    // 2LL keeps the width in long long.
    RowArray<int> G(nind, 2LL * nloci, "G");
    std::vector<Matrix<int>> mmD(noff), mmS(noff), Dams_vec(noff), Sires_vec(noff);
    std::vector<std::map<int, int>> Dams(noff), Sires(noff);
    // The trailing 1 is the marker type whose rows hold 2 * nloci values, so rows match G's width.
    read_genotype_rows(st_GP, nind, nloci, G.rows(), 1);
    read_candidate_lists(noff, ndamP, damidP, nsireP, sireidP, Dams.data(), Sires.data(), Dams_vec.data(),
            Sires_vec.data());
    count_mismatches(
        mmD.data(), mmS.data(),
        CandidateLists{noff, offidP, ndamP, nsireP, nind, Dams_vec.data(), Sires_vec.data()},
        G.rows(), nloci);
    // Results go out in offspring order, each offspring's counts after those of earlier offspring.
    // With ndamP = {2, 3}, offspring 0 fills mmDP[0..1] and offspring 1 fills mmDP[2..4].
    long long pos = 0;
    for (int i = 0; i < noff; ++i)
      for (int d = 0; d < ndamP[i]; ++d) mmDP[pos++] = mmD[i][d];
    // mmSP is a separate flat vector of sum(nsireP) entries, so the position restarts at zero.
    pos = 0;
    for (int i = 0; i < noff; ++i)
      for (int s = 0; s < nsireP[i]; ++s) mmSP[pos++] = mmS[i][s];
  });
}

namespace {
const NativeArg kMismatchesArgs[] = {
    {"nind", "1"},  {"noff", "1"},           {"ndam", "noff"},       {"nsire", "noff"},
    {"nloci", "1"}, {"offid", "noff"},       {"damid", "sum(ndam)"}, {"sireid", "sum(nsire)"},
    {"mmD", "sum(ndam)"}, {"mmS", "sum(nsire)"}, {"G", "nind * 2 * nloci"}};
}  // namespace

extern "C" SEXP dr_call_mismatches(SEXP args) {
  return native_call("mismatches", &mismatches, kMismatchesArgs, args);
}
