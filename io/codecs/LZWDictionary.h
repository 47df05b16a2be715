// The string table shared by the LZW encoder and decoder. Entries 0 to 255 are the
// single bytes; every later entry is its prefix's string plus one byte. When the table is
// full the next add starts it again from scratch, on both sides alike, with no signal in
// the data.
//
// Codes are truncated numbers bounded by M = count - 1: sent from bit width - 1 down to
// bit 0, one bit each, skipping the bits where M has 0 for as long as every bit sent so
// far equals M's. So with count 257 the code 256 is the single bit 1.
#pragma once

#include <cstdint>

class CBitStream;
class CInStream;
class COutStream;

// Entry numbers fit 16 bits (the capacity is at most kLZWMaxCapacity), which halves the
// table and keeps it in the processor's nearer caches.
const int kLZWMaxCapacity = 32768;

struct SLZWEntry {
  int16_t nValue;        // the last byte of the entry's string
  int16_t nPrefix;       // the entry of the string without its last byte; -1 for bytes
  int16_t nFirstChild;   // the most recently added entry with this prefix; -1 for none
  int16_t nNextSibling;  // the child of the same prefix added before this one; -1
};

class CLZWDictionary {
 public:
  CLZWDictionary(int capacity, int initialWidth, bool bExpands);
  ~CLZWDictionary();
  CLZWDictionary(const CLZWDictionary&) = delete;
  CLZWDictionary& operator=(const CLZWDictionary&) = delete;

  // Takes the entries from the codec heap when missing (fatal when there is no room),
  // then resets.
  void init();
  void reset();
  int getCount() const { return m_nCount; }
  int getCapacity() const { return m_nCapacity; }
  const SLZWEntry* getEntries() const { return m_poEntries; }
  // For the decoder, which writes its entries itself (without the child links, which only
  // the encoder's searches use) and keeps the count in a register meanwhile.
  SLZWEntry* getEntries() { return m_poEntries; }
  // Sets the count as that many adds since the last reset would have, width included.
  void setCount(int count);

  // Adds prefix's string plus byte: 0 when added, 1 when the table was full and has been
  // reset instead.
  int add(int prefix, int byte) {
    if (m_nCount >= m_nCapacity) {
      reset();
      return 1;
    }
    if ((m_nCount & (m_nCount - 1)) == 0) ++m_nWidth;
    SLZWEntry& parent = m_poEntries[prefix];
    m_poEntries[m_nCount] = SLZWEntry{static_cast<int16_t>(byte), static_cast<int16_t>(prefix), -1, parent.nFirstChild};
    parent.nFirstChild = static_cast<int16_t>(m_nCount);
    ++m_nCount;
    return 0;
  }
  // The child of entry whose last byte is byte, or -1.
  int findChild(int entry, int byte) const;

  // 0 when the code went out or is held, -2 held with the output now full, -1 nothing
  // written (the output was full), -3 the output failed.
  int writeCode(int code, CBitStream& bits, COutStream& out);
  // The next code, or the input's result (-1 end, lower failure) with every bit of the
  // unfinished code given back to the bit stream.
  int readCode(CBitStream& bits, CInStream& in);
  // The next code from a byte array, least significant bit first from bit position
  // bitPos (advanced); -1 when the array ends inside the code.
  int readCodeUnsafe(const unsigned char* source, int length, int& bitPos) const;

  // Writes entry's string, first byte first: the first byte; -k - 2 when the output was
  // full at entry k (resume there with continueExpandWord); -1 when it failed.
  int expandWord(int entry, COutStream& out);
  int continueExpandWord(int entry, int resume, COutStream& out);
  // Copies entry's string into dest while room lasts (the rest is dropped); room is
  // lowered by the bytes copied. The string's first byte.
  int expandWordUnsafe(int entry, unsigned char* dest, int& room);
  // Spells entry's string into the expansion buffer, which it ends; returns its start.
  int spell(int entry);
  const unsigned char* getSpelling() const { return m_poSpelling; }
  // The bits of code in sending order, the first in bit 0 of field; returns their count.
  int codeBits(int code, uint32_t& field) const;

 private:
  // Writes spelled bytes from index from on; results as expandWord.
  int writeSpelled(int entry, int from, COutStream& out);
  // The entry whose byte lies at index of entry's spelled string.
  int entryAt(int entry, int index) const;

  int m_nCapacity;
  int m_nInitialWidth;
  int m_nWidth;
  int m_nCount;
  bool m_bExpands;
  SLZWEntry* m_poEntries;
  // Strings are spelled here instead of by recursion, which would go thousands of
  // levels deep on small thread stacks.
  unsigned char* m_poSpelling;
};
