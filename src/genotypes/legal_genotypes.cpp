// Starting genotypes consistent with a pedigree: missing genotypes are filled
// by random draws and genotypes that the parents cannot explain are repaired
// with random parental alleles, so that a sampler can start from them.
//
// Individuals are processed parents first: in index order when every known
// parent has a lower index than its child, otherwise in the order that keeps
// index order as far as the pedigree allows. Every parent is thus complete and
// legal when its children are looked at, which makes every output complete
// and legal; founders look ahead at their (not yet processed) children.

#include <cmath>
#include <cstdio>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "genotypes/genotype_common.h"
#include "genotypes/legal_genotypes.h"
#include "base/markers.h"
#include "base/random_variates.h"
#include "base/rng.h"
#include "model/unpack.h"

namespace {

// Processing order with every known parent before its children; among the
// individuals ready at a time the lowest index goes first, so the order is
// the plain index order whenever parents already precede their children.
std::vector<int> parents_first_order(int nind, const int* dam, const int* sire,
                                     const OffspringLists& ch) {
  std::vector<int> waiting(nind);  // known parent slots not yet processed
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
  for (int c = 0; c < nind; ++c) {
    waiting[c] = (dam[c] < nind) + (sire[c] < nind);
    if (waiting[c] == 0) ready.push(c);
  }
  std::vector<int> order;
  order.reserve(nind);
  while (!ready.empty()) {
    const int x = ready.top();
    ready.pop();
    order.push_back(x);
    for (const int* k = ch.begin(x); k != ch.end(x); ++k) {
      const int c = *k;
      waiting[c] -= (dam[c] == x) + (sire[c] == x);
      if (waiting[c] == 0) ready.push(c);
    }
  }
  if (static_cast<int>(order.size()) < nind) {
    // Every individual left over has a parent that is left over too; walking
    // up such parents nind times ends on a cycle.
    int u = 0;
    while (waiting[u] == 0) ++u;
    for (int step = 0; step < nind; ++step)
      u = (dam[u] < nind && waiting[dam[u]] > 0) ? dam[u] : sire[u];
    throw dr_error(
        format_message("the pedigree has a cycle: individual %d is its own ancestor", u + 1));
  }
  return order;
}

// Rejects what the computation cannot handle safely: parent indices other
// than individuals and nind (unknown), allele counts that leave nothing to
// draw, and genotype codes that would index outside the frequency rows.
void check_input(int nind, int nloci, const int* nall, const int* dam, const int* sire, int** G,
                 double** A, int mtype) {
  for (int i = 0; i < nind; ++i) {
    if (dam[i] < 0 || dam[i] > nind)
      throw dr_error(
          format_message("the dam of individual %d has index %d, outside 0..%d (%d = unknown)",
                         i + 1, dam[i], nind, nind));
    if (sire[i] < 0 || sire[i] > nind)
      throw dr_error(
          format_message("the sire of individual %d has index %d, outside 0..%d (%d = unknown)",
                         i + 1, sire[i], nind, nind));
  }
  const int least = (mtype == marker::codominant) ? 1 : 2;
  for (int l = 0; l < nloci; ++l)
    if (nall[l] < least)
      throw dr_error(
          format_message("locus %d has %d alleles; at least %d are needed", l + 1, nall[l], least));
  if (mtype == marker::dominant) {
    for (int l = 0; l < nloci; ++l)
      for (int a = 0; a < 2; ++a)
        if (!(A[l][a] >= 0.0 && A[l][a] <= 1.0))
          throw dr_error(
              format_message("allele frequency %d at locus %d is not a probability", a + 1, l + 1));
  }
  for (int i = 0; i < nind; ++i)
    for (int l = 0; l < nloci; ++l) {
      if (mtype == marker::codominant) {
        for (int k = 0; k < 2; ++k) {
          const int a = G[i][2 * l + k];
          if (a != marker::missing_allele && (a < 0 || a >= nall[l]))
            throw dr_error(
                format_message("allele code %d of individual %d at locus %d is outside 0..%d", a,
                               i + 1, l + 1, nall[l] - 1));
        }
      } else {
        const int g = G[i][l];
        if (g != marker::missing_allele && (g < 0 || g > 2))
          throw dr_error(format_message(
              "genotype code %d of individual %d at locus %d is not 0, 1 or 2", g, i + 1, l + 1));
      }
    }
}

int coin() { return static_cast<int>(rng::binom(1.0, 0.5)); }

// A Bernoulli draw. Where a probability comes out as 0/0 (the frequency it
// conditions on is zero) its limit, 0, is used.
int bernoulli(double prob) {
  if (std::isnan(prob)) prob = 0.0;
  return static_cast<int>(rng::binom(1.0, prob));
}

// One allele index from weights w over nall alleles.
int draw_allele(const double* w, int nall, int ind, int l) {
  const int a = draws::categorical(w, nall);
  if (a < 0)
    throw dr_error(
        format_message("no genotype is compatible with the data of individual %d at locus %d "
                       "(no allele has a positive frequency)",
                       ind + 1, l + 1));
  return a;
}

struct Work {
  int nind;
  const int* dam;
  const int* sire;
  const int* nall;
  int** G;
  double** A;
  const OffspringLists& ch;
  int* legalP;
  std::vector<double>& w;  // allele weights, one per allele of the widest locus
};

// Founder with a missing genotype and children: the alleles of its children
// that their other parent cannot explain become its own; whatever is still
// open is drawn with weights favouring the children's alleles.
void founder_from_children(Work& k, int i, int l) {
  const int na = k.nall[l];
  int* g = k.G[i] + 2 * l;
  for (int a = 0; a < na; ++a) k.w[a] = 0.001;
  int assigned = 0;
  for (const int* p = k.ch.begin(i); p != k.ch.end(i); ++p) {
    const int c = *p;
    const int c1 = k.G[c][2 * l], c2 = k.G[c][2 * l + 1];
    if (c1 == marker::missing_allele) continue;
    const int other = (k.sire[c] == i) ? k.dam[c] : k.sire[c];
    const int o1 = (other < k.nind) ? k.G[other][2 * l] : marker::missing_allele;
    const int o2 = (other < k.nind) ? k.G[other][2 * l + 1] : marker::missing_allele;
    for (const int a : {c1, c2}) {
      if (assigned == 2 || a == o1 || a == o2 || a == g[0])
        k.w[a] += 1.0;
      else
        g[assigned++] = a;
    }
  }
  if (assigned == 2) return;
  // A single unexplained allele is kept and only the second one drawn.
  if (assigned == 0) g[0] = draw_allele(k.w.data(), na, i, l);
  if (k.w[g[0]] > 1.0) k.w[g[0]] -= 1.0;
  g[1] = draw_allele(k.w.data(), na, i, l);
}

void codominant_locus(Work& k, int i, int l) {
  const int nind = k.nind, d = k.dam[i], s = k.sire[i];
  int* g = k.G[i] + 2 * l;
  const bool dk = d < nind, sk = s < nind;
  if (!dk && !sk) {
    if (g[0] != marker::missing_allele) return;
    if (k.ch.count(i) > 0) {
      founder_from_children(k, i, l);
    } else {
      g[0] = draw_allele(k.A[l], k.nall[l], i, l);
      g[1] = draw_allele(k.A[l], k.nall[l], i, l);
    }
  } else if (dk != sk) {
    const int* p = k.G[dk ? d : s] + 2 * l;
    if (g[0] != p[0] && g[0] != p[1] && g[1] != p[0] && g[1] != p[1]) {
      k.legalP[0] = 0;
      g[1] = coin() == 1 ? p[0] : p[1];
    }
    if (g[0] == marker::missing_allele) g[0] = draw_allele(k.A[l], k.nall[l], i, l);
  } else {
    const int* pd = k.G[d] + 2 * l;
    const int* ps = k.G[s] + 2 * l;
    const int o1 = g[0], o2 = g[1];
    bool compatible = false;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        if ((pd[a] == o1 && ps[b] == o2) || (pd[a] == o2 && ps[b] == o1)) compatible = true;
    if (compatible) return;
    k.legalP[0] = 0;
    const bool o1ind = o1 == pd[0] || o1 == pd[1], o2ind = o2 == pd[0] || o2 == pd[1];
    const bool o1ins = o1 == ps[0] || o1 == ps[1], o2ins = o2 == ps[0] || o2 == ps[1];
    if (o1ind) {
      g[1] = coin() == 1 ? ps[0] : ps[1];
    } else if (o2ind) {
      g[0] = coin() == 1 ? ps[0] : ps[1];
    } else if (o1ins) {
      g[1] = coin() == 1 ? pd[0] : pd[1];
    } else if (o2ins) {
      g[0] = coin() == 1 ? pd[0] : pd[1];
    } else {
      g[0] = coin() == 1 ? pd[0] : pd[1];
      g[1] = coin() == 1 ? ps[0] : ps[1];
    }
  }
}

// Dominant codes a parent can pass on, as a bit set over {0, 1} copies.
int transmits(int code) {
  switch (code) {
    case 0: return 1;
    case 2: return 2;
    default: return 3;  // 1, or unknown
  }
}

// True when a parent with code f and a parent transmitting the set other
// can have a child with code c.
bool can_have_child(int f, int other, int c) {
  const int tf = transmits(f);
  for (int t = 0; t < 2; ++t)
    if ((tf >> t & 1) && c - t >= 0 && c - t <= 1 && (other >> (c - t) & 1)) return true;
  return false;
}

// A founder's freshly drawn dominant code that one of its typed children
// cannot descend from (given the child's other parent) becomes 1: a
// heterozygote can pass on either allele, so it suits every child that any
// code suits, and no further draw is needed.
int fit_founder_to_children(const Work& k, int i, int l, int drawn) {
  for (const int* p = k.ch.begin(i); p != k.ch.end(i); ++p) {
    const int c = *p, cg = k.G[c][l];
    if (cg == marker::missing_allele) continue;
    const bool selfed = k.dam[c] == i && k.sire[c] == i;
    const int op = (k.sire[c] == i) ? k.dam[c] : k.sire[c];
    const int og = (op < k.nind) ? k.G[op][l] : marker::missing_allele;
    bool suits_some = false;
    for (int f = 0; f < 3; ++f)
      suits_some = suits_some || can_have_child(f, selfed ? transmits(f) : transmits(og), cg);
    if (!suits_some) continue;  // the child needs repair whatever the founder is
    if (!can_have_child(drawn, selfed ? transmits(drawn) : transmits(og), cg)) return 1;
  }
  return drawn;
}

void dominant_locus(Work& k, int i, int l) {
  const int nind = k.nind, d = k.dam[i], s = k.sire[i];
  int& g = k.G[i][l];
  const double phom = k.A[l][0] * k.A[l][0];
  const double qhom = k.A[l][1] * k.A[l][1];
  const double pqhet = 2 * k.A[l][0] * k.A[l][1];
  const bool dk = d < nind, sk = s < nind;
  // Founder code: two independent allele draws.
  auto founder_code = [&] {
    const int a = bernoulli(std::pow(qhom, 0.5));
    return a + bernoulli(std::pow(qhom, 0.5));
  };
  if (!dk && !sk) {
    if (g != marker::missing_allele) return;
    g = founder_code();
    if (k.ch.count(i) > 0) g = fit_founder_to_children(k, i, l, g);
    return;
  }
  if (dk != sk) {
    const int pg = k.G[dk ? d : s][l];
    if (pg == 0 && (g == 2 || g == marker::missing_allele)) {
      g = bernoulli(phom / (0.5 * pqhet + phom)) == 1 ? 0 : 1;
    } else if (pg == 1 && g == marker::missing_allele) {
      g = coin() == 1 ? 1 : 2 * bernoulli(std::pow(qhom, 0.5) /
                                          (std::pow(phom, 0.5) + std::pow(qhom, 0.5)));
    } else if (pg == 2 && (g == 0 || g == marker::missing_allele)) {
      g = bernoulli(qhom / (0.5 * pqhet + qhom)) == 1 ? 2 : 1;
    }
  } else {
    int lo = k.G[d][l], hi = k.G[s][l];
    if (lo > hi) std::swap(lo, hi);  // marker::missing_allele sorts first
    if (lo == 0 && hi == 0) {
      if (g != 0) { g = 0; k.legalP[0] = 0; }
    } else if (lo == 0 && hi == 1) {
      if (g == 2 || g == marker::missing_allele) {
        g = bernoulli(qhom / (qhom + pqhet)) == 1 ? 0 : 1;
        k.legalP[0] = 0;
      }
    } else if (lo == 0 && hi == 2) {
      if (g != 1) { g = 1; k.legalP[0] = 0; }
    } else if (lo == 1 && hi == 2) {
      if (g == 0 || g == marker::missing_allele) {
        g = bernoulli(phom / (phom + pqhet)) == 1 ? 2 : 1;
        k.legalP[0] = 0;
      }
    } else if (lo == 2 && hi == 2) {
      if (g != 2) { g = 2; k.legalP[0] = 0; }
    } else if (lo == marker::missing_allele && (hi == 0 || hi == 2)) {
      // nothing to go on
    } else if (g == marker::missing_allele) {
      g = coin() + coin();
    }
  }
  // Parents are complete by the time their children come, so this only
  // guards the order's invariant: a missing code is never returned.
  if (g == marker::missing_allele) g = founder_code();
}

}  // namespace

void legal_genotypes(int nind, int* damP, int* sireP, int nloci, int* nallP, double* st_AP,
                     int* st_GP, int* legalP, int mtype) {
  if (nind < 0 || nloci < 0)
    throw dr_error(format_message("numbers of individuals (%d) and loci (%d) must not be negative",
                                  nind, nloci));
  const long long width = (mtype == marker::codominant) ? 2LL * nloci : nloci;
  RowArray<int> G(nind, width, "G");
  read_genotype_rows(st_GP, nind, nloci, G.rows(), mtype);

  if (marker::known_type(mtype)) {
    // Frequency rows as wide as the widest locus, so that a maxall smaller
    // than some nall cannot make reading them overrun.
    int widest = 2;
    for (int l = 0; l < nloci; ++l)
      if (nallP[l] > widest) widest = nallP[l];
    RowArray<double> A(nloci, widest, "A");
    read_frequency_rows(st_AP, nloci, A.rows(), nallP);
    check_input(nind, nloci, nallP, damP, sireP, G.rows(), A.rows(), mtype);

    int** g = G.rows();
    // A codominant locus with one missing allele code is missing as a whole.
    if (mtype == marker::codominant)
      for (int i = 0; i < nind; ++i)
        for (int l = 0; l < nloci; ++l)
          if (g[i][2 * l] == marker::missing_allele || g[i][2 * l + 1] == marker::missing_allele)
            g[i][2 * l] = g[i][2 * l + 1] = marker::missing_allele;

    const OffspringLists ch(damP, sireP, nind);
    const std::vector<int> order = parents_first_order(nind, damP, sireP, ch);
    std::vector<double> w(widest);
    Work k{nind, damP, sireP, nallP, g, A.rows(), ch, legalP, w};
    for (const int i : order)
      for (int l = 0; l < nloci; ++l) {
        if (mtype == marker::codominant)
          codominant_locus(k, i, l);
        else
          dominant_locus(k, i, l);
      }
  }

  // Locus-major output: individual i's value(s) at locus l follow those of
  // individual i-1 at the same locus.
  int** g = G.rows();
  for (int l = 0; l < nloci; ++l)
    for (int i = 0; i < nind; ++i) {
      if (mtype == marker::codominant) {
        st_GP[2LL * l * nind + 2LL * i] = g[i][2 * l];
        st_GP[2LL * l * nind + 2LL * i + 1] = g[i][2 * l + 1];
      } else {
        st_GP[static_cast<long long>(l) * nind + i] = g[i][l];
      }
    }
}
