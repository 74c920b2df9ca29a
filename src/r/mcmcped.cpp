// The MCMCped entry point, for .C callers and (fed from a named list, with
// the lengths its flat vectors need checked first) for .Call.
#include "r/entry_points.h"
#include "base/markers.h"
#include "joint/mcmc_run.h"
#include "r/boundary.h"
#include "r/call.h"

#include <string>
#include <vector>

namespace {

// The run's inputs, read from the entry point's flat vectors.
McmcInputs read_inputs(
    int* nindoffP, int* ndamP, int* nsireP, int* ntdamP, int* ntsireP, int* nsampP, int* nlociP,
    int* nallP, int* maxallP, int* maxrepP, int* ncatP, int* nusdP, int* nussP, int* nparP,
    int* beta_mapP, int* nbetaP, double* mergeNP, int* mergeVP, int* mergeUSP, int* nmergeP,
    int* nittP, int* thinP, int* burninP, int* idP, int* GobsP, int* offidP, int* damidP,
    int* sireidP, double* X_design_betaDusP, double* X_design_betaSusP,
    double* X_design_betaDSusP, double* X_design_betaDsP, double* X_design_betaSsP,
    double* X_design_betaDSsP, double* st_AP, double* st_E1P, double* st_E2P, double* st_betaP,
    double* st_usP, int* st_GP, int* st_damP, int* st_sireP, double* post_AP, double* post_E1P,
    double* post_E2P, double* post_betaP, double* post_usP, int* post_GP, int* post_PP,
    double* prior_E1P, double* prior_E2P, double* prior_beta_muP, double* prior_beta_invsigmaP,
    double* log_detP, double* prior_us_muP, double* prior_us_sigmaP, double* int_E1P,
    double* int_E2P, double* int_betaP, double* int_usP, int* categoriesP, int* usdamcatP,
    int* ussirecatP, int* estimatingP, int* store_postP) {
  // Reads each scalar from the first element of its vector and keeps the array arguments as
  // pointers; no value is range-checked here.
  McmcInputs in;
  // nindoffP packs two counts, nind then noff, which is why the table gives it length 2 and sizes
  // the per-offspring arrays by nindoffP[1].
  in.nind = nindoffP[0];
  in.noff = nindoffP[1];
  in.nsamp = nsampP[0];
  in.nloci = nlociP[0];
  in.nbeta = nbetaP[0];
  in.maxall = maxallP[0];
  in.maxrep = maxrepP[0];
  in.ncat = ncatP[0];
  in.nusd = nusdP[0];
  in.nuss = nussP[0];
  in.nitt = nittP[0];
  in.thin = thinP[0];
  in.burnin = burninP[0];
  in.nmerge = nmergeP[0];

  // Slots 0 to 7 are switches, with nonzero meaning on; slot 8 is the marker type and not a
  // switch, which is why the table asks for 9 values and takes the ploidy from estimatingP[8].
  in.estP = estimatingP[0] != 0;
  in.estG = estimatingP[1] != 0;
  in.estA = estimatingP[2] != 0;
  in.estE1 = estimatingP[3] != 0;
  in.estE2 = estimatingP[4] != 0;
  in.estbeta = estimatingP[5] != 0;
  in.estUS = estimatingP[6] != 0;
  in.perlocus = estimatingP[7] != 0;
  in.mtype = estimatingP[8];
  // Of the four store_postP entries, writeA keeps the raw integer rather than a switch, so values
  // other than 0 and 1 reach the run unchanged.
  in.writeG = store_postP[0] != 0;
  in.writeA = store_postP[1];
  in.writeJP = store_postP[2] != 0;
  in.verbose = store_postP[3] != 0;

  // Row width of a genotype array: two allele codes per locus for codominant markers and one for
  // any other type, so 10 loci give 20 or 10.
  in.w = in.mtype == marker::codominant ? 2 * in.nloci : in.nloci;
  // Number of error-rate entries: with per-locus rates each category has one per locus, so 3
  // categories and 10 loci give 30; otherwise 3.
  in.ncatnloci = in.perlocus ? in.nloci * in.ncat : in.ncat;
  in.tot_par = 0;
  // Adds up the six counts in nparP, the same total the table asks beta_mapP to hold (sum(nparP)).
  for (int j = 0; j < 6; ++j) in.tot_par += nparP[j];
  // Unsampled numbers for dams and for sires share one vector, matching st_usP's required length
  // of nusdP + nussP.
  in.nus = in.nusd + in.nuss;
  // The error likelihood reads the observations as well as the samplers.
  in.load_Gobs = in.estG || in.estE1 || in.estE2;

  // From here on only pointers are stored: the arrays stay the caller's and must remain alive
  // until run_mcmc returns.
  in.ndam = ndamP;
  in.nsire = nsireP;
  in.ntdam = ntdamP;
  in.ntsire = ntsireP;
  in.nall = nallP;
  in.npar = nparP;
  in.beta_map = beta_mapP;
  in.mergeNP = mergeNP;
  in.mergeV = mergeVP;
  in.mergeUS = mergeUSP;
  in.id = idP;
  in.GobsP = GobsP;
  in.offid = offidP;
  in.damid = damidP;
  in.sireid = sireidP;
  in.XDusP = X_design_betaDusP;
  in.XSusP = X_design_betaSusP;
  in.XDSusP = X_design_betaDSusP;
  in.XDsP = X_design_betaDsP;
  in.XSsP = X_design_betaSsP;
  in.XDSsP = X_design_betaDSsP;
  in.st_AP = st_AP;
  in.st_E1P = st_E1P;
  in.st_E2P = st_E2P;
  in.st_betaP = st_betaP;
  in.st_usP = st_usP;
  in.st_GP = st_GP;
  in.st_dam = st_damP;
  in.st_sire = st_sireP;
  in.post_AP = post_AP;
  in.post_E1P = post_E1P;
  in.post_E2P = post_E2P;
  in.post_betaP = post_betaP;
  in.post_usP = post_usP;
  in.post_GP = post_GP;
  in.post_PP = post_PP;
  in.prior_E1P = prior_E1P;
  in.prior_E2P = prior_E2P;
  in.prior_beta_muP = prior_beta_muP;
  in.prior_beta_invsigmaP = prior_beta_invsigmaP;
  in.log_detP = log_detP;
  in.prior_us_muP = prior_us_muP;
  in.prior_us_sigmaP = prior_us_sigmaP;
  in.int_E1P = int_E1P;
  in.int_E2P = int_E2P;
  in.int_betaP = int_betaP;
  in.int_usP = int_usP;
  in.categories = categoriesP;
  in.usdamcat = usdamcatP;
  in.ussirecat = ussirecatP;
  return in;
}

}  // namespace

// Called directly by .C, and through dr_call_MCMCped by .Call once argument lengths are checked;
// both paths run the same body.
DR_EXPORT void MCMCped(
    int* nindoffP, int* ndamP, int* nsireP, int* ntdamP, int* ntsireP, int* nsampP, int* nlociP,
    int* nallP, int* maxallP, int* maxrepP, int* ncatP, int* nusdP, int* nussP, int* nparP,
    int* beta_mapP, int* nbetaP, double* mergeNP, int* mergeVP, int* mergeUSP, int* nmergeP,
    int* nittP, int* thinP, int* burninP, int* idP, int* GobsP, int* offidP, int* damidP,
    int* sireidP, double* X_design_betaDusP, double* X_design_betaSusP,
    double* X_design_betaDSusP, double* X_design_betaDsP, double* X_design_betaSsP,
    double* X_design_betaDSsP, double* st_AP, double* st_E1P, double* st_E2P, double* st_betaP,
    double* st_usP, int* st_GP, int* st_damP, int* st_sireP, double* post_AP, double* post_E1P,
    double* post_E2P, double* post_betaP, double* post_usP, int* post_GP, int* post_PP,
    double* prior_E1P, double* prior_E2P, double* prior_beta_muP, double* prior_beta_invsigmaP,
    double* log_detP, double* prior_us_muP, double* prior_us_sigmaP, double* int_E1P,
    double* int_E2P, double* int_betaP, double* int_usP, int* categoriesP, int* usdamcatP,
    int* ussirecatP, int* estimatingP, int* store_postP) {
  // read_inputs runs inside the guarded body together with run_mcmc, so every step of the call
  // shares one guard.
  guarded_entry([&] {
    McmcInputs in = read_inputs(nindoffP, ndamP, nsireP, ntdamP, ntsireP, nsampP, nlociP, nallP,
        maxallP, maxrepP, ncatP, nusdP, nussP, nparP, beta_mapP, nbetaP, mergeNP, mergeVP,
        mergeUSP, nmergeP, nittP, thinP, burninP, idP, GobsP, offidP, damidP, sireidP,
        X_design_betaDusP, X_design_betaSusP, X_design_betaDSusP, X_design_betaDsP,
        X_design_betaSsP, X_design_betaDSsP, st_AP, st_E1P, st_E2P, st_betaP, st_usP, st_GP,
        st_damP, st_sireP, post_AP, post_E1P, post_E2P, post_betaP, post_usP, post_GP, post_PP,
        prior_E1P, prior_E2P, prior_beta_muP, prior_beta_invsigmaP, log_detP, prior_us_muP,
        prior_us_sigmaP, int_E1P, int_E2P, int_betaP, int_usP, categoriesP, usdamcatP,
        ussirecatP, estimatingP, store_postP);
    // The random-number scope opens only after the inputs are read and spans exactly the run.
    RngScope rng;
    run_mcmc(in);
  });
}

namespace {
// nindoffP holds nind and noff; estimatingP[8] is the marker type.
const NativeArg kMCMCpedArgs[] = {{"nindoffP", "2"},
                                  {"ndamP", "nindoffP[1]"},
                                  {"nsireP", "nindoffP[1]"},
                                  {"ntdamP", "nindoffP[1]"},
                                  {"ntsireP", "nindoffP[1]"},
                                  {"nsampP", "1"},
                                  {"nlociP", "1"},
                                  {"nallP", "nlociP", "maxallP"},
                                  {"maxallP", "1"},
                                  {"maxrepP", "1"},
                                  {"ncatP", "1"},
                                  {"nusdP", "1"},
                                  {"nussP", "1"},
                                  {"nparP", "6"},
                                  {"beta_mapP", "sum(nparP)"},
                                  {"nbetaP", "1"},
                                  {"mergeNP", "2 * nindoffP[1] * nmergeP"},
                                  {"mergeVP", "nmergeP"},
                                  {"mergeUSP", "nmergeP"},
                                  {"nmergeP", "1"},
                                  {"nittP", "1"},
                                  {"thinP", "1"},
                                  {"burninP", "1"},
                                  {"idP", "nsampP"},
                                  {"GobsP", "nsampP * nlociP * ploidy(estimatingP[8])"},
                                  {"offidP", "nindoffP[1]"},
                                  {"damidP", "sum(ndamP)"},
                                  {"sireidP", "sum(nsireP)"},
                                  {"X_design_betaDusP", ""},
                                  {"X_design_betaSusP", ""},
                                  {"X_design_betaDSusP", ""},
                                  {"X_design_betaDsP", ""},
                                  {"X_design_betaSsP", ""},
                                  {"X_design_betaDSsP", ""},
                                  {"st_AP", "sum(nallP)"},
                                  {"st_E1P", "ncatP"},
                                  {"st_E2P", "ncatP"},
                                  {"st_betaP", "nbetaP"},
                                  {"st_usP", "nusdP + nussP"},
                                  {"st_GP", "nindoffP[0] * nlociP * ploidy(estimatingP[8])"},
                                  {"st_damP", "nindoffP[0]"},
                                  {"st_sireP", "nindoffP[0]"},
                                  {"post_AP", "1"},
                                  {"post_E1P", "1"},
                                  {"post_E2P", "1"},
                                  {"post_betaP", "1"},
                                  {"post_usP", "1"},
                                  {"post_GP", "1"},
                                  {"post_PP", "1"},
                                  {"prior_E1P", "2"},
                                  {"prior_E2P", "2"},
                                  {"prior_beta_muP", "1"},
                                  {"prior_beta_invsigmaP", "nbetaP * nbetaP"},
                                  {"log_detP", "1"},
                                  {"prior_us_muP", "1"},
                                  {"prior_us_sigmaP", "nusdP + nussP"},
                                  {"int_E1P", "ncatP * ncatP"},
                                  {"int_E2P", "ncatP * ncatP"},
                                  {"int_betaP", "nbetaP * nbetaP"},
                                  {"int_usP", "nusdP + nussP"},
                                  {"categoriesP", "nsampP"},
                                  {"usdamcatP", "nindoffP[1]"},
                                  {"ussirecatP", "nindoffP[1]"},
                                  {"estimatingP", "9"},
                                  {"store_postP", "4"}};
}  // namespace

// Lengths are checked against kMCMCpedArgs before MCMCped sees the pointers; with nindoffP = (50,
// 40), for example, ndamP, offidP and usdamcatP must each hold 40 values, and st_damP must hold
// 50.
extern "C" SEXP dr_call_MCMCped(SEXP args) {
  return native_call("MCMCped", &MCMCped, kMCMCpedArgs, args);
}

// The joint analysis: MCMCped's run with the pair moves, whose weights come
// as a list of one numeric vector per offspring (ndam x nsire, dam-major);
// `gibbs` (TRUE or FALSE) keeps the pedigree Gibbs step beside them.
extern "C" SEXP dr_call_joint(SEXP args, SEXP weights, SEXP gibbs) {
  // These checks use Rf_error, which jumps out without unwinding C++ frames, so they run before
  // native_call_as and before any C++ object with a destructor exists.
  if (TYPEOF(weights) != VECSXP) Rf_error("joint run: the pair weights must be a list");
  // Every element must already be double; an integer vector is rejected, not converted.
  for (R_xlen_t i = 0; i < XLENGTH(weights); ++i)
    if (TYPEOF(VECTOR_ELT(weights, i)) != REALSXP)
      Rf_error("joint run: pair weights of offspring %lld are not a numeric vector",
               (long long)i + 1);
  // Must be a length-one logical that is not NA, since NA_LOGICAL is nonzero and would otherwise
  // read as TRUE.
  if (TYPEOF(gibbs) != LGLSXP || XLENGTH(gibbs) != 1 || LOGICAL(gibbs)[0] == NA_LOGICAL)
    Rf_error("joint run: 'gibbs' must be TRUE or FALSE");
  const bool keep_gibbs = LOGICAL(gibbs)[0] != 0;
  // Uses the same argument table as MCMCped, so the same lengths are checked; the lambda gets the
  // checked pointers in MCMCped's parameter order, which lets the pack go straight to read_inputs.
  return native_call_as("joint run", &MCMCped, kMCMCpedArgs, args, [&](auto*... p) {
    guarded_entry([&] {
      McmcInputs in = read_inputs(p...);
      // One pointer per list element, in offspring order.
      std::vector<const double*> w(XLENGTH(weights));
      for (R_xlen_t i = 0; i < XLENGTH(weights); ++i) {
        SEXP wi = VECTOR_ELT(weights, i);
        // Only the first noff entries are compared with their pair counts, and the product is
        // taken in R_xlen_t so large candidate sets do not overflow int; for example, 3 dams and 4
        // sires need 12 values.
        if (i < in.noff && XLENGTH(wi) != static_cast<R_xlen_t>(in.ndam[i]) * in.nsire[i])
          throw dr_error("pair weights of offspring " + std::to_string(i + 1) + " have " +
                         std::to_string(XLENGTH(wi)) + " values, its candidates make " +
                         std::to_string(static_cast<long long>(in.ndam[i]) * in.nsire[i]) +
                         " pairs");
        // Points into R's vector without copying; the list is an argument of this .Call, so it
        // stays protected while run_mcmc reads it.
        w[i] = REAL(wi);
      }
      // Stores the address of the local vector w, which stays valid because run_mcmc returns
      // before w goes out of scope.
      in.pair_weights = &w;
      in.gibbs_pedigree = keep_gibbs;
      // As in MCMCped, the random-number scope opens only after every input has been read and
      // checked.
      RngScope rng;
      run_mcmc(in);
    });
  });
}
