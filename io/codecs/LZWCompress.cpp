/*
 * Grows the current string while the dictionary has a child for the next byte, and marks its code
 * as waiting when there is none. The next turn of the loop, or end, writes that code, so after a
 * full output a later call carries on from the members. start must come first, since it sets up
 * the dictionary.
 */
#include "io/codecs/LZWCompress.h"

#include "io/InStream.h"
#include "io/OutStream.h"

CLZWCompress::CLZWCompress(int capacity, int initialWidth, int symbolMask)
    : m_oDictionary(capacity, initialWidth, false), m_nSymbolMask(symbolMask), m_nFirstByte(-1),
      m_nCurrent(-1), m_bCodeWaiting(false), m_nPrevCode(-1), m_nPendingByte(-1) {}

void CLZWCompress::start() {
  m_oDictionary.init();
  m_oBits.clear();
  m_nFirstByte = -1;
  m_nCurrent = -1;
  m_bCodeWaiting = false;
  m_nPrevCode = -1;
  m_nPendingByte = -1;
}

int CLZWCompress::writeWaitingCode(COutStream& out) {
  int result = m_oDictionary.writeCode(m_nCurrent, m_oBits, out);
  // Nothing was taken: the code stays waiting and the next call writes it again.
  if (result == -1) return kCodecFull;
  if (result == -3) return kCodecFailed;
  m_bCodeWaiting = false;
  // For input ABA, writing A adds nothing; writing B then adds AB, the previous code plus B's
  // first byte.
  if (m_nPrevCode >= 0 && m_oDictionary.add(m_nPrevCode, m_nFirstByte) == 1) m_nPrevCode = -1;
  else m_nPrevCode = m_nCurrent;
  m_nCurrent = m_nPendingByte;
  m_nFirstByte = m_nPendingByte;
  return result == -2 ? kCodecFull : kCodecDone;
}

int CLZWCompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    if (m_bCodeWaiting) {
      int result = writeWaitingCode(out);
      if (result != kCodecDone) return result;
    }
    int c = in.getChar();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    c &= m_nSymbolMask;
    if (m_nCurrent < 0) {
      m_nCurrent = c;
      m_nFirstByte = c;
      continue;
    }
    int child = m_oDictionary.findChild(m_nCurrent, c);
    if (child >= 0) {
      m_nCurrent = child;
    } else {
      m_bCodeWaiting = true;
      m_nPendingByte = c;
    }
  }
}

int CLZWCompress::end(COutStream& out) {
  if (m_bCodeWaiting) {
    int result = writeWaitingCode(out);
    if (result != kCodecDone) return result;
  }
  if (m_nCurrent >= 0) {
    int result = m_oDictionary.writeCode(m_nCurrent, m_oBits, out);
    if (result == -1) return kCodecFull;
    if (result == -3) return kCodecFailed;
    // Cleared before reporting a full output, so a repeated end only flushes.
    m_nCurrent = -1;
    if (result == -2) return kCodecFull;
  }
  return m_oBits.flush(out);
}
