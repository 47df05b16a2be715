// A placed model that travels along the keys of a path at a set speed: lifts, trains,
// moving floors. It goes key to key in either direction, calls the path's arrival events,
// waits at keys, obeys the path's loop type at the ends, accelerates up to a maximum
// speed and plays its start, stop and running sounds. With a geom type it carries a
// physics body built from the model, which it places itself every frame; characters
// standing on it are carried by its movement of the frame (m_vecFrameMove).
//
// Its path is a CMovingPlatformPath, a scripted path of its own class so that level
// designers pick platform paths apart from walking paths.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/ScriptedPath.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "render/ModelInstance.h"

class CGeomContainer;
struct dxBody;

class CMovingPlatformPath : public CScriptedPath {
 public:
  static CEntity* CreateFunc() { return new CMovingPlatformPath; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CScriptedPath) with the scripted path's properties.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CMovingPlatform : public CActor {
 public:
  enum EModelType { eModelDrawn = 0, eModelCollisionOnly = 1, eModelNone = 2 };
  enum EDirection { eForward = 0, eBackward = 1 };
  // Carriers move before what they carry (the actor default is 100, lower first).
  static constexpr int kMovingPlatformPriority = 50;

  static CEntity* CreateFunc() { return new CMovingPlatform; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;

  CMovingPlatform();
  ~CMovingPlatform() override;

  // "m_hPathActor" is resolved at once into the path.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  // Geoms and the running sound follow the enabled state.
  void onEnabled(bool bEnabled) override;
  // Places the platform; while moving, the move from the last position is the frame's move.
  void setPos(const CVector* position, const CMatrix* rotation) override;
  // The model, flags, bounds, body, placement on the initial key and the sounds; false
  // for a model that cannot be cached or geoms that cannot be built.
  bool setup(String& error, CStrList& warnings) override;
  // Waits, advances along the path, arrives at keys and places the platform.
  void process(float dt) override;
  void startProcessing() override;
  void stopProcessing(EStopProcessingReason reason) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Camera wall queries pass unless "Push Camera ?" is set; hits report the platform's
  // ground type.
  bool collideWithMe(CCollisionInfo& info) override;
  bool getTagToBodyMatrix(const char* tag, CXForm* transform) override;
  CModelInstance* getModelInstancePtr() override { return modelType == eModelNone ? nullptr : &m_modelInst; }

  // The body and its geoms from the model; nothing (and true) for geom type 0. False with
  // the geom container's message when they cannot be built.
  virtual bool createODEStuff(String& error);

  // ---- Travel ----
  // Places the platform on the key (held to the keys) and aims it at the next key in its
  // direction; the moving state is kept. Nothing without a path.
  void warpToKey(int key);
  // The arrival at the target key: its event, then the next target by direction and the
  // path's loop type, and the wait of that key.
  void nextWaypoint();
  void startMoving(bool bForward);
  void stopMoving();
  void setMovementRate(float rate, float acceleration);
  bool bIsMoveDirectionForward() const { return m_eDirection == eForward; }
  // The path's key count; -1 without a path.
  int nGetKeyCount() const;
  int nGetCurrentKey() const { return m_nTargetKey; }
  CMovingPlatformPath* getPath() const { return m_poPath; }
  bool bIsMoving() const { return m_bMoving; }

  // ---- Run-time state ----
  CVector m_vecLastPos;
  CVector m_vecFrameMove = CVector(0.0f, 0.0f, 0.0f);
  CGeomContainer* m_poGeoms = nullptr;
  CVector m_vecBodyOffset = CVector(0.0f, 0.0f, 0.0f);
  HSound m_hStopSound;
  HSound m_hStartSound;
  HSound m_hActiveSound;
  HSoundInstance m_hActiveSoundInstance;
  int m_nTargetKey = 0;
  dxBody* m_poBody = nullptr;
  float m_fWaitTimer = 0.0f;
  bool m_bMoving = false;
  float m_fPathTime = 0.0f;
  float m_fKeyTime = 0.0f;
  float m_fSegmentLength = 0.0f;

  // ---- Properties ----
  int m_eGeomType = 1;
  int m_eGeomMaterial = 0;
  int modelType = eModelDrawn;
  CModelInstance m_modelInst;
  bool m_bInitiallyMoving = false;
  int m_eDirection = eForward;
  int m_eGroundType = 0;
  CEntityHandle<CActor> m_hPathActor;
  CMovingPlatformPath* m_poPath = nullptr;
  DynamicString m_szStartSound;
  DynamicString m_szStopSound;
  DynamicString m_szActiveSound;
  float m_fWeightInLBS = 200.0f;
  bool m_bPushCamera = true;
  int m_nInitialKey = 0;
  float m_fCurrentSpeed = 10.0f;
  float m_fAcceleration = 100.0f;
  float m_fMaxSpeed = 10.0f;
  // The platform keeps its own orientation unless told to take the path's.
  bool m_bUsePathRot = false;

 private:
  // The sum of the straight key-to-key distances between the two keys (either order).
  float segmentLength(int keyA, int keyB) const;
  void placeGeoms();
  void destroyODEStuff();
};
