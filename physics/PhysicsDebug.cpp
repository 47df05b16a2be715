// Debug drawing of the physics: each geom of a space as a translucent primitive whose
// colour tells the state of the geom and of its body.
#include "physics/Physics.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "physics/Body.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/CollisionSpace.h"
#include "render/DisplayList.h"
#include "render/DisplayListPrim.h"

namespace {

// The six state colours share the top byte 0x3F and differ only in the lower three bytes, so the
// state shows in the hue alone.
const unsigned kPhysicsDebugStaticEnabled = 0x3F9900CC;
const unsigned kPhysicsDebugGeomDisabled = 0x3FFF9900;
const unsigned kPhysicsDebugBodyLocked = 0x3F000000;
const unsigned kPhysicsDebugBodyDisabled = 0x3FFF0000;
const unsigned kPhysicsDebugBodySleepy = 0x3F0000FF;
const unsigned kPhysicsDebugBodyAwake = 0x3F00FF00;
const float kPhysicsDebugAxisSize = 0.5f;
// Distance from the plane's centre to each edge of the drawn square, so an unbounded plane appears
// as a patch 20 units on a side.
const float kPhysicsDebugPlaneReach = 10.0f;
const float kPhysicsDebugHullMarker = 0.1f;

// A pose of rows of four floats (column j is local axis j in the world) as a matrix.
CMatrix physicsDebugMatrix(const float* rotation) {
  // Each source row is four floats wide and the fourth is skipped: row 1, column 2 comes from
  // rotation[6].
  CMatrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = rotation[r * 4 + c];
  return m;
}

void addPhysicsDebugSphere(CDisplayList& list, const CVector& centre, float radius, unsigned color) {
  // setDefaults comes before the assignments here and in the other primitives; called later it
  // could overwrite them.
  CDisplayListPrim_Sphere sphere;
  sphere.setDefaults();
  sphere.m_nKind = kDisplayPrimSphere;
  sphere.m_vCentre = centre;
  sphere.m_fRadius = radius;
  sphere.m_nColor = color;
  list.addPrim3D(sphere);
}

void addPhysicsDebugCylinder(CDisplayList& list, const CVector& end0, const CVector& end1, float radius,
                             unsigned color) {
  CDisplayListPrim_Cylinder cylinder;
  cylinder.setDefaults();
  cylinder.m_nKind = kDisplayPrimCylinder;
  cylinder.m_vEnd0 = end0;
  cylinder.m_vEnd1 = end1;
  cylinder.m_fRadius = radius;
  cylinder.m_nColor = color;
  list.addPrim3D(cylinder);
}

void addPhysicsDebugPlane(CDisplayList& list, const dxPlane& plane, unsigned color) {
  const CVector normal(plane.m_afParams[0], plane.m_afParams[1], plane.m_afParams[2]);
  // The plane holds the points whose dot product with the normal equals the fourth parameter, so
  // for a unit normal this is its point nearest the origin. Normal (0, 1, 0) with parameter 3
  // gives (0, 3, 0).
  const CVector centre = normal * plane.m_afParams[3];
  // Any axis not parallel to the normal gives the square's two edges.
  const CVector other = (normal.x * normal.x < 0.5f) ? CVector(1, 0, 0) : CVector(0, 1, 0);
  // The cross product is shorter than one unless the two axes are perpendicular, hence the
  // normalize; v needs none, being the product of two perpendicular unit vectors. Normal (0, 1, 0)
  // picks (1, 0, 0) and gives u = (0, 0, -1), v = (-1, 0, 0).
  CVector u = normal.crossProduct(other);
  u.normalize();
  const CVector v = normal.crossProduct(u);
  CDisplayListPrim_SimpleMesh mesh;
  mesh.setDefaults();
  mesh.m_nKind = kDisplayPrimSimpleMesh;
  mesh.m_nColor = color;
  const float r = kPhysicsDebugPlaneReach;
  // The corners go round the square, so the face can list them as 0 to 3; in another order its
  // edges would cross.
  mesh.m_avVertices[0] = centre + u * r + v * r;
  mesh.m_avVertices[1] = centre - u * r + v * r;
  mesh.m_avVertices[2] = centre - u * r - v * r;
  mesh.m_avVertices[3] = centre + u * r - v * r;
  mesh.m_nVertexCount = 4;
  // Face data is a corner count followed by that many vertex indices.
  const int face[5] = {4, 0, 1, 2, 3};
  for (int i = 0; i < 5; ++i) mesh.m_anFaceData[i] = face[i];
  mesh.m_nFaceCount = 1;
  list.addPrim3D(mesh);
}

// The hull's faces as far as the primitive holds them, from its world vertices.
void addPhysicsDebugHull(CDisplayList& list, const dxConvex& hull, const CVector& position, unsigned color) {
  CDisplayListPrim_SimpleMesh mesh;
  mesh.setDefaults();
  mesh.m_nKind = kDisplayPrimSimpleMesh;
  mesh.m_nColor = color;
  const CVector* vertices = hull.m_pWorldVertices;
  // Faces index the vertices directly, so a hull with more vertices than the primitive holds gets
  // no mesh at all, only the marker below.
  if (vertices != nullptr && hull.m_pFaces != nullptr && hull.m_nVertexCount <= CDisplayListPrim_SimpleMesh::kMaxVertices) {
    for (int i = 0; i < hull.m_nVertexCount; ++i) mesh.m_avVertices[i] = vertices[i];
    mesh.m_nVertexCount = hull.m_nVertexCount;
    int used = 0;
    for (int f = 0; f < hull.m_nFaceCount; ++f) {
      // A face's corner list ends at the value 255 or after 16 entries: 0, 1, 2, 255 is a
      // triangle.
      int corners = 0;
      while (corners < 16 && hull.m_pFaces[f][corners] != 255) ++corners;
      // A face with too few or too many corners is left out and the next one tried, whereas a full
      // data array ends the loop and keeps the faces gathered so far. A triangle needs four
      // entries: its count and three indices.
      if (corners < 3 || corners > CDisplayListPrim_SimpleMesh::kMaxFaceCorners) continue;
      if (used + 1 + corners > CDisplayListPrim_SimpleMesh::kMaxFaceData) break;
      mesh.m_anFaceData[used++] = corners;
      for (int c = 0; c < corners; ++c) mesh.m_anFaceData[used++] = hull.m_pFaces[f][c];
      ++mesh.m_nFaceCount;
    }
    if (mesh.m_nFaceCount > 0) list.addPrim3D(mesh);
  }
  // Drawn whether or not a mesh was added, so a hull without usable faces still shows where it is.
  addPhysicsDebugSphere(list, position, kPhysicsDebugHullMarker, color);
}

// The order of the tests sets the priority: a locked body hides the disabled state of its geom,
// and a disabled geom hides that of its body. Only an enabled geom on an enabled, unlocked body
// reaches the timer, where less than 1.0 left counts as sleepy.
unsigned physicsDebugColor(const dxGeom& g) {
  const bool bGeomEnabled = GeomIsEnabled(&g) != 0;
  const dxBody* b = g.m_poBody;
  if (b == nullptr) return bGeomEnabled ? kPhysicsDebugStaticEnabled : kPhysicsDebugGeomDisabled;
  if (b->m_nFlags & BODY_LOCKED) return kPhysicsDebugBodyLocked;
  if (!bGeomEnabled) return kPhysicsDebugGeomDisabled;
  if (b->m_nFlags & BODY_DISABLED) return kPhysicsDebugBodyDisabled;
  return b->m_fAutoDisableTimer < 1.0f ? kPhysicsDebugBodySleepy : kPhysicsDebugBodyAwake;
}

void addPhysicsDebugGeom(CDisplayList& list, dxGeom& g) {
  const unsigned color = physicsDebugColor(g);
  // The body's axes come before the early returns below, so they appear even when the geom's own
  // shape is not drawn.
  if (dxBody* b = g.m_poBody) {
    CDisplayListPrim_Axis axis;
    axis.setDefaults();
    axis.m_nKind = kDisplayPrimAxis;
    axis.m_fSize = kPhysicsDebugAxisSize;
    axis.m_vPosition = CVector(b->m_vecPosition[0], b->m_vecPosition[1], b->m_vecPosition[2]);
    axis.m_oOrientation = physicsDebugMatrix(BodyGetRotation(b));
    list.addPrim3D(axis);
  }
  // Handled before the placeable test, since a plane is given by its equation and has no position
  // or rotation to pass it.
  if (g.m_nType == dPlaneClass) {
    addPhysicsDebugPlane(list, static_cast<const dxPlane&>(g), color);
    return;
  }
  if (!(g.m_nFlags & GEOM_PLACEABLE) || g.m_pRotation == nullptr || g.m_pPosition == nullptr) return;
  const CMatrix rotation = physicsDebugMatrix(g.m_pRotation);
  const CVector position(g.m_pPosition[0], g.m_pPosition[1], g.m_pPosition[2]);
  switch (g.m_nType) {
    case dSphereClass:
      addPhysicsDebugSphere(list, position, static_cast<const dxSphere&>(g).m_fRadius, color);
      break;
    case dBoxClass: {
      const dxBox& box = static_cast<const dxBox&>(g);
      // The box is built around its own centre and then placed by position and orientation: sides
      // 2, 4, 6 span -1, -2, -3 to 1, 2, 3.
      const CVector half(box.m_afSides[0] * 0.5f, box.m_afSides[1] * 0.5f, box.m_afSides[2] * 0.5f);
      CDisplayListPrim_BoxSolid3D solid;
      solid.setDefaults();
      solid.m_nKind = kDisplayPrimBoxSolid3D;
      solid.m_oBox = CBoundingBox3D(-half, half);
      solid.m_vPosition = position;
      solid.m_oOrientation = rotation;
      solid.m_nColor = color;
      list.addPrim3D(solid);
      break;
    }
    case dCapsuleClass: {
      const dxCapsule& capsule = static_cast<const dxCapsule&>(g);
      // The capsule lies along its local z axis and its length excludes the round ends: length 2
      // with radius 0.5 draws 3 units from tip to tip.
      const CVector half = rotation.xformZB2I(capsule.m_fLength * 0.5f);
      addPhysicsDebugCylinder(list, position - half, position + half, capsule.m_fRadius, color);
      addPhysicsDebugSphere(list, position - half, capsule.m_fRadius, color);
      addPhysicsDebugSphere(list, position + half, capsule.m_fRadius, color);
      break;
    }
    case dCylinderClass: {
      const dxCylinder& cylinder = static_cast<const dxCylinder&>(g);
      // The cylinder runs along its local y axis, unlike the capsule, and has flat ends.
      const CVector half = rotation.getBodyYAxisInInertialSpace() * (cylinder.m_fLength * 0.5f);
      addPhysicsDebugCylinder(list, position - half, position + half, cylinder.m_fRadius, color);
      break;
    }
    case dConvexClass:
      addPhysicsDebugHull(list, static_cast<const dxConvex&>(g), position, color);
      break;
    default:
      break;
  }
}

}  // namespace

void CPhysics::addDebug3DToDisplayList(CDisplayList& list, dxSpace* space) {
  if (space == nullptr) space = m_poSpace;
  // Nothing is drawn without a main space, even when the caller passes a space of its own.
  if (m_poSpace == nullptr || space == nullptr) return;
  // getGeom returning null marks the end of the space, so no count is needed.
  for (int i = 0;; ++i) {
    dxGeom* g = space->getGeom(i);
    if (g == nullptr) return;
    addPhysicsDebugGeom(list, *g);
  }
}
