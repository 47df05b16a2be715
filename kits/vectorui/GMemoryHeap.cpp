/*
 * Hands out memory from a system allocator in tracked blocks that belong to a tree of named heaps
 * under one global heap. A header in front of the caller's bytes names the block's heap, so a
 * block can be freed from its pointer alone. One lock guards the lists and counts of all heaps. A
 * child heap disappears when its owner has released it and it is empty. The global heap is started
 * and stopped separately, and if something is left in it at the stop, it stays only to report the
 * leaks.
 */
#include "kits/vectorui/GMemoryHeap.h"

#include "kits/vectorui/GSysAllocStatic.h"
#include "kits/vectorui/GSystem.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

// Lies directly before the caller's bytes, so stepping back one header from the pointer finds it.
// The two links let a block leave its heap's list without a search. The tag is kept as a pointer
// and must outlive the block.
struct GMemoryHeap::SBlockHeader {
  GMemoryHeap* poHeap;
  SBlockHeader* poPrev;
  SBlockHeader* poNext;
  const char* szTag;
  UInt32 nSize;       // the caller's bytes
  UInt32 nRawOffset;  // from the system block's start to the caller's bytes
  UPInt nRawBytes;    // the system block's size
};
static_assert(sizeof(GMemoryHeap::SBlockHeader) % 16 == 0, "a block's bytes stay 16-byte aligned");

namespace {

// Recursive because leaks are reported with the lock held, and a heap method called from there on
// the same thread must not block itself. As a local static it is ready at its first use, whatever
// the order of static initialisation.
std::recursive_mutex& heapLock() {
  static std::recursive_mutex s_lock;
  return s_lock;
}

GMemoryHeap* s_poGlobalHeap = nullptr;
// After Destroy left blocks behind: the heap stays reachable for its leak report only.
bool s_bGlobalHeapShutDown = false;

const UPInt kHeapObjectAlign = 16;

// Adds room for the header and the worst padding. The system block starts on a 16-byte boundary,
// so at most align - 16 bytes are skipped. With a 48-byte header, 100 bytes aligned to 64 need 100
// + 48 + 48 = 196.
UPInt rawBytesFor(UPInt size, UPInt align) { return size + sizeof(GMemoryHeap::SBlockHeader) + (align - 16); }

}  // namespace

GMemoryHeap::GMemoryHeap(GSysAllocBase* sysAlloc, GMemoryHeap* parent, const char* name, const HeapDesc& desc)
    : m_poSysAlloc(sysAlloc), m_poParent(parent), m_poFirstChild(nullptr), m_poNextSibling(nullptr),
      m_poFirstBlock(nullptr), m_oDesc(desc), m_nUsed(0), m_nBlocks(0), m_bOwnerReleased(false), m_szName() {
  snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
  // rawBytesFor subtracts 16 from the alignment, so a smaller one must not reach it.
  if (m_oDesc.MinAlign < 16) m_oDesc.MinAlign = 16;
}

GMemoryHeap* GMemoryHeap::createRoot(GSysAllocBase* sysAlloc, const HeapDesc& desc) {
  // The heap object comes straight from the system allocator, so its bytes are in no heap's used
  // count.
  void* place = sysAlloc->Alloc(sizeof(GMemoryHeap), kHeapObjectAlign);
  if (place == nullptr) return nullptr;
  return new (place) GMemoryHeap(sysAlloc, nullptr, "Global", desc);
}

// Answers null on failure. Size 0 becomes 1, so even an empty request gets a block of its own.
void* GMemoryHeap::Alloc(UPInt size, UPInt align, const char* tag) {
  if (size == 0) size = 1;
  if (align < m_oDesc.MinAlign) align = m_oDesc.MinAlign;
  // The rounding below needs a power of two, and the size has to fit the header's 32-bit field.
  if ((align & (align - 1)) != 0 || align > 4096 || size > 0xFFFF0000u) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  const UPInt raw = rawBytesFor(size, align);
  if (raw < size) return nullptr;
  // The limit counts whole system blocks, header and padding included, and only this heap's own,
  // not its children's. With a limit of 1000 and 900 used, a block of 148 is refused.
  if (m_oDesc.Limit != 0 && m_nUsed + raw > m_oDesc.Limit) return nullptr;
  UByte* block = static_cast<UByte*>(m_poSysAlloc->Alloc(raw, 16));
  if (block == nullptr) return nullptr;
  UPInt payload = reinterpret_cast<UPInt>(block) + sizeof(SBlockHeader);
  // Rounds up to the alignment. For the 196-byte block above, a start at address 32 gives 32 + 48
  // = 80, rounded to 128; the offset is 96 and the 100 bytes end exactly at the block's end.
  payload = (payload + align - 1) & ~(align - 1);
  SBlockHeader* header = reinterpret_cast<SBlockHeader*>(payload) - 1;
  header->poHeap = this;
  header->poPrev = nullptr;
  header->poNext = m_poFirstBlock;
  header->szTag = tag;
  header->nSize = static_cast<UInt32>(size);
  header->nRawOffset = static_cast<UInt32>(payload - reinterpret_cast<UPInt>(block));
  header->nRawBytes = raw;
  if (m_poFirstBlock) m_poFirstBlock->poPrev = header;
  m_poFirstBlock = header;
  m_nUsed += raw;
  ++m_nBlocks;
  return reinterpret_cast<void*>(payload);
}

// Reads the memory just before block, so the pointer has to be one that Alloc returned and that is
// not yet freed.
GMemoryHeap* GMemoryHeap::GetHeapOfBlock(const void* block) {
  if (block == nullptr) return nullptr;
  return (reinterpret_cast<const SBlockHeader*>(block) - 1)->poHeap;
}

void GMemoryHeap::Free(void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  SBlockHeader* header = reinterpret_cast<SBlockHeader*>(block) - 1;
  GMemoryHeap* heap = header->poHeap;
  if (header->poPrev) header->poPrev->poNext = header->poNext;
  else heap->m_poFirstBlock = header->poNext;
  if (header->poNext) header->poNext->poPrev = header->poPrev;
  // Size and start are read out first, because the header lies inside the memory that is given
  // back.
  const UPInt raw = header->nRawBytes;
  UByte* start = static_cast<UByte*>(block) - header->nRawOffset;
  heap->m_nUsed -= raw;
  --heap->m_nBlocks;
  heap->m_poSysAlloc->Free(start, raw, 16);
  // Comes last, since this may have been the final block of a released heap, and the heap may be
  // gone afterwards.
  heap->destroyIfUnused();
}

// The child uses the same system allocator but has its own description, so its limit is
// independent of the parent's.
GMemoryHeap* GMemoryHeap::CreateHeap(const char* name, const HeapDesc& desc) {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  void* place = m_poSysAlloc->Alloc(sizeof(GMemoryHeap), kHeapObjectAlign);
  if (place == nullptr) return nullptr;
  GMemoryHeap* child = new (place) GMemoryHeap(m_poSysAlloc, this, name, desc);
  child->m_poNextSibling = m_poFirstChild;
  m_poFirstChild = child;
  return child;
}

// Blocks still in use keep the heap alive; the Free of the last one then finishes the work. The
// owner must not use the heap after this call.
void GMemoryHeap::Release() {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  m_bOwnerReleased = true;
  destroyIfUnused();
}

// A child heap goes once its owner released it and nothing of it is left; the global
// heap only through GSystem.
void GMemoryHeap::destroyIfUnused() {
  if (m_poParent == nullptr || !m_bOwnerReleased || !hasNothing()) return;
  // Parent and allocator are copied out because they are needed after the object is destroyed.
  GMemoryHeap* parent = m_poParent;
  GMemoryHeap** link = &parent->m_poFirstChild;
  while (*link != nullptr && *link != this) link = &(*link)->m_poNextSibling;
  if (*link == this) *link = m_poNextSibling;
  GSysAllocBase* sysAlloc = m_poSysAlloc;
  this->~GMemoryHeap();
  sysAlloc->Free(this, sizeof(GMemoryHeap), kHeapObjectAlign);
  // A parent that was already released may have been waiting for this child alone, so the check
  // moves up the tree.
  parent->destroyIfUnused();
}

UPInt GMemoryHeap::GetUsedSpace() const {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  return m_nUsed;
}

// Takes no lock itself; the callers here already hold it.
UPInt GMemoryHeap::usedWithChildren() const {
  UPInt total = m_nUsed;
  for (const GMemoryHeap* child = m_poFirstChild; child; child = child->m_poNextSibling)
    total += child->usedWithChildren();
  return total;
}

UPInt GMemoryHeap::GetTotalUsedSpace() const {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  return usedWithChildren();
}

unsigned GMemoryHeap::GetBlockCount() const {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  return m_nBlocks;
}

// Freed blocks go back to the system allocator at once, so there is no cache to empty.
UPInt GMemoryHeap::ReleaseCachedMem() { return 0; }

// Counts one for each block left and one for each child heap not released. Released children are
// searched as well, because they exist only while something in them is left.
void GMemoryHeap::reportLeaks(int depth, int& count) {
  for (SBlockHeader* block = m_poFirstBlock; block; block = block->poNext) {
    GSystem::Report("GMemoryHeap '%s': leaked %lu bytes (%s)", m_szName, static_cast<unsigned long>(block->nSize),
                    block->szTag ? block->szTag : "untagged");
    ++count;
  }
  for (GMemoryHeap* child = m_poFirstChild; child; child = child->m_poNextSibling) {
    if (!child->m_bOwnerReleased) {
      GSystem::Report("GMemoryHeap '%s': heap '%s' was never released", m_szName, child->m_szName);
      ++count;
    }
    child->reportLeaks(depth + 1, count);
  }
}

bool GMemoryHeap::DumpMemoryLeaks() {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  int count = 0;
  reportLeaks(0, count);
  // A global heap left behind by the shut-down has had its last say: its memory goes with
  // the program's arenas.
  if (this == s_poGlobalHeap && s_bGlobalHeapShutDown) {
    s_poGlobalHeap = nullptr;
    s_bGlobalHeapShutDown = false;
  }
  return count > 0;
}

void GMemoryHeap::appendReport(char* buffer, UPInt size, UPInt& at, int depth, MemReportType type) const {
  if (at + 1 >= size) return;
  int written = snprintf(buffer + at, size - at, "%*s%s: %lu bytes in %u blocks (%lu with children)\n", depth * 2, "",
                         m_szName, static_cast<unsigned long>(m_nUsed), m_nBlocks,
                         static_cast<unsigned long>(usedWithChildren()));
  if (written < 0) return;
  // snprintf returns the length it wanted, so the step is limited to what fitted. With size 64,
  // position 50 and 30 characters wanted, the position becomes 63, the terminator's place, and
  // later calls add nothing.
  at += static_cast<UPInt>(written) < size - at ? static_cast<UPInt>(written) : size - at - 1;
  if (type == MemReportFull) {
    for (const SBlockHeader* block = m_poFirstBlock; block && at + 1 < size; block = block->poNext) {
      written = snprintf(buffer + at, size - at, "%*s  %lu bytes (%s)\n", depth * 2, "",
                         static_cast<unsigned long>(block->nSize), block->szTag ? block->szTag : "untagged");
      if (written < 0) return;
      at += static_cast<UPInt>(written) < size - at ? static_cast<UPInt>(written) : size - at - 1;
    }
  }
  for (const GMemoryHeap* child = m_poFirstChild; child; child = child->m_poNextSibling)
    child->appendReport(buffer, size, at, depth + 1, type);
}

UPInt GMemoryHeap::MemReport(char* buffer, UPInt bufferSize, MemReportType type) const {
  if (buffer == nullptr || bufferSize == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  buffer[0] = 0;
  UPInt at = 0;
  appendReport(buffer, bufferSize, at, 0, type);
  return at;
}

// GMemory -----------------------------------------------------------------------------

GMemoryHeap* GMemory::GetGlobalHeap() { return s_poGlobalHeap; }

void* GMemory::Alloc(UPInt size, const char* tag) {
  GMemoryHeap* heap = s_poGlobalHeap;
  if (heap == nullptr || s_bGlobalHeapShutDown) return nullptr;
  return heap->Alloc(size, 16, tag);
}

// After a shut-down that left blocks behind, this refuses every heap, not only the global one.
void* GMemory::AllocInHeap(GMemoryHeap* heap, UPInt size, const char* tag) {
  if (heap == nullptr || s_bGlobalHeapShutDown) return nullptr;
  return heap->Alloc(size, 16, tag);
}

// GNewOverrideBase ----------------------------------------------------------------------

void* GNewOverrideBase::operator new(size_t size) noexcept { return GMemory::Alloc(size, "object"); }
// Being noexcept, it may return null; the new expression then gives null and runs no constructor,
// so callers have to test the pointer.
void* GNewOverrideBase::operator new(size_t size, GMemoryHeap* heap) noexcept {
  return GMemory::AllocInHeap(heap, size, "object");
}
void GNewOverrideBase::operator delete(void* block) noexcept { GMemoryHeap::Free(block); }
void GNewOverrideBase::operator delete(void* block, GMemoryHeap*) noexcept { GMemoryHeap::Free(block); }

// The global heap's start and end (GSystem) ----------------------------------------------

bool GMemoryHeap::startGlobal(GSysAllocBase* sysAlloc, const HeapDesc& desc) {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  if (s_poGlobalHeap != nullptr && !s_bGlobalHeapShutDown) return false;
  // A heap left by an earlier shut-down without its leak report lived in memory that
  // has gone back to its owner: it is forgotten.
  s_poGlobalHeap = createRoot(sysAlloc, desc);
  s_bGlobalHeapShutDown = false;
  return s_poGlobalHeap != nullptr;
}

// Answers false when something was left. The heap then stays in place, closed to GMemory's
// allocations, until DumpMemoryLeaks or the next start forgets it. With no heap running it answers
// true.
bool GMemoryHeap::stopGlobal() {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  GMemoryHeap* heap = s_poGlobalHeap;
  if (heap == nullptr || s_bGlobalHeapShutDown) return true;
  if (!heap->hasNothing()) {
    s_bGlobalHeapShutDown = true;
    return false;
  }
  GSysAllocBase* sysAlloc = heap->m_poSysAlloc;
  heap->~GMemoryHeap();
  sysAlloc->Free(heap, sizeof(GMemoryHeap), kHeapObjectAlign);
  s_poGlobalHeap = nullptr;
  return true;
}

bool GMemoryHeap::globalRunning() {
  std::lock_guard<std::recursive_mutex> lock(heapLock());
  return s_poGlobalHeap != nullptr && !s_bGlobalHeapShutDown;
}
