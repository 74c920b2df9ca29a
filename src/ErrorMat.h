// Genotyping-error tables.
#ifndef DEREDOV_ERRORMAT_H
#define DEREDOV_ERRORMAT_H

#include "matrixlib/matrix.h"

// Fills, per locus and category, the codominant relation-class table
// (7 entries, mtype 1) or the dominant phenotype-by-genotype table
// (6 entries, mtype 2); logarithms when LogL. Other mtypes write nothing.
void Error_Mat(MATLIB::Matrix<double> E1, MATLIB::Matrix<double> E2, double** E_mat, int ncat,
               int* nall, int nloci, bool LogL, bool perlocus, int mtype);

// Number of table entries per category and locus for a marker type.
inline int error_table_width(int mtype) { return mtype == 1 ? 7 : (mtype == 2 ? 6 : 4); }

#endif
