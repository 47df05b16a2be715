// A pylon on the floor or on a wall. In its second position (S_STATE2) an invisible game
// barrier of the pylon's size blocks around it; shots that strike it are marked for the
// weapons as hits on an active pylon (context word 1), as energy shots always are. The
// hero's shield never damages it. The pylon owns its barrier from its factory to its
// destruction.
#pragma once

#include "game/props/MultiStateSwitch.h"

class COrvantaBarrier;

class CSonicPylon : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch) with its property.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  ~CSonicPylon() override;
  // The switch's set-up; the mount parts of its kind shown, the other kind's hidden; the
  // barrier sized to the model, set up at the pylon with its geometry off. Fails with
  // the barrier's reason when the barrier cannot be set up.
  bool setup(String& error, CStrList& warnings) override;
  // The switch's frame, then the barrier follows the pylon.
  void process(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override;
  // Refused when the weapon is the hero's shield; the switch's rule otherwise.
  bool getHurt(SDamageInfo& damage) override;
  // The barrier's geometry is on only in S_STATE2.
  void setupStateState2() override;
  void exitStateState2() override;

  COrvantaBarrier* poGetBarrier() const { return m_poBarrier; }

  // ---- Property ----
  bool m_bWallMounted = false;

 private:
  void showMountParts();
  bool setupBarrier(String& error, CStrList& warnings);

  COrvantaBarrier* m_poBarrier = nullptr;
};
