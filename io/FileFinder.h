// A wildcard search over disc directories. The console's disc offers no directory
// listing, so no platform search ever opens: open always ends the search and returns
// false. Searches that must find files use the pod archives' search.
#pragma once

#include "io/Path.h"

class CFileFinder {
 public:
  CFileFinder();
  virtual ~CFileFinder();

  // Starts a search over a pattern list (see getFileWildcardList); true when a file was
  // found (never, on this disc).
  virtual bool open(const char* patternList);
  // The next file; fatal without an open search.
  virtual bool next();
  virtual void close();

  const char* getFoundName() const { return m_szFoundName; }

 private:
  // Tries the patterns from the current index on; false when they are used up.
  bool searchFromCurrentPattern();

  char m_szFoundName[kMaxPath];
  char m_szPatternList[1024];
  char m_szPattern[kMaxPath];
  char m_szDirectory[kMaxPath];
  char m_szName[kMaxPath];
  int m_nPatternIndex;
  bool m_bSearchOpen;
};
