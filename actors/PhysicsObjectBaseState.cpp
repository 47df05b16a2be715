// A physics object's saved record, its replicated movement and its script joints.
#include "actors/PhysicsObjectBase.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "render/ChunkList.h"
#include "script/OstrelCast.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int CNetVar_MovementData::propertyIndex = -1;

namespace {

// The record's fixed part: hit points, die flag, position, previous position, rotation
// and quaternion of the body.
const int kStateFixedSize = 4 + 1 + 16 + 16 + 48 + 16;
// getSaveStateSize relies on this sum, so a field added to the fixed part of saveState has to be
// added to the constant and to loadState too.
static_assert(kStateFixedSize == 101, "the saved physics object's fixed part is 101 bytes");
// Two 16-bit halves and a float: 2 + 2 + 4.
const int kStateComponentSize = 8;
const int kStatePartSize = 4;

// The rigid-body library's joint parameters for the stops.
enum EJointStopParam { kJointParamLoStop = 0, kJointParamHiStop = 1, kJointParamStopERP = 7, kJointParamStopCFM = 8 };
// Pi divided by 180: a hinge stop of 90 degrees becomes about 1.5708.
const float kJointDegreesToRadians = 0.017453292f;

// Writes the high byte first whatever the machine's own order, so 0x01020304 goes out as 01 02 03
// 04. stateReadWord undoes exactly this.
void stateWriteWord(COutStream& out, uint32_t v) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  out.write(bytes, 4);
}

void stateWriteHalf(COutStream& out, uint16_t v) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  out.write(bytes, 2);
}

// Copies the bit pattern rather than converting the value, so the float comes back bit for bit.
void stateWriteFloat(COutStream& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  stateWriteWord(out, v);
}

// A null pointer writes n zeros instead of nothing, which keeps the record the same length for an
// object without a body.
void stateWriteFloats(COutStream& out, const float* f, int n) {
  for (int i = 0; i < n; ++i) stateWriteFloat(out, f ? f[i] : 0.0f);
}

// On a short read v is left untouched and false is returned.
bool stateReadWord(CInStream& in, uint32_t& v) {
  unsigned char bytes[4];
  if (in.read(bytes, 4) != 4) return false;
  v = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  return true;
}

bool stateReadHalf(CInStream& in, uint16_t& v) {
  unsigned char bytes[2];
  if (in.read(bytes, 2) != 2) return false;
  v = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  return true;
}

// Stops at the first short read; floats before that point have already been stored, so the caller
// should drop the whole array on failure.
bool stateReadFloats(CInStream& in, float* f, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t v;
    if (!stateReadWord(in, v)) return false;
    std::memcpy(&f[i], &v, 4);
  }
  return true;
}

// Returns false in every case, so that a caller can set the message and leave in one statement.
bool stateFail(String& error, const char* field) {
  error.printf("CPhysicsObjectBase::loadState - error reading %s", field);
  return false;
}

}  // namespace

// ---- Save record -----------------------------------------------------------------------------

int CPhysicsObjectBase::getSaveStateSize() {
  // Must match what saveState writes byte for byte. With 3 components and 5 logical parts it is
  // the actor's size + 101 + 24 + 20, that is 145 more bytes than the actor.
  return CActor::getSaveStateSize() + kStateFixedSize + kStateComponentSize * m_aComponentStatus.n() +
         kStatePartSize * m_aLogicalPartStatus.n();
}

// Writes the fields in the order in which loadState reads them. The lengths of the two tables are
// not written, so the object must have the same number of components and parts when it loads.
void CPhysicsObjectBase::saveState(COutStream& stream) {
  CActor::saveState(stream);
  stateWriteFloat(stream, m_fHitPoints);
  const unsigned char die = m_bDieCalled ? 1 : 0;
  stream.write(&die, 1);
  // Four floats are written per position, including the fourth one of the body's vector, so that
  // loadState can copy the block straight back.
  stateWriteFloats(stream, m_poBody ? m_poBody->m_vecPosition : nullptr, 4);
  stateWriteFloats(stream, m_poBody ? m_poBody->m_vecPrevPosition : nullptr, 4);
  stateWriteFloats(stream, m_poBody ? m_poBody->m_oRotation : nullptr, 12);
  stateWriteFloats(stream, m_poBody ? m_poBody->m_oQuat : nullptr, 4);
  for (int i = 0; i < m_aComponentStatus.n(); ++i) {
    stateWriteHalf(stream, m_aComponentStatus[i].enabled);
    stateWriteHalf(stream, m_aComponentStatus[i].damageState);
    stateWriteFloat(stream, m_aComponentStatus[i].hitPoints);
  }
  for (int i = 0; i < m_aLogicalPartStatus.n(); ++i) stateWriteWord(stream, m_aLogicalPartStatus[i]);
}

// Reads the fixed part into locals and checks it before touching the object, then rebuilds a
// living object, then reads the tables. The tables go straight into the members, so a failure
// there leaves the object partly loaded.
bool CPhysicsObjectBase::loadState(CInStream& stream, String& error) {
  if (!CActor::loadState(stream, error)) return false;
  float hitPoints;
  if (!stateReadFloats(stream, &hitPoints, 1)) return stateFail(error, "hitPoints");
  unsigned char dead;
  if (stream.read(&dead, 1) != 1) return stateFail(error, "dieCalled");
  float pos[4], lastPos[4], R[12], q[4];
  if (!stateReadFloats(stream, pos, 4)) return stateFail(error, "pos");
  if (!stateReadFloats(stream, lastPos, 4)) return stateFail(error, "lastPos");
  if (!stateReadFloats(stream, R, 12)) return stateFail(error, "R");
  if (!stateReadFloats(stream, q, 4)) return stateFail(error, "q");
  // The body is placed from the save: a damaged one must not put it outside the world.
  if (!isValidPosition(CVector(pos[0], pos[1], pos[2])) || !isValidPosition(CVector(lastPos[0], lastPos[1], lastPos[2]))) {
    error = "CPhysicsObjectBase::loadState - pos outside the world";
    return false;
  }

  // A dead object skips the rebuild. Its saved hit points and pose were read just to keep the
  // stream in step and are not applied.
  if (dead == 0) {
    if (m_poDefinition && m_poDefinition->file) {
      CPhysicsFile& file = *m_poDefinition->file;
      for (int i = 0; i < file.getModelCount(); ++i)
        if (file.getModel(i).chunks) file.getModel(i).chunks->empty();
    }
    // The flags and velocities are not in this class's part of the record. They are taken from the
    // object as it is now and put back after the rebuild, which may leave it with a different
    // body.
    const uint32_t flags = m_actorFlags;
    CVector linear = kZeroVector, angular = kZeroVector;
    if (m_poBody) {
      const float* l = BodyGetLinearVel(m_poBody);
      const float* a = BodyGetAngularVel(m_poBody);
      linear = CVector(l[0], l[1], l[2]);
      angular = CVector(a[0], a[1], a[2]);
    }
    // The level's settings of the object survive the defaults: a restored object keeps
    // drawing and blocking sight as it was placed.
    const bool bGoTransparent = m_bGoTransparent;
    const bool bFarShadow = m_bRenderInFarShadowMap;
    const bool bBlockSight = m_bBlockLineOfSight;
    setDefaults();
    m_bGoTransparent = bGoTransparent;
    m_bRenderInFarShadowMap = bFarShadow;
    m_bBlockLineOfSight = bBlockSight;
    m_bDieCalled = false;
    CStrList warnings;
    // Set-up comes before the saved values are written, so that they replace whatever set-up has
    // put there. Its warnings are dropped; an error ends the load.
    if (!setupGracefully(error, warnings)) return false;
    m_actorFlags = flags;
    m_fHitPoints = hitPoints;
    if (m_poBody) {
      // Position, previous position, rotation matrix and quaternion are copied together, because
      // they describe one pose and must agree.
      std::memcpy(m_poBody->m_vecPosition, pos, sizeof(pos));
      std::memcpy(m_poBody->m_vecPrevPosition, lastPos, sizeof(lastPos));
      std::memcpy(m_poBody->m_oRotation, R, sizeof(R));
      std::memcpy(m_poBody->m_oQuat, q, sizeof(q));
      BodySetLinearVel(m_poBody, linear.x, linear.y, linear.z);
      BodySetAngularVel(m_poBody, angular.x, angular.y, angular.z);
      // The body's island is woken just for an object whose kept flags say that it processes or
      // may do so.
      if ((flags & (kFlagMayProcess | kFlagProcessing | kFlagAlwaysProcess)) && gPhysics)
        gPhysics->activateIsland(m_poBody);
    }
  }
  char field[64];
  // The count comes from the object itself, not from the stream.
  for (int i = 0; i < m_aComponentStatus.n(); ++i) {
    SComponentStatus& s = m_aComponentStatus[i];
    // The name is built before each read, so that an error points at the exact entry, such as
    // "componentStatus[2].hitPoints".
    std::snprintf(field, sizeof(field), "componentStatus[%d].enabled", i);
    if (!stateReadHalf(stream, s.enabled)) return stateFail(error, field);
    std::snprintf(field, sizeof(field), "componentStatus[%d].damageState", i);
    if (!stateReadHalf(stream, s.damageState)) return stateFail(error, field);
    std::snprintf(field, sizeof(field), "componentStatus[%d].hitPoints", i);
    if (!stateReadFloats(stream, &s.hitPoints, 1)) return stateFail(error, field);
  }
  for (int i = 0; i < m_aLogicalPartStatus.n(); ++i) {
    std::snprintf(field, sizeof(field), "logicalPartStatus[%d]", i);
    uint32_t status;
    if (!stateReadWord(stream, status)) return stateFail(error, field);
    m_aLogicalPartStatus[i] = status;
  }
  // Death is replayed after the tables are in, with the flag cleared first so that die() starts
  // from an object not yet marked as dead.
  if (dead != 0) {
    m_bDieCalled = false;
    die();
  } else {
    // Comes last, once the saved part status words are back in place.
    enableBodyAndGeoms();
  }
  return true;
}

// ---- Replicated movement ---------------------------------------------------------------------

void CNetVar_MovementData::update(CPhysicsObjectBase& object) {
  position = object.getWorldPosition();
  const CEulerAngles& angles = object.getOrientation();
  // Stored as pitch, bank, heading; netReceive depends on this order when it rebuilds the angles.
  orientation = CVector(angles.pitch, angles.bank, angles.heading);
  dxBody* body = object.getODEBody(nullptr);
  // Averaged velocities are used, and an object without a body reports zero for both.
  linearVelocity = body ? BodyGetAvgLinearVel(body) : kZeroVector;
  angularVelocity = body ? BodyGetAvgAngularVel(body) : kZeroVector;
}

// Writes twelve 16-bit floats, 24 bytes, high byte first, in the order position, linear velocity,
// orientation, angular velocity. unpack must list the vectors in the same order. Precision falls
// with size: between 512 and 1024 a half float moves in steps of 0.5.
int CNetVar_MovementData::pack(uint8_t* out) const {
  const CVector* vectors[4] = {&position, &linearVelocity, &orientation, &angularVelocity};
  int at = 0;
  for (const CVector* v : vectors) {
    const float xyz[3] = {v->x, v->y, v->z};
    for (float f : xyz) {
      const uint16_t h = floatToHalf(f);
      out[at++] = static_cast<uint8_t>(h >> 8);
      out[at++] = static_cast<uint8_t>(h);
    }
  }
  return kPackedSize;
}

// Reads the layout of pack. There is no length check, so the caller must supply the full packed
// size.
int CNetVar_MovementData::unpack(const uint8_t* in) {
  CVector* vectors[4] = {&position, &linearVelocity, &orientation, &angularVelocity};
  int at = 0;
  for (CVector* v : vectors) {
    float xyz[3];
    for (float& f : xyz) {
      f = halfToFloat(static_cast<uint16_t>((in[at] << 8) | in[at + 1]));
      at += 2;
    }
    *v = CVector(xyz[0], xyz[1], xyz[2]);
  }
  return kPackedSize;
}

// Decides whether the movement has drifted far enough from what receivers would extrapolate from
// the last data sent. The cheap tests come first. It adds dt to the timer but does not reset it.
bool CPhysicsObjectBase::netShouldUpdate(float dt) {
  // An attached, bodiless, sleeping or locked object sends nothing, and its timer stands still
  // meanwhile.
  if (getAttachParent() || !m_poBody || !BodyIsEnabled(m_poBody) || BodyIsLocked(m_poBody)) return false;
  m_fNetTimer += dt;
  // Half a second without a reset forces an update however small the drift.
  if (m_fNetTimer >= 0.5f) return true;
  const CVector position = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog);
  // Carries the last sent position forward at the last sent velocity: from x = 10 at speed 2,
  // after 0.1 seconds, it predicts 10.2.
  const CVector predicted = m_oLastSentMovement.position + m_oLastSentMovement.linearVelocity * m_fNetTimer;
  const CVector velocity = BodyGetAvgLinearVel(m_poBody);
  const float speedError = (velocity - m_oLastSentMovement.linearVelocity).lengthSq();
  // Both limits are squared: 0.1 units of distance, and 1/30 of a unit per second of speed. A body
  // at 10.31 against a predicted 10.2 is off by 0.11, and 0.0121 exceeds 0.01.
  if (predicted.distanceSqTo(position) > 0.01f || speedError > 1.0f / 900.0f) return true;
  const CVector spin = BodyGetAvgAngularVel(m_poBody);
  // The product of the two vectors is a dot product; below zero the spin has turned against the
  // sent one.
  if (spin * m_oLastSentMovement.angularVelocity < 0.0f) return true;
  // The body has all but stopped spinning while receivers would still be turning it.
  if (spin.lengthSq() < 0.001f && !(m_oLastSentMovement.angularVelocity.lengthSq() < 0.001f)) return true;
  const CVector turned = m_oLastSentMovement.orientation + m_oLastSentMovement.angularVelocity * m_fNetTimer;
  const CVector now(m_oOrientation.pitch, m_oOrientation.bank, m_oOrientation.heading);
  // Both limits come to 0.02 squared, since 0.36 / 900 is 0.0004.
  return turned.distanceSqTo(now) > 0.0004f || (spin - m_oLastSentMovement.angularVelocity).lengthSq() > 0.36f / 900.0f;
}

// The timer restarts on each call, but the object is moved just when the data is new. The received
// velocities are not applied here.
void CPhysicsObjectBase::netReceive(bool bNew) {
  m_fNetTimer = 0.0f;
  if (!bNew) return;
  CMatrix rotation;
  // The angles are stored as pitch, bank, heading, while the constructor here is given pitch,
  // heading, bank, hence x, z, y.
  rotation.genMatrix(CEulerAngles(m_oMovementData.orientation.x, m_oMovementData.orientation.z,
                                  m_oMovementData.orientation.y));
  warpTo(m_oMovementData.position, rotation);
}

// ---- Joints ----------------------------------------------------------------------------------

dxJoint* CPhysicsObjectBase::addJoint(const SJointData* jointData) {
  // Uses the first free slot and returns null when there is none, before a joint is made. If
  // createJoint yields null the slot simply stays free.
  for (int i = 0; i < kMaxJoints; ++i) {
    if (m_apoJoints[i]) continue;
    m_apoJoints[i] = createJoint(jointData);
    return m_apoJoints[i];
  }
  return nullptr;
}

// Finds the joint by pointer among this object's own slots; a joint from elsewhere matches nothing
// and is left alone.
void CPhysicsObjectBase::removeJoint(dxJoint* joint) {
  if (!joint) return;
  for (int i = 0; i < kMaxJoints; ++i)
    if (m_apoJoints[i] == joint) destroyJoint(i);
}

void CPhysicsObjectBase::removeAllJoints() {
  // Empty slots are passed too, so destroyJoint has to accept them.
  for (int i = 0; i < kMaxJoints; ++i) destroyJoint(i);
}

// Builds a joint between this body and the partner's, or the fixed world when there is no partner
// body. The anchor wPos is in world space, while the axis is given in this object's space and
// turned into world space below. The joint is not stored here; addJoint puts it in a slot.
dxJoint* CPhysicsObjectBase::createJoint(const SJointData* j) {
  if (!j || !m_poBody || !gPhysics) return nullptr;
  // A type outside the enumeration is the script's mistake: it hears of it and gets no
  // joint, and the game goes on.
  if (j->type < ePhysicsJointBasic || j->type >= ePhysicsJointMax) {
    OstrelVirtualMachine::nativeFunctionException("Invalid Joint Type", -10);
    return nullptr;
  }
  dxBody* other = nullptr;
  CActor* partner = nullptr;
  if (j->actor) {
    partner = dynamic_cast<CActor*>(findEntityByReference(j->actor));
    other = partner ? partner->getODEBody(nullptr) : nullptr;
    // A sleeping partner is woken so that it reacts to the new joint.
    if (other) BodyEnable(other);
  }
  dxWorld* world = gPhysics->m_poWorld;
  const CVector wPos(j->wPos[0], j->wPos[1], j->wPos[2]);
  const CVector axis = m_orientationMatrix.xformB2I(CVector(j->axis[0], j->axis[1], j->axis[2]));
  dxJoint* joint = nullptr;
  switch (j->type) {
    case ePhysicsJointBasic:
    case ePhysicsJointUniversal: {
      joint = JointCreateUniversal(world, nullptr);
      if (!joint) break;
      // The bodies are attached before the anchor and axes are set, because the library stores
      // those relative to the attached bodies. The other cases keep the same order.
      JointAttach(joint, m_poBody, other);
      JointSetUniversalAnchor(joint, wPos.x, wPos.y, wPos.z);
      // The direction of the link: toward the partner's position, or from this body's centre of
      // gravity to the anchor when there is no partner body.
      CVector swing = other ? partner->getWorldPosition() - m_vecWorldPosition
                            : wPos - (m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog));
      swing.normalize();
      CMatrix frame;
      frame.genMatrix(delta2Orient(swing));
      // A universal joint needs two axes at right angles, and the X and Y axes of one rotation
      // matrix are.
      const CVector axis1 = frame.getBodyXAxisInInertialSpace();
      const CVector axis2 = frame.getBodyYAxisInInertialSpace();
      JointSetUniversalAxis1(joint, axis1.x, axis1.y, axis1.z);
      JointSetUniversalAxis2(joint, axis2.x, axis2.y, axis2.z);
      // The basic type is the same joint with its stop parameters left as created.
      if (j->type == ePhysicsJointUniversal) {
        JointSetUniversalParam(joint, kJointParamLoStop, j->loStop);
        JointSetUniversalParam(joint, kJointParamHiStop, j->hiStop);
        JointSetUniversalParam(joint, kJointParamStopERP, j->stopERP);
        JointSetUniversalParam(joint, kJointParamStopCFM, j->stopCFM);
      }
      break;
    }
    case ePhysicsJointBall:
      joint = JointCreateBall(world, nullptr);
      if (!joint) break;
      JointAttach(joint, m_poBody, other);
      JointSetBallAnchor(joint, wPos.x, wPos.y, wPos.z);
      break;
    case ePhysicsJointHinge:
      joint = JointCreateHinge(world, nullptr);
      if (!joint) break;
      JointAttach(joint, m_poBody, other);
      JointSetHingeAnchor(joint, wPos.x, wPos.y, wPos.z);
      JointSetHingeAxis(joint, axis.x, axis.y, axis.z);
      // The script gives hinge stops in degrees, the library takes radians: -45 and 45 become
      // about -0.785 and 0.785.
      JointSetHingeParam(joint, kJointParamLoStop, j->loStop * kJointDegreesToRadians);
      JointSetHingeParam(joint, kJointParamHiStop, j->hiStop * kJointDegreesToRadians);
      JointSetHingeParam(joint, kJointParamStopERP, j->stopERP);
      JointSetHingeParam(joint, kJointParamStopCFM, j->stopCFM);
      break;
    case ePhysicsJointSlider:
      joint = JointCreateSlider(world, nullptr);
      if (!joint) break;
      JointAttach(joint, m_poBody, other);
      JointSetSliderAxis(joint, axis.x, axis.y, axis.z);
      // A slider's stops are distances along the axis, so they are passed without the degree
      // conversion.
      JointSetSliderParam(joint, kJointParamLoStop, j->loStop);
      JointSetSliderParam(joint, kJointParamHiStop, j->hiStop);
      JointSetSliderParam(joint, kJointParamStopERP, j->stopERP);
      JointSetSliderParam(joint, kJointParamStopCFM, j->stopCFM);
      break;
    case ePhysicsJointFixed:
      joint = JointCreateFixed(world, nullptr);
      if (!joint) break;
      JointAttach(joint, m_poBody, other);
      // Fixes the bodies in the relative pose they have at this moment, so it must follow the
      // attach.
      JointSetFixed(joint, j->stopERP, j->stopCFM);
      break;
    // The range check at the top has already turned away invalid types, so what lands here is the
    // one type without a case. It takes an anchor, but no axis or stops from the script.
    default:  // hinge-2
      joint = JointCreateHinge2(world, nullptr);
      if (!joint) break;
      JointAttach(joint, m_poBody, other);
      JointSetHinge2Anchor(joint, wPos.x, wPos.y, wPos.z);
      break;
  }
  // By now the type is valid and the world exists, so a missing joint means that the library could
  // not create it, which is treated as fatal.
  if (!joint) GTFO("CPhysicsObjectBase::createJoint - failed");
  JointSetActor(joint, this);
  return joint;
}
