// The world marker of a mission goal: while the mission system enables it, it shows the
// waypoint effect at its position and bobs 2.0 units up over a second and down again.
#pragma once

#include "game/actors/Actor.h"

class CMissionIndicator : public CActor {
 public:
  static constexpr float kBobHeight = 2.0f;
  static constexpr float kPlacementLimit = 32767.0f;
  static const char* const kWayPointEffect;

  static CEntity* CreateFunc() { return new CMissionIndicator; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  ~CMissionIndicator() override;

  // Fails when the waypoint effect cannot be cached.
  bool setup(String& error, CStrList& warnings) override;
  void onEnabled(bool bEnabled) override;
  void process(float dt) override;
  // Adds no node: the effect draws itself. While the indicator is on it is recorded as
  // drawn this frame, so that what asks whether it was seen finds it.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;

  // Starts the effect (not beyond +-32767 on any axis, not twice); stops it.
  virtual void vEnable();
  virtual void vDisable();
  bool bEffectActive() const;

  int m_nEffect = 0;
  float m_fBobOffset = 0.0f;
  bool m_bBobUp = true;
  float m_fBobProgress = 0.0f;
};
