// Writes stored user data lists: version 1, the count, then each item's name hash, type
// and value (a text zero-terminated and padded to 4 bytes).
#pragma once
#include "tools/BinaryWriter.h"

struct SUserDataWriterItem {
  std::string name;  // hashed case-blind with seed 0
  uint32_t type;     // 0 text, 1 int, 2 float, anything else: no value
  std::string text;
  int32_t intValue;
  float floatValue;
};

SUserDataWriterItem userDataText(const std::string& name, const std::string& text);
SUserDataWriterItem userDataInt(const std::string& name, int32_t value);
SUserDataWriterItem userDataFloat(const std::string& name, float value);

// The whole stored list.
Bytes writeUserData(const std::vector<SUserDataWriterItem>& items);
// One item alone, for files that embed lists of their own making.
void writeUserDataItem(CBinaryWriter& out, const SUserDataWriterItem& item);
