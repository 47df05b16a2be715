/*
 * Ties the actor base's position and orientation to the network layer's property records, and
 * carries out remote calls on the local actor. initActorBaseNetworkProperties stores one set of
 * callbacks per property; the packing, unpacking and update callbacks then go through shared
 * helpers in the anonymous namespace. The interpolation callbacks move an actor only when a
 * history value exists. Remote call objects live inside the actor and find it again by subtracting
 * their own member offset. Their arguments must be packed before unpack_exec_local runs, because
 * it reads them back from the same buffer.
 */
#include "entity/ActorBaseNet.h"

#include "core/math/MathUtil.h"
#include "entity/ActorBase.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "entity/net/NetworkHistory.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"

#include <cstdint>
#include <cstring>

namespace {

// The three floats of the synchronized property in the entity (fatal for an index
// outside the class's list).
float* actorNetFloats(CEntity* entity, CSynchronizedProperty* property) {
  CEntityProperty* entityProperty = entity->getClassType()->getPropertyByIndex(property->getPropertyIndex());
  return static_cast<float*>(entityProperty->getAs_void(entity));
}

// Both properties are three consecutive floats, so one routine serves vectors and angles. The copy
// goes through memcpy because buffer is untyped and need not be aligned for uint16_t. A half float
// has 11 significant bits, so between 2048 and 4096 only even values survive the trip.
int actorNetPack(CEntity* entity, CSynchronizedProperty* property, void* buffer) {
  const float* values = actorNetFloats(entity, property);
  uint16_t halves[3];
  for (int i = 0; i < 3; ++i) halves[i] = floatToHalf(values[i]);
  std::memcpy(buffer, halves, sizeof halves);
  return 6;
}

// The 6 returned counts the bytes taken from source, not the 12 bytes written to destination,
// which must have room for three full floats.
int actorNetUnpack(const void* source, void* destination) {
  uint16_t halves[3];
  std::memcpy(halves, source, sizeof halves);
  float values[3];
  for (int i = 0; i < 3; ++i) values[i] = halfToFloat(halves[i]);
  std::memcpy(destination, values, sizeof values);
  return 6;
}

// Attached actors are refused here just as in the interpolation callbacks, so the two sides agree
// on which actors are handled.
bool actorNetShouldUpdate(CEntity* entity, bool bNeeded, int propertyIndex) {
  CActorBase* actor = dynamic_cast<CActorBase*>(entity);
  return actor && bNeeded && !actor->getAttachParent() && actor->isPropertyDirty(propertyIndex);
}

// The first viewer's current history value, or null: no history is kept without a
// transport.
const float* actorNetHistory(CEntity* entity) {
  CNetworkHistory* history = CSynchronizedProperty::getAs_networkHistory(entity);
  return history ? static_cast<const float*>(history->getCurrentHistory(0)) : nullptr;
}

}  // namespace

// The change is marked before the move. A negative property index skips the marking, but the actor
// is still moved.
void CActorBase::CNetVar_pos::setValue(CActorBase* actor, const CVector& value) {
  if (!actor) return;
  if (propertyIndex >= 0) actor->setPropertyChanged(propertyIndex);
  actor->setWorldPosition(value);
}

// Both empty functions must exist because initActorBaseNetworkProperties stores their addresses in
// the records.
void CActorBase_pos_send(CEntity*, CSynchronizedProperty*, void*, SNetViewerInfo*) {}
void CActorBase_orient_send(CEntity*, CSynchronizedProperty*, void*, SNetViewerInfo*) {}

void* CActorBase_pos_interp(CEntity* entity, CSynchronizedProperty* property, float time) {
  CActorBase* actor = dynamic_cast<CActorBase*>(entity);
  if (!actor || actor->getAttachParent() || !actor->needPosUpdate()) return nullptr;
  if (const float* value = actorNetHistory(entity)) {
    const CVector position(value[0], value[1], value[2]);
    // Only the position is passed; the null stands for the orientation, which
    // CActorBase_orient_interp applies separately.
    actor->setPos(&position, nullptr);
  }
  return nullptr;
}

void* CActorBase_orient_interp(CEntity* entity, CSynchronizedProperty* property, float time) {
  CActorBase* actor = dynamic_cast<CActorBase*>(entity);
  if (!actor || actor->getAttachParent() || !actor->needOrientUpdate()) return nullptr;
  if (const float* value = actorNetHistory(entity)) {
    // The three history floats are taken as pitch, heading and bank, in that order.
    const CEulerAngles angles(value[0], value[1], value[2]);
    actor->setPosEulerAngles(nullptr, &angles);
  }
  return nullptr;
}

int CVector_16BitPack(CEntity* entity, CSynchronizedProperty* property, void* buffer) {
  return actorNetPack(entity, property, buffer);
}

int CEulerAngles_16BitPack(CEntity* entity, CSynchronizedProperty* property, void* buffer) {
  return actorNetPack(entity, property, buffer);
}

int CVector_16BitUnpack(CEntity*, CSynchronizedProperty*, const void* source, void* destination) {
  return actorNetUnpack(source, destination);
}

int CEulerAngles_16BitUnpack(CEntity*, CSynchronizedProperty*, const void* source, void* destination) {
  return actorNetUnpack(source, destination);
}

bool CActorBase_pos_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float, SNetViewerInfo*, float,
                                 int) {
  CActorBase* actor = dynamic_cast<CActorBase*>(entity);
  // The null test must come first, since needPosUpdate is called on the cast result before the
  // helper does its own cast.
  return actor && actorNetShouldUpdate(entity, actor->needPosUpdate(), CActorBase::CNetVar_pos::propertyIndex);
}

bool CActorBase_orient_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float, SNetViewerInfo*, float,
                                    int) {
  CActorBase* actor = dynamic_cast<CActorBase*>(entity);
  return actor && actorNetShouldUpdate(entity, actor->needOrientUpdate(), CActorBase::CNetVar_orient::propertyIndex);
}

bool vector_generic_shouldUpdate(CEntity*, CSynchronizedProperty*, float, SNetViewerInfo*, float, int) {
  return false;
}

void initActorBaseNetworkProperties(CNetEntityClassType& list, CEntityClassType& type, const CEntityProperty* pos,
                                    const CEntityProperty* orient) {
  struct SProperty {
    const CEntityProperty* property;
    CSynchronizedProperty::SendFunction send;
    CSynchronizedProperty::InterpFunction interp;
    CSynchronizedProperty::PackFunction pack;
    CSynchronizedProperty::UnpackFunction unpack;
    CSynchronizedProperty::ReckoningFunction reckoning;
  };
  // The order matters: entry 0 goes to the list's record 0 and entry 1 to record 1, so position
  // comes first and orientation second.
  const SProperty properties[2] = {
      {pos, CActorBase_pos_send, CActorBase_pos_interp, CVector_16BitPack, CVector_16BitUnpack,
       CActorBase_pos_shouldUpdate},
      {orient, CActorBase_orient_send, CActorBase_orient_interp, CEulerAngles_16BitPack, CEulerAngles_16BitUnpack,
       CActorBase_orient_shouldUpdate},
  };
  list.setAssociatedClassType(&type);
  for (int i = 0; i < 2; ++i) {
    CSynchronizedProperty* record = list.getSynchronizedPropertyByIndex(i);
    // A record the list does not have is skipped, and the other one is still set up.
    if (!record) continue;
    record->init(properties[i].property, &type);
    record->setNetSendFunction(properties[i].send);
    record->setNetInterpFunction(properties[i].interp);
    record->setNetDataPackingFunction(properties[i].pack);
    record->setNetDataUnPackingFunction(properties[i].unpack);
    record->setNetReckoningFunction(properties[i].reckoning, 0.0f, -1);
    record->setReliable(false);
  }
}

// ---- Remote calls -----------------------------------------------------------------------------

namespace {

// The actor a remote call object is embedded in.
template <class Proxy>
CActorBase* actorNetCallOwner(Proxy* proxy, uintptr_t offset) {
  // The offset must be that of the very member the proxy is. For example, a proxy at 0x1040 whose
  // member offset is 0x40 belongs to the actor at 0x1000.
  return reinterpret_cast<CActorBase*>(reinterpret_cast<uintptr_t>(proxy) - offset);
}

}  // namespace

// Fills 12 bytes: the position in bytes 0 to 5 and the angles in bytes 6 to 11. Heading, for
// instance, is value 4 and starts at byte 8. unpack_exec_local relies on this same order.
void CActorBase::CRPC_net_warpToProxy::pack(const CVector& position, const CMatrix& rotation) {
  const CEulerAngles angles = rotation.extractPBH();
  const float values[6] = {position.x, position.y, position.z, angles.pitch, angles.heading, angles.bank};
  for (int i = 0; i < 6; ++i) {
    const uint16_t half = floatToHalf(values[i]);
    std::memcpy(m_aArguments + 2 * i, &half, 2);
  }
}

void CActorBase::CRPC_net_warpToProxy::unpack_exec_local() {
  CActorBase* actor = actorNetCallOwner(this, ENTITY_MEMBER_OFFSET(CActorBase, m_warpToProxy));
  float values[6];
  for (int i = 0; i < 6; ++i) {
    uint16_t half;
    std::memcpy(&half, m_aArguments + 2 * i, 2);
    values[i] = halfToFloat(half);
  }
  // Local role 0 ignores the call; every other role performs the warp.
  if (actor->getLocalRole() == 0) return;
  CMatrix rotation;
  rotation.genMatrix(CEulerAngles(values[3], values[4], values[5]));
  actor->warpTo(CVector(values[0], values[1], values[2]), rotation, false);
}

void CActorBase::CRPC_net_enableProxy::unpack_exec_local() {
  CActorBase* actor = actorNetCallOwner(this, ENTITY_MEMBER_OFFSET(CActorBase, m_enableProxy));
  if (actor->getLocalRole() == 1 && gGameBase)
    gGameBase->enableActor(reinterpret_cast<CActor*>(actor), m_aArguments[0] != 0);
}

// Passes the actor's current enabled state through the enable call. Packing comes first, as
// execution reads the argument buffer. Only local role 1 with a game object present reaches
// enableActor.
void CActorBase::sendJoinProgressUpdate() {
  if (m_nCreateStatus == kStateDeleted) return;
  m_enableProxy.pack(isEnabled());
  m_enableProxy.unpack_exec_local();
}

CEntity* CActorBase::createDynamic(CEntity* entityTemplate, char* error) {
  CEntity* copy = CEntity::createDynamic(entityTemplate, nullptr, 0);
  // The cast yields null both for a failed creation and for an entity that is not an actor; either
  // way copy is returned as it is, without the flag.
  if (CActorBase* actor = dynamic_cast<CActorBase*>(copy)) actor->m_actorFlags |= kFlagDynamic;
  return copy;
}
