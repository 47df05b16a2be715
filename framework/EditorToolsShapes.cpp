// The debug shapes: meshes built in the device's scratch vertex buffer and lines, drawn at
// once in the current model space.
#include "framework/EditorTools.h"

#include "core/math/MathUtil.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kShapesPi = 3.14159265358979f;
const int kSphereMaxVertices = 4096;
const int kSphereMaxTriangles = 256;
const int kConeMaxSides = 64;

SVertex makeShapeVertex(const CVector& position, const CVector& normal) {
  SVertex vertex;
  vertex.m_vPosition = position;
  vertex.m_vNormal = normal;
  vertex.m_fU = vertex.m_fV = 0.5f;  // the centre of the white texture
  return vertex;
}

}  // namespace

void CEditorTools::drawSphere(float radius, int detail) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  if (!CMini3D::checkSphereVis(origin, radius) || !CMini3D::tempVertexBuffer) return;
  if (detail < 2) detail = 2 + static_cast<int>(CMini3D::getPixelHeight(radius, origin) / 48.0f);
  detail = std::min(std::max(detail, 1), 32);
  const int n = 2 * detail;
  const int ring = n + 1;
  CMini3D::selectWhiteDiffuseMaterial();
  SVertex* vertices = reinterpret_cast<SVertex*>(CMini3D::tempVertexBuffer);
  unsigned short indices[kSphereMaxTriangles * 3];
  int vertexCount = 0;
  int triangleCount = 0;
  for (int i = 0; i <= n; ++i) {
    if (i > 0 && (vertexCount + ring > kSphereMaxVertices || triangleCount + 2 * n > kSphereMaxTriangles)) {
      CMini3D::polyList(vertices, vertexCount, indices, triangleCount);
      memmove(vertices, vertices + vertexCount - ring, sizeof(SVertex) * static_cast<size_t>(ring));
      vertexCount = ring;
      triangleCount = 0;
    }
    const float theta = 2.0f * kShapesPi * static_cast<float>(i) / static_cast<float>(n);
    const int current = vertexCount;
    for (int j = 0; j <= n; ++j) {
      const float phi = kShapesPi * static_cast<float>(j) / static_cast<float>(n);
      const CVector normal(sinf(theta) * sinf(phi), cosf(phi), cosf(theta) * sinf(phi));
      vertices[vertexCount++] = makeShapeVertex(normal * radius, normal);
    }
    if (i == 0) continue;
    const int previous = current - ring;
    for (int j = 0; j < n; ++j) {
      unsigned short* t = &indices[triangleCount * 3];
      t[0] = static_cast<unsigned short>(previous + j);
      t[1] = static_cast<unsigned short>(previous + j + 1);
      t[2] = static_cast<unsigned short>(current + j + 1);
      t[3] = static_cast<unsigned short>(previous + j);
      t[4] = static_cast<unsigned short>(current + j + 1);
      t[5] = static_cast<unsigned short>(current + j);
      triangleCount += 2;
    }
  }
  if (triangleCount > 0) CMini3D::polyList(vertices, vertexCount, indices, triangleCount);
  CMini3D::setDefaultMaterialStates();
}

void CEditorTools::drawEllipticalCone(const CVector& c0, const CVector& c1, const CVector& a0, const CVector& b0,
                                      const CVector& a1, const CVector& b1, bool bClose0, bool bClose1, int sides,
                                      bool bLit) {
  if (!CMini3D::tempVertexBuffer) return;
  sides = std::min(std::max(sides, 3), kConeMaxSides);
  const int lighting = CMini3D::useLighting;
  if (!bLit) CMini3D::setLightEnable(0);
  SVertex* vertices = reinterpret_cast<SVertex*>(CMini3D::tempVertexBuffer);
  // Two side triangles per side and a fan triangle per side at each closed end.
  unsigned short indices[kConeMaxSides * 4 * 3];
  int triangleCount = 0;
  for (int k = 0; k < sides; ++k) {
    const float angle = 2.0f * kShapesPi * static_cast<float>(k) / static_cast<float>(sides);
    const CVector offset0 = a0 * cosf(angle) + b0 * sinf(angle);
    const CVector offset1 = a1 * cosf(angle) + b1 * sinf(angle);
    vertices[k] = makeShapeVertex(c0 + offset0, offset0);
    vertices[sides + k] = makeShapeVertex(c1 + offset1, offset1);
  }
  auto addTriangle = [&](int a, int b, int c) {
    indices[triangleCount * 3] = static_cast<unsigned short>(a);
    indices[triangleCount * 3 + 1] = static_cast<unsigned short>(b);
    indices[triangleCount * 3 + 2] = static_cast<unsigned short>(c);
    ++triangleCount;
  };
  for (int k = 0; k < sides; ++k) {
    const int q = k == 0 ? sides - 1 : k - 1;
    addTriangle(k, q, sides + q);
    addTriangle(k, sides + q, sides + k);
    if (k >= 2 && bClose0) addTriangle(0, q, k);
    if (k >= 2 && bClose1) addTriangle(sides, sides + k, sides + q);
  }
  CMini3D::selectWhiteDiffuseMaterial();
  CMini3D::polyList(vertices, 2 * sides, indices, triangleCount);
  CMini3D::setDefaultMaterialStates();
  if (!bLit) CMini3D::setLightEnable(lighting);
}

void CEditorTools::drawCone(const CVector& end0, const CVector& end1, float radius0, float radius1, bool bClose0,
                            bool bClose1, int sides, bool bLit) {
  CVector axis = end1 - end0;
  if (axis.length() > 0.0f) axis.normalize();
  else axis = CVector(0, 0, 0);
  CVector u = vectorPerpendicularTo(axis);
  u.normalize();
  const CVector w = u.crossProduct(axis);
  drawEllipticalCone(end0, end1, u * radius0, w * radius0, u * radius1, w * radius1, bClose0, bClose1, sides, bLit);
}

void CEditorTools::drawCylinder(const CVector& end0, const CVector& end1, float radius, bool bClose0, bool bClose1,
                                int sides, bool bLit) {
  drawCone(end0, end1, radius, radius, bClose0, bClose1, sides, bLit);
}

void CEditorTools::drawLine(const CVector& a, const CVector& b, unsigned int) {
  CMini3D::selectWhiteTexture(0);
  CMini3D::setDefaultMaterialStates();
  CMini3D::line(a, b);
}

void CEditorTools::draw3DCross(const CVector& centre, float size, unsigned int color) {
  CMini3D::selectWhiteTexture(0);
  CMini3D::setDefaultMaterialStates();
  const float half = size * 0.5f;
  const CVector axes[3] = {CVector(half, 0, 0), CVector(0, half, 0), CVector(0, 0, half)};
  for (const CVector& axis : axes) CMini3D::line(centre - axis, centre + axis);
}
