/*
 * Builds, shares and releases the character bodies behind the string handles. Nothing records a
 * body's kind: each operation works it out from the address, and decRef picks the matching release
 * the same way. Text assignments go through assignText and appends through appendText, which
 * usually build a body with newFastBody or newDynamicBody, store it in the handle and then release
 * the old one. The string lock guards the pool's allocator, so characters are copied outside it.
 * The allocator is set up on first use if initFastHeap has not run by then.
 */
#include "core/String.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/MemoryPoison.h"
#include "core/RemoteHeap.h"
#include "io/InStream.h"
#include "sdk/os/OS.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

// The first four bytes stay zero and outside the allocator's range, which makes them the shared
// empty body. Being inside the pool, that body passes isPoolBody, so an empty FastString still
// counts as fast.
alignas(4) char String::fastMemoryPool[String::kFastMemoryPoolSize];
char* const String::fastEmptyString = String::fastMemoryPool;
char String::dynamicEmptyString[1] = {0};

namespace {

const int kPoolHeapAlignment = 4;
const int kPoolHeapBlocks = 6000;
const int kCountSize = 4;
const int kFormatBufferSize = 4096;
const int kChunkSize = 512;

// Constant-initialised, so a string built during another module's static initialisation
// finds it ready.
CRemoteHeap heap;
bool heapInitialized = false;

struct SStringLock {
  bool bInitialised;
  OSMutex mutex;
  volatile bool bHeld;
};
SStringLock stringLock;

void lockStrings() {
  OSLockMutex(&stringLock.mutex);
  stringLock.bHeld = true;
}

void unlockStrings() {
  stringLock.bHeld = false;
  OSUnlockMutex(&stringLock.mutex);
}

int32_t* countOf(char* body) { return reinterpret_cast<int32_t*>(body - kCountSize); }

int lengthOf(const char* text) {
  size_t length = std::strlen(text);
  // Halving the limit lets newDynamicBody join two texts within an int: 1073741823 * 2 + 1 for the
  // zero is exactly 2147483647.
  if (length > static_cast<size_t>(INT_MAX / 2)) GTFO("Unable to allocate %d bytes.  String heap full", INT_MAX);
  return static_cast<int>(length);
}

char* newDynamicBody(const char* first, int firstLength, const char* second, int secondLength) {
  int bytes = firstLength + secondLength + 1;
  char* body = static_cast<char*>(ourMalloc2(bytes));
  if (!body) GTFO("String::allocDynamic - out of memory for %d bytes", bytes);
  std::memcpy(body, first, firstLength);
  std::memcpy(body + firstLength, second, secondLength);
  body[firstLength + secondLength] = 0;
  return body;
}

}  // namespace

// The pool --------------------------------------------------------------------------------

void String::initFastHeap() {
  // The lazy set-up may run from any first allocation; once_flag makes that safe even if
  // start-up has not called this yet.
  static std::once_flag s_once;
  std::call_once(s_once, []() {
    if (!stringLock.bInitialised) {
      OSInitMutex(&stringLock.mutex);
      stringLock.bInitialised = true;
    }
    lockStrings();
    // Free pool space belongs to nobody: an overrun of a body into it is caught in the
    // sanitizer build.
    MEMORY_POISON(fastMemoryPool + kCountSize, kFastMemoryPoolSize - kCountSize);
    heap.init(reinterpret_cast<unsigned long>(fastMemoryPool + kCountSize), kFastMemoryPoolSize - kCountSize,
              kPoolHeapAlignment, kPoolHeapBlocks);
    heapInitialized = true;
    unlockStrings();
  });
}

const CRemoteHeap& String::getFastHeap() { return heap; }

bool String::isLiveFastBody(const char* body) {
  // The empty body has no block of its own, so it is answered before the allocator is asked, even
  // when the pool is not yet set up.
  if (body == fastEmptyString) return true;
  if (!isPoolBody(body) || !heapInitialized) return false;
  lockStrings();
  bool bLive = heap.isBlockInUse(reinterpret_cast<unsigned long>(body - kCountSize));
  unlockStrings();
  return bLive;
}

char* String::newFastBody(const char* first, int firstLength, const char* second, int secondLength) {
  if (!heapInitialized) initFastHeap();
  // Room for the count, both pieces and the zero: "abc" and "de" take 4 + 3 + 2 + 1 = 10 bytes,
  // with the characters starting at block + 4.
  int bytes = firstLength + secondLength + kCountSize + 1;
  lockStrings();
  unsigned long block = heap.allocMemory(bytes);
  unlockStrings();
  if (!block) GTFO("Unable to allocate %d bytes.  String heap full", bytes);
  MEMORY_UNPOISON(reinterpret_cast<char*>(block), bytes);
  char* body = reinterpret_cast<char*>(block) + kCountSize;
  *countOf(body) = 1;
  // Runs without the lock because no handle knows the block yet. The pieces are copied by length,
  // so first need not end in a zero, which substring relies on.
  std::memcpy(body, first, firstLength);
  std::memcpy(body + firstLength, second, secondLength);
  body[firstLength + secondLength] = 0;
  return body;
}

// The count is changed by atomic steps alone: only the holder of the last reference
// frees, and the pool lock is taken then, for the pool's allocator.
void String::addFastRef(char* body) {
  // The empty body has no count; the bytes before it lie outside the pool.
  if (body == fastEmptyString) return;
  __atomic_fetch_add(countOf(body), 1, __ATOMIC_RELAXED);
}

void String::decFastRef(char* body) {
  if (body == fastEmptyString) return;
  int32_t* count = countOf(body);
  // fetch_sub returns the value before the step: 2 or more means other handles remain, 1 means
  // this was the last. Acquire-release ordering makes the other handles' use of the body finish
  // before it is freed.
  if (__atomic_fetch_sub(count, 1, __ATOMIC_ACQ_REL) > 1) return;
  lockStrings();
  // Must happen before the free and under the lock. Once freed, the block could go to newFastBody
  // on another thread, and poisoning it then would hit a body in use.
  MEMORY_POISON(count, kCountSize + std::strlen(body) + 1);
  heap.freeMemory(reinterpret_cast<unsigned long>(count));
  unlockStrings();
}

void String::decRef(char* body) {
  if (body == fastEmptyString || body == dynamicEmptyString) return;
  if (isPoolBody(body))
    decFastRef(body);
  else
    ourFree(body);
}

// Handles ----------------------------------------------------------------------------------

void String::empty() {
  char* old = m_szText;
  m_szText = isPoolBody(old) ? fastEmptyString : dynamicEmptyString;
  decRef(old);
}

bool String::operator==(const char* text) const {
  if (text == m_szText) return true;
  if (!text) return false;
  return __qev_stricmp(m_szText, text) == 0;
}

void String::assignText(const char* text) {
  if (!text || !*text) {
    empty();
    return;
  }
  if (text == m_szText) return;
  int length = lengthOf(text);
  char* old = m_szText;
  // A pool body may be shared, so it is replaced even when the new text has the same length; only
  // a private body can be overwritten in place.
  if (isFast()) {
    m_szText = newFastBody(text, length, "", 0);
  } else if (length == lengthOf(old)) {
    std::memmove(old, text, length + 1);  // a private body of the same size: in place
    return;
  } else {
    m_szText = newDynamicBody(text, length, "", 0);
  }
  decRef(old);
}

void String::appendText(const char* text) {
  if (!text || !*text) return;
  if (isEmpty()) {
    assignText(text);
    return;
  }
  // Bodies have no spare room, so each append from here on copies the whole text into a new one.
  int oldLength = lengthOf(m_szText);
  int length = lengthOf(text);
  char* old = m_szText;
  m_szText = isFast() ? newFastBody(old, oldLength, text, length) : newDynamicBody(old, oldLength, text, length);
  decRef(old);
}

String& String::operator=(const char* text) {
  assignText(text);
  return *this;
}

String& String::operator=(const String& other) {
  if (&other == this || other.m_szText == m_szText) return *this;
  if (!isFast() || !other.isFast()) {
    // A dynamic target copies the characters; a fast target copies a dynamic text into
    // the pool (an empty one gives the fast empty body).
    assignText(other.m_szText);
    return *this;
  }
  addFastRef(other.m_szText);
  char* old = m_szText;
  m_szText = other.m_szText;
  decRef(old);
  return *this;
}

void String::swap(String& other) {
  // Kind follows the body's address, so exchanging mixed bodies would turn a FastString into a
  // dynamic one and the reverse.
  if (isFast() != other.isFast()) GTFO("String::swap - a pool text and a dynamic text");
  char* body = m_szText;
  m_szText = other.m_szText;
  other.m_szText = body;
}

String& String::operator+=(const char* text) {
  appendText(text);
  return *this;
}

FastString String::operator+(const char* text) const {
  FastString result;
  if (!text || !*text) {
    result = *this;
  } else if (isEmpty()) {
    result = text;
  } else {
    char* body = newFastBody(m_szText, lengthOf(m_szText), text, lengthOf(text));
    // Stored without a release or a count step: result still held the uncounted empty body, and
    // the new body starts with a count of 1.
    result.m_szText = body;
  }
  return result;
}

// The cast selects the overload for C text; without it this operator would call itself without
// end.
FastString String::operator+(const FastString& other) const { return *this + static_cast<const char*>(other); }

FastString operator+(const char* text, const String& string) {
  FastString result;
  if (!text || !*text) {
    result = string;
  } else if (string.isEmpty()) {
    result = text;
  } else {
    const char* tail = string.m_szText;
    result.m_szText = String::newFastBody(text, lengthOf(text), tail, lengthOf(tail));
  }
  return result;
}

String& String::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  return *this;
}

String& String::vprintf(const char* format, va_list args) {
  if (!format) {
    empty();
    return *this;
  }
  char buffer[kFormatBufferSize];
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  // vsnprintf returns the length the text needed, so 4096 means a character was lost to the zero
  // and 4095 is the longest that passes.
  if (length < 0 || length >= kFormatBufferSize) GTFO("FastString::vsprintf - string buffer overrun");
  assignText(buffer);
  return *this;
}

FastString String::substring(int start, int length) const {
  FastString result;
  int textLength = lengthOf(m_szText);
  if (start < 0) start = 0;
  if (start > textLength) start = textLength;
  // Summed in 64 bits so that a huge length cannot overflow. For "abcdef", start 4 and length 5
  // give 9 > 6, so length becomes 2 and the result is "ef". A negative start moved to 0 does not
  // shorten the length.
  if (static_cast<int64_t>(start) + length > textLength) length = textLength - start;
  if (length >= 1) result.m_szText = newFastBody(m_szText + start, length, "", 0);
  return result;
}

// FastString -------------------------------------------------------------------------------

FastString::FastString(const FastString& other) : String(fastEmptyString) { String::operator=(other); }

FastString::FastString(const String& other) : String(fastEmptyString) { String::operator=(other); }

// A lone C string is read as a format, so text that may hold a percent sign must come through
// "%s".
FastString::FastString(const char* format, ...) : String(fastEmptyString) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

FastString& FastString::operator=(const char* text) {
  assignText(text);
  return *this;
}

FastString& FastString::operator=(const String& other) {
  String::operator=(other);
  return *this;
}

FastString& FastString::operator=(const FastString& other) {
  String::operator=(other);
  return *this;
}

FastString& FastString::operator+=(const char* text) {
  appendText(text);
  return *this;
}

bool FastString::readBinary(CInStream& stream, int width) {
  empty();
  char chunk[kChunkSize + 1];
  int gathered = 0;
  int64_t count = 0;
  bool complete = true;
  for (;;) {
    int c = stream.getChar();
    ++count;
    if (c < 0) complete = false;
    if (c <= 0 || c >= 0x80) break;
    chunk[gathered++] = static_cast<char>(c);
    // Flushes at 512 characters, leaving chunk[512] for the zero; gathering spares an append, and
    // so a new body, per character.
    if (gathered == kChunkSize) {
      chunk[gathered] = 0;
      appendText(chunk);
      gathered = 0;
    }
  }
  chunk[gathered] = 0;
  appendText(chunk);

  // Padding bytes are skipped unread whatever they hold; an ended stream has none left.
  if (width < 0) {
    // count includes the ending zero: with width -4, "abc" is 4 bytes and needs no filler, "abcd"
    // is 5 and skips 3 more.
    int64_t multiple = -static_cast<int64_t>(width);
    while (complete && count % multiple != 0) {
      if (stream.getChar() < 0) complete = false;
      ++count;
    }
  } else if (width > 0) {
    if (count > width) GTFO("FastString - Alignment error");
    while (complete && count < width) {
      if (stream.getChar() < 0) complete = false;
      ++count;
    }
  }
  return complete;
}

// DynamicString ----------------------------------------------------------------------------

DynamicString::DynamicString(const DynamicString& other) : String(dynamicEmptyString) {
  assignText(other.m_szText);
}

DynamicString& DynamicString::operator=(const char* text) {
  assignText(text);
  return *this;
}

DynamicString& DynamicString::operator=(const DynamicString& other) {
  if (&other != this) assignText(other.m_szText);
  return *this;
}

bool DynamicString::readBinary(CInStream& stream, int width) {
  FastString read;
  // The text is gathered in the pool first, so a long one needs pool space for a while even though
  // it ends in a dynamic body.
  const bool complete = read.readBinary(stream, width);
  assignText(read);
  return complete;
}
