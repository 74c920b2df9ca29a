/*
 * Turns every individual's genotype samples into per-genotype likelihoods, transmission vectors
 * and a marginal log-likelihood, so that offspring–parent likelihoods can be computed without any
 * true genotype. The constructor lays out one slot per unordered genotype per locus, then build
 * fills lik_ and typed_ from the samples and calls summarise for each locus to derive trans_ and
 * marginal_. pair_loglik and fill_pairs read only these arrays. Before the first build, sampled
 * individuals' transmission vectors are all zero.
 */
#include "genotype_evidence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "LikFunctions.h"

namespace {
// A locus counts as missing in a sample when its first code equals this value.
constexpr int kMissingAllele = -999;
// Pair products are moved to the log scale every few loci, well before the
// smallest factors could underflow.
constexpr int kLociPerLog = 4;
}  // namespace

GenotypeEvidence::GenotypeEvidence(const MarkerData& m)
    : m_(m), goff_(m.nloci), aoff_(m.nloci) {
  for (int l = 0; l < m_.nloci; ++l) {
    const int K = m_.nall[l];
    goff_[l] = ngeno_;
    aoff_[l] = nalle_;
    for (int a = 0; a < K; ++a)
      for (int b = a; b < K; ++b) {
        first_.push_back(a);
        second_.push_back(b);
      }
    ngeno_ += K * (K + 1) / 2;
    nalle_ += K;
  }
  lik_.assign(static_cast<size_t>(m_.nind) * ngeno_, 1.0);
  trans_.assign(static_cast<size_t>(m_.nind) * nalle_, 0.0);
  typed_.assign(static_cast<size_t>(m_.nind) * m_.nloci, 0);
  marginal_.assign(m_.nind, 0.0);
}

// Probability of one sample's observation at locus l given genotype slot g.
double GenotypeEvidence::sample_prob(const int* obs, int l, const double* table, int g) const {
  const int a = first_[goff_[l] + g], b = second_[goff_[l] + g];
  if (m_.mtype == 1) return table[relation_class(obs[2 * l], obs[2 * l + 1], a, b)];
  return table[obs[l] * 3 + a + b];  // dominant: phenotype by copies of allele 1
}

void GenotypeEvidence::build(double* const* E_mat) {
  // Each build starts from scratch, so products from earlier error tables are not multiplied in
  // again.
  std::fill(lik_.begin(), lik_.end(), 1.0);
  std::fill(typed_.begin(), typed_.end(), 0);
  const int width = m_.mtype == 1 ? 2 * m_.nloci : m_.nloci;
  const int table_width = m_.mtype == 1 ? 7 : 6;
  for (int s = 0; s < m_.nsamp; ++s) {
    const int j = m_.id[s];
    const int* obs = m_.Gobs + static_cast<size_t>(s) * width;
    for (int l = 0; l < m_.nloci; ++l) {
      if (obs[m_.mtype == 1 ? 2 * l : l] == kMissingAllele) continue;
      typed_[static_cast<size_t>(j) * m_.nloci + l] = 1;
      // Each category's table is table_width entries long, so the offset is category *
      // table_width.
      const double* table = E_mat[l] + m_.categories[s] * table_width;
      double* w = &lik_[static_cast<size_t>(j) * ngeno_ + goff_[l]];
      const int ng = m_.nall[l] * (m_.nall[l] + 1) / 2;
      for (int g = 0; g < ng; ++g) w[g] *= sample_prob(obs, l, table, g);
    }
  }
  for (int j = 0; j < m_.nind; ++j) {
    // summarise adds to the marginal one locus at a time, so the marginal is reset first.
    marginal_[j] = 0.0;
    for (int l = 0; l < m_.nloci; ++l) summarise(j, l);
  }
}

// Transmission vector and marginal likelihood of individual j at locus l,
// from Hardy-Weinberg genotype frequencies and the samples' likelihood.
void GenotypeEvidence::summarise(int j, int l) {
  const int K = m_.nall[l];
  const double* p = m_.A + aoff_[l];
  double* t = &trans_[static_cast<size_t>(j) * nalle_ + aoff_[l]];
  // At an untyped locus the individual passes on alleles at population frequency and adds nothing
  // to its marginal.
  if (!typed_[static_cast<size_t>(j) * m_.nloci + l]) {
    std::copy(p, p + K, t);
    return;
  }
  const double* w = &lik_[static_cast<size_t>(j) * ngeno_ + goff_[l]];
  std::fill(t, t + K, 0.0);
  double Z = 0.0;
  const int ng = K * (K + 1) / 2;
  for (int g = 0; g < ng; ++g) {
    const int a = first_[goff_[l] + g], b = second_[goff_[l] + g];
    // Under Hardy-Weinberg a heterozygote has twice the frequency product; each allele of the
    // genotype is then passed on with probability one half.
    const double prior = a == b ? p[a] * p[a] : 2.0 * p[a] * p[b];
    const double q = prior * w[g];
    Z += q;
    t[a] += 0.5 * q;
    t[b] += 0.5 * q;
  }
  marginal_[j] += std::log(Z);
  // When Z is 0 the marginal becomes minus infinity and t stays all zero.
  if (Z > 0.0)
    for (int a = 0; a < K; ++a) t[a] /= Z;
}

double GenotypeEvidence::pair_loglik(int offspring, int dam, int sire) const {
  double ll = 0.0;
  for (int l = 0; l < m_.nloci; ++l) {
    if (!typed_[static_cast<size_t>(offspring) * m_.nloci + l]) continue;
    const double* td = transmission(dam, l);
    const double* ts = transmission(sire, l);
    const double* w = &lik_[static_cast<size_t>(offspring) * ngeno_ + goff_[l]];
    const int ng = m_.nall[l] * (m_.nall[l] + 1) / 2;
    double acc = 0.0;
    for (int g = 0; g < ng; ++g) {
      const int a = first_[goff_[l] + g], b = second_[goff_[l] + g];
      // A heterozygous offspring arises with either parent giving a, so both orders are summed.
      const double p = a == b ? td[a] * ts[a] : td[a] * ts[b] + td[b] * ts[a];
      acc += p * w[g];
    }
    // Loci where the offspring is untyped contribute a factor of 1.
    ll += std::log(acc);
  }
  return ll;
}

double GenotypeEvidence::fill_pairs(int offspring, const int* dams, int nd, const int* sires,
                                    int ns, double* out) {
  const size_t npairs = static_cast<size_t>(nd) * ns;
  prod_.assign(npairs, 1.0);
  logacc_.assign(npairs, 0.0);
  int since_log = 0;
  for (int l = 0; l < m_.nloci; ++l) {
    if (!typed_[static_cast<size_t>(offspring) * m_.nloci + l]) continue;
    const int K = m_.nall[l];
    // the offspring's likelihood as a symmetric K x K table, then each dam's
    // transmission vector through it
    work_.resize(static_cast<size_t>(K) * K + static_cast<size_t>(nd) * K);
    double* W = work_.data();
    double* v = W + K * K;
    const double* w = &lik_[static_cast<size_t>(offspring) * ngeno_ + goff_[l]];
    const int ng = K * (K + 1) / 2;
    for (int g = 0; g < ng; ++g) {
      const int a = first_[goff_[l] + g], b = second_[goff_[l] + g];
      W[a * K + b] = W[b * K + a] = w[g];
    }
    // Pushing each dam's vector through W first costs nd*K^2 + nd*ns*K per locus, rather than
    // nd*ns*K^2.
    for (int d = 0; d < nd; ++d) {
      const double* td = transmission(dams[d], l);
      double* vd = v + static_cast<size_t>(d) * K;
      for (int b = 0; b < K; ++b) {
        double acc = 0.0;
        // vd[b] is the likelihood of the offspring given this dam and a sire allele b.
        for (int a = 0; a < K; ++a) acc += td[a] * W[a * K + b];
        vd[b] = acc;
      }
    }
    for (int s = 0; s < ns; ++s) {
      const double* ts = transmission(sires[s], l);
      // The output is dam-major, so pair (d, s) sits at d * ns + s.
      double* row = prod_.data() + s;
      for (int d = 0; d < nd; ++d) {
        const double* vd = v + static_cast<size_t>(d) * K;
        double acc = 0.0;
        for (int b = 0; b < K; ++b) acc += vd[b] * ts[b];
        row[static_cast<size_t>(d) * ns] *= acc;
      }
    }
    // The running products are folded into logs after every kLociPerLog typed loci.
    if (++since_log == kLociPerLog) {
      since_log = 0;
      for (size_t p = 0; p < npairs; ++p) {
        logacc_[p] += std::log(prod_[p]);
        prod_[p] = 1.0;
      }
    }
  }
  double top = -std::numeric_limits<double>::infinity();
  for (size_t p = 0; p < npairs; ++p) {
    logacc_[p] += std::log(prod_[p]);
    top = std::max(top, logacc_[p]);
  }
  // When every pair is impossible, all outputs are 0 and the return value is minus infinity.
  if (!std::isfinite(top)) {
    std::fill(out, out + npairs, 0.0);
    return top;
  }
  // For example, log-likelihoods of -10 and -12 give 1 and exp(-2), about 0.135.
  for (size_t p = 0; p < npairs; ++p) out[p] = std::exp(logacc_[p] - top);
  return top;
}
