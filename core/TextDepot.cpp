/*
 * Owns a list of databases and answers a tag with the first match in list order. The list lives in
 * one global object whose destructor calls kill, so the databases are also freed at program exit.
 * kill deletes and removes from the front until the count is zero, so a second call finds nothing
 * left to delete.
 */
#include "core/TextDepot.h"

#include "core/DialogDatabase.h"
#include "core/Fatal.h"
#include "core/Heap.h"

#include <climits>

namespace {

// The depot's databases in search order, in storage from the second bank that grows on
// demand and is freed when the list shrinks below one record.
struct STextDatabaseList {
  int nAllocated = 0;
  int nMinimum = 0;
  int nMaximum = INT_MAX;
  int nCount = 0;
  CDialogDatabase** poRecords = nullptr;

  void resize(int size) {
    if (size < nMinimum) size = nMinimum;
    if (size > nMaximum) size = nMaximum;
    if (size < 1) {
      ourFree(poRecords);
      poRecords = nullptr;
      nAllocated = 0;
      return;
    }
    int bytes = size * static_cast<int>(sizeof(CDialogDatabase*));
    void* block = poRecords ? ourRealloc2(poRecords, bytes) : ourMalloc2(bytes);
    if (!block) GTFO("Out of memory allocating %d bytes", bytes);
    poRecords = static_cast<CDialogDatabase**>(block);
    nAllocated = size;
  }

  // Shifts the rest down to keep the search order; the caller must make sure the list is not
  // empty.
  void removeFirst() {
    for (int i = 1; i < nCount; ++i) poRecords[i - 1] = poRecords[i];
    --nCount;
  }

  ~STextDatabaseList() {
    CTextDepot::kill();
  }
};

STextDatabaseList TextDatabases;

}  // namespace

bool CTextDepot::init() { return true; }

void CTextDepot::kill() {
  while (TextDatabases.nCount > 0) {
    delete TextDatabases.poRecords[0];
    TextDatabases.removeFirst();
  }
  // nMinimum is 0, so this frees the pointer array.
  TextDatabases.resize(TextDatabases.nMinimum);
}

FastString CTextDepot::translate(const char* tag) {
  for (int i = 0; i < TextDatabases.nCount; ++i) {
    const CDialogDatabaseEntry* entry = TextDatabases.poRecords[i]->find(tag);
    if (entry) return entry->text;
  }
  return FastString("[[Unknown tag '%s']]", tag ? tag : "");
}

