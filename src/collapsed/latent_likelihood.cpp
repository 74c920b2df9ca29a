// The offspring likelihood of the latent-parent pedigree (see
// latent_parents.h). The error-rate updates evaluate it at every proposal
// with the pedigree and the latent genotypes fixed, so the offspring whose
// parents are both latent are counted once per state by locus, observation
// pattern and the parents' genotype slots: a likelihood then costs one
// logarithm per distinct combination (a few per locus with SNPs) instead of
// a pass over every offspring and locus.
#include <cmath>
#include <vector>

#include "collapsed/latent_math.h"
#include "collapsed/latent_parents.h"

using namespace latent_math;

namespace {

// A locus is counted in a table when its patterns times slot pairs stay
// below this many entries (every SNP; microsatellites with few alleles).
constexpr int kMaxTable = 4096;

}  // namespace

void LatentPedigree::fill_tally(const GenotypeEvidence& ev) const {
  Tally& t = tally_;
  t.off.assign(nloci_, -1);
  int size = 0;
  for (int l = 0; l < nloci_; ++l) {
    const int K = mk_.nall[l], ng = K * (K + 1) / 2;
    const long long n = static_cast<long long>(ev.patterns_at(l)) * ng * ng;
    if (n > kMaxTable) continue;
    t.off[l] = size;
    size += static_cast<int>(n);
  }
  t.table.assign(size, 0);
  t.any_direct = false;
  for (int l = 0; l < nloci_; ++l) t.any_direct = t.any_direct || t.off[l] < 0;
  t.both.assign(md_.noff, 0);
  for (int i = 0; i < md_.noff; ++i) {
    const int o = md_.offid[i];
    const int d = (*parent_[0])[o], s = (*parent_[1])[o];
    if (!latent_[0] || !latent_[1] || d < md_.nind || s < md_.nind) continue;
    t.both[i] = 1;
    const std::vector<int>& gd = par_[0][d - md_.nind].g;
    const std::vector<int>& gs = par_[1][s - md_.nind].g;
    for (int l = 0; l < nloci_; ++l) {
      const int p = ev.local_pattern(o, l);
      if (t.off[l] < 0 || p == 0) continue;
      const int K = mk_.nall[l], ng = K * (K + 1) / 2;
      t.table[t.off[l] + (p * ng + gd[l]) * ng + gs[l]] += 1;
    }
  }
  t.trios.clear();
  for (int l = 0; l < nloci_; ++l) {
    if (t.off[l] < 0) continue;
    const int K = mk_.nall[l], ng = K * (K + 1) / 2;
    for (int e = 0; e < ev.patterns_at(l) * ng * ng; ++e)
      if (const int n = t.table[t.off[l] + e])
        t.trios.push_back({l, e / (ng * ng), (e / ng) % ng, e % ng, n});
  }
  t.version = version_;
}

// Likelihood of offspring i's samples at locus l given its parents.
double LatentPedigree::locus_lik(const GenotypeEvidence& ev, int i, int l) const {
  const int o = md_.offid[i];
  const int K = mk_.nall[l];
  const double* tr[2];
  for (int r = 0; r < 2; ++r) {
    const int p = (*parent_[r])[o];
    if (p < md_.nind || !latent_[r]) {
      tr[r] = ev.transmission_of(p, l);
      continue;
    }
    std::vector<double>& buf = tally_.trans[r];
    buf.assign(K, 0.0);
    const int s = goff_[l] + par_[r][p - md_.nind].g[l];
    buf[first_[s]] += 0.5;
    buf[second_[s]] += 0.5;
    tr[r] = buf.data();
  }
  const double* w = ev.genotype_lik(o, l);
  double acc = 0.0;
  for (int g = 0; g < K * (K + 1) / 2; ++g) {
    const int a = first_[goff_[l] + g], b = second_[goff_[l] + g];
    acc += w[g] * (a == b ? tr[0][a] * tr[1][a] : tr[0][a] * tr[1][b] + tr[0][b] * tr[1][a]);
  }
  return acc;
}

double LatentPedigree::offspring_loglik(const GenotypeEvidence& ev) const {
  if (tally_.version != version_) fill_tally(ev);
  double ll = 0.0;
  for (const TrioCount& c : tally_.trios) {
    const int K = mk_.nall[c.locus];
    const int* idx = &slot_index_[kk_off_[c.locus]];
    const double* w = ev.pattern_lik(c.locus, c.pattern);
    const int s1 = goff_[c.locus] + c.dam_slot, s2 = goff_[c.locus] + c.sire_slot;
    const int d[2] = {first_[s1], second_[s1]}, s[2] = {first_[s2], second_[s2]};
    double acc = 0.0;
    for (int x : d)
      for (int y : s) acc += w[idx[x * K + y]];
    ll += c.n * std::log(0.25 * acc);
  }
  // the rest offspring by offspring, logs taken of products of eight loci
  for (int i = 0; i < md_.noff; ++i) {
    if (tally_.both[i] && !tally_.any_direct) continue;
    double prod = 1.0;
    int n = 0;
    for (int l = 0; l < nloci_; ++l) {
      if ((tally_.both[i] && tally_.off[l] >= 0) || !ev.typed(md_.offid[i], l)) continue;
      prod *= locus_lik(ev, i, l);
      if (++n == 8) {
        ll += std::log(prod);
        prod = 1.0;
        n = 0;
      }
    }
    ll += std::log(prod);
  }
  return ll;
}
