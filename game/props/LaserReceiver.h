// A target charged by laser beams. Laser hits on its "*_dmg*" parts drain its hit points;
// at 0 it activates (its "On Activate Event" runs, its materials and glow switch to
// active). Left unhit for "Time till we begin to return to full HP" seconds, a receiver
// that is not one-shot deactivates, and any receiver then recharges over "Reset Time"
// seconds. Scripts turn it by quarter turns, which it follows at "How quickly we turn"
// radians a second, and ask whether it is active. Its "glow_fill" animation shows the
// charge drained.
#pragma once

#include "game/props/InertSwitch.h"

class CLaserReceiver : public CInertSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch) with its properties and exports
  // "turnRight", "turnLeft" and "isActive".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Lasers only; charged, inactive, facing where it stands, glowing "inactive".
  bool setup(String& error, CStrList& warnings) override;
  // The charge shown, the recovery timed and run, the turn stepped; then the switch's frame.
  void process(float dt) override;
  // Weapon queries against the skinned model (with the switch's geoms switched off),
  // every other query against the bounding box; the query's context word is 0 afterwards.
  bool collideWithMe(CCollisionInfo& info) override;
  // A laser (by `damageTypes`) on a "*_dmg*" part drains the hit's strength; at 0 the
  // receiver activates. No threshold, attacker or repeated-attack test.
  bool getHurt(SDamageInfo& damage) override;
  // Active: the event raised, the materials and glow switched. A one-shot receiver that
  // is already active does nothing.
  void activate() override;

  // Quarter turns measured from the current heading, not from a pending target.
  void turnRight();
  void turnLeft();
  bool isActive() const { return m_bActive; }
  // The switch's state, whether it is active, and its heading in degrees.
  bool bReportState(String& state) const override;

  // ---- Properties ----
  float fTimeTillStartReceed = 3.0f;
  float m_fTurnSpeed = 0.2f;

  bool m_bActive = false;
  bool m_bRecovering = false;
  float m_fTimeSinceHit = 0.0f;
  float m_fRecoverAmount = 0.0f;
  float m_fTargetHeading = 0.0f;

 private:
  void showInactive();
  void processRecovery(float dt);
  void processTurn(float dt);
};
