// Dense, row-major, owning matrix with scalar broadcasting.
//
// A 1 x 1 operand of an arithmetic operator acts as a scalar; `*` is the
// matrix product, `/` is elementwise. Capacity is kept at a power of two so
// that repeated reshaping of working matrices rarely reallocates. Errors are
// thrown as the exceptions of error.h.
#ifndef MATLIB_MATRIX_H
#define MATLIB_MATRIX_H

#include <cmath>
#include <new>
#include <string>

#include "error.h"
#include "matrix_iterator.h"

namespace MATLIB {

// Only NORMAL is accepted: the raw-array constructor throws matlib_invalid_arg for any other
// value, and its extra int arguments are ignored.
enum IN_TYPE { NORMAL = 0, REPEAT = 1, DIAG = 2, UTRIANG = 3, LTRIANG = 4, BLOCK = 5 };

namespace detail {

// Smallest power of two that is at least n, and at least 1.
inline int capacity_for(long long n) {
  // Doubles from 1 until c reaches n; for example n = 5 gives 8, and n = 0 or 1 gives 1.
  long long c = 1;
  while (c < n) c <<= 1;
  // Past 2^30 the result is -1, which allocate_shape and operator*= treat as an allocation failure
  // rather than narrowing to int.
  return c > 0x40000000LL ? -1 : static_cast<int>(c);
}

inline std::string size_text(long long n) { return std::to_string(n); }

}  // namespace detail

// Holds the shape, element count, capacity and owned buffer; its members keep size_ == rows_ *
// cols_ <= alloc_, with element (i, j) stored at i * cols_ + j.
template <class T>
class Matrix {
 public:
  typedef T ttype;
  typedef Matrix_iterator<T> iterator;
  typedef Matrix_iterator<const T> const_iterator;

  // A zero-length array is still allocated, so data_ is non-null and the destructor's delete[]
  // always has a matching new[].
  Matrix() : rows_(0), cols_(0), size_(0), alloc_(0), data_(new (std::nothrow) T[0]) {
    if (!data_) MATLIB_THROW(matlib_alloc_error, "Failure allocating null Matrix");
  }

  Matrix(const T& e) : rows_(1), cols_(1), size_(1), alloc_(1), data_(new (std::nothrow) T[1]) {
    if (!data_) MATLIB_THROW(matlib_alloc_error, "Failure allocating Matrix of size 1");
    data_[0] = e;
  }

  // With fill false the elements stay as new T[] left them, for callers that then write every
  // element (as t() does).
  Matrix(const int& rows, const int& cols, const bool& fill = true, const T& fill_value = 0)
      : rows_(rows), cols_(cols), size_(0), alloc_(0), data_(nullptr) {
    allocate_shape(static_cast<long long>(rows) * cols);
    if (fill)
      for (int k = 0; k < size_; ++k) data_[k] = fill_value;
  }

  // Takes the source's capacity as well as its shape; with fill false only the shape and capacity
  // are copied, not the elements.
  Matrix(const Matrix& m, const bool& fill = true)
      : rows_(m.rows_), cols_(m.cols_), size_(m.size_), alloc_(m.alloc_),
        data_(new (std::nothrow) T[m.alloc_]) {
    if (!data_)
      MATLIB_THROW(matlib_alloc_error,
                   "Failure allocating Matrix of size " + detail::size_text(m.size_));
    if (fill)
      for (int k = 0; k < size_; ++k) data_[k] = m.data_[k];
  }

  // Takes over the storage of a temporary (same shape and capacity as a copy).
  Matrix(Matrix&& m) noexcept
      : rows_(m.rows_), cols_(m.cols_), size_(m.size_), alloc_(m.alloc_), data_(m.data_) {
    // The moved-from matrix is left 0 x 0 with a null buffer, so its destructor's delete[] does
    // nothing.
    m.rows_ = m.cols_ = m.size_ = m.alloc_ = 0;
    m.data_ = nullptr;
  }

  // Reads `data` as a raw array; only NORMAL (row by row) is provided.
  Matrix(const int& rows, const int& cols, const T* data, IN_TYPE type = NORMAL,
         const int& a = -1, const int& b = -1, const int& c = -1, const int& d = -1)
      : rows_(rows), cols_(cols), size_(0), alloc_(0), data_(nullptr) {
    (void)a; (void)b; (void)c; (void)d;
    // Checked before allocating, so a rejected type allocates nothing.
    if (type != NORMAL)
      MATLIB_THROW(matlib_invalid_arg, "Only NORMAL input is supported");
    allocate_shape(static_cast<long long>(rows) * cols);
    for (int k = 0; k < size_; ++k) data_[k] = data[k];
  }

  ~Matrix() { delete[] data_; }

  Matrix& operator=(const Matrix& m) {
    // Without this check, reshape_like could shrink and discard the elements before they are
    // copied onto themselves.
    if (this == &m) return *this;
    reshape_like(m);
    for (int k = 0; k < size_; ++k) data_[k] = m.data_[k];
    return *this;
  }

  // Row-major with no bounds check: in a 3 x 4 matrix, (1, 2) is data_[6].
  T& operator()(const int& i, const int& j) { return data_[i * cols_ + j]; }
  const T& operator()(const int& i, const int& j) const { return data_[i * cols_ + j]; }
  T& operator[](const int& k) { return data_[k]; }
  const T& operator[](const int& k) const { return data_[k]; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int size() const { return size_; }
  int capacity() const { return alloc_; }
  T* data() { return data_; }
  const T* data() const { return data_; }

  iterator begin() { return iterator(data_); }
  iterator end() { return iterator(data_ + size_); }
  const_iterator begin() const { return const_iterator(data_); }
  const_iterator end() const { return const_iterator(data_ + size_); }

  Matrix& operator+=(const Matrix& m) {
    return apply(m, [](T x, T y) { return x + y; }, "Matrices are not addition conformable");
  }
  Matrix& operator-=(const Matrix& m) {
    return apply(m, [](T x, T y) { return x - y; }, "Matrices are not subtraction conformable");
  }
  Matrix& operator/=(const Matrix& m) {
    return apply(m, [](T x, T y) { return x / y; }, "Matrices are not division conformable");
  }
  Matrix& operator*=(const Matrix& m);

 private:
  // A negative n (a negative dimension) or an n above 2^30 throws; a 3 x 3 shape gets capacity 16.
  // size_ and alloc_ are set only after the allocation succeeds.
  void allocate_shape(long long n) {
    const int cap = n < 0 ? -1 : detail::capacity_for(n);
    if (cap > 0) data_ = new (std::nothrow) T[cap];
    if (cap <= 0 || !data_)
      MATLIB_THROW(matlib_alloc_error, "Failure allocating Matrix of size " + detail::size_text(n));
    size_ = static_cast<int>(n);
    alloc_ = cap;
  }

  // Doubles the capacity until it holds s elements; copies the old elements
  // only when asked.
  void grow(const int& s, const bool& keep) {
    // A zero capacity starts at 1; with alloc_ 4 and s 10 the capacity goes 8, then 16.
    int cap = alloc_ == 0 ? 1 : alloc_;
    while (cap < s) cap *= 2;
    replace_storage(cap, keep ? size_ : 0);
  }

  // Halves the capacity once.
  void shrink(const bool& keep) {
    const int cap = alloc_ / 2;
    replace_storage(cap, keep ? cap : 0);
  }

  // The new array is allocated before the old one is freed, so a failed allocation throws with the
  // matrix unchanged; the first ncopy elements are carried over.
  void replace_storage(int cap, int ncopy) {
    T* fresh = new (std::nothrow) T[cap];
    if (!fresh) MATLIB_THROW(matlib_alloc_error, "Failed to reallocate internal array");
    for (int k = 0; k < ncopy; ++k) fresh[k] = data_[k];
    delete[] data_;
    data_ = fresh;
    alloc_ = cap;
  }

  // Takes m's shape under the capacity policy; contents are not kept.
  void reshape_like(const Matrix& m) {
    // With alloc_ 16: a target of 20 elements grows the buffer to 32, a target of 3 (below 4)
    // halves it to 8, and a target of 10 keeps it.
    if (alloc_ < m.size_)
      grow(m.size_, false);
    else if (static_cast<double>(m.size_) < 0.25 * static_cast<double>(alloc_))
      shrink(false);
    rows_ = m.rows_;
    cols_ = m.cols_;
    size_ = m.size_;
  }

  template <class Op>
  Matrix& apply(const Matrix& m, Op op, const char* conform_msg) {
    // A 1 x 1 left operand takes m's shape. t is saved first because reshape_like may replace the
    // storage without keeping it, and op(t, m[k]) keeps operand order: [10] -= [1 2] gives [9 8].
    if (size_ == 1) {
      const T t = data_[0];
      reshape_like(m);
      for (int k = 0; k < size_; ++k) data_[k] = op(t, m.data_[k]);
    } else if (m.size_ == 1) {
      const T s = m.data_[0];
      for (int k = 0; k < size_; ++k) data_[k] = op(data_[k], s);
    } else if (rows_ == m.rows_ && cols_ == m.cols_) {
      for (int k = 0; k < size_; ++k) data_[k] = op(data_[k], m.data_[k]);
    } else {
      MATLIB_THROW(matlib_conformation_error, conform_msg);
    }
    return *this;
  }

  int rows_;
  int cols_;
  int size_;
  int alloc_;
  T* data_;
};

template <class T>
Matrix<T>& Matrix<T>::operator*=(const Matrix& m) {
  // If either side is 1 x 1, this is elementwise scaling; apply's mismatch branch cannot be
  // reached then, so its message is empty.
  if (size_ == 1 || m.size_ == 1)
    return apply(m, [](T x, T y) { return x * y; }, "");
  if (cols_ != m.rows_)
    MATLIB_THROW(matlib_conformation_error, "Matrices are not multiplication conformable");
  // The result is rows_ x m.cols_ in a fresh buffer, since data_ is read until the end: 2 x 3
  // times 3 x 4 gives 8 elements, capacity 8.
  const long long n = static_cast<long long>(rows_) * m.cols_;
  const int cap = detail::capacity_for(n);
  T* out = cap > 0 ? new (std::nothrow) T[cap] : nullptr;
  if (!out) MATLIB_THROW(matlib_alloc_error, "Failure allocating space for multiplication");
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < m.cols_; ++c) {
      T acc = 0.0;
      for (int i = 0; i < cols_; ++i) acc += data_[r * cols_ + i] * m.data_[i * m.cols_ + c];
      out[r * m.cols_ + c] = acc;
    }
  }
  // The old buffer is released only after every product is written; rows_ stays and the capacity
  // becomes cap whatever it was before.
  delete[] data_;
  data_ = out;
  alloc_ = cap;
  cols_ = m.cols_;
  size_ = rows_ * cols_;
  return *this;
}

// ---- free operators -------------------------------------------------------

// The copy is of the operand with fewer elements, so a 1 x 1 operand
// broadcasts from either side.
template <class T>
Matrix<T> operator+(const Matrix<T>& a, const Matrix<T>& b) {
  if (a.size() < b.size()) {
    Matrix<T> r(a);
    r += b;
    return r;
  }
  Matrix<T> r(b);
  r += a;
  return r;
}

template <class T>
Matrix<T> operator+(const typename Matrix<T>::ttype& s, const Matrix<T>& m) {
  Matrix<T> r(s);
  r += m;
  return r;
}

template <class T>
Matrix<T> operator-(Matrix<T> a, const Matrix<T>& b) {
  a -= b;
  return a;
}

template <class T>
Matrix<T> operator-(Matrix<T> a, const typename Matrix<T>::ttype& s) {
  // The scalar is wrapped as a 1 x 1 right operand, so a keeps its shape.
  a -= Matrix<T>(s);
  return a;
}

template <class T>
Matrix<T> operator*(Matrix<T> a, const Matrix<T>& b) {
  a *= b;
  return a;
}

template <class T>
Matrix<T> operator/(Matrix<T> a, const typename Matrix<T>::ttype& s) {
  a /= Matrix<T>(s);
  return a;
}

template <class T>
Matrix<T> operator-(Matrix<T> a) {
  for (int k = 0; k < a.size(); ++k) a[k] = -a[k];
  return a;
}

template <class T>
Matrix<T> t(const Matrix<T>& m) {
  // Left unfilled because the loop writes every element of the cols x rows result.
  Matrix<T> r(m.cols(), m.rows(), false);
  for (int i = 0; i < m.rows(); ++i)
    for (int j = 0; j < m.cols(); ++j) r(j, i) = m(i, j);
  return r;
}

template <class T>
Matrix<T> fabs(Matrix<T> m) {
  for (int k = 0; k < m.size(); ++k) m[k] = std::fabs(m[k]);
  return m;
}

template <class T>
Matrix<T> ones(const int& rows, const int& cols) {
  // Zero dimensions are rejected here, although the constructor accepts them (capacity 1, size 0).
  if (rows <= 0 || cols <= 0)
    MATLIB_THROW(matlib_dimension_error, "Improper row (" + std::to_string(rows) +
                                             ") or column (" + std::to_string(cols) +
                                             ") dimension");
  return Matrix<T>(rows, cols, true, static_cast<T>(1));
}

}  // namespace MATLIB

#endif
