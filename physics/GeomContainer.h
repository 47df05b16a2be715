// The geoms of one actor on one body: a single untransformed geom, or a list of geoms with
// offset transforms, built from geom descriptions or from a model's collision parts, with
// the body's mass shared over the shapes by volume. The setters apply one setting to every
// geom held. Also the query of one geom by the collision-query system.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "physics/GeomInfo.h"
#include "physics/core/CollisionKernel.h"

class CActor;
class CBoundingBox3D;
class CCollisionInfo;
class CModel;
class CModelInstance;

class CGeomContainer {
 public:
  // The most shaped collision parts a model may have is one below this.
  static constexpr int kMaxModelGeoms = 32;

  CVector m_vSingleSize;      // set only when a single geom was built
  dxGeom* m_poSingleGeom;     // the geom when exactly one untransformed geom is held
  int m_nGeomCount;           // listed geoms (0 with a single geom)
  dxGeom** m_ppoGeomList;     // second memory bank
  CVector* m_pvGeomSizes;     // parallel to the list

  CGeomContainer();
  ~CGeomContainer();
  CGeomContainer(const CGeomContainer&) = delete;
  CGeomContainer& operator=(const CGeomContainer&) = delete;

  // Destroys every geom held and frees the arrays: empty again.
  void freeMemory();

  // Geoms in the physics manager's main space from count descriptions. One description
  // turned by the identity gives a single geom at the body's origin and *pCentreOfMass is
  // its offset; otherwise every geom gets its offset transform, moved so that the combined
  // centre of mass is the body's origin, and *pCentreOfMass is that centre in the owner's
  // frame. With a body, the mass (shapes at one density) is scaled to fMass (physics mass
  // units) and given to it. False with the reason (kGeomErrorTextSize bytes) and the
  // container empty on failure.
  bool setup(int count, const SGeomInfo* infos, dxBody* body, float fMass, unsigned nCategoryMask,
             unsigned nCollideMask, CVector* pCentreOfMass, char* szError);
  // From a model: types 1 to 4 one shape filling the box; 5 one shape per collision part
  // whose name carries a shape suffix (at most kMaxModelGeoms - 1); 6 the hull of the
  // model's only collision part; any other type builds nothing and succeeds.
  bool setup(CModel* model, dxBody* body, float fMass, EGeomType eType, const CBoundingBox3D& box,
             unsigned nCategoryMask, unsigned nCollideMask, CVector* pCentreOfMass, char* szError);
  bool setup(CModelInstance* instance, dxBody* body, float fMass, EGeomType eType, const CBoundingBox3D& box,
             unsigned nCategoryMask, unsigned nCollideMask, CVector* pCentreOfMass, char* szError);

  // Each to the single geom, else to every listed geom in order.
  void setActor(CActor* actor);
  void setMaterial(EGeomMaterial eMaterial);
  void enable();
  void disable();
  void setPosition(const CVector& position);
  void setRotation(const CMatrix& rotation);
  void setBody(dxBody* body);
  void setNotifyContext(void* pContext);
  void setCollideFilterCallback(GeomCollideFilterCallback callback);
  void setContactCallback(GeomContactCallback callback);

 private:
  template <class TApply>
  void forEachGeom(TApply apply);
};

// The query carried into the geom's frame (world position, rotation as three rows of four)
// and tested there: a ray against a hull's own faces, anything else against box (the
// geom's box in its own frame). Non-zero on a hit, recorded in the query in world space.
// Uses the scratch stack.
int collideGeom(dxGeom* geom, const float* position, const float* rotation, CCollisionInfo& query,
                const CBoundingBox3D& box);
