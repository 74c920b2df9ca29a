// Family moves of the latent-parent pedigree (see latent_parents.h).
//
// A full-sib family alone does not say which of its two latent parents
// carries which genotype at a locus: with SNPs, Aa x AA and AA x Aa fit its
// offspring alike. The dam block holds the latent sires' genotypes fixed, so
// two full-sib families of one dam by different sires join there only when
// each sire's sampled genotypes put the dam's alleles on the dam's side at
// every locus, which single-offspring steps and the split-merge moves given
// those genotypes almost never reach. These moves split or merge latent
// parents of one role with the genotypes of the other role's latent parents
// summed out wherever those have all their offspring among the moved ones.
//
// Method (role = dams; sires alike). Two offspring i, j with latent dams are
// drawn as for the split-merge moves; U = the offspring of their one or two
// dams; A = the latent sires all of whose offspring are in U. U is grouped
// in units: per sire of A its offspring in U, every other offspring alone.
// A split allocates the units of one dam to i's side or j's (sequential
// allocation by the sides' predictive likelihoods, i's and j's units fixed);
// a merge joins two dams when no unit lies across them. Metropolis-Hastings
// on the dam assignments Zd with target p(Zd | Zs, Gs outside A), the latent
// genotypes of the dams and of A summed out: per locus a dam's factor is
//   sum_gd HW(gd) prod_units u(gd),
// with u(gd) the lone offspring's term given its sire's fixed genotype, or
// sum_gs HW(gs) prod_{offspring of the unit} P(samples | gd, gs) for a sire
// of A. Then the genotypes of A are drawn from p(Gs_A | Zd, Zs, Gs outside
// A) (per locus the dam's genotype given the units, then each sire's given
// it; the dam's is discarded). U and A are the same before and after a move,
// so for every (i, j) the move with the draw leaves p(Zd, Gs_A | Zs, Gs
// outside A) invariant; the dams' genotypes are drawn from their full
// conditional at the end of the block as before, so the block's target (and
// the chain's) is unchanged.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "base/rng.h"
#include "collapsed/latent_math.h"
#include "collapsed/latent_parents.h"

using namespace latent_math;

struct LatentPedigree::Units {
  std::vector<std::vector<int>> members;
  std::vector<int> partner;  // the other role's latent label (a unit of A), or -1
  std::vector<int> side;     // 0: i's latent parent, 1: j's
  std::vector<std::vector<double>> lp, acc;  // table per slot; pair sums (units of A)
  std::vector<std::vector<int>> z;
  std::vector<std::vector<double>> plain;  // units of A: terms in plain numbers
  int ui = -1, uj = -1;
  // the sides of a split (or of the split state before a merge): tables,
  // units, log marginals
  std::vector<double> side_lp[2];
  std::vector<int> side_z[2], group[2];
  double marg[2] = {0.0, 0.0};
  int add(int partner_label, int side_of) {
    members.emplace_back();
    partner.push_back(partner_label);
    side.push_back(side_of);
    return static_cast<int>(members.size()) - 1;
  }
};

namespace {

void add_table(std::vector<double>& lp, std::vector<int>& z, const std::vector<double>& ulp,
               const std::vector<int>& uz) {
  for (size_t s = 0; s < lp.size(); ++s) {
    lp[s] += ulp[s];
    z[s] += uz[s];
  }
}

}  // namespace

void LatentPedigree::fill_pair_logs(const GenotypeEvidence& ev) {
  pl_off_.clear();
  sq_off_.clear();
  pair_log_.clear();
  nsq_ = 0;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], ng = K * (K + 1) / 2;
    const int* idx = &slot_index_[kk_off_[l]];
    pl_off_.push_back(static_cast<int>(pair_log_.size()));
    sq_off_.push_back(nsq_);
    nsq_ += ng * ng;
    for (int p = 0; p < ev.patterns_at(l); ++p) {
      const double* w = ev.pattern_lik(l, p);
      for (int gd = 0; gd < ng; ++gd)
        for (int gs = 0; gs < ng; ++gs) {
          if (p == 0) {  // not typed
            pair_log_.push_back(0.0);
            continue;
          }
          const int d[2] = {first_[goff_[l] + gd], second_[goff_[l] + gd]};
          const int s[2] = {first_[goff_[l] + gs], second_[goff_[l] + gs]};
          double acc = 0.0;
          for (int x : d)
            for (int y : s) acc += 0.25 * w[idx[x * K + y]];
          pair_log_.push_back(acc > 0 ? std::log(acc) : kNegInf);
        }
    }
  }
}

// The units of U for offspring i and j; false when the move has nothing to
// do (no partner of A, i and j in one unit, or a unit across two parents).
bool LatentPedigree::build_units(int role, int i, int j, const std::vector<int>& latent_off,
                                 const std::vector<int>& total, Units& u) const {
  const int q = 1 - role, nind = md_.nind;
  const std::vector<int>& par = *parent_[role];
  const std::vector<int>& oth = *parent_[q];
  const int ki = par[md_.offid[i]] - nind;
  std::map<int, int> in_u;  // the other role's latent label -> offspring in U
  std::vector<int> in;
  const int kj = par[md_.offid[j]] - nind;
  for (int k : latent_off) {
    const int lab = par[md_.offid[k]] - nind;
    if (lab != ki && lab != kj) continue;
    in.push_back(k);
    if (oth[md_.offid[k]] >= nind) in_u[oth[md_.offid[k]] - nind] += 1;
  }
  std::map<int, int> unit_of;
  for (int k : in) {
    const int m = oth[md_.offid[k]] - nind;
    const int side = par[md_.offid[k]] - nind == ki ? 0 : 1;
    int x;
    if (m >= 0 && in_u[m] == total[m]) {
      auto it = unit_of.find(m);
      if (it == unit_of.end()) it = unit_of.emplace(m, u.add(m, side)).first;
      x = it->second;
      if (u.side[x] != side) return false;
    } else {
      x = u.add(-1, side);
    }
    u.members[x].push_back(k);
    if (k == i) u.ui = x;
    if (k == j) u.uj = x;
  }
  return !unit_of.empty() && u.ui != u.uj;
}

// Unit x's table: per slot of the role's genotype, the log of its factor
// (a lone offspring's given its other parent; a unit of A with its
// partner's genotype summed out), zeros counted apart.
void LatentPedigree::unit_table(int role, const GenotypeEvidence& ev, Units& u, int x) const {
  std::vector<double>& lp = u.lp[x];
  std::vector<int>& z = u.z[x];
  lp.assign(ngeno_, 0.0);
  z.assign(ngeno_, 0);
  if (u.partner[x] < 0) {
    table_add(lp, z, u.members[x][0]);
    return;
  }
  std::vector<double>& acc = u.acc[x];
  acc.assign(nsq_, 0.0);
  for (int k : u.members[x]) {
    const int o = md_.offid[k];
    for (int l = 0; l < nloci_; ++l) {
      const int p = ev.local_pattern(o, l);
      if (p == 0) continue;
      const int K = mk_.nall[l], ng = K * (K + 1) / 2;
      const double* pl = &pair_log_[pl_off_[l] + static_cast<size_t>(p) * ng * ng];
      double* a = &acc[sq_off_[l]];
      for (int t = 0; t < ng; ++t)
        for (int m = 0; m < ng; ++m) a[t * ng + m] += pl[role == 0 ? t * ng + m : m * ng + t];
    }
  }
  std::vector<double> w;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], ng = K * (K + 1) / 2;
    w.resize(ng);
    for (int t = 0; t < ng; ++t) {
      for (int m = 0; m < ng; ++m) w[m] = loghw_[goff_[l] + m] + acc[sq_off_[l] + t * ng + m];
      const double v = log_sum_exp(w.data(), ng);
      if (std::isfinite(v)) lp[goff_[l] + t] = v;
      else z[goff_[l] + t] = 1;
    }
  }
}

// Draws the genotypes of the partners (units of A) of one latent parent
// whose units are `group` and table (lp, z): per locus its own genotype from
// the table, then each partner's given it; then the rows of the partners'
// offspring follow the new genotypes.
void LatentPedigree::draw_partners(int role, const GenotypeEvidence& ev, Units& u,
                                   const std::vector<int>& group, const std::vector<double>& lp,
                                   const std::vector<int>& z) {
  std::vector<double> w;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], ng = K * (K + 1) / 2;
    w.resize(ng);
    bool any = false;
    for (int t = 0; t < ng; ++t) {
      const int s = goff_[l] + t;
      w[t] = z[s] ? kNegInf : lp[s] + loghw_[s];
      any = any || std::isfinite(w[t]);
    }
    if (!any)
      for (int t = 0; t < ng; ++t) w[t] = loghw_[goff_[l] + t];
    const int t = draw_log(w);
    for (int x : group) {
      if (u.partner[x] < 0) continue;
      for (int m = 0; m < ng; ++m)
        w[m] = loghw_[goff_[l] + m] + u.acc[x][sq_off_[l] + t * ng + m];
      par_[1 - role][u.partner[x]].g[l] = draw_log(w);
    }
  }
  for (int x : group)
    if (u.partner[x] >= 0)
      for (int k : u.members[x]) fill_row(role, k, ev, false);
}

// Sequential allocation of the units other than i's and j's, in random
// order, to i's side or j's by the sides' predictive likelihoods: drawn for
// a split, read from the state for a merge. Returns the log probability of
// the allocation (minus infinity where a merge's reverse split could not
// make the state).
double LatentPedigree::allocate(Units& u, bool split) {
  std::vector<int> order;
  for (int x = 0; x < static_cast<int>(u.members.size()); ++x)
    if (x != u.ui && x != u.uj) order.push_back(x);
  for (size_t a = order.size(); a > 1; --a)
    std::swap(order[a - 1], order[std::min(a - 1, static_cast<size_t>(rng::unif() * a))]);
  std::vector<double>* lp = u.side_lp;
  std::vector<int>* z = u.side_z;
  lp[0] = u.lp[u.ui];
  lp[1] = u.lp[u.uj];
  z[0] = u.z[u.ui];
  z[1] = u.z[u.uj];
  u.group[0] = {u.ui};
  u.group[1] = {u.uj};
  // the proposal from plain-number tables, the sides' marginals (for the
  // acceptance) from their tables of logs
  lin_start(lin_[0], unit_terms(u, u.ui));
  lin_start(lin_[1], unit_terms(u, u.uj));
  double logq = 0.0;
  for (int x : order) {
    const double* f = unit_terms(u, x);
    double d[2];
    for (int s = 0; s < 2; ++s) {
      d[s] = lin_sums(lin_[s], f, sums_[s]);
      if (std::isnan(d[s])) d[s] = kNegInf;
    }
    const double pr0 = !std::isfinite(d[0]) && !std::isfinite(d[1]) ? 0.5
                       : 1.0 / (1.0 + std::exp(d[1] - d[0]));
    const int s = split ? (rng::unif() >= pr0 ? 1 : 0) : u.side[x];
    const double pr = s == 1 ? 1.0 - pr0 : pr0;
    logq += pr > 0.0 ? std::log(pr) : kNegInf;
    lin_take(lin_[s], f, sums_[s]);
    add_table(lp[s], z[s], u.lp[x], u.z[x]);
    u.group[s].push_back(x);
  }
  u.marg[0] = table_marginal(lp[0], z[0]);
  u.marg[1] = table_marginal(lp[1], z[1]);
  return logq;
}

// Unit x's terms per slot in plain numbers, each locus scaled by its
// largest (a scale both sides of a proposal share): a lone offspring's
// terms as they are.
const double* LatentPedigree::unit_terms(Units& u, int x) const {
  if (u.partner[x] < 0) return plain_terms(u.members[x][0]);
  std::vector<double>& f = u.plain[x];
  if (!f.empty()) return f.data();
  f.assign(ngeno_, 0.0);
  const std::vector<double>& lp = u.lp[x];
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], g0 = goff_[l], g1 = g0 + K * (K + 1) / 2;
    double mx = kNegInf;
    for (int s = g0; s < g1; ++s)
      if (!u.z[x][s]) mx = std::max(mx, lp[s]);
    if (!std::isfinite(mx)) continue;
    for (int s = g0; s < g1; ++s)
      if (!u.z[x][s]) f[s] = std::exp(lp[s] - mx);
  }
  return f.data();
}

// The offspring of the units `group` move from latent parent `from` to `to`.
void LatentPedigree::relabel(int role, const Units& u, const std::vector<int>& group, int from,
                             int to) {
  for (int x : group)
    for (int k : u.members[x]) {
      remove_member(role, from, k);
      add_member(role, to, k);
      (*parent_[role])[md_.offid[k]] = md_.nind + to;
    }
}

// Latent parent lab's table from its members' current rows.
void LatentPedigree::refill_tables(int role, const Units& u, int lab) {
  Latent& p = par_[role][lab];
  if (p.size == 0) return;
  std::fill(p.logp.begin(), p.logp.end(), 0.0);
  std::fill(p.zeros.begin(), p.zeros.end(), 0);
  p.lin_ok = false;
  p.size = 0;
  for (const auto& mem : u.members)
    for (int k : mem)
      if ((*parent_[role])[md_.offid[k]] - md_.nind == lab) change_member(role, lab, k, +1);
}

// `attempts` moves in `role` (the offspring with latent parents stay the
// same through them).
void LatentPedigree::family_moves(int role, const GenotypeEvidence& ev, int attempts,
                                  const RoomFn& log_room) {
  fill_pair_logs(ev);
  std::vector<int> latent_off;
  for (int i = 0; i < md_.noff; ++i)
    if ((*parent_[role])[md_.offid[i]] >= md_.nind) latent_off.push_back(i);
  // offspring of every latent parent of the other role (fixed by the moves)
  std::vector<int> total(par_[1 - role].size(), 0);
  for (int k = 0; k < md_.noff; ++k) {
    const int p = (*parent_[1 - role])[md_.offid[k]];
    if (p >= md_.nind) total[p - md_.nind] += 1;
  }
  for (int a = 0; a < attempts; ++a) family_move(role, ev, latent_off, total, log_room);
}

void LatentPedigree::family_move(int role, const GenotypeEvidence& ev,
                                 const std::vector<int>& latent_off, const std::vector<int>& total,
                                 const RoomFn& log_room) {
  int i, j;
  if (!pick_pair(role, latent_off, i, j)) return;
  Units u;
  if (!build_units(role, i, j, latent_off, total, u)) return;
  family_tried += 1;
  const int nu = static_cast<int>(u.members.size());
  u.lp.resize(nu);
  u.z.resize(nu);
  u.acc.resize(nu);
  u.plain.resize(nu);
  for (int x = 0; x < nu; ++x) unit_table(role, ev, u, x);
  std::vector<int>& par = *parent_[role];
  const int nind = md_.nind;
  const int ki = par[md_.offid[i]] - nind, kj = par[md_.offid[j]] - nind;
  const bool split = ki == kj;
  const double logq = allocate(u, split);
  std::vector<double> (&lp)[2] = u.side_lp;
  std::vector<int> (&z)[2] = u.side_z;
  std::vector<int> (&group)[2] = u.group;
  const double* m = u.marg;
  std::vector<double> lpm(lp[0]);
  std::vector<int> zm(z[0]);
  add_table(lpm, zm, lp[1], z[1]);
  const double merged = table_marginal(lpm, zm), sides = m[0] + m[1];
  const int c = cat_[role][i];
  const int K = occupied_[role][c];
  bool now_split = !split;
  int k2 = kj;
  if (split) {
    const double room = log_room(c, K);
    if (std::isfinite(room) && std::log(rng::unif()) < sides - merged + room - logq) {
      k2 = new_label(role, c);
      occupied_[role][c] += 1;
      relabel(role, u, group[1], ki, k2);
      family_split += 1;
      now_split = true;
    }
  } else if (std::log(rng::unif()) < merged - sides - log_room(c, K - 1) + logq) {
    relabel(role, u, group[1], kj, ki);
    family_merge += 1;
    now_split = false;
  }
  // the partners' genotypes given the new state, then the tables of the
  // one or two latent parents from their members' new rows
  if (now_split) {
    draw_partners(role, ev, u, group[0], lp[0], z[0]);
    draw_partners(role, ev, u, group[1], lp[1], z[1]);
  } else {
    group[0].insert(group[0].end(), group[1].begin(), group[1].end());
    draw_partners(role, ev, u, group[0], lpm, zm);
  }
  refill_tables(role, u, ki);
  if (k2 != ki) refill_tables(role, u, k2);
}
