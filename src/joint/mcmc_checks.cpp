/*
 * Rejects run inputs that would make the chain address memory outside its arrays, or that it
 * cannot work with, by throwing through reject with a message that names the argument and gives
 * 1-based positions. validate runs the checks in a fixed order and stops at the first failure.
 * Every check reads only McmcInputs. Whether the genotype samplers run decides how strictly the
 * pedigree and the samples are checked.
 */
#include "joint/mcmc_checks.h"

#include <cmath>
#include <string>

#include "base/errors.h"
#include "base/markers.h"
#include "base/validate.h"
#include "model/pedigree_model.h"

namespace mcmc {

// The checks here and the set-up code both end here, so every input failure reaches the caller as
// a dr_error carrying why.
void reject(const std::string& why) { throw dr_error(why); }

namespace {

//
// R's layer validates its inputs; this is a cheap second line of defence
// over every index the run uses to address memory, in one linear pass and
// before any random draw.

void check_index(const char* name, long long pos, long long value, long long lo, long long hi,
                 const char* bound) {
  // The range is half-open, with lo included and hi excluded, and the message prints pos + 1 so
  // positions read 1-based. For example, offid[2] = 7 with nind 7 is reported as offid[3] = 7, out
  // of 0 .. nind - 1 = 6.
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
    // Rows are in.w codes apart, and the offset is formed in long long so that r * w past the int
    // range does not wrap.
    const int* row = g + r * in.w;
    for (int l = 0; l < in.nloci; ++l) {
      // A codominant locus holds two codes, at 2l and 2l + 1. When the first code is the missing
      // mark, the pair is skipped.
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
        // Other marker types hold one code per locus, bounded by maxcode: 1 for observed samples
        // and 2 for starting genotypes.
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
  // Each count is held to a lower bound of 0; a count of 0 only leaves the loops that use it
  // empty.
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
  // thin must be at least 1 only when iterations run, because the run loop takes itt % thin. With
  // nitt 0 that loop never runs.
  if (in.nitt > 0) check_count(in.thin, 1, "thin");
  // All six npar entries size covariate blocks read through CovariateCounts and
  // read_covariate_blocks, so none may be negative.
  for (int k = 0; k < 6; ++k) {
    if (in.npar[k] < 0)
      reject(format_message("npar[%d] must be at least 0, not %d", k + 1, in.npar[k]));
  }
  if (in.estbeta && in.nbeta == 0)
    reject("estbeta is set but nbeta is 0: there is no coefficient to update");
}

// Starting error rates feed the error tables whenever these are built.
void check_start_rates(const McmcInputs& in) {
  // The error tables are built only under these flags: the Mendelian design for estG, the Cervus
  // design for estP, and the log tables for estE1 or estE2. The negated form of the test also
  // rejects NaN, which fails both comparisons.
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
    // count_genotypes gives each locus of a non-codominant type a fixed block of 3 slots, so
    // writing genotype counts needs 2 alleles there.
    if (!marker::known_type(in.mtype) && in.writeG && n != 2)
      reject(format_message(
          "nall[%d] = %d: genotype counts of marker type %d need 2 alleles per locus", l + 1, n,
          in.mtype));
    if (n < 1) reject(format_message("nall[%d] must be at least 1, not %d", l + 1, n));
    // A holds maxall columns per locus, so a larger nall would index past its row.
    if (n > in.maxall)
      reject(format_message("nall[%d] = %d exceeds maxall = %d", l + 1, n, in.maxall));
  }
}

// Candidates and offspring.
void check_offspring(const McmcInputs& in) {
  // dpos and spos walk the flat damid and sireid vectors, which hold each offspring's candidates
  // back to back. For example, ndam {2, 3} puts offspring 2's dams at positions 2 .. 4.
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
    // offid is checked here, before it indexes st_dam and st_sire below.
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
    // usdamcat and ussirecat are read only when unsampled categories exist, so they are checked
    // only then.
    if (in.nusd > 0) check_index("usdamcat", i, in.usdamcat[i], 0, in.nusd, "nusd");
    if (in.nuss > 0) check_index("ussirecat", i, in.ussirecat[i], 0, in.nuss, "nuss");
  }
}

// Parentage model: coefficient map, us-block covariates and merging all
// read the unsampled numbers of an offspring's category.
void check_parentage_model(const McmcInputs& in) {
  const pedigree_model::CovariateCounts cov(in.npar);
  // map_beta reads beta[beta_map[j]], so every entry must address one of the nbeta coefficients.
  for (int j = 0; j < in.tot_par; ++j)
    check_index("beta_map", j, in.beta_map[j], 0, in.nbeta, "nbeta");
  if (cov.dam_us > 0 && in.nusd < 1)
    reject("npar[1] > 0 (dam covariates of the unsampled slot) needs nusd >= 1");
  if (cov.sire_us > 0 && in.nuss < 1)
    reject("npar[3] > 0 (sire covariates of the unsampled slot) needs nuss >= 1");
  // Parent coefficients run dam first, then sire, so a mergeV below ndamcoef names a dam
  // coefficient. For example, dam() 3 and sire() 2 allow mergeV 0 .. 4, of which 0 .. 2 are dam
  // coefficients.
  const int ndamcoef = cov.dam();
  const int nparentcoef = ndamcoef + cov.sire();
  for (int m = 0; m < in.nmerge; ++m) {
    check_index("mergeV", m, in.mergeV[m], 0, nparentcoef,
                "npar[1] + npar[2] + npar[3] + npar[4]");
    // A mergeUS of 0 or 1 adds unsampled parents to a merged population, which needs unsampled
    // categories on the side the coefficient belongs to.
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
  // Only the samplers read the parents of every individual. Otherwise only offspring parents are
  // read, and check_offspring covers those.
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
    // prev starts at -1, so the first id must be 0, since check_index has already rejected -1.
    // Each later id repeats prev or is prev + 1: ids 0, 0, 1, 2, 2 pass, while 0, 2 fails at the
    // second sample.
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
        // run counts the samples of the current individual and restarts at 1 when a new individual
        // begins.
        run = (in.id[s] == prev) ? run + 1 : 1;
        if (run > in.maxrep)
          reject(format_message("individual %d has more than maxrep = %d samples", in.id[s] + 1,
                      in.maxrep));
        prev = in.id[s];
      }
    }
    // Ending below nind - 1 means the last individuals have no sample. With nsamp 0, prev stays
    // -1, which passes only when nind is 0.
    if (samplers_run && prev != in.nind - 1)
      reject(
          format_message("id covers individuals 1 .. %d but nind is %d: every individual needs at "
                         "least one sample when genotypes are sampled",
                         prev + 1, in.nind));
    // Observed dominant or other codes are 0 or 1, or missing. Codominant pairs are checked
    // against nall instead.
    if (markers) check_genotypes(in, "Gobs", in.GobsP, in.nsamp, true, 1);
  }
}

// Starting genotypes: true genotypes wherever they are read as such; with
// only the pedigree sampled they are observations and may be missing.
// Other marker types read them only for the genotype counts.
void check_start_genotypes(const McmcInputs& in) {
  // Starting genotypes are true genotypes when they are sampled, written or used by the error
  // likelihood, so no missing code is allowed then. With only the pedigree sampled, they feed the
  // Cervus design as observations. Unknown marker types take one code 0 .. 2 per locus, matching
  // the 3-slot count blocks.
  const bool markers = marker::known_type(in.mtype);
  if (markers && (in.estG || in.writeG || in.estE1 || in.estE2))
    check_genotypes(in, "st_G", in.st_GP, in.nind, false, 2);
  else if (markers && in.estP)
    check_genotypes(in, "st_G", in.st_GP, in.nind, true, 2);
  else if (in.writeG)
    check_genotypes(in, "st_G", in.st_GP, in.nind, false, 2);
}

}  // namespace

// Sizes and loci are checked before the checks that loop over them or use them as bounds, so later
// checks index only with sizes already checked.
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

}  // namespace mcmc
