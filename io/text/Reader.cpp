#include "io/text/Reader.h"

#include "core/CString.h"
#include "core/String.h"

#include <cstring>

namespace {

const int kTagBufferSize = CRWBase::kMaxTagLength + 1;
// Room for one character over the line limit, so that an over-long line is seen as such.
const int kLineRoom = CRWBase::kLineBufferSize + 1;

bool isValueSpecial(int c) {
  return c == '<' || c == '=' || c == '>' || c == '"' || c == '\t' || c == '\n';
}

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

CReader::CReader(CInStream& in) : m_in(in), m_nValueBuffer(0) {}

CReader::~CReader() { m_propertyStream.close(); }

// ---- Items ------------------------------------------------------------------------------

int CReader::skipWhiteSpace() {
  while (m_in.eof() == 0) {
    int c = m_in.peek();
    if (c < 0 || !isCharSpace(c)) break;
    m_in.getChar();
  }
  return m_in.eof();
}

int CReader::gatherItem(char* item, int& length, String& error) {
  length = 0;
  for (;;) {
    int c = m_in.getChar();
    if (c == -1) break;
    if (c < 0) {
      // A failing stream that does not report its end would otherwise never stop.
      error.printf("Stream error");
      return kItemError;
    }
    if (length == kMaxLineLength) {
      error.printf("Line too long. %d characters allowed.", kLineBufferSize);
      return kItemTooLong;
    }
    item[length++] = static_cast<char>(c);
    if (c == '=' || c == '>' || m_in.eof() != 0) break;
  }
  item[length] = 0;
  return 1;
}

int CReader::classifyItem(char* item, int length, char* tag, String& error) {
  int start = 0, end = length;
  trimRange(item, start, end);
  const char* text = item + start;
  int n = end - start;
  item[end] = 0;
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
    error.printf("No valid tag information found on the line (%s).", text);
    tag[0] = 0;
    return kItemError;
  }
  if (!isValidTag(text + first, last - first)) {
    error.printf("Invalid character in tag (%.*s).", last - first, text + first);
    tag[0] = 0;
    return kItemError;
  }
  std::memcpy(tag, text + first, last - first);
  tag[last - first] = 0;
  return kind;
}

int CReader::readItem(char* tag, String& error) {
  if (m_propertyOpen) {
    error.printf("Property stream already in use");
    return kItemPropertyOpen;
  }
  int eof = m_in.eof();
  if (eof != 0) {
    error.printf(eof > 0 ? "End of file" : "Stream is empty");
    return kItemEnd;
  }
  eof = skipWhiteSpace();
  if (eof > 0) {
    error.printf("End of file");
    return kItemEnd;
  }
  if (eof != 0) {
    error.printf("Stream error");
    return kItemError;
  }
  char item[kLineBufferSize];
  int length;
  int result = gatherItem(item, length, error);
  if (result <= 0) return result;
  return classifyItem(item, length, tag, error);
}

int CReader::peekItem(char* tag, String& error) {
  int position = m_in.tell();
  if (position < 0 && m_in.eof() == 0) {
    // A stream that cannot say where it stands cannot be looked ahead in.
    error.printf("Stream error");
    return kItemError;
  }
  int kind = readItem(tag, error);
  if (position >= 0) m_in.seek(position, 0);
  return kind;
}

int CReader::readTag(String& tag, String& error) {
  char found[kTagBufferSize] = "";
  int kind = readItem(found, error);
  if (kind >= kItemBlockStart || kind == kItemError) tag = found;
  return kind;
}

int CReader::peek(String& tag, String& error) {
  char found[kTagBufferSize] = "";
  int kind = peekItem(found, error);
  if (kind >= kItemBlockStart || kind == kItemError) tag = found;
  return kind;
}

// ---- Values -----------------------------------------------------------------------------

int CReader::readValueLine(char* line, int& length, String& error) {
  length = m_in.getLine(line, kLineRoom);
  if (length == -1) return 0;
  if (length < 0) {
    error.printf("Stream error.");
    return -1;
  }
  if (length > kMaxLineLength) {
    error.printf("Too may chars on a single line. %d chars allowed.", kLineBufferSize);
    return -1;
  }
  return 1;
}

// Decodes one value line and appends it by the assembly rules of single and multi-line
// values: the first line adds its text; a later line adds a line feed and its text, a line
// of two quotes a line feed alone, an empty line nothing; a closing line's text adds
// directly.
bool CReader::decodeLine(char* line, int length, COutStreamMemory& out, bool bFirst,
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
  // Decoded text is never longer than the line, so it is built in place.
  int decoded = start;
  for (int i = start; i < end; ++i) {
    int c = static_cast<unsigned char>(line[i]);
    if (c == '\\') {
      if (i + 1 == end) break;
      c = unescape(static_cast<unsigned char>(line[++i]));
      if (c < 0) {
        error.printf("Invalid escape character (%c).", line[i]);
        return false;
      }
    } else if (isValueSpecial(c)) {
      error.printf("Unexpected character in value");
      return false;
    }
    line[decoded++] = static_cast<char>(c);
  }
  if (decoded == start) return true;
  if (!bFirst && !bClosing) out.putChar('\n');
  out.write(line + start, decoded - start);
  return true;
}

bool CReader::readMultiLineValue(COutStreamMemory& out, String& error) {
  char line[kLineRoom];
  for (bool bFirst = true;; bFirst = false) {
    int length;
    int result = readValueLine(line, length, error);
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

bool CReader::readValue(String& error) {
  int eof = m_in.eof();
  if (eof != 0) {
    error.printf(eof > 0 ? "End of file." : "Stream error");
    return false;
  }
  eof = skipWhiteSpace();
  if (eof != 0) {
    error.printf(eof > 0 ? "End of file." : "Stream error.");
    return false;
  }
  COutStreamMemory& out = m_valueBuffers[1 - m_nValueBuffer];
  out.seek(0, 0);
  if (m_in.peek() == '<') {
    m_in.getChar();
    skipWhiteSpace();
    if (!readMultiLineValue(out, error)) return false;
  } else {
    char line[kLineRoom];
    int length;
    int result = readValueLine(line, length, error);
    if (result == 0) error.printf("End of file.");
    if (result <= 0) return false;
    if (!decodeLine(line, length, out, true, false, error)) return false;
  }
  if (out.tell() > 0) {
    m_propertyStream.open(out.getBuffer(), out.tell());
    m_nValueBuffer = 1 - m_nValueBuffer;
  } else {
    m_propertyStream.close();
  }
  return true;
}

// ---- Blocks and properties --------------------------------------------------------------

bool CReader::beginBlock(const char* name, String& error) {
  char tag[kTagBufferSize];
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
  pushName(tag, static_cast<int>(std::strlen(tag)));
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
  char tag[kTagBufferSize];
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
  char tag[kTagBufferSize];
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
  if (startDepth + level <= kMaxDepth) pushName(tag, static_cast<int>(std::strlen(tag)));
  while (level > 0) {
    kind = peekItem(tag, error);
    if (kind == kItemProperty) {
      if (!passOverProperty(error)) return false;
    } else if (kind == kItemBlockStart) {
      readItem(tag, error);
      ++level;
      if (startDepth + level <= kMaxDepth) pushName(tag, static_cast<int>(std::strlen(tag)));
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
  char tag[kTagBufferSize];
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
  char tag[kTagBufferSize];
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
