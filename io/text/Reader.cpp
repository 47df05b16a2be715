#include "io/text/Reader.h"

#include "core/CString.h"
#include "core/String.h"

#include <cstring>

namespace {

const int kTagBufferSize = CRWBase::kMaxTagLength + 1;
// Room for one character over the line limit, so that an over-long line is seen as such.
const int kLineRoom = CRWBase::kLineBufferSize + 1;

constexpr bool isValueSpecial(int c) {
  return c == '<' || c == '=' || c == '>' || c == '"' || c == '\t' || c == '\n';
}

// The characters that stand for themselves in a value: neither special nor a backslash.
struct SReaderPlainTable {
  bool abPlain[256];
  constexpr SReaderPlainTable() : abPlain() {
    for (int c = 0; c < 256; ++c) abPlain[c] = c != '\\' && !isValueSpecial(c);
  }
};

constexpr SReaderPlainTable s_readerPlain;

// Per byte: 1 for the characters of a tag, 2 for those a one-line value can hold as they
// stand (plain, and not a carriage return, which the line reads drop).
const unsigned char kReaderTagChar = 1;
const unsigned char kReaderValueChar = 2;
struct SReaderCharClasses {
  unsigned char anClass[256];
  constexpr SReaderCharClasses() : anClass() {
    for (int c = 0; c < 256; ++c) {
      bool bTag = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || c == '[' || c == ']';
      bool bValue = c != '\\' && !isValueSpecial(c) && c != '\r';
      anClass[c] = static_cast<unsigned char>((bTag ? kReaderTagChar : 0) | (bValue ? kReaderValueChar : 0));
    }
  }
};

constexpr SReaderCharClasses s_readerClasses;

// The character an escape pair stands for, or -1 for an invalid pair.
int unescape(int c) {
  switch (c) {
    case 't': return '\t';
    case '"':
    case '\\':
    case '/':
    case '<':
    case '>':
    case '=': return c;
    default: return -1;
  }
}

void trimRange(const char* text, int& start, int& end) {
  while (start < end && isCharSpace(text[start])) ++start;
  while (end > start && isCharSpace(text[end - 1])) --end;
}

}  // namespace

namespace {

// The input in place: the unread bytes of a memory stream. The stream's position moves
// once, by commit, when an operation has read what it needs.
struct SReaderMemoryCursor {
  const unsigned char* poStart;
  const unsigned char* poAt;
  const unsigned char* poEnd;
  bool bOpen;

  explicit SReaderMemoryCursor(CInStreamMemory& in) {
    int available;
    poStart = in.getDirect(available);
    poAt = poStart;
    poEnd = poStart + available;
    bOpen = poStart != nullptr;
  }
  int eof() const { return bOpen ? poAt >= poEnd : -1; }
  int peek() const { return poAt < poEnd ? *poAt : -1; }
  int getChar() { return poAt < poEnd ? *poAt++ : -1; }
  int skipWhiteSpace() {
    while (poAt < poEnd && isCharSpace(*poAt)) ++poAt;
    return eof();
  }
  // As CInStream::getLine.
  int getLine(char* buffer, int size) {
    if (poAt >= poEnd) {
      buffer[0] = 0;
      return -1;
    }
    const unsigned char* lineEnd = static_cast<const unsigned char*>(std::memchr(poAt, '\n', poEnd - poAt));
    const unsigned char* next = lineEnd ? lineEnd + 1 : poEnd;
    if (!lineEnd) lineEnd = poEnd;
    int stored = 0;
    int span = static_cast<int>(lineEnd - poAt);
    if (span <= size - 1 && !std::memchr(poAt, '\r', span)) {
      std::memcpy(buffer, poAt, span);
      stored = span;
    } else {
      for (const unsigned char* c = poAt; c < lineEnd && stored < size - 1; ++c)
        if (*c != '\r') buffer[stored++] = static_cast<char>(*c);
    }
    buffer[stored] = 0;
    poAt = next;
    return stored;
  }
  // A line as getLine would store it, taken in place when it is within the line limit and
  // holds no carriage return (null otherwise, nothing consumed).
  const char* takePlainLine(int& length) {
    if (poAt >= poEnd) return nullptr;
    // Values are short: one pass that looks for both beats two library scans.
    const unsigned char* limit = poEnd - poAt > CRWBase::kMaxLineLength ? poAt + CRWBase::kMaxLineLength : poEnd;
    const unsigned char* c = poAt;
    bool bReturn = false;
    for (; c < limit && *c != '\n'; ++c) bReturn |= *c == '\r';
    if (bReturn || (c == limit && c < poEnd && *c != '\n')) return nullptr;
    const char* line = reinterpret_cast<const char*>(poAt);
    length = static_cast<int>(c - poAt);
    poAt = c < poEnd ? c + 1 : poEnd;
    return line;
  }
  // The common items in one pass: "<tag>", "</tag>" and "tag=", read exactly as the
  // general scan would read them. The kind with the tag copied out, or 0 for any other
  // item (nothing consumed then).
  int takeSimpleItem(char* tag, int& tagLength) {
    const unsigned char* c = poAt;
    int kind = CReader::kItemProperty;
    unsigned char close = '=';
    if (c < poEnd && *c == '<') {
      ++c;
      kind = CReader::kItemBlockStart;
      close = '>';
      if (c < poEnd && *c == '/') {
        ++c;
        kind = CReader::kItemBlockEnd;
      }
    }
    // The item, to its closing character, stays within the longest item text.
    const unsigned char* itemLimit = poEnd - poAt > CRWBase::kMaxLineLength ? poAt + CRWBase::kMaxLineLength : poEnd;
    const unsigned char* first = c;
    const unsigned char* limit = itemLimit - c > CRWBase::kMaxTagLength ? c + CRWBase::kMaxTagLength : itemLimit;
    while (c < limit && (s_readerClasses.anClass[*c] & kReaderTagChar)) ++c;
    const unsigned char* last = c;
    // A property's tag may stand apart from its "=".
    if (close == '=') {
      while (c < itemLimit && *c == ' ') ++c;
    }
    if (last == first || c >= itemLimit || *c != close) return 0;
    tagLength = static_cast<int>(last - first);
    std::memcpy(tag, first, tagLength);
    tag[tagLength] = 0;
    poAt = c + 1;
    return kind;
  }
  // A one-line value that decodes to itself: characters that stand for themselves up to
  // the line's end, the last not a space. Null for any other value (nothing consumed).
  const char* takeSimpleValue(int& length) {
    const unsigned char* limit = poEnd - poAt > CRWBase::kMaxLineLength ? poAt + CRWBase::kMaxLineLength : poEnd;
    const unsigned char* c = poAt;
    while (c < limit && (s_readerClasses.anClass[*c] & kReaderValueChar)) ++c;
    if (c == poAt || isCharSpace(c[-1]) || (c < poEnd && *c != '\n')) return nullptr;
    const char* value = reinterpret_cast<const char*>(poAt);
    length = static_cast<int>(c - poAt);
    poAt = c < poEnd ? c + 1 : poEnd;
    return value;
  }
  // Items end at the first "=" or ">", or at the end of the data. The item is left in
  // place: item points at it.
  int gatherItem(const char*& item, int& length) {
    int room = CRWBase::kMaxLineLength;
    const unsigned char* limit = poEnd - poAt > room ? poAt + room : poEnd;
    const unsigned char* c = poAt;
    while (c < limit && *c != '=' && *c != '>') ++c;
    if (c < limit) {
      ++c;
    } else if (c < poEnd) {
      // The item goes on past the longest allowed; the character that showed it is read.
      poAt = c + 1;
      return -1;
    }
    length = static_cast<int>(c - poAt);
    item = reinterpret_cast<const char*>(poAt);
    poAt = c;
    return 1;
  }
  int consumed() const { return static_cast<int>(poAt - poStart); }
};

// Any other stream, a character at a time through its calls.
struct SReaderStreamCursor {
  CInStream& in;

  int eof() { return in.eof(); }
  int peek() { return in.peek(); }
  int getChar() { return in.getChar(); }
  int skipWhiteSpace() {
    while (in.eof() == 0) {
      int c = in.peek();
      if (c < 0 || !isCharSpace(c)) break;
      in.getChar();
    }
    return in.eof();
  }
  int getLine(char* buffer, int size) { return in.getLine(buffer, size); }
  const char* takePlainLine(int&) { return nullptr; }
  int takeSimpleItem(char*, int&) { return 0; }
  const char* takeSimpleValue(int&) { return nullptr; }
  // 1 with the item gathered into buffer (kLineBufferSize bytes), -1 when it is too long,
  // -2 on a stream error.
  int gatherItem(const char*& item, int& length) {
    item = achBuffer;
    length = 0;
    for (;;) {
      int c = in.getChar();
      if (c == -1) break;
      if (c < 0) return -2;
      if (length == CRWBase::kMaxLineLength) return -1;
      achBuffer[length++] = static_cast<char>(c);
      if (c == '=' || c == '>' || in.eof() != 0) break;
    }
    achBuffer[length] = 0;
    return 1;
  }

  char achBuffer[CRWBase::kLineBufferSize];
};

}  // namespace

CReader::CReader(CInStream& in)
    : m_in(in), m_poMemoryIn(dynamic_cast<CInStreamMemory*>(&in)), m_bTells(m_poMemoryIn != nullptr), m_nItemPosition(-1),
      m_nLineCountPosition(0), m_nLineCountLine(1), m_nPeekKind(0), m_nPeekStart(0), m_nPeekEnd(0),
      m_poPeekBytes(nullptr), m_nPeekTagLength(0), m_nValueBuffer(0), m_szItemTag(), m_nTagLength(0), m_anTagCacheLength(), m_anTagCachePrefix(),
      m_nLentSlot(-1), m_nLentLength(0), m_poLentBody(nullptr), m_szLentTag() {
  m_szItemTag[0] = 0;
}

CReader::~CReader() { m_propertyStream.close(); }

// ---- Items ------------------------------------------------------------------------------

template <class TCursor>
int CReader::scanItem(TCursor& cursor, char* tag, String& error) {
  int eof = cursor.eof();
  if (eof != 0) {
    error.printf(eof > 0 ? "End of file" : "Stream is empty");
    return kItemEnd;
  }
  eof = cursor.skipWhiteSpace();
  if (eof > 0) {
    error.printf("End of file");
    return kItemEnd;
  }
  if (eof != 0) {
    error.printf("Stream error");
    return kItemError;
  }
  int simple = cursor.takeSimpleItem(tag, m_nTagLength);
  if (simple != 0) return simple;
  const char* item;
  int length;
  int result = cursor.gatherItem(item, length);
  if (result == -1) {
    error.printf("Line too long. %d characters allowed.", kLineBufferSize);
    return kItemTooLong;
  }
  if (result < 0) {
    // A failing stream that does not report its end would otherwise never stop.
    error.printf("Stream error");
    return kItemError;
  }
  return classifyItem(item, length, tag, error);
}

int CReader::classifyItem(const char* item, int length, char* tag, String& error) {
  int start = 0, end = length;
  trimRange(item, start, end);
  const char* text = item + start;
  int n = end - start;
  int kind = kItemError, first = 0, last = 0;
  if (n > 0 && text[0] == '<') {
    // "< %[^/>] >", else "</ %[^>] >": only the tag directive has to match.
    first = 1;
    while (first < n && isCharSpace(text[first])) ++first;
    last = first;
    while (last < n && text[last] != '/' && text[last] != '>') ++last;
    if (last > first) {
      kind = kItemBlockStart;
    } else if (n >= 2 && text[1] == '/') {
      first = 2;
      while (first < n && isCharSpace(text[first])) ++first;
      last = first;
      while (last < n && text[last] != '>') ++last;
      if (last > first) kind = kItemBlockEnd;
    }
  } else {
    // "%[^ =] =": the tag runs to the first space or "="; the rest plays no part.
    while (last < n && text[last] != ' ' && text[last] != '=') ++last;
    if (last > 0) kind = kItemProperty;
  }
  if (kind == kItemError) {
    // The item need not end in a zero (it may lie in the input): printed to its end, or
    // to a zero byte inside it as a C string would be.
    error.printf("No valid tag information found on the line (%.*s).", n, text);
    tag[0] = 0;
    m_nTagLength = 0;
    return kItemError;
  }
  if (!isValidTag(text + first, last - first)) {
    error.printf("Invalid character in tag (%.*s).", last - first, text + first);
    tag[0] = 0;
    m_nTagLength = 0;
    return kItemError;
  }
  std::memcpy(tag, text + first, last - first);
  tag[last - first] = 0;
  m_nTagLength = last - first;
  return kind;
}

bool CReader::takePeekedItem(int& kind) {
  if (m_nPeekKind == 0) return false;
  bool bSame;
  if (m_poMemoryIn) {
    int available;
    bSame = m_poMemoryIn->getDirect(available) == m_poPeekBytes && m_poPeekBytes != nullptr &&
            available >= m_nPeekEnd - m_nPeekStart;
  } else {
    bSame = m_in.tell() == m_nPeekStart;
  }
  kind = m_nPeekKind;
  m_nPeekKind = 0;
  if (!bSame) return false;
  if (m_poMemoryIn) m_poMemoryIn->skipDirect(m_nPeekEnd - m_nPeekStart);
  else if (m_in.seek(m_nPeekEnd, 0) != 1) return false;
  // The tag is still in the item buffer: only a scan writes it, and a scan drops the peek.
  m_nTagLength = m_nPeekTagLength;
  return true;
}

int CReader::readItem(char* tag, String& error) {
  m_nTagLength = 0;
  if (m_propertyOpen) {
    error.printf("Property stream already in use");
    return kItemPropertyOpen;
  }
  // Some streams cannot tell where they stand (a text stream's tell is fatal): the position
  // is asked only of those that have told it to peek already.
  const int position = m_bTells ? m_in.tell() : -1;
  int kind;
  if (takePeekedItem(kind)) {
    m_nItemPosition = position;
    return kind;
  }
  tag[0] = 0;
  if (m_poMemoryIn) {
    SReaderMemoryCursor cursor(*m_poMemoryIn);
    kind = scanItem(cursor, tag, error);
    m_poMemoryIn->skipDirect(cursor.consumed());
  } else {
    SReaderStreamCursor cursor{m_in, {}};
    kind = scanItem(cursor, tag, error);
  }
  noteItemPosition(kind, position);
  return kind;
}

int CReader::peekItem(char* tag, String& error) {
  m_nPeekKind = 0;
  m_nTagLength = 0;
  tag[0] = 0;
  if (m_propertyOpen) {
    error.printf("Property stream already in use");
    return kItemPropertyOpen;
  }
  if (m_poMemoryIn) {
    SReaderMemoryCursor cursor(*m_poMemoryIn);
    int kind = scanItem(cursor, tag, error);
    noteItemPosition(kind, m_poMemoryIn->tell());
    if (kind >= kItemBlockStart) {
      m_nPeekKind = kind;
      m_nPeekStart = 0;
      m_nPeekEnd = cursor.consumed();
      m_poPeekBytes = cursor.poStart;
      m_nPeekTagLength = m_nTagLength;
    }
    return kind;
  }
  int position = m_in.tell();
  m_bTells = position >= 0;
  if (position < 0 && m_in.eof() == 0) {
    // A stream that cannot say where it stands cannot be looked ahead in.
    error.printf("Stream error");
    return kItemError;
  }
  SReaderStreamCursor cursor{m_in, {}};
  int kind = scanItem(cursor, tag, error);
  noteItemPosition(kind, position);
  if (kind >= kItemBlockStart && position >= 0) {
    m_nPeekKind = kind;
    m_nPeekStart = position;
    m_nPeekEnd = m_in.tell();
    m_nPeekTagLength = m_nTagLength;
  }
  if (position >= 0) m_in.seek(position, 0);
  return kind;
}

void CReader::assignTag(String& tag) {
  const char* found = m_szItemTag;
  int length = m_nTagLength;
  if (!tag.isFast() || length == 0) {
    tag = found;
    return;
  }
  // The body lent last goes back to its slot (left empty meanwhile) when the caller's text
  // still holds it; otherwise that slot stays empty and builds a body when next needed.
  // The text is compared too: the lent body may have been freed with the caller's text
  // and its place given to another text; a body of the same text may take the slot all
  // the same.
  if (m_nLentSlot >= 0 && static_cast<const char*>(tag) == m_poLentBody &&
      std::strncmp(tag, m_szLentTag, static_cast<size_t>(m_nLentLength) + 1) == 0) {
    m_aoTagCache[m_nLentSlot].swap(tag);
    m_anTagCacheLength[m_nLentSlot] = m_nLentLength;
  }
  m_nLentSlot = -1;
  // Slots are found and told apart by the tag's length and first 8 characters (the item
  // tag buffer always has 8 bytes to read); longer tags compare the rest.
  uint64_t prefix;
  std::memcpy(&prefix, found, sizeof prefix);
  if (length < 8) prefix &= (uint64_t(1) << (8 * length)) - 1;
  // Two slots may hold a tag: those of its hash and its neighbour; a new tag takes the
  // free one, else the neighbour.
  int home = static_cast<int>(((prefix ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull) >> 57);
  auto holds = [&](int slot) {
    return m_anTagCacheLength[slot] == length && m_anTagCachePrefix[slot] == prefix &&
           (length <= 8 || std::memcmp(static_cast<const char*>(m_aoTagCache[slot]) + 8, found + 8, length - 8) == 0);
  };
  int index = home;
  if (!holds(index) && !holds(index = home ^ 1)) {
    index = m_anTagCacheLength[home] == 0 ? home : home ^ 1;
    m_aoTagCache[index] = found;
    m_anTagCacheLength[index] = length;
    m_anTagCachePrefix[index] = prefix;
  }
  FastString& slot = m_aoTagCache[index];
  tag.empty();
  tag.swap(slot);
  m_nLentSlot = index;
  m_nLentLength = length;
  m_poLentBody = tag;
  std::memcpy(m_szLentTag, found, static_cast<size_t>(length) + 1);
  m_anTagCacheLength[index] = -1;
}

void CReader::noteItemPosition(int kind, int position) {
  // A caller that looks at an item and refuses it has read no further, so a look counts as
  // a read; the end of the data is no item.
  if (kind != kItemEnd) m_nItemPosition = position;
}

int CReader::getItemLine() {
  if (m_nItemPosition < 0) return 0;
  const int resume = m_in.tell();
  // Items are asked for in the order they are read: counting goes on from the item asked
  // for last, so asking for every item of a text reads it once, not once per item.
  int position = m_nLineCountPosition <= m_nItemPosition ? m_nLineCountPosition : 0;
  int line = position > 0 ? m_nLineCountLine : 1;
  if (resume < 0 || m_in.seek(position, 0) != 1) return 0;
  int c = 0;
  // A text-mode file reads a CR LF pair as one line end: the position after a line end is
  // asked of the stream, not counted.
  while (position < m_nItemPosition && (c = m_in.getChar()) >= 0) {
    if (c != '\n') {
      ++position;
      continue;
    }
    ++line;
    position = m_in.tell();
  }
  m_nLineCountPosition = position;
  m_nLineCountLine = line;
  // The white space before the item is part of what was read for it.
  while ((c = m_in.getChar()) >= 0 && isCharSpace(c)) line += c == '\n';
  m_in.seek(resume, 0);
  return line;
}

int CReader::readTag(String& tag, String& error) {
  char* found = m_szItemTag;
  int kind = readItem(found, error);
  if (kind >= kItemBlockStart || kind == kItemError) assignTag(tag);
  return kind;
}

int CReader::peek(String& tag, String& error) {
  char* found = m_szItemTag;
  int kind = peekItem(found, error);
  if (kind >= kItemBlockStart || kind == kItemError) assignTag(tag);
  return kind;
}

// ---- Values -----------------------------------------------------------------------------

namespace {

// One value line into line (kLineRoom bytes): 1 when read, 0 at the end of the data, -1
// on failure with the message.
template <class TCursor>
int readReaderValueLine(TCursor& cursor, char* line, int& length, String& error) {
  length = cursor.getLine(line, kLineRoom);
  if (length == -1) return 0;
  if (length < 0) {
    error.printf("Stream error.");
    return -1;
  }
  if (length > CRWBase::kMaxLineLength) {
    error.printf("Too may chars on a single line. %d chars allowed.", CRWBase::kLineBufferSize);
    return -1;
  }
  return 1;
}

}  // namespace

// Decodes one value line and appends it by the assembly rules of single and multi-line
// values: the first line adds its text; a later line adds a line feed and its text, a line
// of two quotes a line feed alone, an empty line nothing; a closing line's text adds
// directly.
bool CReader::decodeLine(const char* line, int length, COutStreamMemory& out, bool bFirst,
                         bool bClosing, String& error) {
  int start = 0, end = length;
  trimRange(line, start, end);
  if (end - start == 2 && line[start] == '"' && line[start + 1] == '"') {
    if (!bFirst) out.putChar('\n');
    return true;
  }
  if (end - start >= 2 && line[start] == '"' && line[end - 1] == '"') {
    ++start;
    --end;
  }
  // Runs of plain characters go out as they stand. What goes out before a failure is
  // never seen: the caller only hands out a value that decoded whole.
  bool bSeparate = !bFirst && !bClosing;  // a line feed before the first character
  int i = start;
  while (i < end) {
    int run = i;
    while (i < end && s_readerPlain.abPlain[static_cast<unsigned char>(line[i])]) ++i;
    if (i > run) {
      if (bSeparate) out.putChar('\n');
      bSeparate = false;
      out.write(line + run, i - run);
    }
    if (i == end) break;
    int c = static_cast<unsigned char>(line[i]);
    if (c == '\\') {
      if (i + 1 == end) break;
      c = unescape(static_cast<unsigned char>(line[++i]));
      if (c < 0) {
        error.printf("Invalid escape character (%c).", line[i]);
        return false;
      }
    } else {
      error.printf("Unexpected character in value");
      return false;
    }
    if (bSeparate) out.putChar('\n');
    bSeparate = false;
    out.putChar(static_cast<unsigned char>(c));
    ++i;
  }
  return true;
}

template <class TCursor>
bool CReader::scanMultiLineValue(TCursor& cursor, COutStreamMemory& out, String& error) {
  char line[kLineRoom];
  for (bool bFirst = true;; bFirst = false) {
    int length;
    int result = readReaderValueLine(cursor, line, length, error);
    if (result == 0) {
      // The data ended before the closing ">": the value is refused, not taken as read.
      error.printf("End of file.");
      return false;
    }
    if (result < 0) return false;
    bool bClosing = false;
    if (length > 0 && line[length - 1] == '>') {
      int backslashes = 0;
      while (backslashes < length - 1 && line[length - 2 - backslashes] == '\\') ++backslashes;
      bClosing = backslashes % 2 == 0;
    }
    if (bClosing) --length;
    if (!decodeLine(line, length, out, bFirst, bClosing, error)) return false;
    if (bClosing) return true;
  }
}

template <class TCursor>
bool CReader::scanValue(TCursor& cursor, String& error) {
  int eof = cursor.eof();
  if (eof != 0) {
    error.printf(eof > 0 ? "End of file." : "Stream error");
    return false;
  }
  eof = cursor.skipWhiteSpace();
  if (eof != 0) {
    error.printf(eof > 0 ? "End of file." : "Stream error.");
    return false;
  }
  COutStreamMemory& out = m_valueBuffers[1 - m_nValueBuffer];
  out.seek(0, 0);
  if (cursor.peek() == '<') {
    cursor.getChar();
    cursor.skipWhiteSpace();
    if (!scanMultiLineValue(cursor, out, error)) return false;
  } else {
    int length;
    const char* inPlace = cursor.takeSimpleValue(length);
    if (inPlace) {
      out.write(inPlace, length);
    } else if ((inPlace = cursor.takePlainLine(length)) != nullptr) {
      if (!decodeLine(inPlace, length, out, true, false, error)) return false;
    } else {
      char line[kLineRoom];
      int result = readReaderValueLine(cursor, line, length, error);
      if (result == 0) error.printf("End of file.");
      if (result <= 0) return false;
      if (!decodeLine(line, length, out, true, false, error)) return false;
    }
  }
  if (out.tell() > 0) {
    m_propertyStream.open(out.getBuffer(), out.tell());
    m_nValueBuffer = 1 - m_nValueBuffer;
  } else {
    m_propertyStream.close();
  }
  return true;
}

bool CReader::readValue(String& error) {
  m_nPeekKind = 0;
  if (m_poMemoryIn) {
    SReaderMemoryCursor cursor(*m_poMemoryIn);
    bool bRead = scanValue(cursor, error);
    m_poMemoryIn->skipDirect(cursor.consumed());
    return bRead;
  }
  SReaderStreamCursor cursor{m_in, {}};
  return scanValue(cursor, error);
}

// ---- Blocks and properties --------------------------------------------------------------

bool CReader::beginBlock(const char* name, String& error) {
  char* tag = m_szItemTag;
  int kind = readItem(tag, error);
  if (kind == kItemBlockEnd || kind == kItemProperty)
    error.printf("Expected block start but instead found '%s'", tag);
  if (kind != kItemBlockStart) return false;
  if (m_depth >= kMaxDepth) {
    error.printf("Hierarchy is too deep. Please reconsider organization.");
    return false;
  }
  if (name && __qev_stricmp(name, tag) != 0)
    error.printf("Expected block '%s' but found block '%s'", name, tag);
  pushName(tag, m_nTagLength);
  return true;
}

bool CReader::passOverProperty(String& error) {
  return beginProperty(error) && endProperty(error);
}

bool CReader::endBlock(String& error) {
  if (m_propertyOpen) {
    error.printf("Property stream already in use");
    return false;
  }
  if (m_depth <= 0) {
    error.printf("No block to close");
    return false;
  }
  char* tag = m_szItemTag;
  for (;;) {
    int kind = peekItem(tag, error);
    if (kind == kItemProperty) {
      if (!passOverProperty(error)) return false;
    } else if (kind == kItemBlockStart) {
      if (!skip(error)) return false;
    } else if (kind == kItemBlockEnd) {
      readItem(tag, error);
      popName();
      return true;
    } else {
      return false;
    }
  }
}

bool CReader::skip(String& error) {
  char* tag = m_szItemTag;
  int kind = peekItem(tag, error);
  if (kind == kItemProperty) return passOverProperty(error);
  if (kind != kItemBlockStart) {
    error.printf("Next item is neither a block start nor a property");
    return false;
  }
  // Counted, not recursive, so that hostile nesting cannot exhaust the stack. A level is
  // entered on the name stack while there is room, so that blocks the data leaves open at
  // its end stay open as they would after beginBlock.
  const int startDepth = m_depth;
  readItem(tag, error);
  int level = 1;
  if (startDepth + level <= kMaxDepth) pushName(tag, m_nTagLength);
  while (level > 0) {
    kind = peekItem(tag, error);
    if (kind == kItemProperty) {
      if (!passOverProperty(error)) return false;
    } else if (kind == kItemBlockStart) {
      readItem(tag, error);
      ++level;
      if (startDepth + level <= kMaxDepth) pushName(tag, m_nTagLength);
    } else if (kind == kItemBlockEnd) {
      readItem(tag, error);
      if (startDepth + level <= kMaxDepth) popName();
      --level;
    } else {
      return kind == kItemEnd;
    }
  }
  return true;
}

// ---- Properties -------------------------------------------------------------------------

CInStream* CReader::beginProperty(String& error) {
  if (m_propertyOpen) {
    error.printf("Property stream already in use");
    return nullptr;
  }
  char* tag = m_szItemTag;
  if (readItem(tag, error) != kItemProperty) {
    error.printf("Next thing is not a property");
    return nullptr;
  }
  DynamicString message;
  if (!readValue(message)) {
    error.printf("Failed to read value for tag \"%s\". %s", tag, static_cast<const char*>(message));
    return nullptr;
  }
  m_propertyOpen = true;
  return &m_propertyStream;
}

bool CReader::endProperty(String& error) {
  if (!m_propertyOpen) {
    error.printf("Wasn't reading a property");
    return false;
  }
  m_propertyStream.close();
  m_propertyOpen = false;
  return true;
}

bool CReader::expectProperty(const char* name, bool bAlwaysCompare, String& error) {
  char* tag = m_szItemTag;
  DynamicString message;
  if (readItem(tag, message) != kItemProperty) {
    error.printf("Parse error. Next item is not a property. %s", static_cast<const char*>(message));
    return false;
  }
  if ((name || bAlwaysCompare) && __qev_stricmp(tag, name) != 0) {
    error.printf("Tag mis-match, found (\"%s\"), expecting (\"%s\")", tag, name ? name : "(null)");
    return false;
  }
  if (!readValue(message)) {
    error.printf("Failed to parse the value. %s", static_cast<const char*>(message));
    return false;
  }
  return true;
}

bool CReader::expectPropertyTag(const char* name, String& error) {
  return expectProperty(name, false, error);
}

// ---- Typed reads ------------------------------------------------------------------------

bool CReader::read_int(const char* name, int* value, String& error) {
  return expectProperty(name, true, error) && readText_int(m_propertyStream, value, error);
}

bool CReader::read_float(const char* name, float* value, String& error, bool bWrap) {
  return expectProperty(name, false, error) && readText_float(m_propertyStream, value, error, bWrap);
}

bool CReader::read_bool(const char* name, bool* value, String& error) {
  return expectProperty(name, false, error) && readText_bool(m_propertyStream, value, error);
}

bool CReader::read_cstring(const char* name, char* text, int capacity, String& error) {
  return expectProperty(name, false, error) && readText_cstring(m_propertyStream, text, capacity, error);
}

bool CReader::read_HActor(const char* name, CEntityHandle<CActor>* value, String& error) {
  return expectProperty(name, false, error) && readText_HActor(m_propertyStream, value, error);
}

bool CReader::read_String(const char* name, String* value, String& error) {
  return expectProperty(name, false, error) && readText_String(m_propertyStream, value, error);
}

bool CReader::read_CVector(const char* name, CVector* value, String& error) {
  return expectProperty(name, false, error) && readText_CVector(m_propertyStream, value, error);
}

bool CReader::read_CEulerAngles(const char* name, CEulerAngles* value, String& error, bool bWrap) {
  return expectProperty(name, false, error) &&
         readText_CEulerAngles(m_propertyStream, value, error, bWrap);
}

bool CReader::read_CEventCommand(const char* name, CEventCommand* value, String& error) {
  return expectProperty(name, false, error) && readText_CEventCommand(m_propertyStream, value, error);
}
