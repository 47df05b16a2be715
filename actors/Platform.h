// The level designer's moving platform: a model (a lift, a bridge section, a door, a crane
// arm) that travels along a camera path under script conditions and calls, raises script
// events as it moves and arrives, plays its sounds and carries what stands on it. With
// collision geometry it is a rigid body that motor joints drive toward the path pose each
// frame, so that it pushes and can be blocked; attached to another platform it slides along
// its own path to keep its "male" tag at the parent's "female" tag.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "render/ModelInstance.h"
#include "script/EventCommand.h"
#include "script/EventCondition.h"

class CCameraPathActor;
class CGeomContainer;
struct dxBody;
struct dxJoint;

class CPlatform : public CActor {
 public:
  enum EPlatformState { eAtStart = 0, eAtEnd = 1, eStopped = 2, eMovingToEnd = 3, eMovingToStart = 4 };
  enum EModelType { eModelDrawn = 0, eModelCollisionOnly = 1, eModelNone = 2 };
  // Carriers move before what they carry.
  static constexpr int kPlatformPriority = 50;
  static constexpr int kOneShotFinished = 2;

  static CEntity* CreateFunc() { return new CPlatform; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports the script class
  // with its path member and methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CPlatform();
  ~CPlatform() override;

  // "hPathActor" is resolved at once into the path actor.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  void onEnabled(bool bEnabled) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  // The model, flags, bounds, physics body, placement on the path, bindings and sounds;
  // false for a model that cannot be cached, geometry that cannot be built or a binding
  // that does not resolve.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void startProcessing() override;
  void stopProcessing(EStopProcessingReason reason) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool collideWithMe(CCollisionInfo& info) override;
  void attachParentMovedNotify(const CXForm& parentTransform) override;
  void restingOnActorNotify(SRestingOnActorNotify& notify) override;
  bool getTagToBodyMatrix(const char* tag, CXForm* transform) override;
  // Zero unless moving along a path: the path's velocity times the signed rate.
  CVector getInertialVelocity() override;
  CModelInstance* getModelInstancePtr() override { return m_nModelType == eModelNone ? nullptr : &m_oModelInstance; }
  // The actor's state, then one byte, 1 when enabled.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;

  virtual int shouldWeGoTransparent() { return m_nTransparency; }
  // The rigid body, its geometry and the two motor joints; nothing (and true) for geom
  // type 0. False with the geometry's message when it cannot be built.
  virtual bool createODEStuff(String& error);

  // Toward goal (held to 0..total time) at rate (> 0 taken, < 0 the direction's default,
  // 0 unchanged), with the start sound.
  void startMoving(float goal, float rate);
  // Unless already stopped: stopped, with the stop sound.
  void stopMoving();
  // parameter := value; a platform at either end becomes stopped; placed at once.
  void setParameter(float param);
  float getParameter() const { return m_fParam; }
  float getPathTotalTime() const;
  // The key after (step 1) or before (step -1) the current parameter; nothing without a path.
  void moveToAdjacentKey(int step, float rate);
  void moveToKey(int keyIndex, float rate);
  // Places the platform at the path pose for the parameter: directly when warping or
  // without a free body, else by driving the body's motors toward it.
  void positionPlatform(bool bWarp);
  // Slides the parameter so that the local offset, carried by the path pose, comes to the
  // target point.
  void computeAttachPositionAlongPath(const CVector& target, const CVector& localOffset);
  CCameraPathActor* getPathActor() const { return m_poPathActor; }
  void setPathActor(CCameraPathActor* path);

  // ---- Properties ----
  CModelInstance m_oModelInstance;
  int m_nState = eAtStart;
  int m_nGroundType = 0;
  float m_fParam = 0.0f;
  float m_fForwardMovementRate = 1.0f;
  float m_fBackwardMovementRate = 1.0f;
  CEntityHandle<CActor> m_hPathActor;
  CEventCondition m_oToStartCondition;
  CEventCondition m_oToEndCondition;
  CEventCondition m_oStopCondition;
  CEventCommand m_oArriveAtEndEvent;
  CEventCommand m_oArriveAtStartEvent;
  DynamicString m_szStartSound;
  DynamicString m_szStopSound;
  DynamicString m_szActiveSound;
  int m_nOneShot = 0;
  int m_nPlotAsBoxInShadow = 0;
  int m_nPlotInShadowFlag = 1;
  CEventCommand m_oMovingEvent;
  bool m_bAlwaysVisible = false;
  bool m_bIgnoreRot = false;
  float m_fWeightInLBS = 200.0f;
  bool m_bPushCamera = true;
  int m_nLoop = 0;
  int m_nDamageStyle = 0;
  int m_nDamageType = 101;
  int m_nGeomType = 1;
  int m_nGeomMaterial = 0;
  int m_nModelType = eModelDrawn;

  // ---- Run-time state ----
  float m_fGoalParam = 0.0f;
  float m_fCurrentRate = 0.0f;
  HSound m_oStopSound, m_oStartSound, m_oActiveSound;
  HSoundInstance m_oActiveInstance;
  int m_nTransparency = 0;
  CVector m_vecPathPosition;
  float m_fDamageTimer = 0.0f;
  uint32_t m_nAttackId = 0;
  CGeomContainer* m_poGeom = nullptr;
  dxBody* m_poBody = nullptr;
  dxJoint* m_poAngularMotor = nullptr;
  dxJoint* m_poLinearMotor = nullptr;
  CVector m_vecCentreOfGravity = CVector(0.0f, 0.0f, 0.0f);

 private:
  static void bodyMovedCallback(void* context);
  void copyPoseFromBody();
  void placeBody();
  void placeGeom();
  void destroyODEStuff();
  bool conditionHolds(const CEventCondition& condition) { return callEventConditionPassingThis(condition) > 0; }
  void stepTowardEnd(float dt, bool* moved);
  void stepTowardStart(float dt, bool* moved);
  void arrive(const CEventCommand& event);
  void damageStep();

  CCameraPathActor* m_poPathActor = nullptr;
  // The path as the script machine addresses it: the member "pathActor".
  uint32_t m_nPathActorScriptWord = 0;
};
