/*
 * Helper functions shared by animated props, grouped by task and holding no state of their own.
 * The stream helpers write and read fields byte by byte, so saves don't depend on the machine's
 * byte order, and the float versions go through the integer ones. The part helpers work on a model
 * instance: they find parts by name, build a collision box per part and place it again when the
 * actor or its bones move. The material helpers exchange palette entries by name pattern, and the
 * last functions deal with collision queries and damage types.
 */
#include "game/props/PropSupport.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/String.h"
#include "entity/ActorBase.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/Path.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "render/Material.h"
#include "script/EventBase.h"
#include "script/EventCommand.h"

#include <cstdio>
#include <cstring>

namespace {

const int kPropEventNameSize = 512;
const int kPropQueryMelee = 2;
const int kPropQueryShot = 5;
const int kPropHitOnModel = 1;
// Room for 31 characters and the terminator; showPropParts matches its pattern against a name cut
// to that length.
const int kPropPartNameSize = 32;

}  // namespace

void propWriteInt32(COutStream& stream, int32_t value) {
  // Shifting an unsigned copy keeps negative values well defined. The lowest byte goes first: 258
  // is written as 2, 1, 0, 0.
  const uint32_t v = static_cast<uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  stream.write(bytes, 4);
}

void propWriteFloat(COutStream& stream, float value) {
  int32_t bits;
  // Copies the bit pattern without converting the number, so a float comes back exactly as it was
  // saved.
  std::memcpy(&bits, &value, 4);
  propWriteInt32(stream, bits);
}

void propWriteBool(COutStream& stream, bool value) {
  const unsigned char byte = value ? 1 : 0;
  stream.write(&byte, 1);
}

bool propReadInt32(CInStream& stream, int32_t& value) {
  unsigned char bytes[4];
  if (stream.read(bytes, 4) != 4) return false;
  // Each byte is widened to unsigned before its shift, because a byte of 128 or more shifted by 24
  // would not fit a signed int.
  value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

bool propReadFloat(CInStream& stream, float& value) {
  int32_t bits;
  if (!propReadInt32(stream, bits)) return false;
  std::memcpy(&value, &bits, 4);
  return true;
}

bool propReadBool(CInStream& stream, bool& value) {
  unsigned char byte;
  if (stream.read(&byte, 1) != 1) return false;
  // Any byte other than 0 counts as true, not just the 1 that propWriteBool writes.
  value = byte != 0;
  return true;
}

// Returns false so that a loader can report and leave in one statement.
bool propLoadFail(String& error, const char* className, const char* field) {
  error.printf("%s::loadState - error reading %s", className, field);
  return false;
}

void cleanPropEventName(CEventCommand& command) {
  char name[kPropEventNameSize];
  std::snprintf(name, sizeof name, "%s", static_cast<const char*>(command.getData()));
  trimSpace(name);
  size_t length = std::strlen(name);
  // Semicolons and white space may alternate at the end, so they are stripped together: "Open ; ;"
  // becomes "Open". A name of nothing but these ends up empty, which isPropEventValid rejects
  // while the command is unresolved.
  while (length > 0 && (name[length - 1] == ';' || name[length - 1] == ' ' || name[length - 1] == '\t' ||
                        name[length - 1] == '\r' || name[length - 1] == '\n'))
    name[--length] = '\0';
  trimSpace(name);
  command.setData(name);
}

bool isPropEventValid(const CEventCommand& command) {
  const int binding = command.getBinding();
  if (binding == CEventBase::eBindingUnresolved) return !command.getData().isEmpty();
  return binding == CEventBase::eBindingNative || binding == CEventBase::eBindingVM;
}

void propPartName(const CDeformableModelInstance& model, int part, char* out, int size) {
  const CDeformableModel* modelData = model.getModelPtr();
  if (!modelData || part < 0 || part >= modelData->getPartCount()) {
    out[0] = '\0';
    return;
  }
  // A name may fill its field with no terminator, so both the length search and the print are
  // bounded by the field size.
  const int field = SDeformableModelPart::kNameSize;
  const int length = static_cast<int>(strnlen(modelData->part(part)->m_name, field));
  std::snprintf(out, static_cast<size_t>(size), "%.*s", length, modelData->part(part)->m_name);
}

dxGeom* createPropPartGeom(CDeformableModelInstance& model, int part, CActor* actor, unsigned long category,
                           unsigned long collide) {
  if (!gPhysics || !gPhysics->m_poSpace) return nullptr;
  // The box's size is taken once, here. Later placement changes only position and rotation, so a
  // part whose bounds change size needs a new geom.
  const CBoundingBox3D box = model.getPartBoundingBox(part);
  const CVector size = box.max - box.min;
  dxGeom* geom = CreateBox(gPhysics->m_poSpace, size.x, size.y, size.z);
  if (!geom) return nullptr;
  GeomSetMaterial(geom, eGeomMaterialDefault);
  GeomSetCategoryBits(geom, category);
  GeomSetCollideBits(geom, collide);
  GeomSetActor(geom, actor);
  GeomSetNotifyContext(geom, actor);
  float rotation[12];
  matrixToBodyRotation(actor->getOrientationMatrix(), rotation);
  placePropPartGeom(geom, model, part, *actor, rotation);
  return geom;
}

void placePropPartGeom(dxGeom* geom, CDeformableModelInstance& model, int part, const CActor& actor,
                       const float* rotation) {
  const CBoundingBox3D box = model.getPartBoundingBox(part);
  // The midpoint of the box in model space, such as (1, 2, 3) for corners (0, 0, 0) and (2, 4, 6).
  // It is turned by the actor's orientation even when the rotation passed in is a bone's.
  const CVector local = (box.min + box.max) * 0.5f;
  const CVector centre = actor.getWorldPosition() + actor.getOrientationMatrix().xformB2I(local);
  GeomSetPosition(geom, centre.x, centre.y, centre.z);
  GeomSetRotation(geom, rotation);
}

namespace {

// The palette index of each material (the last one only with bLastOnly) that swapPropMaterials
// or swapLastPropMaterial replace, handed to the swap.
void swapMatchingMaterials(CDeformableModelInstance& model, const char* from, const char* to, bool bLastOnly) {
  CDeformableModel* modelData = model.getModelPtr();
  CMaterial** palette = model.getMaterialPalette();
  if (!modelData || !palette || !from || !to) return;
  char pattern[kMaxPath];
  // The backslash ties the match to the start of a path component, so "Lamp" finds
  // "Props\Lamp_Off" but not "Props\OldLamp".
  std::snprintf(pattern, sizeof pattern, "*\\%s*", from);
  const int count = modelData->getMaterialCount();
  // Runs backwards when only the last match is wanted, so the first hit is that one. With no
  // materials it starts at -1 and ends at once.
  for (int i = bLastOnly ? count - 1 : 0; bLastOnly ? i >= 0 : i < count; bLastOnly ? --i : ++i) {
    if (!palette[i] || !simplePatternMatch(pattern, palette[i]->name, false)) continue;
    char oldName[kMaxPath];
    // The old name is copied so that the swap isn't handed text belonging to the palette entry it
    // works on.
    std::snprintf(oldName, sizeof oldName, "%s", palette[i]->name);
    char directory[kMaxPath];
    splitFilename(oldName, nullptr, directory, nullptr, nullptr);
    char newName[kMaxPath];
    // The two pieces are joined with nothing between them, so the directory must keep its trailing
    // separator and the new name must be complete.
    std::snprintf(newName, sizeof newName, "%s%s", directory, to);
    model.swapMaterial(oldName, newName);
    if (bLastOnly) return;
  }
}

}  // namespace

void showPropParts(CDeformableModelInstance& model, const char* pattern, bool bShow) {
  const int count = model.getModelPtr() ? model.getPartCount() : 0;
  for (int i = 0; i < count; ++i) {
    char name[kPropPartNameSize];
    propPartName(model, i, name, sizeof name);
    // Parts that don't match keep their present status, so several calls can be combined.
    if (simplePatternMatch(pattern, name, false)) model.setPartStatus(i, bShow);
  }
}

void swapPropMaterials(CDeformableModelInstance& model, const char* from, const char* to) {
  swapMatchingMaterials(model, from, to, false);
}

void swapLastPropMaterial(CDeformableModelInstance& model, const char* from, const char* to) {
  swapMatchingMaterials(model, from, to, true);
}

void updatePropPartGeoms(dxGeom* const* geoms, int count, CDeformableModelInstance& model, const CActor& actor,
                         bool bBoneAlign) {
  float actorRotation[12];
  matrixToBodyRotation(actor.getOrientationMatrix(), actorRotation);
  const CDeformableModel* modelData = model.getModelPtr();
  for (int i = 0; i < count; ++i) {
    if (!geoms[i]) continue;
    // The value -1 stands for no usable bone: no model data, no alignment wanted or no skeleton.
    // It falls back to the actor's rotation below, as does a bone index outside the skeleton.
    const int bone = modelData && bBoneAlign && model.hasSkeleton() ? modelData->part(i)->m_bone : -1;
    if (bone < 0 || bone >= model.getBoneCount()) {
      placePropPartGeom(geoms[i], model, i, actor, actorRotation);
      continue;
    }
    CMatrix orientation;
    // Only the direction part of the bone's transform is used; the position still comes from the
    // part's box.
    model.getCanonicalToWorldTransform(bone, actor.getWorldPosition(), actor.getOrientationMatrix())
        .extractDirMatrix_L2P(orientation);
    float boneRotation[12];
    matrixToBodyRotation(orientation, boneRotation);
    placePropPartGeom(geoms[i], model, i, actor, boneRotation);
  }
}

bool collidePropModel(CActorBase& actor, CCollisionInfo& info, CDeformableModelInstance& model) {
  const bool bWeapon = info.m_nPurpose == kPropQueryMelee || info.m_nPurpose == kPropQueryShot;
  // The mark is set before the test, so it is in place while the model is being tested, and
  // cleared straight after, hit or miss, so it can't carry over to whatever the query tests next.
  if (bWeapon) info.m_context.m_nSurface = kPropHitOnModel;
  const bool bHit = actor.collideWithMySkeletalModel(info, model);
  info.m_context.m_nSurface = 0;
  if (bHit && bWeapon) info.getResult()->m_context.m_nSurface = kPropHitOnModel;
  return bHit;
}

// Each type has a bit of its own, so a mask can combine them: 5 accepts bullet (1) and explosion
// (4) but not fire (2). The 0 for other types matches no mask when the two are combined with a
// bitwise and.
unsigned int propDamageTriggerFlag(int damageType) {
  switch (damageType) {
    case eDamageBullet:
      return 1;
    case eDamageFire:
      return 2;
    case eDamageExplosion:
      return 4;
    case eDamageBlunt:
      return 8;
    case eDamageLaser:
      return 16;
    default:
      return 0;
  }
}
