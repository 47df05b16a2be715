// Growing buffers of plain data for the drawing half of the graphics stand-in, taken from
// the host's allocator: the processor's own memory (frame buffer, vertex scratch) must not
// come out of the console's heaps the game sizes for itself.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace gxraster {

template <typename T>
class CScratch {
  static_assert(std::is_trivially_copyable<T>::value, "plain data only");

 public:
  CScratch() = default;
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;
  ~CScratch() { std::free(m_poData); }

  // Room for n elements (their values are kept up to the old size); fatal when the host
  // has no memory left, as an allocation the processor cannot do has no way back.
  void resize(size_t n) {
    if (n > m_nCapacity) {
      size_t capacity = n < 2 * m_nCapacity ? 2 * m_nCapacity : n;
      void* grown = std::realloc(m_poData, capacity * sizeof(T));
      if (grown == nullptr) std::abort();
      m_poData = static_cast<T*>(grown);
      m_nCapacity = capacity;
    }
    m_nSize = n;
  }
  void push_back(const T& value) {
    resize(m_nSize + 1);
    m_poData[m_nSize - 1] = value;
  }
  void clear() { m_nSize = 0; }
  bool empty() const { return m_nSize == 0; }
  size_t size() const { return m_nSize; }
  T* data() { return m_poData; }
  const T* data() const { return m_poData; }
  T& operator[](size_t i) { return m_poData[i]; }
  const T& operator[](size_t i) const { return m_poData[i]; }

 private:
  T* m_poData = nullptr;
  size_t m_nSize = 0;
  size_t m_nCapacity = 0;
};

}  // namespace gxraster
