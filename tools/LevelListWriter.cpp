/*
 * Ends each name with lineEnd, so an empty list gives empty text.
 */
#include "tools/LevelListWriter.h"

std::string writeLevelList(const std::vector<std::string>& names, const std::string& lineEnd) {
  std::string text;
  for (const std::string& name : names) text += name + lineEnd;
  return text;
}
