// The vector-UI kit stand-in's basic types: its integer names, the base that sends an
// object's memory to the kit's heaps, reference counting, a smart pointer and a point.
//
// Every object the kit creates, and every state object a program derives from the kit's
// classes, lives in the kit's own heaps (GMemoryHeap.h): class-level new and delete go
// there, so the memory the program handed the kit at GSystem::Init is all it ever uses.
// new answers null when the heap cannot serve it (or the kit is not initialised).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef uintptr_t UPInt;
typedef intptr_t SPInt;
typedef int64_t SInt64;
typedef uint64_t UInt64;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef uint16_t UInt16;
typedef uint8_t UByte;

class GMemoryHeap;

class GNewOverrideBase {
 public:
  // From the kit's global heap.
  static void* operator new(size_t size) noexcept;
  // From a given heap.
  static void* operator new(size_t size, GMemoryHeap* heap) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, GMemoryHeap*) noexcept;
  static void operator delete(void*, void*) noexcept {}
};

// An object shared by reference count: it starts at 1 (the creator's reference) and is
// deleted when the last reference is released. Counts may move on any thread.
class GRefCountBase : public GNewOverrideBase {
 public:
  GRefCountBase() : m_nRefCount(1) {}
  GRefCountBase(const GRefCountBase&) = delete;
  GRefCountBase& operator=(const GRefCountBase&) = delete;
  virtual ~GRefCountBase() {}

  void AddRef() { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int GetRefCount() const { return m_nRefCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> m_nRefCount;
};

// Holds one reference. Assigning a raw pointer adopts the caller's reference; SetPtr
// takes a new one.
template <class C>
class GPtr {
 public:
  GPtr() : m_po(nullptr) {}
  GPtr(C* adopted) : m_po(adopted) {}
  GPtr(const GPtr& other) : m_po(other.m_po) {
    if (m_po) m_po->AddRef();
  }
  ~GPtr() {
    if (m_po) m_po->Release();
  }
  GPtr& operator=(const GPtr& other) {
    SetPtr(other.m_po);
    return *this;
  }
  GPtr& operator=(C* adopted) {
    C* old = m_po;
    m_po = adopted;
    if (old) old->Release();
    return *this;
  }
  void SetPtr(C* shared) {
    if (shared) shared->AddRef();
    C* old = m_po;
    m_po = shared;
    if (old) old->Release();
  }
  C* GetPtr() const { return m_po; }
  C* operator->() const { return m_po; }
  C& operator*() const { return *m_po; }
  operator C*() const { return m_po; }

 private:
  C* m_po;
};

// A point of the plane, in whatever units its user gives it (stage pixels for the HUD).
template <class T>
class GPoint {
 public:
  GPoint() : x(0), y(0) {}
  GPoint(T px, T py) : x(px), y(py) {}
  T x, y;
};
