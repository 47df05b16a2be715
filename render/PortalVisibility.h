// One scene's room visibility. This least form holds the portal clip volume that a
// visibility computation leaves, which the scene's culling tests nodes against; the camera,
// the room lists and the computation itself grow here.
#pragma once

#include "core/math/ClipVolume.h"

class CPortalVisibility {
 public:
  CClipVolume m_oPortalClipVolume;

  CPortalVisibility() { m_oPortalClipVolume.setUnrestricted(); }
};
