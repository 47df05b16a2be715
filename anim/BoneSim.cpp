/*
 * Steps one simulated mass point per bone and turns its place into the bone's pose. A record is
 * filled by load, bound by setup and then advanced by process, which hands over to processVerlet
 * when m_verlet is set. Both read the bone's matrices through beginStep, move the tip, correct it
 * for links, length, shapes, angles and ground in that order, and finish in writeBack. Each
 * correction moves m_pos and feeds a matching change into m_vel, so later corrections work on the
 * result of earlier ones. The ground test reads the shared worldGroundHeight, which has to be set
 * before the step.
 */
#include "anim/BoneSim.h"

#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/FastMath.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "io/InStream.h"

#include <cstdio>

float worldGroundHeight = 0.0f;

namespace {

// Far beyond a full turn in degrees or radians, so limitAngles clamps nothing while a range keeps
// these defaults.
const float kNoAngleLimit = 9999.9f;
// Multiplies the whole acceleration in processVerlet, so the spring and movement terms grow with
// it as well as gravity.
const float kVerletGravityScale = 32.0f;

// d scaled to unit length; zero stays zero.
CVector unitOrZero(const CVector& d) {
  const float length = d.length();
  return length > 0.0f ? d * (1.0f / length) : CVector(0.0f, 0.0f, 0.0f);
}

// The point of radius 1 on the grown ellipse or ellipsoid in the direction of q.
bool pushOntoEllipsoid(CVector& q, float a, float b, float c, bool bEnd) {
  // Dividing by the half axes turns the ellipse into a unit circle, where inside means a length
  // below 1. With a = 2, b = 1 and q = (1, 0) the length is 0.5, so q is pushed to (2, 0). Along
  // the cylinder z is left out of the test and kept unchanged.
  const float x = q.x / a, y = q.y / b, z = bEnd ? q.z / c : 0.0f;
  if (sqrtfWii(x * x + y * y + z * z) >= 1.0f) return false;
  if (bEnd) {
    const CVector u = unitOrZero(q);
    q = CVector(u.x * a, u.y * b, u.z * c);
  } else {
    const CVector u = unitOrZero(CVector(q.x, q.y, 0.0f));
    q = CVector(u.x * a, u.y * b, q.z);
  }
  return true;
}

}  // namespace

// Works in shape coordinates, where the shape runs along +Z, and picks the cylinder or one of the
// end caps by q.z. The half axes are grown by the radius first, so the point can be treated as a
// sphere's centre. The point is written only when it was moved.
bool SCollideBone::pushOut(CVector& point, float radius) const {
  CVector q = m_bodyToShape.xformI2B(point - m_bodyToShapeOrigin);
  const float a = m_radiusX + radius, b = m_radiusY + radius, c = m_radiusZ + radius, l = m_length;
  bool bMoved = false;
  if (q.z >= 0.0f && q.z <= l) {
    bMoved = pushOntoEllipsoid(q, a, b, c, false);
  } else if (q.z > -c && q.z < 0.0f) {
    bMoved = pushOntoEllipsoid(q, a, b, c, true);
  } else if (q.z > l && q.z < l + c) {
    // The far cap is centred at z = l, so z is shifted to measure from there and shifted back
    // afterwards: with l = 2, a point at z = 2.3 is tested at 0.3.
    q.z -= l;
    bMoved = pushOntoEllipsoid(q, a, b, c, true);
    q.z += l;
  }
  if (bMoved) point = m_bodyToShapeOrigin + m_bodyToShape.xformB2I(q);
  return bMoved;
}

void SBoneSim::reset() {
  m_pos = m_vel = CVector(0.0f, 0.0f, 0.0f);
  m_stiffness = 0.0f;
  m_damping = 0.98f;
  m_gravity = 32.0f;
  m_inertia = 0.01f;
  m_collide = 0;
  m_radius = 0.0625f;
  m_groundFriction = 0.5f;
  m_limitAngles = 0;
  m_segmentCollide = 0;
  m_segmentRadius = 0.0625f;
  m_verlet = 0;
  m_tipOffset = CVector(0.0f, 0.0f, 0.0f);
  m_pitchMin = m_headingMin = -kNoAngleLimit;
  m_pitchMax = m_headingMax = kNoAngleLimit;
  m_linkCount = 0;
  m_rootOrient = CQuat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Older versions hold fewer fields, and whatever a line lacks keeps the default from the reset. A
// failed line may already have overwritten some values, so the record should not be used after
// false.
bool SBoneSim::load(CInStream& s, int version, String& error) {
  reset();
  int bone = -1, ignoredInt = 0, want = 0, got = 0;
  float ignoredFloat = 0.0f;
  CVector& t = m_tipOffset;
  if (version <= 2) {
    m_gravity = 32.0f;
    want = 3;
    got = s.scanf("%d,%f,%f\n", &bone, &m_stiffness, &m_damping);
  } else if (version == 3) {
    want = 4;
    got = s.scanf("%d,%f,%f,%f\n", &bone, &m_stiffness, &m_damping, &m_gravity);
  } else if (version == 4) {
    want = 7;
    got = s.scanf("%d,%f,%f,%f,%f,%f,%f\n", &bone, &m_stiffness, &m_damping, &m_gravity, &t.x, &t.y, &t.z);
  } else if (version == 5) {
    want = 8;
    got = s.scanf("%d,%f,%f,%f,%f,%f,%f,%f\n", &bone, &m_stiffness, &m_damping, &m_gravity, &m_inertia, &t.x, &t.y,
                  &t.z);
  } else if (version == 6) {
    want = 9;
    got = s.scanf("%d,%f,%f,%f,%f,%d,%f,%f,%f\n", &bone, &m_stiffness, &m_damping, &m_gravity, &m_inertia,
                  &m_collide, &t.x, &t.y, &t.z);
  } else if (version == 7) {
    want = 10;
    got = s.scanf("%d,%f,%f,%f,%f,%d,%f,%f,%f,%d\n", &bone, &m_stiffness, &m_damping, &m_gravity, &m_inertia,
                  &m_collide, &t.x, &t.y, &t.z, &ignoredInt);
  } else if (version <= 9) {
    want = 9;
    got = s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d\n", &m_stiffness, &m_damping, &m_gravity, &m_inertia, &m_collide, &t.x,
                  &t.y, &t.z, &ignoredInt);
  } else if (version == 10) {
    want = 10;
    got = s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d,%f\n", &m_stiffness, &m_damping, &m_gravity, &m_inertia, &m_collide,
                  &t.x, &t.y, &t.z, &ignoredInt, &m_radius);
  } else if (version == 11) {
    want = 16;
    got = s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f\n", &m_stiffness, &m_damping, &m_gravity,
                  &m_inertia, &m_collide, &t.x, &t.y, &t.z, &ignoredInt, &m_radius, &m_pitchMin, &m_pitchMax,
                  &m_headingMin, &m_headingMax, &m_groundFriction, &ignoredFloat);
  } else if (version <= 13) {
    want = 17;
    got = s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d\n", &m_stiffness, &m_damping, &m_gravity,
                  &m_inertia, &m_collide, &t.x, &t.y, &t.z, &ignoredInt, &m_radius, &m_pitchMin, &m_pitchMax,
                  &m_headingMin, &m_headingMax, &m_groundFriction, &ignoredFloat, &m_limitAngles);
  } else if (version <= 16) {
    want = 19;
    got = s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f\n", &m_stiffness, &m_damping,
                  &m_gravity, &m_inertia, &m_collide, &t.x, &t.y, &t.z, &ignoredInt, &m_radius, &m_pitchMin,
                  &m_pitchMax, &m_headingMin, &m_headingMax, &m_groundFriction, &ignoredFloat, &m_limitAngles,
                  &m_segmentCollide, &m_segmentRadius);
  } else {
    want = 20;
    got = s.scanf("%f,%f,%f,%f,%d,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f,%d\n", &m_stiffness, &m_damping,
                  &m_gravity, &m_inertia, &m_collide, &t.x, &t.y, &t.z, &ignoredInt, &m_radius, &m_pitchMin,
                  &m_pitchMax, &m_headingMin, &m_headingMax, &m_groundFriction, &ignoredFloat, &m_limitAngles,
                  &m_segmentCollide, &m_segmentRadius, &m_verlet);
  }
  // The count includes the fields read into ignored variables, since scanf counts those
  // conversions too. A negative result, meaning nothing could be read, is reported as 0 fields.
  if (got != want) {
    error.printf("SBoneSim::load - a bone line of version %d holds %d of its %d fields", version, got < 0 ? 0 : got,
                 want);
    return false;
  }
  // Only lines before version 8 carry a bone index. For later ones m_bone keeps its former value,
  // so the caller must supply the bone through setup.
  if (version < 8) m_bone = bone;
  return true;
}

void SBoneSim::setup(CDeformableModelInstance* instance, int bone) {
  if (bone < 0 || bone >= instance->getBoneCount()) GTFO("SBoneSim::setup - invalid bone index");
  m_bone = bone;
  // The home pose must be in place before the bone's matrix is read below, because the tip's
  // starting point is taken from it. This overwrites the pose the instance had.
  instance->poseToHome(nullptr);
  m_tipLength = m_tipOffset.length();
  const CXForm& body = *instance->getOneMatrix(bone);
  m_pos = m_prevPos = m_tipOffset * body;
  m_vel = CVector(0.0f, 0.0f, 0.0f);
  const CSkeleton* skeleton = instance->getSkeletonPtr();
  m_parentBone = skeleton->getBone(bone).m_parent;
  // A root bone has no parent to swing about, so its simulated point is the bone's own origin and
  // the offset is dropped.
  if (m_parentBone < 0) {
    m_tipOffset = CVector(0.0f, 0.0f, 0.0f);
    m_pos = body.extractTrans();
  }
  std::snprintf(m_name, sizeof m_name, "%s", skeleton->getBone(bone).m_name);
  // Links are cleared here, so they have to be attached after setup.
  m_linkCount = 0;
}

SBoneSim::SStep SBoneSim::beginStep(float dt, CDeformableModelInstance* instance, const CVector* movement,
                                   const CMatrix* orientation) {
  SStep step;
  step.m_body = *instance->getOneMatrix(m_bone);
  step.m_parentInverse = m_parentBone >= 0 ? inverse(*instance->getOneMatrix(m_parentBone)) : kXFormIdentity;
  // With no time passed this is 0, so the velocity corrections that multiply by it vanish instead
  // of dividing by zero.
  step.m_invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
  m_vel = m_vel * m_damping;
  step.m_origin = instance->getBoneOrgInBodySpace(m_bone);
  step.m_acceleration = acceleration(step.m_invDt, movement, orientation, step.m_body);
  return step;
}

// Adds three parts in body space: gravity turned from world to body axes, a push against the
// model's movement, and a spring toward the animated tip. With m_inertia 0.01, dt 0.1 and a
// movement of 1 the push is 0.01 x 10 x 10 = 1. With m_stiffness 10 and the tip 0.5 away the
// spring gives 5.
CVector SBoneSim::acceleration(float invDt, const CVector* movement, const CMatrix* orientation,
                               const CXForm& body) const {
  const CVector down(0.0f, -m_gravity, 0.0f);
  CVector a = orientation ? orientation->xformI2B(down) : down;
  if (movement) a -= *movement * (m_inertia * invDt * invDt);
  const CVector target = m_tipOffset * body;
  return a + (target - m_pos) * m_stiffness;
}

void SBoneSim::keepLinksAndLength(const CVector& origin, float invDt) {
  for (int i = 0; i < m_linkCount; ++i) {
    const CVector d = m_pos - m_links[i]->m_pos;
    const float length = d.length();
    // A link acts like a rope: it pulls when too long and ignores slack. At distance 3 with length
    // 2 the fix is a third of d, which moves this tip 1 unit; the linked bone stays put.
    if (length <= m_linkLength[i]) continue;
    const CVector fix = d * ((length - m_linkLength[i]) / length);
    m_pos -= fix;
    m_vel -= fix * invDt;
  }
  // The bone's length is enforced after the links, so it holds exactly here even if that stretches
  // a link again. A tip lying on the origin has no direction and is not moved.
  const CVector d = m_pos - origin;
  const CVector fix = unitOrZero(d) * (d.length() - m_tipLength);
  m_pos -= fix;
  m_vel -= fix * invDt;
}

void SBoneSim::collideSegments(const CVector& origin, float invDt, int collideCount, const SCollideBone* collideBones) {
  // Index -1 stands for the segment from the bone's origin to the tip; the rest run from each
  // linked tip. Just the midpoint of a segment is tested, so a shape touching it elsewhere goes
  // unnoticed.
  for (int link = -1; link < m_linkCount; ++link) {
    const CVector other = link < 0 ? origin : m_links[link]->m_pos;
    const CVector before = (other + m_pos) * 0.5f;
    CVector mid = before;
    bool bMoved = false;
    for (int c = 0; c < collideCount; ++c) bMoved |= collideBones[c].pushOut(mid, m_segmentRadius);
    if (!bMoved) continue;
    const CVector delta = mid - before;
    // Only this end moves, so it takes twice the midpoint's shift: moving the tip by 0.2 moves the
    // midpoint by 0.1.
    m_pos += delta * 2.0f;
    m_vel += delta * invDt;
  }
}

// Shapes are handled in turn, each starting from where the last one left the tip, so with
// overlapping shapes their order affects the result. Half of the push speed goes into the
// velocity.
void SBoneSim::collideTip(float invDt, int collideCount, const SCollideBone* collideBones) {
  for (int c = 0; c < collideCount; ++c) {
    const CVector before = m_pos;
    if (collideBones[c].pushOut(m_pos, m_radius)) m_vel += (m_pos - before) * (0.5f * invDt);
  }
}

// Builds the bone's axis frame in body space, expresses the origin-to-tip vector in it as pitch
// and heading, clamps both and rebuilds the tip at m_tipLength. It runs after the collisions, so
// the limits win and may put the tip back into a shape.
void SBoneSim::limitAngles(CDeformableModelInstance* instance, const CXForm& body, const CVector& origin,
                           float invDt) {
  const CMatrix& axes = instance->getSkeletonPtr()->getBone(m_bone).m_axisMatrix;
  CVector frame[3];
  for (int i = 0; i < 3; ++i)
    frame[i] = body.row(0) * axes.m[0][i] + body.row(1) * axes.m[1][i] + body.row(2) * axes.m[2][i];
  const CVector d = m_pos - origin;
  CEulerAngles angles = delta2Orient(CVector(d * frame[0], d * frame[1], d * frame[2]));
  angles.pitch = limit(angles.pitch, m_pitchMin, m_pitchMax);
  angles.heading = limit(angles.heading, m_headingMin, m_headingMax);
  const CVector n = orient2Delta(angles);
  const CVector limited = origin + (frame[0] * n.x + frame[1] * n.y + frame[2] * n.z) * m_tipLength;
  m_vel += (limited - m_pos) * (0.5f * invDt);
  m_pos = limited;
}

void SBoneSim::keepAboveGround(float invDt, const CVector* position, const CMatrix* orientation, int groundMode) {
  if (groundMode == 0) return;
  if (groundMode == 2) {
    const CVector at = position ? *position : CVector(0.0f, 0.0f, 0.0f);
    // The height is compared in the world, and the lift is then turned back into body axes,
    // because m_pos is stored there. With the ground at 0, a radius of 0.0625 and the tip at 0.02,
    // the lift is 0.0425.
    const CVector world = (orientation ? orientation->xformB2I(m_pos) : m_pos) + at;
    if (world.y - m_radius >= worldGroundHeight) return;
    const CVector up(0.0f, worldGroundHeight - world.y + m_radius, 0.0f);
    const CVector lift = orientation ? orientation->xformI2B(up) : up;
    m_pos += lift;
    m_vel = (m_vel + lift * invDt) * m_groundFriction;
    return;
  }
  if (m_pos.y - m_radius >= worldGroundHeight) return;
  // The tip rests on the ground: its radius above the ground's height.
  const float lift = worldGroundHeight + m_radius - m_pos.y;
  m_pos.y += lift;
  // Friction scales the whole velocity, not just the part along the ground, and only on steps that
  // needed a lift. A fall of -2 with a lift of 0.1 over 0.1 seconds becomes (-2 + 1) x 0.5 = -0.5.
  m_vel = (m_vel + CVector(0.0f, lift * invDt, 0.0f)) * m_groundFriction;
}

void SBoneSim::writeBack(CDeformableModelInstance* instance, const CXForm& parentInverse) {
  if (m_parentBone < 0) {
    instance->setBoneOrgInBodySpace(m_bone, m_pos);
    instance->setBoneOrientInParentBoneSpace(m_bone, m_rootOrient);
    return;
  }
  // Without a length there is no direction to rotate toward, so the bone's origin is moved
  // instead.
  if (m_tipLength <= 0.0f) {
    instance->setBoneOrgInBodySpace(m_bone, m_pos);
    return;
  }
  // Both directions are taken in the parent's space and brought to unit length, so a tip that
  // ended off the bone's length changes the rotation but never stretches the bone.
  const CVector rest = unitOrZero(m_tipOffset);
  const CVector cur = unitOrZero(m_pos * parentInverse - instance->getBoneOrgInParentBoneSpace(m_bone));
  instance->setBoneOrientInParentBoneSpace(m_bone, quatRotVectorIntoVector(rest, cur));
}

void SBoneSim::process(float dt, CDeformableModelInstance* instance, CVector* movement, int collideCount,
                       SCollideBone* collideBones, CVector* unused, const CVector* position,
                       const CMatrix* orientation, int groundMode) {
  if (m_verlet) {
    processVerlet(dt, instance, movement, collideCount, collideBones, unused, position, orientation, groundMode);
    return;
  }
  m_prevPos = m_pos;
  const SStep step = beginStep(dt, instance, movement, orientation);
  const CXForm& body = step.m_body;
  const CVector& origin = step.m_origin;
  const float invDt = step.m_invDt;
  // The velocity is updated first and the move uses the new value: from rest, an acceleration of
  // -32 over 0.1 seconds gives -3.2 and a move of -0.32.
  m_vel += step.m_acceleration * dt;
  m_pos += m_vel * dt;
  keepLinksAndLength(origin, invDt);
  if (m_collide) {
    if (m_segmentCollide) collideSegments(origin, invDt, collideCount, collideBones);
    collideTip(invDt, collideCount, collideBones);
  }
  if (m_limitAngles) limitAngles(instance, body, origin, invDt);
  keepAboveGround(invDt, position, orientation, groundMode);
  writeBack(instance, step.m_parentInverse);
}

void SBoneSim::processVerlet(float dt, CDeformableModelInstance* instance, CVector* movement, int collideCount,
                             SCollideBone* collideBones, CVector*, const CVector* position,
                             const CMatrix* orientation, int groundMode) {
  const SStep step = beginStep(dt, instance, movement, orientation);
  const CXForm& body = step.m_body;
  const CVector& origin = step.m_origin;
  const float invDt = step.m_invDt;
  m_pos = m_pos + (m_pos - m_prevPos) + step.m_acceleration * (kVerletGravityScale * dt * dt);
  keepLinksAndLength(origin, invDt);
  if (m_collide) {
    collideTip(invDt, collideCount, collideBones);
    // Link midpoints are tested here with m_radius, whatever m_segmentCollide says. Both ends move
    // by the midpoint's full shift, so the linked bone's tip changes during this bone's step and
    // the order in which bones are stepped matters.
    for (int i = 0; i < m_linkCount; ++i) {
      const CVector before = (m_pos + m_links[i]->m_pos) * 0.5f;
      CVector mid = before;
      bool bMoved = false;
      for (int c = 0; c < collideCount; ++c) bMoved |= collideBones[c].pushOut(mid, m_radius);
      if (!bMoved) continue;
      const CVector delta = mid - before;
      m_pos += delta;
      m_links[i]->m_pos += delta;
      m_vel += delta * invDt;
    }
  }
  if (m_limitAngles) limitAngles(instance, body, origin, invDt);
  keepAboveGround(invDt, position, orientation, groundMode);
  writeBack(instance, step.m_parentInverse);
  m_prevPos = m_pos;
}
