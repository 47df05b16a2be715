/*
 * Keeps the set's array of breakers, looked up by name, and links room collision parts to them.
 * Setting up the breakers replaces the whole array, so indices taken earlier no longer hold. The
 * linking step reads the breakers' part tables and the rooms' part arrays, so both must be filled
 * before it runs.
 */
#include "core/CString.h"
#include "core/Fatal.h"
#include "world/PortalSet.h"

#include <cstdio>
#include <new>

void CPortalSet::allocBreakerMemory(int count) {
  // Frees the old array and zeroes the count before anything else, so a count below one simply
  // leaves the set without breakers.
  delete[] m_aoBreakers;
  m_aoBreakers = nullptr;
  m_nBreakerCount = 0;
  if (count < 1) return;
  m_aoBreakers = new (std::nothrow) CBreaker[count];
  if (!m_aoBreakers) GTFO("CPortalSet::allocBreakerMemory - Out of memory");
  m_nBreakerCount = count;
}

bool CPortalSet::setupBreakers(const char* const* names, int count) {
  allocBreakerMemory(0);
  if (count < 0 || (count > 0 && !names)) return false;
  allocBreakerMemory(count);
  // A name too long for the field is cut to fit, and a null one becomes empty.
  for (int i = 0; i < count; ++i)
    std::snprintf(m_aoBreakers[i].m_szName, sizeof(m_aoBreakers[i].m_szName), "%s", names[i] ? names[i] : "");
  return true;
}

int CPortalSet::findBreakerByName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < m_nBreakerCount; ++i)
    if (__qev_stricmp(m_aoBreakers[i].m_szName, name) == 0) return i;
  return -1;
}

// Clears all links first, so stale indices do not survive. If two breakers list the same part, the
// later one wins.
void CPortalSet::pointRoomPartsToBreakerParts() {
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    for (int p = 0; p < room.m_nCollisionPartCount; ++p) room.m_aoCollisionParts[p].m_nBreakerIndex = -1;
  }
  for (int b = 0; b < m_nBreakerCount; ++b) {
    const CBreaker& breaker = m_aoBreakers[b];
    for (int e = 0; e < breaker.m_nPartTableCount; ++e) {
      const SBreakerPartEntry& entry = breaker.m_aoPartTable[e];
      CRoom* room = getRoom(entry.m_nRoom);
      if (!entry.isCollisionPart() || room == nullptr || entry.partIndex() >= room->m_nCollisionPartCount) continue;
      room->m_aoCollisionParts[entry.partIndex()].m_nBreakerIndex = b;
    }
  }
}
