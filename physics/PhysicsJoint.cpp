/*
 * Makes joint descriptions available to level scripts and runs the native calls scripts make on
 * them. The two initClass functions register the enumeration, the struct's member offsets and its
 * natives with the script machine. After that each native gets one argument block, reads its words
 * by byte offset, resolves the object reference to a SJointData and changes that struct in place.
 * A bool result goes back through the first word of the same block.
 */
#include "physics/PhysicsJoint.h"

#include "core/String.h"
#include "core/math/XForm.h"
#include "entity/ActorBase.h"
#include "script/OstrelCast.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstring>

namespace {

const char* const kJointClassName = "SJointData";
const char* const kJointEnumName = "EPhysicsJointType";
const char* const kMissingTag = "Can't get tag position from actor.  Missing tag?";

uint32_t jointWordAt(const void* block, int offset) {
  uint32_t word = 0;
  std::memcpy(&word, static_cast<const char*>(block) + offset, 4);
  return word;
}

// The struct a script reference names, or null.
SJointData* jointDataAt(const void* block, int offset) {
  return static_cast<SJointData*>(
      OstrelVirtualMachine::resolveAddress(jointWordAt(block, offset), static_cast<int>(sizeof(SJointData))));
}

void jointReturnBool(void* block, bool bValue) {
  int32_t n = bValue ? 1 : 0;
  std::memcpy(block, &n, 4);
}

}  // namespace

// A name's place in the table is its exported value, so the table must follow the enum's order.
// The loop includes ePhysicsJointMax: eight names, values 0 to 7.
void PhysicsJointGlobals::initClass() {
  static const char* const aszNames[] = {"ePhysicsJointBasic", "ePhysicsJointUniversal", "ePhysicsJointBall",
                                         "ePhysicsJointHinge", "ePhysicsJointSlider",    "ePhysicsJointFixed",
                                         "ePhysicsJointHinge2", "ePhysicsJointMax"};
  OstrelVirtualMachine::exportEnum(kJointEnumName);
  for (int i = 0; i <= ePhysicsJointMax; i++) OstrelVirtualMachine::exportEnumValue(kJointEnumName, aszNames[i], i);
}

// Writes every field, so the storage need not be cleared beforehand.
void SJointData::setDefaults() {
  type = ePhysicsJointBasic;
  axis[0] = axis[1] = axis[2] = 0.0f;
  loStop = hiStop = 0.0f;
  stopERP = 0.8f;
  stopCFM = 0.2f;
  wPos[0] = wPos[1] = wPos[2] = 0.0f;
  actor = 0;
}

void SJointData::initClass() {
  OstrelVirtualMachine::exportClass(kJointClassName, nullptr, static_cast<int>(sizeof(SJointData)));
  OstrelVirtualMachine::exportNativeFunction(kJointClassName, "void constructor()", SJointData_constructor_proxy);
  OstrelVirtualMachine::exportNativeFunction(kJointClassName, "void destructor()", SJointData_destructor_proxy);
  OstrelVirtualMachine::exportNativeFunction(kJointClassName, "bool setPosFromTag(@CActor actor, string tagName)",
                                             SJointData_setPosFromTag_proxy);
  // Scripts reach the members through these offsets, for instance axis at 4, wPos at 32 and actor
  // at 44; each declared type must match the field it names.
  struct SMember {
    const char* szDeclaration;
    size_t nOffset;
  } const members[] = {
      {"EPhysicsJointType type", offsetof(SJointData, type)}, {"vector axis", offsetof(SJointData, axis)},
      {"float loStop", offsetof(SJointData, loStop)},         {"float hiStop", offsetof(SJointData, hiStop)},
      {"float stopERP", offsetof(SJointData, stopERP)},       {"float stopCFM", offsetof(SJointData, stopCFM)},
      {"vector wPos", offsetof(SJointData, wPos)},            {"@CActor actor", offsetof(SJointData, actor)},
  };
  for (const SMember& m : members)
    OstrelVirtualMachine::exportMemberVariable(kJointClassName, m.szDeclaration, static_cast<int>(m.nOffset));
}

// The block's first word is the object, as there is no result. A reference that does not resolve
// is ignored without a script error.
void SJointData_constructor_proxy(void* block) {
  if (SJointData* data = jointDataAt(block, 0)) data->setDefaults();
}

void SJointData_destructor_proxy(void*) {}

// Block layout: result at 0, object at 4, actor reference at 8, tag name at 12.
void SJointData_setPosFromTag_proxy(void* block) {
  SJointData* data = jointDataAt(block, 4);
  if (!data) {
    OstrelVirtualMachine::nativeFunctionException("SJointData::setPosFromTag - called on NULL object",
                                                  eProcessTickNativeError);
    return;
  }
  // Stored before the lookups, so the failure return below already carries false.
  jointReturnBool(block, false);
  // An entity that is not a CActorBase becomes null here and ends in the missing tag error.
  CActorBase* actor = dynamic_cast<CActorBase*>(findEntityByReference(jointWordAt(block, 8)));
  const char* szTag = OstrelVirtualMachine::getStringText(jointWordAt(block, 12));
  CXForm tagToBody;
  if (!actor || !szTag || !actor->getTagToBodyMatrix(szTag, &tagToBody)) {
    OstrelVirtualMachine::nativeFunctionException(kMissingTag, eProcessTickNativeError);
    return;
  }
  // Row 3 of the tag's matrix is its offset in the actor's frame; it is turned by the actor's
  // orientation and then moved by its position. The result is a snapshot and does not follow the
  // actor later.
  CVector translation(tagToBody.m[3][0], tagToBody.m[3][1], tagToBody.m[3][2]);
  CVector world = actor->getOrientationMatrix().xformB2I(translation) + actor->getWorldPosition();
  data->wPos[0] = world.x;
  data->wPos[1] = world.y;
  data->wPos[2] = world.z;
  jointReturnBool(block, true);
}
