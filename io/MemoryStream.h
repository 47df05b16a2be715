// Streams over memory. CInStreamMemory reads a caller's buffer, or one it owns (attach)
// and frees with ourFree. COutStreamMemory writes into a caller's fixed buffer, or into a
// buffer it grows itself in MEM2, and can hand what it wrote to a CInStreamMemory without
// copying. Results as CInStream and COutStream describe them.
#pragma once

#include "io/InStream.h"
#include "io/OutStream.h"

class CInStreamMemory : public CInStream {
 public:
  CInStreamMemory();
  CInStreamMemory(const void* buffer, int size);
  ~CInStreamMemory() override;

  int close() override;
  int getChar() override;
  int getCharAt(int position) override;
  int ungetChar(int c) override;
  int peek() override;
  int read(void* buffer, int count) override;
  int seek(int offset, int origin) override;
  int tell() override;
  int ok() override;
  int eof() override;
  int getLength() override;

  // Reads the caller's buffer, which must outlive the stream.
  virtual int open(const void* buffer, int size);
  // Takes ownership of a buffer from the general heaps; close frees it.
  virtual int attach(void* buffer, int size);

  // The unread bytes in place, for readers that scan a block at a time: a pointer to the
  // byte at the position and their count (null and 0 when closed). Pass over what was
  // used with skipDirect(count), count at most the bytes available.
  const unsigned char* getDirect(int& available) const {
    available = m_poBuffer ? m_nSize - m_nPosition : 0;
    return m_poBuffer ? m_poBuffer + m_nPosition : nullptr;
  }
  void skipDirect(int count) { m_nPosition += count; }

 private:
  const unsigned char* m_poBuffer;
  int m_nSize;
  int m_nPosition;
  bool m_bOwned;
};

// Reads a freshly opened stream whole (getLength bytes) into a new buffer from MEM2 with
// a zero byte after the data; the caller owns it (ourFree, or attach it to a memory
// stream). 1 when read; 0 when MEM2 has no room; -1 when the stream has no length or a
// read fails. The buffer is null unless the result is 1.
int readWholeStream(CInStream& source, char*& buffer, int& length);

class COutStreamMemory : public COutStream {
 public:
  COutStreamMemory();  // growable, no buffer until the first write
  COutStreamMemory(void* buffer, int capacity);
  ~COutStreamMemory() override;

  int putChar(unsigned char c) override;
  int write(const void* data, int count) override;
  int seek(int offset, int origin) override;  // origin 2 counts from the capacity
  int tell() override { return m_nPosition; }

  virtual int close();
  virtual int open(void* buffer, int capacity);

  // Moves the written bytes into input without copying; this stream is left empty and
  // growable. The input owns a grown buffer; a caller's fixed buffer stays the caller's.
  void detachToInStreamMemory(CInStreamMemory& input);

  const char* getBuffer() const { return m_poBuffer; }
  int getLength() const { return m_nLength; }
  int getCapacity() const { return m_nCapacity; }
  bool isGrowable() const { return m_bGrowable; }

 private:
  bool grow(int capacity);

  char* m_poBuffer;
  int m_nCapacity;
  int m_nPosition;
  int m_nLength;
  bool m_bGrowable;
};
