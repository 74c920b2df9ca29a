/*
 * Writes each stored iteration of the chain into the caller's output vectors and prints the
 * console reports of verbose runs. SampleWriter is built once before the iterations. It zeroes the
 * count vectors it accumulates into and lays out where each locus's genotype slots and each
 * offspring's pair counts begin. store then appends parameter values at the running positions, and
 * either appends the whole pedigree or adds one to a pair count. print_start runs once before the
 * loop, and report_progress runs every 1000 iterations and also resets the acceptance counters.
 */
#include "joint/mcmc_output.h"

#include <algorithm>
#include <utility>

#include "base/interrupt.h"
#include "base/markers.h"
#include "model/unpack.h"

namespace mcmc {

namespace {

void print_values(const char* heading, const Matrix<double>& v, int n) {
  console_printf("%s", heading);
  for (int j = 0; j < n; ++j) console_printf("                            %10.5f\n", v[j]);
}

const char* const kBetaHeading = "\n                      beta = \n";
const char* const kUsHeading = "\n      unsampled population = \n";
const char* const kE1Heading = "\n                        E1 = \n";
const char* const kE2Heading = "\n                        E2 = \n";

// Prints the counter over 1000, the number of iterations between reports. report_progress sets the
// counters back to 1000 after printing.
void print_rate(int accept) {
  console_printf("\nMetropolis acceptance rate =%10.5f\n", accept / 1000.0);
}

// Number of unordered genotypes over all loci, and each locus's first slot.
int genotype_slots(const McmcInputs& in, std::vector<int>& offG) {
  // offG is a running sum of the block sizes nall*(nall+1)/2. For example, nall {2, 3} gives offG
  // {0, 3} and 9 slots in all.
  int tall = 0;
  for (int l = 0; l < in.nloci; ++l) {
    offG[l] = tall;
    tall += marker::genotype_count(in.nall[l]);
  }
  return tall;
}

// Adds one to the count of every individual's genotype slot at every locus.
// The counts are kept in the caller's post_GP (column j of individual i at
// j*nind + i): the loop runs locus by locus, so the counts of one locus are a
// block of nall*(nall+1)/2 columns.
void count_genotypes(const McmcInputs& in, int** G, int* post_GP, const std::vector<int>& offG) {
  const long long nind = in.nind;
  for (int l = 0; l < in.nloci; ++l) {
    if (in.mtype == marker::codominant) {
      const int n = in.nall[l];
      for (int i = 0; i < in.nind; ++i) {
        const int slot = offG[l] + marker::genotype_slot(G[i][2 * l], G[i][2 * l + 1], n);
        post_GP[slot * nind + i] += 1;
      }
    } else {
      // Non-codominant codes 0 .. 2 index a fixed block of 3 columns per locus. For example, with
      // nind 10, locus 1 and code 2, the count at index 50 + i goes up.
      for (int i = 0; i < in.nind; ++i) post_GP[(3LL * l + G[i][l]) * nind + i] += 1;
    }
  }
}

}  // namespace

SampleWriter::SampleWriter(McmcInputs& in) : offG(in.nloci) {
  int tall = 0;
  if (in.writeG) tall = genotype_slots(in, offG);
  // Counts accumulate over stored iterations, so they start at zero across the nind * tall entries
  // of the layout.
  if (in.writeG) std::fill(in.post_GP, in.post_GP + static_cast<long long>(in.nind) * tall, 0);
  // Pair counts are kept only when the pedigree is not written whole. pair_start is the prefix sum
  // of ndam*nsire: ndam {2, 3} with nsire {4, 1} gives {0, 8} and 11 counts.
  if (in.estP && !in.writeJP) {
    pair_start.resize(in.noff);
    long long pos = 0;
    for (int i = 0; i < in.noff; ++i) {
      pair_start[i] = pos;
      pos += static_cast<long long>(in.ndam[i]) * in.nsire[i];
    }
    std::fill(in.post_PP, in.post_PP + pos, 0);
  }
}

void SampleWriter::store(McmcInputs& in, Chain& c) {
  const int n = in.ncatnloci;
  // E1 and E2 share the position postE, which advances by n on each store.
  if (n > 0) {
    for (int j = 0; j < n; ++j) {
      if (in.estE1) in.post_E1P[postE + j] = c.E1_0[j];
      if (in.estE2) in.post_E2P[postE + j] = c.E2_0[j];
    }
    postE += n;
  }
  if (in.writeA != 0 && in.estA)
    for (int l = 0; l < in.nloci; ++l)
      for (int a = 0; a < in.nall[l]; ++a) in.post_AP[postA++] = c.A[l][a];
  if (in.estbeta)
    for (int j = 0; j < in.nbeta; ++j) in.post_betaP[postB++] = c.beta_0[j];
  if (in.estUS)
    for (int j = 0; j < in.nus; ++j) in.post_usP[postUS++] = c.us_0[j];
  if (in.writeG) count_genotypes(in, c.G, in.post_GP, offG);
  if (!in.estP) return;
  if (in.writeJP) {
    // Each stored pedigree is a block of 2 * noff values: the dams of all offspring first, then
    // their sires.
    const long long base = postP * 2 * in.noff;
    for (int i = 0; i < in.noff; ++i) {
      in.post_PP[base + i] = in.st_dam[in.offid[i]];
      in.post_PP[base + in.noff + i] = in.st_sire[in.offid[i]];
    }
    postP += 1;
  } else {
    for (int i = 0; i < in.noff; ++i) {
      // The pair index is dam-major. Candidate dam d and sire s of offspring i land at d *
      // nsire[i] + s within that offspring's block.
      const int d = candidate_position(c.Dams[i], in.st_dam[in.offid[i]]);
      const int s = candidate_position(c.Sires[i], in.st_sire[in.offid[i]]);
      in.post_PP[pair_start[i] + d * in.nsire[i] + s] += 1;
    }
  }
}

void report_progress(const McmcInputs& in, Chain& c, int itt) {
  const int n = in.ncatnloci;
  // itt is printed 1-based.
  console_printf("\n\nMCMC iteration %d of %d \n", itt + 1, in.nitt);
  if (in.estbeta) {
    print_values(kBetaHeading, c.beta_0, in.nbeta);
    print_rate(c.acceptB);
  }
  if (in.estUS) {
    print_values(kUsHeading, c.us_0, in.nus);
    print_rate(c.acceptUS);
  }
  if (in.estE1) {
    print_values(kE1Heading, c.E1_0, n);
    print_rate(c.acceptE1);
  }
  if (in.estE2) {
    print_values(kE2Heading, c.E2_0, n);
    print_rate(c.acceptE2);
  }
  c.acceptE1 = c.acceptE2 = c.acceptB = c.acceptUS = 1000;
}

void print_start(const McmcInputs& in, const Chain& c) {
  const int n = in.ncatnloci;
  console_printf("\n Starting parameterisation\n");
  if (in.estbeta) print_values(kBetaHeading, c.beta_0, in.nbeta);
  if (in.estUS) print_values(kUsHeading, c.us_0, in.nus);
  if (in.estE1) print_values(kE1Heading, c.E1_0, n);
  if (in.estE2) print_values(kE2Heading, c.E2_0, n);
}

}  // namespace mcmc
