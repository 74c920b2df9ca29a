/*
 * Copies flat vectors into per-individual, per-locus and per-offspring structures. Each reader
 * walks its input with a running offset, so every row, locus or offspring block starts right after
 * the previous one. The flat data must therefore list them in that order, with the counts passed
 * here. All output arrays of one offspring share the index i.
 */
#include "model/unpack.h"

#include "base/markers.h"
#include "model/pedigree_model.h"

using MATLIB::Matrix;

void read_genotype_rows(int* GP, int nsamp, int nloci, int** G, int mtype) {
  // Example: a codominant marker with nloci = 5 gives w = 10, so row i starts at GP[10*i].
  const int w = (mtype == marker::codominant) ? 2 * nloci : nloci;
  for (int i = 0; i < nsamp; ++i) {
    const int* src = GP + static_cast<long long>(i) * w;
    int* dst = G[i];
    for (int j = 0; j < w; ++j) dst[j] = src[j];
  }
}

void read_frequency_rows(double* AP, int nloci, double** A, int* nall) {
  // With nall = {3, 2}, locus 0 reads AP[0..2] and locus 1 reads AP[3..4].
  long long off = 0;
  for (int l = 0; l < nloci; ++l) {
    for (int a = 0; a < nall[l]; ++a) A[l][a] = AP[off + a];
    off += nall[l];
  }
}

namespace {

// One offspring's candidate list into its identifier vector and map.
void read_candidates(int n, const int* ids, std::map<int, int>& positions, Matrix<int>& vec) {
  vec = MATLIB::ones<int>(n, 1);
  for (int e = 0; e < n; ++e) {
    // A repeated identifier overwrites its map entry: ids {7, 3, 7} map 7 to 2 and 3 to 1, while
    // vec keeps all three.
    positions[ids[e]] = e;
    vec[e] = ids[e];
  }
}

// Offspring i's covariate block: r rows of np values from the running position.
void read_block(int r, int np, const double* P, long long& cnt, Matrix<double>& X) {
  // A block type with no columns leaves X as it was and consumes nothing from P.
  if (np <= 0) return;
  X = MATLIB::ones<double>(r, np);
  const int n = r * np;
  for (int k = 0; k < n; ++k) X[k] = P[cnt + k];
  // The offset moves past r*np values (3 rows of 2 columns take 6), so the next offspring's block
  // follows.
  cnt += n;
}

}  // namespace

void read_candidate_lists(int noff, int* ndam, int* damid, int* nsire, int* sireid, std::map<int, int>* Dams,
             std::map<int, int>* Sires, Matrix<int>* Dams_vec, Matrix<int>* Sires_vec) {
  long long d_cum_st = 0, s_cum_st = 0;
  for (int i = 0; i < noff; ++i) {
    read_candidates(nsire[i], sireid + s_cum_st, Sires[i], Sires_vec[i]);
    read_candidates(ndam[i], damid + d_cum_st, Dams[i], Dams_vec[i]);
    d_cum_st += ndam[i];
    s_cum_st += nsire[i];
  }
}

void read_covariate_blocks(int noff, int* ndam, int* nsire, int* npar, double* X_design_betaDusP,
                 double* X_design_betaSusP, double* X_design_betaDSusP, double* X_design_betaDsP,
                 double* X_design_betaSsP, double* X_design_betaDSsP,
                 Matrix<double>* X_design_betaDus, Matrix<double>* X_design_betaSus,
                 Matrix<double>* X_design_betaDSus, Matrix<double>* X_design_betaDs,
                 Matrix<double>* X_design_betaSs, Matrix<double>* X_design_betaDSs) {
  const pedigree_model::CovariateCounts cov(npar);
  long long cntdus = 0, cntds = 0, cntsus = 0, cntss = 0, cntdsus = 0, cntdss = 0;
  for (int i = 0; i < noff; ++i) {
    const int rd = ndam[i], rs = nsire[i], rds = ndam[i] * nsire[i];
    read_block(rd, cov.dam_us, X_design_betaDusP, cntdus, X_design_betaDus[i]);
    read_block(rd, cov.dam_s, X_design_betaDsP, cntds, X_design_betaDs[i]);
    read_block(rs, cov.sire_us, X_design_betaSusP, cntsus, X_design_betaSus[i]);
    read_block(rs, cov.sire_s, X_design_betaSsP, cntss, X_design_betaSs[i]);
    read_block(rds, cov.pair_us, X_design_betaDSusP, cntdsus, X_design_betaDSus[i]);
    read_block(rds, cov.pair_s, X_design_betaDSsP, cntdss, X_design_betaDSs[i]);
  }
}
