// Element iterator of the dense matrix: walks the elements in storage
// (row-major) order.
#ifndef MATLIB_MATRIX_ITERATOR_H
#define MATLIB_MATRIX_ITERATOR_H

#include <cstddef>
#include <iterator>

namespace MATLIB {

// Wraps a raw element pointer, and every operation acts on that pointer, so comparisons and
// differences only mean something within one matrix's buffer; begin() to end() spans size()
// elements, not the capacity.
template <class T>
class Matrix_iterator {
 public:
  typedef std::random_access_iterator_tag iterator_category;
  typedef T value_type;
  typedef std::ptrdiff_t difference_type;
  typedef T* pointer;
  typedef T& reference;

  explicit Matrix_iterator(T* p = nullptr) : p_(p) {}
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  T& operator[](difference_type k) const { return p_[k]; }
  Matrix_iterator& operator++() { ++p_; return *this; }
  Matrix_iterator operator++(int) { Matrix_iterator r(*this); ++p_; return r; }
  Matrix_iterator& operator--() { --p_; return *this; }
  Matrix_iterator& operator+=(difference_type k) { p_ += k; return *this; }
  Matrix_iterator operator+(difference_type k) const { return Matrix_iterator(p_ + k); }
  // The distance in elements, so end() - begin() equals the matrix's size().
  difference_type operator-(const Matrix_iterator& o) const { return p_ - o.p_; }
  bool operator==(const Matrix_iterator& o) const { return p_ == o.p_; }
  bool operator!=(const Matrix_iterator& o) const { return p_ != o.p_; }
  bool operator<(const Matrix_iterator& o) const { return p_ < o.p_; }

 private:
  // Null when default-constructed.
  T* p_;
};

}  // namespace MATLIB

#endif
