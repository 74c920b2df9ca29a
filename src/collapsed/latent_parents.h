// Unsampled parents as members of the pedigree (the latent-parent model of
// the collapsed analysis).
//
// Model. The population holds us_c unsampled dams (sires) of category c
// beside the genotyped candidates. An offspring whose dam is unsampled has
// one particular unsampled dam, a latent dam, shared with every other
// offspring assigned to her; her genotype is unknown, drawn from the
// population genotype frequencies (Hardy-Weinberg). A priori the offspring's
// dam is one of its N genotyped candidates or one of the us_c unsampled
// individuals, each unsampled individual as likely as one candidate under
// the covariate model:
//   - no covariates: each of the N + us_c individuals has probability
//     1 / (N + us_c);
//   - covariates whose value for an unsampled parent is given (the slot's
//     row of the design): weights exp(predictor), the slot's weight for
//     every unsampled individual, normalised over N candidates + us_c
//     unsampled;
//   - covariates whose value for an unsampled parent is unknown (a distance):
//     an unsampled individual has probability 1 / (N + us_c); the genotyped
//     candidates share N / (N + us_c) in proportion to their weights.
// The latent parents are unlabelled: a pedigree with K_c occupied latent
// dams of category c stands for us_c! / (us_c - K_c)! labelled ones, so an
// offspring joins an occupied latent parent with the weight of one
// unsampled individual and a new one with (us_c - K_c) times that weight.
// With latent parents us is a whole number of at least max(K_c, 1) (a
// continuous us would let 1 / (N + us) exceed 1), updated by symmetric
// integer steps.
//
// Likelihood. Given the pedigree, offspring are scored as in the collapsed
// analysis (a genotyped parent passes alleles through its own transmission
// vector), except that every latent parent is one individual: its genotype
// enters the likelihood of all its offspring at once.
//
// Exactness. Where both parents of an offspring are latent, the latent dam
// and sire genotypes are coupled through the bipartite dam-sire graph, which
// has cycles in any factorial cross, so summing all latent genotypes out
// jointly is out of reach. The chain is a partially collapsed Gibbs sampler
// (van Dyk and Park 2008) over (dam assignments Zd, latent dam genotypes Gd,
// sire assignments Zs, latent sire genotypes Gs):
//   1. Zd by single-offspring Gibbs steps given (Zs, Gs), with Gd summed out
//      exactly (given Gs the latent dams are independent, and each one's
//      genotype is summed over all its offspring, per locus);
//   2. Gd drawn exactly from p(Gd | Zd, Zs, Gs);
//   3, 4. the same for the sires given (Zd, Gd).
// Steps 1-2 together update the block (Zd, Gd) given the rest: step 1 leaves
// p(Zd | Zs, Gs) invariant and ignores the old Gd, step 2 draws Gd from its
// full conditional, so p(Zd, Gd | Zs, Gs) is invariant; likewise for the
// sires. Within step 1, after the single-offspring steps, split-merge moves
// of sibships given (Zs, Gs) (latent_split_merge.cpp), and family moves that
// split or merge latent dams with the genotypes of the latent sires whose
// offspring all take part summed out and then redrawn (family_moves.cpp);
// both keep p(Zd | Zs, Gs) (and the joint with the redrawn sire genotypes)
// invariant. After both blocks, role swaps exchange the dams and sires of
// whole groups of latent parents (role_swap.cpp), a Metropolis-Hastings
// step on the whole pedigree (the unsampled numbers summed out when they
// are estimated). Error rates, covariate effects and unsampled numbers are
// then updated given the whole state (the latent genotypes included). The
// stationary distribution is the exact posterior of the model above.
#ifndef DEREDOV_LATENT_PARENTS_H
#define DEREDOV_LATENT_PARENTS_H

#include <array>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "collapsed/collapsed_chain.h"
#include "collapsed/genotype_evidence.h"

class LatentPedigree {
 public:
  // dam, sire: parents of every individual (ids of nind or more are latent
  // parents, id - nind their label); genotypes of the latent parents in
  // `given` when known (else drawn from their offspring).
  LatentPedigree(const MarkerData& mk, const ParentageData& md, std::vector<int>& dam,
                 std::vector<int>& sire, const LatentGenotypes& given, const GenotypeEvidence& ev);

  // Rounds every unsampled number up to a whole number of at least the
  // occupied latent parents of its category and 1 (the prior's support);
  // returns whether any moved.
  bool fit_us(std::vector<double>& us) const;

  // One block of the partially collapsed sampler for role 0 (dams) or 1
  // (sires): reassignment of every offspring (when `sweep`), then new
  // genotypes of the role's latent parents. With `collapse_us` the
  // unsampled numbers are summed out of the reassignments (their log-normal
  // prior: us_mu, us_sigma, empty for a flat prior up to a bound), and
  // draw_us then draws them from their conditional: an offspring can open a
  // new latent parent whatever the current number, which a chain with us
  // held at the number of occupied latent parents could not.
  void block(int role, const GenotypeEvidence& ev, const std::vector<double>& beta_mapped,
             const std::vector<double>& us, bool sweep, bool collapse_us);
  void set_us_prior(const std::vector<double>& mu, const std::vector<double>& sigma) {
    us_mu_ = mu;
    us_sigma_ = sigma;
  }
  void draw_us(const std::vector<double>& beta_mapped, std::vector<double>& us);

  // Exchanges the roles of whole groups of latent dams and sires joined
  // through their offspring (role_swap.cpp); after both blocks, with the
  // unsampled numbers summed out (collapse_us) or at their values.
  void swap_roles(const std::vector<double>& us, bool collapse_us);

  // Log-likelihood of every offspring given its parents' transmission
  // vectors (latent parents through their current genotypes); counted by
  // observation pattern and parent genotypes (latent_likelihood.cpp).
  double offspring_loglik(const GenotypeEvidence& ev) const;

  // Log prior of the pedigree given coefficients and unsampled numbers;
  // minus infinity when some us_c is not a whole number of at least K_c and 1.
  double prior(const std::vector<double>& beta_mapped, const std::vector<double>& us) const;

  // Adds the offspring pairs (i < j) sharing a dam, a sire, both, to counts
  // keyed i * noff + j.
  void count_pairs(std::unordered_map<long long, std::array<int, 3>>& counts) const;

  void export_genotypes(LatentGenotypes& out) const;

  long long moves = 0, changed = 0;
  long long split_merge_tried = 0, split_accepted = 0, merge_accepted = 0;
  long long family_tried = 0, family_split = 0, family_merge = 0;
  long long swap_tried = 0, swap_accepted = 0;

 private:
  struct Latent {
    int cat = 0, size = 0;
    bool dirty = true;
    std::vector<double> logp;   // per locus and genotype slot: sum of log f over members
    std::vector<int> zeros;     // members with f == 0 there
    std::vector<double> pred;   // per locus and allele: transmission given the members
    // per slot: the genotype's posterior given the members, per locus (a
    // plain-number table kept up to date member by member while lin_ok)
    std::vector<double> lin;
    bool lin_ok = false;
    std::vector<int> g;         // current genotype slot per locus
  };

  const MarkerData& mk_;
  const ParentageData& md_;
  std::vector<int>* parent_[2];
  long long version_ = 0;  // counts changes of the pedigree or latent genotypes
  int nloci_;
  std::vector<int> goff_, aoff_;  // per locus: first genotype slot, first allele
  std::vector<int> first_, second_;  // alleles of every genotype slot
  int ngeno_ = 0, nalle_ = 0;
  std::vector<double> loghw_;     // per slot: log Hardy-Weinberg frequency
  std::vector<double> hw_;        // and the frequency
  std::vector<int> slot_index_;   // per locus K x K: slot of (a, b)
  std::vector<int> kk_off_;
  // per role and offspring: candidate ids (slot excluded), whether the slot
  // exists, category
  std::vector<const int*> cand_[2];
  std::vector<int> ncand_[2];
  std::vector<char> slot_[2];
  std::vector<int> cat_[2];
  std::vector<int> design_off_[2];  // first design row of each offspring
  bool latent_[2] = {false, false};
  std::vector<Latent> par_[2];
  std::vector<int> free_[2];
  std::vector<int> occupied_[2];  // per category
  std::vector<double> V_;         // per offspring and allele: the block's vectors
  std::vector<double> F_;         // per offspring and slot: log of its table term
  std::vector<double> f_;         // the same term, not logged
  std::vector<int> aoff_of_slot_;  // per slot: first allele of its locus
  std::vector<double> work_, lw_;
  std::vector<int> opt_;
  std::vector<double> T_;         // one transmission vector
  // the unsampled numbers summed out: per role and category, log W(U) for
  // U = 0 .. Umax (prior times the offspring's normalisers) and log M(K) =
  // log sum_U W(U) U! / (U - K)!, filled for the coefficients in beta_W_
  std::vector<double> us_mu_, us_sigma_;
  std::vector<std::vector<double>> logW_[2];
  std::vector<std::map<int, double>> logM_[2];
  std::vector<double> beta_W_;
  bool W_ready_ = false;
  std::vector<double> lgam_;      // lgamma(U + 1)
  void prepare_us(const std::vector<double>& beta);
  double logM(int role, int c, int K);
  double log_normaliser(int role, int i, const std::vector<double>& beta, double U) const;
  void role_numerators(int role, int i, const std::vector<double>& beta,
                       std::vector<double>& cand_lp, double& unsampled_lp) const;

  int new_label(int role, int cat);
  void change_member(int role, int k, int i, int sign);
  void add_member(int role, int k, int i);
  void remove_member(int role, int k, int i);
  void refresh(int role, int k);
  void plain_member(Latent& p, int i, int sign) const;
  void plain_from_logs(Latent& p) const;
  void draw_genotypes(int role, int k);
  void fill_vectors(int role, const GenotypeEvidence& ev, bool init);
  void fill_row(int role, int i, const GenotypeEvidence& ev, bool init);
  int other_source(int role, int i, int l, const GenotypeEvidence& ev, bool init) const;
  const double* source_transmission(int role, int i, int l, int src, const GenotypeEvidence& ev);
  void locus_row(const GenotypeEvidence& ev, int l, int po, const double* T, double* out) const;
  void fill_row_cache(const GenotypeEvidence& ev);
  // rows of fill_row per locus, offspring pattern and other-parent source,
  // for the evidence of the given stamp (loci with few patterns)
  struct RowCache {
    long long stamp = -1;
    std::vector<int> off;
    std::vector<double> v;
  };
  RowCache rows_;
  std::vector<double> row_buf_;
  template <class Get>
  double option_loglik(int i, Get transmission) const;
  int position(int role, int i, int p) const;
  void role_priors(int role, int i, const std::vector<double>& beta_mapped, double U,
                   std::vector<double>& cand_lp, double& unsampled_lp) const;
  void rebuild_tables(int role);
  // Proposal tables of the split-merge and family moves, in plain numbers:
  // per locus the weights of the genotype slots (Hardy-Weinberg prior times
  // the members' terms) scaled to sum 1; a table whose members rule out
  // every slot of a locus is dead. lin_sums gives the log predictive
  // likelihood of a new member's terms f (per slot) and its per-locus sums,
  // which lin_take reuses to add the member. Proposals only: the
  // acceptance ratios read the tables of logs.
  struct LinearTable {
    std::vector<double> e;
    bool dead = false;
  };
  void lin_start(LinearTable& t, const double* f) const;
  double lin_sums(const LinearTable& t, const double* f, std::vector<double>& sums) const;
  void lin_take(LinearTable& t, const double* f, const std::vector<double>& sums) const;
  const double* plain_terms(int i) const { return &f_[static_cast<size_t>(i) * ngeno_]; }
  LinearTable lin_[2];
  std::vector<double> sums_[2];
  void table_add(std::vector<double>& logp, std::vector<int>& zeros, int i) const;
  double table_marginal(const std::vector<double>& logp, const std::vector<int>& zeros) const;
  template <class Room>
  void split_merge(int role, Room log_room);
  double log_count_prior(int role, int K, const std::vector<double>& us, bool collapse_us);
  void orientation(std::vector<char>& flip) const;
  void latent_groups(std::vector<int>& root, std::vector<char>& free_group) const;
  void exchange_roles(const std::vector<int>& members, const std::vector<int> (&labels)[2]);
  bool pick_pair(int role, const std::vector<int>& latent_off, int& i, int& j) const;

  // the offspring likelihood (latent_likelihood.cpp): offspring whose dam
  // and sire are both latent, counted per locus by their observation
  // pattern and the two parents' genotype slots, so that a likelihood at
  // new error rates costs one term per distinct (pattern, slot, slot) of a
  // locus instead of one per offspring; loci with too many combinations for
  // a table, and offspring with a parent that is not latent, are read one
  // by one
  struct TrioCount {
    int locus, pattern, dam_slot, sire_slot, n;
  };
  struct Tally {
    long long version = -1;
    std::vector<int> off;         // per locus: first table entry, -1 without a table
    std::vector<int> table;       // counts, pattern-major then dam slot, sire slot
    std::vector<TrioCount> trios;  // the entries with a count
    std::vector<char> both;       // per offspring: both parents latent
    bool any_direct = false;      // some locus without a table
    std::vector<double> trans[2];  // a latent parent's transmission vector
  };
  mutable Tally tally_;
  void fill_tally(const GenotypeEvidence& ev) const;
  double locus_lik(const GenotypeEvidence& ev, int i, int l) const;

  // family moves (family_moves.cpp): per locus, offspring pattern, dam slot
  // and sire slot, log P(the pattern's samples | the parents' genotypes)
  using RoomFn = std::function<double(int, int)>;
  struct Units;
  std::vector<double> pair_log_;
  std::vector<int> pl_off_, sq_off_;  // per locus: first entry; first of ng x ng
  int nsq_ = 0;
  void fill_pair_logs(const GenotypeEvidence& ev);
  void family_moves(int role, const GenotypeEvidence& ev, int attempts, const RoomFn& log_room);
  void family_move(int role, const GenotypeEvidence& ev, const std::vector<int>& latent_off,
                   const std::vector<int>& total, const RoomFn& log_room);
  bool build_units(int role, int i, int j, const std::vector<int>& latent_off,
                   const std::vector<int>& total, Units& u) const;
  double allocate(Units& u, bool split);
  const double* unit_terms(Units& u, int x) const;
  void relabel(int role, const Units& u, const std::vector<int>& group, int from, int to);
  void refill_tables(int role, const Units& u, int lab);
  void unit_table(int role, const GenotypeEvidence& ev, Units& u, int x) const;
  void draw_partners(int role, const GenotypeEvidence& ev, Units& u, const std::vector<int>& group,
                     const std::vector<double>& lp, const std::vector<int>& z);
};

#endif
