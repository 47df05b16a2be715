#include "io/codecs/RLEDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/CodecHeap.h"

#include <cstring>

CRLEDecompress::CRLEDecompress(int elementSize)
    : m_nElementSize(elementSize), m_poElement(nullptr), m_nOwed(0), m_bRun(false), m_bPresent(false),
      m_nGot(0), m_nWritten(0) {
  m_poElement = static_cast<unsigned char*>(codecAlloc(elementSize));
  if (!m_poElement) CODEC_GTFO("Out of memory");
}

CRLEDecompress::~CRLEDecompress() { codecFree(m_poElement); }

void CRLEDecompress::start() {
  m_nOwed = 0;
  m_bRun = false;
  m_bPresent = false;
  m_nGot = 0;
  m_nWritten = 0;
}

int CRLEDecompress::writeElement(COutStream& out) {
  int written = out.write(m_poElement + m_nWritten, m_nElementSize - m_nWritten);
  if (written < -1) return kCodecFailed;
  if (written > 0) m_nWritten += written;
  if (m_nWritten < m_nElementSize) return kCodecFull;
  m_nWritten = 0;
  m_nOwed -= m_nElementSize;
  if (!m_bRun) m_bPresent = false;
  return kCodecDone;
}

int CRLEDecompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    if (m_nOwed == 0) {
      int header = in.getChar();
      if (header == -1) return kCodecDone;
      if (header < -1) return kCodecFailed;
      m_bRun = (header & 0x80) != 0;
      m_nOwed = ((header & 0x7F) + 1) * m_nElementSize;
      m_bPresent = false;
      m_nGot = 0;
    }
    while (m_nOwed > 0) {
      if (m_bPresent) {
        int result = writeElement(out);
        if (result != kCodecDone) return result;
        continue;
      }
      int got = in.read(m_poElement + m_nGot, m_nElementSize - m_nGot);
      if (got == -1 || got == 0) return kCodecDone;
      if (got < 0) return kCodecFailed;
      m_nGot += got;
      if (m_nGot == m_nElementSize) {
        m_bPresent = true;
        m_nGot = 0;
      }
    }
  }
}

bool CRLEDecompress::needsInput() const {
  if (m_nOwed == 0) return false;
  if (m_bRun) return !m_bPresent;
  return m_nOwed > (m_bPresent ? m_nElementSize : 0);
}

int CRLEDecompress::end(COutStream& out) {
  while (m_nOwed > 0) {
    if (!m_bPresent) return kCodecFailed;
    int result = writeElement(out);
    if (result != kCodecDone) return result;
  }
  return kCodecDone;
}

int CRLEDecompress::convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) {
  const unsigned char* in = static_cast<const unsigned char*>(source);
  unsigned char* outBytes = static_cast<unsigned char*>(dest);
  for (;;) {
    if (length <= 0) return kCodecDone;
    int header = in[0];
    bool bRun = (header & 0x80) != 0;
    int size = ((header & 0x7F) + 1) * m_nElementSize;
    int payload = bRun ? m_nElementSize : size;
    if (length - 1 < payload) {
      length = 0;
      return kCodecDone;
    }
    if (room < size) return kCodecFull;
    if (!bRun) {
      std::memcpy(outBytes, in + 1, size);
    } else if (m_nElementSize == 1) {
      std::memset(outBytes, in[1], size);
    } else {
      for (int at = 0; at < size; at += m_nElementSize) std::memcpy(outBytes + at, in + 1, m_nElementSize);
    }
    in += 1 + payload;
    length -= 1 + payload;
    outBytes += size;
    room -= size;
    if (room < 0) CODEC_GTFO("CRLEDecompress::convertBufferToBuffer decompressed %d too many bytes", -room);
  }
}
