/*
 * Gathers elements in m_poBuffer until the newest one shows that the packet must close, then
 * writes it. convertData compares the last two elements before each read and end flushes what is
 * left; both write through writePacket, whose m_nPacketSent lets a packet stopped by a full output
 * go on. The buffer and m_bRun must stay unchanged until it is out.
 */
#include "io/codecs/RLECompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/CodecHeap.h"

#include <cstring>

CRLECompress::CRLECompress(int elementSize)
    : m_nElementSize(elementSize), m_poBuffer(nullptr), m_nBytes(0), m_bRun(false), m_nPacketSent(0), m_bPartPending(false) {
  m_poBuffer = static_cast<unsigned char*>(codecAlloc(kRLEMaxElements * elementSize));
  if (!m_poBuffer) CODEC_GTFO("Out of memory!");
}

CRLECompress::~CRLECompress() { codecFree(m_poBuffer); }

void CRLECompress::start() {
  m_nBytes = 0;
  m_bRun = false;
  m_nPacketSent = 0;
  m_bPartPending = false;
}

int CRLECompress::writePacket(int count, bool bRun, COutStream& out) {
  if (m_nPacketSent == 0) {
    int result = out.putChar(static_cast<unsigned char>((bRun ? 0x80 : 0) | (count - 1)));
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
    m_nPacketSent = 1;
  }
  // m_nPacketSent counts the header too.
  int sent = m_nPacketSent - 1;
  // A run sends just its first element: five equal 4-byte elements give the header 0x84 and 4
  // bytes.
  int result = writeRest(out, m_poBuffer, (bRun ? 1 : count) * m_nElementSize, sent);
  // Stored even when the output filled up; the 1 stands for the header, which is then not sent
  // again.
  m_nPacketSent = sent + 1;
  if (result != kCodecDone) return result;
  m_nPacketSent = 0;
  return kCodecDone;
}

int CRLECompress::end(COutStream& out) {
  if (m_bPartPending) return kCodecFailed;
  if (m_nBytes == 0) return kCodecDone;
  int result = writePacket(m_nBytes / m_nElementSize, m_bRun, out);
  if (result != kCodecDone) return result;
  m_nBytes = 0;
  m_bRun = false;
  return kCodecDone;
}

int CRLECompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int count = m_nBytes / m_nElementSize;
    if (count >= 2) {
      bool bSame = std::memcmp(element(count - 1), element(count - 2), m_nElementSize) == 0;
      if (count == 2) {
        m_bRun = bSame;
      } else if (m_bRun && !bSame) {
        // A A B writes 0x81 A and keeps B. If the output is full, the next call makes the same
        // comparison and lands here with the same count.
        int result = writePacket(count - 1, true, out);
        if (result != kCodecDone) return result;
        std::memmove(element(0), element(count - 1), m_nElementSize);
        m_nBytes = m_nElementSize;
        m_bRun = false;
      } else if (!m_bRun && bSame) {
        // A B B writes 0x00 A and keeps B B as the start of a run. At three elements the two moved
        // below overlap their target, hence memmove.
        int result = writePacket(count - 2, false, out);
        if (result != kCodecDone) return result;
        std::memmove(element(0), element(count - 2), 2 * m_nElementSize);
        m_nBytes = 2 * m_nElementSize;
        m_bRun = true;
      } else if (count == kRLEMaxElements) {
        // Empties the buffer at 128 elements so that the read below has room; a longer run
        // continues in a new packet.
        int result = end(out);
        if (result != kCodecDone) return result;
      }
    }
    if (in.eof() == 1) return kCodecDone;
    int got = in.read(m_poBuffer + m_nBytes, m_nElementSize);
    if (got == -1 || got == 0) return kCodecDone;
    if (got < 0) return kCodecFailed;
    if (got < m_nElementSize) {
      // Part of an element: it stays unread until the rest comes; end fails if never.
      if (in.seek(-got, 1) != 1) return kCodecFailed;
      m_bPartPending = true;
      return kCodecDone;
    }
    m_bPartPending = false;
    m_nBytes += m_nElementSize;
  }
}
