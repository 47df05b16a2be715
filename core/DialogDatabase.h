// A dialogue database: text tags mapped to localised lines, loaded from the text file
// "world\<language>\<name>.txt" (the English file when the current language has none),
// held sorted by tag and looked up with case ignored. Each entry's tag also names its
// sound, which loading prepares.
//
// The file holds one record per line, "tag, text": the tag loses its extension, the text
// its surrounding white space and its escape sequences (\t \n \" \' \\). A line ending
// in an odd number of backslashes continues on the next. "//" starts a comment, except
// on a continuation line. A line holding "#include "name"" reads that database's file in
// place. A byte-order mark at the start is skipped.
//
// Loading never trusts the file: a malformed line, a line over 2,047 characters, an
// include that is missing, nests deeper than 16 files, comes back to a file being read or
// takes the load past 256 files ends the load with an error, and the database is empty.
#pragma once

#include "core/DialogDatabaseEntry.h"

class String;

class CDialogDatabase {
 public:
  static constexpr int kMaxIncludeDepth = 16;
  static constexpr int kMaxFilesPerLoad = 256;

  CDialogDatabase();
  ~CDialogDatabase();
  CDialogDatabase(const CDialogDatabase&) = delete;
  CDialogDatabase& operator=(const CDialogDatabase&) = delete;

  // Destroys the entries; the database is empty afterwards.
  void freeMemory();
  // Loads the named database (any extension of the name is ignored). True when it was
  // loaded, and when its file is missing (the database is then empty); false with the
  // error filled when a file is malformed or memory runs out (the database is empty).
  bool load(const char* name, String& error);
  // The entry whose tag equals the given one, case ignored, or null.
  const CDialogDatabaseEntry* find(const char* tag) const;
  int getCount() const { return m_count; }
  // True when the pointer is one of this database's entries.
  bool holdsEntry(const CDialogDatabaseEntry* entry) const;
  // The entry at a position in tag order, 0 to getCount() - 1; null outside.
  const CDialogDatabaseEntry* getEntry(int index) const {
    return index >= 0 && index < m_count ? &m_entries[index] : nullptr;
  }

  // Reads one database file and the files it includes. Pass 0 counts the records into
  // count; pass 1 also stores them from entry number count on. 1 when the file was read
  // to its end, 0 when it is missing, -1 with the error filled.
  int recursiveLoad(const char* name, int pass, int& count, String& error);

 private:
  struct SIncludeLink;

  int readFile(const char* name, int pass, int& count, String& error, SIncludeLink& link);
  int readRecord(char* line, int pass, int& count, String& error, SIncludeLink& link);
  int readInclude(const char* line, int pass, int& count, String& error, SIncludeLink& link);
  int readNextLine(char* line, String& error, SIncludeLink& link);

  int m_count;
  CDialogDatabaseEntry* m_entries;
};
