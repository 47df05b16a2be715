// The advanced grunt: the rifle preset, his own table and voice, and the stomp explosion
// switched on.
#include "game/enemies/AdvancedGrunt.h"

#include "entity/EntityClassType.h"
#include "game/enemies/EnemyBrains.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Turns the shared soldier code into one enemy type by supplying static data and a few overrides.
// The constructor points inherited members at the file's animation and voice tables and spawns the
// brains, which setup checks before it lets the base setup run. initClass makes the class known to
// the entity registry, the script machine and the tweak values. Weapon setup and dropping go to
// the soldier helpers, and animation sets other than the two-handed one fall back to CGrunt.
int CAdvancedGrunt::fileVersion = 1;
SAICharacterTweaks CAdvancedGrunt::sGVar_oTweaks;
const char* const CAdvancedGrunt::kModelName =
    "characters\\enemies\\Direrereduze\\advanced_ranged\\advanced_ranged.dfm";

// Rows pair an animation id with a clip name. The ids have gaps and are not sorted (33 comes
// before 31, and id 11 sits at index 3), so a row's position says nothing about its id. Several
// ids may share a clip: 67 and 72 both name dmg_heavy_head_2hgun_01.
const CGameModelInstance::SAnimationLookup CAdvancedGrunt::s_aoAnimationLookup[] = {
    {0, "idle_combat_2hgun_01"}, {1, "alert_2hgun_01"}, {2, "alert_2hgun_02"}, {11, "dmg_melee_blocked_2hgun_01"},
    {16, "run_forward_2hgun_01"}, {18, "atk_counter_back_2hgun_01"}, {19, "atk_counter_front_2hgun_01"},
    {20, "atk_counter_front_2hgun_02"}, {21, "atk_counter_left_2hgun_01"}, {22, "atk_counter_right_2hgun_01"},
    {27, "idle_cower_2hgun_01"}, {29, "death_2hgun_01"}, {30, "death_electric_2hgun_01"},
    {32, "atk_counter_death"}, {33, "atk_counter_death_02"}, {31, "ground_idle_death"},
    {43, "trap_fall_start_01"}, {44, "trap_fall_idle_01"}, {45, "trap_fall_end_01"},
    {46, "atk_finisher_2hgun_01"}, {47, "atk_finisher_2hgun_02"}, {48, "atk_finisher_2hgun_03"},
    {49, "atk_finisher_2hgun_04"}, {50, "atk_finisher_2hgun_05"}, {51, "atk_finisher_2hgun_06"},
    {52, "atk_finisher_2hgun_07"}, {53, "atk_finisher_2hgun_08"}, {55, "getup_2hgun_01"},
    {61, "ground_idle_2hgun_01"}, {63, "ground_stomp_start_01"}, {64, "ground_stomp_loop_01"},
    {65, "ground_stomp_death_01"}, {67, "dmg_heavy_head_2hgun_01"}, {68, "dmg_heavy_left_2hgun_01"},
    {69, "dmg_heavy_right_2hgun_01"}, {70, "dmg_heavy_back_2hgun_01"}, {71, "dmg_heavy_body_2hgun_01"},
    {72, "dmg_heavy_head_2hgun_01"}, {73, "dmg_heavy_left_2hgun_01"}, {74, "dmg_heavy_right_2hgun_01"},
    {75, "dmg_heavy_back_2hgun_01"}, {76, "dmg_heavy_body_2hgun_01"}, {77, "idle_combat_2hgun_01"},
    {87, "idle_casual_01"}, {88, "dmg_knockdown_2hgun_01"}, {90, "atk_melee_2hgun_01"},
    {93, "occ_casual_2hgun_01"}, {94, "occ_casual_2hgun_02"}, {96, "run_forward_2hgun_01"},
    {98, "dev_shoot_2hgun_start"}, {99, "dev_shoot_2hgun"}, {100, "dev_shoot_2hgun_end"},
    {104, "walk_back_2hgun_01"}, {106, "walk_left_2hgun_01"}, {108, "walk_right_2hgun_01"},
    {110, "atk_surprise_2hgun_01"}, {113, "dmg_front_stunned_2hgun_01"}, {114, "idle_stunned_2hgun_01"},
    {117, "idle_occasional_2hgun_01"}, {125, "walk_forward_2hgun_01"}, {126, "ak_weaponize_AdvRanged_01"},
    {127, "ak_weaponize_grunt_01"}, {128, "idle_shouting_2hgun_01"},
};
// Derived from the array, so adding or removing a row needs no other edit.
const int CAdvancedGrunt::s_nAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// Not const, unlike the animation table. The constructor hands out a pointer to these rows, so a
// write through it shows up for every instance.
SVoiceOver CAdvancedGrunt::s_aoVoiceOver[] = {
    {eVoiceOver_Alert, "Advancer_Alert_Primary", 1.0f, HSound()},
    {eVoiceOver_AlertSecondary, "Advancer_Alert", 0.5f, HSound()},
    {eVoiceOver_Die, "Play_Direrereduze_Die", 1.0f, HSound()},
    {eVoiceOver_Hurt, "Play_DirerEreduze_Hurt", 1.0f, HSound()},
    {eVoiceOver_Stun, "Play_Direrereduze_Stun", 0.5f, HSound()},
    {eVoiceOver_Weaponize, "Play_Direrereduze_Weaponize", 1.0f, HSound()},
    {eVoiceOver_Melee, "Play_Direrereduze_Exert", 1.0f, HSound()},
};
const int CAdvancedGrunt::s_nVoiceOverCount = static_cast<int>(sizeof(s_aoVoiceOver) / sizeof(s_aoVoiceOver[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CAdvancedGrunt::CreateFunc() { return new (std::nothrow) CAdvancedGrunt; }

CEntityClassType& CAdvancedGrunt::registryEntry() {
  // Built on the first call, which calls CGrunt's registryEntry for the parent argument, so the
  // parent's entry exists first whatever order the classes register in.
  static CEntityClassType type("CAdvancedGrunt", &CAdvancedGrunt::CreateFunc, &fileVersion, 1,
                               &CGrunt::registryEntry(), sizeof(CAdvancedGrunt), nullptr);
  return type;
}

void CAdvancedGrunt::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  // The parent is given by name here and by entry in registryEntry; the two must agree.
  OstrelVirtualMachine::exportClass("CAdvancedGrunt", "CGrunt", -1);
  vSetUpTweakValues_AICharacter("Enemy_AdvancedGrunt", sGVar_oTweaks);
}

// ---- Construction ----------------------------------------------------------------------------------

CAdvancedGrunt::CAdvancedGrunt() {
  // The base constructors have already run, so the values assigned from here on replace any they
  // set.
  m_nBrainSlotAtSetup = kBrainPassive;
  m_poSM = new SM_Character;
  m_modelInstance.setModelName(kModelName);
  m_eWeaponPreset = eWeaponPreset_AdvancedRifle;
  // The list and the count of 3 must match those setup checks.
  vSpawnEnemyBrains(this, kSoldierBrains, 3);
  m_paoVoiceOverSource = s_aoVoiceOver;
  m_nVoiceOverSourceCount = s_nVoiceOverCount;
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = s_nAnimationLookupCount;
  m_bGroundStompEnabled = true;
}

CAdvancedGrunt::~CAdvancedGrunt() {}

int CAdvancedGrunt::getMemorySizeInBytes() {
  // The difference is taken from CAICharacter because its figure is the one extended, so members
  // added by CGrunt are counted too. Calling another base here means changing the subtracted size
  // with it.
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CAdvancedGrunt) - sizeof(CAICharacter));
}

void CAdvancedGrunt::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CAICharacter::createNetworkEntity(mode, owner);
}

bool CAdvancedGrunt::setup(String& error, CStrList& warnings) {
  // Comes first so that missing brains end setup with false before any base setup has run.
  if (!bEnemyBrainsLoaded(this, kSoldierBrains, 3, "CAdvancedGrunt", error)) return false;
  if (!CAICharacter::setup(error, warnings)) return false;
  // Or-ed in after the base setup succeeds, so behaviour bits already set are kept.
  m_mBehaviour |= kBehaviourDisarmable | kBehaviourEnrageable;
  return true;
}

// ---- Weapons and tables ------------------------------------------------------------------------------

void CAdvancedGrunt::vWeaponSetup() { vWeaponSetup_Soldier("CMeleeDirerEreduze", "CMeleeEnraged"); }

void CAdvancedGrunt::vWeaponAdded() { vUseWeaponAnimationLookupArray(); }

bool CAdvancedGrunt::bWeaponDrop(int nSlot, CVector vecVelocity) { return bWeaponDrop_Soldier(nSlot, vecVelocity); }

void CAdvancedGrunt::vUseGruntAnimationLookupArray(EWeaponAnimationSet eSet) {
  // Only the two-handed set uses this class's own table, the same one the constructor stores.
  if (eSet == eWeaponAnimationSet_TwoHanded)
    m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup, s_nAnimationLookupCount);
  else
    CGrunt::vUseGruntAnimationLookupArray(eSet);
}
