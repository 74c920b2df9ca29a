/*
 * Precomputes, for each individual and locus, the likelihood of its samples under every genotype,
 * its transmission vector and its total sample likelihood, all in one flat array, then combines
 * two such blocks per locus to score a pair under identity-by-descent coefficients. The
 * constructor sizes the per-locus slots and fills every individual's block through summarise, so
 * the const query methods only read afterwards. loglik and log_ratio multiply per-locus values
 * from locus_lik and take logs in batches. trio_locus_lik hands one offspring block and two
 * transmission vectors to the layout's trio sum.
 */
#include "pairs/relationships.h"

#include <cmath>

#include "base/errors.h"
#include "base/markers.h"
#include "model/error_tables.h"

PairRelationships::PairRelationships(const MarkerData& m, double* const* E_mat)
    : m_(m), layout_(m.nall, m.nloci), loff_(m.nloci) {
  for (int l = 0; l < m_.nloci; ++l) {
    const int K = m_.nall[l];
    loff_[l] = stride_;
    // Each locus slot holds ng genotype likelihoods, K transmission values and one P(samples);
    // with K = 3 that is 6 + 3 + 1 = 10 values.
    stride_ += static_cast<size_t>(K * (K + 1) / 2 + K + 1);
  }
  const std::vector<std::vector<int>> samples = samples_by_individual(m_.id, m_.nsamp, m_.nind);
  values_.assign(stride_ * static_cast<size_t>(m_.nind), 0.0);
  typed_.assign(static_cast<size_t>(m_.nind) * m_.nloci, 0);
  for (int who = 0; who < m_.nind; ++who) summarise(who, samples, E_mat);
}

// P(samples | genotype), the transmission vector and P(samples) of one
// individual at every locus.
void PairRelationships::summarise(int who, const std::vector<std::vector<int>>& samples,
                                  double* const* E_mat) {
  const int width = m_.row_width();
  const int table_width = error_table_width(m_.mtype, m_.ltype);
  for (int l = 0; l < m_.nloci; ++l) {
    const bool codominant = m_.codominant(l);
    const int col = m_.column(l);
    const int K = m_.nall[l];
    const int ng = K * (K + 1) / 2;
    const int* fst = &layout_.first[layout_.goff[l]];
    const int* snd = &layout_.second[layout_.goff[l]];
    const double* A = m_.A + layout_.aoff[l];
    double* w = &values_[who * stride_ + loff_[l]];
    double* t = w + ng;
    // Starting at 1 means an individual with no usable sample leaves every genotype equally likely
    // and keeps typed false.
    for (int g = 0; g < ng; ++g) w[g] = 1.0;
    bool typed = false;
    for (int s : samples[who]) {
      const int* obs = m_.Gobs + static_cast<size_t>(s) * width;
      const int o1 = obs[col];
      // Only the first code is tested, so a sample whose first code is missing adds nothing at
      // this locus, whatever its second code.
      if (o1 == marker::missing_allele) continue;
      typed = true;
      const double* table = E_mat[l] + m_.categories[s] * table_width;
      const int o2 = codominant ? obs[col + 1] : 0;
      for (int g = 0; g < ng; ++g) w[g] *= observation_prob(table, codominant, o1, o2, fst[g], snd[g]);
    }
    typed_[static_cast<size_t>(who) * m_.nloci + l] = typed;
    // The transmission routine fills t[0..K), and its return, stored just past them at offset ng +
    // K, is what locus_lik reads as P(samples).
    t[K] = layout_.transmission(l, K, w, A, t);
  }
}

double PairRelationships::locus_lik(int a, int b, int l, const relationship::Ibd& k) const {
  const int K = m_.nall[l];
  const int ng = K * (K + 1) / 2;
  const double* wa = lik(a, l);
  const double* wb = lik(b, l);
  const double* tb = wb + ng;
  const double Za = wa[ng + K], Zb = wb[ng + K];
  const double* A = m_.A + layout_.aoff[l];
  const int* fst = &layout_.first[layout_.goff[l]];
  const int* snd = &layout_.second[layout_.goff[l]];
  double one = 0.0, two = 0.0;
  for (int g = 0; g < ng; ++g) {
    const int x = fst[g], y = snd[g];
    // a's genotype given one allele passed from b's and one from the population
    one += wa[g] * (x == y ? tb[x] * A[x] : tb[x] * A[y] + tb[y] * A[x]);
    // Both share genotype g identically by descent: each set of samples must fit g, weighted by
    // its Hardy-Weinberg frequency.
    two += wa[g] * wb[g] * (x == y ? A[x] * A[x] : 2.0 * A[x] * A[y]);
  }
  // For parent_offspring (0, 1, 0) only Zb * one survives; for unrelated (1, 0, 0) the factor is
  // just Za * Zb.
  return k.k0 * Za * Zb + k.k1 * Zb * one + k.k2 * two;
}

double PairRelationships::trio_locus_lik(int offspring, int p1, int p2, int l) const {
  const int K = m_.nall[l];
  const int ng = K * (K + 1) / 2;
  const double* A = m_.A + layout_.aoff[l];
  const double* w = lik(offspring, l);
  const double* t1 = p1 < m_.nind ? lik(p1, l) + ng : A;
  const double* t2 = p2 < m_.nind ? lik(p2, l) + ng : A;
  return layout_.trio(l, ng, w, t1, t2);
}

std::array<double, relationship::count> PairRelationships::loglik(int a, int b) const {
  if (a < 0 || b < 0 || a >= m_.nind || b >= m_.nind)
    throw dr_error("an individual of a pair is out of range");
  std::array<double, relationship::count> ll{}, prod{};
  prod.fill(1.0);
  int n = 0;
  for (int l = 0; l < m_.nloci; ++l) {
    // a locus where neither is typed is a factor of 1 under every relationship
    if (!typed_[static_cast<size_t>(a) * m_.nloci + l] &&
        !typed_[static_cast<size_t>(b) * m_.nloci + l])
      continue;
    for (int r = 0; r < relationship::count; ++r)
      prod[r] *= locus_lik(a, b, l, relationship::coefficients[r]);
    // eight per-locus factors cannot take a product to the bottom of the
    // double range
    if (++n == 8) {
      for (int r = 0; r < relationship::count; ++r) {
        ll[r] += std::log(prod[r]);
        prod[r] = 1.0;
      }
      n = 0;
    }
  }
  for (int r = 0; r < relationship::count; ++r) ll[r] += std::log(prod[r]);
  return ll;
}

double PairRelationships::log_ratio(int a, int b, relationship::Kind r) const {
  if (a < 0 || b < 0 || a >= m_.nind || b >= m_.nind)
    throw dr_error("an individual of a pair is out of range");
  const relationship::Ibd& k = relationship::coefficients[r];
  const relationship::Ibd& none = relationship::coefficients[relationship::unrelated];
  double ll = 0.0, prod = 1.0;
  int n = 0;
  for (int l = 0; l < m_.nloci; ++l) {
    // Unlike loglik, this drops a locus unless both individuals have a usable sample there.
    if (!typed_[static_cast<size_t>(a) * m_.nloci + l] ||
        !typed_[static_cast<size_t>(b) * m_.nloci + l])
      continue;  // a locus where either is not typed: the same under both
    // Each locus contributes its ratio to the unrelated value; up to eight ratios are multiplied
    // before each log and reset, as in loglik.
    prod *= locus_lik(a, b, l, k) / locus_lik(a, b, l, none);
    if (++n == 8) {
      ll += std::log(prod);
      prod = 1.0;
      n = 0;
    }
  }
  return ll + std::log(prod);
}
