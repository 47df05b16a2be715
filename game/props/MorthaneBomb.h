// The villain's bomb: the first valid hit (or the script's "die") makes it explode,
// damaging what stands around it, leaving two scorch marks, throwing experience pickups,
// shaking the camera and recording the bomb destroyed in the progress data under its
// level and "ID". Two bombs of one level sharing an id are reported, and neither
// explodes.
//
// A bomb the progress data holds as destroyed comes back from a save dead, with its
// record and scorch marks, but without a second blast, shake, pickups, sound or effect.
#pragma once

#include "entity/net/RPC.h"
#include "game/props/DestructibleSwitch.h"

class CMorthaneBomb : public CDestructibleSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch), its properties, its "die" method and
  // the "MorthaneBomb" tweak page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void vSetupTweaks();
  static int fileVersion;

  static float s_fExplosionDamage;
  static float s_fExplosionRadius;
  static const char* const kScorchEffect;

  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
  bool loadState(CInStream& stream, String& error) override;
  void setupStateDead() override;

  int m_nID;
  float m_fCameraShake_Strength;
  float m_fCameraShake_Duration;
  float m_fCameraShake_RampUpTime;
  float m_fCameraShake_RampDownTime;
  float m_fCameraShake_Speed;
  // The "die" call of the replication layer.
  CRPC_NoData<CDestructibleSwitch, &CDestructibleSwitch::die> CMorthaneBomb_CRPC_die{*this};

 private:
  // Another bomb of the level with this bomb's id, reported.
  bool bDuplicateID() const;
  void vDamageWorld();
  // A mark where a ray along the bomb's local direction meets the level.
  void CreateScorchMark(const CVector& localDirection);

  int m_nScorchMarks = 0;

 public:
  // The marks this bomb has left on the level.
  int nScorchMarks() const { return m_nScorchMarks; }
};
