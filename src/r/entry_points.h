// The four documented entry points, called through .C with flat vectors.
#ifndef DEREDOV_ENTRY_POINTS_H
#define DEREDOV_ENTRY_POINTS_H

extern "C" {
// Takes every argument as a pointer, as .C passes them, with scalars in the first element;
// nindoffP holds nind then noff, estimatingP holds eight switches then the marker type, and
// store_postP holds four output settings.
void MCMCped(int* nindoffP, int* ndamP, int* nsireP, int* ntdamP, int* ntsireP, int* nsampP,
             int* nlociP, int* nallP, int* maxallP, int* maxrepP, int* ncatP, int* nusdP,
             int* nussP, int* nparP, int* beta_mapP, int* nbetaP, double* mergeNP, int* mergeVP,
             int* mergeUSP, int* nmergeP, int* nittP, int* thinP, int* burninP, int* idP,
             int* GobsP, int* offidP, int* damidP, int* sireidP, double* X_design_betaDusP,
             double* X_design_betaSusP, double* X_design_betaDSusP, double* X_design_betaDsP,
             double* X_design_betaSsP, double* X_design_betaDSsP, double* st_AP, double* st_E1P,
             double* st_E2P, double* st_betaP, double* st_usP, int* st_GP, int* st_damP,
             int* st_sireP, double* post_AP, double* post_E1P, double* post_E2P,
             double* post_betaP, double* post_usP, int* post_GP, int* post_PP, double* prior_E1P,
             double* prior_E2P, double* prior_beta_muP, double* prior_beta_invsigmaP,
             double* log_detP, double* prior_us_muP, double* prior_us_sigmaP, double* int_E1P,
             double* int_E2P, double* int_betaP, double* int_usP, int* categoriesP,
             int* usdamcatP, int* ussirecatP, int* estimatingP, int* store_postP);
// Writes pair likelihoods into X_design_GP offspring after offspring, each offspring's ndam x
// nsire block in turn; nparP is accepted but never read.
void fillXG(int* nindP, int* noffP, int* ndamP, int* nsireP, int* nlociP, int* nallP,
            int* maxallP, int* nparP, int* offidP, int* damidP, int* sireidP,
            double* X_design_GP, double* AP, double* E1P, double* E2P, int* GP, int* mtypeP);
void mismatches(int* nindP, int* noffP, int* ndamP, int* nsireP, int* nlociP, int* offidP,
                int* damidP, int* sireidP, int* mmDP, int* mmSP, int* st_GP);
// Draws random numbers, so its body runs inside an RngScope; maxallP is accepted but unused,
// because frequency rows are sized from nallP.
void legalG(int* nindP, int* damP, int* sireP, int* nlociP, int* nallP, int* maxallP,
            double* st_AP, int* st_GP, int* legalP, int* mtypeP);
}

#endif
