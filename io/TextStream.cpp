/*
 * Delivers the text of another stream one buffered line at a time, cleaned according to the flags.
 * readNextLine fills the buffer and resets the position; peek loads a line when the position
 * stands on the terminator, and getChar and read build on peek. The line number advances in two
 * places: getChar counts each line feed it passes, and readNextLine counts the lines it drops.
 */
#include "io/TextStream.h"

#include "core/CString.h"
#include "core/Fatal.h"

#include <cstring>

CInStreamText::CInStreamText(CInStream& source, int flags, int bufferSize)
    : m_poSource(nullptr), m_nFlags(0), m_szLine(nullptr), m_nBufferSize(0), m_nLineNumber(0), m_nLinePosition(0) {
  open(source, flags, bufferSize);
}

CInStreamText::~CInStreamText() { close(); }

int CInStreamText::open(CInStream& source, int flags, int bufferSize) {
  close();
  m_poSource = &source;
  m_nFlags = flags;
  // A line needs room for at least its line feed and terminator.
  m_szLine = bufferSize >= 2 ? new char[bufferSize] : nullptr;
  if (!m_szLine) GTFO("CInStreamText::open - out of memory for %d-byte line buffer", bufferSize);
  m_nBufferSize = bufferSize;
  // An empty line at position 0 reads as used up, so the first peek or eof loads the first source
  // line.
  m_szLine[0] = 0;
  m_nLineNumber = 1;
  m_nLinePosition = 0;
  return 1;
}

int CInStreamText::close() {
  m_poSource = nullptr;
  delete[] m_szLine;
  m_szLine = nullptr;
  m_nBufferSize = 0;
  m_nLineNumber = 0;
  m_nLinePosition = 0;
  return 1;
}

int CInStreamText::readNextLine() {
  if (!m_szLine || !m_poSource) return -1;
  for (;;) {
    m_nLinePosition = 0;
    // One byte is kept back because the line feed is appended below: in a buffer of 80 bytes the
    // text may take 78, with the line feed at 78 and the terminator at 79.
    int length = m_poSource->getLine(m_szLine, m_nBufferSize - 1);
    if (length < 0) {
      m_szLine[0] = 0;
      return length == -1 ? 0 : -1;
    }
    if (m_nFlags & kTextRemoveComments) {
      removeCPlusPlusComments(m_szLine);
      length = static_cast<int>(std::strlen(m_szLine));
    }
    if (m_nFlags & kTextTrimTrailingSpace)
      while (length > 0 && isCharSpace(m_szLine[length - 1])) m_szLine[--length] = 0;
    if (m_nFlags & kTextTrimLeadingSpace) {
      int start = 0;
      while (start < length && isCharSpace(m_szLine[start])) ++start;
      std::memmove(m_szLine, m_szLine + start, length - start + 1);
      length -= start;
    }
    m_szLine[length] = '\n';
    m_szLine[length + 1] = 0;
    if (length > 0 || !(m_nFlags & kTextSkipEmptyLines)) return 1;
    // A dropped line never reaches getChar, so it is counted here to keep the source numbering.
    ++m_nLineNumber;
  }
}

int CInStreamText::peek() {
  if (!m_szLine) return -2;
  if (m_szLine[m_nLinePosition] == 0 && readNextLine() != 1) return -2;
  return static_cast<unsigned char>(m_szLine[m_nLinePosition]);
}

int CInStreamText::getChar() {
  int c = peek();
  if (c < 0) return c;
  ++m_nLinePosition;
  if (c == '\n') ++m_nLineNumber;
  return c;
}

int CInStreamText::ungetChar(int c) {
  // A line feed just read can still be given back, but not after peek, eof or getLineNumber has
  // loaded the next line, since loading puts the position at 0.
  if (m_nLinePosition == 0) GTFO("CInStreamText::ungetChar- not supported at end of line");
  --m_nLinePosition;
  if (c == '\n') --m_nLineNumber;
  return 1;
}

int CInStreamText::read(void* buffer, int count) {
  char* out = static_cast<char*>(buffer);
  int stored = 0;
  for (; stored < count; ++stored) {
    int c = getChar();
    if (c == -1) return stored;
    if (c < 0) return -2;
    out[stored] = static_cast<char>(c);
  }
  return stored;
}

int CInStreamText::getCharAt(int position) { GTFO("CInStreamText::getCharAt not supported"); }
int CInStreamText::seek(int offset, int origin) { GTFO("seek/tell not supported for CInStreamText"); }
int CInStreamText::tell() { GTFO("seek/tell not supported for CInStreamText"); }

int CInStreamText::ok() { return m_poSource && m_szLine ? m_poSource->ok() : 0; }

int CInStreamText::eof() {
  if (!ok()) return -1;
  if (m_szLine[m_nLinePosition] != 0) return 0;
  // With empty lines skipped, only loading can tell whether any text is left.
  int loaded = readNextLine();
  return loaded == 1 ? 0 : loaded == 0 ? 1 : -1;
}

int CInStreamText::getLineNumber() {
  if (!m_szLine) return 0;
  if (m_szLine[m_nLinePosition] == 0) readNextLine();
  return m_nLineNumber;
}
