/*
 * Turns a collision part or a stored record into a physics primitive. One path takes a part's name
 * for kind and material and then its mesh for centre, size and axes; the other reads all of these
 * from a stream. createGeom, createTransform and getMass then work from the filled description and
 * leave it unchanged. analyzePartName has to run before analyzeMesh, because the fit branches on
 * the kind already set. Fitting, geom and mass must agree on the local axes, z for a capsule and y
 * for a cylinder; changing one means changing all three.
 */
#include "physics/GeomInfo.h"

#include "core/Heap.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "physics/BodyRotation.h"
#include "physics/core/Mass.h"
#include "physics/core/PrimitiveConvex.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

// The constructor and loadBinary both start here. With the hull pointers null and the counts zero,
// a convex description that never gets a mesh is refused by createGeom.
void SGeomInfo::setDefaults() {
  m_eKind = eGeomTypeNone;
  m_vOffset = CVector(0.0f, 0.0f, 0.0f);
  m_vSize = CVector(0.0f, 0.0f, 0.0f);
  m_oRotation.identity();
  m_nGroundType = 0;
  m_eMaterial = eGeomMaterialDefault;
  m_nHullVertexCount = 0;
  m_pHullVertices = nullptr;
  m_nHullTriangleCount = 0;
  m_pHullIndices = nullptr;
}

namespace {

// The target is written only once all three floats have arrived, so a short stream leaves it as it
// was.
bool readGeomInfoVector(CInStream& stream, CVector* vector) {
  float xyz[3];
  for (float& value : xyz)
    if (!readBinary(stream, &value)) return false;
  *vector = CVector(xyz[0], xyz[1], xyz[2]);
  return true;
}

}  // namespace

bool SGeomInfo::loadBinary(CInStream& stream, String& error) {
  setDefaults();
  int32_t kind = 0, groundType = 0, material = 0;
  CVector offset, size;
  CMatrix rotation;
  // The read order is the stored layout: 4 bytes of kind, 12 of offset, 12 of size, 36 of
  // rotation, 4 of ground type and 4 of material make up kBinarySize. After the first failed read
  // the && chain reads nothing more.
  bool whole = readBinary(stream, &kind) && readGeomInfoVector(stream, &offset) &&
               readGeomInfoVector(stream, &size);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) whole = whole && readBinary(stream, &rotation.m[row][column]);
  whole = whole && readBinary(stream, &groundType) && readBinary(stream, &material);
  if (!whole) {
    error = "The file ends inside a geom description";
    return false;
  }
  // Everything is read into locals and copied only below this test, so neither a short record nor
  // a bad kind can leave half a description. A range test is enough because the kinds run from 0
  // to 6 without a gap.
  if (kind < eGeomTypeNone || kind > eGeomTypeConvex) {
    error.printf("A geom description has the unknown kind %d", kind);
    return false;
  }
  m_eKind = static_cast<EGeomType>(kind);
  m_vOffset = offset;
  m_vSize = size;
  m_oRotation = rotation;
  m_nGroundType = groundType;
  m_eMaterial = static_cast<EGeomMaterial>(material);
  return true;
}

// ---- Fitting from a collision part --------------------------------------------------------

namespace {

// Fitting raises thin sides to this floor and createGeom refuses anything below it, so a mesh only
// 0.05 ft thick is fitted at 0.18 and still passes.
const float kGeomInfoMinSize = 0.18f;
const float kGeomInfoMaxSize = 99999.9f;
const float kGeomInfoSkin = 0.025f;

// Substring search from every start position. Only the name is upper-cased, so the needle has to
// be given in capitals. An empty name matches nothing.
bool geomNameHas(const char* szName, const char* szNeedle) {
  const size_t length = std::strlen(szNeedle);
  for (const char* p = szName; *p; ++p) {
    size_t i = 0;
    while (i < length && p[i] && std::toupper(static_cast<unsigned char>(p[i])) == szNeedle[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

// The stride counts bytes, so positions can be picked out of interleaved vertex data; 12 means
// packed floats.
CVector geomVertexAt(const float* vertices, int index, int strideBytes) {
  const float* v = reinterpret_cast<const float*>(reinterpret_cast<const char*>(vertices) +
                                                  static_cast<long>(index) * strideBytes);
  return CVector(v[0], v[1], v[2]);
}

CVector geomColumn(const CMatrix& m, int c) { return CVector(m.m[0][c], m.m[1][c], m.m[2][c]); }
void geomSetColumns(CMatrix& m, const CVector& c0, const CVector& c1, const CVector& c2) {
  const CVector* columns[3] = {&c0, &c1, &c2};
  for (int c = 0; c < 3; ++c) {
    m.m[0][c] = columns[c]->x;
    m.m[1][c] = columns[c]->y;
    m.m[2][c] = columns[c]->z;
  }
}

// The rotation as the core takes it: three rows of four.
void geomRotation34(const CMatrix& m, float* R) { matrixToBodyRotation(m, R); }

}  // namespace

bool SGeomInfo::analyzePartName(const char* szName) {
  static const struct {
    const char* szUnder;
    const char* szDot;
    EGeomType eKind;
  } kShapes[] = {{"_BOX", ".BOX", eGeomTypeBox},
                 {"_SPHERE", ".SPHERE", eGeomTypeSphere},
                 {"_CYLINDER", ".CYLINDER", eGeomTypeCylinder},
                 {"_CAPSULE", ".CAPSULE", eGeomTypeCapsule},
                 {"_CONVEX", ".CONVEX", eGeomTypeConvex}};
  static const struct {
    const char* szText;
    int nMaterial;
  } kMaterials[] = {{"_SLICK", 4}, {"_STICKY", 2}, {"_STONE", 14}};
  if (!szName) return false;
  // The table order decides when a name carries two shapes: "lid_sphere_box" is a box.
  for (const auto& shape : kShapes) {
    if (!geomNameHas(szName, shape.szUnder) && !geomNameHas(szName, shape.szDot)) continue;
    m_eKind = shape.eKind;
    m_eMaterial = eGeomMaterialDefault;
    // Material words count only once a shape is found: "step_stone" returns false, while
    // "step_box_stone" becomes a box with material 14.
    for (const auto& material : kMaterials) {
      if (geomNameHas(szName, material.szText)) {
        m_eMaterial = static_cast<EGeomMaterial>(material.nMaterial);
        break;
      }
    }
    return true;
  }
  return false;
}

bool SGeomInfo::analyzeMesh(const float* vertices, int vertexCount, int strideBytes, const uint16_t* indices,
                            int triangleCount, char* szError) {
  // A hull takes its centre of mass, computed at density 1, as its offset, and createGeom later
  // shifts the vertices by it. The vertices must be packed here, as they are indexed three floats
  // apart and strideBytes plays no part.
  if (m_eKind == eGeomTypeConvex) {
    m_pHullVertices = vertices;
    m_nHullVertexCount = vertexCount;
    m_pHullIndices = indices;
    m_nHullTriangleCount = triangleCount;
    Mass mass;
    if (!MassSetConvexTotal(&mass, 1.0f, vertices, vertexCount, indices, triangleCount, szError)) return false;
    m_vOffset = CVector(mass.centre[0], mass.centre[1], mass.centre[2]);
    float size[3] = {m_vSize.x, m_vSize.y, m_vSize.z};
    // Sizes are twice the largest reach from the centre along each axis. Starting from zero, a
    // hull reaching 1 ft one way and 1.5 ft the other gets 3, not its extent of 2.5.
    for (int i = 0; i < vertexCount; ++i)
      for (int k = 0; k < 3; ++k) size[k] = std::fmax(size[k], std::fabs(vertices[3 * i + k] - (&m_vOffset.x)[k]));
    m_vSize = CVector(2.0f * size[0], 2.0f * size[1], 2.0f * size[2]);
    m_oRotation.identity();
    return true;
  }
  if (m_eKind != eGeomTypeBox && m_eKind != eGeomTypeSphere && m_eKind != eGeomTypeCapsule &&
      m_eKind != eGeomTypeCylinder) {
    GeomErrorText(szError, "BUG: bogus shape.");
    return false;
  }
  // The box's face directions, from the triangles around vertex 0.
  CVector directions[3];
  // At a box corner three faces meet, so the triangles using index 0 are enough to find all three
  // directions. This needs the faces to share that vertex: a mesh with separate corner vertices
  // for each face yields one direction and is refused below.
  int directionCount = 0;
  for (int t = 0; t < triangleCount; ++t) {
    const uint16_t* tri = indices + 3 * t;
    if (tri[0] != 0 && tri[1] != 0 && tri[2] != 0) continue;
    if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) {
      GeomErrorText(szError, "Triangle %d names a vertex beyond the mesh's %d", t, vertexCount);
      return false;
    }
    const CVector A = geomVertexAt(vertices, tri[0], strideBytes);
    const CVector B = geomVertexAt(vertices, tri[1], strideBytes);
    const CVector C = geomVertexAt(vertices, tri[2], strideBytes);
    CVector n = (B - A).crossProduct(C - B);
    n.normalize();
    // A triangle without area names no direction.
    if (n.lengthSq() == 0.0f) continue;
    bool known = false;
    for (int i = 0; i < directionCount && !known; ++i) {
      // The absolute value makes opposite facings count as one direction. Above 0.99 (within about
      // 8 degrees) the direction is already known, as with the second triangle of a face; up to
      // 0.1 (at least 84 degrees apart) it passes as perpendicular.
      const float dot = std::fabs(n * directions[i]);
      if (dot > 0.99f) {
        known = true;
      } else if (dot > 0.1f) {
        GeomErrorText(szError,
                      "Mesh isn't a simple box, it has a pair of faces that are neither perpendicular nor parallel.");
        return false;
      }
    }
    if (known) continue;
    if (directionCount == 3) {
      GeomErrorText(szError, "Mesh isn't a simple box");
      return false;
    }
    directions[directionCount++] = n;
  }
  if (directionCount < 3) {
    GeomErrorText(szError, "Mesh isn't a simple box, it's probably a degenerate plane");
    return false;
  }
  // Only the first direction is used as found. The cross products make the other two exactly
  // perpendicular, which absorbs the tolerance above, and leave the axes right-handed, so the
  // matrix is a pure rotation. The third direction only proves that the mesh has depth.
  const CVector a0 = directions[0];
  CVector a2 = a0.crossProduct(directions[1]);
  a2.normalize();
  CVector a1 = a2.crossProduct(a0);
  a1.normalize();
  geomSetColumns(m_oRotation, a0, a1, a2);
  float lo[3] = {1e37f, 1e37f, 1e37f}, hi[3] = {-1e37f, -1e37f, -1e37f};
  const CVector axes[3] = {a0, a1, a2};
  for (int i = 0; i < vertexCount; ++i) {
    const CVector v = geomVertexAt(vertices, i, strideBytes);
    for (int k = 0; k < 3; ++k) {
      const float p = v * axes[k];
      lo[k] = std::fmin(lo[k], p);
      hi[k] = std::fmax(hi[k], p);
    }
  }
  // This has to come before the columns are rearranged below: the midpoints are measured along a0,
  // a1 and a2, and these same columns carry them back to the mesh's frame. Vertices spanning 1 to
  // 5 along a0 give a midpoint of 3 and a side of 4.
  m_vOffset = m_oRotation.xformB2I(CVector(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])));
  float sx = std::fmax(hi[0] - lo[0], kGeomInfoMinSize);
  float sy = std::fmax(hi[1] - lo[1], kGeomInfoMinSize);
  float sz = std::fmax(hi[2] - lo[2], kGeomInfoMinSize);
  const CVector c0 = geomColumn(m_oRotation, 0), c1 = geomColumn(m_oRotation, 1), c2 = geomColumn(m_oRotation, 2);
  if (m_eKind == eGeomTypeCapsule) {
    // Brings the longest side to local z. Each case also negates one column, since merely
    // exchanging two axes would mirror the frame. Sides 3, 1, 1 become 1, 1, 3, with the old x
    // axis as z.
    if (sx > sy && sx > sz) {
      geomSetColumns(m_oRotation, c2, -c1, c0);
      std::swap(sx, sz);
    } else if (sy > sz) {
      geomSetColumns(m_oRotation, -c0, c2, c1);
      std::swap(sy, sz);
    }
  } else if (m_eKind == eGeomTypeCylinder) {
    // The two sides closest in length form the diameter and the remaining one is the axis, whether
    // longer or shorter. Sides 1, 1.1, 3 differ by 0.1, 2 and 1.9, so z is the axis and the result
    // is 1.1, 3, 1.1. The comparisons are strict, so ties fail: a cube, but also 1, 2, 3, where
    // the smallest difference occurs twice.
    const float dxy = std::fabs(sx - sy), dxz = std::fabs(sx - sz), dyz = std::fabs(sy - sz);
    if (dxy < dxz && dxy < dyz) {
      geomSetColumns(m_oRotation, -c0, c2, c1);
      const float diameter = std::fmax(sx, sy);
      sy = sz;
      sx = sz = diameter;
    } else if (dxz < dxy && dxz < dyz) {
      sx = sz = std::fmax(sx, sz);
    } else if (dyz < dxy && dyz < dxz) {
      geomSetColumns(m_oRotation, c1, c0, -c2);
      const float diameter = std::fmax(sy, sz);
      sy = sx;
      sx = sz = diameter;
    } else {
      GeomErrorText(szError,
                    "Can't determine cylinder axis from box size.  (Box can't be a cube.  Yes, this is a kludge.)");
      return false;
    }
  }
  m_vSize = CVector(sx, sy, sz);
  return true;
}

bool validConvexHull(const float* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                     char* szError) {
  float lo[3] = {1e37f, 1e37f, 1e37f}, hi[3] = {-1e37f, -1e37f, -1e37f};
  for (int i = 0; i < vertexCount; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], vertices[3 * i + k]);
      hi[k] = std::fmax(hi[k], vertices[3 * i + k]);
    }
  const float extent = vertexCount > 0 ? std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2])) : 0.0f;
  // The allowance grows with the hull: a largest extent of 4 ft gives 0.02 x 5 = 0.1 ft.
  const float tolerance = 0.02f * (1.0f + extent);
  for (int t = 0; t < triangleCount; ++t) {
    const uint16_t* tri = indices + 3 * t;
    if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) {
      GeomErrorText(szError, "Triangle %d names a vertex beyond the mesh's %d", t, vertexCount);
      return false;
    }
    const CVector A = geomVertexAt(vertices, tri[0], 12);
    const CVector B = geomVertexAt(vertices, tri[1], 12);
    const CVector C = geomVertexAt(vertices, tri[2], 12);
    float n[4] = {0, 0, 0, 0};
    const CVector cross = (B - A).crossProduct(C - B);
    n[0] = cross.x;
    n[1] = cross.y;
    n[2] = cross.z;
    Normalize3(n);
    const CVector normal(n[0], n[1], n[2]);
    for (int j = 0; j < vertexCount; ++j) {
      // The distance is signed, so triangles have to be wound to face outward; an inward one would
      // find the rest of the hull in front of it and be refused. Vertices behind the plane pass at
      // any depth.
      const float distance = normal * (geomVertexAt(vertices, j, 12) - A);
      if (distance > tolerance) {
        GeomErrorText(szError, "Collision part is not convex.  Vertex %d is %g ft out of spec.  Allowable limit is %gft",
                      j, static_cast<double>(distance), static_cast<double>(tolerance));
        return false;
      }
    }
  }
  return true;
}

// ---- Geom, offset and mass ----------------------------------------------------------------

dxGeom* SGeomInfo::createGeom(dxSpace* space, unsigned nCategoryMask, unsigned nCollideMask, char* szError) const {
  const float sx = m_vSize.x, sy = m_vSize.y, sz = m_vSize.z;
  if (m_eKind != eGeomTypeConvex) {
    for (float size : {sx, sy, sz}) {
      // The negated range test also refuses a NaN, for which both comparisons are false. All three
      // sizes are tested even for a sphere, which then uses x alone.
      if (!(size >= kGeomInfoMinSize && size <= kGeomInfoMaxSize)) {
        GeomErrorText(szError, "Invalid size: %g,%g,%g", static_cast<double>(sx), static_cast<double>(sy),
                      static_cast<double>(sz));
        return nullptr;
      }
    }
  }
  dxGeom* geom = nullptr;
  switch (m_eKind) {
    case eGeomTypeSphere:
      geom = CreateSphere(space, 0.5f * sx + kGeomInfoSkin);
      break;
    case eGeomTypeCapsule: {
      // The length is the straight part between the round ends. With x 0.4 and z 1.0 the radius is
      // 0.225 and the length 0.625; z 0.5 would leave 0.125, below the minimum, and be refused.
      const float radius = 0.5f * sx + kGeomInfoSkin, length = sz + kGeomInfoSkin - sx;
      if (radius < kGeomInfoMinSize || length < kGeomInfoMinSize) {
        GeomErrorText(szError, "Invalid bounding box for capsule: X:%f Y:%f Z:%f", static_cast<double>(sx),
                      static_cast<double>(sy), static_cast<double>(sz));
        return nullptr;
      }
      geom = CreateCapsule(space, radius, length);
      break;
    }
    case eGeomTypeConvex: {
      // A description read from a file names the kind but carries no mesh.
      if (!m_pHullVertices || !m_pHullIndices || m_nHullVertexCount <= 0 || m_nHullTriangleCount <= 0) {
        GeomErrorText(szError, "Convex hull description without a collision mesh");
        return nullptr;
      }
      if (!validConvexHull(m_pHullVertices, m_nHullVertexCount, m_pHullIndices, m_nHullTriangleCount, szError))
        return nullptr;
      // The hull is built around its own centre, so m_vOffset is taken off every vertex in a
      // temporary copy, the source mesh being const. The copy is freed before the result is
      // tested, so a refused hull leaks nothing.
      float* copy = static_cast<float*>(ourMalloc2(m_nHullVertexCount * 12));
      if (!copy) {
        GeomErrorText(szError, "Out of memory for convex hull");
        return nullptr;
      }
      for (int i = 0; i < m_nHullVertexCount; ++i)
        for (int k = 0; k < 3; ++k) copy[3 * i + k] = m_pHullVertices[3 * i + k] - (&m_vOffset.x)[k];
      bool bWarning = false;
      geom = CreateConvex(space, copy, m_nHullVertexCount, m_pHullIndices, m_nHullTriangleCount, szError, &bWarning);
      ourFree(copy);
      if (!geom) return nullptr;
      break;
    }
    case eGeomTypeCylinder:
      geom = CreateCylinder(space, 0.5f * sx + kGeomInfoSkin, sy + kGeomInfoSkin);
      if (!geom) {
        GeomErrorText(szError, "Out of memory for cylinder");
        return nullptr;
      }
      break;
    default:
      // The skin is added to whole sides here, half of it on each face, while a sphere's radius
      // takes it in full: a side of 1 becomes 1.025, a sphere of diameter 1 becomes 1.05 across.
      // Kinds without a case of their own also land here.
      geom = CreateBox(space, sx + kGeomInfoSkin, sy + kGeomInfoSkin, sz + kGeomInfoSkin);
      break;
  }
  GeomSetMaterial(geom, m_eMaterial);
  GeomSetGroundType(geom, m_nGroundType);
  GeomSetCategoryBits(geom, nCategoryMask);
  GeomSetCollideBits(geom, nCollideMask);
  return geom;
}

// createGeom leaves the shape centred on its own origin; this transform is what turns it and moves
// it to its offset.
void SGeomInfo::createTransform(dxGeom* geom) const {
  float R[12];
  geomRotation34(m_oRotation, R);
  const float position[4] = {m_vOffset.x, m_vOffset.y, m_vOffset.z, 0.0f};
  GeomCreateTransform(geom, position, R);
}

void SGeomInfo::getMass(Mass* mass, float fDensity) const {
  switch (m_eKind) {
    case eGeomTypeSphere:
      MassSetSphere(mass, fDensity, 0.5f * m_vSize.x);
      break;
    case eGeomTypeCapsule:
      // Direction 3 is z, and 2 for the cylinder below is y. The length leaves out the round ends:
      // diameter 1 and total length 3 give 2.
      MassSetCapsule(mass, fDensity, 3, 0.5f * m_vSize.x, m_vSize.z - m_vSize.x);
      break;
    case eGeomTypeCylinder:
      MassSetCylinder(mass, fDensity, 2, 0.5f * m_vSize.x, m_vSize.y);
      break;
    case eGeomTypeConvex: {
      // A hull without a mesh (or one that encloses nothing) has no mass: the record is zero.
      MassSetConvex(mass, fDensity, m_pHullVertices, m_nHullVertexCount, m_pHullIndices, m_nHullTriangleCount);
      // The centre is cleared first because MassTranslate adds its shift to it: a centre at x = 2
      // would otherwise end at 4. The hull returns early since its vertices, and so this centre,
      // are already in the owner's frame.
      const float c[3] = {mass->centre[0], mass->centre[1], mass->centre[2]};
      mass->centre[0] = mass->centre[1] = mass->centre[2] = 0.0f;
      MassTranslate(mass, c[0], c[1], c[2]);
      return;
    }
    default:
      MassSetBox(mass, fDensity, m_vSize.x, m_vSize.y, m_vSize.z);
      break;
  }
  float R[12];
  geomRotation34(m_oRotation, R);
  // Rotation must come before translation. It turns about the origin, where the shape's centre
  // still lies; the other way round, the offset itself would be swung round.
  MassRotate(mass, R);
  MassTranslate(mass, m_vOffset.x, m_vOffset.y, m_vOffset.z);
}
