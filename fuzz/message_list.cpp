// Message files. Every format fault of a message file is a deliberate fatal stop, and
// random bytes find one at once; so the input is read as the file's content (fields
// separated by zero bytes: the font name, then key and text after key and text) and
// written as a well-formed file, with the separators, white space and escapes the
// format allows chosen by the data. After loading, every key must look up one of the
// texts written under it, and the count must match. The fatal paths have unit tests.
#include "core/MessageList.h"
#include "fuzz/ScratchFolder.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void stop(const char* what, const std::string& key) {
  std::fprintf(stderr, "message list fuzz: %s (key \"%s\")\n", what, key.c_str());
  std::abort();
}

// The data's choices, taken in a fixed order from a rolling position.
struct SChoices {
  const uint8_t* data;
  size_t size;
  size_t at;
  int next() { return size == 0 ? 0 : data[at++ % size]; }
};

const char* const kSpaces[] = {"", "\n", " ", "\t", "\r\n", "\n\n  ", "\v\f"};

// One quoted string of the file for a field; the text the loader should read back.
// Bytes below 0x20 other than tab and line feed cannot be written and are left out.
std::string quoted(const std::string& field, SChoices& choices, std::string& expected) {
  std::string out = "\"";
  for (unsigned char c : field) {
    if (expected.size() == kMaxMessageLength - 1) break;
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\'') {
      out += (choices.next() & 1) ? "\\'" : "'";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    } else {
      continue;
    }
    expected += static_cast<char>(c);
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SScratchFolder s_disc("/tmp/message_fuzz.");
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      fields.emplace_back();
    else
      fields.back() += static_cast<char>(data[i]);
  }
  SChoices choices{data, size, 0};

  std::string font;
  for (char c : fields[0])
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && font.size() < 255) font += c;
  if (font.empty()) font = "none";
  std::string file = "Messages\n0\nDouble-byte flag\n" + std::to_string(choices.next() - 128) +
                     "\nFont\n\"" + font + "\"\n";
  std::map<std::string, std::vector<std::string>> written;
  int count = 0;
  for (size_t i = 1; i + 1 < fields.size() && count < kMaxMessages; i += 2, ++count) {
    std::string key, text;
    int style = choices.next();
    file += kSpaces[style % 7];
    file += quoted(fields[i], choices, key);
    if (style & 0x80) file += ",";
    file += kSpaces[(style >> 3) % 7];
    file += quoted(fields[i + 1], choices, text);
    written[key].push_back(text);
  }
  file += kSpaces[choices.next() % 7];

  std::string path = s_disc.path + "/msglist.txt";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  DVDHostSetRoot(s_disc.path.c_str());

  if (!initMessage("msglist.txt")) stop("a well-formed file did not load", "");
  if (getMessageCount() != count) stop("the count differs", "");
  for (const auto& entry : written) {
    const char* text = messageLookup(entry.first.c_str());
    bool bFound = false;
    for (const std::string& candidate : entry.second) bFound = bFound || candidate == text;
    if (!bFound) stop("a key looks up another text", entry.first);
  }
  const char* missing = "\x01 never a key";
  if (messageLookup(missing) != missing) stop("a missing key does not stand for itself", missing);
  killMessage();
  return 0;
}
