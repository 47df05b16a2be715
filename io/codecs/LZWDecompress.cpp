#include "io/codecs/LZWDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"

CLZWDecompress::CLZWDecompress(int capacity, int initialWidth)
    : m_oDictionary(capacity, initialWidth, true), m_nPrevCode(-1), m_nPendingCode(-1), m_nResume(-1),
      m_nBitsUsed(0) {}

void CLZWDecompress::start() {
  m_oDictionary.init();
  m_oBits.clear();
  m_nPrevCode = -1;
  m_nPendingCode = -1;
  m_nResume = -1;
  m_nBitsUsed = 0;
}

void CLZWDecompress::addAfter(int code, int firstByte) {
  if (m_nPrevCode >= 0 && m_oDictionary.add(m_nPrevCode, firstByte) == 1) m_nPrevCode = -1;
  else m_nPrevCode = code;
}

int CLZWDecompress::writePendingCode(COutStream& out) {
  if (m_nPendingCode < 0) return kCodecDone;
  int result = m_nResume < 0 ? m_oDictionary.expandWord(m_nPendingCode, out)
                             : m_oDictionary.continueExpandWord(m_nPendingCode, m_nResume, out);
  if (result == -1) {
    m_nResume = -1;
    return kCodecFailed;
  }
  if (result < -1) {
    m_nResume = -result - 2;
    return kCodecFull;
  }
  m_nResume = -1;
  addAfter(m_nPendingCode, result);
  m_nPendingCode = -1;
  return kCodecDone;
}

int CLZWDecompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    if (m_nPendingCode < 0) {
      int code = m_oDictionary.readCode(m_oBits, in);
      if (code == -1) return kCodecDone;
      if (code < -1) return kCodecFailed;
      m_nPendingCode = code;
    }
    int result = writePendingCode(out);
    if (result != kCodecDone) return result;
  }
}

int CLZWDecompress::end(COutStream& out) {
  int result = writePendingCode(out);
  if (result != kCodecDone) return result;
  return m_oBits.getCount() >= 8 ? kCodecFailed : kCodecDone;
}

int CLZWDecompress::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  const unsigned char* bytes = static_cast<const unsigned char*>(source);
  unsigned char* output = static_cast<unsigned char*>(dest);
  int bitPos = m_nBitsUsed;
  int result;
  for (;;) {
    int code = m_oDictionary.readCodeUnsafe(bytes, length, bitPos);
    if (code < 0) {
      bitPos = length * 8;
      result = kCodecDone;
      break;
    }
    int roomBefore = room;
    int firstByte = m_oDictionary.expandWordUnsafe(code, output, room);
    output += roomBefore - room;
    if (room == 0) {
      result = kCodecFull;
      break;
    }
    addAfter(code, firstByte);
  }
  if (room < 0) CODEC_GTFO("CLZWDecompress::convertBufferToBuffer decompressed %d too many bytes", -room);
  length -= bitPos >> 3;
  m_nBitsUsed = bitPos & 7;
  return result;
}
