#include "world/Room.h"

bool SVisibilityNode::addLink(uint32_t link) {
  if (m_nLinkCount >= kMaxLinks) return false;
  m_anLinks[m_nLinkCount++] = link;
  return true;
}

bool SVisibilityNode::addPoint(const CVector& point) {
  if (m_nPointCount >= kMaxPoints) return false;
  m_avPoints[m_nPointCount++] = point;
  return true;
}

bool SVisibilityNode::hasLink(uint32_t link) const {
  for (int i = 0; i < m_nLinkCount; ++i)
    if (m_anLinks[i] == link) return true;
  return false;
}

void CRoom::clear() {
  clearNode();
  m_nPvsCount = 0;
  m_oBoundingBox.setToEmpty();
  m_nSimpleVisibility = 0;
  m_bShowSky = false;
  m_nSkyIndex = 0;
  m_bOutdoor = false;
  m_bDirectLink = false;
  m_nLightCount = 0;
  m_nProbeCount = 0;
}

void CRoom::computeBoundingBox() {
  m_nPointCount = 0;
  const CBoundingBox3D& b = m_oBoundingBox;
  if (b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z) return;
  for (int i = 0; i < 8; ++i) addPoint(b.corner(i));
}

bool CRoom::addPvsLink(uint32_t link) {
  if (m_nPvsCount >= kMaxPvsLinks) return false;
  m_anPvs[m_nPvsCount++] = link;
  return true;
}

bool CRoom::addLight(int light) {
  if (m_nLightCount >= kMaxLights) return false;
  m_anLights[m_nLightCount++] = light;
  return true;
}

bool CRoom::addProbe(int probe) {
  if (m_nProbeCount >= kMaxProbes) return false;
  m_anProbes[m_nProbeCount++] = probe;
  return true;
}

void SDoorway::clear() {
  clearNode();
  m_anRooms[0] = m_anRooms[1] = -1;
  m_nBlockerTotal = 0;
  m_nClosedBlockers = 0;
}
