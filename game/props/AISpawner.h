// The spawner of enemies. Its keys pick an enemy class from a fixed list and carry the
// weapon preset, initial AI mode, entry way point and alerted-animation choice handed to
// the spawned AI character around its set-up. Scripts can alert its enemies and ask
// whether they are alerted; activating it fades the corpses lying about; and enemies stuck
// inside a safety trigger are removed, silently, once a watched door has closed.
#pragma once

#include "game/props/Spawner.h"

class CAICharacter;

class CSpawnerAI : public CSpawner {
 public:
  // A spawner key, then what the AI character is given.
  struct SSpawnerAIKey : SSpawnerKey {
    int nWeapon;
    int nInitialAIMode;
    CEntityHandle<CActor> hEnterWaypoint;
    bool bPlayAlertedAnim;
  };

  static const int kActorTypeCount = 9;
  static const SActorTypeEntry c_aoEnumProperty_ActorType[kActorTypeCount];

  CSpawnerAI();
  // The keys hold handles: they go while this class's killKey is still the one called.
  ~CSpawnerAI() override;

  static CEntity* create() { return new CSpawnerAI; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  bool setup(String& error, CStrList& warnings) override;
  // Stuck enemies in the safety trigger removed when the watched door is newly closed;
  // then the spawner's frame.
  void process(float dt) override;

  void vInitKey(SLineKey* key) const override;
  void initKey(void* key) const override;
  void killKey(void* key) const override;
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  bool writeKey(int key, CWriter& writer, String& error) override;
  SSpawnerAIKey* getSpawnerAIKey(int key) const { return static_cast<SSpawnerAIKey*>(getKey(key)); }

  void vPreSetUpActor(CActor* actor, int key) override;
  void vPostSetUpActor(CActor* actor, int key) override;
  void vPreDisableActor(CActor* actor) override;
  // Corpses fade, the door's state noted, then the spawner's activation.
  void _vActivate() override;

  // ---- Script operations ----
  void vAlert(CActor* poActor);
  bool bAlerted(int key);
  bool bAnyAlerted();

  // Whether the watched door is closed: a door in S_STATE0 or S_STATE1, or a two-state
  // switch in its state 0. No door, or another kind of actor, is not closed.
  bool bDoorClosed() const;

  // ---- Properties ----
  bool m_bStuckKilled;
  bool m_bAlertedAnimUseKey;
  bool m_bPlayAlertedAnim;
  CEntityHandle<CActor> m_hActor_SafetyTrigger;
  CEntityHandle<CActor> m_hActor_Door;

 private:
  CAICharacter* poKeyAICharacter(int key);
};
