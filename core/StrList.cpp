/*
 * Keeps an array of pointers, each to its own heap copy of a string, and works by moving or
 * freeing those pointers. New text goes through copyOf, and add asks allocate for more slots only
 * when the array is full. Entries below m_nCount are never null, so the lookups use them
 * unchecked. Sorting and both searches share one case-blind comparison, which lets
 * findInSortedRange work on the result of sort.
 */
#include "core/StrList.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int kGrowth = 20;
const int kStrListFormatSize = 1024;

int compareEntries(const void* a, const void* b) {
  return __qev_stricmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

CStrList::CStrList() : m_nCount(0), m_nCapacity(0), m_pszEntries(nullptr) {}

CStrList::~CStrList() { removeAll(); }

void CStrList::removeAll() {
  for (int i = 0; i < m_nCount; ++i) ourFree(m_pszEntries[i]);
  ourFree(m_pszEntries);
  m_pszEntries = nullptr;
  m_nCount = 0;
  m_nCapacity = 0;
}

char* CStrList::copyOf(const char* text, const char* failure) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  // The length must stay below INT_MAX so that length + 1 still fits the int given to ourMalloc2.
  char* copy = length < static_cast<size_t>(INT_MAX) ? static_cast<char*>(ourMalloc2(static_cast<int>(length + 1))) : nullptr;
  if (!copy) GTFO("%s", failure);
  std::memcpy(copy, text, length + 1);
  return copy;
}

void CStrList::allocate(int capacity) {
  if (capacity < 1) GTFO("CStrList::allocate - invalid count: %d", capacity);
  if (capacity > INT_MAX / static_cast<int>(sizeof(char*))) GTFO("CStrList::allocate - Can't shrink list!");
  char** entries = static_cast<char**>(ourRealloc2(m_pszEntries, capacity * static_cast<int>(sizeof(char*))));
  if (!entries) GTFO("CStrList::insert - out of memory");
  m_pszEntries = entries;
  m_nCapacity = capacity;
}

int CStrList::add(const char* text) {
  if (m_nCount < 0) GTFO("CStrList::insert - invalid index");
  if (m_nCount > INT_MAX - 1 - kGrowth) GTFO("CStrList::allocate - Can't shrink list!");
  int index = m_nCount;
  char* copy = copyOf(text, "CStrList::insert - out of memory");
  // Asks for 20 slots beyond the need: the first add makes room for 21 strings and the 22nd for
  // 42, so the adds between them move nothing.
  if (index + 1 > m_nCapacity) allocate(index + 1 + kGrowth);
  m_pszEntries[index] = copy;
  m_nCount = index + 1;
  return index;
}

int CStrList::addf(const char* format, ...) {
  char buffer[kStrListFormatSize];
  buffer[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
  }
  return add(buffer);
}

void CStrList::set(int index, const char* text) {
  if (index < 0 || index >= m_nCount) GTFO("CStrList::set - invalid index");
  // A new copy before the old one goes, so text may point into the old string.
  char* copy = copyOf(text, "CStrList::set - out of memory!");
  ourFree(m_pszEntries[index]);
  m_pszEntries[index] = copy;
}

void CStrList::remove(int index) {
  if (index < 0 || index >= m_nCount) GTFO("CStrList::remove - invalid range");
  ourFree(m_pszEntries[index]);
  // The ranges overlap, hence memmove; for the last index it moves zero bytes. The capacity stays
  // as it was.
  std::memmove(m_pszEntries + index, m_pszEntries + index + 1, (m_nCount - index - 1) * sizeof(char*));
  --m_nCount;
}

const char* CStrList::get(int index) const {
  if (index < 0 || index >= m_nCount) GTFO("CStrList::get - invalid index %d", index);
  return m_pszEntries[index];
}

int CStrList::find(const char* text) const {
  for (int i = 0; i < m_nCount; ++i)
    if (__qev_stricmp(m_pszEntries[i], text) == 0) return i;
  return -1;
}

int CStrList::findInSortedRange(const char* text, int first, int last) const {
  if (m_nCount == 0) return -1;
  int lo = first < 0 ? 0 : first;
  int hi = last >= m_nCount ? m_nCount - 1 : last;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = __qev_stricmp(text, m_pszEntries[mid]);
    // Among equal entries this need not be the first: with three equal strings, mid is 1 and that
    // index is returned.
    if (c == 0) return mid;
    if (c > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

void CStrList::sort() { sortRange(0, m_nCount - 1); }

void CStrList::sortRange(int first, int last) {
  if (first >= last) return;
  if (first < 0 || last >= m_nCount) GTFO("CStrList::sort - invalid range!");
  std::qsort(m_pszEntries + first, last - first + 1, sizeof(char*), compareEntries);
}

void CStrList::swap(int i, int j) {
  if (i == j) return;
  if (i < 0 || j < 0 || i >= m_nCount || j >= m_nCount) GTFO("CStrList::swap - invalid indices");
  char* kept = m_pszEntries[i];
  m_pszEntries[i] = m_pszEntries[j];
  m_pszEntries[j] = kept;
}

void CStrList::removeDuplicates(bool bSorted) {
  // Goes from the end down so that remove shifts only entries already checked. With a, A, b
  // sorted: b has no match in 0 to 1, then A matches index 0 and goes, leaving a, b. Unsorted,
  // find stops at the entry itself at the latest, so found < i means an earlier equal one.
  for (int i = m_nCount - 1; i >= 1; --i) {
    int found = bSorted ? findInSortedRange(m_pszEntries[i], 0, i - 1) : find(m_pszEntries[i]);
    if (found >= 0 && found < i) remove(i);
  }
}
