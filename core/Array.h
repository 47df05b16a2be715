// The engine's growable array: elements in one block of the second memory bank, with a
// count, a capacity and a minimum and maximum capacity, all in elements.
//
// Growing past the maximum and running out of memory are fatal: the callers hold tables
// whose size the program depends on. Elements are default-constructed when the count
// grows and destroyed when it shrinks; a change of storage copies them over.
#pragma once

#include "core/Fatal.h"
#include "core/Heap.h"

#include <climits>
#include <new>

template <class T>
class Array {
 public:
  // The largest maximum: one whose byte count still fits an int.
  static const int kUnbounded = static_cast<int>(INT_MAX / sizeof(T));

  explicit Array(int minimum = 0, int maximum = kUnbounded)
      : m_nCapacity(0), m_nMinimum(minimum), m_nMaximum(maximum), m_nCount(0), m_poElements(nullptr) {}
  ~Array() {
    n(0);
    release();
  }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  // Sets the capacity to n clamped into minimum .. maximum; 0 frees the storage. The count
  // shrinks with it.
  void allocate(int capacity) {
    if (capacity < m_nMinimum) capacity = m_nMinimum;
    if (capacity > m_nMaximum) capacity = m_nMaximum;
    if (capacity == m_nCapacity) return;
    if (capacity < m_nCount) n(capacity);
    if (capacity <= 0) {
      release();
      return;
    }
    int bytes = capacity * static_cast<int>(sizeof(T));
    T* elements = static_cast<T*>(ourMalloc2(bytes));
    if (!elements) GTFO("Out of memory allocating %d bytes", bytes);
    for (int i = 0; i < m_nCount; ++i) {
      new (&elements[i]) T(m_poElements[i]);
      m_poElements[i].~T();
    }
    ourFree(m_poElements);
    m_poElements = elements;
    m_nCapacity = capacity;
  }

  // Sets the element count. Growing past the capacity leaves slack for later growth, so
  // appending one at a time stays cheap; an empty array takes exactly what it needs.
  void n(int count) {
    if (count == m_nCount) return;
    if (count > m_nMaximum) GTFO("Attempt to grow array beyond max allowed allocation size of %d", m_nMaximum);
    if (count < 0) count = 0;
    if (count > m_nCapacity) allocate(m_nCapacity == 0 ? count : count + slackFor(count));
    for (int i = m_nCount; i < count; ++i) new (&m_poElements[i]) T();
    for (int i = count; i < m_nCount; ++i) m_poElements[i].~T();
    m_nCount = count;
  }

  int n() const { return m_nCount; }
  int getCapacity() const { return m_nCapacity; }
  int getMaximum() const { return m_nMaximum; }

  // The caller keeps the index below the count.
  T& operator[](int index) { return m_poElements[index]; }
  const T& operator[](int index) const { return m_poElements[index]; }

 private:
  // A third more, at least 256 bytes' worth and at most 4 MB's worth (each plus one).
  static int slackFor(int count) {
    const int least = 256 / static_cast<int>(sizeof(T)) + 1;
    const int most = (4 << 20) / static_cast<int>(sizeof(T)) + 1;
    int slack = count / 3 + 1;
    if (slack < least) slack = least;
    if (slack > most) slack = most;
    // Past the maximum allocate clamps anyway; this keeps count + slack from overflowing.
    if (slack > INT_MAX - count) slack = INT_MAX - count;
    return slack;
  }

  void release() {
    ourFree(m_poElements);
    m_poElements = nullptr;
    m_nCapacity = 0;
  }

  int m_nCapacity;
  int m_nMinimum;
  int m_nMaximum;
  int m_nCount;
  T* m_poElements;
};
