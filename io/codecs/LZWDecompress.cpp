#include "io/codecs/LZWDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/codecs/CodecHeap.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// A code is at most this many bits (entries below 8192 need 13).
const int kLZWCodeBitsMax = 13;
// Strings of up to this many bytes are copied as two 8-byte words.
const int kLZWShortCopy = 16;
// A previous position no string can follow.
const int64_t kLZWNoPosition = INT64_MIN / 2;

// The low 13 bits of each index in reverse order: a code's bits arrive highest first.
struct SLZWReverseTable {
  uint16_t anValue[1 << kLZWCodeBitsMax];
  constexpr SLZWReverseTable() : anValue() {
    for (int index = 0; index < (1 << kLZWCodeBitsMax); ++index) {
      int reversed = 0;
      for (int bit = 0; bit < kLZWCodeBitsMax; ++bit)
        if (index & (1 << bit)) reversed |= 1 << (kLZWCodeBitsMax - 1 - bit);
      anValue[index] = static_cast<uint16_t>(reversed);
    }
  }
};

constexpr SLZWReverseTable s_lzwReverse;

}  // namespace

// Up to 64 bits of the input, oldest in bit 0, over bytes read in place. Bits above count
// may hold the low bits of the next byte: loading it again puts the same bits there.
struct SLZWBitWindow {
  uint64_t nBits;
  int nCount;
  const unsigned char* poNext;
  const unsigned char* poEnd;
  int nLoaded;  // bytes taken from poNext's start

  void refill() {
    if (poEnd - poNext >= 8) {
      uint64_t word;
      std::memcpy(&word, poNext, 8);
      nBits |= word << nCount;
      int take = (63 - nCount) >> 3;
      poNext += take;
      nLoaded += take;
      nCount += take * 8;
      return;
    }
    while (nCount <= 56 && poNext < poEnd) {
      nBits |= static_cast<uint64_t>(*poNext++) << nCount;
      nCount += 8;
      ++nLoaded;
    }
  }

  void consume(int bits) {
    nBits >>= bits;
    nCount -= bits;
  }

  // Hands whole unused bytes back to the input, keeping only the bits of a byte in use.
  void giveBackWholeBytes() {
    int bytes = nCount >> 3;
    if (bytes > nLoaded) bytes = nLoaded;
    poNext -= bytes;
    nLoaded -= bytes;
    nCount -= bytes * 8;
    nBits &= (uint64_t(1) << nCount) - 1;
  }
};

// Where strings are decoded: base[0] is the output byte at position nOrigin, the oldest
// that can still be copied from; bytes up to nCapacity may be written past nLimit.
// Decoding also stops, after at least one code, once nWrite reaches nSoftLimit: the room
// the output stream has, so that no more input is taken than writing byte by byte takes.
struct SLZWOutputSpace {
  unsigned char* poBase;
  int64_t nOrigin;
  int nWrite;
  int nLimit;
  int nCapacity;
  int nSoftLimit;
};

CLZWDecompress::CLZWDecompress(int capacity, int initialWidth)
    : m_oDictionary(capacity, initialWidth, true), m_nPrevCode(-1), m_nPrevPosition(0), m_nTotal(0),
      m_nBitsUsed(0), m_pnStart(nullptr), m_pnLength(nullptr), m_poHistory(nullptr), m_nHistoryBase(0),
      m_nHistoryEnd(0), m_nFlushed(0) {}

CLZWDecompress::~CLZWDecompress() {
  codecFree(m_pnStart);
  codecFree(m_pnLength);
  codecFree(m_poHistory);
}

namespace {

// The places of value's one bits, highest first, into places; their count.
int lzwOnePlaces(uint32_t value, int* places) {
  int ones = 0;
  for (int bit = 31; bit >= 0; --bit)
    if (value & (1u << bit)) places[ones++] = bit;
  return ones;
}

// The bytes a fixed memory output still takes; no bound for other outputs.
int lzwOutputRoom(COutStream& out) {
  COutStreamMemory* memory = dynamic_cast<COutStreamMemory*>(&out);
  if (!memory || memory->isGrowable()) return INT_MAX;
  int room = memory->getCapacity() - memory->tell();
  return room > 0 ? room : 0;
}

// The history holds four dictionaries' worth of strings and keeps two when it slides.
int lzwHistorySize(int capacity) { return 4 * capacity; }

}  // namespace

void CLZWDecompress::start() {
  m_oDictionary.init();
  int capacity = m_oDictionary.getCapacity();
  if (!m_pnStart) m_pnStart = static_cast<int64_t*>(codecAlloc(capacity * static_cast<int>(sizeof(int64_t))));
  if (!m_pnLength) m_pnLength = static_cast<uint16_t*>(codecAlloc(capacity * static_cast<int>(sizeof(uint16_t))));
  if (!m_poHistory) m_poHistory = static_cast<unsigned char*>(codecAlloc(lzwHistorySize(capacity) + kLZWShortCopy));
  if (!m_pnStart || !m_pnLength || !m_poHistory) CODEC_GTFO("CLZWDictionary::init - out of memory");
  for (int j = 0; j < 256; ++j) m_pnLength[j] = 1;
  m_oBits.clear();
  m_nPrevCode = -1;
  m_nPrevPosition = kLZWNoPosition;
  m_nTotal = 0;
  m_nBitsUsed = 0;
  m_nHistoryBase = 0;
  m_nHistoryEnd = 0;
  m_nFlushed = 0;
}

bool CLZWDecompress::decodeCodes(SLZWBitWindow& window, SLZWOutputSpace& space, bool bTruncate) {
  // Everything the loop touches is held in locals: the strings it writes could otherwise
  // alias any member, and every member would be loaded again after each store.
  const SLZWEntry* entries = m_oDictionary.getEntries();
  int64_t* starts = m_pnStart;
  uint16_t* lengths = m_pnLength;
  unsigned char* base = space.poBase;
  const int64_t origin = space.nOrigin;
  const int limit = space.nLimit, capacity = space.nCapacity, softLimit = space.nSoftLimit;
  const int firstWrite = space.nWrite;
  int write = firstWrite;
  SLZWBitWindow bits = window;
  int prevCode = m_nPrevCode;
  int64_t prevPosition = m_nPrevPosition;
  uint32_t maximum = static_cast<uint32_t>(m_oDictionary.getCount() - 1);
  // The places of the maximum's ones, highest first: a code's first 0 stands at one of them.
  int onePlaces[32];
  int ones = lzwOnePlaces(maximum, onePlaces);
  bool bStoppedOnRoom = true;
  for (;;) {
    if (write >= softLimit && write > firstWrite) break;
    if (bits.nCount < 16) bits.refill();
    uint32_t count = static_cast<uint32_t>(m_oDictionary.getCount());
    if (count - 1 != maximum) {
      if (count - 1 == maximum + 1) {
        // One entry more: the lowest run of ones becomes a single one just above it.
        int run = __builtin_ctz(count - 1);
        ones -= run;
        onePlaces[ones++] = run;
      } else {
        ones = lzwOnePlaces(count - 1, onePlaces);
      }
      maximum = count - 1;
    }
    uint64_t inverted = ~bits.nBits;
    int leading = inverted ? __builtin_ctzll(inverted) : 64;
    int code, used;
    if (leading >= ones) {
      // Every bit sent matched the maximum's: the code is the maximum itself.
      code = static_cast<int>(maximum);
      used = ones;
    } else {
      // The first 0 sent stands at the (leading + 1)-th highest 1 of the maximum; the bits
      // below it follow, highest first.
      int place = onePlaces[leading];
      uint32_t low = static_cast<uint32_t>(bits.nBits >> (leading + 1)) & ((1u << place) - 1);
      code = static_cast<int>((maximum & ~((2u << place) - 1)) | (s_lzwReverse.anValue[low] >> (kLZWCodeBitsMax - place)));
      used = leading + 1 + place;
    }
    if (used > bits.nCount) {
      bStoppedOnRoom = false;
      break;
    }

    int length = lengths[code];
    unsigned char* dest = base + write;
    int64_t position = origin + write;
    if (write + length > limit) {
      if (!bTruncate) break;
      int room = limit - write;
      if (room > 0) {
        int from = m_oDictionary.spell(code);
        std::memcpy(dest, m_oDictionary.getSpelling() + from, room);
        write = limit;
      }
      bits.consume(used);
      break;
    }
    bits.consume(used);
    if (code < 256) {
      *dest = static_cast<unsigned char>(code);
    } else {
      int64_t start = starts[code];
      if (start >= origin && start + length <= position) {
        const unsigned char* source = base + (start - origin);
        if (length <= kLZWShortCopy && write + kLZWShortCopy <= capacity) {
          // The string ends at or before dest, so loading both words first is safe even
          // when the 16 bytes reach into dest.
          uint64_t first, second;
          std::memcpy(&first, source, 8);
          std::memcpy(&second, source + 8, 8);
          std::memcpy(dest, &first, 8);
          std::memcpy(dest + 8, &second, 8);
        } else {
          std::memcpy(dest, source, length);
        }
      } else {
        int k = code;
        for (int i = length - 1; i >= 0; --i) {
          dest[i] = static_cast<unsigned char>(entries[k].nValue);
          k = entries[k].nPrefix;
        }
      }
      starts[code] = position;
    }
    write += length;
    if (bTruncate && write == limit) break;
    // The previous string plus this one's first byte; it lies where the previous string
    // was written when this one followed it directly.
    if (prevCode >= 0) {
      int added = static_cast<int>(count);
      if (m_oDictionary.add(prevCode, *dest) == 1) {
        prevCode = -1;
        continue;
      }
      int prefixLength = lengths[prevCode];
      lengths[added] = static_cast<uint16_t>(prefixLength + 1);
      starts[added] = prevPosition + prefixLength == position ? prevPosition : -1;
    }
    prevCode = code;
    prevPosition = position;
  }
  window = bits;
  space.nWrite = write;
  m_nPrevCode = prevCode;
  m_nPrevPosition = prevPosition;
  return bStoppedOnRoom;
}

int CLZWDecompress::flushHistory(COutStream& out) {
  while (m_nFlushed < m_nHistoryEnd) {
    int written = out.write(m_poHistory + m_nFlushed, m_nHistoryEnd - m_nFlushed);
    if (written == -1 || written == 0) return kCodecFull;
    if (written < 0) return kCodecFailed;
    m_nFlushed += written;
  }
  return kCodecDone;
}

// Called with everything written out: when a longest string might not fit any more, the
// most recent half of the history moves to its start.
void CLZWDecompress::makeHistoryRoom() {
  int capacity = m_oDictionary.getCapacity();
  if (m_nHistoryEnd <= lzwHistorySize(capacity) - capacity) return;
  int keep = 2 * capacity;
  int drop = m_nHistoryEnd - keep;
  std::memmove(m_poHistory, m_poHistory + drop, keep);
  m_nHistoryBase += drop;
  m_nHistoryEnd = keep;
  m_nFlushed = keep;
}

// The block decoder writes into its callers' buffers, at output positions after the
// history's. When it ran since the last stream conversion, the history starts again at
// the present position; if bytes were still pending in it, no entry may point at the
// block decoder's output any more.
void CLZWDecompress::joinHistory() {
  if (m_nHistoryBase + m_nHistoryEnd == m_nTotal) return;
  if (m_nFlushed == m_nHistoryEnd) {
    m_nHistoryBase = m_nTotal;
    m_nHistoryEnd = 0;
    m_nFlushed = 0;
    return;
  }
  for (int j = 256; j < m_oDictionary.getCapacity(); ++j) m_pnStart[j] = -1;
  m_nPrevPosition = kLZWNoPosition;
  m_nTotal = m_nHistoryBase + m_nHistoryEnd;
}

int CLZWDecompress::convertFromMemory(CInStreamMemory& in, COutStream& out) {
  int capacity = m_oDictionary.getCapacity();
  for (;;) {
    int result = flushHistory(out);
    if (result != kCodecDone) return result;
    makeHistoryRoom();
    int available;
    const unsigned char* data = in.getDirect(available);
    SLZWBitWindow window{m_oBits.getHeldBits(), m_oBits.getCount(), data, data + available, 0};
    int room = lzwOutputRoom(out);
    int softLimit = room < lzwHistorySize(capacity) - m_nHistoryEnd ? m_nHistoryEnd + room : lzwHistorySize(capacity);
    SLZWOutputSpace space{m_poHistory, m_nHistoryBase, m_nHistoryEnd, lzwHistorySize(capacity),
                          lzwHistorySize(capacity) + kLZWShortCopy, softLimit};
    bool bOutOfRoom = decodeCodes(window, space, false);
    // Out of input, the window holds the bits of an unfinished code (all input taken, as
    // reading bit by bit takes it); out of room, the bytes not reached stay in the input.
    if (bOutOfRoom) window.giveBackWholeBytes();
    in.skipDirect(window.nLoaded);
    m_oBits.clear();
    m_oBits.giveBack(window.nCount, static_cast<uint32_t>(window.nBits));
    m_nHistoryEnd = space.nWrite;
    m_nTotal = m_nHistoryBase + m_nHistoryEnd;
    if (!bOutOfRoom) return flushHistory(out);
  }
}

int CLZWDecompress::convertFromStream(CInStream& in, COutStream& out) {
  int capacity = m_oDictionary.getCapacity();
  for (;;) {
    int result = flushHistory(out);
    if (result != kCodecDone) return result;
    makeHistoryRoom();
    int code = m_oDictionary.readCode(m_oBits, in);
    if (code == -1) return kCodecDone;
    if (code < -1) return kCodecFailed;
    // The code goes back in front of an empty input as whole bits: the window decodes it.
    uint32_t field = 0;
    int count = m_oDictionary.codeBits(code, field);
    SLZWBitWindow window{field, count, nullptr, nullptr, 0};
    SLZWOutputSpace space{m_poHistory, m_nHistoryBase, m_nHistoryEnd, lzwHistorySize(capacity),
                          lzwHistorySize(capacity) + kLZWShortCopy, INT_MAX};
    decodeCodes(window, space, false);
    m_nHistoryEnd = space.nWrite;
    m_nTotal = m_nHistoryBase + m_nHistoryEnd;
  }
}

int CLZWDecompress::convertData(CInStream& in, COutStream& out) {
  joinHistory();
  CInStreamMemory* memory = dynamic_cast<CInStreamMemory*>(&in);
  return memory ? convertFromMemory(*memory, out) : convertFromStream(in, out);
}

int CLZWDecompress::end(COutStream& out) {
  int result = flushHistory(out);
  if (result != kCodecDone) return result;
  return m_oBits.getCount() >= 8 ? kCodecFailed : kCodecDone;
}

int CLZWDecompress::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  const unsigned char* bytes = static_cast<const unsigned char*>(source);
  SLZWBitWindow window{0, 0, bytes, bytes + (length > 0 ? length : 0), 0};
  if (m_nBitsUsed > 0 && length > 0) {
    window.nBits = static_cast<uint64_t>(bytes[0] >> m_nBitsUsed);
    window.nCount = 8 - m_nBitsUsed;
    window.poNext = bytes + 1;
    window.nLoaded = 1;
  }
  if (m_nTotal < m_nHistoryBase + m_nHistoryEnd) m_nTotal = m_nHistoryBase + m_nHistoryEnd;
  SLZWOutputSpace space{static_cast<unsigned char*>(dest), m_nTotal, 0, room, room, INT_MAX};
  int result;
  int bitPos;
  if (decodeCodes(window, space, true)) {
    result = kCodecFull;
    bitPos = window.nLoaded * 8 - window.nCount;
  } else {
    result = kCodecDone;
    bitPos = length * 8;
  }
  room -= space.nWrite;
  m_nTotal += space.nWrite;
  if (room < 0) CODEC_GTFO("CLZWDecompress::convertBufferToBuffer decompressed %d too many bytes", -room);
  length -= bitPos >> 3;
  m_nBitsUsed = bitPos & 7;
  return result;
}
