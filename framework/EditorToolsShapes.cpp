// The debug shapes: meshes built in the device's scratch vertex buffer and lines, drawn at
// once in the current model space.
#include "framework/EditorTools.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float kShapesPi = 3.14159265358979f;
// At the finest detail a ring has 65 points and a batch holds at most nine rings (585 vertices),
// so the triangle limits end a batch long before this one.
const int kSphereMaxVertices = 4096;
// A triangle limit must hold at least one band of 2n triangles, 128 at the largest n of 64:
// drawRingMesh makes room before a band but then writes the whole band without another test.
const int kSphereMaxTriangles = 256;
const int kEllipsoidMaxTriangles = 1024;
const int kConeMaxSides = 64;

// The normal is stored as given, not normalised: the ring mesh and lit boxes pass unit normals,
// the cones their radial offset, and unlit boxes zero.
SVertex makeShapeVertex(const CVector& position, const CVector& normal) {
  SVertex vertex;
  vertex.m_vPosition = position;
  vertex.m_vNormal = normal;
  vertex.m_fU = vertex.m_fV = 0.5f;  // the centre of the white texture
  return vertex;
}

// Rings i = 0..n at theta = 2 pi i / n, each of points j = 0..n at phi = pi j / n, with the
// unit sphere's normal and the position scaled by the radii; sent in batches that fit the
// vertex and triangle limits, each batch starting again from the last ring.
void drawRingMesh(int n, const CVector& radii, unsigned short* indices, int maxTriangles) {
  const int ring = n + 1;
  SVertex* vertices = reinterpret_cast<SVertex*>(CMini3D::tempVertexBuffer);
  int vertexCount = 0;
  int triangleCount = 0;
  for (int i = 0; i <= n; ++i) {
    // Tested before a ring is added, so a band is never divided between batches. With n = 64 and
    // 256 triangles, rings 0 to 2 make two bands of 128; ring 3 would need 384, so those two are
    // sent first.
    if (i > 0 && (vertexCount + ring > kSphereMaxVertices || triangleCount + 2 * n > maxTriangles)) {
      CMini3D::polyList(vertices, vertexCount, indices, triangleCount);
      // The last ring moves to the front so that the next band can index it as its previous ring.
      // The vertices just sent are overwritten here, so polyList must be done with them when it
      // returns.
      memmove(vertices, vertices + vertexCount - ring, sizeof(SVertex) * static_cast<size_t>(ring));
      vertexCount = ring;
      triangleCount = 0;
    }
    const float theta = 2.0f * kShapesPi * static_cast<float>(i) / static_cast<float>(n);
    const int current = vertexCount;
    for (int j = 0; j <= n; ++j) {
      const float phi = kShapesPi * static_cast<float>(j) / static_cast<float>(n);
      // Each ring is a half circle from the +y pole to the -y pole. At both poles sin(phi) is zero
      // and the rings meet in one point, so one triangle of each end quad has no area. Ring n
      // lands on ring 0 again and closes the surface.
      const CVector normal(sinf(theta) * sinf(phi), cosf(phi), cosf(theta) * sinf(phi));
      vertices[vertexCount++] =
          makeShapeVertex(CVector(radii.x * normal.x, radii.y * normal.y, radii.z * normal.z), normal);
    }
    // The first ring has nothing to join to. For every later one the previous ring lies directly
    // before it in the buffer, also after a new batch, where it sits at index 0.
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
}

// The stock white material takes the lighting from the device's saved state; a debug
// shape keeps whatever lighting its caller set (off for unlit shapes).
void selectDebugShapeMaterial() {
  // Read before the material is selected, because that selection changes the lighting.
  const int lighting = CMini3D::useLighting;
  CMini3D::selectWhiteDiffuseMaterial();
  CMini3D::setLightEnable(lighting);
}

}  // namespace

// Draws nothing when the sphere around the model-space origin is out of view or there is no
// scratch buffer. A detail below 2 asks for one chosen from the size on screen.
void CEditorTools::drawSphere(float radius, int detail) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  if (!CMini3D::checkSphereVis(origin, radius) || !CMini3D::tempVertexBuffer) return;
  // One more step for every 48 pixels of height: 480 pixels give detail 12, so the mesh has n =
  // 24. The clamp below stops at 32, which is n = 64.
  if (detail < 2) detail = 2 + static_cast<int>(CMini3D::getPixelHeight(radius, origin) / 48.0f);
  detail = std::min(std::max(detail, 1), 32);
  static unsigned short s_anSphereIndices[kSphereMaxTriangles * 3];
  selectDebugShapeMaterial();
  drawRingMesh(2 * detail, CVector(radius, radius, radius), s_anSphereIndices, kSphereMaxTriangles);
  CMini3D::setDefaultMaterialStates();
}

// The a and b vectors are the semi-axes of the ellipse at each end. The rim of end 0 fills
// vertices 0 to sides - 1 and the rim of end 1 the next sides entries, so sides + k lies opposite
// k.
void CEditorTools::drawEllipticalCone(const CVector& c0, const CVector& c1, const CVector& a0, const CVector& b0,
                                      const CVector& a1, const CVector& b1, bool bClose0, bool bClose1, int sides,
                                      bool bLit) {
  if (!CMini3D::tempVertexBuffer) return;
  sides = std::min(std::max(sides, 3), kConeMaxSides);
  const int lighting = CMini3D::useLighting;
  // Switched off before the material is selected, since selectDebugShapeMaterial keeps the
  // lighting it finds; the caller's value is put back after the drawing.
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
    // The neighbour before k, wrapping at the seam. With four sides, k = 0 gives q = 3 and the
    // triangles (0, 3, 7) and (0, 7, 4).
    const int q = k == 0 ? sides - 1 : k - 1;
    addTriangle(k, q, sides + q);
    addTriangle(k, sides + q, sides + k);
    // The fan starts at rim vertex 0, so k = 0 and 1 add nothing and an end takes sides - 2
    // triangles: (0, 1, 2) and (0, 2, 3) for four sides. The other end uses the opposite order
    // because it faces the other way.
    if (k >= 2 && bClose0) addTriangle(0, q, k);
    if (k >= 2 && bClose1) addTriangle(sides, sides + k, sides + q);
  }
  selectDebugShapeMaterial();
  CMini3D::polyList(vertices, 2 * sides, indices, triangleCount);
  CMini3D::setDefaultMaterialStates();
  if (!bLit) CMini3D::setLightEnable(lighting);
}

void CEditorTools::drawCone(const CVector& end0, const CVector& end1, float radius0, float radius1, bool bClose0,
                            bool bClose1, int sides, bool bLit) {
  CVector axis = end1 - end0;
  // Coincident ends give no direction, and normalising would divide by a zero length.
  if (axis.length() > 0.0f) axis.normalize();
  else axis = CVector(0, 0, 0);
  CVector u = vectorPerpendicularTo(axis);
  u.normalize();
  // The order of this product sets the direction in which the rim runs; swapping the operands
  // would reverse the winding of every triangle that drawEllipticalCone builds.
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
  // The size is the full length of an arm: size 2 reaches 1 unit to each side of the centre.
  const float half = size * 0.5f;
  const CVector axes[3] = {CVector(half, 0, 0), CVector(0, half, 0), CVector(0, 0, half)};
  for (const CVector& axis : axes) CMini3D::line(centre - axis, centre + axis);
}

void CEditorTools::drawElliptalCylinder(const CVector& c0, const CVector& c1, const CVector& a, const CVector& b,
                                        bool bClose0, bool bClose1, int sides, bool bLit) {
  drawEllipticalCone(c0, c1, a, b, a, b, bClose0, bClose1, sides, bLit);
}

// The buffer is tested first, so without one the clipping state stays untouched. setClipping then
// both sets the clipping for the bounding box and tells whether there is anything to draw.
void CEditorTools::drawEllipsoid(float rx, float ry, float rz, int detail) {
  if (!CMini3D::tempVertexBuffer || !CMini3D::setClipping(CVector(-rx, -ry, -rz), CVector(rx, ry, rz))) return;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // Only the y radius decides the automatic detail. The clamp also raises an explicit 2 to 7 up to
  // 8, which gives n = 16 and 512 triangles in a single batch; n = 24 needs 1152 and takes two.
  if (detail < 2) detail = 2 + static_cast<int>(CMini3D::getPixelHeight(ry, origin) / 48.0f);
  detail = std::min(std::max(detail, 8), 32);
  static unsigned short s_anEllipsoidIndices[kEllipsoidMaxTriangles * 3];
  selectDebugShapeMaterial();
  drawRingMesh(2 * detail, CVector(rx, ry, rz), s_anEllipsoidIndices, kEllipsoidMaxTriangles);
}

void CEditorTools::drawBoxSolid(const CBoundingBox3D& box) { drawBoxSolid(box.min, box.max); }

void CEditorTools::drawBoxSolid(const CVector& minimum, const CVector& maximum) {
  if (!CMini3D::tempVertexBuffer) return;
  const CBoundingBox3D box(minimum, maximum);
  SVertex* vertices = reinterpret_cast<SVertex*>(CMini3D::tempVertexBuffer);
  unsigned short indices[12 * 3];
  // Faces by their outward axis: -x, +x, -y, +y, -z, +z; corners by CBoundingBox3D::corner.
  static const int kFaceCorners[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  static const float kFaceNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Lit faces need a normal of their own at each corner, so the eight corners become 24 vertices.
  // Without lighting the faces share the eight.
  const bool bLit = CMini3D::useLighting != 0;
  if (bLit) {
    for (int face = 0; face < 6; ++face) {
      const CVector normal(kFaceNormals[face][0], kFaceNormals[face][1], kFaceNormals[face][2]);
      for (int k = 0; k < 4; ++k) vertices[face * 4 + k] = makeShapeVertex(box.corner(kFaceCorners[face][k]), normal);
    }
  } else {
    for (int k = 0; k < 8; ++k) vertices[k] = makeShapeVertex(box.corner(k), CVector(0, 0, 0));
  }
  for (int face = 0; face < 6; ++face) {
    int q[4];
    // The third face (index 2) uses vertices 8, 9, 10, 11 when lit and the shared corners 0, 4, 5,
    // 1 otherwise. Both are then cut along the diagonal from q[0] to q[2].
    for (int k = 0; k < 4; ++k) q[k] = bLit ? face * 4 + k : kFaceCorners[face][k];
    const int tri[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    for (int k = 0; k < 6; ++k) indices[face * 6 + k] = static_cast<unsigned short>(tri[k]);
  }
  selectDebugShapeMaterial();
  CMini3D::polyList(vertices, bLit ? 24 : 8, indices, 12);
}

void CEditorTools::drawBoxCorners(const CBoundingBox3D& box) { drawBoxCorners(box.min, box.max); }

void CEditorTools::drawBoxCorners(const CVector& minimum, const CVector& maximum) {
  const CBoundingBox3D box(minimum, maximum);
  // Saved because the lines are drawn with the flags cleared, and the caller gets its own back at
  // the end.
  const int flags = CMini3D::polyFlag;
  CMini3D::polyFlag = 0;
  CMini3D::selectWhiteTexture(0);
  for (int k = 0; k < 8; ++k) {
    const CVector corner = box.corner(k);
    for (int axis = 0; axis < 3; ++axis) {
      // Flipping one bit of the corner number steps along one edge: corner 5 with axis 2 gives
      // corner 1.
      const CVector neighbour = box.corner(k ^ (1 << axis));
      // A fifth of the edge from each end, so an edge of 10 units shows 2 units at both corners
      // and a gap of 6.
      CMini3D::line(corner, corner * 0.8f + neighbour * 0.2f);
    }
  }
  CMini3D::polyFlag = flags;
}

// Splines ----------------------------------------------------------------------------------

namespace {

// The coefficients run from the cubic term down, and the derivative is evaluated in nested form.
// Coefficients 1, 2, 3 at t = 2 give (6 + 4) * 2 + 3 = 23.
CVector splineDerivativeAt(const C3DCubicSpline& spline, float t) {
  float out[3];
  for (int axis = 0; axis < 3; ++axis) {
    const float* c = spline.m_fCoeff[axis];
    out[axis] = (3.0f * c[0] * t + 2.0f * c[1]) * t + c[2];
  }
  return CVector(out[0], out[1], out[2]);
}

}  // namespace

void CEditorTools::drawSpline(const C3DCubicSpline& spline, float tolerance) {
  // The floor keeps a zero or negative tolerance from splitting the curve down to the smallest
  // span. It is passed on squared, so the segment test needs no square root.
  tolerance = std::max(tolerance, 0.5f);
  CMini3D::selectWhiteTexture(0);
  CMini3D::setDefaultMaterialStates();
  const SDrawSplineRecursive_Point a = {0.0f, spline.evaluate(0.0f)};
  const SDrawSplineRecursive_Point b = {1.0f, spline.evaluate(1.0f)};
  drawSplineSegmentRecursive(spline, a, b, tolerance * tolerance);
}

// Draws the chord from a to b when the curve stays close enough to it on screen, else divides the
// span into quarters and recurses. A segment whose bounds are out of view is dropped with all its
// parts.
void CEditorTools::drawSplineSegmentRecursive(const C3DCubicSpline& spline, const SDrawSplineRecursive_Point& a,
                                              const SDrawSplineRecursive_Point& b, float toleranceSq) {
  if (a.t >= b.t) return;
  const float span = b.t - a.t;
  const float scale = span > 0.0f ? span / 3.0f : 0.0f;
  // A third of the span times the derivative gives the offsets to the segment's Bezier control
  // points, a.p + da and b.p - db. The curve lies inside the hull of these and the end points, so
  // the box cannot miss a bulge.
  const CVector da = splineDerivativeAt(spline, a.t) * scale;
  const CVector db = splineDerivativeAt(spline, b.t) * scale;
  CBoundingBox3D hull(a.p, a.p);
  hull.add(b.p);
  hull.add(a.p + da);
  hull.add(a.p - da);
  hull.add(b.p + db);
  hull.add(b.p - db);
  // setClipping may change whether clipping is on, so each way out from here puts the earlier
  // state back.
  const int clipWas = CMini3D::getClipEnable();
  if (!CMini3D::setClipping(hull.min, hull.max)) {
    if (clipWas) CMini3D::enableClipping();
    else CMini3D::disableClipping();
    return;
  }
  bool bSplit = false;
  // Bounds the recursion. Spans shrink by four each time, so the seventh split leaves about
  // 0.00006, which is drawn as a line whatever its error.
  if (span > 0.0001f) {
    // Three samples, because an S-shaped segment can cross its chord at the middle and would look
    // straight to a single test there.
    for (int k = 1; k <= 3 && !bSplit; ++k) {
      const float f = 0.25f * static_cast<float>(k);
      const CVector onCurve = spline.evaluate(a.t + span * f);
      const CVector onChord = a.p + (b.p - a.p) * f;
      const float p0[3] = {onCurve.x, onCurve.y, onCurve.z}, p1[3] = {onChord.x, onChord.y, onChord.z};
      STVertex s0, s1;
      CMini3D::rotatePoint(p0, &s0);
      CMini3D::rotatePoint(p1, &s1);
      // A zero depth, or depths of opposite sign, make the divisions below meaningless, so the
      // segment is split without measuring it.
      if (s0.z * s1.z <= 0.0f) {
        bSplit = true;
        break;
      }
      const float dx = (s0.x / s0.z - s1.x / s1.z) * CMini3D::screenSizeX;
      const float dy = (s0.y / s0.z - s1.y / s1.z) * CMini3D::screenSizeY;
      // Written as a negated "less than" so that a NaN distance also splits.
      if (!(dx * dx + dy * dy < toleranceSq)) bSplit = true;
    }
  }
  if (bSplit) {
    SDrawSplineRecursive_Point points[5];
    points[0] = a;
    points[4] = b;
    // The span from 0.25 to 0.5 gets points at 0.3125, 0.375 and 0.4375. Neighbouring parts share
    // the same point values, so the drawn line has no gaps.
    for (int k = 1; k < 4; ++k) {
      points[k].t = a.t + span * 0.25f * static_cast<float>(k);
      points[k].p = spline.evaluate(points[k].t);
    }
    for (int k = 0; k < 4; ++k) drawSplineSegmentRecursive(spline, points[k], points[k + 1], toleranceSq);
  } else {
    CMini3D::line(a.p, b.p);
  }
  if (clipWas) CMini3D::enableClipping();
  else CMini3D::disableClipping();
}

// Four Hermite arcs run from c + b through c + a, c - b and c - a back to the start. The tangents
// are the semi-axes times pi / 2, the true derivative of a quarter turn over t from 0 to 1. Midway
// an arc of radius 100 passes at about 98.5.
void CEditorTools::drawEllipse(const CVector& c, const CVector& a, const CVector& b, float tolerance) {
  const float k = kShapesPi * 0.5f;
  C3DCubicSpline arc;
  arc.setupHermite(c + b, a * k, (b * -1.0f) * k, c + a);
  drawSpline(arc, tolerance);
  arc.setupHermite(c + a, (b * -1.0f) * k, (a * -1.0f) * k, c - b);
  drawSpline(arc, tolerance);
  arc.setupHermite(c - b, (a * -1.0f) * k, b * k, c - a);
  drawSpline(arc, tolerance);
  arc.setupHermite(c - a, b * k, a * k, c + b);
  drawSpline(arc, tolerance);
}

void CEditorTools::drawCircle(const CVector& centre, const CVector& normal, float radius, float tolerance) {
  CVector a = vectorPerpendicularTo(normal);
  a.normalize();
  a *= radius;
  // The length of this product depends on the normal and the radius, so it is normalised before
  // scaling. A normal of length 2 with radius 3 gives 6, which becomes 3.
  CVector b = normal.crossProduct(a);
  b.normalize();
  b *= radius;
  drawEllipse(centre, a, b, tolerance);
}
