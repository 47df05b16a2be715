#include "core/CString.h"
#include "world/PortalSet.h"

#include <cstdio>

bool CPortalSet::setupBreakers(const char* const* names, int count) {
  m_nBreakerCount = 0;
  if (count < 0 || count > kMaxBreakers || (count > 0 && !names)) return false;
  for (int i = 0; i < count; ++i)
    snprintf(m_aoBreakers[i].szName, sizeof(m_aoBreakers[i].szName), "%s", names[i] ? names[i] : "");
  m_nBreakerCount = count;
  return true;
}

int CPortalSet::findBreakerByName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < m_nBreakerCount; ++i)
    if (__qev_stricmp(m_aoBreakers[i].szName, name) == 0) return i;
  return -1;
}
