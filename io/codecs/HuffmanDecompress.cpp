/*
 * Walks a bit stream down an adaptive tree, one bit per level, and gives a byte at each leaf
 * reached, after which takeLeaf updates the tree as the encoder did. Three loops share this state:
 * decodeInPlace for memory streams, the bit loop in convertData for other streams and for what
 * decodeInPlace leaves over, and convertBufferToBuffer for blocks. A streamed descent may stop at
 * any bit, since position and bit count outlast the call. start also clears the symbol limit, so a
 * limit is set after it.
 */
#include "io/codecs/HuffmanDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"

#include <climits>

#include <cstring>

CHuffmanDecompress::CHuffmanDecompress()
    : m_nPosition(kHuffmanRoot), m_nPendingByte(-1), m_nSymbolLimit(-1), m_nBitsInCode(0), m_bZeroCode(true),
      m_bPendingTentative(false), m_nTentative(0), m_abSeen() {
  clearTree();
}

void CHuffmanDecompress::start() {
  m_oBits.clear();
  clearTree();
  std::memset(m_abSeen, 0, sizeof m_abSeen);
  m_nPosition = kHuffmanRoot;
  m_nPendingByte = -1;
  m_nSymbolLimit = -1;
  m_nBitsInCode = 0;
  m_bZeroCode = true;
  m_bPendingTentative = false;
  m_nTentative = 0;
}

void CHuffmanDecompress::setValNode(unsigned char byte, unsigned short position) { m_abSeen[byte] = true; }

bool CHuffmanDecompress::takeLeaf(int newByte, uint32_t heldBits) {
  // Weight 0 marks the escape leaf. In an empty tree that is the root itself, so the first byte
  // arrives as 8 plain bits with no code before them.
  if (node(m_nPosition).nWeight == 0) {
    if (newByte < 0 || m_abSeen[newByte]) return false;
    m_nPosition = add(static_cast<unsigned char>(newByte));
    if (m_nPosition == 0) return false;
  }
  // Read before increment, which may swap this position's byte with another leaf's.
  m_nPendingByte = node(m_nPosition).nChildOrByte & 0xFF;
  // Only zero bits may follow filler in its byte: the held bits are that byte's rest.
  m_bPendingTentative = newByte < 0 && m_bZeroCode && m_nBitsInCode > 0 && heldBits == 0;
  increment(m_nPosition);
  m_nPosition = kHuffmanRoot;
  m_nBitsInCode = 0;
  m_bZeroCode = true;
  return true;
}

int CHuffmanDecompress::writePending(COutStream& out) {
  if (m_nSymbolLimit == 0 || m_nPendingByte < 0) return kCodecDone;
  int result = out.putChar(static_cast<unsigned char>(m_nPendingByte));
  // The byte stays pending; its tree update is already done, so a later call has only to write it.
  if (result == -1) return kCodecFull;
  if (result != 0) return kCodecFailed;
  m_nPendingByte = -1;
  // One byte that is surely data ends the run, as only an unbroken series at the end of the output
  // can be filler.
  m_nTentative = m_bPendingTentative ? m_nTentative + 1 : 0;
  m_bPendingTentative = false;
  if (m_nSymbolLimit > 0) --m_nSymbolLimit;
  return kCodecDone;
}

namespace {

const int kHuffmanChunk = 4096;

}  // namespace

int CHuffmanDecompress::decodeInPlace(CInStreamMemory& in, COutStreamMemory& out) {
  int available;
  const unsigned char* data = in.getDirect(available);
  // A call that starts with a byte pending or many bits held is left to the loop in convertData.
  // The window then never exceeds 24 bits, as a byte is added only when fewer than 8 are held.
  if (!data || m_nPendingByte >= 0 || m_oBits.getCount() > 24) return kCodecDone;
  const unsigned char* next = data;
  const unsigned char* const last = data + available;
  // The window takes input a byte at a time, when a read needs it, as CBitStream does:
  // the held bits are then the unused rest of the last byte read, which filler needs.
  uint64_t bits = m_oBits.getHeldBits();
  int count = m_oBits.getCount();
  long long room = out.isGrowable() ? LLONG_MAX : static_cast<long long>(out.getCapacity()) - out.tell();
  unsigned char chunk[kHuffmanChunk];
  int result = kCodecDone;
  bool bInput = true;
  while (bInput && result == kCodecDone && room > 0 && m_nSymbolLimit != 0) {
    int gathered = 0;
    while (gathered < kHuffmanChunk && room > 0 && m_nSymbolLimit != 0) {
      if (isLeaf(m_nPosition)) {
        int newByte = -1;
        if (node(m_nPosition).nWeight == 0) {
          if (count < 8) {
            if (next == last) {
              bInput = false;
              break;
            }
            // The new byte goes above the held bits: with 3 held the window grows to 11, 8 make
            // the literal and 3 stay.
            bits |= static_cast<uint64_t>(*next++) << count;
            count += 8;
            m_nTentative = 0;
          }
          newByte = static_cast<int>(bits & 0xFF);
          bits >>= 8;
          count -= 8;
        }
        if (!takeLeaf(newByte, static_cast<uint32_t>(bits))) {
          result = kCodecFailed;
          break;
        }
        chunk[gathered++] = static_cast<unsigned char>(m_nPendingByte);
        m_nPendingByte = -1;
        m_nTentative = m_bPendingTentative ? m_nTentative + 1 : 0;
        m_bPendingTentative = false;
        if (m_nSymbolLimit > 0) --m_nSymbolLimit;
        --room;
        continue;
      }
      // The descent to a leaf, on locals: the bits of one code.
      unsigned short position = m_nPosition;
      int bitsInCode = m_nBitsInCode;
      bool bZeroCode = m_bZeroCode;
      do {
        if (count == 0) {
          if (next == last) {
            bInput = false;
            break;
          }
          bits = *next++;
          count = 8;
          // What was written before this byte was data; a code begun before it is not filler.
          m_nTentative = 0;
          if (bitsInCode > 0) bZeroCode = false;
        }
        unsigned int bit = static_cast<unsigned int>(bits & 1);
        bits >>= 1;
        --count;
        if (bit) bZeroCode = false;
        ++bitsInCode;
        // Bit 1 leads to the stored child and bit 0 to the position below it. After the first byte
        // the root stores 510, so 1 gives that byte's leaf at 510 and 0 the escape leaf at 509.
        position = static_cast<unsigned short>(node(position).nChildOrByte - 1 + bit);
        if (position == 0 || position > kHuffmanRoot) {
          result = kCodecFailed;
          break;
        }
      } while (!isLeaf(position));
      // Saved even when the input ran out in mid-code, so the descent goes on from this node.
      m_nPosition = position;
      m_nBitsInCode = bitsInCode;
      m_bZeroCode = bZeroCode;
      if (!bInput || result != kCodecDone) break;
    }
    // A fixed output has the room counted; a growable one fails only when memory does.
    if (gathered > 0 && out.write(chunk, gathered) != gathered) result = kCodecFailed;
  }
  // The stream learns how many bytes were taken and the unused bits go back to m_oBits, so the
  // loop in convertData goes on at the very next bit.
  in.skipDirect(static_cast<int>(next - data));
  m_oBits.clear();
  m_oBits.giveBack(count, static_cast<uint32_t>(bits));
  return result;
}

int CHuffmanDecompress::convertData(CInStream& in, COutStream& out) {
  CInStreamMemory* memoryIn = dynamic_cast<CInStreamMemory*>(&in);
  COutStreamMemory* memoryOut = memoryIn ? dynamic_cast<COutStreamMemory*>(&out) : nullptr;
  // A full output is not reported here: if the input holds one more byte, the loop below decodes
  // it, finds no space and returns kCodecFull with that byte pending.
  if (memoryOut && decodeInPlace(*memoryIn, *memoryOut) != kCodecDone) return kCodecFailed;
  while (m_nSymbolLimit != 0) {
    int result = writePending(out);
    if (result != kCodecDone) return result;
    // The write may have used up the limit; leaving now keeps bits past the last byte from being
    // read.
    if (m_nSymbolLimit == 0) break;
    if (isLeaf(m_nPosition)) {
      int newByte = -1;
      if (node(m_nPosition).nWeight == 0) {
        bool bNewInput = m_oBits.getCount() < 8;
        newByte = m_oBits.get(8, in);
        if (newByte == -1) return kCodecDone;
        if (newByte < 0) return kCodecFailed;
        if (bNewInput) m_nTentative = 0;
      }
      if (!takeLeaf(newByte, m_oBits.getHeldBits())) return kCodecFailed;
      continue;
    }
    bool bNewInput = m_oBits.getCount() == 0;
    int bit = m_oBits.get(1, in);
    if (bit == -1) return kCodecDone;
    if (bit < 0) return kCodecFailed;
    if (bNewInput) {
      // What was written before this byte was data; a code begun before it is not filler.
      m_nTentative = 0;
      if (m_nBitsInCode > 0) m_bZeroCode = false;
    }
    if (bit) m_bZeroCode = false;
    ++m_nBitsInCode;
    unsigned short child = node(m_nPosition).nChildOrByte;
    m_nPosition = static_cast<unsigned short>(bit ? child : child - 1);
    if (m_nPosition == 0 || m_nPosition > kHuffmanRoot) return kCodecFailed;
  }
  return kCodecDone;
}

int CHuffmanDecompress::end(COutStream& out) {
  int result = writePending(out);
  if (result != kCodecDone) return result;
  if (m_nSymbolLimit == 0) return kCodecDone;
  // With 5 bits of a code read, 2 held bits still pass as filler, but 3 make it 8 and fail.
  return m_nBitsInCode + m_oBits.getCount() >= 8 ? kCodecFailed : kCodecDone;
}

int CHuffmanDecompress::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  const unsigned char* bytes = static_cast<const unsigned char*>(source);
  unsigned char* output = static_cast<unsigned char*>(dest);
  int usable = m_nSymbolLimit >= 0 && m_nSymbolLimit < room ? m_nSymbolLimit : room;
  int written = 0;
  int bitPos = 0;
  int totalBits = length * 8;
  int result;
  for (;;) {
    if (isLeaf(m_nPosition)) {
      // Room is tested only at a leaf, so after the last byte that fits, the next code is still
      // read down to its leaf. From the second byte on, kCodecFull thus means that another code
      // was completed, while filler that completes none runs out of bits and gives kCodecDone.
      if (written == usable) {
        result = kCodecFull;
        break;
      }
      int newByte = -1;
      if (node(m_nPosition).nWeight == 0) {
        if (bitPos + 8 > totalBits) {
          result = kCodecDone;
          break;
        }
        newByte = 0;
        for (int bit = 0; bit < 8; ++bit, ++bitPos) newByte |= ((bytes[bitPos >> 3] >> (bitPos & 7)) & 1) << bit;
      }
      if (!takeLeaf(newByte, 0)) {
        result = kCodecFailed;
        break;
      }
      output[written++] = static_cast<unsigned char>(m_nPendingByte);
      m_nPendingByte = -1;
      m_bPendingTentative = false;
      if (m_nSymbolLimit > 0) --m_nSymbolLimit;
      continue;
    }
    if (bitPos >= totalBits) {
      result = kCodecDone;
      break;
    }
    int bit = (bytes[bitPos >> 3] >> (bitPos & 7)) & 1;
    ++bitPos;
    unsigned short child = node(m_nPosition).nChildOrByte;
    m_nPosition = static_cast<unsigned short>(bit ? child : child - 1);
    if (m_nPosition == 0 || m_nPosition > kHuffmanRoot) {
      result = kCodecFailed;
      break;
    }
  }
  room -= written;
  if (room < 0) CODEC_GTFO("CHuffmanDecompress::convertBufferToBuffer decompressed %d too many bytes", -room);
  // Only bytes used to their last bit come off: stopping at bit 13 takes off 1.
  length -= bitPos >> 3;
  return result;
}
