// The plain placed model: a static model instance that the level's render pass draws at
// the actor, opaque and translucent parts in nodes of their own.
//
// This is the least a level needs to show its props: the model, its bounds and its
// drawing. The rigid-body geoms built from the model's collision parts, the turn toward
// the camera, the motion vector and the collision query come with the world actors'
// props; their properties are already read and kept.
#pragma once

#include "game/actors/Actor.h"
#include "render/ModelInstance.h"

class CProp : public CActor {
 public:
  static CEntity* create() { return new CProp; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CProp();

  // The actor's set-up, then the model cached; the actor is listed for rendering alone and
  // takes the model's box as its bounds. False with the model layer's reason.
  bool setup(String& error, CStrList& warnings) override;
  // The model's nodes under the actor's transform, or null when the bounds are out of
  // every scene the frame draws.
  CDisplayListNode* addToDisplayList(CDisplayList& list) override;
  void prepareRender(bool bVisible) override { m_oModelInstance.prepareRender(bVisible); }
  void setMipDemand(EMipDemand demand) override { m_oModelInstance.setMipDemand(demand); }
  CModelInstance* getModelInstancePtr() override { return &m_oModelInstance; }

  // Prop flags: 1 casts shadows (with the actor's own switch), 2 and 4 turn the heading
  // and the pitch toward the camera.
  enum : uint32_t { kPropCastsShadows = 1, kPropFaceCameraHeading = 2, kPropFaceCameraPitch = 4 };

  CModelInstance m_oModelInstance;
  bool m_bUseCollisionParts = false;
  uint32_t m_nPropFlags = 0;
  bool m_bRenderInFarShadowMap = false;
  bool m_bDoNotMotionBlur = false;
};
