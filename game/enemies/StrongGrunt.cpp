// The strong grunt: the basic soldier re-armed and re-dressed, tuned on his own page.
#include "game/enemies/StrongGrunt.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Makes a variant of the CDirerEreduze soldier by overriding little: its own registry entry and
// tweak page, its own weapon names handed to the shared soldier arming, and one fixed look.
// initClass ties the class to its parent twice, through the parent's registry entry and by name
// for the scripts.
int CStrongGrunt::fileVersion = 1;
SAICharacterTweaks CStrongGrunt::sGVar_oTweaks;

namespace {

const char kStrongMaterialMelee[] = "characters\\enemies\\Direrereduze\\Grunt\\melee";
const char kStrongMaterialDesert[] = "characters\\enemies\\Direrereduze\\Grunt\\desert";

}  // namespace

CEntity* CStrongGrunt::CreateFunc() { return new (std::nothrow) CStrongGrunt; }

CEntityClassType& CStrongGrunt::registryEntry() {
  static CEntityClassType type("CStrongGrunt", &CStrongGrunt::CreateFunc, &fileVersion, 1,
                               &CDirerEreduze::registryEntry(), sizeof(CStrongGrunt), nullptr);
  return type;
}

void CStrongGrunt::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CStrongGrunt", "CDirerEreduze", -1);
  vSetUpTweakValues_AICharacter("Enemy_StrongGrunt", sGVar_oTweaks);
}

CStrongGrunt::~CStrongGrunt() {}

// Calls CAICharacter directly, so an override in the direct parent would be passed over.
void CStrongGrunt::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

void CStrongGrunt::vWeaponSetup() { vWeaponSetup_Soldier("CMeleeStrongGrunt", "CMeleeStrongEnraged"); }

// The parent's version is not called, so the part switches, the material swap and the animation
// table all have to be set here.
void CStrongGrunt::vWeaponAdded() {
  CGameModelInstance::vPart_Enable(&m_modelInstance, "part_green", true);
  CGameModelInstance::vPart_Enable(&m_modelInstance, "part_yellow", false);
  CGameModelInstance::vMaterial_Swap(&m_modelInstance, kStrongMaterialMelee, kStrongMaterialDesert);
  vUseWeaponAnimationLookupArray();
}
