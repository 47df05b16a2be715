// The level list "world\level_list.txt": one level file name a line, relative to "world".
#pragma once

#include <string>
#include <vector>

// The names joined by the line end ("\n" or "\r\n"), the last one ended too.
std::string writeLevelList(const std::vector<std::string>& names, const std::string& lineEnd = "\n");
