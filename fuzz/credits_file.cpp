// The credits file, line by line as the credits read it: every line reads or says why
// not, and a line that reads gives a known kind, a space within its range and texts that
// end inside their buffers and carry no blanks at their ends and no bar.
#include "core/String.h"
#include "game/ui/menus/screens/CreditsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void creditsFuzzStop(const char* what, const std::string& line) {
  std::fprintf(stderr, "credits fuzz: %s (line \"%s\")\n", what, line.c_str());
  std::abort();
}

void checkCreditsText(const char* text, const std::string& line) {
  const size_t length = strnlen(text, SCreditsLine::kCreditsTextSize);
  if (length >= static_cast<size_t>(SCreditsLine::kCreditsTextSize)) creditsFuzzStop("unterminated text", line);
  if (length > 0 && (text[0] == ' ' || text[length - 1] == ' ')) creditsFuzzStop("untrimmed text", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    // The stream reader stops a line at a zero byte; so does the parser.
    const std::string line = input.substr(start, end - start);
    SCreditsLine out;
    DynamicString error;
    const bool bRead = bReadCreditsLine(line.c_str(), out, error);
    if (!bRead && static_cast<const char*>(error)[0] == 0) creditsFuzzStop("refused without a reason", line);
    if (bRead) {
      if (out.eKind < SCreditsLine::eKind_None || out.eKind > SCreditsLine::eKind_Blank)
        creditsFuzzStop("unknown kind", line);
      if (out.nSpace < 0 || out.nSpace > SCreditsLine::kMaxCreditsSpace) creditsFuzzStop("space out of range", line);
      checkCreditsText(out.szLeft, line);
      checkCreditsText(out.szRight, line);
      if (out.eKind == SCreditsLine::eKind_Row && (std::strchr(out.szLeft, '|') || std::strchr(out.szRight, '|')))
        creditsFuzzStop("a bar inside a text", line);
    }
    start = end + 1;
  }
  return 0;
}
