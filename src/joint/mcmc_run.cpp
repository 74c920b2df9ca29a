// The MCMC run: argument checks, set-up of the starting state, the iteration
// loop with its Metropolis-Hastings updates, and the posterior output.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/error_likelihood.h"
#include "model/error_tables.h"
#include "base/errors.h"
#include "genotypes/genotype_sampler_codominant.h"
#include "genotypes/genotype_sampler_dominant.h"
#include "base/interrupt.h"
#include "base/markers.h"
#include "matrixlib/matrix.h"
#include "joint/mcmc_run.h"
#include "pairs/mendelian_pairs.h"
#include "pairs/observed_pairs.h"
#include "joint/pair_draw.h"
#include "joint/pair_move.h"
#include "pairs/pair_scale.h"
#include "model/pedigree_model.h"
#include "model/pedigree_likelihood.h"
#include "model/pedigree_sampler.h"
#include "base/random_variates.h"
#include "base/rng.h"
#include "model/unpack.h"
#include "base/validate.h"

using MATLIB::Matrix;

namespace {

[[noreturn]] void reject(const std::string& why) { throw dr_error(why); }

// A prior is switched off by 999 in its first element, read with truncation
// toward zero (999.7 switches it off, 998.9 does not). Non-finite values are
// compared without the undefined int conversion.
bool prior_switched_off(double first) {
  return std::isfinite(first) && std::trunc(first) == 999.0;
}

// ---- argument checks --------------------------------------------------------
//
// R's layer validates its inputs; this is a cheap second line of defence
// over every index the run uses to address memory, in one linear pass and
// before any random draw.

void check_index(const char* name, long long pos, long long value, long long lo, long long hi,
                 const char* bound) {
  if (value < lo || value >= hi)
    reject(format_message("%s[%lld] = %lld is out of range: it must lie in %lld .. %s - 1 = %lld",
                          name, pos + 1, value, lo, bound, hi - 1));
}

// Genotype rows of one array: nrows rows of in.w codes. Missing codes are
// allowed (first allele of a codominant pair, or a dominant phenotype) when
// `missing_ok`; `maxcode` bounds dominant / other codes.
void check_genotypes(const McmcInputs& in, const char* name, const int* g, long long nrows,
                     bool missing_ok, int maxcode) {
  for (long long r = 0; r < nrows; ++r) {
    const int* row = g + r * in.w;
    for (int l = 0; l < in.nloci; ++l) {
      if (in.mtype == marker::codominant) {
        const int a1 = row[2 * l], a2 = row[2 * l + 1];
        if (missing_ok && a1 == marker::missing_allele) continue;
        if (a1 < 0 || a1 >= in.nall[l] || a2 < 0 || a2 >= in.nall[l])
          reject(format_message(
              "%s: row %lld, locus %d holds alleles (%d, %d); codes must lie in 0 .. "
              "nall - 1 = %d%s",
              name, r + 1, l + 1, a1, a2, in.nall[l] - 1,
              missing_ok ? " (-999 in the first code marks a missing genotype)" : ""));
      } else {
        const int a = row[l];
        if (missing_ok && a == marker::missing_allele) continue;
        if (a < 0 || a > maxcode)
          reject(format_message("%s: row %lld, locus %d holds code %d; codes must lie in 0 .. %d%s",
                                name, r + 1, l + 1, a, maxcode,
                                missing_ok ? " or be -999 (missing)" : ""));
      }
    }
  }
}

// Counts, covariate block sizes and the coefficients to update.
void check_sizes(const McmcInputs& in) {
  check_count(in.nind, 0, "nind");
  check_count(in.noff, 0, "noff");
  check_count(in.nsamp, 0, "nsamp");
  check_count(in.nloci, 0, "nloci");
  check_count(in.maxall, 0, "maxall");
  check_count(in.maxrep, 0, "maxrep");
  check_count(in.ncat, 0, "ncat");
  check_count(in.nusd, 0, "nusd");
  check_count(in.nuss, 0, "nuss");
  check_count(in.nbeta, 0, "nbeta");
  check_count(in.nmerge, 0, "nmerge");
  if (in.nitt > 0) check_count(in.thin, 1, "thin");
  for (int k = 0; k < 6; ++k) {
    if (in.npar[k] < 0)
      reject(format_message("npar[%d] must be at least 0, not %d", k + 1, in.npar[k]));
  }
  if (in.estbeta && in.nbeta == 0)
    reject("estbeta is set but nbeta is 0: there is no coefficient to update");
}

// Starting error rates feed the error tables whenever these are built.
void check_start_rates(const McmcInputs& in) {
  if (in.estG || in.estE1 || in.estE2 || in.estP) {
    for (int k = 0; k < in.ncatnloci; ++k) {
      if (!(in.st_E1P[k] >= 0.0 && in.st_E1P[k] <= 1.0))
        reject(
            format_message("st_E1[%d] = %g is not a probability in [0, 1]", k + 1, in.st_E1P[k]));
      if (!(in.st_E2P[k] >= 0.0 && in.st_E2P[k] <= 1.0))
        reject(
            format_message("st_E2[%d] = %g is not a probability in [0, 1]", k + 1, in.st_E2P[k]));
    }
  }
}

// Loci and allele counts.
void check_loci(const McmcInputs& in) {
  for (int l = 0; l < in.nloci; ++l) {
    const int n = in.nall[l];
    if (in.mtype == marker::codominant && n < 2)
      reject(
          format_message("nall[%d] = %d: a codominant locus needs at least 2 alleles", l + 1, n));
    if (in.mtype == marker::dominant && n != 2)
      reject(format_message("nall[%d] = %d: a dominant locus has exactly 2 alleles", l + 1, n));
    if (!marker::known_type(in.mtype) && in.writeG && n != 2)
      reject(format_message(
          "nall[%d] = %d: genotype counts of marker type %d need 2 alleles per locus", l + 1, n,
          in.mtype));
    if (n < 1) reject(format_message("nall[%d] must be at least 1, not %d", l + 1, n));
    if (n > in.maxall)
      reject(format_message("nall[%d] = %d exceeds maxall = %d", l + 1, n, in.maxall));
  }
}

// Candidates and offspring.
void check_offspring(const McmcInputs& in) {
  long long dpos = 0, spos = 0;
  for (int i = 0; i < in.noff; ++i) {
    if (in.ndam[i] < 1)
      reject(format_message("ndam[%d] must be at least 1, not %d", i + 1, in.ndam[i]));
    if (in.nsire[i] < 1)
      reject(format_message("nsire[%d] must be at least 1, not %d", i + 1, in.nsire[i]));
    if (in.ntdam[i] < in.ndam[i])
      reject(format_message("ntdam[%d] = %d is below ndam[%d] = %d", i + 1, in.ntdam[i], i + 1,
                  in.ndam[i]));
    if (in.ntsire[i] < in.nsire[i])
      reject(format_message("ntsire[%d] = %d is below nsire[%d] = %d", i + 1, in.ntsire[i], i + 1,
                  in.nsire[i]));
    check_index("offid", i, in.offid[i], 0, in.nind, "nind");
    for (int e = 0; e < in.ndam[i]; ++e, ++dpos)
      if (in.damid[dpos] < 0)
        reject(format_message("damid[%lld] = %d: candidate identifiers cannot be negative",
                              dpos + 1, in.damid[dpos]));
    for (int e = 0; e < in.nsire[i]; ++e, ++spos)
      if (in.sireid[spos] < 0)
        reject(format_message("sireid[%lld] = %d: candidate identifiers cannot be negative",
                              spos + 1, in.sireid[spos]));
    const int o = in.offid[i];
    if (in.st_dam[o] < 0 || in.st_sire[o] < 0)
      reject(format_message("the starting parents of offspring %d (individual %d) are (%d, %d); "
                  "identifiers cannot be negative",
                  i + 1, o + 1, in.st_dam[o], in.st_sire[o]));
    if (in.nusd > 0) check_index("usdamcat", i, in.usdamcat[i], 0, in.nusd, "nusd");
    if (in.nuss > 0) check_index("ussirecat", i, in.ussirecat[i], 0, in.nuss, "nuss");
  }
}

// Parentage model: coefficient map, us-block covariates and merging all
// read the unsampled numbers of an offspring's category.
void check_parentage_model(const McmcInputs& in) {
  const pedigree_model::CovariateCounts cov(in.npar);
  for (int j = 0; j < in.tot_par; ++j)
    check_index("beta_map", j, in.beta_map[j], 0, in.nbeta, "nbeta");
  if (cov.dam_us > 0 && in.nusd < 1)
    reject("npar[1] > 0 (dam covariates of the unsampled slot) needs nusd >= 1");
  if (cov.sire_us > 0 && in.nuss < 1)
    reject("npar[3] > 0 (sire covariates of the unsampled slot) needs nuss >= 1");
  const int ndamcoef = cov.dam();
  const int nparentcoef = ndamcoef + cov.sire();
  for (int m = 0; m < in.nmerge; ++m) {
    check_index("mergeV", m, in.mergeV[m], 0, nparentcoef,
                "npar[1] + npar[2] + npar[3] + npar[4]");
    if (in.mergeUS[m] == 0 || in.mergeUS[m] == 1) {
      const bool dam_coef = in.mergeV[m] < ndamcoef;
      if (dam_coef && in.nusd < 1)
        reject(
            format_message("mergeUS[%d] adds unsampled dams to a population but nusd is 0", m + 1));
      if (!dam_coef && in.nuss < 1)
        reject(format_message("mergeUS[%d] adds unsampled sires to a population but nuss is 0",
                              m + 1));
    }
  }
}

// Pedigree of every individual: the genotype samplers read it for all.
void check_pedigree(const McmcInputs& in, bool samplers_run) {
  if (samplers_run) {
    for (int i = 0; i < in.nind; ++i)
      if (in.st_dam[i] < 0 || in.st_sire[i] < 0)
        reject(
            format_message("st_dam / st_sire of individual %d are (%d, %d); identifiers cannot be "
                           "negative",
                           i + 1, in.st_dam[i], in.st_sire[i]));
  }
}

// Genotype samples.
void check_samples(const McmcInputs& in, bool samplers_run) {
  const bool markers = marker::known_type(in.mtype);
  if (in.load_Gobs) {
    int prev = -1, run = 0;
    for (int s = 0; s < in.nsamp; ++s) {
      check_index("id", s, in.id[s], 0, in.nind, "nind");
      check_index("categories", s, in.categories[s], 0, in.ncat, "ncat");
      if (samplers_run) {
        if (in.id[s] != prev && in.id[s] != prev + 1)
          reject(format_message(
              "id[%lld] = %d: samples must be grouped by individual in increasing order "
              "0, 1, ..., nind - 1 with every individual present",
              (long long)s + 1, in.id[s]));
        run = (in.id[s] == prev) ? run + 1 : 1;
        if (run > in.maxrep)
          reject(format_message("individual %d has more than maxrep = %d samples", in.id[s] + 1,
                      in.maxrep));
        prev = in.id[s];
      }
    }
    if (samplers_run && prev != in.nind - 1)
      reject(
          format_message("id covers individuals 1 .. %d but nind is %d: every individual needs at "
                         "least one sample when genotypes are sampled",
                         prev + 1, in.nind));
    if (markers) check_genotypes(in, "Gobs", in.GobsP, in.nsamp, true, 1);
  }
}

// Starting genotypes: true genotypes wherever they are read as such; with
// only the pedigree sampled they are observations and may be missing.
// Other marker types read them only for the genotype counts.
void check_start_genotypes(const McmcInputs& in) {
  const bool markers = marker::known_type(in.mtype);
  if (markers && (in.estG || in.writeG || in.estE1 || in.estE2))
    check_genotypes(in, "st_G", in.st_GP, in.nind, false, 2);
  else if (markers && in.estP)
    check_genotypes(in, "st_G", in.st_GP, in.nind, true, 2);
  else if (in.writeG)
    check_genotypes(in, "st_G", in.st_GP, in.nind, false, 2);
}

// Every check of the run's inputs, in the order of the argument table's
// concepts; the first failure becomes an error naming the argument.
void validate(const McmcInputs& in) {
  check_sizes(in);
  check_start_rates(in);
  check_loci(in);
  check_offspring(in);
  check_parentage_model(in);
  // the genotype samplers read the pedigree and samples of every individual
  const bool samplers_run = in.estG && marker::known_type(in.mtype);
  check_pedigree(in, samplers_run);
  check_samples(in, samplers_run);
  check_start_genotypes(in);
}

// ---- the chain --------------------------------------------------------------

struct Chain {
  const McmcInputs& in;
  int** G;
  int** Gobs;
  double** A;
  double** E_mat;
  double** LE_mat;

  Matrix<double> E1_0, E1_1, E2_0, E2_1, us_0, us_1, beta_0, beta_1, beta_mapped;
  Matrix<double> ratio_0[2], ratio_1[2];
  Matrix<double> int_E1, int_E2, int_beta, int_us;
  Matrix<double> prior_beta_mu, prior_beta_invsigma, prior_us_mu, prior_us_sigma;
  bool est_pE1 = false, est_pE2 = false, est_pbeta = false, est_pus = false;
  double log_det = 0.0;
  double llE_0 = 0.0, llB_0 = 0.0, llUS_0 = 0.0;
  int DSuu[2] = {0, 0};

  std::vector<Matrix<double>> X_design_G, XDus, XSus, XDSus, XDs, XSs, XDSs, mergeN;
  PairScale pair_scale;  // keeps many-locus pair rows above underflow
  std::vector<Matrix<int>> Dams_vec, Sires_vec;
  std::vector<std::map<int, int>> Dams, Sires;

  int acceptE1 = 1000, acceptE2 = 1000, acceptB = 1000, acceptUS = 1000;

  // pair moves: the proposal weights, the move, and its proposed pedigree
  std::vector<Matrix<double>> pair_weights;
  std::unique_ptr<PairMove> pair_move;
  std::unique_ptr<PairDraw> pair_draw;  // without covariates: one uniform per proposal
  std::vector<int> proposed_dam, proposed_sire;

  Chain(const McmcInputs& inputs, int** g, int** gobs, double** a, double** e, double** le)
      : in(inputs), G(g), Gobs(gobs), A(a), E_mat(e), LE_mat(le),
        X_design_G(inputs.noff), XDus(inputs.noff), XSus(inputs.noff), XDSus(inputs.noff),
        XDs(inputs.noff), XSs(inputs.noff), XDSs(inputs.noff), mergeN(inputs.nmerge),
        Dams_vec(inputs.noff), Sires_vec(inputs.noff), Dams(inputs.noff), Sires(inputs.noff) {}

  // The true genotypes, the samples and the pedigree as the genotype sweeps
  // and the pair moves read them.
  GenotypeData genotype_data() const {
    GenotypeData d;
    d.nsamp = in.nsamp;
    d.Gobs = Gobs;
    d.id = in.id;
    d.categories = in.categories;
    d.nind = in.nind;
    d.G = G;
    d.dam = in.st_dam;
    d.sire = in.st_sire;
    d.nloci = in.nloci;
    d.nall = in.nall;
    d.maxall = in.maxall;
    d.A = A;
    d.E_mat = E_mat;
    return d;
  }

  void map_beta(const Matrix<double>& beta) {
    for (int j = 0; j < in.tot_par; ++j) beta_mapped[j] = beta[in.beta_map[j]];
  }

  // The fixed part of the parentage model over the chain's arrays.
  pedigree_model::ParentageModel parentage_model() {
    pedigree_model::ParentageModel m;
    m.cand = CandidateLists{in.noff, in.offid, in.ndam, in.nsire, in.nind, Dams_vec.data(),
                            Sires_vec.data()};
    m.ntdam = in.ntdam;
    m.ntsire = in.ntsire;
    m.Dams = Dams.data();
    m.Sires = Sires.data();
    m.cov = pedigree_model::CovariateCounts(in.npar);
    m.X = {XDus.data(), XSus.data(), XDSus.data(), XDs.data(), XSs.data(), XDSs.data()};
    m.unsampled = {in.nusd, in.usdamcat, in.nuss, in.ussirecat};
    m.DSuu = DSuu;
    m.merge = {in.nmerge, in.mergeV, in.mergeUS, mergeN.data()};
    return m;
  }

  double parentage_ll(const Matrix<double>& us, Matrix<double>* ratio) {
    return LLP_B(parentage_model(), in.st_dam, in.st_sire, beta_mapped, us, ratio);
  }

  double beta_prior(const Matrix<double>& beta) const {
    return lmvnormM(beta, in.nbeta, prior_beta_mu, log_det, prior_beta_invsigma);
  }

  // Unsampled-parent log-likelihood plus its log-normal prior.
  double unsampled_target(const Matrix<double>& us, Matrix<double>* ratio) {
    double ll = LLN_P(in.offid, in.noff, in.nind, in.ntdam, in.ntsire, in.st_dam, in.st_sire,
                      in.nusd, in.usdamcat, in.nuss, in.ussirecat, us, ratio);
    if (est_pus)
      for (int c = 0; c < in.nus; ++c)
        ll += rng::dlnorm(us[c], prior_us_mu[c], prior_us_sigma[c], 1);
    return ll;
  }

  double error_prior(const Matrix<double>& E1, const Matrix<double>& E2) const {
    double lp = 0.0;
    const int n = in.ncatnloci;
    if (est_pE1)
      for (int c = 0; c < n; ++c) lp += rng::dbeta(E1[c], in.prior_E1P[c], in.prior_E1P[c + n], 1);
    if (est_pE2)
      for (int c = 0; c < n; ++c) lp += rng::dbeta(E2[c], in.prior_E2P[c], in.prior_E2P[c + n], 1);
    return lp;
  }

  double error_ll() const {
    return LLE_G(Gobs, G, in.nloci, in.id, in.nsamp, in.categories, LE_mat, in.mtype);
  }

  void error_tables(double** table, bool log_scale) {
    Error_Mat(E1_0, E2_0, table, in.ncat, in.nall, in.nloci, log_scale, in.perlocus, in.mtype);
  }

  void design_matrix_mendelian() {
    // calcX_G, with the rows kept on a power-of-two scale
    pair_scale.build_mendelian(X_design_G.data(), in.offid, in.noff, in.ndam, in.nsire, in.nind,
                               Dams_vec.data(), Sires_vec.data(), G, in.nloci, A, in.mtype);
  }
};

// Metropolis-Hastings acceptance with one uniform per update, drawn after the
// proposal's target is known. The log ratio is capped at 1.0. A proposal
// whose target is NaN (error rates above 1 without a prior give negative
// probabilities) is rejected; the uniform is still drawn so the stream of
// draws does not depend on it.
bool mh_accept(double ll_new, double ll_old) {
  const double diff = ll_new - ll_old;
  const double r = diff < 1.0 ? diff : 1.0;
  const double u = rng::unif(0.0, 1.0);
  if (std::isnan(ll_new)) return false;
  return r >= std::log(u);
}

bool rates_are_probabilities(const Matrix<double>& e) {
  for (int k = 0; k < e.size(); ++k)
    if (!(e[k] >= 0.0 && e[k] <= 1.0)) return false;
  return true;
}

// Random-walk update of E1 (first == true) or E2, reflected at 0.
void update_error_rate(Chain& c, bool first) {
  Matrix<double>& cur = first ? c.E1_1 : c.E2_1;
  Matrix<double>& work = first ? c.E1_0 : c.E2_0;
  const Matrix<double>& factor = first ? c.int_E1 : c.int_E2;
  work = MATLIB::fabs(rmvnormM(cur, factor, c.in.ncatnloci));
  c.error_tables(c.LE_mat, true);
  double llE_1 = c.error_ll() + c.error_prior(c.E1_0, c.E2_0);
  // A rate above 1 makes some error probabilities negative or above 1 even
  // when the data never read them; its target is undefined, as a beta prior
  // would also say.
  if (!rates_are_probabilities(work)) llE_1 = std::numeric_limits<double>::quiet_NaN();
  if (mh_accept(llE_1, c.llE_0)) {
    c.error_tables(c.E_mat, false);
  } else {
    work = cur;
    c.error_tables(c.LE_mat, true);
    (first ? c.acceptE1 : c.acceptE2) -= 1;
    llE_1 = c.llE_0;
  }
  cur = work;
  c.llE_0 = llE_1;
}

// Random-walk update of beta; a new beta changes ratio, which the
// unsampled-parent term reads.
void update_beta(Chain& c) {
  const McmcInputs& in = c.in;
  c.beta_0 = rmvnormM(c.beta_1, c.int_beta, in.nbeta);
  c.map_beta(c.beta_0);
  double llB_1 = c.parentage_ll(c.us_0, c.ratio_0);
  if (c.est_pbeta) llB_1 += c.beta_prior(c.beta_0);
  if (!mh_accept(llB_1, c.llB_0)) {
    c.beta_0 = c.beta_1;
    c.ratio_0[0] = c.ratio_1[0];
    c.ratio_0[1] = c.ratio_1[1];
    c.acceptB -= 1;
    llB_1 = c.llB_0;
  }
  c.beta_1 = c.beta_0;
  c.ratio_1[0] = c.ratio_0[0];
  c.ratio_1[1] = c.ratio_0[1];
  if (in.estUS) c.llUS_0 = c.unsampled_target(c.us_1, c.ratio_1);
  c.llB_0 = llB_1;
}

// Random-walk update of the unsampled-parent numbers, reflected at 0. The
// parentage log-likelihood is not part of this target.
void update_us(Chain& c) {
  c.us_0 = MATLIB::fabs(rmvnormM(c.us_1, c.int_us, c.in.nus));
  double llUS_1 = c.unsampled_target(c.us_0, c.ratio_1);
  if (!mh_accept(llUS_1, c.llUS_0)) {
    c.us_0 = c.us_1;
    c.acceptUS -= 1;
    llUS_1 = c.llUS_0;
  }
  c.us_1 = c.us_0;
  c.llUS_0 = llUS_1;
}

void print_values(const char* heading, const Matrix<double>& v, int n) {
  console_printf("%s", heading);
  for (int j = 0; j < n; ++j) console_printf("                            %10.5f\n", v[j]);
}

const char* const kBetaHeading = "\n                      beta = \n";
const char* const kUsHeading = "\n      unsampled population = \n";
const char* const kE1Heading = "\n                        E1 = \n";
const char* const kE2Heading = "\n                        E2 = \n";

void print_rate(int accept) {
  console_printf("\nMetropolis acceptance rate =%10.5f\n", accept / 1000.0);
}

// Number of unordered genotypes over all loci, and each locus's first slot.
int genotype_slots(const McmcInputs& in, std::vector<int>& offG) {
  int tall = 0;
  for (int l = 0; l < in.nloci; ++l) {
    offG[l] = tall;
    const int n = in.nall[l];
    tall += static_cast<int>(n * 0.5 * n + n * 0.5);
  }
  return tall;
}

// Adds one to the count of every individual's genotype slot at every locus.
// The counts are kept in the caller's post_GP (column j of individual i at
// j*nind + i): the loop runs locus by locus, so the counts of one locus are a
// block of nall*(nall+1)/2 columns.
void count_genotypes(const McmcInputs& in, int** G, int* post_GP, const std::vector<int>& offG) {
  const long long nind = in.nind;
  for (int l = 0; l < in.nloci; ++l) {
    if (in.mtype == marker::codominant) {
      const int n = in.nall[l];
      for (int i = 0; i < in.nind; ++i) {
        int a1 = G[i][2 * l], a2 = G[i][2 * l + 1];
        if (a1 > a2) std::swap(a1, a2);
        const int slot = static_cast<int>(a1 * (n - 0.5 * (a1 + 1)) + offG[l] + a2);
        post_GP[slot * nind + i] += 1;
      }
    } else {
      for (int i = 0; i < in.nind; ++i) post_GP[(3LL * l + G[i][l]) * nind + i] += 1;
    }
  }
}

// Writes stored iterations into the caller's vectors. Genotype and pair
// counts accumulate in the caller's vectors, which have exactly their
// layout: no second copy of them is held.
struct SampleWriter {
  long long postE = 0, postA = 0, postB = 0, postUS = 0, postP = 0;  // write positions
  std::vector<int> offG;               // first genotype slot of each locus
  std::vector<long long> pair_start;   // first pair count of each offspring

  explicit SampleWriter(McmcInputs& in) : offG(in.nloci) {
    int tall = 0;
    if (in.writeG) tall = genotype_slots(in, offG);
    if (in.writeG) std::fill(in.post_GP, in.post_GP + static_cast<long long>(in.nind) * tall, 0);
    if (in.estP && !in.writeJP) {
      pair_start.resize(in.noff);
      long long pos = 0;
      for (int i = 0; i < in.noff; ++i) {
        pair_start[i] = pos;
        pos += static_cast<long long>(in.ndam[i]) * in.nsire[i];
      }
      std::fill(in.post_PP, in.post_PP + pos, 0);
    }
  }

  void store(McmcInputs& in, Chain& c) {
    const int n = in.ncatnloci;
    if (n > 0) {
      for (int j = 0; j < n; ++j) {
        if (in.estE1) in.post_E1P[postE + j] = c.E1_0[j];
        if (in.estE2) in.post_E2P[postE + j] = c.E2_0[j];
      }
      postE += n;
    }
    if (in.writeA != 0 && in.estA)
      for (int l = 0; l < in.nloci; ++l)
        for (int a = 0; a < in.nall[l]; ++a) in.post_AP[postA++] = c.A[l][a];
    if (in.estbeta)
      for (int j = 0; j < in.nbeta; ++j) in.post_betaP[postB++] = c.beta_0[j];
    if (in.estUS)
      for (int j = 0; j < in.nus; ++j) in.post_usP[postUS++] = c.us_0[j];
    if (in.writeG) count_genotypes(in, c.G, in.post_GP, offG);
    if (!in.estP) return;
    if (in.writeJP) {
      const long long base = postP * 2 * in.noff;
      for (int i = 0; i < in.noff; ++i) {
        in.post_PP[base + i] = in.st_dam[in.offid[i]];
        in.post_PP[base + in.noff + i] = in.st_sire[in.offid[i]];
      }
      postP += 1;
    } else {
      for (int i = 0; i < in.noff; ++i) {
        const int d = candidate_position(c.Dams[i], in.st_dam[in.offid[i]]);
        const int s = candidate_position(c.Sires[i], in.st_sire[in.offid[i]]);
        in.post_PP[pair_start[i] + d * in.nsire[i] + s] += 1;
      }
    }
  }
};

// Progress report after iteration itt; the acceptance counters start again.
void report_progress(const McmcInputs& in, Chain& c, int itt) {
  const int n = in.ncatnloci;
  console_printf("\n\nMCMC iteration %d of %d \n", itt + 1, in.nitt);
  if (in.estbeta) {
    print_values(kBetaHeading, c.beta_0, in.nbeta);
    print_rate(c.acceptB);
  }
  if (in.estUS) {
    print_values(kUsHeading, c.us_0, in.nus);
    print_rate(c.acceptUS);
  }
  if (in.estE1) {
    print_values(kE1Heading, c.E1_0, n);
    print_rate(c.acceptE1);
  }
  if (in.estE2) {
    print_values(kE2Heading, c.E2_0, n);
    print_rate(c.acceptE2);
  }
  c.acceptE1 = c.acceptE2 = c.acceptB = c.acceptUS = 1000;
}

// Model vectors, proposal factors, priors, merge sizes and ratios from the
// starting values.
void start_state(const McmcInputs& in, Chain& c) {
  const pedigree_model::CovariateCounts cov(in.npar);
  c.DSuu[0] = (cov.dam_us > 1 || (cov.pair_us > 0 && in.nusd > 0)) ? 1 : 0;
  c.DSuu[1] = (cov.sire_us > 1 || (cov.pair_us > 0 && in.nuss > 0)) ? 1 : 0;

  const int n = in.ncatnloci;
  c.E1_0 = Matrix<double>(n, 1, in.st_E1P);
  c.E1_1 = c.E1_0;
  c.E2_0 = Matrix<double>(n, 1, in.st_E2P);
  c.E2_1 = c.E2_0;
  c.us_0 = Matrix<double>(in.nus, 1, in.st_usP);
  c.us_1 = c.us_0;
  c.beta_0 = Matrix<double>(in.nbeta, 1, in.st_betaP);
  c.beta_1 = c.beta_0;
  c.beta_mapped = Matrix<double>(in.tot_par, 1);
  if (in.estE1) c.int_E1 = Matrix<double>(n, n, in.int_E1P);
  if (in.estE2) c.int_E2 = Matrix<double>(n, n, in.int_E2P);
  if (in.estbeta) c.int_beta = Matrix<double>(in.nbeta, in.nbeta, in.int_betaP);
  if (in.estUS) c.int_us = Matrix<double>(in.nus, in.nus, in.int_usP);

  // Priors. A vector of length 0 has no first element to switch it on.
  c.est_pE1 = n > 0 && !prior_switched_off(in.prior_E1P[0]);
  c.est_pE2 = n > 0 && !prior_switched_off(in.prior_E2P[0]);
  if (in.nbeta > 0 && !prior_switched_off(in.prior_beta_muP[0])) {
    c.prior_beta_mu = Matrix<double>(in.nbeta, 1, in.prior_beta_muP);
    c.prior_beta_invsigma = Matrix<double>(in.nbeta, in.nbeta, in.prior_beta_invsigmaP);
    c.est_pbeta = true;
    c.log_det = in.log_detP[0];
  }
  if (in.nus > 0 && !prior_switched_off(in.prior_us_muP[0])) {
    c.prior_us_mu = Matrix<double>(in.nus, 1, in.prior_us_muP);
    c.prior_us_sigma = Matrix<double>(in.nus, 1, in.prior_us_sigmaP);
    c.est_pus = true;
  }

  // Merge variables: one block of 2*noff sizes per variable, in order.
  for (int m = 0; m < in.nmerge; ++m)
    c.mergeN[m] = Matrix<double>(2, in.noff, in.mergeNP + (long long)m * 2 * in.noff);

  if (in.noff > 0)
    for (int r = 0; r < 2; ++r) {
      c.ratio_0[r] = MATLIB::ones<double>(in.noff, 1);
      c.ratio_1[r] = MATLIB::ones<double>(in.noff, 1);
    }
}

// The starting pedigree of a run that reads it through the candidate lists:
// every offspring's dam and sire must be among its candidates.
void check_start_parents(const McmcInputs& in, const Chain& c) {
  for (int i = 0; i < in.noff; ++i) {
    const int o = in.offid[i];
    if (candidate_position(c.Dams[i], in.st_dam[o]) < 0)
      reject(format_message("offspring %d (individual %d) starts with dam %d, which is not among "
                            "its candidate dams",
                            i + 1, o + 1, in.st_dam[o]));
    if (candidate_position(c.Sires[i], in.st_sire[o]) < 0)
      reject(format_message("offspring %d (individual %d) starts with sire %d, which is not among "
                            "its candidate sires",
                            i + 1, o + 1, in.st_sire[o]));
  }
}

// Genotypes, frequencies and candidate lists unpacked from the flat vectors.
void unpack_inputs(const McmcInputs& in, Chain& c) {
  if (in.nloci != 0) {
    read_G(in.st_GP, in.nind, in.nloci, c.G, in.mtype);
    read_A(in.st_AP, in.nloci, c.A, in.nall);
  }
  if (in.nsamp != 0 && in.load_Gobs) read_G(in.GobsP, in.nsamp, in.nloci, c.Gobs, in.mtype);
  read_st(in.noff, in.ndam, in.damid, in.nsire, in.sireid, c.Dams.data(), c.Sires.data(),
          c.Dams_vec.data(), c.Sires_vec.data());
  if (in.estP || in.nbeta > 0) check_start_parents(in, c);
}

// Genetic design matrix from the observed genotypes under the Cervus error
// model, for a run that samples the pedigree but not the genotypes.
void design_matrix_cervus(const McmcInputs& in, Chain& c) {
  const int n = in.ncatnloci;
  const double e = n > 0 ? c.E2_0[0] : 0.0;
  const double E_cervus = e * (2.0 - e);
  c.error_tables(c.E_mat, false);
  // The Cervus model reads dominant phenotypes (0, 1, missing); a true
  // genotype code 2 shows the dominant phenotype, so it is read as 1.
  RowArray<int> phen(in.mtype == marker::dominant ? in.nind : 0, in.w, "G");
  int** Gx = c.G;
  if (in.mtype == marker::dominant) {
    for (int i = 0; i < in.nind; ++i)
      for (int l = 0; l < in.nloci; ++l) phen.rows()[i][l] = c.G[i][l] == 2 ? 1 : c.G[i][l];
    Gx = phen.rows();
  }
  calcX_Gcervus(c.X_design_G.data(),
                CandidateLists{in.noff, in.offid, in.ndam, in.nsire, in.nind, c.Dams_vec.data(),
                               c.Sires_vec.data()},
                Gx, in.nloci, c.A, E_cervus, c.E_mat, in.mtype);
  c.pair_scale.cervus(c.X_design_G.data(), in.offid, in.noff, in.ndam, in.nsire, in.nind,
                      c.Dams_vec.data(), c.Sires_vec.data(), Gx, in.nloci, c.A, E_cervus,
                      c.E_mat, in.mtype);
}

// The starting log-likelihoods and design matrix.
void start_likelihoods(const McmcInputs& in, Chain& c) {
  if (in.nbeta > 0) {
    read_X_beta(in.noff, in.ntdam, in.ntsire, in.npar, in.XDusP, in.XSusP, in.XDSusP, in.XDsP,
                in.XSsP, in.XDSsP, c.XDus.data(), c.XSus.data(), c.XDSus.data(), c.XDs.data(),
                c.XSs.data(), c.XDSs.data());
    if (in.tot_par > 0) c.map_beta(c.beta_0);
    c.llB_0 = c.parentage_ll(c.us_0, c.ratio_0);
    if (c.est_pbeta) c.llB_0 += c.beta_prior(c.beta_0);
    c.ratio_1[0] = c.ratio_0[0];
    c.ratio_1[1] = c.ratio_0[1];
  }
  if (in.estUS) c.llUS_0 = c.unsampled_target(c.us_0, c.ratio_1);

  if (in.estG) {
    c.error_tables(c.E_mat, false);
    c.design_matrix_mendelian();
  } else if (in.estP) {
    design_matrix_cervus(in, c);
  }

  if (in.estE1 || in.estE2) {
    c.error_tables(c.LE_mat, true);
    c.llE_0 = c.error_ll() + c.error_prior(c.E1_0, c.E2_0);
  }
}

// The starting values of the updated parameters on the console.
void print_start(const McmcInputs& in, const Chain& c) {
  const int n = in.ncatnloci;
  console_printf("\n Starting parameterisation\n");
  if (in.estbeta) print_values(kBetaHeading, c.beta_0, in.nbeta);
  if (in.estUS) print_values(kUsHeading, c.us_0, in.nus);
  if (in.estE1) print_values(kE1Heading, c.E1_0, n);
  if (in.estE2) print_values(kE2Heading, c.E2_0, n);
}

// Draws every offspring's pair with probability proportional to its prior
// times the pair's weight in X, into dam and sire.
void draw_pedigree(const McmcInputs& in, Chain& c, Matrix<double>* X, int* dam, int* sire) {
  c.map_beta(c.beta_1);
  sampP(c.parentage_model(), X, dam, sire, c.beta_mapped, c.us_1);
}

// The parentage terms that follow a change of the pedigree.
void refresh_pedigree_terms(const McmcInputs& in, Chain& c) {
  if (in.estbeta) {
    c.llB_0 = c.parentage_ll(c.us_1, c.ratio_1);
    if (c.est_pbeta) c.llB_0 += c.beta_prior(c.beta_1);
  }
  if (in.estUS) c.llUS_0 = c.unsampled_target(c.us_1, c.ratio_1);
}

// Gibbs step of the pedigree given the true genotypes.
void sample_pedigree(const McmcInputs& in, Chain& c) {
  draw_pedigree(in, c, c.X_design_G.data(), in.st_dam, in.st_sire);
  refresh_pedigree_terms(in, c);
}

// Without covariates the prior of a pair is 1, times the number of unsampled
// dams (sires) when its dam (sire) is the unsampled slot, so the proposals
// are drawn from cumulative weights built once.
void start_pair_draws(const McmcInputs& in, Chain& c) {
  std::vector<const double*> weights(in.noff);
  std::vector<char> dam_slot(in.noff), sire_slot(in.noff);
  for (int i = 0; i < in.noff; ++i) {
    weights[i] = c.pair_weights[i].data();
    dam_slot[i] = in.nusd > 0 && c.Dams_vec[i][in.ndam[i] - 1] >= in.nind;
    sire_slot[i] = in.nuss > 0 && c.Sires_vec[i][in.nsire[i] - 1] >= in.nind;
  }
  c.pair_draw.reset(new PairDraw(in.noff, in.ndam, in.nsire, weights, dam_slot, sire_slot));
}

// Every offspring's proposed pair, into proposed_dam and proposed_sire.
void propose_pairs(const McmcInputs& in, Chain& c) {
  if (!c.pair_draw) {
    draw_pedigree(in, c, c.pair_weights.data(), c.proposed_dam.data(), c.proposed_sire.data());
    return;
  }
  for (int i = 0; i < in.noff; ++i) {
    const double Ud = in.nusd > 0 ? c.us_1[in.usdamcat[i]] : 1.0;
    const double Us = in.nuss > 0 ? c.us_1[in.nusd + in.ussirecat[i]] : 1.0;
    const long long k = c.pair_draw->draw(i, Ud, Us, rng::unif());
    if (k < 0)
      throw dr_error("no candidate pair is compatible with the data of offspring " +
                     std::to_string(i + 1));
    const int o = in.offid[i];
    c.proposed_dam[o] = c.Dams_vec[i][static_cast<int>(k / in.nsire[i])];
    c.proposed_sire[o] = c.Sires_vec[i][static_cast<int>(k % in.nsire[i])];
  }
}

// The pair moves run when the caller gives weights and the run samples the
// pedigree and the genotypes together.
void start_pair_moves(const McmcInputs& in, Chain& c) {
  if (!in.pair_weights || !in.estP || !in.estG) return;
  if (in.mtype != marker::codominant && in.mtype != marker::dominant) return;
  if (static_cast<int>(in.pair_weights->size()) != in.noff)
    throw dr_error("pair weights are given for " + std::to_string(in.pair_weights->size()) +
                   " offspring, the data have " + std::to_string(in.noff));
  c.pair_weights.resize(in.noff);
  for (int i = 0; i < in.noff; ++i)
    c.pair_weights[i] = Matrix<double>(in.ndam[i] * in.nsire[i], 1, (*in.pair_weights)[i]);
  JointView v;
  static_cast<GenotypeData&>(v) = c.genotype_data();
  v.mtype = in.mtype;
  c.pair_move.reset(new PairMove(v));
  c.proposed_dam.resize(in.nind);
  c.proposed_sire.resize(in.nind);
  if (in.nbeta == 0 && in.nmerge == 0) start_pair_draws(in, c);
}

// Log of offspring i's proposal weight of the pair (dam, sire).
double log_pair_weight(const Chain& c, int i, int dam, int sire) {
  const auto d = c.Dams[i].find(dam), s = c.Sires[i].find(sire);
  if (d == c.Dams[i].end() || s == c.Sires[i].end()) return -HUGE_VAL;
  const double w = c.pair_weights[i][d->second * c.in.nsire[i] + s->second];
  return w > 0.0 ? std::log(w) : -HUGE_VAL;
}

// One pair move per offspring: the pairs are proposed together (they do not
// depend on the state the moves change) and tried one by one.
void pair_moves(const McmcInputs& in, Chain& c) {
  std::copy(in.st_dam, in.st_dam + in.nind, c.proposed_dam.begin());
  std::copy(in.st_sire, in.st_sire + in.nind, c.proposed_sire.begin());
  propose_pairs(in, c);
  c.pair_move->start_sweep();
  for (int i = 0; i < in.noff; ++i) {
    const int o = in.offid[i];
    const int d1 = c.proposed_dam[o], s1 = c.proposed_sire[o];
    const int d0 = in.st_dam[o], s0 = in.st_sire[o];
    if (d1 == d0 && s1 == s0) continue;
    const double log_q = log_pair_weight(c, i, d0, s0) - log_pair_weight(c, i, d1, s1);
    c.pair_move->try_move(o, d1, s1, log_q);
  }
  refresh_pedigree_terms(in, c);
}

// Gibbs sweep of the true genotypes and the terms that depend on them.
void sample_genotypes(const McmcInputs& in, Chain& c) {
  const GenotypeData d = c.genotype_data();
  if (in.mtype == marker::codominant)
    sampG(d, in.estA);
  else if (in.mtype == marker::dominant)
    sampDomG(d, in.estA);
  // the pair likelihoods given the true genotypes serve only the pedigree's
  // Gibbs step
  if (in.estP && (!c.pair_move || in.gibbs_pedigree)) c.design_matrix_mendelian();
  if (in.estE1 || in.estE2) c.llE_0 = c.error_ll() + c.error_prior(c.E1_1, c.E2_1);
}

}  // namespace

void run_mcmc(McmcInputs& in) {
  validate(in);

  const int k = error_table_width(in.mtype);
  RowArray<int> Gs(in.nind, in.w, "G");
  RowArray<int> Gobss(in.nsamp, in.w, "Gobs");
  RowArray<double> As(in.nloci, in.maxall, "A");
  RowArray<double> Es(in.nloci, (long long)in.ncat * k, "E_mat");
  RowArray<double> LEs(in.nloci, (long long)in.ncat * k, "LE_mat");
  SampleWriter writer(in);
  Chain c(in, Gs.rows(), Gobss.rows(), As.rows(), Es.rows(), LEs.rows());
  start_state(in, c);
  unpack_inputs(in, c);
  start_likelihoods(in, c);
  start_pair_moves(in, c);
  if (in.verbose) print_start(in, c);

  // ---- iterations ----
  using clock = std::chrono::steady_clock;
  auto last_check = clock::now();
  const auto check_every = std::chrono::milliseconds(200);

  for (int itt = 0; itt < in.nitt; ++itt) {
    // A user interrupt is looked for at iteration boundaries, about every
    // 0.2 s; the run then unwinds so that every array is freed and the
    // generator's state is written back before R reports the interrupt.
    const auto now = clock::now();
    if (now - last_check >= check_every) {
      last_check = now;
      if (interrupt_pending()) throw dr_error("the MCMC run was interrupted");
    }

    if (in.estP && (!c.pair_move || in.gibbs_pedigree)) sample_pedigree(in, c);
    if (c.pair_move) pair_moves(in, c);
    if (in.estG) sample_genotypes(in, c);

    if (in.estE1) update_error_rate(c, true);
    if (in.estE2) update_error_rate(c, false);
    if (in.estbeta) update_beta(c);
    if (in.estUS) update_us(c);

    if (itt >= in.burnin && itt % in.thin == 0) writer.store(in, c);
    if (itt % 1000 == 0 && itt != 0 && in.verbose) report_progress(in, c, itt);
  }
}
