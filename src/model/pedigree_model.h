// Pieces of the multinomial-logit parentage model shared by the pedigree
// likelihood and the pedigree sampler, so that both read coefficients,
// covariates, merge offsets and unsampled-parent numbers the same way.
//
// Glossary of the short names the model's functions keep (they are those of
// the documented entry points' arguments):
//   nind        individuals; ids 0..nind-1 are sampled, an id of nind or more
//               stands for an unsampled parent
//   noff, offid offspring, and offid[i] the individual id of offspring i
//   ndam, nsire candidate positions of offspring i, the unsampled slot
//               included (it is the last position)
//   ntdam, ntsire
//               rows of offspring i's dam (sire) covariate matrices; the first
//               ndam[i] (nsire[i]) rows are the candidates in position order,
//               and ntdam[i] - 1 (ntsire[i] - 1) counts the sampled dams
//               (sires) in the normalisation
//   Dams, Sires candidate maps: individual id -> position (the last position
//               when an id is listed twice); Dams_vec, Sires_vec the lists
//   npar        covariate columns of the six blocks, in this order: dam us
//               block, dam s block, sire us block, sire s block, dam-sire us
//               block, dam-sire s block (Dus, Ds, Sus, Ss, DSus, DSs); beta
//               holds their coefficients in the same order. A "us" block
//               switches the normalisation to the forms that leave the
//               unsampled slot out of the model
//   beta_map    model position -> index into the free coefficients, so that
//               several positions may share one coefficient
//   us          numbers of unsampled parents: nusd dam categories, then nuss
//               sire categories; usdamcat[i] / ussirecat[i] give offspring
//               i's categories
//   DSuu        two flags: the joint dam-sire model leaves out the unsampled
//               dam slot (DSuu[0]) / sire slot (DSuu[1]); the pedigree sampler
//               imputes the slots whose flag is set
//   ratio       per offspring, for dams (ratio[0]) and sires (ratio[1]): mean
//               weight of the sampled candidates over the unsampled slot's
//               weight, written by the separate models and read by the
//               unsampled-parent likelihood (unsampled_loglik)
//   nmerge, mergeV, mergeUS, mergeN
//               population merging: coefficient mergeV[m] (a dam or sire
//               coefficient) is offset by log(n2 / n1), the two population
//               sizes of each offspring in rows 0 and 1 of mergeN[m]; the
//               unsampled parents join population 1 (mergeUS 0) or 2 (1)
//   mtype       marker type: marker::codominant (1) or marker::dominant (2)
//               (markers.h, with the missing-allele code)
//
// The pair kernels read the candidate lists through CandidateLists
// (candidate_lists.h) and the model reads npar through CovariateCounts below;
// the likelihood and the sampler take the fixed part of the model as one
// ParentageModel.
#ifndef DEREDOV_PEDIGREE_MODEL_H
#define DEREDOV_PEDIGREE_MODEL_H

#include <cmath>
#include <map>
#include <string>

#include "model/candidate_lists.h"
#include "base/errors.h"
#include "matrixlib/matrix.h"

namespace pedigree_model {

// The six covariate blocks by name: their numbers of columns, read from npar
// (order Dus, Ds, Sus, Ss, DSus, DSs; beta's coefficient blocks follow the
// same order). The "us" blocks are those whose covariates cover the
// unsampled slot.
struct CovariateCounts {
  int dam_us = 0, dam_s = 0, sire_us = 0, sire_s = 0, pair_us = 0, pair_s = 0;
  CovariateCounts() = default;
  explicit CovariateCounts(const int* npar)
      : dam_us(npar[0]), dam_s(npar[1]), sire_us(npar[2]), sire_s(npar[3]), pair_us(npar[4]),
        pair_s(npar[5]) {}
  int dam() const { return dam_us + dam_s; }
  int sire() const { return sire_us + sire_s; }
  int pair() const { return pair_us + pair_s; }
  int total() const { return dam_us + dam_s + sire_us + sire_s + pair_us + pair_s; }
  bool any_us() const { return dam_us + sire_us + pair_us != 0; }
  bool any_negative() const {
    return dam_us < 0 || dam_s < 0 || sire_us < 0 || sire_s < 0 || pair_us < 0 || pair_s < 0;
  }
};

// Number of unsampled dams (sires) of offspring i's category; c is the
// category and offset the position of the first category in us.
inline double unsampled_count(const MATLIB::Matrix<double>& us, int offset, int ncat,
                              const int* cat, int i, const char* who) {
  const int c = cat[i];
  if (c < 0 || c >= ncat || offset + c >= us.size())
    throw dr_error(std::string("unsampled-") + who + " category " + std::to_string(c + 1) +
                   " of offspring " + std::to_string(i + 1) + " is out of range");
  return us[offset + c];
}

// The six covariate blocks of every offspring by name: one matrix per
// offspring in each (rows: design rows, columns: the block's covariates);
// a block whose count is 0 is never read.
struct CovariateBlocks {
  CovariateBlocks() = default;
  // From the blocks in the order of the documented argument lists: Dus, Sus,
  // DSus, Ds, Ss, DSs.
  CovariateBlocks(MATLIB::Matrix<double>* Dus, MATLIB::Matrix<double>* Sus,
                  MATLIB::Matrix<double>* DSus, MATLIB::Matrix<double>* Ds,
                  MATLIB::Matrix<double>* Ss, MATLIB::Matrix<double>* DSs)
      : dam_us(Dus), dam_s(Ds), sire_us(Sus), sire_s(Ss), pair_us(DSus), pair_s(DSs) {}

  MATLIB::Matrix<double>* dam_us = nullptr;   // X_design_betaDus
  MATLIB::Matrix<double>* dam_s = nullptr;    // X_design_betaDs
  MATLIB::Matrix<double>* sire_us = nullptr;  // X_design_betaSus
  MATLIB::Matrix<double>* sire_s = nullptr;   // X_design_betaSs
  MATLIB::Matrix<double>* pair_us = nullptr;  // X_design_betaDSus
  MATLIB::Matrix<double>* pair_s = nullptr;   // X_design_betaDSs
};

// Unsampled-parent categories: us holds nusd dam categories, then nuss sire
// categories; offspring i's are usdamcat[i] and ussirecat[i]. A count of 0
// means the model has no unsampled parents of that sex.
struct UnsampledCategories {
  int nusd = 0;
  const int* usdamcat = nullptr;
  int nuss = 0;
  const int* ussirecat = nullptr;

  double dams(const MATLIB::Matrix<double>& us, int i) const {
    return unsampled_count(us, 0, nusd, usdamcat, i, "dam");
  }
  double sires(const MATLIB::Matrix<double>& us, int i) const {
    return unsampled_count(us, nusd, nuss, ussirecat, i, "sire");
  }
};

// Population merging: n merge variables; coefficient V[m] (a dam or sire
// coefficient) of offspring i is offset by log(n2 / n1), the sizes in row 0
// (n1) and row 1 (n2), column i, of N[m]; the unsampled parents join the
// first population (US[m] == 0), the second (1), or neither.
struct MergeVariables {
  int n = 0;
  const int* V = nullptr;
  const int* US = nullptr;
  const MATLIB::Matrix<double>* N = nullptr;
};

// Everything the parentage model holds fixed over a run: the offspring and
// their candidates (lists and id -> position maps), the design rows, the
// covariate blocks, the unsampled categories, DSuu and the merge variables.
// A view of arrays owned by the caller.
struct ParentageModel {
  CandidateLists cand;
  const int* ntdam = nullptr;
  const int* ntsire = nullptr;
  std::map<int, int>* Dams = nullptr;
  std::map<int, int>* Sires = nullptr;
  CovariateCounts cov;
  CovariateBlocks X;
  UnsampledCategories unsampled;
  const int* DSuu = nullptr;
  MergeVariables merge;
};

// The candidate lists and id -> position maps of every offspring, as a
// chain builds them from the candidate ids (arrays of noff).
struct CandidateArrays {
  MATLIB::Matrix<int>* dams_vec = nullptr;
  MATLIB::Matrix<int>* sires_vec = nullptr;
  std::map<int, int>* dams = nullptr;
  std::map<int, int>* sires = nullptr;
};

// The parentage model over a run's inputs and the arrays its chain built
// from them. `in` holds the model's fields by their glossary names: nind,
// noff, offid, ndam, nsire, ntdam, ntsire, npar, nusd, usdamcat, nuss,
// ussirecat, nmerge, mergeV, mergeUS (the joint and the collapsed engines
// each have such a type). The model only reads the candidate arrays; the
// casts meet CandidateLists, which the pair kernels also fill.
template <class Inputs>
ParentageModel make_parentage_model(const Inputs& in, const CandidateArrays& arrays,
                                    const CovariateBlocks& X,
                                    const MATLIB::Matrix<double>* mergeN, const int* DSuu) {
  ParentageModel m;
  m.cand = CandidateLists{in.noff, const_cast<int*>(in.offid), const_cast<int*>(in.ndam),
                          const_cast<int*>(in.nsire), in.nind, arrays.dams_vec,
                          arrays.sires_vec};
  m.ntdam = in.ntdam;
  m.ntsire = in.ntsire;
  m.Dams = arrays.dams;
  m.Sires = arrays.sires;
  m.cov = CovariateCounts(in.npar);
  m.X = X;
  m.unsampled = {in.nusd, in.usdamcat, in.nuss, in.ussirecat};
  m.DSuu = DSuu;
  m.merge = {in.nmerge, in.mergeV, in.mergeUS, mergeN};
  return m;
}

// A covariate block must have one row per design row and one column per
// coefficient; anything else would be read out of bounds.
inline void check_design(const MATLIB::Matrix<double>& X, int rows, int cols, int i,
                         const char* name) {
  if (X.rows() != rows || X.cols() != cols)
    MATLIB_THROW(MATLIB::matlib_conformation_error,
                 std::string(name) + " of offspring " + std::to_string(i + 1) + " is " +
                     std::to_string(X.rows()) + " x " + std::to_string(X.cols()) +
                     ", expected " + std::to_string(rows) + " x " + std::to_string(cols));
}

// out[r] = X(r, .) * coef for r < rows, accumulated from 0.0 in column order
// (the order of the matrix product).
inline void product(const MATLIB::Matrix<double>& X, const double* coef, int ncoef, int rows,
                    double* out) {
  const double* x = X.data();
  for (int r = 0; r < rows; ++r, x += ncoef) {
    double acc = 0.0;
    for (int b = 0; b < ncoef; ++b) acc += x[b] * coef[b];
    out[r] = acc;
  }
}

// out[r] = cbind(Xus, Xs)(r, .) * coef: the us columns first, then the s
// columns, in one accumulation (either block may be empty).
inline void product2(const MATLIB::Matrix<double>& Xus, int nus, const MATLIB::Matrix<double>& Xs,
                     int ns, const double* coef, int rows, double* out) {
  const double* xu = Xus.data();
  const double* xs = Xs.data();
  const double* cs = coef + nus;
  for (int r = 0; r < rows; ++r) {
    double acc = 0.0;
    for (int b = 0; b < nus; ++b) acc += xu[b] * coef[b];
    for (int b = 0; b < ns; ++b) acc += xs[b] * cs[b];
    out[r] = acc;
    xu += nus;
    xs += ns;
  }
}

// Merge offsets of offspring i added to coef, the whole coefficient vector
// laid out as beta (dam blocks, then sire blocks). With no unsampled
// category of that sex there are no unsampled parents to add.
inline void apply_merge_offsets(double* coef, int i, const CovariateCounts& cov,
                                const MergeVariables& merge, const UnsampledCategories& cat,
                                const MATLIB::Matrix<double>& us) {
  const int nD = cov.dam();
  for (int m = 0; m < merge.n; ++m) {
    const int v = merge.V[m];
    const int join = merge.US[m];
    const int cols = merge.N[m].cols();
    double n1 = merge.N[m][i];
    double n2 = merge.N[m][cols + i];
    if (v < nD) {
      if (cat.nusd > 0 && (join == 0 || join == 1)) {
        const double Ud = cat.dams(us, i);
        if (join == 0) n1 += Ud;
        if (join == 1) n2 += Ud;
      }
    } else {
      if (cat.nuss > 0 && (join == 0 || join == 1)) {
        const double Us = cat.sires(us, i);
        if (join == 0) n1 += Us;
        if (join == 1) n2 += Us;
      }
    }
    coef[v] += std::log(n2 / n1);
  }
}

// Merge variables must name a dam or sire coefficient and their sizes must
// hold two rows of at least noff columns.
inline void check_merge(int noff, const CovariateCounts& cov, const MergeVariables& merge) {
  const int nDS = cov.dam() + cov.sire();
  for (int m = 0; m < merge.n; ++m) {
    if (merge.V[m] < 0 || merge.V[m] >= nDS)
      throw dr_error("merge variable " + std::to_string(m + 1) + " names coefficient " +
                     std::to_string(merge.V[m] + 1) +
                     ", which is not a dam or sire coefficient");
    if (merge.N[m].rows() < 2 || merge.N[m].cols() < noff)
      throw dr_error("population sizes of merge variable " + std::to_string(m + 1) +
                     " must be 2 x " + std::to_string(noff));
  }
}

inline void check_beta(const MATLIB::Matrix<double>& beta, const CovariateCounts& cov) {
  if (cov.any_negative()) throw dr_error("negative covariate count");
  if (beta.size() < cov.total())
    throw dr_error("beta has " + std::to_string(beta.size()) + " elements, the covariates need " +
                   std::to_string(cov.total()));
}

}  // namespace pedigree_model

#endif
