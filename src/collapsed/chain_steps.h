// The collapsed chain's state and steps (the method is described in
// collapsed_chain.h): construction, the pedigree step and the latent-parent
// blocks in collapsed_chain.cpp; the targets and the updates of the error
// rates, coefficients and unsampled numbers in chain_parameters.cpp.
#ifndef DEREDOV_COLLAPSED_CHAIN_STEPS_H
#define DEREDOV_COLLAPSED_CHAIN_STEPS_H

#include <map>
#include <memory>
#include <vector>

#include "collapsed/collapsed_chain.h"
#include "collapsed/latent_parents.h"
#include "collapsed/marker_error_tables.h"
#include "collapsed/offspring_terms.h"
#include "joint/pair_draw.h"
#include "matrixlib/matrix.h"
#include "model/error_tables.h"
#include "model/pedigree_model.h"
#include "model/unpack.h"

namespace collapsed {

using MATLIB::Matrix;

inline Matrix<double> column(const std::vector<double>& v) {
  return Matrix<double>(static_cast<int>(v.size()), 1, const_cast<double*>(v.data()));
}

inline Matrix<double> square(const std::vector<double>& v, int n) {
  return Matrix<double>(n, n, const_cast<double*>(v.data()));
}

inline std::vector<double> values(const Matrix<double>& m) {
  return std::vector<double>(m.data(), m.data() + m.size());
}

inline int error_count(const MarkerData& markers, int ncat, bool per_locus) {
  return per_locus ? ncat * markers.nloci : ncat;
}

// Per-locus error tables of plain probabilities for rates E1, E2.
class ErrorTables {
 public:
  ErrorTables(const MarkerData& m, int ncat, bool per_locus)
      : m_(m),
        ncat_(ncat),
        per_locus_(per_locus),
        rows_(m.nloci, static_cast<long long>(ncat) * error_table_width(m.mtype, m.ltype), "E_mat") {}
  double* const* fill(const std::vector<double>& E1, const std::vector<double>& E2) {
    fill_marker_error_tables(m_, ncat_, per_locus_, E1.data(), E2.data(), rows_.rows());
    return rows_.rows();
  }

 private:
  const MarkerData& m_;
  int ncat_;
  bool per_locus_;
  RowArray<double> rows_;
};

// Individuals whose marginal likelihood enters the composite likelihood:
// every one that is not an analysed offspring.
inline std::vector<char> not_offspring(const MarkerData& markers, const ParentageData& model) {
  std::vector<char> counted(markers.nind, 1);
  for (int i = 0; i < model.noff; ++i) counted[model.offid[i]] = 0;
  return counted;
}

inline bool all_probabilities(const std::vector<double>& e) {
  for (double x : e)
    if (!(x >= 0.0 && x <= 1.0)) return false;
  return true;
}

class CollapsedChain {
 public:
  CollapsedChain(const MarkerData& markers, const ParentageData& model,
                 const ChainSettings& settings, ChainState& state);

  // Without covariates every pair is drawn by one uniform from cumulative
  // reference weights; with covariates the weights are formed anew by the
  // pedigree sampler at every iteration.
  void set_reference_pairs(const std::vector<const double*>& pairs);

  // One iteration: the pedigree (or the latent-parent blocks), then the
  // error rates, coefficients and unsampled numbers; counts acceptances
  // (accepted_count() entries).
  void iterate(long long* accepted);

  // Offspring i's current pair as its position among its pairs (dam-major).
  long long pair_position(int i) const { return pos_[i]; }

  const LatentPedigree* latent() const { return latent_.get(); }

 private:
  // pedigree (collapsed_chain.cpp)

  // (a latent parent counts as the unsampled slot)
  long long position_of(int i, int dam, int sire) const;

  // The fixed part of the parentage model over the chain's arrays.
  pedigree_model::ParentageModel parentage_model();

  // Gibbs proposal at the reference rates for every offspring, then the
  // correction to the current rates offspring by offspring.
  void pedigree_step(long long* accepted);
  void draw_pairs();

  // Latent-parent model: the dam block, the sire block (latent_parents.h),
  // then the composite likelihood and the prior at the new pedigree.
  void latent_step(long long* accepted);

  // targets and parameter updates (chain_parameters.cpp)

  // Composite log-likelihood: marginal likelihood of every individual that
  // is not an analysed offspring, and of every offspring given its parents.
  double composite(const GenotypeEvidence& ev) const;
  double error_prior(const std::vector<double>& E1, const std::vector<double>& E2) const;
  void map_beta(const std::vector<double>& beta);
  double parentage_ll(const std::vector<double>& beta, const std::vector<double>& us,
                      Matrix<double>* ratio);
  double unsampled_target(const std::vector<double>& us, Matrix<double>* ratio);
  // The latent-parent model's target of the coefficients and unsampled
  // numbers: its pedigree prior (latent_parents.h) and their priors.
  double latent_target(const std::vector<double>& beta, const std::vector<double>& us);
  void refresh_parentage_terms();

  // Metropolis-Hastings step to proposed rates: a rate outside [0, 1] is
  // rejected (its error probabilities are not defined).
  int try_rates(const std::vector<double>& E1, const std::vector<double>& E2);
  // Random-walk update of E1 (first) or E2, reflected at 0.
  int update_rate(bool first);
  // Random-walk update of E1 and E2 together, reflected at 0.
  int update_rates_together();
  int update_beta();
  // Random-walk update of each unsampled number in turn, reflected at 0.
  // One at a time: the numbers of different roles and categories can lie
  // on very different scales (a role whose parents are all known has a
  // number near 0), and a joint step sized for the narrowest would barely
  // move the others. Acceptances are counted per number in accepted[5 + c].
  void update_us(long long* accepted);

  const MarkerData& mk_;
  const ParentageData& md_;
  const ChainSettings& st_;
  ChainState& s_;
  int ncn_;
  ErrorTables tables_;
  std::unique_ptr<GenotypeEvidence> cur_, work_, ref_;
  std::unique_ptr<OffspringTerms> terms_;
  std::unique_ptr<PairDraw> draw_;  // reads the patterns of ref_, which is never swapped
  std::unique_ptr<LatentPedigree> latent_;
  std::vector<Matrix<double>> X_G_;
  std::vector<std::vector<Matrix<double>>> XB_;
  std::vector<std::map<int, int>> Dams_, Sires_;
  std::vector<Matrix<int>> Dams_vec_, Sires_vec_;
  Matrix<double> beta_mapped_;
  Matrix<double> ratio_[2];
  std::vector<Matrix<double>> mergeN_;
  bool same_as_ref_ = true;
  double ll_E_ = 0.0, ll_B_ = 0.0, ll_US_ = 0.0;
  std::vector<int> old_dam_, old_sire_;
  std::vector<long long> pos_, drawn_;  // current and proposed pair positions
  // whether the unsampled slot's dam (sire) covariates are imputed line by
  // line in the pair block; fixed by the model
  int DSuu_[2] = {0, 0};
};

}  // namespace collapsed

#endif
