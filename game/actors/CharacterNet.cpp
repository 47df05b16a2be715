/*
 * Replicates a character by comparing its state with what peers already know and by steering a
 * remote copy towards what was received. On the sending side, onSyncFrameBegin gathers newly
 * started animations and the movement request, while the shouldUpdate functions dead-reckon the
 * last sent position and orientation and ask for a new send once the real values drift too far.
 * Pack and unpack turn the values into compact payloads and back. On the receiving side, recv
 * stores the data and restarts a timer, and interp then runs each frame to move the body a little
 * towards the reckoned state. The per-viewer timers link these steps: send and recv set them to
 * zero, and shouldUpdate and interp advance them.
 */
#include "game/actors/CharacterNet.h"

#include "anim/BlendChannel.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "entity/net/NetPacking.h"
#include "entity/net/NetTypes.h"
#include "entity/net/NetUtils.h"
#include "framework/GameBase.h"
#include "game/actors/MainCharacter.h"
#include "physics/Body.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CNetEntityClassType NetCCharacter_networkPropertyList;

namespace {

// The entity property indices of the four synchronised properties; -1 until registered.
int gModelNetDataIndex = -1;
// Only these two indices are kept, because the model data and the movement request are reported
// through setPropertyChanged. Position and orientation are instead judged by their shouldUpdate
// functions. Users test for a negative index first, so frames can run before registration.
int gMovementRequestIndex = -1;

// The step, in seconds, handed to the body updates in both interp functions, whatever dt the frame
// had.
const float kNetStep = 1.0f / 30.0f;
// Compared with a squared length, so the jump starts beyond 5 feet; an error of exactly 5 is still
// eased out.
const float kNetTeleportDistanceSq = 25.0f;
// Squared distances: the static limit is 0.1 and the moving limit is 1/30, about 0.033.
const float kNetPositionStaticErrorSq = 0.01f;
const float kNetPositionMovingErrorSq = 1.0f / 900.0f;
// Squared angles: the static limit is 0.02 radians and the moving limit is the root of 0.6 / 900,
// about 0.026 radians.
const float kNetOrientStaticErrorSq = 0.0004f;
const float kNetOrientMovingErrorSq = 0.6f / 900.0f;
// The share of the orientation error turned in a frame. Against a target that stands still, an
// error of 30 degrees asks for 3 degrees, then 2.7 of the remaining 27, so it fades out without a
// snap.
const float kNetRotationGain = 0.1f;
// Orientation values travel in thousandths (scaled by 1000 rather than divided by 0.001,
// which is not exact in binary and would lose a thousandth from round values).
const float kNetOrientUnit = 0.001f;
// Must stay the inverse of kNetOrientUnit: packing multiplies by this one and unpacking multiplies
// by the other.
const float kNetOrientPerUnit = 1000.0f;

// Null for a null entity or one that is not a character, so the callbacks test the result before
// using it.
CCharacter* netCharacter(CEntity* entity) { return dynamic_cast<CCharacter*>(entity); }

// The viewer's timer; null for a viewer index outside the table.
float* netViewerTimer(float (&timers)[CCharacter::kMaxNetViewers], const SNetViewerInfo* viewer) {
  // No viewer means slot 0. The receiving side uses that same slot directly as the time since
  // receipt, so its meaning depends on whether the character is being sent or followed.
  const int index = viewer ? viewer->m_nIndex : 0;
  return index >= 0 && index < CCharacter::kMaxNetViewers ? &timers[index] : nullptr;
}

// The one test of whether animation data is pending; the join update, onSyncFrameEnd and the model
// data's shouldUpdate all rest on it.
bool anyModelRecordChanged(const CCharacter& character) {
  for (const CCharacter::SModelNetRecord& record : character.modelNetData)
    if (record.bChanged) return true;
  return false;
}

// Takes the angles in the x, y, z order that CNetVar_OrientData stores them in.
CQuat netQuat(const CVector& angles) { return euler2quat_L2P(CEulerAngles(angles.x, angles.y, angles.z)); }

// The turn of one frame at the angular velocity; none without a spin.
CQuat netSpin(const CVector& angularVelocity, float dt) {
  // Reckoning from the identity leaves just the turn itself, which can then be multiplied onto
  // another rotation.
  CQuat identity(1.0f, 0.0f, 0.0f, 0.0f);
  return NetUtils::calcOrientDR(identity, angularVelocity, dt);
}

// The smaller of the two squared lengths, so the result is large only when both vectors are: spins
// of 0 and 3 give 0, spins of 2 and 3 give 4.
float minSq(const CVector& a, const CVector& b) { return std::fmin(a.lengthSq(), b.lengthSq()); }

}  // namespace

// ---- Registration --------------------------------------------------------------------------

void initCharacterNetworkProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CCharacter::CNetVar_PositionData PositionData;
  // The order matters: the code below picks the properties by their place in this array, 0 for
  // model data, 1 for position, 2 for orientation and 3 for the movement request.
  CEntityProperty* properties[4] = {
      type.add(P::kTypeNetModelState, "Model net data", "modelNetData", ENTITY_MEMBER_OFFSET(CCharacter, modelNetData),
               true, sizeof(CCharacter::modelNetData)),
      type.add(P::kTypeNetData, "PositionData", "PositionData", ENTITY_MEMBER_OFFSET(CCharacter, PositionData), true,
               sizeof(PositionData)),
      type.add(P::kTypeNetData, "OrientData", "OrientData", ENTITY_MEMBER_OFFSET(CCharacter, OrientData), true,
               sizeof(CCharacter::CNetVar_OrientData)),
      type.add(P::kTypeVector, "movement request data", "movementRequestNet",
               ENTITY_MEMBER_OFFSET(CCharacter, movementRequestNet), true, 12),
  };
  for (CEntityProperty* property : properties) property->setFlag(P::kFlagSynchronized, true);
  gModelNetDataIndex = properties[0]->m_index;
  gMovementRequestIndex = properties[3]->m_index;

  CNetEntityClassType& list = NetCCharacter_networkPropertyList;
  list.setAssociatedClassType(&type);
  // A null record from the list leaves that property without functions, and the others are still
  // set up.
  if (CSynchronizedProperty* model = list.add(properties[0], &type, false)) {
    model->setNetSendFunction(CCharacter_modelNetData_send);
    model->setNetRecvFunction(CCharacter_modelNetData_recv);
    model->setNetInterpFunction(CCharacter_modelNetData_interp);
    // The shouldUpdate functions ignore their threshold and parameter arguments. Position and
    // orientation use the error constants above instead, and the model data uses its changed
    // flags.
    model->setNetReckoningFunction(CCharacter_modelNetData_shouldUpdate, 0.0f, -1);
    model->setNetDataPackingFunction(CCharacter_modelNetData_pack);
    model->setNetDataUnPackingFunction(CCharacter_modelNetData_unpack);
  }
  if (CSynchronizedProperty* position = list.add(properties[1], &type, false)) {
    position->setNetSendFunction(CCharacter_PositionData_send);
    position->setNetRecvFunction(CCharacter_PositionData_recv);
    position->setNetInterpFunction(CCharacter_PositionData_interp);
    position->setNetReckoningFunction(CCharacter_PositionData_shouldUpdate, 0.0f, -1);
    position->setNetDataPackingFunction(CCharacter_PositionData_pack);
    position->setNetDataUnPackingFunction(CCharacter_PositionData_unpack);
  }
  if (CSynchronizedProperty* orient = list.add(properties[2], &type, false)) {
    orient->setNetSendFunction(CCharacter_OrientData_send);
    orient->setNetRecvFunction(CCharacter_OrientData_recv);
    orient->setNetInterpFunction(CCharacter_OrientData_interp);
    orient->setNetReckoningFunction(CCharacter_OrientData_shouldUpdate, 0.0f, -1);
    orient->setNetDataPackingFunction(CCharacter_OrientData_pack);
    orient->setNetDataUnPackingFunction(CCharacter_OrientData_unpack);
  }
  // This property gets a receive function alone. It is a plain vector of 12 bytes, and
  // onSyncFrameBegin reports its changes, so there is no packing or reckoning to attach.
  if (CSynchronizedProperty* request = list.add(properties[3], &type, true))
    request->setNetRecvFunction(CCharacter_movementRequest_recv);
}

// ---- The character's side --------------------------------------------------------------------

void CCharacter::CNetVar_PositionData::update(CEntity* entity) {
  // For an entity that is not a character the stored values stay as they were.
  CCharacter* character = netCharacter(entity);
  if (!character) return;
  position = character->getWorldPosition();
  // The body's average velocity is what the other side extrapolates with. Without a body it is
  // zero, so the reckoned position stands still.
  velocity = character->m_poBody ? BodyGetAvgLinearVel(character->m_poBody) : CVector(0.0f, 0.0f, 0.0f);
}

void CCharacter::CNetVar_OrientData::update(CEntity* entity) {
  CCharacter* character = netCharacter(entity);
  if (!character) return;
  const CEulerAngles& orientation = character->getOrientation();
  // Pitch, heading and bank go into x, y and z. Packing numbers its mask bits in this order, and
  // netQuat reads the angles back in it.
  angles = CVector(orientation.pitch, orientation.heading, orientation.bank);
  angularVelocity = character->m_poBody ? BodyGetAvgAngularVel(character->m_poBody) : CVector(0.0f, 0.0f, 0.0f);
}

float CCharacter::getNetworkPriority(SNetViewerInfo& viewer) {
  const float priority = CCharacterBase::getNetworkPriority(viewer);
  // The hero gets half the base priority, so 8 becomes 4; without a game base the base value
  // passes unchanged.
  return gGameBase && gGameBase->isHero(this) ? 0.5f * priority : priority;
}

void CCharacter::sendJoinProgressUpdate() {
  CCharacterBase::sendJoinProgressUpdate();
  // A joining peer is sent the animations playing now.
  if (anyModelRecordChanged(*this) && gModelNetDataIndex >= 0) setPropertyChanged(gModelNetDataIndex);
}

void CCharacter::onSyncFrameBegin(float time) {
  // Starts from default records, so a channel without a new animation compares and is stored as
  // unchanged.
  SModelNetRecord collected[CGameModelInstance::kChannelCount];
  // Bounded by the model's own channels and by the size of the record array, whichever is smaller.
  const int channels = std::min(m_modelInstance.getChannelCount(), static_cast<int>(CGameModelInstance::kChannelCount));
  for (int i = 0; i < channels; ++i) {
    CBlendChannel& channel = m_modelInstance.getChannel(i);
    if (!channel.m_newAnimation) continue;
    collected[i].nAnimation = channel.m_animation;
    collected[i].fFrame = channel.m_frame;
    collected[i].bChanged = 1;
    // Clearing the flag makes each start count once; left set, the same animation would be
    // collected again every frame.
    channel.m_newAnimation = false;
  }
  // The frame number is not compared. A restart of the same animation still shows, because
  // onSyncFrameEnd has cleared bChanged in between: a stored 5 with flag 0 differs from a
  // collected 5 with flag 1.
  bool bDiffers = false;
  for (int i = 0; i < CGameModelInstance::kChannelCount; ++i)
    bDiffers |= collected[i].nAnimation != modelNetData[i].nAnimation || collected[i].bChanged != modelNetData[i].bChanged;
  if (bDiffers) {
    // The byte count comes from modelNetData, so both arrays need the same length and the record
    // must remain plain data.
    std::memcpy(modelNetData, collected, sizeof(modelNetData));
    if (gModelNetDataIndex >= 0) setPropertyChanged(gModelNetDataIndex);
  }
  // movementRequestNet is the copy last reported, so an unchanged request marks nothing.
  if (m_vecMoveRequest != movementRequestNet) {
    movementRequestNet = m_vecMoveRequest;
    if (gMovementRequestIndex >= 0) setPropertyChanged(gMovementRequestIndex);
  }
  // The base class runs last, after the character's own properties have been refreshed and marked.
  CCharacterBase::onSyncFrameBegin(time);
}

void CCharacter::onSyncFrameEnd() {
  if (!anyModelRecordChanged(*this)) return;
  // The flags last for one sync frame. Ending it without a clear would keep shouldUpdate true and
  // send the same animation starts again.
  for (SModelNetRecord& record : modelNetData) record.bChanged = 0;
  if (gModelNetDataIndex >= 0) setPropertyChanged(gModelNetDataIndex);
}

// ---- Model net data ----------------------------------------------------------------------------

int CCharacter_modelNetData_pack(CEntity* entity, CSynchronizedProperty*, void* buffer) {
  CCharacter* character = netCharacter(entity);
  if (!character) return 0;
  // One bit a channel, so 16 bits set the upper limit for kChannelCount.
  uint16_t mask = 0;
  for (int i = 0; i < CGameModelInstance::kChannelCount; ++i)
    if (character->modelNetData[i].bChanged) mask = static_cast<uint16_t>(mask | (1u << i));
  CNetPacker out(buffer);
  // The mask goes first because the reader needs it to know which records follow. With channels 0
  // and 2 changed it is 5, and the payload is 2 + 2 * 4 = 10 bytes.
  out.put16(mask);
  for (const CCharacter::SModelNetRecord& record : character->modelNetData) {
    if (!record.bChanged) continue;
    out.put16(static_cast<uint16_t>(record.nAnimation));
    // The fraction is dropped, so frame 12.9 travels as 12. Going through a signed integer keeps a
    // negative frame defined, since converting a negative float straight to an unsigned type is
    // not.
    out.put16(static_cast<uint16_t>(static_cast<int32_t>(record.fFrame)));
  }
  return out.size();
}

int CCharacter_modelNetData_unpack(CEntity*, CSynchronizedProperty*, const void* source, void* destination) {
  CCharacter::SModelNetRecord* records = static_cast<CCharacter::SModelNetRecord*>(destination);
  CNetUnpacker in(source);
  const uint16_t mask = in.get16();
  for (int i = 0; i < CGameModelInstance::kChannelCount; ++i) {
    // Reset before the mask is tested, so that recv does not play an animation left in the
    // destination by earlier data.
    records[i] = CCharacter::SModelNetRecord();
    if (!(mask & (1u << i))) continue;
    records[i].nAnimation = in.get16();
    records[i].fFrame = static_cast<float>(in.get16());
    records[i].bChanged = 1;
  }
  // The size follows from the mask, and it equals what pack returned for the same payload.
  return in.size();
}

// Nothing to record here: the changed flags decide what is sent, and onSyncFrameEnd clears them.
void CCharacter_modelNetData_send(CEntity*, CSynchronizedProperty*, void*, SNetViewerInfo*) {}

void CCharacter_modelNetData_recv(CEntity* entity, CSynchronizedProperty*, void* data, bool) {
  CCharacter* character = netCharacter(entity);
  if (!character || !data) return;
  const CCharacter::SModelNetRecord* records = static_cast<const CCharacter::SModelNetRecord*>(data);
  for (int i = 0; i < CGameModelInstance::kChannelCount; ++i)
    if (records[i].bChanged)
      character->m_modelInstance.bAnimation_PlayByIndex(records[i].nAnimation, i, true, -1.0f, records[i].fFrame);
}

void* CCharacter_modelNetData_interp(CEntity* entity, CSynchronizedProperty*, float dt) {
  CCharacter* character = netCharacter(entity);
  if (!character) return nullptr;
  // Animations play on locally between updates, but only once the model has a skeleton to advance.
  if (character->m_modelInstance.getSkeletonPtr()) character->m_modelInstance.advance(dt);
  // The motion taken out of the animation is dropped, because the received position and
  // orientation move this character. Keeping it would add a second source of movement.
  character->m_modelInstance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
  character->m_modelInstance.m_canceledRotation.identity();
  return nullptr;
}

bool CCharacter_modelNetData_shouldUpdate(CEntity* entity, CSynchronizedProperty*, float, SNetViewerInfo*, float, int) {
  CCharacter* character = netCharacter(entity);
  return character && anyModelRecordChanged(*character);
}

// ---- Position ----------------------------------------------------------------------------------

SNetPositionStep reckonNetPosition(const CCharacter::CNetVar_PositionData& received, const CVector& position,
                                   float timeSinceReceipt, float dt, float gain) {
  SNetPositionStep step;
  step.teleport = CVector(0.0f, 0.0f, 0.0f);
  // With a received x of 10, a velocity of 6 and 0.5 seconds since receipt, the target is 13. A
  // character at 12 has an error of 1, and with a gain of 0.1 and dt of 1/30 it moves 0.2 + 0.1 =
  // 0.3.
  CVector error = received.position + received.velocity * timeSinceReceipt - position;
  if (error.lengthSq() > kNetTeleportDistanceSq) {
    step.teleport = error;
    // The jump covers the whole error, so it must not be eased in as well; the displacement keeps
    // only the velocity's share.
    error = CVector(0.0f, 0.0f, 0.0f);
  }
  step.disp = received.velocity * dt + error * gain;
  return step;
}

float netPositionGain(bool bMainCharacter, const CVector& receivedVelocity) {
  // For the main character a speed of 10 gives 0.25, and the cap of 0.5 is reached at about 14.1.
  // At a received speed of zero the gain is zero too, so an error within the teleport distance is
  // left alone.
  return bMainCharacter ? std::fmin(0.0025f * receivedVelocity.lengthSq(), 0.5f) : 0.1f;
}

int CCharacter_PositionData_pack(CEntity* entity, CSynchronizedProperty*, void* buffer) {
  CCharacter* character = netCharacter(entity);
  if (!character) return 0;
  const CCharacter::CNetVar_PositionData& data = character->PositionData.getData();
  CNetPacker out(buffer);
  // The order of position and then velocity must match the loop in unpack, as nothing in the
  // payload marks the fields. A half float has 11 significant bits, so a coordinate between 512
  // and 1024 travels in steps of 0.5.
  for (const CVector* v : {&data.position, &data.velocity}) {
    out.putHalf(v->x);
    out.putHalf(v->y);
    out.putHalf(v->z);
  }
  return out.size();
}

int CCharacter_PositionData_unpack(CEntity*, CSynchronizedProperty*, const void* source, void* destination) {
  CCharacter::CNetVar_PositionData* data = static_cast<CCharacter::CNetVar_PositionData*>(destination);
  CNetUnpacker in(source);
  for (CVector* v : {&data->position, &data->velocity}) {
    v->x = in.getHalf();
    v->y = in.getHalf();
    v->z = in.getHalf();
  }
  return in.size();
}

void CCharacter_PositionData_send(CEntity* entity, CSynchronizedProperty*, void* data, SNetViewerInfo* viewer) {
  CCharacter* character = netCharacter(entity);
  if (!character) return;
  // Restarts this viewer's clock, from which shouldUpdate reckons the sent state onwards. A viewer
  // outside the table has no clock, but the sent state is still stored.
  if (float* timer = netViewerTimer(character->m_afNetPositionTimer, viewer)) *timer = 0.0f;
  character->m_oLastSentPosition =
      data ? *static_cast<const CCharacter::CNetVar_PositionData*>(data) : character->PositionData;
}

void CCharacter_PositionData_recv(CEntity* entity, CSynchronizedProperty*, void* data, bool) {
  CCharacter* character = netCharacter(entity);
  if (!character || !data) return;
  character->PositionData = *static_cast<const CCharacter::CNetVar_PositionData*>(data);
  // Clears the displacement still pending, so that movement now comes from the steps interp makes
  // towards the new data.
  character->m_vecWorldDisp = CVector(0.0f, 0.0f, 0.0f);
  // Slot 0 now counts the time since receipt, which reckonNetPosition multiplies by the received
  // velocity.
  character->m_afNetPositionTimer[0] = 0.0f;
}

void* CCharacter_PositionData_interp(CEntity* entity, CSynchronizedProperty*, float dt) {
  CCharacter* character = netCharacter(entity);
  if (!character) return nullptr;
  float& timer = character->m_afNetPositionTimer[0];
  // Advanced before reckoning, so the target already includes the frame being simulated.
  timer += dt;
  const CCharacter::CNetVar_PositionData& received = character->PositionData;
  const bool bMain = dynamic_cast<CMainCharacter*>(character) != nullptr;
  SNetPositionStep step = reckonNetPosition(received, character->getWorldPosition(), timer, dt,
                                            netPositionGain(bMain, received.velocity));
  // The teleport vector is exactly zero unless the error passed the limit, so this test needs no
  // tolerance.
  if (step.teleport.lengthSq() > 0.0f) {
    CXForm transform;
    // The jump changes the position only; the present orientation is kept, as turning belongs to
    // the orientation property.
    transform.setupLocalToParent(character->getWorldPosition() + step.teleport, character->getOrientation());
    character->teleport(transform);
  }
  // Also runs after a teleport, to carry the frame's share of the received velocity.
  character->updateBodyForDisp(step.disp, kNetStep);
  return nullptr;
}

bool CCharacter_PositionData_shouldUpdate(CEntity* entity, CSynchronizedProperty*, float dt, SNetViewerInfo* viewer,
                                          float, int) {
  CCharacter* character = netCharacter(entity);
  // The viewer's timer advances only on calls that get past this check and the one for a missing
  // timer.
  if (!character || !character->needPosUpdate()) return false;
  float* timer = netViewerTimer(character->m_afNetPositionTimer, viewer);
  if (!timer) return false;
  *timer += dt;
  // Samples into a local, so the character's PositionData is not touched by the comparison.
  CCharacter::CNetVar_PositionData now;
  now.update(character);
  const CCharacter::CNetVar_PositionData& last = character->m_oLastSentPosition;
  // Compares where the last sent position and velocity would have led by now with where the
  // character really is.
  return NetUtils::shouldUpdatePos(last.position, last.velocity, *timer, now.position, now.velocity,
                                   kNetPositionStaticErrorSq, kNetPositionMovingErrorSq);
}

// ---- Orientation -------------------------------------------------------------------------------

int CCharacter_OrientData_pack(CEntity* entity, CSynchronizedProperty*, void* buffer) {
  CCharacter* character = netCharacter(entity);
  if (!character) return 0;
  const CCharacter::CNetVar_OrientData& data = character->OrientData.getData();
  // Wrapping keeps each angle within pi, so it is at most 3141 thousandths and fits 16 bits.
  const float values[6] = {wrapPi(data.angles.x), wrapPi(data.angles.y), wrapPi(data.angles.z),
                           data.angularVelocity.x, data.angularVelocity.y, data.angularVelocity.z};
  // Values under a thousandth are left out and read back as zero. A character at rest facing
  // heading 0 thus costs one byte, and the full set costs 13. A NaN fails the comparison too and
  // is left out.
  uint8_t mask = 0;
  for (int i = 0; i < 6; ++i)
    if (std::fabs(values[i]) >= kNetOrientUnit) mask = static_cast<uint8_t>(mask | (1u << i));
  CNetPacker out(buffer);
  out.put8(mask);
  for (int i = 0; i < 6; ++i) {
    if (!(mask & (1u << i))) continue;
    // Angular velocities beyond +-32.767 radians a second are held at the limit.
    const float units = std::fmax(-32768.0f, std::fmin(32767.0f, std::trunc(values[i] * kNetOrientPerUnit)));
    // The signed step keeps the two's complement bits: -1.5708 becomes -1570 and travels as 63966.
    out.put16(static_cast<uint16_t>(static_cast<int16_t>(units)));
  }
  return out.size();
}

int CCharacter_OrientData_unpack(CEntity*, CSynchronizedProperty*, const void* source, void* destination) {
  CCharacter::CNetVar_OrientData* data = static_cast<CCharacter::CNetVar_OrientData*>(destination);
  CNetUnpacker in(source);
  const uint8_t mask = in.get8();
  // Starts at zero, because a clear mask bit means the value was too small to send.
  float values[6] = {};
  // The cast to int16_t brings the sign back: 63966 becomes -1570 and then -1.57. Without it,
  // negative angles would come out as large positive ones.
  for (int i = 0; i < 6; ++i)
    if (mask & (1u << i)) values[i] = static_cast<float>(static_cast<int16_t>(in.get16())) * kNetOrientUnit;
  data->angles = CVector(values[0], values[1], values[2]);
  data->angularVelocity = CVector(values[3], values[4], values[5]);
  return in.size();
}

void CCharacter_OrientData_send(CEntity* entity, CSynchronizedProperty*, void* data, SNetViewerInfo* viewer) {
  CCharacter* character = netCharacter(entity);
  if (!character) return;
  // The orientation has timers of its own, so sending it does not disturb the position's
  // reckoning.
  if (float* timer = netViewerTimer(character->m_afNetOrientTimer, viewer)) *timer = 0.0f;
  character->m_oLastSentOrient = data ? *static_cast<const CCharacter::CNetVar_OrientData*>(data) : character->OrientData;
}

void CCharacter_OrientData_recv(CEntity* entity, CSynchronizedProperty*, void* data, bool) {
  CCharacter* character = netCharacter(entity);
  if (!character || !data) return;
  character->OrientData = *static_cast<const CCharacter::CNetVar_OrientData*>(data);
  // Restarts the time since receipt that interp reckons the received spin with.
  character->m_afNetOrientTimer[0] = 0.0f;
}

void* CCharacter_OrientData_interp(CEntity* entity, CSynchronizedProperty*, float dt) {
  CCharacter* character = netCharacter(entity);
  if (!character) return nullptr;
  float& timer = character->m_afNetOrientTimer[0];
  const CCharacter::CNetVar_OrientData& received = character->OrientData;
  const CQuat target = NetUtils::calcOrientDR(netQuat(received.angles), received.angularVelocity, timer - kNetStep);
  const CEulerAngles& now = character->getOrientation();
  const CQuat current = euler2quat_L2P(now);
  // The way from here to the reckoned orientation, a tenth of it a frame, on top of one
  // frame of the received spin.
  CQuat rotation = quatPow(conjugate(current) * target, kNetRotationGain) * netSpin(received.angularVelocity, dt);
  // The turn goes through the body instead of being written to the orientation, just as the
  // position step does.
  character->updateBodyForRotation(rotation, kNetStep);
  timer += dt;
  return nullptr;
}

bool CCharacter_OrientData_shouldUpdate(CEntity* entity, CSynchronizedProperty*, float dt, SNetViewerInfo* viewer,
                                        float, int) {
  CCharacter* character = netCharacter(entity);
  // As with the position, the timer stands still while no update is needed.
  if (!character || !character->needOrientUpdate()) return false;
  float* timer = netViewerTimer(character->m_afNetOrientTimer, viewer);
  if (!timer) return false;
  *timer += dt;
  CCharacter::CNetVar_OrientData now;
  now.update(character);
  const CCharacter::CNetVar_OrientData& last = character->m_oLastSentOrient;
  // Rebuilds what a receiver would reckon from the last sent angles and spin after the time on
  // this viewer's timer.
  const CQuat reckoned = NetUtils::calcOrientDR(netQuat(last.angles), last.angularVelocity, *timer);
  // The conjugate product is the turn left between the reckoned and the real orientation, and is
  // the identity when they agree. The smaller of the old and new spins goes along with it, so a
  // spin that has just started or stopped counts as slow.
  return NetUtils::shouldUpdateRot(conjugate(reckoned) * netQuat(now.angles), kNetOrientMovingErrorSq,
                                   kNetOrientStaticErrorSq, minSq(last.angularVelocity, now.angularVelocity));
}

// ---- Movement request --------------------------------------------------------------------------

void CCharacter_movementRequest_recv(CEntity* entity, CSynchronizedProperty*, void* data, bool) {
  CCharacter* character = netCharacter(entity);
  if (!character || !data) return;
  // Copies the bytes, so data need not be aligned for floats. The three floats match the 12 bytes
  // the property was registered with.
  float values[3];
  std::memcpy(values, data, sizeof(values));
  character->m_vecMoveRequest = CVector(values[0], values[1], values[2]);
}
