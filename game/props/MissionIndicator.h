// The world marker of a mission goal. Its least form: the switch the mission system
// turns; the props grow its effect and bobbing here.
#pragma once

#include "game/actors/Actor.h"

class CMissionIndicator : public CActor {
 public:
  virtual void vEnable() { m_bIndicatorShown = true; }
  virtual void vDisable() { m_bIndicatorShown = false; }

  bool m_bIndicatorShown = false;
};
