// The credits file "world\credits.txt": the credits table, one entry a line, in the order
// the credits scroll. Texts beginning with "$" are keys of the UI text database; any other
// text is shown as it stands.
//
//   // a comment (also: an empty line)
//   header <space> <text>            a section header, drawn larger
//   row <space> <left> | <right>     a row; either text may be empty ("row 0 |" is an
//                                    empty row that still takes its height)
//   blank                            an entry that takes no space and draws nothing
//
// <space> is the extra space before the entry in pixels, a whole number from 0 to
// kMaxCreditsSpace. Blanks around the texts are dropped; a text longer than
// kCreditsTextSize - 1 bytes is cut.
#pragma once

#include <cstdint>

class String;

struct SCreditsLine {
  static constexpr int kCreditsTextSize = 128;
  static constexpr int kMaxCreditsSpace = 1000;
  enum EKind : int32_t { eKind_None = 0, eKind_Header, eKind_Row, eKind_Blank };

  EKind eKind;  // eKind_None: a comment or an empty line
  int32_t nSpace;
  char szLeft[kCreditsTextSize];
  char szRight[kCreditsTextSize];
};

// Reads one line of the file (without its line feed); false with the reason in error for
// a line that is none of the above.
bool bReadCreditsLine(const char* line, SCreditsLine& out, String& error);
