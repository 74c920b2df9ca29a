// Entry points that expose the genotype samplers to the package's tests.
// They are part of the library but not of its interface: the R API never
// calls them.
#include <algorithm>

#include "model/error_tables.h"
#include "genotypes/genotype_sampler_codominant.h"
#include "genotypes/genotype_sampler_dominant.h"
#include "matrixlib/matrix.h"
#include "r/boundary.h"
#include "testing/test_shims.h"
#include "model/unpack.h"

using MATLIB::Matrix;

// Runs nsweep sweeps of sweep_codominant_genotypes (mtype 1) or sweep_dominant_genotypes (mtype 2) from the
// genotypes GP and frequencies AP (loci concatenated). Error tables come
// from E1, E2 (nE rates each, laid out as fill_error_tables reads them). After sweep
// k, the genotype rows of targets[0..ntarget-1] are written to draws
// (sweep-major, w = 2*nloci or nloci values per target). Gout and Aout get
// the final genotypes and frequencies. With reset, every sweep starts again
// from GP, so the first individual's draws all come from the same full
// conditional.
void dr_test_sample_genotypes(int* mtype, int* nind, int* nsamp, int* nloci, int* nall,
                                        int* GobsP, int* GP, double* AP, int* id,
                                        int* categories, int* ncat, double* E1, double* E2,
                                        int* nE, int* perlocus, int* dam, int* sire, int* estA,
                                        int* nsweep, int* ntarget, int* targets, int* draws,
                                        int* Gout, double* Aout, int* reset) {
  guarded_entry([&] {
    RngScope rng;
    const int mt = mtype[0], L = nloci[0];
    const int w = mt == 1 ? 2 * L : L;
    int maxall = 1;
    for (int l = 0; l < L; ++l) maxall = std::max(maxall, nall[l]);
    RowArray<int> Gobs(nsamp[0], w, "Gobs");
    RowArray<int> G(nind[0], w, "G");
    RowArray<double> A(L, maxall, "A");
    const int width = error_table_width(mt);
    RowArray<double> E_mat(L, static_cast<long long>(ncat[0]) * width, "E_mat");
    read_genotype_rows(GobsP, nsamp[0], L, Gobs.rows(), mt);
    read_genotype_rows(GP, nind[0], L, G.rows(), mt);
    read_frequency_rows(AP, L, A.rows(), nall);
    Matrix<double> e1(nE[0], 1, E1, MATLIB::NORMAL, 0, 0, 0, 0);
    Matrix<double> e2(nE[0], 1, E2, MATLIB::NORMAL, 0, 0, 0, 0);
    fill_error_tables(e1, e2, E_mat.rows(), ncat[0], nall, L, false, perlocus[0] != 0, mt);

    GenotypeData d;
    d.nsamp = nsamp[0];
    d.Gobs = Gobs.rows();
    d.id = id;
    d.categories = categories;
    d.nind = nind[0];
    d.G = G.rows();
    d.dam = dam;
    d.sire = sire;
    d.nloci = L;
    d.nall = nall;
    d.maxall = maxall;
    d.A = A.rows();
    d.E_mat = E_mat.rows();
    long long pos = 0;
    for (int k = 0; k < nsweep[0]; ++k) {
      if (reset[0] && k > 0) read_genotype_rows(GP, nind[0], L, G.rows(), mt);
      if (mt == 1)
        sweep_codominant_genotypes(d, estA[0] != 0);
      else
        sweep_dominant_genotypes(d, estA[0] != 0);
      for (int t = 0; t < ntarget[0]; ++t)
        for (int j = 0; j < w; ++j) draws[pos++] = G.rows()[targets[t]][j];
    }
    for (int i = 0; i < nind[0]; ++i)
      for (int j = 0; j < w; ++j) Gout[static_cast<long long>(i) * w + j] = G.rows()[i][j];
    long long off = 0;
    for (int l = 0; l < L; ++l)
      for (int a = 0; a < nall[l]; ++a) Aout[off++] = A.rows()[l][a];
  });
}
