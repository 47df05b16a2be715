// The plain placed model: a static model instance drawn at the actor (optionally turned
// toward the camera), opaque and translucent parts in nodes of their own, that answers
// collision queries and can give the rigid-body world solid geoms built from the model's
// collision parts, so that physics objects collide with it. The animated model derives
// from it.
#pragma once

#include "core/Array.h"
#include "game/actors/Actor.h"
#include "physics/GeomInfo.h"
#include "render/ModelInstance.h"

class CGeomContainer;

class CProp : public CActor {
 public:
  static CEntity* create() { return new CProp; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CProp();
  // Destroys the geom containers.
  ~CProp() override;

  // ---- Added virtual operations, in slot order ----
  // Moves the prop as setPos does.
  virtual void warpTo(const CVector& position, const CMatrix& rotation) { setPos(&position, &rotation); }
  // Places every container at its part's frame of the model's current frame; true.
  virtual bool updateGeoms();
  // One container per collision part of the model. False with the reason when the model
  // has none or a container cannot be set up.
  virtual bool createGeoms(String& error, CStrList& warnings);
  // The container of collision part i (counted from the model's first one): the part's
  // kind by name, its box widened to at least 0.18 on each axis, no body, category 1 and
  // mask 0x10D6. Null for a negative i, or with the reason when it cannot be set up.
  CGeomContainer* addCollisionGeom(int i, String& error, CStrList& warnings);
  // The shape a collision part's name asks for ("_BOX"/".BOX", "_SPHERE", "_CYLINDER",
  // "_CAPSULE", the first found in that order, letter case ignored); a box otherwise.
  static EGeomType collisionKindFromName(const char* name);

  // ---- Overrides ----
  void warpTo(const CVector& position, const CMatrix& rotation, bool bFlag) override { warpTo(position, rotation); }
  // The actor base's move, then the containers follow.
  void setPos(const CVector* position, const CMatrix* rotation) override;
  // The containers are enabled and disabled with the prop.
  void onEnabled(bool bEnabled) override;
  // The containers rebuilt, the actor's set-up, then the model cached; the actor is listed
  // for rendering alone and takes the model's box as its bounds. A model without
  // collision parts turns "Use collision parts" off and still sets up. False with the
  // model layer's reason.
  bool setup(String& error, CStrList& warnings) override;
  // The model's nodes under the actor's transform (turned toward the camera by the flags),
  // or null when the bounds are out of every scene the frame draws.
  CDisplayListNode* addToDisplayList(CDisplayList& list) override;
  // The model's collision meshes with "Use collision parts", the actor base's test
  // otherwise.
  bool collideWithMe(CCollisionInfo& info) override;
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
  CVector m_vecPreviousPos = CVector(0.0f, 0.0f, 0.0f);  // before the last move

  int getGeomContainerCount() const { return m_apoGeomContainers.n(); }
  CGeomContainer* getGeomContainer(int i) const { return m_apoGeomContainers[i]; }

 protected:
  void destroyGeomContainers();
  // The orientation the prop draws with: its own, or turned toward the camera at the point.
  CMatrix drawingOrientation(const CVector& camera) const;

  Array<CGeomContainer*> m_apoGeomContainers;
};
