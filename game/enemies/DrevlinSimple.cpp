/*
 * Builds a harmless AI character out of ready-made parts. The constructor picks model, state
 * machine, brain and a small animation table, and the hurt hook later cancels what a hit would do.
 * initClass registers the class and its tuning page, CreateFunc makes the instances, and setup
 * adjusts one flag once the parent's set-up has succeeded.
 */
#include "game/enemies/DrevlinSimple.h"

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/enemies/Drevlin.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

int CDrevlinSimple::fileVersion = 1;
SAICharacterTweaks CDrevlinSimple::sGVar_oTweaks;
const char* const CDrevlinSimple::kBrainName = "DrevlinSimple";

const CGameModelInstance::SAnimationLookup CDrevlinSimple::s_aoAnimationLookup[] = {
    {16, "run_forward_01"},
    {38, "idle_enrage_01"},
    {77, "idle_combat_01"},
    {87, "idle_combat_01"},
};
const int CDrevlinSimple::kAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// A failed allocation of the object gives null instead of an exception, so the caller has to test
// the result.
CEntity* CDrevlinSimple::CreateFunc() { return new (std::nothrow) CDrevlinSimple; }

CEntityClassType& CDrevlinSimple::registryEntry() {
  static CEntityClassType type("CDrevlinSimple", &CDrevlinSimple::CreateFunc, &fileVersion, 1,
                               &CAICharacter::registryEntry(), sizeof(CDrevlinSimple), nullptr);
  return type;
}

void CDrevlinSimple::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CDrevlinSimple", "CAICharacter", -1);
  vSetUpTweakValues_AICharacter("Enemy_DrevlinSimple", sGVar_oTweaks);
}

CDrevlinSimple::CDrevlinSimple() {
  m_nBrainSlotAtSetup = kBrainActive;
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(CDrevlin::kModelName);
  vBrainSpawn(this, kBrainActive, kBrainName);
  m_eAwarenessTweakPage = -1;
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = kAnimationLookupCount;
}

int CDrevlinSimple::getMemorySizeInBytes() {
  // The parent's answer already covers a CAICharacter, so just the bytes this class adds go on
  // top.
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CDrevlinSimple) - sizeof(CAICharacter));
}

void CDrevlinSimple::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

bool CDrevlinSimple::setup(String& error, CStrList& warnings) {
  if (!CAICharacter::setup(error, warnings)) return false;
  // Follows the parent's set-up so that the flag ends false whatever was done to it there.
  vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, false);
  return true;
}

void CDrevlinSimple::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                       const SDamageInfo& /*damage*/, bool /*bLast*/) {
  // All four are references, so a hit that came in with 50 damage leaves with 0, no type, no event
  // and no notification.
  fDamage = 0.0f;
  eType = eDamageNone;
  eEvent = kNoEvent;
  bNotify = false;
}
