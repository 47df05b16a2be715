#include "io/codecs/RLEDecompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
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

int CRLEDecompress::convertStream(CInStream& in, COutStream& out) {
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

namespace {

// Run elements are written from a buffer of this many bytes of the element repeated.
const int kRLERunChunk = 512;

}  // namespace

// Over a memory input whole packets are written with one write each, straight from the
// input for literals; what is taken from the input, and when a full output stops the
// decoding, are as the element-by-element loop takes them and stops.
int CRLEDecompress::convertData(CInStream& in, COutStream& out) {
  CInStreamMemory* memory = dynamic_cast<CInStreamMemory*>(&in);
  if (!memory) return convertStream(in, out);
  COutStreamMemory* fixedOut = dynamic_cast<COutStreamMemory*>(&out);
  if (fixedOut && fixedOut->isGrowable()) fixedOut = nullptr;
  for (;;) {
    if (m_nOwed == 0 && fixedOut) {
      int result = writeWholePackets(*memory, *fixedOut);
      if (result != kCodecDone) return result;
    }
    int available;
    const unsigned char* data = memory->getDirect(available);
    if (m_nOwed == 0) {
      if (available <= 0) return kCodecDone;
      int header = data[0];
      memory->skipDirect(1);
      m_bRun = (header & 0x80) != 0;
      m_nOwed = ((header & 0x7F) + 1) * m_nElementSize;
      m_bPresent = false;
      m_nGot = 0;
      continue;
    }
    if (m_bPresent && (m_nWritten > 0 || !m_bRun)) {
      int result = writeElement(out);
      if (result != kCodecDone) return result;
      continue;
    }
    if (!m_bPresent && (m_nGot > 0 || m_bRun)) {
      int need = m_nElementSize - m_nGot;
      if (available < need) return convertStream(in, out);
      std::memcpy(m_poElement + m_nGot, data, need);
      memory->skipDirect(need);
      m_nGot = 0;
      m_bPresent = true;
      continue;
    }
    // Less than a whole literal element left: taken as far as it goes, element by element.
    if (!m_bRun && available < m_nElementSize) return convertStream(in, out);
    int result = m_bRun ? writeRun(out) : writeLiterals(*memory, data, available, out);
    if (result != kCodecDone) return result;
  }
}

namespace {

// Whole packets are gathered here and written together.
const int kRLEStageSize = 4096;

}  // namespace

// Between packets, into a fixed memory output: the packets that lie whole in the input and
// fit whole in the output's room are decoded together and written with one write, which
// takes them all, so nothing is taken from the input that the output could not take.
int CRLEDecompress::writeWholePackets(CInStreamMemory& in, COutStreamMemory& out) {
  unsigned char stage[kRLEStageSize];
  int room = out.getCapacity() - out.tell();
  if (room > kRLEStageSize) room = kRLEStageSize;
  int available;
  const unsigned char* data = in.getDirect(available);
  int taken = 0, staged = 0;
  while (taken < available) {
    int header = data[taken];
    bool bRun = (header & 0x80) != 0;
    int size = ((header & 0x7F) + 1) * m_nElementSize;
    int payload = bRun ? m_nElementSize : size;
    if (available - taken - 1 < payload || room - staged < size) break;
    const unsigned char* element = data + taken + 1;
    if (!bRun) {
      std::memcpy(stage + staged, element, size);
    } else if (m_nElementSize == 1) {
      std::memset(stage + staged, *element, size);
    } else {
      for (int at = 0; at < size; at += m_nElementSize) std::memcpy(stage + staged + at, element, m_nElementSize);
    }
    taken += 1 + payload;
    staged += size;
  }
  if (staged == 0) return kCodecDone;
  int written = out.write(stage, staged);
  if (written != staged) return kCodecFailed;
  in.skipDirect(taken);
  return kCodecDone;
}

int CRLEDecompress::writeRun(COutStream& out) {
  unsigned char pattern[kRLERunChunk];
  int chunk = m_nOwed < kRLERunChunk ? m_nOwed : kRLERunChunk;
  if (m_nElementSize == 1) {
    std::memset(pattern, m_poElement[0], chunk);
  } else {
    for (int at = 0; at < chunk; at += m_nElementSize) std::memcpy(pattern + at, m_poElement, m_nElementSize);
  }
  while (m_nOwed > 0) {
    int n = m_nOwed < chunk ? m_nOwed : chunk;
    int written = out.write(pattern, n);
    if (written < -1) return kCodecFailed;
    if (written < 0) written = 0;
    m_nOwed -= written / m_nElementSize * m_nElementSize;
    m_nWritten = written % m_nElementSize;
    if (written < n) return kCodecFull;
  }
  return kCodecDone;
}

int CRLEDecompress::writeLiterals(CInStreamMemory& in, const unsigned char* data, int available, COutStream& out) {
  int n = (m_nOwed < available ? m_nOwed : available) / m_nElementSize * m_nElementSize;
  int written = out.write(data, n);
  if (written < -1) return kCodecFailed;
  if (written < 0) written = 0;
  int whole = written / m_nElementSize * m_nElementSize;
  in.skipDirect(whole);
  m_nOwed -= whole;
  if (written == n) return kCodecDone;
  // The element the output stopped in was read whole and written in part (or not at all).
  std::memcpy(m_poElement, data + whole, m_nElementSize);
  in.skipDirect(m_nElementSize);
  m_bPresent = true;
  m_nWritten = written - whole;
  return kCodecFull;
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
