// Geom descriptions: one collision primitive of a physics object as art and data describe
// it (kind, size, where it sits on the body, surface material and ground type), filled
// from a collision part's name and mesh or read from a physics definition file, and able
// to make its geom, its offset and its mass.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "physics/core/CollisionKernel.h"

#include <cstdint>

class CInStream;
class String;
struct Mass;

// What shape a description or a container set-up asks for (stored as a 32-bit int).
enum EGeomType : int32_t {
  eGeomTypeNone = 0,      // after setDefaults; fitting refuses it
  eGeomTypeBox = 1,
  eGeomTypeSphere = 2,
  eGeomTypeCapsule = 3,   // axis = local z
  eGeomTypeCylinder = 4,  // axis = local y
  eGeomTypeParts = 5,     // container set-up only: one geom per shaped collision part
  eGeomTypeConvex = 6,    // convex hull of a collision mesh
};

struct SGeomInfo {
  // Bytes of the stored record: kind, offset, size, rotation (row by row), ground type,
  // material; little-endian, no header, no padding.
  static constexpr int kBinarySize = 72;

  EGeomType m_eKind;
  CVector m_vOffset;  // the shape's centre in the owner's frame
  // Full extents: box sides; sphere diameter in x; capsule diameter in x and total length
  // in z; cylinder diameter in x and z and length in y; a hull's doubled largest reach.
  CVector m_vSize;
  // The shape's frame in the owner's frame: its columns are the shape's local axes.
  CMatrix m_oRotation;
  int32_t m_nGroundType;
  EGeomMaterial m_eMaterial;
  // Convex kind only: packed x, y, z vertices and three indices a triangle. They point into
  // the mesh they were fitted from, which must outlive every use; never owned.
  int32_t m_nHullVertexCount;
  const float* m_pHullVertices;
  int32_t m_nHullTriangleCount;
  const uint16_t* m_pHullIndices;

  SGeomInfo() { setDefaults(); }
  // Kind none, zero offset and size, identity rotation, ground type and material 0, no hull.
  void setDefaults();

  // One stored record over this description; the hull fields are cleared (files do not
  // carry hulls). False with the reason when the stream ends inside the record or the kind
  // is not one of the kinds above; the description is then left at its defaults.
  bool loadBinary(CInStream& stream, String& error);

  // Picks kind and material from a collision part's name: "_BOX"/".BOX", "_SPHERE",
  // "_CYLINDER", "_CAPSULE", "_CONVEX" (that order, first match), then "_SLICK", "_STICKY",
  // "_STONE" (material 4, 2, 14; else 0), anywhere in the name, case ignored. False, and
  // nothing changed, when no shape is named.
  bool analyzePartName(const char* szName);
  // Fits the kind already set to a collision mesh (vertices x, y, z at the byte stride;
  // three indices a triangle): a hull takes the mesh as it is; every other kind is fitted
  // as a box from the faces around vertex 0, sides at least 0.18 ft, then turned so that a
  // capsule's axis is local z and a cylinder's local y. False with the reason in szError
  // (kGeomErrorTextSize bytes).
  bool analyzeMesh(const float* vertices, int vertexCount, int strideBytes, const uint16_t* indices,
                   int triangleCount, char* szError);
  // The geom in the space (null = none) with the skin of 0.025 ft added, its material,
  // ground type and masks set. Null with the reason in szError for sizes outside
  // [0.18, 99999.9], a capsule too short for its radius, or a hull the convexity test or
  // the hull set-up refuses (or a hull kind without a hull, as read from a file).
  dxGeom* createGeom(dxSpace* space, unsigned nCategoryMask, unsigned nCollideMask, char* szError) const;
  // Gives the geom its offset transform: this description's rotation and offset.
  void createTransform(dxGeom* geom) const;
  // The shape's mass at the density (sizes without the skin), carried into the owner's frame.
  void getMass(Mass* mass, float fDensity) const;
};

// The convexity test of a hull mesh: no vertex more than 0.02 x (1 + the largest extent) ft
// outside any triangle's plane. False with the reason (naming the vertex) in szError.
bool validConvexHull(const float* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                     char* szError);
