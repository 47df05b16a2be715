/*
 * Packs and unpacks bit fields by way of a 64-bit store whose valid bits sit at the low end, with
 * zeros above them. get tops the store up a byte at a time and takes from the bottom; put adds on
 * top and lets drain write the whole bytes.
 */
#include "io/codecs/BitStream.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/Codec.h"

namespace {

uint64_t lowMask(int nBits) { return (uint64_t(1) << nBits) - 1; }

// Fields that would no longer fit beside held bits; see put.
const int kHeldLimit = 32;

}  // namespace

int CBitStream::get(int nBits, CInStream& in) {
  if (nBits < 1 || nBits > 24) CODEC_GTFO("CBitStream::get - bad field width %d", nBits);
  while (m_nCount < nBits) {
    int c = in.getChar();
    if (c < 0) return c;
    m_nBits |= uint64_t(c) << m_nCount;
    m_nCount += 8;
  }
  // With 0x41 read into an empty store, a 6-bit field gives 1 and leaves two bits, also of value
  // 1.
  int value = static_cast<int>(m_nBits & lowMask(nBits));
  m_nBits >>= nBits;
  m_nCount -= nBits;
  return value;
}

void CBitStream::giveBack(int nBits, uint32_t value) {
  if (nBits <= 0) return;
  m_nBits = (m_nBits << nBits) | (value & lowMask(nBits));
  m_nCount += nBits;
}

int CBitStream::drain(COutStream& out) {
  while (m_nCount >= 8) {
    int result = out.putChar(static_cast<unsigned char>(m_nBits & 0xFF));
    if (result == -1) return -1;
    if (result != 0) return -3;
    m_nBits >>= 8;
    m_nCount -= 8;
  }
  return 0;
}

int CBitStream::put(int nBits, uint32_t value, COutStream& out) {
  if (nBits < 1 || nBits > 32) CODEC_GTFO("CBitStream::put - bad field width %d", nBits);
  int result = drain(out);
  if (result == -3) return -3;
  // With the output full, a 6-bit field still fits beside 12 held bits but is refused beside 26,
  // as the sum reaches 32.
  if (result == -1 && m_nCount + nBits >= kHeldLimit) return -1;
  m_nBits |= (uint64_t(value) & lowMask(nBits)) << m_nCount;
  m_nCount += nBits;
  result = drain(out);
  if (result == -3) return -3;
  return result == -1 ? -2 : 0;
}

int CBitStream::flush(COutStream& out) {
  int result = drain(out);
  if (result == -1) return kCodecFull;
  if (result == -3) return kCodecFailed;
  if (m_nCount > 0) {
    // If the output is full here the bits stay held, so flush can be called again.
    result = out.putChar(static_cast<unsigned char>(m_nBits & 0xFF));
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
  }
  clear();
  return kCodecDone;
}
