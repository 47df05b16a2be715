// Writer for message files: the six header lines and one "key", "text" line per message,
// with tabs, line feeds, quotes and backslashes escaped.
#pragma once

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> MessageVector;

std::string escapeMessageText(const std::string& text);
std::string makeMessageList(const MessageVector& messages, int version = 0, int doubleByteFlag = 0,
                            const std::string& font = "none");
