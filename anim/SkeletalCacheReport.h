// What the skeletal caches share: the name a table compares, and the objects in use
// listed by name for the memory reports.
#pragma once

#include "core/CString.h"

#include <algorithm>

// The used slots' objects that hold a reference, sorted by name (case ignored) into out
// (room for count); their number.
template <class T>
int sortedReferencedEntries(T* const* table, int count, T** out) {
  int listed = 0;
  for (int i = 0; i < count; ++i)
    if (table[i] && table[i]->m_refCount > 0) out[listed++] = table[i];
  if (listed > 1)
    std::sort(out, out + listed, [](T* a, T* b) { return __qev_stricmp(a->getName(), b->getName()) < 0; });
  return listed;
}

// The slot of the object of that name among the used ones, or -1 (null and empty names
// name nothing).
template <class T>
int findCachedName(T* const* table, int count, const char* name) {
  if (!name || !*name) return -1;
  for (int i = 0; i < count; ++i)
    if (table[i] && __qev_stricmp(table[i]->getName(), name) == 0) return i;
  return -1;
}

// Gives back the slot of an object whose load failed: the last slot goes (its object
// freed); one below it waits, empty, for the next sweep.
template <class T>
void releaseFailedCacheSlot(T** table, int& count, T* object) {
  if (object->m_refCount != 0 || object->m_cacheIndex != count - 1) return;
  table[--count] = nullptr;
  delete object;
}

const double kSkeletalReportKilo = 0.0009765625;
