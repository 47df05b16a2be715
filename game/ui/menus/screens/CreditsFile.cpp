/*
 * Turns one line of the credits file into an SCreditsLine, or into the reason it does not read.
 * bReadCreditsLine moves a single text pointer from left to right: a helper that succeeds leaves
 * it on the next non-blank character, and a keyword that does not match leaves it in place so
 * another can be tried. The output is cleared first and its kind is set last, so a refused line
 * stays eKind_None.
 */
#include "game/ui/menus/screens/CreditsFile.h"

#include "core/String.h"

#include <cstdio>
#include <cstring>

namespace {

// A carriage return counts as a blank, so a line ending in CR LF leaves nothing behind after
// trimming.
bool creditsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

const char* creditsSkipBlanks(const char* text) {
  while (*text != 0 && creditsBlank(*text)) ++text;
  return text;
}

// The text from begin to end without its surrounding blanks, cut to the buffer.
void creditsCopyTrimmed(const char* begin, const char* end, char* out, int size) {
  begin = creditsSkipBlanks(begin);
  while (end > begin && creditsBlank(end[-1])) --end;
  size_t length = static_cast<size_t>(end - begin);
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  // A cut may end on a blank.
  while (length > 0 && creditsBlank(begin[length - 1])) --length;
  std::memcpy(out, begin, length);
  out[length] = 0;
}

// The keyword at the text: true, with the text moved past it and its blanks.
bool creditsKeyword(const char*& text, const char* keyword) {
  const size_t length = std::strlen(keyword);
  if (std::strncmp(text, keyword, length) != 0) return false;
  const char after = text[length];
  // The word has to end here: "rows 0" does not pass as "row".
  if (after != 0 && !creditsBlank(after)) return false;
  text = creditsSkipBlanks(text + length);
  return true;
}

// A whole number from 0 to the largest space, followed by a blank or the end.
bool creditsSpace(const char*& text, int32_t& out) {
  int value = 0;
  int digits = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text - '0');
    ++text;
    // Checked at each digit so value cannot overflow: 1000 passes, 1001 fails on its value and
    // 00005 on its fifth digit.
    if (++digits > 4 || value > SCreditsLine::kMaxCreditsSpace) return false;
  }
  if (digits == 0 || (*text != 0 && !creditsBlank(*text))) return false;
  out = value;
  text = creditsSkipBlanks(text);
  return true;
}

}  // namespace

bool bReadCreditsLine(const char* line, SCreditsLine& out, String& error) {
  out.eKind = SCreditsLine::eKind_None;
  out.nSpace = 0;
  out.szLeft[0] = 0;
  out.szRight[0] = 0;
  if (line == nullptr) return true;
  const char* text = creditsSkipBlanks(line);
  if (*text == 0 || (text[0] == '/' && text[1] == '/')) return true;
  // Taken before the keywords advance text; both point into the same line, so it remains the end
  // of the last text.
  const char* end = text + std::strlen(text);
  if (creditsKeyword(text, "blank")) {
    if (*text != 0) {
      error = "a blank takes nothing after it";
      return false;
    }
    out.eKind = SCreditsLine::eKind_Blank;
    return true;
  }
  const bool bHeader = creditsKeyword(text, "header");
  if (!bHeader && !creditsKeyword(text, "row")) {
    error = "expected header, row or blank";
    return false;
  }
  if (!creditsSpace(text, out.nSpace)) {
    error.printf("expected the space before the entry (0 to %d)", SCreditsLine::kMaxCreditsSpace);
    return false;
  }
  const char* bar = std::strchr(text, '|');
  if (bHeader) {
    if (bar != nullptr) {
      error = "a header has one text";
      return false;
    }
    out.eKind = SCreditsLine::eKind_Header;
    creditsCopyTrimmed(text, end, out.szLeft, SCreditsLine::kCreditsTextSize);
    return true;
  }
  // Exactly one bar is required: "row 0 A | B" gives A and B, while "row 0 A" and "row 0 A | B |
  // C" fail.
  if (bar == nullptr || std::strchr(bar + 1, '|') != nullptr) {
    error = "a row is <left> | <right>";
    return false;
  }
  out.eKind = SCreditsLine::eKind_Row;
  creditsCopyTrimmed(text, bar, out.szLeft, SCreditsLine::kCreditsTextSize);
  creditsCopyTrimmed(bar + 1, end, out.szRight, SCreditsLine::kCreditsTextSize);
  return true;
}
