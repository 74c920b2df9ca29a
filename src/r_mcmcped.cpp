// The .Call routine of the sampler: the MCMCped entry point fed from a named
// list, with the lengths its flat vectors need checked first.
#include "entry_points.h"
#include "r_call.h"

namespace {
// nindoffP holds nind and noff; estimatingP[8] is the marker type.
const NativeArg kMCMCpedArgs[] = {
    {"nindoffP", "2"}, {"ndamP", "nindoffP[1]"}, {"nsireP", "nindoffP[1]"},
    {"ntdamP", "nindoffP[1]"}, {"ntsireP", "nindoffP[1]"}, {"nsampP", "1"}, {"nlociP", "1"},
    {"nallP", "nlociP", "maxallP"}, {"maxallP", "1"}, {"maxrepP", "1"}, {"ncatP", "1"}, {"nusdP", "1"},
    {"nussP", "1"}, {"nparP", "6"}, {"beta_mapP", "sum(nparP)"}, {"nbetaP", "1"},
    {"mergeNP", ""}, {"mergeVP", ""}, {"mergeUSP", ""}, {"nmergeP", "1"}, {"nittP", "1"},
    {"thinP", "1"}, {"burninP", "1"}, {"idP", "nsampP"},
    {"GobsP", "nsampP * nlociP * ploidy(estimatingP[8])"}, {"offidP", "nindoffP[1]"},
    {"damidP", "sum(ndamP)"}, {"sireidP", "sum(nsireP)"}, {"X_design_betaDusP", ""},
    {"X_design_betaSusP", ""}, {"X_design_betaDSusP", ""}, {"X_design_betaDsP", ""},
    {"X_design_betaSsP", ""}, {"X_design_betaDSsP", ""}, {"st_AP", "sum(nallP)"},
    {"st_E1P", "ncatP"}, {"st_E2P", "ncatP"}, {"st_betaP", "nbetaP"}, {"st_usP", "nusdP + nussP"},
    {"st_GP", "nindoffP[0] * nlociP * ploidy(estimatingP[8])"}, {"st_damP", "nindoffP[0]"},
    {"st_sireP", "nindoffP[0]"}, {"post_AP", "1"}, {"post_E1P", "1"}, {"post_E2P", "1"},
    {"post_betaP", "1"}, {"post_usP", "1"}, {"post_GP", "1"}, {"post_PP", "1"},
    {"prior_E1P", "2"}, {"prior_E2P", "2"}, {"prior_beta_muP", "1"},
    {"prior_beta_invsigmaP", "nbetaP * nbetaP"}, {"log_detP", "1"}, {"prior_us_muP", "1"},
    {"prior_us_sigmaP", "nusdP + nussP"}, {"int_E1P", "ncatP * ncatP"},
    {"int_E2P", "ncatP * ncatP"}, {"int_betaP", "nbetaP * nbetaP"},
    {"int_usP", "nusdP + nussP"}, {"categoriesP", "nsampP"}, {"usdamcatP", "nindoffP[1]"},
    {"ussirecatP", "nindoffP[1]"}, {"estimatingP", "9"}, {"store_postP", "4"}};
}  // namespace

// nindoffP[0] is nind and nindoffP[1] is noff. So starting genotypes and parents (st_GP, st_damP,
// st_sireP) are sized per individual, while candidate counts and unsampled-parent categories are
// sized per offspring. Genotype lengths are multiplied by the ploidy of estimatingP[8], the marker
// type. Candidate id vectors take the sums of their counts, and the design matrices and merge
// vectors carry an empty length expression.
extern "C" SEXP dr_call_MCMCped(SEXP args) {
  // native_call receives the routine's name, the entry point and this table in that order, as
  // dr_call_legalG and dr_call_mismatches do.
  return native_call("MCMCped", &MCMCped, kMCMCpedArgs, args);
}
