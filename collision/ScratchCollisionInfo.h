// A query record on the scratch stack for the scope of one test: per-frame code takes its
// local copies of a query here rather than from the heaps. The record is reset and given
// back when the scope ends, so scopes must end in the reverse order of their starts.
#pragma once

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"

#include <new>

class CScratchCollisionInfo {
 public:
  CScratchCollisionInfo()
      : m_poQuery(new (pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__))
                      CCollisionInfo),
        m_oCleanup(m_poQuery, __FILE__, __LINE__) {}
  // A whole copy of the source.
  explicit CScratchCollisionInfo(const CCollisionInfo& source)
      : m_poQuery(new (pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__))
                      CCollisionInfo(source)),
        m_oCleanup(m_poQuery, __FILE__, __LINE__) {}
  CScratchCollisionInfo(const CScratchCollisionInfo&) = delete;
  CScratchCollisionInfo& operator=(const CScratchCollisionInfo&) = delete;

  CCollisionInfo& operator*() const { return *m_poQuery; }
  CCollisionInfo* operator->() const { return m_poQuery; }
  CCollisionInfo* get() const { return m_poQuery; }

 private:
  CCollisionInfo* m_poQuery;
  CScratchLocalCleanupHelper<CCollisionInfo> m_oCleanup;
};
