// Small lists of named, typed values that content authors attach to things in asset files
// (animations, their signals and ranges). Names are never stored: an item is keyed by the
// case-blind hash of its name (computeStringHashIgnoreCase, seed 0), and a lookup hashes
// the asked name and takes the first item in list order with an equal hash.
//
// Text values are owned copies in MEM2. Running out of memory is fatal, as is a stored
// list whose version word is not 1.
#pragma once
#include "core/String.h"
#include <cstdint>

class CInStream;

enum EUserDataType { kUserDataText = 0, kUserDataInt = 1, kUserDataFloat = 2 };

class CUserDataItem {
 public:
  CUserDataItem();  // hash 0, an int of value 0
  ~CUserDataItem();
  // Copies the hash; a text, int or float value is copied too (a text as an owned copy);
  // a source of another type changes only the hash.
  CUserDataItem& operator=(const CUserDataItem& other);
  CUserDataItem(const CUserDataItem&) = delete;

  // The text itself, "%d" of an int, "%g" of a float, empty for other types.
  FastString getAsString() const;
  // Frees a text value and returns to the reset item.
  void reset();
  // Replaces the value by an owned copy of text (null copies as the empty text).
  void setString(const char* text);
  void setInt(int32_t value);
  void setFloat(float value);

  uint32_t m_nNameHash;
  int m_nType;
  union {
    char* m_szText;
    int32_t m_nValue;
    float m_fValue;
  };
};

class CUserDataList {
 public:
  CUserDataList();
  ~CUserDataList();
  CUserDataList(const CUserDataList&) = delete;
  CUserDataList& operator=(const CUserDataList&) = delete;

  // Frees every text value and the array.
  void empty();
  // Sets the number of items: items beyond it are reset, new ones start reset.
  void n(int count);
  int n() const { return m_nCount; }
  CUserDataItem& operator[](int index) { return m_poItems[index]; }
  const CUserDataItem& operator[](int index) const { return m_poItems[index]; }

  // The text of the named item; null when missing or not text.
  const char* getString(const char* name) const;
  // The named value converted (text parsed, float rounded half up); false, leaving the
  // output alone, when missing, of another type, not a number, or a float whose rounded
  // value lies outside the int range.
  bool getInt(const char* name, int* value) const;
  bool getFloat(const char* name, float* value) const;

  // Replaces the list with the one stored in the stream (little-endian: version 1, count,
  // items). A version other than 1 is fatal. A count the stream cannot hold, or items cut
  // short, give false with the list left empty (a warning names the fault).
  bool loadBinary(CInStream& stream);

 private:
  const CUserDataItem* find(const char* name) const;
  bool readItem(CInStream& stream, CUserDataItem& item);

  int m_nCount;
  CUserDataItem* m_poItems;
};
