#include "physics/GeomInfo.h"

#include "core/String.h"
#include "io/FixBytes.h"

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
  bool whole = readBinary(stream, &kind) && readGeomInfoVector(stream, &offset) &&
               readGeomInfoVector(stream, &size);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) whole = whole && readBinary(stream, &rotation.m[row][column]);
  whole = whole && readBinary(stream, &groundType) && readBinary(stream, &material);
  if (!whole) {
    error = "The file ends inside a geom description";
    return false;
  }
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
