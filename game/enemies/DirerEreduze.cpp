// The basic soldier: the enemy class pattern (class type, page, brains), his fists refilled
// every frame, and his armband and material telling a gunman from a brawler.
#include "game/enemies/DirerEreduze.h"

#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/weapons/WeaponBase.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Makes the basic soldier from CGrunt: the constructor attaches machine, model and three brains,
// and setup adds his behaviour flags once the AI character's set-up has succeeded. The weapon
// methods hand on to CGrunt's soldier helpers. Adding a weapon selects the animation table and,
// until the first frame has run, also dresses him as gunman or brawler.
int CDirerEreduze::fileVersion = 1;
SAICharacterTweaks CDirerEreduze::sGVar_oTweaks;
const char* const CDirerEreduze::kModelName = "characters\\enemies\\Direrereduze\\Grunt\\grunt.dfm";

namespace {

const char kMaterialMelee[] = "characters\\enemies\\Direrereduze\\Grunt\\melee";
const char kMaterialRanged[] = "characters\\enemies\\Direrereduze\\Grunt\\ranged";

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CDirerEreduze::CreateFunc() { return new (std::nothrow) CDirerEreduze; }

// Built on the first call, which also builds CGrunt's entry, so the parent exists before the child
// refers to it.
CEntityClassType& CDirerEreduze::registryEntry() {
  static CEntityClassType type("CDirerEreduze", &CDirerEreduze::CreateFunc, &fileVersion, 1, &CGrunt::registryEntry(),
                               sizeof(CDirerEreduze), nullptr);
  return type;
}

void CDirerEreduze::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CDirerEreduze", "CGrunt", -1);
  vSetUpTweakValues_AICharacter("Enemy_DirerEreduze", sGVar_oTweaks);
}

// ---- Construction ----------------------------------------------------------------------------------

CDirerEreduze::CDirerEreduze() {
  // Names the slot used at set-up; the Passive brain is spawned into that same slot below.
  m_nBrainSlotAtSetup = kBrainPassive;
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(kModelName);
  vBrainSpawn(this, kBrainPassive, "Passive");
  vBrainSpawn(this, kBrainAlert, "Alert");
  vBrainSpawn(this, kBrainActive, "Active");
}

CDirerEreduze::~CDirerEreduze() {}

int CDirerEreduze::getMemorySizeInBytes() {
  // The difference of the sizes takes in CGrunt's fields too, which is why the sum starts from
  // CAICharacter.
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CDirerEreduze) - sizeof(CAICharacter));
}

void CDirerEreduze::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

bool CDirerEreduze::setup(String& error, CStrList& warnings) {
  // A failed set-up returns before the flags are added, unlike the commander's.
  if (!CAICharacter::setup(error, warnings)) return false;
  m_mBehaviour |= kBehaviourDisarmable | kBehaviourEnrageable;
  return true;
}

// ---- Weapons -------------------------------------------------------------------------------------------

void CDirerEreduze::vWeaponSetup() { vWeaponSetup_Soldier("CMeleeDirerEreduze", "CMeleeEnraged"); }

void CDirerEreduze::vWeaponAdded() {
  vUseWeaponAnimationLookupArray();
  // Once he has had a frame his look is fixed, so a gun picked up or lost later changes his
  // animations but not his armband or material.
  if (m_bProcessed) return;
  const bool bGunman = bHasWeapon_Shoot();
  // One of the two parts is shown and the other hidden, so calls before the first frame can
  // reverse each other, as when fists come first and a gun after.
  CGameModelInstance::vPart_Enable(&m_modelInstance, "part_green", bGunman);
  CGameModelInstance::vPart_Enable(&m_modelInstance, "part_yellow", !bGunman);
  // The two material names change places with the choice: melee then ranged for a gunman, ranged
  // then melee for a brawler.
  CGameModelInstance::vMaterial_Swap(&m_modelInstance, bGunman ? kMaterialMelee : kMaterialRanged,
                                     bGunman ? kMaterialRanged : kMaterialMelee);
}

bool CDirerEreduze::bWeaponDrop(int nSlot, CVector vecVelocity) { return bWeaponDrop_Soldier(nSlot, vecVelocity); }
