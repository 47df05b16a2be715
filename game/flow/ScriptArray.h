// Fixed-capacity arrays for level scripts (the script language has none of its own): of
// floats, ints and vectors, 512 elements each. They live in script memory, allocated by
// the script machine at the declared size with no constructor, so a new array's size word
// holds whatever that memory held: every native takes a size outside 1 to 512 as an empty
// array, and every index is checked against the size.
#pragma once

#include <cstdint>

#include "core/math/Vector.h"

class CScriptArrayBase {
 public:
  static constexpr int kCapacity = 512;

  // The size scripts set, when it is one (1 to 512); else 0.
  int getSize() const { return m_nSize >= 1 && m_nSize <= kCapacity ? m_nSize : 0; }
  // 1 to 512 as given; anything else (0 and negative sizes included) 512.
  void setSize(int size) { m_nSize = size >= 1 && size <= kCapacity ? size : kCapacity; }
  bool isIndexValid(int index) const { return index >= 0 && index < getSize(); }

  // Declares the class "CScriptArrayBase" (8 bytes) with setSize and getSize.
  static void initClass();

  uint32_t m_nReserved;
  int32_t m_nSize;
};

// The value outside an array: zero (CVector's own constructor leaves it unset).
inline void scriptArrayNeutral(float& value) { value = 0.0f; }
inline void scriptArrayNeutral(int32_t& value) { value = 0; }
inline void scriptArrayNeutral(CVector& value) { value.zero(); }

// One element type's array: the base's words, then the elements.
template <class T>
class TScriptArray : public CScriptArrayBase {
 public:
  // The element at the index, or a zero value outside the size.
  T getValue(int index) const {
    T value;
    if (isIndexValid(index))
      value = m_aValues[index];
    else
      scriptArrayNeutral(value);
    return value;
  }
  // Nothing outside the size.
  void setValue(int index, const T& value) {
    if (isIndexValid(index)) m_aValues[index] = value;
  }

  T m_aValues[kCapacity];
};

class CScriptArrayFloat : public TScriptArray<float> {
 public:
  // Declares "CScriptArrayFloat" (2056 bytes) with getValue and setValue.
  static void initClass();
};

class CScriptArrayInt : public TScriptArray<int32_t> {
 public:
  // Declares "CScriptArrayInt" (2056 bytes).
  static void initClass();
};

class CScriptArrayVector : public TScriptArray<CVector> {
 public:
  // Declares "CScriptArrayVector" (6152 bytes).
  static void initClass();
};

static_assert(sizeof(CScriptArrayBase) == 8, "the script size of CScriptArrayBase");
static_assert(sizeof(CScriptArrayFloat) == 2056, "the script size of CScriptArrayFloat");
static_assert(sizeof(CScriptArrayInt) == 2056, "the script size of CScriptArrayInt");
static_assert(sizeof(CScriptArrayVector) == 6152, "the script size of CScriptArrayVector");

// The natives, over the script machine's argument blocks.
void CScriptArrayBase_setSize_proxy(void* block);
void CScriptArrayBase_getSize_proxy(void* block);
void CScriptArrayFloat_getValue_proxy(void* block);
void CScriptArrayFloat_setValue_proxy(void* block);
void CScriptArrayInt_getValue_proxy(void* block);
void CScriptArrayInt_setValue_proxy(void* block);
void CScriptArrayVector_getValue_proxy(void* block);
void CScriptArrayVector_setValue_proxy(void* block);
