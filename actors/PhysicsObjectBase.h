// The engine's breakable rigid object: an actor built from a physics definition (".phys2b")
// that owns one rigid body, one geom per collision part, per-component hit points and
// per-logical-part status, up to four script joints, five contact sound instances and a
// break event. Damage spreads over the components from the hit point; pieces that break
// off leave as chunks (new transient physics objects of the same class) or as gibs (debris
// of the file's models). The object sleeps, body disabled and unprocessed, until something
// wakes it. The class is abstract: the game's placeable physics objects derive from it.
//
// The source is split by concern: PhysicsObjectBase.cpp (class, set-up, body coupling,
// process, wake-ups, transients, script), PhysicsObjectBaseDamage.cpp (damage, part
// status, death), PhysicsObjectBaseChunks.cpp (chunks and gibs), PhysicsObjectBaseState.cpp
// (save record, replicated movement, joints) and PhysicsObjectBaseRender.cpp (drawing and
// collision queries).
#pragma once

#include "core/Array.h"
#include "collision/CollisionNotify.h"
#include "core/String.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "physics/PhysicsJoint.h"
#include "platform/sound/HSoundInstance.h"

#include <cstdint>

class CPhysicsObjectDefinition;
class CPhysicsObjectProperties;
class CPhysicsObjectBase;
class HSound;
struct dxGeom;
struct dxJoint;

// One component of the definition as this object holds it.
struct SComponentStatus {
  uint16_t enabled;      // nonzero while the component still belongs to this object
  uint16_t damageState;  // 0 undamaged up to the component's damage-state count
  float hitPoints;
};

// The replicated movement record. The replication layer never starts in this game, so it
// is filled and packed only when asked.
struct CNetVar_MovementData {
  static constexpr int kPackedSize = 24;  // twelve half floats
  static int propertyIndex;               // the property's identifier word, -1 unset

  CVector position;
  CVector linearVelocity;
  CVector orientation;  // pitch, bank, heading
  CVector angularVelocity;

  // From the object: its position and angles, its body's average velocities (zero without
  // a body).
  void update(CPhysicsObjectBase& object);
  // Twelve half floats in the order above; the bytes written.
  int pack(uint8_t* out) const;
  // The inverse of pack; the bytes read.
  int unpack(const uint8_t* in);
};

// What a physics object reads of its definition's property record. The record keeps its
// file fields under their stored names; these are their meanings for physics objects.
struct SPhysicsObjectRecordView {
  enum EFlags : int32_t {
    kFlagShadowCaster = 0x2,
    kFlagExplosive = 0x4,
    kFlagRandomGibs = 0x8,
    kFlagAccumulate = 0x10,
    kFlagBodyFlag = 0x20,
    kFlagNoSpread = 0x40
  };
  static float gibChance(const CPhysicsObjectProperties& r);
  static const char* gibEffectName(const CPhysicsObjectProperties& r);
  static const char* chunkEffectName(const CPhysicsObjectProperties& r);
  static const HSound& breakSound(const CPhysicsObjectProperties& r);
  static const HSound& slideSound(const CPhysicsObjectProperties& r);
  static const HSound& rollSound(const CPhysicsObjectProperties& r);
  static const HSound& impactSound(const CPhysicsObjectProperties& r);
  static const HSound& chunkSound(const CPhysicsObjectProperties& r);
  static const HSound& rollStopSound(const CPhysicsObjectProperties& r);
  static const HSound& slideStopSound(const CPhysicsObjectProperties& r);
  static float damageThreshold(const CPhysicsObjectProperties& r);
  static float damageScale(const CPhysicsObjectProperties& r);
  static float gravityScale(const CPhysicsObjectProperties& r);
  static float angularDamping(const CPhysicsObjectProperties& r);
  static int32_t flags(const CPhysicsObjectProperties& r);
};

// The spreading queue of a damage pass: component indices keyed by squared distance, at
// most kCapacity, the smallest key taken first (the earliest entry on ties; the last entry
// moves into the taken one's place).
class CDamageSpreadQueue {
 public:
  static constexpr int kCapacity = 100;
  CDamageSpreadQueue() : m_nCount(0) {}
  bool full() const { return m_nCount >= kCapacity; }
  bool empty() const { return m_nCount == 0; }
  int count() const { return m_nCount; }
  // False (nothing queued) when full.
  bool push(int component, float key);
  // The component of the smallest key; -1 when empty.
  int pop();

 private:
  int m_nCount;
  int m_anComponents[kCapacity];
  float m_afKeys[kCapacity];
};

class CPhysicsObjectBase : public CActor {
 public:
  static constexpr int kMaxJoints = 4;
  static constexpr int kWakeUpListSize = 1000;
  // Component pass marks of a damage pass.
  enum EPassMark { kMarkCandidate = 0, kMarkExcluded = 1, kMarkKept = 2, kMarkBroken = 4, kMarkQueued = 8 };
  // Logical-part status bits.
  enum EPartStatus : uint32_t { kPartDrawn = 1, kPartCollides = 2, kPartRemoved = 4, kPartHidden = 8 };
  // lockFlags bits.
  enum ELockFlags : int32_t { kLockAnchored = 1, kLockScript = 2 };
  // Actor flag word bits this class uses beyond the base's.
  enum : uint32_t { kFlagChip = 0x8, kFlagChunkPushed = 0x400 };
  static constexpr float kFallHeight = -1000.0f;
  static constexpr float kNoPointCoordinate = 999999.0f;

  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) without a factory, its properties and its script
  // class with the methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  // The class's properties, in their order.
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CPhysicsObjectBase();
  // Frees joints, body and geoms.
  ~CPhysicsObjectBase() override;

  // ---- Added virtual operations, in slot order ----
  virtual void setDefaults();
  virtual bool needsToProcess();
  virtual void warpTo(const CVector& position, const CMatrix& rotation);
  virtual void setupDisplayListChainData(CDisplayList& list, CDisplayListNode* node);
  virtual void calculateFM(float* force, float* torque, float dt);
  virtual void onChunkCreated(CPhysicsObjectBase* chunk, const SDamageInfo* damage);
  virtual void die();
  virtual bool blocksLineOfSight() { return m_bBlockLineOfSight; }
  virtual float collisionToDamageGetColliderInvMass(const SCollisionNotify& notify) {
    return notify.m_fInvEffectiveMass;
  }
  virtual bool bCollideWithMeFilter(CCollisionInfo& query);
  virtual void notifyBodyMoved();
  virtual void onDamageChangedGeometry(const SDamageInfo* damage) { updateMassDistribution(); }
  virtual dxJoint* addJoint(const SJointData* jointData);
  virtual void removeJoint(dxJoint* joint);
  virtual void removeAllJoints();
  virtual void addToTransientRecycler();

  // ---- Overrides ----
  void onEnabled(bool bEnabled) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  void warpTo(const CVector& position, const CMatrix& rotation, bool bFlag) override { warpTo(position, rotation); }
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void stopProcessing(EStopProcessingReason reason) override;
  void prepareRender(bool bVisible) override {}
  void setMipDemand(EMipDemand demand) override {}
  CDisplayListNode* addToDisplayList(CDisplayList& list) override;
  bool collideWithMe(CCollisionInfo& query) override;
  bool getHurt(SDamageInfo& damage) override;
  int convertCollisionToDamage(int count, SCollisionNotify* notifications) override;
  void attachNotify() override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  dxBody* getODEBody(CVector* offset) override { return m_poBody; }
  CVector getBodyCog() override { return m_vecBodyCog; }
  void receiveImpulseForce(const CVector& impulse, const CVector* point) override;
  bool getTagToBodyMatrix(const char* tag, CXForm* transform) override;
  void detachMe() override;

  // ---- Operations ----
  // The set-up's core: simulation objects built from the definition. False with the reason.
  bool setupDefinition(String& error);
  void setupContactNotify();
  void updateMassDistribution();
  void positionBody();
  void enableBodyAndGeoms();
  // Wakes the body now, or lists it while a damage pass runs.
  void wakeUp();
  // true: the body (and everything jointed to it) locked in place.
  void lockInPlace(bool bLock);
  float getHitPoints() const { return m_fHitPoints; }
  // A fraction of the definition's total hit points.
  float getHitPointsPct() const;

  // Damage.
  // The record's strength spread over the components; true when the geometry changed.
  bool damageComponents(const SDamageInfo& damage);
  // The same with the strength this object takes of the record.
  bool damageComponents(const SDamageInfo& damage, float strength);
  void updatePartStatus();
  // Chunks and gibs.
  void tossMarkedComponents(const SDamageInfo* damage);
  void tossComponent(int component, const SDamageInfo* damage);
  void isolationCheck();
  void floodfillEnabledComponents(int component, int mark);
  // The gibs handed to the debris lists (counted whether or not a list took them).
  int gibComponent(CPhysicsObjectDefinition* piece, int component, const SDamageInfo* damage);
  // Joints.
  dxJoint* createJoint(const SJointData* jointData);

  // A physics object of the class (null: "CPhysicsObject") from the recycler or made new,
  // built from the definition at the placement; null when the class is not a physics
  // object. A failing set-up is fatal.
  static CPhysicsObjectBase* createTransient(CPhysicsObjectDefinition* definition, const CVector& position,
                                             const CMatrix& rotation, const char* className);
  // The transient counter back to 0; the game calls it when a level's game loop starts.
  static void reset() { nextTransientID = 0; }
  // The listed wake-ups run: every listed object whose body is disabled or locked has its
  // island activated; wake-ups are immediate again.
  static void flushWakeUps();

  // ---- State ----
  const CPhysicsObjectDefinition* getDefinition() const { return m_poDefinition; }
  // The definition's property record; null without a definition.
  const CPhysicsObjectProperties* getProperties() const;
  void setDefinition(CPhysicsObjectDefinition* definition) { m_poDefinition = definition; }
  void setDefinitionName(const char* name) { m_szDefinitionName = name; }
  int getComponentCount() const { return m_aComponentStatus.n(); }
  SComponentStatus& getComponentStatus(int i) { return m_aComponentStatus[i]; }
  int getLogicalPartCount() const { return m_aLogicalPartStatus.n(); }
  uint32_t getLogicalPartStatus(int i) const { return m_aLogicalPartStatus[i]; }
  dxGeom* getChildGeom(int i) const { return m_apoChildGeoms[i]; }
  int getChildGeomCount() const { return m_apoChildGeoms.n(); }
  dxJoint* getJoint(int i) const { return m_apoJoints[i]; }
  bool getDieCalled() const { return m_bDieCalled; }
  // The object it broke off, or that one's, and so on: the whole its pieces share (itself for
  // one placed or made whole).
  const CPhysicsObjectBase* poWhole() const;
  // The object this piece broke off; empty for one placed or made whole.
  CEntityHandle<CPhysicsObjectBase> m_hBrokenFrom;
  float getAccumulatedDamage() const { return m_fAccumulatedDamage; }
  int getLockFlags() const { return m_nLockFlags; }
  int getRollingGeomIndex() const { return m_nRollingGeomIndex; }
  float getRollTimer() const { return m_fRollTimer; }
  int getContactState() const { return m_nContactState; }
  void setContactState(int state) { m_nContactState = state; }
  float getDeathTimer() const { return m_fDeathTimer; }
  void setDeathTimer(float seconds) { m_fDeathTimer = seconds; }
  float getFadeAlpha() const { return m_fFadeAlpha; }
  void setFadeAlpha(float alpha) { m_fFadeAlpha = alpha; }
  const HSoundInstance& getRollSoundInstance() const { return m_oRollSoundInstance; }
  const HSoundInstance& getSlideSoundInstance() const { return m_oSlideSoundInstance; }
  CEventCommand& getBreakEvent() { return m_oBreakEvent; }
  const CVector& getPendingImpulse() const { return m_vecPendingImpulse; }
  const CVector& getPendingAngularImpulse() const { return m_vecPendingAngularImpulse; }
  CNetVar_MovementData& getMovementData() { return m_oMovementData; }
  float getNetTimer() const { return m_fNetTimer; }
  void setNetTimer(float seconds) { m_fNetTimer = seconds; }

  // Replication callbacks (the layer is dormant in this game).
  // Whether the movement record should be sent now, dt seconds after the last look.
  bool netShouldUpdate(float dt);
  void netSend() { m_fNetTimer = 0.0f; }
  void netReceive(bool bNew);

  static bool wakeUpNow;
  static int wakeUpCount;
  static CPhysicsObjectBase* wakeUpList[kWakeUpListSize];
  static int nextTransientID;
  static CPhysicsObjectBase* transferGeomsFromParentDuringSetup;

  // Properties.
  DynamicString m_szDefinitionName;
  bool m_bGoTransparent;
  bool m_bRenderInFarShadowMap;
  bool m_bBlockLineOfSight;
  float m_fDisplayRoll;

 protected:
  // Frees joints, body and geoms; the arrays emptied.
  void freeSimulation();
  void destroyJoint(int slot);
  // The largest sphere, capsule or cylinder radius of the collision part's geom, -1 for
  // other shapes.
  static float rollingRadius(dxGeom* geom);
  void processSlideSound();
  void processRollSound(float dt);
  // Starts the sound at the position, notified into the instance when one is given.
  void startSoundAt(const HSound& sound, const CVector& position, HSoundInstance* instance);
  static void bodyMovedCallback(void* context);
  static void derivativeCallback(void* context, float* force, float* torque, float dt);
  // The component's own property record for kind 1, its piece definition's for 2 and 3.
  const CPhysicsObjectProperties* componentRecord(int component) const;

  Array<SComponentStatus> m_aComponentStatus;
  Array<uint32_t> m_aLogicalPartStatus;
  CPhysicsObjectDefinition* m_poDefinition;
  Array<dxGeom*> m_apoChildGeoms;
  float m_fFadeAlpha;
  float m_fAccumulatedDamage;
  float m_fDeathTimer;
  HSoundInstance m_oImpactSoundInstance;
  HSoundInstance m_oSlideSoundInstance;
  HSoundInstance m_oRollSoundInstance;
  HSoundInstance m_oRollStopSoundInstance;
  HSoundInstance m_oSlideStopSoundInstance;
  dxBody* m_poBody;
  dxJoint* m_apoJoints[kMaxJoints];
  int32_t m_nLockFlags;
  int32_t m_nRollingGeomIndex;
  float m_fRollTimer;
  float m_fImpactTimer;
  int32_t m_nContactState;
  CEventCommand m_oBreakEvent;
  CVector m_vecPendingImpulse;
  CVector m_vecPendingAngularImpulse;
  CVector m_vecBodyCog;
  uint32_t m_nCollideMask;
  uint32_t m_nCollideCategory;
  float m_fHitPoints;
  bool m_bDieCalled;
  float m_fNetTimer;
  CNetVar_MovementData m_oMovementData;
  CNetVar_MovementData m_oLastSentMovement;
};
