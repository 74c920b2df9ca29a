#include "collapsed/genotype_evidence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>

#include "base/markers.h"
#include "collapsed/relation_sums.h"
#include "model/error_tables.h"

GenotypeEvidence::GenotypeEvidence(const MarkerData& m)
    : m_(m), layout_(m.nall, m.nloci), poff_(m.nloci) {
  read_patterns();
  for (int l = 0; l < m_.nloci; ++l) all_loci_.push_back(l);
  size_t nlik = 0, ntrans = 0;
  for (size_t p = 0; p < pattern_samples_.size(); ++p) {
    const int K = m_.nall[pattern_locus_[p]];
    lik_off_.push_back(nlik);
    trans_off_.push_back(ntrans);
    nlik += K * (K + 1) / 2;
    ntrans += K;
  }
  lik_.assign(nlik, 1.0);
  trans_.assign(ntrans, 0.0);
  logZ_.assign(pattern_samples_.size(), 0.0);
  counted_.assign(pattern_samples_.size(), 0);
  tsum_.assign(pattern_samples_.size(), 0.0);
  // codominant patterns of one sample take the closed forms of
  // relation_sums.h
  single_.assign(pattern_samples_.size(), -1);
  cls_.assign(7 * pattern_samples_.size(), 0.0);
  for (size_t p = 0; p < pattern_samples_.size(); ++p)
    if (m_.codominant(pattern_locus_[p]) && pattern_samples_[p].size() == 1)
      single_[p] = pattern_samples_[p][0].second;
}

// Groups every individual's samples at every locus into patterns: the sorted
// (category, observed genotype) pairs of its typed samples.
void GenotypeEvidence::read_patterns() {
  const int width = m_.row_width();
  const std::vector<std::vector<int>> samples_of = samples_by_individual(m_.id, m_.nsamp, m_.nind);
  pattern_.assign(static_cast<size_t>(m_.nind) * m_.nloci, 0);
  for (int l = 0; l < m_.nloci; ++l) {
    const int K = m_.nall[l];
    const bool codominant = m_.codominant(l);
    const int col = m_.column(l);
    poff_[l] = static_cast<int>(pattern_samples_.size());
    std::map<std::vector<std::pair<int, int>>, int> known;
    std::vector<std::pair<int, int>> none;
    known[none] = poff_[l];
    pattern_samples_.push_back(none);
    pattern_locus_.push_back(l);
    for (int j = 0; j < m_.nind; ++j) {
      std::vector<std::pair<int, int>> key;
      for (int s : samples_of[j]) {
        const int* obs = m_.Gobs + static_cast<size_t>(s) * width;
        int code;
        if (obs[col] == marker::missing_allele) continue;
        // a codominant genotype as its slot, a dominant phenotype as it is
        code = codominant ? marker::genotype_slot(obs[col], obs[col + 1], K) : obs[col];
        key.emplace_back(m_.categories[s], code);
      }
      std::sort(key.begin(), key.end());
      auto it = known.find(key);
      if (it == known.end()) {
        it = known.emplace(key, static_cast<int>(pattern_samples_.size())).first;
        pattern_samples_.push_back(key);
        pattern_locus_.push_back(l);
      }
      pattern_[static_cast<size_t>(j) * m_.nloci + l] = it->second;
    }
    npat_.push_back(static_cast<int>(pattern_samples_.size()) - poff_[l]);
  }
}

void GenotypeEvidence::count_marginals(const std::vector<char>& counted) {
  std::fill(counted_.begin(), counted_.end(), 0);
  for (int j = 0; j < m_.nind; ++j)
    if (counted[j])
      for (int l = 0; l < m_.nloci; ++l) counted_[pattern(j, l)] += 1;
}

void GenotypeEvidence::build(double* const* E_mat) {
  static std::atomic<long long> builds{0};
  stamp_ = ++builds;
  marginal_ = 0.0;
  for (size_t p = 0; p < pattern_samples_.size(); ++p) {
    summarise(static_cast<int>(p), E_mat);
    if (counted_[p]) marginal_ += counted_[p] * logZ_[p];
  }
}

// Likelihood of a pattern's samples for every genotype, its transmission
// vector (Hardy-Weinberg genotype frequencies times that likelihood) and the
// log of its marginal probability.
void GenotypeEvidence::summarise(int p, double* const* E_mat) {
  const int l = pattern_locus_[p];
  const int K = m_.nall[l];
  const int ng = K * (K + 1) / 2;
  const double* A = m_.A + layout_.aoff[l];
  double* w = &lik_[lik_off_[p]];
  double* t = &trans_[trans_off_[p]];
  const auto& samples = pattern_samples_[p];
  if (samples.empty()) {
    std::fill(w, w + ng, 1.0);
    std::copy(A, A + K, t);
    logZ_[p] = 0.0;
    tsum_[p] = 0.0;
    for (int a = 0; a < K; ++a) tsum_[p] += A[a];
    return;
  }
  const int* fst = &layout_.first[layout_.goff[l]];
  const int* snd = &layout_.second[layout_.goff[l]];
  if (single_[p] >= 0) {
    const int o = single_[p];
    const double* table = E_mat[l] + samples[0].first * error_table_width(m_.mtype, m_.ltype);
    std::copy(table, table + 7, &cls_[7 * static_cast<size_t>(p)]);
    relation_sums::likelihoods(table, fst[o], snd[o], K, w);
    const double Z = relation_sums::summary(table, fst[o], snd[o], A, K, t);
    if (Z > 0.0)
      for (int a = 0; a < K; ++a) t[a] /= Z;
    finish_summary(p, Z, K, t);
    return;
  }
  const int table_width = error_table_width(m_.mtype, m_.ltype);
  const bool codominant = m_.codominant(l);
  for (int g = 0; g < ng; ++g) {
    double r = 1.0;
    for (const auto& cs : samples) {
      // a dominant sample's code is its phenotype, a codominant one's its slot
      const int o1 = codominant ? fst[cs.second] : cs.second;
      const int o2 = codominant ? snd[cs.second] : 0;
      r *= observation_prob(E_mat[l] + cs.first * table_width, codominant, o1, o2, fst[g],
                            snd[g]);
    }
    w[g] = r;
  }
  finish_summary(p, layout_.transmission(l, K, w, A, t), K, t);
}

// Records the marginal probability Z of pattern p's samples and the sum of
// its transmission vector t (normalised by Z where Z > 0).
void GenotypeEvidence::finish_summary(int p, double Z, int K, const double* t) {
  logZ_[p] = std::log(Z);
  double total = 0.0;
  for (int a = 0; a < K; ++a) total += t[a];
  tsum_[p] = total;
}

// Probability of an offspring pattern given the transmission vectors of a
// dam and a sire pattern at locus l.
double GenotypeEvidence::locus_pair_lik(int po, int pd, int ps, int l) const {
  const double* td = &trans_[trans_off_[pd]];
  const double* ts = &trans_[trans_off_[ps]];
  if (single_[po] >= 0) {
    const int o = single_[po];
    const int g = layout_.goff[l] + o;
    return relation_sums::trio(&cls_[7 * static_cast<size_t>(po)], layout_.first[g],
                               layout_.second[g], td, tsum_[pd], ts, tsum_[ps]);
  }
  const int ng = m_.nall[l] * (m_.nall[l] + 1) / 2;
  return layout_.trio(l, ng, &lik_[lik_off_[po]], td, ts);
}

double GenotypeEvidence::pair_loglik(int offspring, int dam, int sire,
                                     const std::vector<int>& loci) const {
  double ll = 0.0, prod = 1.0;
  int n = 0;
  for (int l : loci) {
    const int po = pattern(offspring, l);
    if (po == poff_[l]) continue;  // not typed: a factor of 1
    prod *= locus_pair_lik(po, pattern(dam, l), pattern(sire, l), l);
    if (++n == kLociPerLog) {
      ll += std::log(prod);
      prod = 1.0;
      n = 0;
    }
  }
  return ll + std::log(prod);
}

double GenotypeEvidence::fill_pairs(int offspring, const int* dams, int nd, const int* sires,
                                    int ns, double* out) {
  const size_t npairs = static_cast<size_t>(nd) * ns;
  // products kept as prod * 2^(-500 * shifts): every few loci a product that
  // has fallen below 2^-500 is scaled back up, which costs a comparison where
  // a logarithm would cost far more (four factors above 1e-39 each cannot
  // take a product from 2^-500 to the bottom of the double range)
  constexpr int kLociPerCheck = 4;
  constexpr double kSmall = 0x1p-500, kScale = 0x1p500;
  prod_.assign(npairs, 1.0);
  shifts_.assign(npairs, 0);
  sire_trans_.resize(ns);
  int since_check = 0;
  for (int l = 0; l < m_.nloci; ++l) {
    const int po = pattern(offspring, l);
    if (po == poff_[l]) continue;
    const int K = m_.nall[l];
    // the offspring's likelihood as a symmetric K x K table, then each dam's
    // transmission vector through it
    work_.resize(static_cast<size_t>(K) * K + static_cast<size_t>(nd) * K);
    double* W = work_.data();
    double* v = W + K * K;
    const double* w = &lik_[lik_off_[po]];
    const int ng = K * (K + 1) / 2;
    for (int g = 0; g < ng; ++g) {
      const int a = layout_.first[layout_.goff[l] + g], b = layout_.second[layout_.goff[l] + g];
      W[a * K + b] = W[b * K + a] = w[g];
    }
    for (int d = 0; d < nd; ++d) {
      const double* td = transmission(dams[d], l);
      double* vd = v + static_cast<size_t>(d) * K;
      for (int b = 0; b < K; ++b) {
        double acc = 0.0;
        for (int a = 0; a < K; ++a) acc += td[a] * W[a * K + b];
        vd[b] = acc;
      }
    }
    for (int s = 0; s < ns; ++s) sire_trans_[s] = transmission(sires[s], l);
    for (int d = 0; d < nd; ++d) {
      const double* vd = v + static_cast<size_t>(d) * K;
      double* row = prod_.data() + static_cast<size_t>(d) * ns;
      if (K == 2) {
        const double v0 = vd[0], v1 = vd[1];
        for (int s = 0; s < ns; ++s) {
          const double* ts = sire_trans_[s];
          row[s] *= v0 * ts[0] + v1 * ts[1];
        }
        continue;
      }
      for (int s = 0; s < ns; ++s) {
        const double* ts = sire_trans_[s];
        double acc = 0.0;
        for (int b = 0; b < K; ++b) acc += vd[b] * ts[b];
        row[s] *= acc;
      }
    }
    if (++since_check == kLociPerCheck) {
      since_check = 0;
      for (size_t p = 0; p < npairs; ++p)
        if (prod_[p] < kSmall && prod_[p] > 0.0) {
          prod_[p] *= kScale;
          shifts_[p] += 1;
        }
    }
  }
  double top = -std::numeric_limits<double>::infinity();
  logacc_.resize(npairs);
  const double shift_log = 500.0 * std::log(2.0);
  for (size_t p = 0; p < npairs; ++p) {
    logacc_[p] = std::log(prod_[p]) - shifts_[p] * shift_log;
    top = std::max(top, logacc_[p]);
  }
  if (!std::isfinite(top)) {
    std::fill(out, out + npairs, 0.0);
    return top;
  }
  for (size_t p = 0; p < npairs; ++p) out[p] = std::exp(logacc_[p] - top);
  return top;
}
