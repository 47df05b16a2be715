// The scripted character: no brains, no awareness, no animation table of its own, and out
// of every fight.
#include "game/enemies/ScriptedCharacter.h"

#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Strips an AI character down to one that takes no part in fights. The constructor picks a plain
// state machine and sets fields that the base's set-up goes by, and setup then removes the combat
// flags once the base has succeeded.
int CScriptedCharacter::fileVersion = 1;
SAICharacterTweaks CScriptedCharacter::sGVar_oTweaks;
const char* const CScriptedCharacter::kDefaultCharacterInfo = "Ardenmoor.cit";

CEntity* CScriptedCharacter::CreateFunc() { return new (std::nothrow) CScriptedCharacter; }

CEntityClassType& CScriptedCharacter::registryEntry() {
  static CEntityClassType type("CScriptedCharacter", &CScriptedCharacter::CreateFunc, &fileVersion, 1,
                               &CAICharacter::registryEntry(), sizeof(CScriptedCharacter), nullptr);
  return type;
}

void CScriptedCharacter::initClass(CEntityClassTypeRegistry* registry) {
  // The script export and the tweak page follow whatever registerClass returns.
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CScriptedCharacter", "CAICharacter", -1);
  // Tied to this class's own static values, so tuning them leaves other classes' tweaks alone.
  vSetUpTweakValues_AICharacter("ScriptedCharacter", sGVar_oTweaks);
}

CScriptedCharacter::CScriptedCharacter() {
  m_poSM = new SM_Character;
  charInfoFilename = kDefaultCharacterInfo;
  // No awareness is made at set-up, and no animation is played by it.
  m_eAwarenessTweakPage = -1;
  m_eInitialAnimation = -1;
}

CScriptedCharacter::~CScriptedCharacter() {}

int CScriptedCharacter::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CScriptedCharacter) - sizeof(CAICharacter));
}

void CScriptedCharacter::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

bool CScriptedCharacter::setup(String& error, CStrList& warnings) {
  if (!CAICharacter::setup(error, warnings)) return false;
  // Cleared after the base's set-up, so that flags set there do not survive. The false applies to
  // all three flags in the mask at once.
  vSetGameActorFlag(c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero | c_mGameActorFlag_ShieldTarget, false);
  return true;
}
