// The game's breakable physics props on the engine's physics-object base: barrels, crates
// and targets. Beyond the base they have a damage threshold for undamaged objects (hits
// are collected until their sum passes it), invulnerability, a script event for each chunk
// that breaks off, a challenge event and a camera shake on death, a 7-byte saved state
// and a restore of their first placement when a level restarts in place.
//
// CWaterActor is the game's placeable water surface; CVexlerTarget is the bullseye target,
// which the hero can target and which tells the spawners when it dies.
#pragma once

#include "actors/PhysicsObjectBase.h"
#include "actors/WaterActorBase.h"
#include "core/math/EulerAngles.h"
#include "game/ai/Awareness.h"
#include "script/EventCommand.h"

class CPhysicsObjectProperties;

class CPhysicsObject : public CPhysicsObjectBase {
 public:
  // Bytes of the saved state: dieCalled, gotHurt, bCreated, the game actor flags.
  static const int kSaveStateBytes = 7;
  // The radius of the noise a hit or a death makes for the AI.
  static constexpr float kAwarenessSoundRadius = 50.0f;
  // Flags of the current component's property record.
  enum EComponentFlags : uint32_t { eFlagHurtsPlayer = 0x01, eFlagBurns = 0x02, eFlagCollideFilter = 0x04 };

  static CEntity* create() { return new CPhysicsObject; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CPhysicsObjectBase) with its chunk event and its script
  // methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CPhysicsObject();
  ~CPhysicsObject() override;

  // ---- Added virtual operations ----
  virtual const char* szAwareness_GetDieSound() const { return CAwarenessDefs::c_szSound_PhysicsObjectDie; }
  virtual float fAwareness_GetDieSoundRadius() const { return kAwarenessSoundRadius; }

  // ---- Overrides ----
  // The base's set-up and the chunk event; on an in-place restart the first placement
  // comes back, otherwise the placement is recorded as the first one.
  bool setup(String& error, CStrList& warnings) override;
  // Nothing while invulnerable; an undamaged object below its damage threshold collects
  // the hits and takes their sum once it passes the threshold.
  bool getHurt(SDamageInfo& damage) override;
  bool isAIObstacle(CActor* actor) override { return true; }
  int getSaveStateSize() override { return kSaveStateBytes; }
  void saveState(COutStream& stream) override;
  // A short read fails with the field's name; a dead object dies silently, a hurt one is
  // put back in its broken form.
  bool loadState(CInStream& stream, String& error) override;
  void onChunkCreated(CPhysicsObjectBase* chunk, const SDamageInfo* damage) override;
  // Untargetable, the challenge told, the shake; then the base's death.
  void die() override;
  bool bCollideWithMeFilter(CCollisionInfo& query) override;

  // ---- Operations ----
  // Dead without a sound, event or shake: the state a saved dead object comes back in.
  void dieSilently();
  // The script's velocity push: the object woken and given velocity x mass.
  void addVelocity(const CVector& velocity, const CVector* wImpactPos);
  // Generic damage of that strength under an attack id this object has not seen.
  void hurtObject(float fValue);
  void setAsInvulnerable(bool bInvulnerable) { m_bInvulnerable = bInvulnerable; }
  bool isInvulnerable() const { return m_bInvulnerable; }
  bool getGotHurt() const { return m_bGotHurt; }
  float getThresholdDamage() const { return m_fAccumulatedDamage; }
  const CVector& getInitialPos() const { return m_vecInitialPos; }
  // The game's property record of the current component; null without one.
  const CPhysicsObjectProperties* getComponentProperties() const { return getProperties(); }

  // ---- Properties ----
  CEventCommand chunkCreatedEvent;

 protected:
  // Damage collected below the threshold while the object is undamaged.
  float m_fAccumulatedDamage;
  CVector m_vecInitialPos;
  CEulerAngles m_oInitialOrient;
  bool m_bInvulnerable;
  bool m_bGotHurt;
  bool m_bInitialPlacementKept;

 private:
  bool bFullHitPoints() const;
  // The broken form of a hurt object whose saved state was loaded.
  void restoreBrokenForm();
};

// The game's water surface: the engine's, under the game's class name.
class CWaterActor : public CWaterActorBase {
 public:
  static CEntity* create() { return new CWaterActor; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// The bullseye target.
class CVexlerTarget : public CPhysicsObject {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Targetable by the hero and the shield; never invulnerable.
  bool setup(String& error, CStrList& warnings) override;
  // A spawned target tells the spawners first.
  void die() override;
};
