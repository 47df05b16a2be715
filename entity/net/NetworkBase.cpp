/*
 * Counts a station's valid players and walks the transport's station table, skipping empty slots.
 */
#include "entity/net/NetworkBase.h"

CNetworkBase* gNetwork = nullptr;
bool gMultiplayer = false;

int CStationInfo::getPlayerCount() const {
  int count = 0;
  for (const CPlayerNetInfo& player : m_aPlayers) count += player.isPlayerValid();
  return count;
}

// Starting at -1 makes the first next() test index 0, so a new iterator already stands on a match
// or at the end.
CNetworkBase::CStationIterator::CStationIterator(int selection) : m_nSelection(selection), m_nIndex(-1) { next(); }

bool CNetworkBase::CStationIterator::keeps(int index) const {
  CStationInfo* station = gNetwork ? gNetwork->getStation(index) : nullptr;
  if (!station) return false;
  switch (m_nSelection) {
    case 0: return station->m_nState == 1;
    case 1: return station->m_nState == 2;
    default: return station->m_nState > 0;
  }
}

void CNetworkBase::CStationIterator::next() {
  if (!gNetwork) {
    m_nIndex = kMaxStations;
    return;
  }
  do ++m_nIndex;
  while (m_nIndex < kMaxStations && !keeps(m_nIndex));
}

CStationInfo* CNetworkBase::CStationIterator::current() const {
  // Checks gNetwork again, since it is a global that can change between steps.
  return !end() && gNetwork ? gNetwork->getStation(m_nIndex) : nullptr;
}
