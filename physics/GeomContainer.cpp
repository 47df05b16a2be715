/*
 * Builds the collision geoms of an object and passes later changes on to them. Each setup frees
 * the old geoms, then fills either one single geom or a list, placed so that the centre of mass,
 * returned to the caller, lies at the body's origin. The model setups reduce a box or named parts
 * to geom infos, or build a convex hull from the mesh. Separately, collideGeom tests a query
 * against one geom in that geom's own frame.
 */
#include "physics/GeomContainer.h"

#include "collision/CollisionInfo.h"
#include "collision/ConvexHull.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/ScratchMemory.h"
#include "core/math/BoundingBox3D.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/Mass.h"
#include "physics/core/PrimitiveConvex.h"
#include "render/Model.h"
#include "render/ModelInstance.h"

#include <cstdio>
#include <new>

// The code below reads vertex i at float 3 * i, with a stride of 12 bytes, so padding in CVector
// would scramble the meshes.
static_assert(sizeof(CVector) == 12, "collision mesh vertices are packed x, y, z");

namespace {

dxSpace* containerSpace() { return gPhysics->m_poSpace; }

}  // namespace

CGeomContainer::CGeomContainer()
    : m_poSingleGeom(nullptr), m_nGeomCount(0), m_ppoGeomList(nullptr), m_pvGeomSizes(nullptr) {}

CGeomContainer::~CGeomContainer() { freeMemory(); }

// Runs at destruction and at the start of each setup. GeomDestroy gets null here in ordinary use:
// m_poSingleGeom before a first setup, and unfilled list slots after a failed one.
void CGeomContainer::freeMemory() {
  if (m_ppoGeomList) {
    for (int i = 0; i < m_nGeomCount; ++i) GeomDestroy(m_ppoGeomList[i]);
    ourFree(m_ppoGeomList);
    m_ppoGeomList = nullptr;
  }
  m_nGeomCount = 0;
  GeomDestroy(m_poSingleGeom);
  m_poSingleGeom = nullptr;
  delete[] m_pvGeomSizes;
  m_pvGeomSizes = nullptr;
}

bool CGeomContainer::setup(int count, const SGeomInfo* infos, dxBody* body, float fMass, unsigned nCategoryMask,
                           unsigned nCollideMask, CVector* pCentreOfMass, char* szError) {
  freeMemory();
  *pCentreOfMass = CVector(0.0f, 0.0f, 0.0f);
  if (count < 1) {
    GeomErrorText(szError, "Must have at least one geom");
    return false;
  }
  CMatrix identity;
  identity.identity();
  Mass total;
  // Only an unrotated lone geom goes without a transform; a rotated one takes the list path with a
  // count of 1.
  if (count == 1 && infos[0].m_oRotation.isEqualToWithinTolerance(identity, 0.001f)) {
    m_poSingleGeom = infos[0].createGeom(containerSpace(), nCategoryMask, nCollideMask, szError);
    if (!m_poSingleGeom) {
      freeMemory();
      return false;
    }
    infos[0].getMass(&total, 1.0f);
    GeomSetBody(m_poSingleGeom, body);
    *pCentreOfMass = infos[0].m_vOffset;
    m_vSingleSize = infos[0].m_vSize;
  } else {
    m_nGeomCount = count;
    m_ppoGeomList = static_cast<dxGeom**>(ourMalloc2(count * static_cast<int>(sizeof(dxGeom*))));
    m_pvGeomSizes = new (std::nothrow) CVector[count];
    if (!m_ppoGeomList || !m_pvGeomSizes) GTFO("CGeomContainer::setup - Out of memory");
    // A failure partway through the loop below calls freeMemory, which walks all count slots, so
    // those not yet reached must hold null.
    for (int i = 0; i < count; ++i) m_ppoGeomList[i] = nullptr;
    MassSetZero(&total);
    for (int i = 0; i < count; ++i) {
      dxGeom* geom = infos[i].createGeom(containerSpace(), nCategoryMask, nCollideMask, szError);
      if (!geom) {
        freeMemory();
        return false;
      }
      m_ppoGeomList[i] = geom;
      infos[i].createTransform(geom);
      GeomSetBody(geom, body);
      Mass part;
      infos[i].getMass(&part, 1.0f);
      MassAdd(&total, &part);
      m_pvGeomSizes[i] = infos[i].m_vSize;
    }
    *pCentreOfMass = CVector(total.centre[0], total.centre[1], total.centre[2]);
    // The centre is known only after the last part is added, so the shift needs a second pass.
    // With the centre at x = 3, transforms at x = 0 and x = 4 become -3 and 1.
    for (int i = 0; i < count; ++i) {
      const float* p = GeomGetTransformPosition(m_ppoGeomList[i]);
      GeomSetTransformPosition(m_ppoGeomList[i], p[0] - pCentreOfMass->x, p[1] - pCentreOfMass->y,
                               p[2] - pCentreOfMass->z);
    }
  }
  // The total is moved so that its centre lands on the body's origin, then scaled to fMass, so the
  // parts' masses above matter only relative to each other. Without a body there is nothing to
  // give the mass to.
  if (body) {
    MassTranslate(&total, -pCentreOfMass->x, -pCentreOfMass->y, -pCentreOfMass->z);
    MassAdjust(&total, fMass);
    BodySetMass(body, &total);
  }
  return true;
}

bool CGeomContainer::setup(CModel* model, dxBody* body, float fMass, EGeomType eType, const CBoundingBox3D& box,
                           unsigned nCategoryMask, unsigned nCollideMask, CVector* pCentreOfMass, char* szError) {
  freeMemory();
  *pCentreOfMass = CVector(0.0f, 0.0f, 0.0f);
  switch (eType) {
    case eGeomTypeBox:
    case eGeomTypeSphere:
    case eGeomTypeCapsule:
    case eGeomTypeCylinder: {
      // The mesh is not consulted: corners (0, 0, 0) and (2, 4, 6) give size (2, 4, 6) and offset
      // (1, 2, 3), the middle of the box.
      SGeomInfo info;
      info.m_eKind = eType;
      info.m_vSize = box.max - box.min;
      info.m_vOffset = (box.min + box.max) * 0.5f;
      return setup(1, &info, body, fMass, nCategoryMask, nCollideMask, pCentreOfMass, szError);
    }
    case eGeomTypeConvex: {
      if (model->collisionPartCount != 1) {
        GeomErrorText(szError, "Can't find single collision part for convex hull");
        return false;
      }
      const CCollisionMesh* mesh = model->getCollisionPartByIndex(0);
      const float* vertices = &mesh->vertices[0].x;
      if (!mesh->vertices || !validConvexHull(vertices, mesh->vertexCount, mesh->triangles, mesh->triangleCount, szError))
        return false;
      Mass mass;
      if (!MassSetConvexTotal(&mass, fMass, vertices, mesh->vertexCount, mesh->triangles, mesh->triangleCount,
                              szError))
        return false;
      *pCentreOfMass = CVector(mass.centre[0], mass.centre[1], mass.centre[2]);
      // The hull is built around the centre of mass: a vertex at x = 5 with the centre at x = 2
      // becomes 3. The shift is done on a copy because the mesh belongs to the model.
      float* copy = static_cast<float*>(ourMalloc2(mesh->vertexCount * 12));
      if (!copy) {
        GeomErrorText(szError, "Out of memory for convex hull");
        return false;
      }
      for (int i = 0; i < mesh->vertexCount; ++i)
        for (int k = 0; k < 3; ++k) copy[3 * i + k] = vertices[3 * i + k] - mass.centre[k];
      bool bWarning = false;
      m_poSingleGeom = CreateConvex(containerSpace(), copy, mesh->vertexCount, mesh->triangles, mesh->triangleCount,
                                    szError, &bWarning);
      ourFree(copy);
      if (!m_poSingleGeom) return false;
      GeomSetBody(m_poSingleGeom, body);
      if (body) BodySetMass(body, &mass);
      GeomSetCategoryBits(m_poSingleGeom, nCategoryMask);
      GeomSetCollideBits(m_poSingleGeom, nCollideMask);
      return true;
    }
    case eGeomTypeParts: {
      SGeomInfo infos[kMaxModelGeoms];
      int count = 0;
      // Names of render parts come first in partNames: with 4 render parts, collision part 0 is
      // entry 4.
      const int firstPart = model->getRenderPartCount();
      for (int i = 0; i < model->collisionPartCount; ++i) {
        const char* szName = model->partNames ? model->partNames[firstPart + i] : "";
        // Names come from files: never read past the name field.
        char szPart[CModel::kNameSize];
        std::snprintf(szPart, sizeof szPart, "%.*s", CModel::kNameSize - 1, szName);
        SGeomInfo& info = infos[count];
        // A part whose name is rejected does not advance count, so the next part reuses this slot
        // and needs it reset. If parts 0 and 2 pass and part 1 does not, they fill infos[0] and
        // infos[1].
        info.setDefaults();
        if (!info.analyzePartName(szPart)) continue;
        const CCollisionMesh* mesh = model->getCollisionPartByIndex(i);
        char szFit[kGeomErrorTextSize] = "";
        if (!mesh || !mesh->vertices ||
            !info.analyzeMesh(&mesh->vertices[0].x, mesh->vertexCount, 12, mesh->triangles, mesh->triangleCount,
                              szFit)) {
          if (!mesh || !mesh->vertices) std::snprintf(szFit, sizeof szFit, "The part has no mesh");
          GeomErrorText(szError, "Error with part '%s'.  %s", szPart, szFit);
          return false;
        }
        info.m_nGroundType = static_cast<int32_t>(mesh->groundType);
        if (++count == kMaxModelGeoms) {
          GeomErrorText(szError, "Too many geoms");
          return false;
        }
      }
      // If no part name matched, count is 0 and this call reports the missing geom as an error.
      return setup(count, infos, body, fMass, nCategoryMask, nCollideMask, pCentreOfMass, szError);
    }
    // Other types succeed with no geom and a zero centre of mass.
    default:
      return true;
  }
}

bool CGeomContainer::setup(CModelInstance* instance, dxBody* body, float fMass, EGeomType eType,
                           const CBoundingBox3D& box, unsigned nCategoryMask, unsigned nCollideMask,
                           CVector* pCentreOfMass, char* szError) {
  return setup(instance->getModelPtr(), body, fMass, eType, box, nCategoryMask, nCollideMask, pCentreOfMass, szError);
}

// Each setup frees both forms first and fills at most one, so a single geom ends the walk. An
// empty container applies nothing.
template <class TApply>
void CGeomContainer::forEachGeom(TApply apply) {
  if (m_poSingleGeom) {
    apply(m_poSingleGeom);
    return;
  }
  for (int i = 0; i < m_nGeomCount; ++i) apply(m_ppoGeomList[i]);
}

void CGeomContainer::setActor(CActor* actor) {
  forEachGeom([&](dxGeom* g) { GeomSetActor(g, actor); });
}
void CGeomContainer::setMaterial(EGeomMaterial eMaterial) {
  forEachGeom([&](dxGeom* g) { GeomSetMaterial(g, eMaterial); });
}
void CGeomContainer::enable() {
  forEachGeom([](dxGeom* g) { GeomEnable(g); });
}
void CGeomContainer::disable() {
  forEachGeom([](dxGeom* g) { GeomDisable(g); });
}
// All geoms get the same position; in a list, each one's offset from the centre of mass stays in
// its transform.
void CGeomContainer::setPosition(const CVector& position) {
  forEachGeom([&](dxGeom* g) { GeomSetPosition(g, position.x, position.y, position.z); });
}
void CGeomContainer::setRotation(const CMatrix& rotation) {
  float R[12];
  matrixToBodyRotation(rotation, R);
  forEachGeom([&](dxGeom* g) { GeomSetRotation(g, R); });
}
void CGeomContainer::setBody(dxBody* body) {
  forEachGeom([&](dxGeom* g) { GeomSetBody(g, body); });
}
void CGeomContainer::setNotifyContext(void* pContext) {
  forEachGeom([&](dxGeom* g) { GeomSetNotifyContext(g, pContext); });
}
void CGeomContainer::setCollideFilterCallback(GeomCollideFilterCallback callback) {
  forEachGeom([&](dxGeom* g) { GeomSetCollideFilterCallback(g, callback); });
}
void CGeomContainer::setContactCallback(GeomContactCallback callback) {
  forEachGeom([&](dxGeom* g) { GeomSetNotifyContactCallback(g, callback); });
}

// Carries the query into the geom's frame, tests it there and carries a hit back. The box must
// therefore be given in the geom's frame. It matters for convex geoms too, since only rays are
// tested against the hull and other queries use the box.
int collideGeom(dxGeom* geom, const float* position, const float* rotation, CCollisionInfo& query,
                const CBoundingBox3D& box) {
  const CMatrix matrix = bodyRotationToMatrix(rotation);
  const CVector origin(position[0], position[1], position[2]);
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* local = new (memory) CCollisionInfo;
  CScratchLocalCleanupHelper<CCollisionInfo> cleanup(local, __FILE__, __LINE__);
  query.instance(origin, matrix, local);
  int hit = 0;
  if (local->getPrimitiveType() == kPrimRay && GeomGetClass(geom) == dConvexClass) {
    CVector* vertices = nullptr;
    int vertexCount = 0, faceCount = 0, edgeCount = 0;
    uint8_t(*faces)[16] = nullptr;
    uint8_t* edges = nullptr;
    CVector centre;
    GeomConvexGetParamsLocal(geom, &vertices, &vertexCount, &faces, &faceCount, &edges, &edgeCount, &centre);
    // Incomplete hull data counts as a miss. This return comes before the hull is constructed, so
    // it owes no destructorConvexHull call.
    if (!vertices || vertexCount <= 0 || !faces || faceCount <= 0 || !edges || edgeCount <= 0) return 0;
    SCollisionConvexHull hull;
    hull.constructorConvexHull();
    hull.setupConvexHull(centre, vertices, vertexCount, faces, faceCount,
                         reinterpret_cast<const SCollisionConvexHull::SEdge*>(edges), edgeCount);
    hit = local->rayIntersectConvexHull(local->getRay(), hull);
    hull.destructorConvexHull();
  } else {
    hit = local->intersectBox(box) ? 1 : 0;
  }
  if (hit) query.instanceRestore(origin, matrix, local);
  return hit;
}
