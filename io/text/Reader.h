// Reads block text from an input stream that can seek back to a position it reported.
//
// A caller either reads named properties in order with the typed reads, or looks at the
// next item with peek and dispatches: beginBlock (or skip) for a block start, beginProperty,
// a conversion on the stream returned and endProperty for a property, and endBlock at a
// block end. Every operation but peek consumes what it read, also when it fails, and puts
// a fixed message into the error text on failure; the reader stays usable afterwards.
//
// The reader reads outside data, so every item, tag and value line is bounded: an item
// text over 2047 characters, a value line over 2047 characters, a tag over 64 characters,
// a multi-line value that never closes and blocks nested beyond 16 are refused with a
// message. Skipping a block is iterative, however deep the text nests.
#pragma once

#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/RWBase.h"

#include <cstdint>

class CReader : public CRWBase {
 public:
  // Kind codes of readTag and peek.
  enum {
    kItemBlockStart = 2,
    kItemBlockEnd = 3,
    kItemProperty = 4,
    kItemEnd = 0,           // end of the data, or the stream holds no data
    kItemTooLong = -1,
    kItemPropertyOpen = -2,
    kItemError = -3
  };

  // The stream is not owned and must stay open while the reader is used.
  explicit CReader(CInStream& in);
  ~CReader() override;

  // The kind of the next item, and for 2 to 4 its tag. Consumes nothing.
  int peek(String& tag, String& error);
  // Opens the next item, which must be a block start. A name (null for any) that differs
  // from the tag found leaves a message but still opens the block and returns true.
  bool beginBlock(const char* name, String& error);
  // Passes over what is left in the innermost block and consumes its block end.
  bool endBlock(String& error);
  // Reads the next item, which must be a property, and hands out its decoded value; null
  // on failure. endProperty gives the stream back.
  CInStream* beginProperty(String& error);
  bool endProperty(String& error);
  // Passes over the next item: a property, or a whole block with its end.
  bool skip(String& error);
  // Reads the next item, which must be a property of that name (null for any), and decodes
  // its value for the typed read that follows; no endProperty follows.
  bool expectPropertyTag(const char* name, String& error);

  bool read_int(const char* name, int* value, String& error);
  bool read_float(const char* name, float* value, String& error, bool bWrap);
  bool read_bool(const char* name, bool* value, String& error);
  bool read_cstring(const char* name, char* text, int capacity, String& error);
  bool read_HActor(const char* name, CEntityHandle<CActor>* value, String& error);
  bool read_String(const char* name, String* value, String& error);
  bool read_CVector(const char* name, CVector* value, String& error);
  bool read_CEulerAngles(const char* name, CEulerAngles* value, String& error, bool bWrap);
  bool read_CEventCommand(const char* name, CEventCommand* value, String& error);

  int getDepth() const { return m_depth; }
  // The line, from 1, on which the item read or looked at last stands, counted from the stream's start;
  // 0 before any item, or when the stream cannot be read again from its start or was never
  // looked ahead in (only a stream that can be looked ahead in tells its position). It reads
  // the stream again from the item asked for before (from the start for an earlier item) up
  // to the item, then goes back.
  int getItemLine();
  // The innermost open block's tag, empty when none is open.
  const char* getBlockName() const { return m_depth > 0 ? m_blockNames[m_depth - 1] : ""; }

  // Reads and classifies one item text; the tag text changes only when a tag is found.
  int readTag(String& tag, String& error);
  // Reads and decodes the value after a property's "=" into the property stream.
  bool readValue(String& error);

 private:
  // readTag and peek over a tag buffer of 65 bytes, so walking a text costs no strings.
  int readItem(char* tag, String& error);
  int peekItem(char* tag, String& error);
  // The item scan and the value read over a cursor: the bytes of a memory stream in
  // place, or any other stream through its calls.
  template <class TCursor> int scanItem(TCursor& cursor, char* tag, String& error);
  template <class TCursor> bool scanValue(TCursor& cursor, String& error);
  template <class TCursor> bool scanMultiLineValue(TCursor& cursor, COutStreamMemory& out, String& error);
  int classifyItem(const char* item, int length, char* tag, String& error);
  bool decodeLine(const char* line, int length, COutStreamMemory& out, bool bFirst, bool bClosing,
                  String& error);
  // The item peek classified last, taken by the next readItem that starts where it did.
  bool takePeekedItem(int& kind);
  bool passOverProperty(String& error);
  void noteItemPosition(int kind, int position);
  // Hands a found tag to the caller's text. A pool text takes a body kept in a small table
  // of recent tags, so that walking a text does not build a body per item. The body is
  // lent: moved out of its slot into the caller's text, and moved back at the next hand-out
  // if that text still holds it, so that a walk changes no reference counts.
  void assignTag(String& tag);
  bool expectProperty(const char* name, bool bAlwaysCompare, String& error);

  CInStream& m_in;
  CInStreamMemory* m_poMemoryIn;  // m_in when it is a memory stream, scanned in place
  bool m_bTells;  // the stream has told its position (memory streams always can)
  int m_nItemPosition;  // where the item read or looked at last starts, white space before it included; -1 before any
  // How far getItemLine has counted lines, and the line standing there.
  int m_nLineCountPosition;
  int m_nLineCountLine;
  // The last item peek classified: where it starts and ends in the input (stream
  // positions, and for a memory stream the bytes themselves), its kind and tag.
  int m_nPeekKind;  // 0 when nothing is kept
  int m_nPeekStart;
  int m_nPeekEnd;
  const unsigned char* m_poPeekBytes;
  int m_nPeekTagLength;
  CInStreamMemory m_propertyStream;
  // Decoded values are built in one of two buffers kept for the reader's life, the one
  // that does not back the property stream, so a failed value leaves the last one intact
  // and reading costs no allocation per value.
  COutStreamMemory m_valueBuffers[2];
  int m_nValueBuffer;
  // The tag the last readItem or peekItem found (empty when none) and its length; a
  // peeked item's tag stays here until the next scan.
  char m_szItemTag[kMaxTagLength + 1];
  int m_nTagLength;
  static const int kTagCacheSlots = 128;
  FastString m_aoTagCache[kTagCacheSlots];
  int m_anTagCacheLength[kTagCacheSlots];
  uint64_t m_anTagCachePrefix[kTagCacheSlots];  // the first 8 characters, zero-filled
  // The slot whose body was lent last (-1 when none; its length is -1 meanwhile), the
  // tag's length, that body and the tag's text.
  int m_nLentSlot;
  int m_nLentLength;
  const char* m_poLentBody;
  char m_szLentTag[kMaxTagLength + 1];
};
