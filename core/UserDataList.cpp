/*
 * Holds a list of values found by the hash of their name, each an int, a float or a text the item
 * owns. An item's type says which value field counts and whether reset must free a string, so type
 * and value have to change together. The list keeps its items in raw memory that n resizes by
 * hand, building new slots and resetting dropped ones. loadBinary empties the list, checks the
 * item count against what the stream can hold, sizes the list with n and fills it through
 * readItem.
 */
#include "core/UserDataList.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FixBytes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The smallest stored item: hash and type with no value.
const int kMinStoredItemSize = 8;
// Streams that cannot tell their length are trusted with at most this many items.
const int kMaxItemsWithoutLength = 0x10000;

// Counts the zero and rounds up to a multiple of 4: 3 characters take 4 bytes, 4 take 8.
int paddedTextSize(int length) { return (length + 1 + 3) & ~3; }

// floor(value + 0.5) as an int; false for NaN and values the int range cannot hold (the
// float comparison is exact: both bounds are powers of two).
bool roundedToInt(float value, int* result) {
  float rounded = floorf(value + 0.5f);
  // Negated so that NaN, for which both comparisons are false, is refused as well.
  if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) return false;
  *result = static_cast<int>(rounded);
  return true;
}

}  // namespace

// CUserDataItem -------------------------------------------------------------------------

CUserDataItem::CUserDataItem() : m_nNameHash(0), m_nType(kUserDataInt), m_nValue(0) {}

CUserDataItem::~CUserDataItem() { reset(); }

void CUserDataItem::reset() {
  // Only a text owns memory. Setting the type back to int keeps a second reset, such as the
  // destructor's, from freeing the string again.
  if (m_nType == kUserDataText) ourFree(m_szText);
  m_nNameHash = 0;
  m_nType = kUserDataInt;
  m_nValue = 0;
}

void CUserDataItem::setString(const char* text) {
  if (text == nullptr) text = "";
  char* own = m_nType == kUserDataText ? m_szText : nullptr;
  if (own == text) return;
  int length = static_cast<int>(strlen(text));
  char* copy = static_cast<char*>(ourMalloc2(length + 1));
  if (copy == nullptr) GTFO("CUserDataItem::setString - out of memory");
  memcpy(copy, text, length + 1);
  ourFree(own);
  m_nType = kUserDataText;
  m_szText = copy;
}

void CUserDataItem::setInt(int32_t value) {
  if (m_nType == kUserDataText) ourFree(m_szText);
  m_nType = kUserDataInt;
  m_nValue = value;
}

void CUserDataItem::setFloat(float value) {
  if (m_nType == kUserDataText) ourFree(m_szText);
  m_nType = kUserDataFloat;
  m_fValue = value;
}

CUserDataItem& CUserDataItem::operator=(const CUserDataItem& other) {
  m_nNameHash = other.m_nNameHash;
  if (&other == this) return *this;
  switch (other.m_nType) {
    case kUserDataText: setString(other.m_szText); break;
    case kUserDataInt: setInt(other.m_nValue); break;
    case kUserDataFloat: setFloat(other.m_fValue); break;
    default: break;
  }
  return *this;
}

FastString CUserDataItem::getAsString() const {
  switch (m_nType) {
    case kUserDataText: return FastString("%s", m_szText);
    case kUserDataInt: return FastString("%d", m_nValue);
    // %g keeps six significant digits: 1234567 becomes 1.23457e+06.
    case kUserDataFloat: return FastString("%g", static_cast<double>(m_fValue));
    default: return FastString();
  }
}

// CUserDataList -------------------------------------------------------------------------

CUserDataList::CUserDataList() : m_nCount(0), m_poItems(nullptr) {}

CUserDataList::~CUserDataList() { empty(); }

void CUserDataList::empty() {
  for (int i = 0; i < m_nCount; ++i) m_poItems[i].reset();
  ourFree(m_poItems);
  m_poItems = nullptr;
  m_nCount = 0;
}

void CUserDataList::n(int count) {
  if (count == m_nCount) return;
  if (count <= 0) {
    empty();
    return;
  }
  // Dropped items must free their strings here, because shrinking the block runs no destructors.
  for (int i = m_nCount - 1; i >= count; --i) m_poItems[i].reset();
  // Items hold no pointer into themselves, so the array may move as raw bytes.
  int bytes = count * static_cast<int>(sizeof(CUserDataItem));
  void* moved = m_poItems == nullptr ? ourMalloc2(bytes) : ourRealloc2(m_poItems, bytes);
  if (moved == nullptr) GTFO("CUserDataList::n - out of memory");
  m_poItems = static_cast<CUserDataItem*>(moved);
  // New slots are raw bytes; without construction a later setter could take garbage for a text
  // type and free it.
  for (int i = m_nCount; i < count; ++i) new (&m_poItems[i]) CUserDataItem();
  m_nCount = count;
}

const CUserDataItem* CUserDataList::find(const char* name) const {
  uint32_t hash = computeStringHashIgnoreCase(name, 0);
  for (int i = 0; i < m_nCount; ++i) {
    // Only hashes are compared, so of two items whose names hash alike the first wins.
    if (m_poItems[i].m_nNameHash == hash) return &m_poItems[i];
  }
  return nullptr;
}

const char* CUserDataList::getString(const char* name) const {
  const CUserDataItem* item = find(name);
  return item != nullptr && item->m_nType == kUserDataText ? item->m_szText : nullptr;
}

bool CUserDataList::getInt(const char* name, int* value) const {
  const CUserDataItem* item = find(name);
  if (item == nullptr) return false;
  switch (item->m_nType) {
    // Reads a leading number: "12abc" gives 12, while "abc" gives false and leaves value alone.
    case kUserDataText: return sscanf(item->m_szText, "%d", value) == 1;
    case kUserDataInt: *value = item->m_nValue; return true;
    case kUserDataFloat: return roundedToInt(item->m_fValue, value);
    default: return false;
  }
}

bool CUserDataList::getFloat(const char* name, float* value) const {
  const CUserDataItem* item = find(name);
  if (item == nullptr) return false;
  switch (item->m_nType) {
    case kUserDataText: return sscanf(item->m_szText, "%f", value) == 1;
    case kUserDataInt: *value = static_cast<float>(item->m_nValue); return true;
    case kUserDataFloat: *value = item->m_fValue; return true;
    default: return false;
  }
}

bool CUserDataList::readItem(CInStream& stream, CUserDataItem& item) {
  uint32_t type = 0;
  if (!readBinary(stream, &item.m_nNameHash) || !readBinary(stream, &type)) return false;
  if (type == kUserDataInt || type == kUserDataFloat) {
    int32_t value = 0;
    if (!readBinary(stream, &value)) return false;
    item.m_nType = static_cast<int>(type);
    // For a float these are its raw bits, so m_nValue and m_fValue must share storage. The item
    // must be fresh from n, since an old text would not be freed here.
    item.m_nValue = value;
  } else if (type == kUserDataText) {
    int start = stream.tell();
    FastString text;
    // For "abcd" the stream must move 8 bytes: four characters, the zero and three of filler.
    text.readBinary(stream, -4);
    // The end of the stream also ends a stored string: only a full string with its
    // padding was really there.
    if (start < 0 || stream.tell() - start < paddedTextSize(static_cast<int>(strlen(text)))) return false;
    item.setString(text);
  } else {
    // Nothing more is read for other types; the getters then answer false or null for the item.
    item.m_nType = static_cast<int>(type);
  }
  return true;
}

bool CUserDataList::loadBinary(CInStream& stream) {
  empty();
  uint32_t version = 0;
  if (!readBinary(stream, &version) || version != 1) GTFO("CUserDataList - Bad file version");
  uint32_t count = 0;
  if (!readBinary(stream, &count)) {
    REDTEXT("UserData", "CUserDataList - file ends before the item count");
    return false;
  }
  int length = stream.getLength();
  int position = stream.tell();
  // Each item takes at least 8 bytes, so 40 bytes left allow 5 items. Checking first keeps a
  // corrupt count from making n allocate a huge array.
  uint32_t room = length >= 0 && position >= 0 ? static_cast<uint32_t>(length - position) / kMinStoredItemSize
                                               : kMaxItemsWithoutLength;
  if (count > room) {
    REDTEXT("UserData", "CUserDataList - %u items cannot fit in the file", count);
    return false;
  }
  n(static_cast<int>(count));
  for (int i = 0; i < m_nCount; ++i) {
    if (!readItem(stream, m_poItems[i])) {
      REDTEXT("UserData", "CUserDataList - item %d of %d is cut short", i, m_nCount);
      // A load cut short leaves an empty list, not a half-filled one.
      empty();
      return false;
    }
  }
  return true;
}
