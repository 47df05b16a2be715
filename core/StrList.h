// A growable list of owned C strings (warnings of loaders, lists of names). Every string
// is a private copy in MEM2. Sorted order, where used, is __qev_stricmp's: case ignored,
// bytes 0x80 and above first. Out-of-range indices and failed allocations are fatal.
#pragma once

#include <cstdarg>

class CStrList {
 public:
  CStrList();
  virtual ~CStrList();
  CStrList(const CStrList&) = delete;
  CStrList& operator=(const CStrList&) = delete;

  // Frees every string and the array.
  virtual void removeAll();
  // Sorts the inclusive range in place; nothing when first is not below last.
  virtual void sortRange(int first, int last);
  virtual void swap(int i, int j);

  // Appends a copy (null counts as the empty text); returns its index.
  int add(const char* text);
  // Appends formatted text, cut to 1023 characters; returns its index.
  int addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Replaces the string at index with a copy (null stores the empty text).
  void set(int index, const char* text);
  // Removes the string at index; later strings move down one place.
  void remove(int index);

  const char* get(int index) const;
  const char* operator[](int index) const { return get(index); }
  int getCount() const { return m_nCount; }
  int getCapacity() const { return m_nCapacity; }

  // The first index equal ignoring case, or -1.
  int find(const char* text) const;
  // Binary search of a sorted inclusive range (clipped to the list); the index or -1.
  int findInSortedRange(const char* text, int first, int last) const;
  void sort();
  // Removes every string equal (ignoring case) to an earlier one; bSorted: the list is sorted.
  void removeDuplicates(bool bSorted);

 private:
  void allocate(int capacity);
  static char* copyOf(const char* text, const char* failure);

  int m_nCount;
  int m_nCapacity;
  char** m_pszEntries;
};
