/*
 * Codes each byte with a tree that adapts after it, so frequent bytes get shorter codes.
 * convertData stores a byte's code as pending, updates the tree and only then writes, which lets
 * it stop at a full output and go on in the next call. end writes what is pending, fills the last
 * byte and flushes; after a full output it is called again.
 */
#include "io/codecs/HuffmanCompress.h"

#include "io/InStream.h"
#include "io/OutStream.h"

#include <cstring>

CHuffmanCompress::CHuffmanCompress()
    : m_nPendingCode(0), m_nPendingLength(0), m_nPendingLiteral(-1), m_bFilled(false), m_anPosition() {
  clearTree();
}

void CHuffmanCompress::start() {
  m_oBits.clear();
  m_nPendingCode = 0;
  m_nPendingLength = 0;
  // Positions left from earlier data would point into the emptied tree, so both are cleared
  // together.
  std::memset(m_anPosition, 0, sizeof m_anPosition);
  clearTree();
  m_nPendingLiteral = -1;
  m_bFilled = false;
}

void CHuffmanCompress::setValNode(unsigned char byte, unsigned short position) { m_anPosition[byte] = position; }

int CHuffmanCompress::outputCode(COutStream& out) {
  if (m_nPendingLength > 0) {
    int result = m_oBits.put(m_nPendingLength, m_nPendingCode, out);
    if (result == -1) return kCodecFull;
    if (result == -3) return kCodecFailed;
    m_nPendingLength = 0;
    // Here the bits were taken although the output is full, so the length is cleared first or the
    // code would be sent twice.
    if (result == -2) return kCodecFull;
  }
  if (m_nPendingLiteral >= 0) {
    int result = m_oBits.put(8, static_cast<uint32_t>(m_nPendingLiteral), out);
    if (result == -1) return kCodecFull;
    if (result == -3) return kCodecFailed;
    m_nPendingLiteral = -1;
    if (result == -2) return kCodecFull;
  }
  return kCodecDone;
}

int CHuffmanCompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int result = outputCode(out);
    if (result != kCodecDone) return result;
    int c = in.getChar();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    unsigned short position = m_anPosition[c];
    bool bNew = position == 0;
    if (bNew) {
      position = m_nEscape;
      m_nPendingLiteral = c;
    }
    // Taken before add and increment, as the decoder still has the old tree when it reads this
    // code. For the very first byte the escape leaf is the root, so the code has no bits and just
    // the literal is sent.
    if (!getCode(position, m_nPendingCode, m_nPendingLength)) return kCodecFailed;
    if (bNew) {
      position = add(static_cast<unsigned char>(c));
      if (position == 0) return kCodecFailed;
    }
    increment(position);
  }
}

uint32_t CHuffmanCompress::fillerBits(int count) const {
  unsigned short position = m_nEscape;
  if (position == 0) {
    // Every byte has a leaf: 256 leaves put one at depth 8 or more, longer than any filler.
    unsigned short depth = 0;
    for (unsigned short at = 1; at < kHuffmanRoot; ++at) {
      unsigned int code;
      unsigned short length;
      if (isLeaf(at) && getCode(at, code, length) && length > depth) {
        depth = length;
        position = at;
      }
    }
  }
  unsigned int code = 0;
  unsigned short length = 0;
  if (position != 0) getCode(position, code, length);
  // Past the escape code come a literal's first bits, zero here: never all 8 of them.
  return code & ((1u << count) - 1);
}

int CHuffmanCompress::end(COutStream& out) {
  int result = outputCode(out);
  if (result != kCodecDone) return result;
  // When the flush meets a full output, end runs again; the flag keeps the filler from being added
  // twice.
  if (!m_bFilled) {
    result = m_oBits.drain(out);
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
    int count = (8 - m_oBits.getCount() % 8) % 8;
    if (count > 0) {
      result = m_oBits.put(count, fillerBits(count), out);
      if (result == -3) return kCodecFailed;
    }
    m_bFilled = true;
  }
  result = m_oBits.flush(out);
  if (result == kCodecDone) m_bFilled = false;
  return result;
}
