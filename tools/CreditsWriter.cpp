/*
 * Turns credits entries into text: the kind picks the keyword and which fields follow it, and the
 * caller's line end closes each entry, the last included. The three builders fill an entry for one
 * kind and leave unused fields at their defaults.
 */
#include "tools/CreditsWriter.h"

std::string writeCredits(const std::vector<SCreditsWriterEntry>& entries, const std::string& lineEnd) {
  std::string out;
  for (const SCreditsWriterEntry& entry : entries) {
    switch (entry.eKind) {
      case SCreditsWriterEntry::eHeader:
        out += "header " + std::to_string(entry.nSpace) + " " + entry.szLeft;
        break;
      case SCreditsWriterEntry::eRow:
        out += "row " + std::to_string(entry.nSpace) + " " + entry.szLeft + " | " + entry.szRight;
        break;
      case SCreditsWriterEntry::eBlank:
        out += "blank";
        break;
    }
    out += lineEnd;
  }
  return out;
}

SCreditsWriterEntry creditsHeader(int space, const std::string& text) {
  SCreditsWriterEntry entry;
  entry.eKind = SCreditsWriterEntry::eHeader;
  entry.nSpace = space;
  entry.szLeft = text;
  return entry;
}

// eKind keeps its default, eRow, so changing that default would change these entries.
SCreditsWriterEntry creditsRow(int space, const std::string& left, const std::string& right) {
  SCreditsWriterEntry entry;
  entry.nSpace = space;
  entry.szLeft = left;
  entry.szRight = right;
  return entry;
}

SCreditsWriterEntry creditsBlank() {
  SCreditsWriterEntry entry;
  entry.eKind = SCreditsWriterEntry::eBlank;
  return entry;
}
