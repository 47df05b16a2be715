// The scratch stack: 64 KB of MEM2 for large temporary records that live for one call,
// used strictly last in, first out by the thread that runs the simulation and rendering
// (no lock).
//
// Each pushed block is its payload rounded up to 16 bytes followed by four guard words;
// the guard is tested when the block is popped, so an overrun is caught at the pop. The
// stack keeps no record of its blocks besides the top: a pop must give the size of the
// matching push. Every misuse is fatal: overflow, a damaged guard, popping more than was
// pushed, a negative size, pushing before initScratchMemory.
#pragma once

#include <cstdint>

const int kScratchMemorySize = 0x10000;

extern char* gScratchMemoryAlloc;     // the block taken from MEM2 (kScratchMemorySize + 16)
extern char* gScratchMemory;          // the base: the block rounded up to 16
extern char* gScratchMemoryStackPtr;  // the top; the base when the stack is empty

// Takes the stack's memory (fatal "out of memory" when MEM2 cannot give it). A second call
// starts afresh over a new block.
void initScratchMemory();
void killScratchMemory();

// Returns a 16-byte-aligned block of at least size bytes. The file and line are the
// site's, for its own bookkeeping.
void* pushScratchMemoryFunction(int size, const char* file, int line);
// Releases the most recent block; size is the one given to its push.
void popScratchMemoryFunction(int size, const char* file, int line);

// Scope guard for a T built in scratch memory: when it ends, it resets the object (when
// there is one) and pops sizeof(T) bytes.
template <class T>
class CScratchLocalCleanupHelper {
 public:
  CScratchLocalCleanupHelper(T* object, const char* file, int line)
      : m_poObject(object), m_szFile(file), m_nLine(line) {}
  ~CScratchLocalCleanupHelper() {
    if (m_poObject) m_poObject->setDefaults();
    popScratchMemoryFunction(static_cast<int>(sizeof(T)), m_szFile, m_nLine);
  }
  CScratchLocalCleanupHelper(const CScratchLocalCleanupHelper&) = delete;
  CScratchLocalCleanupHelper& operator=(const CScratchLocalCleanupHelper&) = delete;

 private:
  T* m_poObject;
  const char* m_szFile;
  int m_nLine;
};
