// The disc boss's grenade: a weapon that is only ever thrown. The boss creates it, places
// it at a bone of its own and throws it at once (bDrop), so it spends its whole life in
// the Drop state: it bounces (a landing sound, then bounce sounds), and once it comes to
// rest it arms its blast (an area of effect) and beeps faster and faster until the blast
// has ended, when it releases itself. It never reaches the Ground state.
#pragma once

#include "entity/EntityHandle.h"
#include "game/weapons/WeaponBase.h"
#include "platform/sound/HSound.h"
#include "render/ModelInstance.h"

class CEntityClassTypeRegistry;

class CSyrelleGrenade : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CSyrelleGrenade; }
  static CEntityClassType& registryEntry();
  // Registers the class and its two beep tweaks on "Weapon_SyrelleGrenade".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static float sGVar_fInitialBeepTime;   // seconds
  static float sGVar_fBeepAcceleration;  // seconds each beep takes off the interval

  CSyrelleGrenade();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Its plain model, beep effect, blast class and sounds cached, then the weapon set-up;
  // false when any of them fails.
  bool setup(String& error, CStrList& warnings) override;
  // The plain model, drawn transparent through the opacity chain below opacity 1.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // It has no animated model.
  CGameModelInstance* poGetGameModelInstance() override { return nullptr; }
  void vStateSetup_Drop() override;
  // Follows its body; arms and beeps once at rest; plays the contact sounds.
  void vStateProcess_Drop(float dt) override;
  // Forgets the blast, then the base Drop exit.
  void vStateExit_Drop() override;
  // "landed N": how often it came to rest and armed its blast, over every life the recycler
  // gave it; nothing before its first landing.
  bool bReportState(String& state) const override;

  CModelInstance m_oModelInstance;
  bool m_bLanded;
  CEntityHandle<CActor> m_hAreaOfEffect;
  float m_fBeepTimer;
  float m_fBeepInterval;
  float m_fBounceSoundTimer;
  HSound m_oSndBounce;
  HSound m_oSndLand;
  bool m_bFirstContact;
  // Not reset by set-up: a recycled grenade keeps the count of its earlier lives.
  int m_nLandings;

 private:
  // The moment it comes to rest: the body gone, the blast created, the first beep.
  void vLand();
  void vContactSound(const CVector& velocity);
};
