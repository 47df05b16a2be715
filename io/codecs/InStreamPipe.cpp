/*
 * Presents a codec's output as a readable, seekable stream. refill has the codec fill the buffer;
 * peek, getChar and read take bytes from it and refill it when it is used up. m_nPosition counts
 * within the buffer and m_nLogicalPosition within the decoded data, and reading moves both
 * together. A seek outside the buffer decodes and drops bytes, from the start of the source when
 * the target lies behind.
 */
#include "io/codecs/InStreamPipe.h"

#include "io/codecs/CodecFatal.h"
#include "io/MemoryStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CodecHeap.h"

#include <cstring>

CInStreamPipe::CInStreamPipe()
    : m_poCodec(nullptr), m_poSource(nullptr), m_bOwns(0), m_poBuffer(nullptr), m_nBufferSize(0), m_nFill(0),
      m_nPosition(0), m_nLogicalPosition(0), m_bFinished(false), m_bFailed(false), m_nLogicalLength(-1) {}

CInStreamPipe::~CInStreamPipe() { close(); }

void CInStreamPipe::open(CCodec* codec, CInStream* source, int bOwns, int bufferSize) {
  close();
  m_poCodec = codec;
  m_poSource = source;
  m_bOwns = bOwns;
  m_nBufferSize = bufferSize;
  m_poBuffer = static_cast<unsigned char*>(codecAlloc(bufferSize));
  if (!m_poBuffer) CODEC_GTFO("CInStreamPipe::open - out of memory for %d byte buffer", bufferSize);
  // This forgets the logical length too, so a length set before open is lost.
  resetReading();
  if (m_poCodec) m_poCodec->start();
}

int CInStreamPipe::close() {
  if (m_poCodec && m_bOwns) releaseCodec(m_poCodec);
  if (m_poSource && m_bOwns) delete m_poSource;
  m_poCodec = nullptr;
  m_poSource = nullptr;
  codecFree(m_poBuffer);
  m_poBuffer = nullptr;
  m_bOwns = 0;
  m_nBufferSize = 0;
  resetReading();
  return 1;
}

void CInStreamPipe::resetReading() {
  m_nFill = 0;
  m_nPosition = 0;
  m_nLogicalPosition = 0;
  m_bFinished = false;
  m_bFailed = false;
  m_nLogicalLength = -1;
}

int CInStreamPipe::refill() {
  m_nFill = 0;
  m_nPosition = 0;
  if (m_bFinished) return -1;
  COutStreamMemory out(m_poBuffer, m_nBufferSize);
  int result = m_poCodec->convertData(*m_poSource, out);
  if (result == kCodecFailed) CODEC_GTFO("Codec failure in CInStreamPipe");
  if (result == kCodecDone) {
    result = m_poCodec->end(out);
    if (result == kCodecFailed) CODEC_GTFO("Codec failure in CInStreamPipe");
    // If end fills the buffer the flag stays clear, and the next refill calls convertData on the
    // spent source and then end again for the rest.
    if (result == kCodecDone) m_bFinished = true;
  }
  m_nFill = out.tell();
  return m_nFill > 0 ? 0 : -1;
}

int CInStreamPipe::peek() {
  if (!m_poBuffer || m_bFailed) return -2;
  if (m_nPosition >= m_nFill) {
    int result = refill();
    if (result < 0) return result;
  }
  return m_poBuffer[m_nPosition];
}

int CInStreamPipe::getChar() {
  int c = peek();
  if (c >= 0) {
    ++m_nPosition;
    ++m_nLogicalPosition;
  }
  return c;
}

int CInStreamPipe::ungetChar(int c) {
  // Only steps back inside the buffer, so it fails at the buffer's first byte; c is neither stored
  // nor compared.
  if (!m_poBuffer || m_bFailed || m_nPosition == 0) return 0;
  --m_nPosition;
  --m_nLogicalPosition;
  return 1;
}

int CInStreamPipe::read(void* buffer, int count) {
  if (!m_poBuffer || m_bFailed) return -2;
  unsigned char* dest = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    if (m_nPosition >= m_nFill) {
      int result = refill();
      if (result == -1) break;
      if (result < 0) return result;
    }
    int part = m_nFill - m_nPosition;
    if (part > count - done) part = count - done;
    // With a null buffer the bytes are passed over but still counted.
    if (dest) std::memcpy(dest + done, m_poBuffer + m_nPosition, part);
    m_nPosition += part;
    m_nLogicalPosition += part;
    done += part;
  }
  return done > 0 || count <= 0 ? done : -1;
}

bool CInStreamPipe::rewind() {
  if (m_poSource->seek(0, 0) != 1) return false;
  m_nLogicalPosition = 0;
  m_poCodec->start();
  return true;
}

int CInStreamPipe::seek(int offset, int origin) {
  if (!isOpen()) return 0;
  int target;
  if (origin == 0) {
    target = offset;
  } else if (origin == 1) {
    target = m_nLogicalPosition + offset;
  } else if (origin == 2) {
    if (m_nLogicalLength < 0) CODEC_GTFO("Tried to SEEK_END on a CInStreamPipe without giving it the logical file size");
    target = m_nLogicalLength + offset;
  } else {
    return 0;
  }
  if (target < 0 || (m_nLogicalLength >= 0 && target > m_nLogicalLength)) return 0;
  if (!m_bFailed) {
    int step = target - m_nLogicalPosition;
    // At logical position 1000, with 100 of 400 buffered bytes read, targets 900 to 1300 need no
    // decoding; 1300 leaves the buffer used up and the next read refills it.
    if (step >= -m_nPosition && step <= m_nFill - m_nPosition) {
      m_nPosition += step;
      m_nLogicalPosition = target;
      return 1;
    }
  }
  // The codec is this far ahead of the reader: at 1000 with 300 unread, a target of 1500 needs
  // just 200 more bytes.
  int unread = m_bFailed ? 0 : m_nFill - m_nPosition;
  m_nFill = 0;
  m_nPosition = 0;
  m_bFinished = false;
  // After a failure the codec's place is unknown, so even a forward seek starts over.
  if (m_bFailed || target < m_nLogicalPosition) {
    if (!rewind()) {
      m_bFailed = true;
      return 0;
    }
    unread = 0;
  }
  m_bFailed = false;
  if (target == m_nLogicalPosition) return 1;
  int wanted = target - m_nLogicalPosition - unread;
  // The skip reads the source to its end, so it runs the end step as a refill does: a
  // decoder that holds its tail until then would otherwise never give those bytes.
  if (m_poCodec->skipData(*m_poSource, wanted, true) != wanted) {
    m_bFailed = true;
    return 0;
  }
  m_nLogicalPosition = target;
  return 1;
}

int CInStreamPipe::ok() { return isOpen() && !m_bFailed && m_poSource->ok() ? 1 : 0; }

int CInStreamPipe::eof() {
  if (!isOpen() || m_bFailed) return -1;
  if (m_nPosition < m_nFill) return 0;
  // The end shows only once a refill has met it, so 0 does not promise a further byte.
  return m_bFinished ? 1 : 0;
}

int CInStreamPipe::getCharAt(int position) {
  if (!m_poBuffer) return -2;
  int here = tell();
  if (seek(position, 0) != 1) return m_bFailed ? -2 : -1;
  int c = peek();
  // If the peek refilled the buffer, this way back may decode again from the start.
  if (seek(here, 0) != 1) return -2;
  return c;
}
