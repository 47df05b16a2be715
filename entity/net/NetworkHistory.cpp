/*
 * Finds a viewer's record without wrapping: with count 8, head -1 becomes 7, and viewer 1 would
 * need record 9, so null.
 */
#include "entity/net/NetworkHistory.h"

void* CNetworkHistory::getCurrentHistory(int viewer) const {
  if (m_nRecordSize <= 0 || m_nCount <= 0 || m_pRecords == nullptr || viewer < 0) return nullptr;
  const int head = m_nHeadIndex < 0 ? m_nHeadIndex + m_nCount : m_nHeadIndex;
  const long record = static_cast<long>(head) + 2L * viewer;
  if (head < 0 || record >= m_nCount) return nullptr;
  return m_pRecords + record * m_nRecordSize;
}
