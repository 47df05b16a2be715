/*
 * Draws random points and surface normals for emission shapes and tests whether points lie inside
 * them, in the space of the module that holds the shape. A shape is made from its type code with
 * usable defaults, then filled from the file record, base fields first. Point-only sampling shares
 * its code with point-and-normal sampling, and the order of the random draws is part of the
 * result: reordering two draws changes every seeded effect. Shape modules take a world point into
 * their frame before asking their shape, and a region asks its shape children in turn.
 */
#include "effects/LumivexShapes.h"

#include "core/math/MathUtil.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/LxbReader.h"
#include "effects/ParticleSystem.h"

#include <cmath>

namespace {
const float kShapeTwoPi = 6.2831853f;

// A vector of length 0 takes the fallback instead of being divided by zero; a length that is not a
// number fails the comparison and takes it too.
CVector shapeNormalised(const CVector& v, const CVector& fallback) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? v * (1.0f / length) : fallback;
}

// The cylinder rule, shared with the degenerate cone: angle, radius, height, in that order.
void cylinderSample(bool surfaceOnly, float thickness, float radiusX, float radiusY, float height, bool elliptical,
                    CVector* point, CVector* normal) {
  // The angle runs from the Y axis towards X: 0 gives (0, 1) and a quarter turn gives (1, 0).
  const float theta = kShapeTwoPi * fRandUnit();
  const CVector n(std::sin(theta), std::cos(theta), 0.0f);
  float rx, ry;
  if (surfaceOnly) {
    // One offset serves both radii, so the shell spans half the thickness either side of the wall:
    // radius 1 and thickness 0.2 give 0.9 to 1.1. The draw is taken even for thickness 0.
    const float d = thickness * (fRandUnit() - 0.5f);
    rx = radiusX + d;
    ry = (elliptical ? radiusY : radiusX) + d;
  } else {
    // The square root spreads points evenly over the area. A draw of 0.25 gives k = 0.5, so a
    // quarter of the points fall in the inner half of the radius, which holds a quarter of the
    // area.
    const float k = std::sqrt(fRandUnit());
    rx = radiusX * k;
    ry = (elliptical ? radiusY : radiusX) * k;
  }
  *point = CVector(n.x * rx, n.y * ry, height * (fRandUnit() - 0.5f));
  // An ellipse's normal follows (n.x / radiusX, n.y / radiusY); scaled by both radii it becomes
  // (n.x * radiusY, n.y * radiusX), which needs no division when one radius is 0.
  if (!normal) return;
  // Both radii 0 leave no direction: the radial direction stands in.
  *normal = elliptical ? shapeNormalised(CVector(n.x * radiusY, n.y * radiusX, 0.0f), n) : n;
}
}  // namespace

CLumivexShape* CLumivexShape::createNewShape(int type) {
  CLumivexShape* shape = nullptr;
  switch (type) {
    case kLumivexShapeInfiniteVolume: shape = new CLumivexInfiniteVolume; break;
    case kLumivexShapePoint: shape = new CLumivexPoint; break;
    case kLumivexShapeSphere: shape = new CLumivexSphere; break;
    case kLumivexShapeBox: shape = new CLumivexBox; break;
    case kLumivexShapeCylinder: shape = new CLumivexCylinder; break;
    case kLumivexShapeDisk: shape = new CLumivexDisk; break;
    case kLumivexShapeCone: shape = new CLumivexCone; break;
    default: return nullptr;
  }
  shape->m_type = type;
  return shape;
}

// The chain of && stops at the first failed read, so the fields after it keep the values they had.
bool CLumivexShape::loadBinary(CLxbReader& in) { return in.flag(m_surfaceOnly) && in.f32(m_thickness); }

void CLumivexInfiniteVolume::getPointAndNormal(CVector* point, CVector* normal) const {
  *point = kZeroVector;
  *normal = lxaRandomDirectionVector();
}

// Sphere ---------------------------------------------------------------------------------

bool CLumivexSphere::loadBinary(CLxbReader& in) {
  return CLumivexShape::loadBinary(in) && in.flag(m_ellipsoid) && in.f32(m_radiusX) && in.f32(m_radiusY) &&
         in.f32(m_radiusZ) && in.flag(m_hemisphere);
}

// The ellipsoid shell draws its offset before the direction, the plain shell after it. Both orders
// must stay as they are for seeded runs to repeat.
CVector CLumivexSphere::samplePoint(CVector* direction) const {
  CVector p;
  if (m_ellipsoid && m_surfaceOnly) {
    const float o = m_thickness * fRandSymmetric();
    const CVector d = lxaRandomDirectionVector();
    p = CVector(d.x * (m_radiusX + o), d.y * (m_radiusY + o), d.z * (m_radiusZ + o));
    *direction = d;
  } else if (m_ellipsoid) {
    const CVector d = lxaRandomPointInUnitSphere();
    p = CVector(d.x * m_radiusX, d.y * m_radiusY, d.z * m_radiusZ);
    *direction = d;
  } else if (m_surfaceOnly) {
    const CVector d = lxaRandomDirectionVector();
    const float o = m_thickness * fRandSymmetric();
    p = d * (m_radiusX + o);
    *direction = d;
  } else {
    const CVector d = lxaRandomPointInUnitSphere();
    p = d * m_radiusX;
    *direction = d;
  }
  // Points below the XZ plane are mirrored up rather than drawn again, so a hemisphere uses as
  // many draws as a full sphere. The direction is mirrored with the point, or the normal would
  // point the wrong way.
  if (m_hemisphere && p.y < 0.0f) {
    p.y = -p.y;
    direction->y = -direction->y;
  }
  return p;
}

CVector CLumivexSphere::getPoint() const {
  CVector direction;
  return samplePoint(&direction);
}

void CLumivexSphere::getPointAndNormal(CVector* point, CVector* normal) const {
  CVector d;
  *point = samplePoint(&d);
  const CVector up(0.0f, 1.0f, 0.0f);
  // The ellipsoid's normal is the gradient of its equation, each coordinate over its squared
  // radius. With radii 2, 1, 1 the point (1.414, 0.707, 0) gives (0.354, 0.707, 0), normalised to
  // (0.447, 0.894, 0). The plain shell's direction is already of unit length; a point from inside
  // the sphere must be normalised, with up standing in at the exact centre.
  if (m_ellipsoid) {
    const CVector& p = *point;
    *normal = shapeNormalised(CVector(p.x / (m_radiusX * m_radiusX), p.y / (m_radiusY * m_radiusY),
                                      p.z / (m_radiusZ * m_radiusZ)),
                              up);
  } else if (m_surfaceOnly) {
    *normal = d;
  } else {
    *normal = shapeNormalised(d, up);
  }
}

// The test is against the solid shape: the surface flag and thickness affect sampling only.
bool CLumivexSphere::containsPoint(const CVector& p) const {
  if (m_hemisphere && p.y < 0.0f) return false;
  if (m_ellipsoid)
    return squared(p.x / m_radiusX) + squared(p.y / m_radiusY) + squared(p.z / m_radiusZ) <= 1.0f;
  return p.x * p.x + p.y * p.y + p.z * p.z <= m_radiusX * m_radiusX;
}

// Box ------------------------------------------------------------------------------------

bool CLumivexBox::loadBinary(CLxbReader& in) {
  return CLumivexShape::loadBinary(in) && in.f32(m_size.x) && in.f32(m_size.y) && in.f32(m_size.z) &&
         in.flag(m_normalAlongZ);
}

CVector CLumivexBox::getPoint() const {
  if (!m_surfaceOnly) {
    // Drawn in separate statements, z first, because C++ does not fix the order in which
    // constructor arguments are evaluated.
    const float z = fRandSymmetric();
    const float y = fRandSymmetric();
    const float x = fRandSymmetric();
    return CVector(x * m_size.x * 0.5f, y * m_size.y * 0.5f, z * m_size.z * 0.5f);
  }
  const float a = fRandSymmetric();
  const float b = fRandSymmetric();
  // Thickness 0 skips this draw, so such a box uses one random number fewer per point.
  const float o = m_thickness != 0.0f ? 2.0f * m_thickness * fRandSymmetric() : 0.0f;
  const int face = static_cast<int>(randomDraw() % 6);
  // e is the half extent across a face, f the distance of the face from the centre. With size 1
  // and thickness 0.1, e is 0.55, and a symmetric draw of 1 makes o 0.2 and f 0.6, one full
  // thickness outside the nominal 0.5.
  const CVector e = (m_size + CVector(m_thickness, m_thickness, m_thickness)) * 0.5f;
  const CVector f = (m_size + CVector(o, o, o)) * 0.5f;
  switch (face) {
    case 0: return CVector(f.x, a * e.y, b * e.z);
    case 1: return CVector(-f.x, a * e.y, b * e.z);
    case 2: return CVector(a * e.x, f.y, b * e.z);
    case 3: return CVector(a * e.x, -f.y, b * e.z);
    case 4: return CVector(a * e.x, b * e.y, f.z);
    default: return CVector(a * e.x, b * e.y, -f.z);
  }
}

CVector CLumivexBox::normalAt(const CVector& p) const {
  if (m_normalAlongZ) return CVector(0.0f, 0.0f, 1.0f);
  const float ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
  // The axis with the largest coordinate wins and ties go to Z, then Y: (0.5, 0.5, 0.5) gives +Z.
  // The origin gives -Z, since 0 is not above 0.
  if (az >= ax && az >= ay) return CVector(0.0f, 0.0f, p.z > 0.0f ? 1.0f : -1.0f);
  if (ay >= ax) return CVector(0.0f, p.y > 0.0f ? 1.0f : -1.0f, 0.0f);
  return CVector(p.x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
}

void CLumivexBox::getPointAndNormal(CVector* point, CVector* normal) const {
  *point = getPoint();
  *normal = normalAt(*point);
}

bool CLumivexBox::containsPoint(const CVector& p) const {
  // The box is centred on the origin, so twice the coordinate is compared with the full size. The
  // faces count as inside: with size 1, x = 0.5 gives 1 <= 1.
  return -m_size.x <= 2.0f * p.x && 2.0f * p.x <= m_size.x && -m_size.y <= 2.0f * p.y && 2.0f * p.y <= m_size.y &&
         -m_size.z <= 2.0f * p.z && 2.0f * p.z <= m_size.z;
}

// Cylinder -------------------------------------------------------------------------------

bool CLumivexCylinder::loadBinary(CLxbReader& in) {
  return CLumivexShape::loadBinary(in) && in.flag(m_elliptical) && in.f32(m_radiusX) && in.f32(m_radiusY) &&
         in.f32(m_height);
}

CVector CLumivexCylinder::getPoint() const {
  CVector point, normal;
  getPointAndNormal(&point, &normal);
  return point;
}

void CLumivexCylinder::getPointAndNormal(CVector* point, CVector* normal) const {
  cylinderSample(m_surfaceOnly, m_thickness, m_radiusX, m_radiusY, m_height, m_elliptical, point, normal);
}

bool CLumivexCylinder::containsPoint(const CVector& p) const {
  if (std::fabs(p.z) > m_height * 0.5f) return false;
  if (m_elliptical) return squared(p.x / m_radiusX) + squared(p.y / m_radiusY) <= 1.0f;
  return p.x * p.x + p.y * p.y <= m_radiusX * m_radiusX;
}

// Disk -----------------------------------------------------------------------------------

bool CLumivexDisk::loadBinary(CLxbReader& in) {
  return CLumivexShape::loadBinary(in) && in.flag(m_elliptical) && in.f32(m_radiusX) && in.f32(m_radiusY) &&
         in.flag(m_twoSided) && in.flag(m_tiltedNormal);
}

// The caller supplies the angle because a tilted normal must lean along the same radial direction
// as the point.
CVector CLumivexDisk::sample(float theta) const {
  const float nx = std::sin(theta), ny = std::cos(theta);
  CVector point;
  if (m_surfaceOnly) {
    const float d = m_thickness * (fRandUnit() - 0.5f);
    point = CVector(nx * (m_radiusX + d), ny * (m_radiusY + d), 0.0f);
  } else {
    const float k = std::sqrt(fRandUnit());
    point = CVector(nx * m_radiusX * k, ny * m_radiusY * k, 0.0f);
  }
  // Both cases get a height up to one thickness either side of the plane, while the ring offset
  // above is only half a thickness.
  point.z = -m_thickness + 2.0f * m_thickness * fRandUnit();
  return point;
}

CVector CLumivexDisk::getPoint() const { return sample(kShapeTwoPi * fRandUnit()); }

void CLumivexDisk::getPointAndNormal(CVector* point, CVector* normal) const {
  const float theta = kShapeTwoPi * fRandUnit();
  // Tilting takes precedence over two-sidedness. phi turns the normal in the plane of the axis and
  // the point's radius: 0 gives +Z, a quarter turn points straight outwards, half a turn gives -Z.
  // These draws fall between the angle and those in sample().
  if (m_tiltedNormal) {
    const float phi = kShapeTwoPi * fRandUnit();
    *normal = CVector(std::sin(phi) * std::sin(theta), std::sin(phi) * std::cos(theta), std::cos(phi));
  } else if (m_twoSided) {
    *normal = CVector(0.0f, 0.0f, fRandUnit() < 0.5f ? 1.0f : -1.0f);
  } else {
    *normal = CVector(0.0f, 0.0f, 1.0f);
  }
  *point = sample(theta);
}

// Cone -----------------------------------------------------------------------------------

bool CLumivexCone::loadBinary(CLxbReader& in) {
  return CLumivexShape::loadBinary(in) && in.f32(m_bottomRadius) && in.f32(m_topRadius) && in.f32(m_height);
}

CVector CLumivexCone::getPoint() const {
  CVector point, normal;
  getPointAndNormal(&point, &normal);
  return point;
}

void CLumivexCone::getPointAndNormal(CVector* point, CVector* normal) const {
  const float delta = m_topRadius - m_bottomRadius;
  const float h = m_height;
  // Equal radii would divide by zero in the height formula below. These cones are sampled as a
  // cylinder of the bottom radius; with height 0 that is a flat disk at z = 0.
  if (delta == 0.0f || h == 0.0f) {
    cylinderSample(m_surfaceOnly, m_thickness, m_bottomRadius, m_bottomRadius, h, false, point, normal);
    return;
  }
  const float length = std::sqrt(h * h + delta * delta);
  if (m_surfaceOnly) {
    // Drawing the squared radius evenly spreads points evenly over the slanted side, and the
    // height follows from the radius. With radii 1 and 2, height 1 and a draw of 0.5, rho is 1.581
    // and z is 0.081. The normal tips down when the top is wider. Thickness is not applied here.
    const float rho = std::sqrt(m_bottomRadius * m_bottomRadius +
                                (m_topRadius * m_topRadius - m_bottomRadius * m_bottomRadius) * fRandUnit());
    const float theta = kShapeTwoPi * fRandUnit();
    *point = CVector(std::sin(theta) * rho, std::cos(theta) * rho, h * ((rho - m_bottomRadius) / delta - 0.5f));
    *normal = CVector(std::sin(theta) * h / length, std::cos(theta) * h / length, -delta / length);
    return;
  }
  const float larger = m_topRadius > m_bottomRadius ? m_topRadius : m_bottomRadius;
  // Points are drawn in a cylinder of the larger radius and kept if they lie within the cone at
  // that height, which fills the volume evenly. With radii 1 and 2 and v = 0.5 the limit is 1.5,
  // so q up to 2.25 of 4 passes. The number of draws varies from point to point.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const float q = larger * larger * fRandUnit();
    const float v = fRandUnit();
    if (q > squared(m_bottomRadius + v * delta)) continue;
    const float theta = kShapeTwoPi * fRandUnit();
    const float r = std::sqrt(q);
    *point = CVector(std::sin(theta) * r, std::cos(theta) * r, h * (v - 0.5f));
    *normal = CVector(std::sin(theta) * h / length, std::cos(theta) * h / length, -delta / length);
    return;
  }
  // Reached only after 100 misses, which bounds the loop. A cylinder of the smaller radius fits
  // inside the cone at every height.
  const float theta = kShapeTwoPi * fRandUnit();
  const float smaller = m_topRadius < m_bottomRadius ? m_topRadius : m_bottomRadius;
  const float r = smaller * std::sqrt(fRandUnit());
  *point = CVector(std::sin(theta) * r, std::cos(theta) * r, h * (fRandUnit() - 0.5f));
  *normal = CVector(std::sin(theta), std::cos(theta), 0.0f);
}

bool CLumivexCone::containsPoint(const CVector& p) const {
  // Also keeps the division below from meeting a zero height.
  if (m_height <= 0.0f) return false;
  const float v = (p.z + 0.5f * m_height) / m_height;
  if (v < 0.0f || v > 1.0f) return false;
  const float r = m_bottomRadius + v * (m_topRadius - m_bottomRadius);
  // Without this a negative radius would pass once squared. The tip of a pointed cone counts as
  // outside.
  if (r <= 0.0f) return false;
  return p.x * p.x + p.y * p.y <= r * r;
}

// Shape modules and regions --------------------------------------------------------------

CSphereShapeModule::CSphereShapeModule() { m_volume = CLumivexShape::createNewShape(kLumivexShapeSphere); }
// Each constructor creates its shape at once, so loadBinary and containsPoint can use m_volume
// without a null test. The CShapeModule destructor deletes it, except in duplicates.
CBoxShapeModule::CBoxShapeModule() { m_volume = CLumivexShape::createNewShape(kLumivexShapeBox); }
CCylinderShapeModule::CCylinderShapeModule() { m_volume = CLumivexShape::createNewShape(kLumivexShapeCylinder); }
CConeShapeModule::CConeShapeModule() { m_volume = CLumivexShape::createNewShape(kLumivexShapeCone); }

// The common module record comes first. No shape code is read, because the module's class has
// already fixed the shape.
bool CShapeModule::loadBinary(CLxbReader& in) { return CLumivexModule::loadBinary(in) && m_volume->loadBinary(in); }

bool CShapeModule::containsPoint(CEffectInstance* instance, const CVector& point) {
  // The transform belongs to the effect instance, so the same module can cover a different place
  // in each running instance. The module's frame instance must exist, as it is used without a
  // test.
  const SLxaFrameInstance* frame = lxaModuleFrameInstance(instance, this);
  return m_volume->containsPoint(point * frame->m_worldToLocal);
}

bool CLumivexRegion::containsPoint(CEffectInstance* instance, const CVector& point) {
  for (int i = 0; i < m_childCount; ++i) {
    // This range check is what makes the cast below valid: types 26 to 29 are the CShapeModule
    // classes, and their codes must stay contiguous.
    const int type = m_children[i]->getType();
    // A child that is not a shape marks nothing.
    if (type < kLumivexModuleSphereShape || type > kLumivexModuleConeShape) continue;
    if (static_cast<CShapeModule*>(m_children[i])->containsPoint(instance, point)) return true;
  }
  // A region with no shape children contains nothing.
  return false;
}
