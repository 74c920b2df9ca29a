// Test entry points for the numerical-limit and failure paths. They are part
// of the library but not of its interface: the R API never calls them.
#include <map>
#include <vector>

#include "model/error_tables.h"
#include "matrixlib/matrix.h"
#include "pairs/pair_inputs.h"
#include "pairs/pair_scale.h"
#include "r/boundary.h"
#include "testing/test_shims.h"
#include "model/unpack.h"
#include "base/validate.h"

using MATLIB::Matrix;

// Builds the design matrix like fillXG (cervus = 1) or from true genotypes
// (cervus = 0), then keeps the rows on a power-of-two scale with the given
// floor; cervus = -k builds from true genotypes k times as a run does. Writes the rows (dam-major,
// offspring after offspring) and each offspring's exponent.
void dr_test_pair_scale(int* nindP, int* noffP, int* ndamP, int* nsireP, int* nlociP,
                                  int* nallP, int* maxallP, int* offidP, int* damidP, int* sireidP,
                                  double* AP, double* E1P, double* E2P, int* GP, int* mtypeP,
                                  int* cervusP, double* floorP, double* XP, int* expP) {
  guarded_entry([&] {
    const int nind = nindP[0], noff = noffP[0], nloci = nlociP[0], maxall = maxallP[0];
    const int mtype = mtypeP[0];
    check_pair_indices(
        PairIndices{nind, noff, nloci, offidP, ndamP, damidP, nsireP, sireidP}, 1);
    check_range(nallP, nloci, 1, maxall, "nall (at most maxall)");
    PairInputs in(nind, noff, nloci, maxall, mtype, GP, AP, nallP, ndamP, damidP, nsireP, sireidP);
    PairScale scale;
    if (cervusP[0] == 1) {
      const double E2 = E2P[0];
      fill_error_tables(Matrix<double>(E1P[0]), Matrix<double>(E2), in.E_mat.rows(), 1, nallP, nloci, false,
                false, mtype);
      observed_pair_rows(in.X.data(),
                    CandidateLists{noff, offidP, ndamP, nsireP, nind, in.Dams_vec.data(),
                                   in.Sires_vec.data()},
                    in.G.rows(), nloci, in.A.rows(), E2 * (2 - E2), in.E_mat.rows(), mtype);
      scale.cervus(in.X.data(), offidP, noff, ndamP, nsireP, nind, in.Dams_vec.data(),
                   in.Sires_vec.data(), in.G.rows(), nloci, in.A.rows(), E2 * (2 - E2),
                   in.E_mat.rows(), mtype, floorP[0]);
    } else if (cervusP[0] == 0) {
      mendelian_pair_rows(in.X.data(),
              CandidateLists{noff, offidP, ndamP, nsireP, nind, in.Dams_vec.data(),
                             in.Sires_vec.data()},
              in.G.rows(), nloci, in.A.rows(), mtype);
      scale.mendelian(in.X.data(), offidP, noff, ndamP, nsireP, nind, in.Dams_vec.data(),
                      in.Sires_vec.data(), in.G.rows(), nloci, in.A.rows(), mtype, floorP[0]);
    } else {
      // repeated builds, as in a run (-cervusP builds)
      for (int b = 0; b < -cervusP[0]; ++b)
        scale.build_mendelian(in.X.data(), offidP, noff, ndamP, nsireP, nind, in.Dams_vec.data(),
                              in.Sires_vec.data(), in.G.rows(), nloci, in.A.rows(), mtype,
                              floorP[0]);
    }
    long long pos = 0;
    for (int i = 0; i < noff; ++i) {
      for (int k = 0; k < in.X[i].size(); ++k) XP[pos++] = in.X[i][k];
      expP[i] = scale.exponent(i);
    }
  });
}
