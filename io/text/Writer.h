// Writes block text to an output stream in the layout the reader reads back unchanged:
// one item per line, tab indentation by depth, values encoded with escape pairs, quoted
// when empty or edged with white space, and multi-line where the raw value holds line
// feeds (carriage returns are written as they are and lost on reading).
//
// A breach of the nesting rules (bad tag, too deep, property left open, nothing to close)
// fails the writer for good: every later call fails with "The stream failed on previous
// call". Destroying a writer with entries still open is fatal.
//
// A value whose encoded line would be longer than the reader accepts is refused by
// endProperty with a message and not written; the writer stays usable.
#pragma once

#include "io/MemoryStream.h"
#include "io/text/RWBase.h"

class CWriter : public CRWBase {
 public:
  // The stream is not owned and must stay open while the writer is used.
  explicit CWriter(COutStream& out);
  ~CWriter() override;

  bool beginBlock(const char* name, String& error);
  // Closes the innermost entry; the caller ends an open property first.
  bool endBlock(String& error);
  // The stream into which the caller writes the property's raw value; null on failure.
  COutStream* beginProperty(const char* name, String& error);
  // Encodes the raw value and writes the property.
  bool endProperty(String& error);

  bool write_int(const char* name, const int* value, String& error);
  bool write_float(const char* name, const float* value, String& error);
  bool write_bool(const char* name, const bool* value, String& error);
  bool write_HActor(const char* name, const CEntityHandle<CActor>* value, String& error);
  bool write_String(const char* name, const String* value, String& error);
  bool write_CVector(const char* name, const CVector* value, String& error);
  bool write_CEulerAngles(const char* name, const CEulerAngles* value, String& error);
  bool write_CEventCommand(const char* name, const CEventCommand* value, String& error);
  bool write_textureStruct(const char* name, const textureStruct* value, String& error);

  int getDepth() const { return m_depth; }

 private:
  bool fail(String& error, const char* message, const char* name = nullptr);
  static void measureLine(const char* line, int length, int& encoded, bool& bQuote);
  bool checkLines(const char* raw, int length, String& error);
  void writeLine(const char* line, int length);
  void writeIndent(int depth);
  void writeTagged(const char* before, const char* tag, const char* after);

  COutStream& m_out;
  COutStreamMemory m_propertyBuffer;
};
