/*
 * Builds the whole text of a message list in memory: fixed header lines around the version, flag
 * and font, then one quoted pair per message in vector order. Keys and texts are both escaped; the
 * font name goes in as given.
 */
#include "tools/MessageListWriter.h"

std::string escapeMessageText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string makeMessageList(const MessageVector& messages, int version, int doubleByteFlag, const std::string& font) {
  std::string out = "Message list\n" + std::to_string(version) + "\nDouble-byte font flag\n" +
                    std::to_string(doubleByteFlag) + "\nDouble-byte font\n\"" + font + "\"\n";
  for (const auto& message : messages)
    out += "\"" + escapeMessageText(message.first) + "\", \"" + escapeMessageText(message.second) + "\"\n";
  return out;
}
