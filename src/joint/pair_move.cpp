#include "joint/pair_move.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/metropolis.h"
#include "base/rng.h"

namespace {

constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

double safe_log(double x) { return x > 0.0 ? std::log(x) : kMinusInf; }

}  // namespace

PairMove::PairMove(const JointView& v) : v_(v), d_(v), stamp_(v.nind, 0) {
  int most = 1;
  for (int l = 0; l < v_.nloci; ++l) most = std::max(most, d_.slots(l));
  weights_.resize(most);
}

void PairMove::start_sweep() { d_.build_kids(); }

// Log of every factor of the joint density at locus l that involves o's
// pair, o's genotype or a genotype of X, with o's parents (dam, sire).
double PairMove::log_terms(int l, int o, int dam, int sire) const {
  double lp = safe_log(mendelian(o, l, dam, sire) * samples_lik(o, l));
  for (int x : involved_)
    lp += safe_log(mendelian(x, l, v_.dam[x], v_.sire[x]) * samples_lik(x, l));
  for (int c : others_) lp += safe_log(mendelian(c, l, v_.dam[c], v_.sire[c]));
  return lp;
}

// Unnormalised conditional of x's genotype at locus l as it stands, with o
// left out of x's offspring.
double PairMove::parent_weight(int x, int l, int o) const {
  double w = mendelian(x, l, v_.dam[x], v_.sire[x]) * samples_lik(x, l);
  for (int c : d_.kids(x)) {
    if (w == 0.0) break;
    if (c != o) w *= mendelian(c, l, v_.dam[c], v_.sire[c]);
  }
  return w;
}

// Unnormalised conditional of o's genotype at locus l given parents (dam, sire).
double PairMove::offspring_weight(int o, int l, int dam, int sire) const {
  double w = mendelian(o, l, dam, sire) * samples_lik(o, l);
  for (int c : d_.kids(o)) {
    if (w == 0.0) break;
    w *= mendelian(c, l, v_.dam[c], v_.sire[c]);
  }
  return w;
}

// Weights of every genotype of `who` at locus l in slot order (who's genotype
// set to each in turn and restored); returns their sum.
template <class Weight>
double PairMove::fill_weights(int who, int l, Weight weight) {
  int* g = d_.genotype(who, l);
  const int keep0 = g[0], keep1 = d_.codes() == 2 ? g[1] : 0;
  const int count = d_.slots(l);
  double total = 0.0;
  for (int k = 0; k < count; ++k) {
    d_.set_slot(who, l, k);
    weights_[k] = weight();
    total += weights_[k];
  }
  g[0] = keep0;
  if (d_.codes() == 2) g[1] = keep1;
  return total;
}

// Draws a genotype slot from the filled weights and sets who's genotype to
// it; returns the slot.
int PairMove::draw_genotype(int who, int l, double total) {
  const int count = d_.slots(l);
  const double u = rng::unif() * total;
  double acc = 0.0;
  int k = 0;
  for (; k < count - 1; ++k) {
    acc += weights_[k];
    if (u < acc && weights_[k] > 0.0) break;
  }
  while (weights_[k] == 0.0) --k;  // u at the very top of the range
  d_.set_slot(who, l, k);
  return k;
}

// Copies who's codes at locus l to `to`, two places per individual.
void PairMove::save_codes(int who, int l, int* to) const {
  const int* g = d_.genotype(who, l);
  to[0] = g[0];
  to[1] = d_.codes() == 2 ? g[1] : 0;
}

void PairMove::put_codes(int who, int l, const int* from) {
  int* g = d_.genotype(who, l);
  g[0] = from[0];
  if (d_.codes() == 2) g[1] = from[1];
}

void PairMove::add_kids(int who, int o) {
  for (int c : d_.kids(who)) {
    if (c == o || stamp_[c] == stamp_now_) continue;
    stamp_[c] = stamp_now_;
    others_.push_back(c);
  }
}

// The sets X (sampled parents of either pair, o excluded) and the offspring
// of o and X that are neither o nor in X.
void PairMove::collect(int o, int d0, int s0, int d1, int s1) {
  ++stamp_now_;
  involved_.clear();
  others_.clear();
  stamp_[o] = stamp_now_;
  for (int p : {d0, s0, d1, s1}) {
    if (!sampled(p) || stamp_[p] == stamp_now_) continue;
    stamp_[p] = stamp_now_;
    involved_.push_back(p);
  }
  add_kids(o, o);
  for (int x : involved_) add_kids(x, o);
}

// Log of [target(new) q(old | new)] / [target(old) q(new | old)] over the
// genotypes at locus l; the new genotypes are left in new_genotypes_ and the
// old ones in place. Minus infinity when the move cannot be made.
double PairMove::locus_log_ratio(int l, int o, int d0, int s0, int d1, int s1) {
  const int nx = static_cast<int>(involved_.size());
  auto who_at = [&](int k) { return k < nx ? involved_[k] : o; };
  int old[10];  // X's (at most 4) and o's codes, two places each
  for (int k = 0; k <= nx; ++k) save_codes(who_at(k), l, old + 2 * k);

  const double before = log_terms(l, o, d0, s0);
  double forward = 0.0, reverse = 0.0;
  bool possible = true;
  for (int k = 0; k < nx && possible; ++k) {
    const int x = involved_[k];
    const double total = fill_weights(x, l, [&] { return parent_weight(x, l, o); });
    possible = total > 0.0;
    if (possible) forward += std::log(weights_[draw_genotype(x, l, total)] / total);
  }
  if (possible) {
    const double total = fill_weights(o, l, [&] { return offspring_weight(o, l, d1, s1); });
    possible = total > 0.0;
    if (possible) forward += std::log(weights_[draw_genotype(o, l, total)] / total);
  }
  double after = kMinusInf;
  if (possible) {
    after = log_terms(l, o, d1, s1);
    for (int k = 0; k <= nx; ++k) save_codes(who_at(k), l, new_genotypes_.data() + 2 * k);
    // the reverse draws, in the same order, from the new state back to the old
    for (int k = 0; k <= nx; ++k) {
      const int who = who_at(k);
      const double total =
          k < nx ? fill_weights(who, l, [&] { return parent_weight(who, l, o); })
                 : fill_weights(o, l, [&] { return offspring_weight(o, l, d0, s0); });
      const double w = weights_[d_.slot_of(old + 2 * k, l)];
      reverse += total > 0.0 ? safe_log(w / total) : kMinusInf;
      put_codes(who, l, old + 2 * k);
    }
  }
  for (int k = 0; k <= nx; ++k) put_codes(who_at(k), l, old + 2 * k);  // the old state stays
  if (!possible || after == kMinusInf || reverse == kMinusInf) return kMinusInf;
  return after - before + reverse - forward;
}

void PairMove::move_child(int o, int from_dam, int from_sire, int to_dam, int to_sire) {
  for (int p : {from_dam, from_sire}) {
    if (!sampled(p)) continue;
    auto& k = d_.kids(p);
    k.erase(std::remove(k.begin(), k.end(), o), k.end());
  }
  if (sampled(to_dam)) d_.kids(to_dam).push_back(o);
  if (sampled(to_sire) && to_sire != to_dam) d_.kids(to_sire).push_back(o);
  v_.dam[o] = to_dam;
  v_.sire[o] = to_sire;
}

bool PairMove::try_move(int o, int dam, int sire, double log_proposal_ratio) {
  const int d0 = v_.dam[o], s0 = v_.sire[o];
  if ((dam == d0 && sire == s0) || dam == o || sire == o) return false;
  collect(o, d0, s0, dam, sire);
  const int nx = static_cast<int>(involved_.size());
  const size_t per_locus = 2 * static_cast<size_t>(nx + 1);
  fresh_.resize(per_locus * v_.nloci);
  new_genotypes_.resize(per_locus);
  double log_ratio = log_proposal_ratio;
  for (int l = 0; l < v_.nloci && log_ratio > kMinusInf; ++l) {
    log_ratio += locus_log_ratio(l, o, d0, s0, dam, sire);
    std::copy(new_genotypes_.begin(), new_genotypes_.end(), fresh_.begin() + per_locus * l);
  }
  if (!mh_accept(log_ratio, 0.0)) return false;
  for (int l = 0; l < v_.nloci; ++l) {
    const int* g = fresh_.data() + per_locus * l;
    for (int k = 0; k <= nx; ++k) put_codes(k < nx ? involved_[k] : o, l, g + 2 * k);
  }
  move_child(o, d0, s0, dam, sire);
  return true;
}
