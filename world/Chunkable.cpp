/*
 * Moves one piece of flying debris each frame, either by a rigid body of the physics library or by
 * a particle step that follows a parabola to a predicted impact. A chunk with a body reads its
 * position from it; a thin slab balanced on edge gives the body up for good and goes on as a
 * particle. The particle step relies on predictImpact having stored the time, normal and plane of
 * the next impact for the current path. Both ways end in m_oWorld, from which the owner breaker's
 * piece, its room part boxes and the model chunk are updated.
 */
#include "world/Chunkable.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "physics/Body.h"
#include "physics/core/CollisionKernel.h"
#include "render/ChunkList.h"
#include "world/PortalSet.h"

#include <cmath>
#include <new>

namespace {

// A chunk whose thinnest side is thinner than this and lies almost level is a slab standing
// on edge, which the physics leaves balanced; it is handed over to the particle step.
const float kChunkSlabThickness = 0.75f;
const float kChunkSlabAxisY = 0.1f;
// An impact normal steeper than this (|y|) is a wall, not a floor.
const float kChunkFloorNormalY = 0.8f;
// A slab converted to a particle is raised this much off the surface it stands on.
const float kChunkSlabLift = 0.01f;
// A converted slab needs an impact within this many seconds to lie down on.
const float kChunkSlabImpactLimit = 999.0f;

// Adds or takes one turn at most, so the input must lie within a turn of the range: 7.0 becomes
// about 0.72, but 14.0 only about 7.72.
float chunkWrapAngle(float a) {
  if (a < 0.0f) return a + kTwoPi;
  if (a > kTwoPi) return a - kTwoPi;
  return a;
}

// Turns each angle at its own rate: x drives pitch, y heading and z bank, in radians per second.
CEulerAngles chunkTurn(const CEulerAngles& o, const CVector& w, float t) {
  return CEulerAngles(chunkWrapAngle(o.pitch + w.x * t), chunkWrapAngle(o.heading + w.y * t),
                      chunkWrapAngle(o.bank + w.z * t));
}

float chunkAxisComponent(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The physics rotation (three rows of four, body to world) and the transform of the same
// orientation (rows are the body axes in the world).
void chunkXFormFromBody(CXForm& out, const float* rotation, const float* position) {
  // The body axes are the columns of the physics matrix, so each is read downwards with a stride
  // of 4 and written as a row.
  for (int row = 0; row < 3; ++row) {
    out.m[row][0] = rotation[0 * 4 + row];
    out.m[row][1] = rotation[1 * 4 + row];
    out.m[row][2] = rotation[2 * 4 + row];
    out.m[row][3] = 0.0f;
  }
  out.setRow(3, CVector(position[0], position[1], position[2]));
}

}  // namespace

// Starts with no impact due and no piece named. The inertia of 1 keeps the divisions in bounce
// defined until real values are set.
CChunkable::CChunkable()
    : m_vPosition(0.0f, 0.0f, 0.0f), m_oOrientation(0.0f, 0.0f, 0.0f), m_vVelocity(0.0f, 0.0f, 0.0f),
      m_vGravity(0.0f, -32.0f, 0.0f), m_vAngularVelocity(0.0f, 0.0f, 0.0f), m_vImpactNormal(0.0f, 1.0f, 0.0f),
      m_fTimeToImpact(kNoImpact), m_afInertia{1.0f, 1.0f, 1.0f}, m_fImpactPlaneDist(0.0f),
      m_oLocalBox(CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)), m_poBody(nullptr), m_poGeom(nullptr),
      m_oPlacement(kXFormIdentity), m_oWorld(kXFormIdentity), m_poOwner(nullptr), m_nPiece(-1),
      m_poModelChunk(nullptr), m_fLife(0.0f), m_bResting(false) {
  setObjType(eTimeFactorObjectDebris);
}

// Clearing the pointers makes a second call harmless. The owner's piece keeps the state it has.
void CChunkable::end() {
  if (m_poGeom != nullptr) GeomDestroy(m_poGeom);
  if (m_poBody != nullptr) BodyDestroy(m_poBody);
  m_poGeom = nullptr;
  m_poBody = nullptr;
  m_fLife = 0.0f;
  m_bResting = false;
}

// Traces the parabola of the current position, velocity and gravity over the remaining life, past
// actors and breakers. Call it again whenever the velocity changes, since the stored time belongs
// to one path.
void CChunkable::predictImpact() {
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* query = new (memory) CCollisionInfo;
  CScratchLocalCleanupHelper<CCollisionInfo> cleanup(query, __FILE__, __LINE__);
  query->setupParticle(m_vPosition, m_vVelocity, m_vGravity, m_fLife);
  query->ignoreAllActors();
  query->m_bIgnoreBreakers = true;
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) {
    const SCollisionResult* hit = query->getResult();
    m_fTimeToImpact = query->m_fT;
    m_vImpactNormal = hit->m_vecNormal;
    // The plane's distance along its normal: a floor at height 2 gives 2, against which
    // processParticle measures how deep the centre has sunk.
    m_fImpactPlaneDist = m_vImpactNormal * hit->m_vecPoint;
  } else {
    m_fTimeToImpact = kNoImpact;
  }
}

// On a tie the lower axis wins: sizes 2, 0.5 and 0.5 give axis 1.
int CChunkable::thinnestAxis() const {
  const CVector size = m_oLocalBox.max - m_oLocalBox.min;
  int axis = 0;
  if (size.y < chunkAxisComponent(size, axis)) axis = 1;
  if (size.z < chunkAxisComponent(size, axis)) axis = 2;
  return axis;
}

bool CChunkable::process(float dt) {
  bool ending = false;
  bool particle = m_poBody == nullptr;
  // When processBody reports a handover the body is gone, and the particle step takes over within
  // the same frame.
  if (!particle) particle = processBody(&ending);
  if (particle) processParticle(dt * getTimeFactor(), &ending);

  // Comes after the movement, because the box is built from m_oWorld.
  if (m_poOwner != nullptr) storeOwnerPieceBox();
  const float floor = gPortalSet.getWaterEnable() ? gPortalSet.m_oWater.fHeight : gPortalSet.m_fBoundsMinY;
  if (m_vPosition.y < floor - kFallLimit) ending = true;
  if (m_poModelChunk != nullptr) {
    m_poModelChunk->m_vPosition = m_oWorld.extractTrans();
    m_poModelChunk->m_oAngles = m_oWorld.extractPBH_L2P();
  }
  // Life runs on the plain frame time, while the particle motion above is scaled by the time
  // factor.
  m_fLife -= dt;
  return !(ending || m_fLife <= 0.0f);
}

// Returns true only when the chunk has just become a particle; its end is reported through ending.
bool CChunkable::processBody(bool* ending) {
  BodySetTimeFactor(m_poBody, getTimeFactor());
  const float* position = BodyGetPosition(m_poBody);
  const CVector at(position[0], position[1], position[2]);
  if (at.lengthSq() > kFarAwaySq) {
    hideOwnerPiece();
    m_vPosition = at;
    *ending = true;
    return false;
  }
  chunkXFormFromBody(m_oWorld, BodyGetRotation(m_poBody), position);
  m_vPosition = at;
  // A disabled body ends the chunk, but the function carries on so that the final transform still
  // reaches the piece.
  if (!BodyIsEnabled(m_poBody)) *ending = true;

  // The side lengths can be asked of a box geometry only, hence the class test first.
  if (BodyIsAutoDisableCandidate(m_poBody) && GeomGetClass(m_poGeom) == dBoxClass) {
    float sides[3];
    GeomBoxGetLengths(m_poGeom, sides);
    int axis = 0;
    if (sides[1] < sides[axis]) axis = 1;
    if (sides[2] < sides[axis]) axis = 2;
    // A side of 0.2 whose axis has a height component of 0.05 is on edge and qualifies; lying
    // flat, that component is near 1 and the body stays.
    if (sides[axis] < kChunkSlabThickness && std::fabs(m_oWorld.m[axis][1]) < kChunkSlabAxisY) {
      m_oOrientation = m_oWorld.extractPBH_L2P();
      const float* v = BodyGetLinearVel(m_poBody);
      const float* w = BodyGetAngularVel(m_poBody);
      // The velocities are copied while the body exists, and before predictImpact, which reads
      // m_vVelocity.
      m_vVelocity = CVector(v[0], v[1], v[2]);
      m_vAngularVelocity = CVector(w[0], w[1], w[2]);
      predictImpact();
      if (m_fTimeToImpact < kChunkSlabImpactLimit) {
        GeomDestroy(m_poGeom);
        BodyDestroy(m_poBody);
        m_poGeom = nullptr;
        m_poBody = nullptr;
        m_bResting = std::fabs(m_vImpactNormal.y) > kChunkFloorNormalY;
        m_vPosition.y += kChunkSlabLift;
        // Prolongs the life so that the slab reaches the surface before it expires.
        if (m_fTimeToImpact > m_fLife) m_fLife = m_fTimeToImpact;
        return true;
      }
    }
  }
  moveOwnerPiece();
  return false;
}

// Applies an impulse at one corner, for a chunk of mass 1. When that corner lies straight along
// the normal there is no spin term, and an approach speed of 10 becomes 10 times kRestitution
// before the damping.
void CChunkable::bounce(const CVector& n) {
  const CVector axes[3] = {m_oWorld.row(0), m_oWorld.row(1), m_oWorld.row(2)};
  const CVector half = (m_oLocalBox.max - m_oLocalBox.min) * 0.5f;
  // The corner deepest against the normal, relative to the centre.
  CVector r(0.0f, 0.0f, 0.0f);
  // On each axis the half pointing against the normal is taken.
  for (int i = 0; i < 3; ++i) r += axes[i] * ((axes[i] * n > 0.0f ? -1.0f : 1.0f) * chunkAxisComponent(half, i));
  auto inverseInertia = [&](const CVector& w) {
    CVector out(0.0f, 0.0f, 0.0f);
    // The inertia is known per body axis, so the vector is split along those axes, divided and put
    // together again in world space.
    for (int i = 0; i < 3; ++i) out += axes[i] * ((w * axes[i]) / m_afInertia[i]);
    return out;
  };
  const CVector rn = r.crossProduct(n);
  const float j = -(1.0f + kRestitution) * (m_vVelocity * n) / (1.0f + n * inverseInertia(rn).crossProduct(r));
  m_vVelocity += n * j;
  m_vAngularVelocity += inverseInertia(r.crossProduct(n * j));
  m_vVelocity *= kBounceDamping;
}

void CChunkable::turnTowardsRest(float f) {
  // The axis as the chunk stands now: the world transform still holds the frame's start.
  CXForm now;
  now.setupLocalToParent(m_vPosition, m_oOrientation);
  CVector axis = now.row(thinnestAxis());
  // Flipping the axis picks the nearer of the two flat faces, so the chunk never turns more than a
  // quarter turn to lie down.
  if (axis * m_vImpactNormal < 0.0f) axis = -axis;
  const CQuat current = euler2quat_L2P(m_oOrientation);
  const CQuat target = current * quatRotVectorIntoVector(axis, m_vImpactNormal);
  m_oOrientation = quat2euler_L2P(slerp(current, target, f));
}

// Splits the frame at the impact: with a step of 0.033 and an impact due in 0.010, the chunk flies
// 0.010, bounces, and spends the other 0.023 on its new path.
void CChunkable::processParticle(float t, bool* ending) {
  if (t > m_fTimeToImpact) {
    const float T = m_fTimeToImpact;
    // The position is moved before the velocity, as the formula needs the speed at the start of
    // the stretch.
    m_vPosition += m_vVelocity * T + m_vGravity * (0.5f * T * T);
    m_oOrientation = chunkTurn(m_oOrientation, m_vAngularVelocity, T);
    m_vVelocity += m_vGravity * T;
    const CVector n = m_vImpactNormal;
    bounce(n);
    // A resting chunk has been turning to lie down, so this impact is its last; against a wall its
    // piece is hidden instead of left there.
    if (m_bResting) {
      if (std::fabs(n.y) < kChunkFloorNormalY) hideOwnerPiece();
      *ending = true;
    }
    // With the plane at 2 and the centre at 1.9 over a floor, the depth is 0.1 and the centre is
    // lifted back to 2.
    const float depth = m_fImpactPlaneDist - n * m_vPosition;
    if (depth > 0.0f) m_vPosition += n * depth;
    const bool slow = m_vVelocity.lengthSq() < kRestSpeedSq;
    if (slow && m_bResting) {
      *ending = true;
    } else {
      predictImpact();
      // A slow chunk starts to settle only if the next surface is a floor.
      if (slow) m_bResting = std::fabs(m_vImpactNormal.y) > kChunkFloorNormalY;
    }
    t -= T;
  } else {
    m_fTimeToImpact -= t;
  }
  m_vPosition += m_vVelocity * t + m_vGravity * (0.5f * t * t);
  if (m_bResting) {
    // The share grows as the impact nears: 0.1 of step with 0.5 left turns a fifth of the way. An
    // ending chunk or one with no time left turns fully, which also avoids dividing by zero.
    float f = *ending || m_fTimeToImpact <= 0.0f ? 1.0f : t / m_fTimeToImpact;
    if (f > 1.0f) f = 1.0f;
    turnTowardsRest(f);
  } else {
    m_oOrientation = chunkTurn(m_oOrientation, m_vAngularVelocity, t);
  }
  m_vVelocity += m_vGravity * t;
  // Must come before moveOwnerPiece, which reads m_oWorld.
  updateWorldTransform();
  moveOwnerPiece();
}

// The breaker's piece ----------------------------------------------------------------------

void CChunkable::hideOwnerPiece() {
  SBreakerLogicalPart* piece = m_poOwner != nullptr ? m_poOwner->getLogicalPart(m_nPiece) : nullptr;
  if (piece == nullptr) return;
  // While the breaker has damage, the visibility rule keeps the stored state of chips and loose
  // pieces, so this hiding lasts.
  piece->m_nState = SBreakerLogicalPart::eHidden;
  m_poOwner->setPartStatus();
}

void CChunkable::moveOwnerPiece() {
  SBreakerLogicalPart* piece = m_poOwner != nullptr ? m_poOwner->getLogicalPart(m_nPiece) : nullptr;
  // The placement is applied first and the world transform second; swapping them would turn the
  // piece about the wrong point.
  if (piece != nullptr) piece->m_oXForm = m_oPlacement * m_oWorld;
}

void CChunkable::storeOwnerPieceBox() {
  // A piece shown in place again (its breaker was reset) keeps its parts' own boxes.
  const SBreakerLogicalPart* piece = m_poOwner != nullptr ? m_poOwner->getLogicalPart(m_nPiece) : nullptr;
  if (piece == nullptr || piece->m_nState != SBreakerLogicalPart::eCarried) return;
  CBoundingBox3D box;
  box.setToEmpty();
  // An upright box around the turned corners grows with the turn: a unit cube turned 45 degrees
  // about the vertical is about 1.41 wide.
  for (int corner = 0; corner < 8; ++corner) box.add(m_oLocalBox.corner(corner) * m_oWorld);
  // Every part of the piece receives the box of the whole piece. The placed boxes have to be saved
  // by keepPlacedPartBoxes before the first write here.
  for (int e = 0; e < m_poOwner->getPartTableCount(); ++e) {
    const SBreakerPartEntry* entry = m_poOwner->getPartEntry(e);
    if (entry->m_nLogicalPart != m_nPiece) continue;
    CRoom* room = gPortalSet.getRoom(entry->m_nRoom);
    if (room == nullptr) continue;
    if (entry->isCollisionPart()) {
      if (entry->partIndex() < room->m_nCollisionPartCount) room->m_aoCollisionParts[entry->partIndex()].m_oBoundingBox = box;
    } else if (entry->m_nPart < room->m_nRenderPartCount) {
      room->m_aoRenderParts[entry->m_nPart].m_oWorldBox = box;
    }
  }
}
