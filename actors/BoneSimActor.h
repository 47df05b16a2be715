// A placed skinned model whose bones follow a simulation instead of an animation: a cloth
// that waves in the wind, or a soft body of jointed rigid bodies that can be pushed, hit,
// collides with the world and can be dragged along a camera path by one of its bones.
//
// The class is abstract: the game places a subclass of it.
#pragma once

#include "anim/DeformableModelInstance.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"

class CCameraPathActor;
class CClothSim;
class CSoftBodySim;

class CBoneSimActorBase : public CActor {
 public:
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports its methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Hits stronger than this push the soft body's bones within the wide radius.
  static constexpr float kHardHitStrength = 10.0f;

  CBoneSimActorBase();
  // Frees the simulations.
  ~CBoneSimActorBase() override;

  // Caches the models, loads the cloth (".jug" beside the model) and the soft body (".sbs"
  // named after the model, below "skeletal") and binds them to the model. False with the
  // reason when a model does not load or a simulation does not fit the model; a
  // simulation that does not load or bind also clears its flag.
  bool setup(String& error, CStrList& warnings) override;
  // The soft body's collision with the hero follows the actor.
  void onEnabled(bool bEnabled) override;
  // The soft body starts at the actor's place with no motion, or stops.
  void startProcessing() override;
  void stopProcessing(EStopProcessingReason reason) override;
  // With a soft body and a point: its body nearest to the point.
  dxBody* getODEBody(CVector* point) override;
  CVector getInertialVelocity() override;
  float getMass() override;
  // Follows the camera path, blows the cloth, steps the soft body and, unless it hangs
  // from the world, moves the actor by the soft body's drift.
  void process(float dt) override;
  // The cloth is woken at the new place.
  void setPos(const CVector* position, const CMatrix* rotation) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  void prepareRender(bool bVisible) override {}
  void setMipDemand(EMipDemand demand) override {}
  bool collideWithMe(CCollisionInfo& info) override;
  // Pushes the cloth or the soft body's bones near the hit; always taken.
  bool getHurt(SDamageInfo& damage) override;
  CDeformableModelInstance* getDFMInstancePtr() override { return &modelInstance; }

  // The union of the soft body's bone boxes, in the actor's frame.
  void recomputeBoundingBox();
  // Drags the followed bone toward the camera path's position at the path time.
  void followPath(float dt);

  // ---- Script interface ----
  void setMaxWind(const CVector& windVelocity) { m_vecMaxWind = windVelocity; }
  void setMinWind(const CVector& windVelocity) { m_vecMinWind = windVelocity; }
  // Only with a camera path, a soft body, not already following and a bone of the soft
  // body: starts the soft body and drags that bone along the path from its start.
  void followCameraPath(int boneIndex);
  void stopFollowingCameraPath() { m_bFollowing = false; }

  CClothSim* getClothSim() const { return m_poClothSim; }
  CSoftBodySim* getSoftBodySim() const { return m_poSoftBodySim; }
  CCameraPathActor* getResolvedCameraPath() const { return m_poResolvedPath; }
  bool isFollowingPath() const { return m_bFollowing; }
  float getPathTime() const { return m_fPathTime; }
  int getFollowedBone() const { return m_nFollowedBone; }
  const CVector& getMaxWind() const { return m_vecMaxWind; }
  const CVector& getMinWind() const { return m_vecMinWind; }

  // Properties.
  CDeformableModelInstance modelInstance;
  CDeformableModelInstance shadowModelInstance;
  int hasClothSim;
  int hasSoftBodySim;
  bool collideWithActors;
  bool rendersShadow;
  bool selfCollision;
  bool collideWithSetOnly;
  CEntityHandle<CActor> hCameraPath;
  bool deleteAtEndOfPath;

 private:
  bool setupClothSim(String& error);
  bool setupSoftBodySim(String& error);
  void startSoftBody();
  void blowCloth(float dt);
  void stepSoftBody(float dt);
  bool hasShadowModel() const { return shadowModelInstance.getModelName()[0] != '\0'; }

  CClothSim* m_poClothSim;
  CSoftBodySim* m_poSoftBodySim;
  CVector m_vecMaxWind;
  CVector m_vecMinWind;
  CCameraPathActor* m_poResolvedPath;
  int m_nFollowedBone;
  float m_fPathTime;
  bool m_bFollowing;
};
