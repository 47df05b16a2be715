// A named timeline of events that a level defines in its level file.
//
// The least form the level loader asks of it: its name, its text read and passed over,
// its set-up and release. The events and the clock come with the timelines' own work.
#pragma once

#include "core/String.h"

class CReader;
class CStrList;

class CCinemat {
 public:
  static const int kNameSize = 64;

  CCinemat();
  // Cut to 63 characters.
  void setName(const char* name);
  const char* getName() const { return m_name; }
  // Reads the cinematic's block the caller has entered, up to its end (which the caller
  // consumes).
  bool readText(CReader& reader, String& error);
  bool setup(String& error, CStrList& warnings);
  void freeMemory() {}

  bool m_setupFailed;

 private:
  char m_name[kNameSize];
};
