/*
 * Gives a bone-simulation actor its model from a character info file, looked up in setup around
 * the base class's own set-up, and registers the class with the file name as a property.
 */
#include "game/actors/BoneSimActor.h"

#include "anim/CharacterInfo.h"
#include "anim/CharacterInfoManager.h"
#include "entity/EntityClassType.h"
#include "game/actors/CharacterInfoVariant.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

int CBoneSimActor::fileVersion = 4;
const char* const CBoneSimActor::kRandomVariantName = "Random";

CEntityClassType& CBoneSimActor::registryEntry() {
  static CEntityClassType type("CBoneSimActor", &CBoneSimActor::CreateFunc, &fileVersion, 4,
                               &CBoneSimActorBase::registryEntry(), sizeof(CBoneSimActor), nullptr);
  return type;
}

CEntity* CBoneSimActor::CreateFunc() { return new (std::nothrow) CBoneSimActor; }

void CBoneSimActor::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry))
    type.add(CEntityProperty::kTypeString, "Character info file", "charInfoFilename",
             ENTITY_MEMBER_OFFSET(CBoneSimActor, charInfoFilename), true, 4);
  OstrelVirtualMachine::exportClass("CBoneSimActor", "CBoneSimActorBase", sizeof(CBoneSimActor));
}

CBoneSimActor::CBoneSimActor() { m_variantName = kRandomVariantName; }

CBoneSimActor::~CBoneSimActor() {}

bool CBoneSimActor::setup(String& error, CStrList& warnings) {
  // Cleared first so that a repeated set-up with an empty file name does not keep the previous
  // variant.
  m_poCharInfo = nullptr;
  m_poVariant = nullptr;
  if (charInfoFilename[0] != 0) {
    if (!bSetupCharacterInfoVariant(charInfoFilename, m_variantName, &m_poCharInfo, &m_poVariant, error, warnings))
      return false;
    // The model name must be in place before the base's set-up runs.
    modelInstance.setModelName(m_poVariant->getModelName());
  }
  if (!CBoneSimActorBase::setup(error, warnings)) return false;
  // The variant is applied last, to the model instance the base has set up; without a variant
  // there is nothing to apply and the result is true.
  return !m_poVariant || m_poCharInfo->setupVariantModelInstance(m_poVariant, &modelInstance, error);
}
