#include "core/DialogDatabase.h"

#include "core/CString.h"

CDialogDatabase::CDialogDatabase() : m_count(0), m_entries(nullptr) {}

CDialogDatabase::~CDialogDatabase() { freeMemory(); }

void CDialogDatabase::freeMemory() {
  delete[] m_entries;
  m_entries = nullptr;
  m_count = 0;
}

const CDialogDatabaseEntry* CDialogDatabase::find(const char* tag) const {
  int low = 0, high = m_count - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    int order = __qev_stricmp(m_entries[middle].tag, tag);
    if (order == 0) return &m_entries[middle];
    if (order < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}
