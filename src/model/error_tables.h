// Genotyping-error tables.
#ifndef DEREDOV_ERROR_TABLES_H
#define DEREDOV_ERROR_TABLES_H

#include "base/markers.h"
#include "matrixlib/matrix.h"

// Fills, per locus and category, the codominant relation-class table
// (7 entries, mtype 1) or the dominant phenotype-by-genotype table
// (6 entries, mtype 2); logarithms when LogL. A mixed set (mtype 3) gives
// the type of every locus in ltype and fills each locus' table by its type,
// error_table_width(3, ltype) entries apart. Other mtypes write nothing.
void fill_error_tables(MATLIB::Matrix<double> E1, MATLIB::Matrix<double> E2, double** E_mat, int ncat,
               int* nall, int nloci, bool LogL, bool perlocus, int mtype,
               const int* ltype = nullptr);

// Number of table entries per category and locus for a marker type.
inline int error_table_width(int mtype) {
  return mtype == marker::codominant ? 7 : (mtype == marker::dominant ? 6 : 4);
}

// The same for a set whose loci may differ in type (ltype, the type of
// every locus, or null): the tables of a mixed set are all as wide as a
// codominant one.
inline int error_table_width(int mtype, const int* ltype) {
  return mtype == marker::mixed && ltype != nullptr ? 7 : error_table_width(mtype);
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

// P(observed | true genotype (a, b)) from the table of one category: a
// codominant observed genotype (o1, o2), or a dominant phenotype o1.
inline double observation_prob(const double* table, bool codominant, int o1, int o2, int a,
                               int b) {
  return codominant ? table[relation_class(o1, o2, a, b)] : table[o1 * 3 + a + b];
}

#endif
