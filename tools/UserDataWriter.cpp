/*
 * Turns named values into tagged items and writes them as a counted list, each item storing its
 * name as a hash and only the value its type selects.
 */
#include "tools/UserDataWriter.h"

#include "core/CString.h"

SUserDataWriterItem userDataText(const std::string& name, const std::string& text) {
  return SUserDataWriterItem{name, 0, text, 0, 0.0f};
}

SUserDataWriterItem userDataInt(const std::string& name, int32_t value) {
  return SUserDataWriterItem{name, 1, "", value, 0.0f};
}

SUserDataWriterItem userDataFloat(const std::string& name, float value) {
  return SUserDataWriterItem{name, 2, "", 0, value};
}

void writeUserDataItem(CBinaryWriter& out, const SUserDataWriterItem& item) {
  // The name itself is not stored, so names differing only in case give the same item.
  out.put32(computeStringHashIgnoreCase(item.name.c_str(), 0));
  out.put32(item.type);
  if (item.type == 0) out.putString(item.text, 4);
  if (item.type == 1) out.put32(static_cast<uint32_t>(item.intValue));
  if (item.type == 2) out.putFloat(item.floatValue);
}

// An empty list is still eight bytes: the version and a zero count.
Bytes writeUserData(const std::vector<SUserDataWriterItem>& items) {
  CBinaryWriter out;
  out.put32(1);
  out.put32(static_cast<uint32_t>(items.size()));
  for (const auto& item : items) writeUserDataItem(out, item);
  return out.bytes();
}
