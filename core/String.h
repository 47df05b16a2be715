// Text handles. A String is one pointer to the characters of a body, never null. Bodies
// are of two kinds:
//  - pool bodies in the fixed string pool (String::fastMemoryPool): a 32-bit reference
//    count, the characters and a zero; shared between handles and never written after
//    they are built, so copying one costs a locked increment;
//  - dynamic bodies: a private buffer of length + 1 bytes from MEM2, owned by one handle.
// Each kind has one shared empty body that is never counted or freed. A handle keeps its
// kind: a FastString only ever holds pool bodies, a DynamicString only dynamic ones.
// Every change builds the new body before releasing the old, so a text that points into
// the string's own characters may be assigned, appended or formatted into it.
//
// Pool exhausted, MEM2 exhausted, formatted text of 4096 characters or more, and a stored
// string longer than its fixed field are fatal errors. Null C texts mean the empty text.
#pragma once

#include <cstdarg>
#include <cstdint>

class CInStream;
class CRemoteHeap;
class FastString;

class String {
 public:
  static const int kFastMemoryPoolSize = 0x50000;
  alignas(4) static char fastMemoryPool[kFastMemoryPoolSize];
  static char* const fastEmptyString;  // the pool's first bytes: never allocated
  static char dynamicEmptyString[1];

  operator const char*() const { return m_szText; }
  bool isEmpty() const { return m_szText[0] == 0; }
  // True for the very pointer held, false for null, else a case-blind comparison.
  bool operator==(const char* text) const;
  // Not provided: a != would silently compare pointers.
  bool operator!=(const char* text) const = delete;

  String& operator=(const char* text);
  String& operator=(const String& other);
  String& operator+=(const char* text);
  FastString operator+(const char* text) const;
  FastString operator+(const FastString& other) const;
  String& printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  String& vprintf(const char* format, va_list args);
  // start < 0 counts as 0; the length is cut at the end of the text.
  FastString substring(int start, int length) const;
  // Releases the body; the handle takes the empty body of its kind.
  void empty();
  // Exchanges the bodies of two handles of the same kind (fatal otherwise). No count
  // changes: each body keeps as many handles as before, so a body can be lent out and
  // taken back without the locked count steps of an assignment.
  void swap(String& other);

  bool isFast() const { return isPoolBody(m_szText); }
  static bool isPoolBody(const char* body) {
    uintptr_t address = reinterpret_cast<uintptr_t>(body);
    uintptr_t start = reinterpret_cast<uintptr_t>(fastMemoryPool);
    return address >= start && address < start + kFastMemoryPoolSize;
  }
  // True for the shared empty pool body and for the characters of a pool body in use:
  // for words from outside data (script string slots) that claim to be string handles.
  static bool isLiveFastBody(const char* body);

  static void decRef(char* body);
  static void addFastRef(char* body);
  static void decFastRef(char* body);
  // Sets the pool up; start-up calls it before other threads run.
  static void initFastHeap();
  // The pool's allocator, for statistics.
  static const CRemoteHeap& getFastHeap();

 protected:
  explicit String(char* body) : m_szText(body) {}
  String(const String&) = delete;
  ~String() = default;

  void assignText(const char* text);
  void appendText(const char* text);
  static char* newFastBody(const char* first, int firstLength, const char* second, int secondLength);
  friend FastString operator+(const char* text, const String& string);

  char* m_szText;
};

FastString operator+(const char* text, const String& string);

class FastString : public String {
 public:
  FastString() : String(fastEmptyString) {}
  FastString(const FastString& other);
  FastString(const String& other);
  // Formats as String::printf does; a null format gives the empty text.
  FastString(const char* format, ...) __attribute__((format(printf, 2, 3)));
  ~FastString() { empty(); }

  FastString& operator=(const char* text);
  FastString& operator=(const String& other);
  FastString& operator=(const FastString& other);
  FastString& operator+=(const char* text);

  // Reads a stored string: characters up to a zero byte (a byte of 0x80 or above, or the
  // end of the stream, also ends it and is counted), then the width rule on the count of
  // bytes read: width < 0 skips to a multiple of -width; width > 0 fills a fixed field of
  // that many bytes (a longer string is fatal); 0 reads nothing more. False when the
  // stream ended before the zero byte or inside the filler.
  bool readBinary(CInStream& stream, int width);
};

class DynamicString : public String {
 public:
  DynamicString() : String(dynamicEmptyString) {}
  DynamicString(const DynamicString& other);
  ~DynamicString() { empty(); }

  DynamicString& operator=(const char* text);
  DynamicString& operator=(const DynamicString& other);

  // As FastString::readBinary, ending in a dynamic body.
  bool readBinary(CInStream& stream, int width);
};
