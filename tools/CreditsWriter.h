// The credits file "world\credits.txt" (format in game/ui/menus/screens/CreditsFile.h):
// one entry a line.
#pragma once

#include <string>
#include <vector>

struct SCreditsWriterEntry {
  enum EKind { eHeader, eRow, eBlank };
  EKind eKind = eRow;
  int nSpace = 0;
  std::string szLeft;
  std::string szRight;
};

// The entries one a line, each ended by the line end; nothing is checked, so tests can
// write bad files too.
std::string writeCredits(const std::vector<SCreditsWriterEntry>& entries, const std::string& lineEnd = "\n");
// Shorthands of the three kinds.
SCreditsWriterEntry creditsHeader(int space, const std::string& text);
SCreditsWriterEntry creditsRow(int space, const std::string& left, const std::string& right);
SCreditsWriterEntry creditsBlank();
