/*
 * Turns nested blocks and named values into indented text on an output stream. A property's raw
 * bytes are collected in a memory buffer that beginProperty hands out; endProperty then measures
 * them and writes them on one line, or over several between "<" and ">". Open blocks and the open
 * property share one stack of names, so a property takes up a level of depth while it is open.
 * Nesting errors set m_failed, which the begin and end calls test first, while an overlong value
 * is reported without setting it.
 */
#include "io/text/Writer.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"

#include <cstring>

namespace {

// Writes one or two bytes and returns how many, so a caller must keep room for two. Line feeds are
// split off before this is called. A value of a, tab, b comes out as four bytes, the tab having
// become a backslash and a t.
int encodeChar(unsigned char c, char* out) {
  switch (c) {
    case '<':
    case '=':
    case '>':
    case '\\':
    case '"':
      out[0] = '\\';
      out[1] = static_cast<char>(c);
      return 2;
    case '\t':
      out[0] = '\\';
      out[1] = 't';
      return 2;
    default:
      out[0] = static_cast<char>(c);
      return 1;
  }
}

// The length of the raw line that starts at start: up to the next line feed or the end.
int lineLengthAt(const char* raw, int start, int length) {
  for (int i = start; i < length; ++i)
    if (raw[i] == '\n') return i - start;
  // With start equal to length this gives 0, which is how a trailing line feed yields an empty
  // last line: "a\n" has a line of length 1 at 0 and one of length 0 at 2.
  return length - start;
}

}  // namespace

CWriter::CWriter(COutStream& out) : m_out(out) {}

CWriter::~CWriter() {
  // An open property counts as well, since its name sits on the same stack as the blocks.
  if (m_depth > 0) GTFO("Not all blocks were closed before dying.");
  m_propertyBuffer.close();
}

// With a name, the message is a format holding one %s; without, it is printed as plain text. The
// constant false result lets callers report and return in one statement.
bool CWriter::fail(String& error, const char* message, const char* name) {
  m_failed = true;
  if (name)
    error.printf(message, name);
  else
    error.printf("%s", message);
  return false;
}

void CWriter::writeIndent(int depth) {
  // The indentation is a prefix of this literal, so depth must not exceed the number of tabs in
  // it. The deepest request is m_depth + 1, for the lines of a multi-line value.
  static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  if (depth > 0) m_out.write(kTabs, depth);
}

// A tag between two short texts, in one write.
void CWriter::writeTagged(const char* before, const char* tag, const char* after) {
  // The spare 16 bytes hold the texts around the tag, of which " = <\n" with 5 characters is the
  // longest. No terminator is stored, because the write is given the length.
  char text[kMaxTagLength + 16];
  int length = static_cast<int>(std::strlen(before));
  std::memcpy(text, before, length);
  int tagLength = static_cast<int>(std::strlen(tag));
  std::memcpy(text + length, tag, tagLength);
  length += tagLength;
  int afterLength = static_cast<int>(std::strlen(after));
  std::memcpy(text + length, after, afterLength);
  m_out.write(text, length + afterLength);
}

bool CWriter::beginBlock(const char* name, String& error) {
  if (m_failed) {
    error.printf("The stream failed on previous call");
    return false;
  }
  if (!isValidTag(name)) return fail(error, "Invalid tag (%s).", name ? name : "(null)");
  if (m_depth >= kMaxDepth) return fail(error, "Hierarchy is too deep. Please reconsider organization.");
  if (m_propertyOpen) return fail(error, "Previous property wasn't closed");
  writeIndent(m_depth);
  writeTagged("<", name, ">\n");
  // Pushed after the start tag is written, since the tag stands at the parent's indentation: a
  // block begun at depth 2 gets two tabs and its contents get three.
  pushName(name, static_cast<int>(std::strlen(name)));
  return true;
}

bool CWriter::endBlock(String& error) {
  if (m_failed) {
    error.printf("The stream failed on previous call");
    return false;
  }
  if (m_depth <= 0) return fail(error, "No block to close");
  // The name is still on the stack here, hence the depth less one; it is popped once the end tag
  // has used it.
  writeIndent(m_depth - 1);
  writeTagged("</", m_blockNames[m_depth - 1], ">\n");
  popName();
  // A property closed this way is closed for good: the entry it held is gone.
  m_propertyOpen = false;
  return true;
}

COutStream* CWriter::beginProperty(const char* name, String& error) {
  if (m_failed) {
    error.printf("The stream failed on previous call");
    return nullptr;
  }
  // A property needs a free level like a block does, because its name is pushed too.
  if (m_depth >= kMaxDepth) {
    fail(error, "Hierarchy too deep. Please reconsider organization");
    return nullptr;
  }
  if (m_propertyOpen) {
    fail(error, "Please property was never closed");
    return nullptr;
  }
  if (!isValidTag(name)) {
    fail(error, "Invalid tag (%s).", name ? name : "(null)");
    return nullptr;
  }
  m_propertyOpen = true;
  pushName(name, static_cast<int>(std::strlen(name)));
  // The buffer is kept from property to property; what this one holds is what lies
  // before the position.
  m_propertyBuffer.seek(0, 0);
  // The stream is the writer's own member, so the caller fills it and leaves its lifetime alone.
  return &m_propertyBuffer;
}

// What one raw line becomes: its encoded length and whether it goes in double quotes
// (empty, or edged with white space; a tab is written as an escape pair, so not white).
void CWriter::measureLine(const char* line, int length, int& encoded, bool& bQuote) {
  // Scratch room for encodeChar; just the count is used. Measuring through the same function keeps
  // the result equal to what writeLine produces.
  char pair[2];
  encoded = 0;
  for (int i = 0; i < length; ++i) encoded += encodeChar(static_cast<unsigned char>(line[i]), pair);
  // The length test comes first so that the first and last characters exist. A space followed by a
  // is quoted; a tab followed by a is not, as it is stored as three visible characters.
  bQuote = length == 0 || (isCharSpace(line[0]) && line[0] != '\t') ||
           (isCharSpace(line[length - 1]) && line[length - 1] != '\t');
}

// Every encoded line must read back: a continuation line is stored with its indentation.
bool CWriter::checkLines(const char* raw, int length, String& error) {
  int start = 0;
  // The bound includes start == length, so that an empty value is checked as one quoted line and a
  // value ending in a line feed has its last empty line checked.
  for (bool bContinued = false; start <= length; bContinued = true) {
    int lineLength = lineLengthAt(raw, start, length);
    int encoded;
    bool bQuote;
    measureLine(raw + start, lineLength, encoded, bQuote);
    // endProperty has popped the property's name by now, so m_depth is that of the enclosing
    // block. At m_depth 2, a continuation line of 10 encoded characters in quotes counts 10 + 2 +
    // 3 = 15.
    int stored = encoded + (bQuote ? 2 : 0) + (bContinued ? m_depth + 1 : 0);
    if (stored > kMaxLineLength) {
      error.printf("Value line too long. %d characters allowed.", kMaxLineLength);
      return false;
    }
    start += lineLength + 1;
  }
  return true;
}

void CWriter::writeLine(const char* line, int length) {
  int encoded;
  bool bQuote;
  measureLine(line, length, encoded, bQuote);
  // Encoded in chunks, so the stream is called per chunk rather than per character.
  char chunk[256];
  int used = 0;
  if (bQuote) chunk[used++] = '"';
  for (int i = 0; i < length; ++i) {
    // Three bytes stay free: two for an escape pair and one for the closing quote. At 253 used, a
    // pair makes 255 and the quote fills the last byte.
    if (used > static_cast<int>(sizeof chunk) - 3) {
      m_out.write(chunk, used);
      used = 0;
    }
    used += encodeChar(static_cast<unsigned char>(line[i]), chunk + used);
  }
  if (bQuote) chunk[used++] = '"';
  m_out.write(chunk, used);
}

bool CWriter::endProperty(String& error) {
  if (m_failed) {
    error.printf("The stream failed on previous call");
    return false;
  }
  if (m_depth <= 0) return fail(error, "No property to end");
  if (!m_propertyOpen) return fail(error, "Property was never started");
  // Copied out because popName gives the stack entry up before the text is written. Popping first
  // also makes m_depth the property's own indentation, and closes the property even when
  // checkLines refuses the value.
  char name[kMaxTagLength + 1];
  std::memcpy(name, m_blockNames[m_depth - 1], sizeof name);
  popName();
  m_propertyOpen = false;

  const char* raw = m_propertyBuffer.getBuffer();
  int length = m_propertyBuffer.tell();
  bool bWritten = checkLines(raw, length, error);
  if (bWritten) {
    writeIndent(m_depth);
    // A first line as long as the whole value means there is no line feed, so the one-line form is
    // enough. "a\nb" has length 3 but a first line of 1 and takes the multi-line form.
    if (lineLengthAt(raw, 0, length) == length) {
      writeTagged("", name, " = ");
      writeLine(raw, length);
      m_out.putChar('\n');
    } else {
      writeTagged("", name, " = <\n");
      for (int start = 0; start <= length;) {
        int lineLength = lineLengthAt(raw, start, length);
        writeIndent(m_depth + 1);
        writeLine(raw + start, lineLength);
        m_out.putChar('\n');
        start += lineLength + 1;
      }
      writeIndent(m_depth);
      m_out.write(">\n", 2);
    }
  }
  m_propertyBuffer.seek(0, 0);
  return bWritten;
}

// ---- Typed writes -----------------------------------------------------------------------

bool CWriter::write_int(const char* name, const int* value, String& error) {
  COutStream* out = beginProperty(name, error);
  // The chain stops at the first failure, so the conversion is not handed a null stream. The typed
  // writes below work the same way.
  return out && writeText_int(*out, value, error) && endProperty(error);
}

bool CWriter::write_float(const char* name, const float* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_float(*out, value, error) && endProperty(error);
}

bool CWriter::write_bool(const char* name, const bool* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_bool(*out, value, error) && endProperty(error);
}

bool CWriter::write_HActor(const char* name, const CEntityHandle<CActor>* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_HActor(*out, value, error) && endProperty(error);
}

bool CWriter::write_String(const char* name, const String* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_String(*out, value, error) && endProperty(error);
}

bool CWriter::write_CVector(const char* name, const CVector* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_CVector(*out, value, error) && endProperty(error);
}

bool CWriter::write_CEulerAngles(const char* name, const CEulerAngles* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_CEulerAngles(*out, value, error) && endProperty(error);
}

bool CWriter::write_CEventCommand(const char* name, const CEventCommand* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_CEventCommand(*out, value, error) && endProperty(error);
}

bool CWriter::write_textureStruct(const char* name, const textureStruct* value, String& error) {
  COutStream* out = beginProperty(name, error);
  return out && writeText_textureStruct(*out, value, error) && endProperty(error);
}
