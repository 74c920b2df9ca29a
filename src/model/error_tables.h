// Genotyping-error tables.
#ifndef DEREDOV_ERROR_TABLES_H
#define DEREDOV_ERROR_TABLES_H

#include "base/markers.h"
#include "matrixlib/matrix.h"

// Fills, per locus and category, the codominant relation-class table
// (7 entries, mtype 1) or the dominant phenotype-by-genotype table
// (6 entries, mtype 2); logarithms when LogL. Other mtypes write nothing.
void fill_error_tables(MATLIB::Matrix<double> E1, MATLIB::Matrix<double> E2, double** E_mat, int ncat,
               int* nall, int nloci, bool LogL, bool perlocus, int mtype);

// Number of table entries per category and locus for a marker type.
inline int error_table_width(int mtype) {
  return mtype == marker::codominant ? 7 : (mtype == marker::dominant ? 6 : 4);
}

// Codominant relation class (0..6) of an observed genotype (o1, o2) to a
// true genotype (a1, a2).
inline int relation_class(int o1, int o2, int a1, int a2) {
  if (o1 == o2) {
    if (o1 == a1 && o1 == a2) return 0;
    if (o1 == a1 || o1 == a2) return 1;
    return 2;
  }
  int k = (a1 == a2) ? 4 : 5;
  if (o1 == a1) {
    if (o2 == a2) k = 3;
  } else {
    if (o2 == a1 && o1 == a2) k = 3;
    if (o2 != a1 && o2 != a2 && o1 != a2) k = 6;
  }
  return k;
}

#endif
