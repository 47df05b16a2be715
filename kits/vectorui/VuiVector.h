// The kit's own growable array: elements in a block of one kit heap, so the kit's data
// never touches the program's heaps. Growing answers false when the heap has no room,
// and the array is then as it was. Elements are moved by copying their bytes: they must
// not point into themselves.
#pragma once

#include "kits/vectorui/GMemoryHeap.h"

#include <cstring>
#include <new>

template <class T>
class CVuiVector {
 public:
  explicit CVuiVector(GMemoryHeap* heap = nullptr) : m_poHeap(heap), m_po(nullptr), m_nCount(0), m_nCapacity(0) {}
  ~CVuiVector() { clear(); }
  CVuiVector(const CVuiVector&) = delete;
  CVuiVector& operator=(const CVuiVector&) = delete;

  // The heap is chosen before the first element (null: the global heap).
  void setHeap(GMemoryHeap* heap) { m_poHeap = heap; }

  int size() const { return m_nCount; }
  bool empty() const { return m_nCount == 0; }
  T& operator[](int index) { return m_po[index]; }
  const T& operator[](int index) const { return m_po[index]; }
  T* begin() { return m_po; }
  T* end() { return m_po + m_nCount; }
  const T* begin() const { return m_po; }
  const T* end() const { return m_po + m_nCount; }

  bool reserve(int capacity) {
    if (capacity <= m_nCapacity) return true;
    if (capacity > (1 << 24)) return false;
    GMemoryHeap* heap = m_poHeap ? m_poHeap : GMemory::GetGlobalHeap();
    if (heap == nullptr) return false;
    T* grown = static_cast<T*>(heap->Alloc(sizeof(T) * static_cast<UPInt>(capacity), alignof(T) > 16 ? alignof(T) : 16,
                                           "array"));
    if (grown == nullptr) return false;
    if (m_nCount > 0) std::memcpy(static_cast<void*>(grown), static_cast<const void*>(m_po), sizeof(T) * m_nCount);
    GMemoryHeap::Free(m_po);
    m_po = grown;
    m_nCapacity = capacity;
    return true;
  }
  bool push_back(const T& value) { return insert(m_nCount, value); }
  // Inserts before index (0 .. size).
  bool insert(int index, const T& value) {
    if (m_nCount == m_nCapacity && !reserve(m_nCapacity < 4 ? 4 : m_nCapacity * 2)) return false;
    if (index < m_nCount)
      std::memmove(static_cast<void*>(m_po + index + 1), static_cast<const void*>(m_po + index),
                   sizeof(T) * (m_nCount - index));
    new (m_po + index) T(value);
    ++m_nCount;
    return true;
  }
  void erase(int index, int count = 1) {
    if (index < 0 || count <= 0 || index >= m_nCount) return;
    if (count > m_nCount - index) count = m_nCount - index;
    for (int i = index; i < index + count; ++i) m_po[i].~T();
    std::memmove(static_cast<void*>(m_po + index), static_cast<const void*>(m_po + index + count),
                 sizeof(T) * (m_nCount - index - count));
    m_nCount -= count;
  }
  bool resize(int count, const T& fill = T()) {
    if (count < m_nCount) {
      erase(count, m_nCount - count);
      return true;
    }
    if (!reserve(count)) return false;
    while (m_nCount < count) new (m_po + m_nCount++) T(fill);
    return true;
  }
  void clear() {
    for (int i = 0; i < m_nCount; ++i) m_po[i].~T();
    m_nCount = 0;
    GMemoryHeap::Free(m_po);
    m_po = nullptr;
    m_nCapacity = 0;
  }

 private:
  GMemoryHeap* m_poHeap;
  T* m_po;
  int m_nCount;
  int m_nCapacity;
};
