/*
 * Opens a file by name or by description and serves its bytes, decoded when the file is
 * compressed. Each open closes what was open before, puts a memory or raw file stream in
 * m_poSource and, for a compressed file, lays a pipe with its codec over it. The reading calls
 * then go through reader(), which picks the top of that stack. Text mode acts in getChar, peek and
 * ungetChar; read and getCharAt give untranslated bytes.
 */
#include "io/InStreamFile.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "io/FileInfo.h"
#include "io/InStreamRawFile.h"
#include "io/MemoryStream.h"
#include "io/Path.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/InStreamPipe.h"

namespace {

const int kFilePipeBufferSize = 2048;
const int kCarriageReturn = '\r';
const int kLineFeed = '\n';

}  // namespace

void appendRefusedFileName(String& error, const char* directory, const char* name) {
  DynamicString place;
  place.printf(" (in %s\\%s)", directory, name);
  error += place;
}

void appendFilePlace(String& text, const char* file, int line) {
  DynamicString place;
  if (line > 0) place.printf(" (in %s, line %d)", file, line);
  else place.printf(" (in %s)", file);
  text += place;
}

void initStreams() {}
void killStreams() {}

CInStreamFile::CInStreamFile() : m_poSource(nullptr), m_poPipe(nullptr), m_poCodec(nullptr), m_eMode(eFileModeBinary) {}

CInStreamFile::CInStreamFile(const char* path, EFileMode mode) : CInStreamFile() {
  // The delegated constructor has already cleared the pointers, which open needs because it calls
  // close first.
  if (!open(path, mode)) GTFO("Can't open '%s' for reading", path);
}

CInStreamFile::~CInStreamFile() { close(); }

// Null when nothing is open, which the callers test.
CInStream* CInStreamFile::reader() const {
  return m_poPipe ? static_cast<CInStream*>(m_poPipe) : m_poSource;
}

int CInStreamFile::close() {
  // The pipe was opened over the codec and the source, so it goes first.
  if (m_poPipe) {
    m_poPipe->close();
    delete m_poPipe;
    m_poPipe = nullptr;
  }
  releaseCodec(m_poCodec);
  m_poCodec = nullptr;
  int result = 1;
  if (m_poSource) {
    result = m_poSource->close();
    delete m_poSource;
    m_poSource = nullptr;
  }
  return result;
}

bool CInStreamFile::open(const char* name, EFileMode mode) { return open(nullptr, name, mode); }

bool CInStreamFile::open(const char* directory, const char* name, EFileMode mode) {
  close();
  SFileInfo info;
  info.setName(directory, name);
  if (getFileInfo(&info)) return open(info, mode);
  close();
  return false;
}

bool CInStreamFile::open(const SFileInfo& info, EFileMode mode) {
  close();
  m_eMode = mode;
  if (info.source == eFileSourceEmbedded) {
    CInStreamMemory* memory = new CInStreamMemory();
    if (!memory) GTFO("Out of memory");
    if (!getEmbeddedFile(info.name, memory)) {
      // m_poSource is set only on success, so close would not free this stream.
      delete memory;
      close();
      return false;
    }
    m_poSource = memory;
  } else {
    CInStreamRawFile* raw = new CInStreamRawFile();
    if (!raw) GTFO("Out of memory");
    if (!raw->open(info)) {
      delete raw;
      close();
      return false;
    }
    m_poSource = raw;
  }
  // With compression 0 there is no pipe, and reader() gives the source itself.
  if (info.compression == 0) return true;
  // The type comes from outside data (pod tables, .qez headers); the resolvers check it,
  // but a description made elsewhere must not reach the factory's fatal error either.
  if (info.compression < 0 || info.compression >= kNumCompressionTypes || info.uncompressedSize < 0) {
    close();
    return false;
  }
  m_poCodec = getCompressor(static_cast<ECompressionType>(info.compression), false);
  if (!m_poCodec) GTFO("Out of memory allocating decompression codec");
  m_poPipe = new CInStreamPipe();
  if (!m_poPipe) GTFO("Out of memory allocation decompression pipe");
  m_poPipe->open(m_poCodec, m_poSource, 0, kFilePipeBufferSize);
  m_poPipe->setLogicalLength(info.uncompressedSize);
  return true;
}

int CInStreamFile::getChar() {
  CInStream* in = reader();
  if (!in) return -2;
  int c = in->getChar();
  if (m_eMode == eFileModeText && c == kCarriageReturn) {
    // In "a\r\nb" the second call takes two bytes and gives one line feed; a carriage return
    // followed by another byte, or by the end, is taken alone.
    if (in->peek() == kLineFeed) in->getChar();
    c = kLineFeed;
  }
  return c;
}

int CInStreamFile::peek() {
  CInStream* in = reader();
  if (!in) return -2;
  int c = in->peek();
  // The byte after it need not be checked: both forms of line end give a line feed.
  return (m_eMode == eFileModeText && c == kCarriageReturn) ? kLineFeed : c;
}

int CInStreamFile::ungetChar(int c) {
  CInStream* in = reader();
  if (c < 0 || c > 255 || !in || !in->ungetChar(c)) return 0;
  // After the line end of "a\r\nb" is read the position is 3; the first step back gives 2, on the
  // line feed, and this one gives 1. Without it a second ungetChar would stop on the carriage
  // return, still at the same line end.
  if (m_eMode == eFileModeText && !m_poPipe) {
    int position = in->tell();
    if (position > 0 && in->getCharAt(position) == kLineFeed && in->getCharAt(position - 1) == kCarriageReturn)
      in->ungetChar(kCarriageReturn);
  }
  return 1;
}

int CInStreamFile::getCharAt(int position) {
  CInStream* in = reader();
  return in ? in->getCharAt(position) : -2;
}

int CInStreamFile::read(void* buffer, int count) {
  CInStream* in = reader();
  return in ? in->read(buffer, count) : -2;
}

int CInStreamFile::seek(int offset, int origin) {
  CInStream* in = reader();
  return in ? in->seek(offset, origin) : -2;
}

int CInStreamFile::tell() {
  CInStream* in = reader();
  return in ? in->tell() : -2;
}

int CInStreamFile::getLength() {
  CInStream* in = reader();
  return in ? in->getLength() : -1;
}

int CInStreamFile::ok() {
  if (!m_poSource || !m_poSource->ok()) return 0;
  return !m_poPipe || m_poPipe->ok();
}

int CInStreamFile::eof() {
  CInStream* in = reader();
  return in ? in->eof() : -1;
}

// These two ask the source, not reader(), so for a compressed file they describe the stored data.
int CInStreamFile::getHandle() { return m_poSource ? m_poSource->getHandle() : 0; }
int CInStreamFile::getFilePos0() { return m_poSource ? m_poSource->getFilePos0() : 0; }
