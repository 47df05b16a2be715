// A ring of an entity's past property values, for a transport to compare against when it
// judges what to send to each viewer. No transport exists in this system, so nothing fills
// one; it is read only where a transport would read it.
#pragma once

#include <cstdint>

class CNetworkHistory {
 public:
  // The viewer's current record: the head index selects it (a negative head counts back
  // from the count), and each viewer's records start two records further on. Null when
  // the ring is empty, its records have no size, or the record would lie outside it.
  void* getCurrentHistory(int viewer) const;

  int m_nHeadIndex = 0;
  int m_nCount = 0;
  uint8_t* m_pRecords = nullptr;
  int m_nRecordSize = 0;
};
