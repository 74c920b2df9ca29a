/*
 * Evaluates one locus of the joint density: the Mendelian probability of a child's genotype, with
 * unsampled parents transmitting at allele frequencies, and the likelihood of an individual's
 * samples under an error table. The constructor groups sample indices by individual once. kids()
 * stays empty until build_kids runs, and build_kids must run again after the pedigree changes.
 * slots, slot_of and set_slot number a locus's genotypes 0..slots-1.
 */
#include "joint/joint_density.h"

#include "model/error_tables.h"
#include "base/markers.h"

JointDensity::JointDensity(const JointView& v)
    : v_(v), codes_(v.mtype == marker::dominant ? 1 : 2), samples_(v.nind), kids_(v.nind) {
  // Needs every id[s] in 0..nind-1; each individual's samples keep their input order.
  for (int s = 0; s < v_.nsamp; ++s) samples_[v_.id[s]].push_back(s);
}

void JointDensity::build_kids() {
  for (auto& k : kids_) k.clear();
  for (int c = 0; c < v_.nind; ++c) {
    if (sampled(v_.dam[c])) kids_[v_.dam[c]].push_back(c);
    // A selfed child (dam == sire) is listed only once under its parent.
    if (sampled(v_.sire[c]) && v_.sire[c] != v_.dam[c]) kids_[v_.sire[c]].push_back(c);
  }
}

int JointDensity::slots(int l) const {
  if (codes_ == 1) return 3;
  return marker::genotype_count(v_.nall[l]);
}

int JointDensity::slot_of(const int* codes, int l) const {
  return codes_ == 1 ? codes[0] : marker::genotype_slot(codes[0], codes[1], v_.nall[l]);
}

void JointDensity::set_slot(int who, int l, int k) const {
  int* g = genotype(who, l);
  if (codes_ == 1) {
    g[0] = k;
    return;
  }
  const int n = v_.nall[l];
  int a = 0, c = k;
  // Slots run by first allele a, then second allele from a up, so row a holds n - a slots. For
  // example, n = 3, k = 4: 4 ≥ 3 gives c = 1, a = 1; 1 < 2 stops, giving genotype (1, 2).
  while (c >= n - a) {
    c -= n - a;
    ++a;
  }
  g[0] = a;
  g[1] = a + c;
}

double JointDensity::dominant_transmit(int parent, int l) const {
  return sampled(parent) ? 0.5 * v_.G[parent][l] : v_.A[l][1];
}

double JointDensity::transmit(int parent, int l, int allele) const {
  if (!sampled(parent)) return v_.A[l][allele];
  const int* g = v_.G[parent] + 2 * l;
  // A homozygote for allele gives 1, a heterozygote carrying it 0.5, otherwise 0.
  return 0.5 * ((g[0] == allele) + (g[1] == allele));
}

double JointDensity::mendelian(int child, int l, int dam, int sire) const {
  if (codes_ == 1) {
    const double hd = dominant_transmit(dam, l), hs = dominant_transmit(sire, l);
    switch (v_.G[child][l]) {
      case 0: return (1 - hd) * (1 - hs);
      case 1: return hd * (1 - hs) + (1 - hd) * hs;
      default: return hd * hs;
    }
  }
  const int a = v_.G[child][2 * l], b = v_.G[child][2 * l + 1];
  // A heterozygous child sums both parental orders. For example, dam (0,1), sire (1,1), child
  // (0,1): 0.5·1 + 0.5·0 = 0.5.
  if (a == b) return transmit(dam, l, a) * transmit(sire, l, a);
  return transmit(dam, l, a) * transmit(sire, l, b) + transmit(dam, l, b) * transmit(sire, l, a);
}

double JointDensity::samples_lik(int who, int l, const double* E_l) const {
  if (codes_ == 1) {
    const int g = v_.G[who][l];
    double p = 1.0;
    for (int s : samples_[who]) {
      const int obs = v_.Gobs[s][l];
      if (obs == marker::missing_allele) continue;
      // Six entries per category: observed code 0 or 1 times 3, plus the true code.
      p *= E_l[v_.categories[s] * 6 + obs * 3 + g];
    }
    return p;
  }
  const int a = v_.G[who][2 * l], b = v_.G[who][2 * l + 1];
  double p = 1.0;
  for (int s : samples_[who]) {
    const int* obs = v_.Gobs[s] + 2 * l;
    // Missing observations, and individuals without samples, contribute a factor of 1.
    if (obs[0] == marker::missing_allele) continue;
    p *= E_l[v_.categories[s] * 7 + relation_class(obs[0], obs[1], a, b)];
  }
  return p;
}
