// A dialogue database: entries sorted by tag (case ignored), looked up by tag. Only the
// lookup and the ownership of the entries live here so far; loading the database files
// comes with the script machine's and menus' use of them.
#pragma once

#include "core/DialogDatabaseEntry.h"

class CDialogDatabase {
 public:
  CDialogDatabase();
  ~CDialogDatabase();
  CDialogDatabase(const CDialogDatabase&) = delete;
  CDialogDatabase& operator=(const CDialogDatabase&) = delete;

  // Destroys the entries; the database is empty afterwards.
  void freeMemory();
  // The entry whose tag equals the given one, case ignored, or null.
  const CDialogDatabaseEntry* find(const char* tag) const;
  int getCount() const { return m_count; }

 private:
  int m_count;
  CDialogDatabaseEntry* m_entries;
};
