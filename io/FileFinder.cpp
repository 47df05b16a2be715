/*
 * Walks a pattern list one pattern at a time, splitting each into a directory part and a name
 * part, and ends each search closed because the platform search is never opened. Starting and
 * continuing a search both set the pattern index and then share one loop, which resumes at that
 * index and closes the finder once the list is used up.
 */
#include "io/FileFinder.h"

#include "core/Fatal.h"

#include <cstring>

CFileFinder::CFileFinder() : m_nPatternIndex(-1), m_bSearchOpen(false) {
  m_szFoundName[0] = m_szPatternList[0] = m_szPattern[0] = m_szDirectory[0] = m_szName[0] = 0;
}

CFileFinder::~CFileFinder() { close(); }

void CFileFinder::close() {
  m_bSearchOpen = false;
  m_szFoundName[0] = 0;
  m_nPatternIndex = -1;
}

bool CFileFinder::searchFromCurrentPattern() {
  while (getFileWildcardList(m_szPatternList, m_nPatternIndex, m_szPattern)) {
    char drive[kMaxPath], directory[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitFilename(m_szPattern, drive, directory, name, extension);
    mergeFilename(m_szDirectory, drive, directory, nullptr, nullptr);
    mergeFilename(m_szName, nullptr, nullptr, name, extension);
    // The disc has no directory listing: the platform search for this pattern never
    // opens, so the next pattern is tried.
    m_bSearchOpen = false;
    ++m_nPatternIndex;
  }
  close();
  return false;
}

bool CFileFinder::open(const char* patternList) {
  close();
  // strncpy adds no terminator when the list fills the buffer, so the last byte is set by hand; a
  // longer list is cut at 1023 characters.
  strncpy(m_szPatternList, patternList ? patternList : "", sizeof(m_szPatternList) - 1);
  m_szPatternList[sizeof(m_szPatternList) - 1] = 0;
  m_nPatternIndex = 0;
  return searchFromCurrentPattern();
}

bool CFileFinder::next() {
  if (m_nPatternIndex < 0 || !m_bSearchOpen) GTFO("CFileFinder::open - search not opened!");
  ++m_nPatternIndex;
  return searchFromCurrentPattern();
}
