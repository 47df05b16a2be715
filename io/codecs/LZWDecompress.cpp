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
// Codes are parsed in the fast way while fewer than this many of the maximum's ones lead.
const int kLZWFastLeading = 7;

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

// Every byte value at its own index, with room to load 16 bytes from any of them.
struct SLZWByteTable {
  unsigned char anValue[256 + kLZWShortCopy];
  constexpr SLZWByteTable() : anValue() {
    for (int j = 0; j < 256; ++j) anValue[j] = static_cast<unsigned char>(j);
  }
};

constexpr SLZWByteTable s_lzwBytes;

// For each count (maximum code count - 1), how many bits a code takes after k leading
// ones that matched the maximum's (byte k, k below 7), and in byte 7 min(ones, 7). A code
// whose first 0 comes at the maximum's k-th highest one p takes k + 1 + p bits; when every
// one matched, the code is the maximum and takes as many bits as the maximum has ones.
// Its length thus depends on its value, so each code's bits start where the previous
// code's length says: one table load and shift per code keep that chain short.
struct SLZWParseTable {
  uint64_t anCount[kLZWMaxCapacity + 1];
  SLZWParseTable() : anCount() {
    for (int count = 1; count <= kLZWMaxCapacity; ++count) {
      uint32_t maximum = static_cast<uint32_t>(count - 1);
      int places[32];
      int ones = 0;
      for (int bit = 31; bit >= 0; --bit)
        if (maximum & (1u << bit)) places[ones++] = bit;
      uint64_t packed = 0;
      for (int k = 0; k < kLZWFastLeading; ++k) {
        uint64_t used = k < ones ? static_cast<uint64_t>(k + 1 + places[k]) : static_cast<uint64_t>(ones);
        packed |= used << (8 * k);
      }
      packed |= static_cast<uint64_t>(ones < kLZWFastLeading ? ones : kLZWFastLeading) << 56;
      anCount[count] = packed;
    }
  }
};

const SLZWParseTable& lzwParseTable() {
  static const SLZWParseTable s_table;
  return s_table;
}

// The next code by the format's definition, from bits oldest first; used is set to the
// bits it takes. For codes that start with many of the maximum's ones.
int lzwParseCodeSlowly(uint64_t bits, uint32_t maximum, int& used) {
  bool bTight = true;
  int code = 0, count = 0;
  for (int bit = 31 - __builtin_clz(maximum | 1); bit >= 0; --bit) {
    if (bTight && !((maximum >> bit) & 1)) continue;
    int codeBit = static_cast<int>((bits >> count++) & 1);
    code |= codeBit << bit;
    if (!codeBit) bTight = false;
  }
  used = count;
  return code;
}

// Tops the inverted bit window up to at least 56 bits from 8 readable bytes at next;
// returns the whole bytes taken.
inline int lzwFillWord(uint64_t& inverted, int& held, const unsigned char* next) {
  uint64_t word;
  std::memcpy(&word, next, 8);
  inverted |= ~word << held;
  int take = (63 - held) >> 3;
  held += take * 8;
  return take;
}

uint64_t lzwLowBits(int count) { return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }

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

namespace {

// The state of the decoding loop that a run of codes changes.
struct SLZWRun {
  uint64_t nInverted;     // input bits, inverted, oldest in bit 0
  int nHeld;              // of those, the bits that are valid
  const unsigned char* poNext;
  int nLoaded;
  int nWrite;
  int nCount;             // the dictionary's count
  int nPrevCode;          // at least 0 in a run
  int nPrevLength;
  int64_t nPrevStart;     // where the entry added next lies; below the origin when nowhere
};

// Decodes codes for as long as nothing out of the ordinary happens: at least 8 input
// bytes left at every fill of the bit window, codes that start with few of the maximum's
// ones, strings that fit below limit and whose last place is still kept, a count below
// capacity, and no write reaching softLimit. It stops before the first code that needs
// more (which the caller's general step then decodes) or after the write reaching
// softLimit. Needs room for 16 bytes past limit and codes of at most 13 bits.
//
// Lengths and places are kept apart: a length never depends on where anything was
// written, so the chain from one code's length to the next code's output position never
// passes through a store and load of a place.
void lzwDecodeRun(SLZWRun& run, const uint64_t* parseTable, SLZWEntry* entries, int64_t* starts, uint16_t* lengths,
                  unsigned char* base, int64_t origin, int limit, int softLimit, int capacity,
                  const unsigned char* inputEnd) {
  uint64_t inverted = run.nInverted;
  int held = run.nHeld;
  const unsigned char* next = run.poNext;
  int write = run.nWrite;
  int count = run.nCount;
  int prevCode = run.nPrevCode;
  int prevLength = run.nPrevLength;
  int64_t prevStart = run.nPrevStart;
  const unsigned char* const firstNext = next;
  uint64_t parse = parseTable[count];
  uint64_t clamp = uint64_t(1) << (parse >> 56);
  // Four codes of at most 13 bits fit the 56 bits a fill leaves at least.
  int untilFill = 0;
  for (;;) {
    if (--untilFill < 0) {
      if (inputEnd - next < 8) break;
      next += lzwFillWord(inverted, held, next);
      untilFill = 3;
    }
    if (count >= capacity) break;
    int leading = __builtin_ctzll(inverted | clamp);
    if (leading >= kLZWFastLeading) break;
    int used = static_cast<int>((parse >> (8 * leading)) & 0xFF);
    int replaced = used - leading;
    uint32_t maximum = static_cast<uint32_t>(count - 1);
    uint32_t low = static_cast<uint32_t>(~inverted >> (leading + 1)) & ((1u << kLZWCodeBitsMax) - 1);
    int code = static_cast<int>(((maximum >> replaced) << replaced) | (s_lzwReverse.anValue[low] >> (kLZWCodeBitsMax + 1 - replaced)));
    int length = lengths[code];
    int64_t start = starts[code];
    if (write + length > limit || (start < origin && code >= 256)) break;
    inverted >>= used;
    held -= used;
    // Single bytes come from the constant table: their last place is often among the
    // bytes just stored, and a load that spans several stores in flight waits for them
    // all. Longer strings end at or before dest, so loading a whole word before storing
    // it is safe even when the word reaches into dest: only bytes past the string's end
    // come from there, and later strings overwrite them.
    const unsigned char* from = code < 256 ? s_lzwBytes.anValue + code : base + (start - origin);
    unsigned char* dest = base + write;
    uint64_t first, second;
    std::memcpy(&first, from, 8);
    std::memcpy(&second, from + 8, 8);
    std::memcpy(dest, &first, 8);
    std::memcpy(dest + 8, &second, 8);
    for (int i = kLZWShortCopy; i < length; i += kLZWShortCopy) {
      uint64_t a, b;
      std::memcpy(&a, from + i, 8);
      std::memcpy(&b, from + i + 8, 8);
      std::memcpy(dest + i, &a, 8);
      std::memcpy(dest + i + 8, &b, 8);
    }
    int64_t position = origin + write;
    starts[code] = position;
    entries[count] = SLZWEntry{static_cast<int16_t>(first & 0xFF), static_cast<int16_t>(prevCode), -1, -1};
    starts[count] = prevStart;
    lengths[count] = static_cast<uint16_t>(prevLength + 1);
    ++count;
    parse = parseTable[count];
    clamp = uint64_t(1) << (parse >> 56);
    prevCode = code;
    prevLength = length;
    prevStart = position;
    write += length;
    if (write >= softLimit) break;
  }
  run.nInverted = inverted;
  run.nHeld = held;
  run.poNext = next;
  run.nLoaded += static_cast<int>(next - firstNext);
  run.nWrite = write;
  run.nCount = count;
  run.nPrevCode = prevCode;
  run.nPrevLength = prevLength;
  run.nPrevStart = prevStart;
}

}  // namespace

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
  const uint64_t* parseTable = lzwParseTable().anCount;
  SLZWEntry* entries = m_oDictionary.getEntries();
  int64_t* starts = m_pnStart;
  uint16_t* lengths = m_pnLength;
  unsigned char* base = space.poBase;
  const int64_t origin = space.nOrigin;
  const int limit = space.nLimit, capacity = space.nCapacity, softLimit = space.nSoftLimit;
  const int dictionaryCapacity = m_oDictionary.getCapacity();
  const bool bFastParse = dictionaryCapacity <= (1 << kLZWCodeBitsMax);
  const bool bRuns = !bTruncate && capacity >= limit + kLZWShortCopy && bFastParse;
  const int firstWrite = space.nWrite;
  int write = firstWrite;
  // The input bits are held inverted, so that the count of leading ones is a count of
  // trailing zeros; bits above the count are zero or the inverted bits of the next bytes.
  uint64_t inverted = ~window.nBits & lzwLowBits(window.nCount);
  int held = window.nCount;
  const unsigned char* next = window.poNext;
  const unsigned char* const inputEnd = window.poEnd;
  int loaded = window.nLoaded;
  int count = m_oDictionary.getCount();
  int prevCode = m_nPrevCode;
  int64_t prevPosition = m_nPrevPosition;
  // The entry added next is the previous string plus one byte, where the previous string
  // was written, unless this call's output does not follow it directly.
  int prevLength = prevCode >= 0 ? lengths[prevCode] : 0;
  int64_t prevStart = prevCode >= 0 && prevPosition + prevLength == origin + write ? prevPosition : -1;
  bool bStoppedOnRoom = true;
  for (;;) {
    if (write >= softLimit && write > firstWrite) break;
    if (bRuns && prevCode >= 0) {
      SLZWRun run{inverted, held, next, loaded, write, count, prevCode, prevLength, prevStart};
      lzwDecodeRun(run, parseTable, entries, starts, lengths, base, origin, limit, softLimit, dictionaryCapacity, inputEnd);
      if (run.nWrite != write) {
        inverted = run.nInverted;
        held = run.nHeld;
        next = run.poNext;
        loaded = run.nLoaded;
        write = run.nWrite;
        count = run.nCount;
        prevCode = run.nPrevCode;
        prevLength = run.nPrevLength;
        prevStart = run.nPrevStart;
        prevPosition = prevStart;
        if (write >= softLimit) break;
      }
    }
    if (held < 2 * kLZWCodeBitsMax + 4) {
      if (inputEnd - next >= 8) {
        int take = lzwFillWord(inverted, held, next);
        next += take;
        loaded += take;
      } else {
        while (held <= 56 && next < inputEnd) {
          inverted |= static_cast<uint64_t>(static_cast<unsigned char>(~*next++)) << held;
          held += 8;
          ++loaded;
        }
      }
    }
    const uint32_t maximum = static_cast<uint32_t>(count - 1);
    uint64_t parse = parseTable[count];
    int leading = __builtin_ctzll(inverted | (uint64_t(1) << (parse >> 56)));
    int used;
    int code;
    if (leading < kLZWFastLeading && bFastParse) {
      // The code's bit at the first 0's place is 0, the bits above it the maximum's, and
      // those below it come next, highest first.
      used = static_cast<int>((parse >> (8 * leading)) & 0xFF);
      int replaced = used - leading;
      uint32_t low = static_cast<uint32_t>(~inverted >> (leading + 1)) & ((1u << kLZWCodeBitsMax) - 1);
      code = static_cast<int>(((maximum >> replaced) << replaced) | (s_lzwReverse.anValue[low] >> (kLZWCodeBitsMax + 1 - replaced)));
    } else {
      code = lzwParseCodeSlowly(~inverted, maximum, used);
    }
    if (used > held) {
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
      inverted >>= used;
      held -= used;
      break;
    }
    inverted >>= used;
    held -= used;
    int64_t start = starts[code];
    if (code < 256) {
      *dest = static_cast<unsigned char>(code);
    } else if (start >= origin) {
      // The string ends at or before dest: it was written before.
      std::memcpy(dest, base + (start - origin), length);
    } else {
      // Its last place has left the output kept: spelled from the links.
      int k = code;
      for (int i = length - 1; i >= 0; --i) {
        dest[i] = static_cast<unsigned char>(entries[k].nValue);
        k = entries[k].nPrefix;
      }
    }
    // Where the string was last written, so that its place stays in the output kept.
    starts[code] = position;
    write += length;
    if (bTruncate && write == limit) break;
    // The previous string plus this one's first byte.
    if (prevCode >= 0) {
      if (count >= dictionaryCapacity) {
        m_oDictionary.reset();
        count = m_oDictionary.getCount();
        prevCode = -1;
        continue;
      }
      entries[count] = SLZWEntry{static_cast<int16_t>(*dest), static_cast<int16_t>(prevCode), -1, -1};
      starts[count] = prevStart;
      lengths[count] = static_cast<uint16_t>(prevLength + 1);
      ++count;
    }
    prevCode = code;
    prevLength = length;
    prevStart = position;
    prevPosition = position;
  }
  m_oDictionary.setCount(count);
  window.nBits = ~inverted & lzwLowBits(held);
  window.nCount = held;
  window.poNext = next;
  window.nLoaded = loaded;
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
