// The soldiers' base: the three animation tables by weapon set, the voice-over table, and
// the finisher names that differ between the soldier's and the hero's halves.
#include "game/enemies/Grunt.h"

#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "game/weapons/WeaponBase.h"
#include "script/OstrelVirtualMachine.h"


int CGrunt::fileVersion = 1;

// ---- The soldier's tables ------------------------------------------------------------------------

// Values without a row in a table (the enraged run with a gun, shooting without one) are
// left out: a lookup of them answers none.
const CGameModelInstance::SAnimationLookup CGrunt::s_aoAnimationLookup_Empty[] = {
    {0, "idle_combat_01"}, {1, "alert_01"}, {2, "alert_02"}, {11, "dmg_melee_blocked_01"}, {16, "run_forward_01"},
    {18, "atk_counter_back_grunt_01"}, {19, "atk_counter_front_grunt_01"}, {20, "atk_counter_front_grunt_02"},
    {21, "atk_counter_left_grunt_01"}, {22, "atk_counter_right_grunt_01"}, {27, "idle_cower_01"}, {29, "death_01"},
    {30, "death_electric_01"}, {31, "ground_idle_death"}, {32, "atk_counter_death"}, {33, "atk_counter_death_02"},
    {38, "idle_enrage_vrh_01"}, {39, "react_enraged_01"}, {40, "run_enraged_01"}, {41, "atk_enraged_01"},
    {42, "dmg_enraged_blocked_01"}, {43, "trap_fall_start_01"}, {44, "trap_fall_idle_01"}, {45, "trap_fall_end_01"},
    {46, "atk_finisher_grunt_01"}, {47, "atk_finisher_grunt_02"}, {48, "atk_finisher_grunt_03"},
    {49, "atk_finisher_grunt_04"}, {50, "atk_finisher_grunt_05"}, {51, "atk_finisher_grunt_06"},
    {52, "atk_finisher_grunt_07"}, {53, "atk_finisher_grunt_08"}, {55, "getup"}, {61, "ground_idle"},
    {64, "ground_stomp_death_01"}, {67, "dmg_heavy_head_01"}, {68, "dmg_heavy_left_01"}, {69, "dmg_heavy_right_01"},
    {70, "dmg_heavy_back_01"}, {71, "dmg_heavy_body_01"}, {72, "dmg_heavy_head_01"}, {73, "dmg_heavy_left_01"},
    {74, "dmg_heavy_right_01"}, {75, "dmg_heavy_back_01"}, {76, "dmg_heavy_body_01"}, {77, "idle_combat_01"},
    {87, "idle_casual_01"}, {88, "dmg_knockdown_01"}, {90, "atk_melee_01"}, {91, "atk_enraged_01"},
    {93, "occ_casual_01"}, {94, "occ_casual_02"}, {96, "run_forward_01"}, {104, "walk_back_01"},
    {106, "walk_left_01"}, {108, "walk_right_01"}, {110, "atk_surprise_grunt_01"}, {111, "atk_surprise_grunt_02"},
    {112, "atk_surprise_grunt_03"}, {113, "dmg_front_stunned_01"}, {114, "idle_stunned_01"},
    {117, "idle_occasional_01"}, {125, "walk_forward_01"}, {126, "ak_weaponize_2hgun_01"},
    {127, "ak_weaponize_grunt_01"}, {128, "idle_shouting_01"},
};
// Against the empty-handed table this one drops the five enraged rows 39 to 42 and 91 and gains
// the gun attack 98, hence 66 - 5 + 1 = 62 rows. The finisher rows 46 to 53 still carry the grunt
// names, so they need no translation in szGetAnimation_OtherSync.
const CGameModelInstance::SAnimationLookup CGrunt::s_aoAnimationLookup_OneHanded[] = {
    {0, "idle_combat_vrh_01"}, {1, "alert_01"}, {2, "alert_02"}, {11, "dmg_melee_blocked_01"}, {16, "run_forward_01"},
    {18, "atk_counter_back_vrh_01"}, {19, "atk_counter_front_vrh_01"}, {20, "atk_counter_front_vrh_02"},
    {21, "atk_counter_left_vrh_01"}, {22, "atk_counter_right_vrh_01"}, {27, "idle_cower_vrh_01"}, {29, "death_01"},
    {30, "death_electric_vrh_01"}, {31, "ground_idle_death"}, {32, "atk_counter_death"}, {33, "atk_counter_death_02"},
    {38, "idle_enrage_vrh_01"}, {43, "trap_fall_start_01"}, {44, "trap_fall_idle_01"}, {45, "trap_fall_end_01"},
    {46, "atk_finisher_grunt_01"}, {47, "atk_finisher_grunt_02"}, {48, "atk_finisher_grunt_03"},
    {49, "atk_finisher_grunt_04"}, {50, "atk_finisher_grunt_05"}, {51, "atk_finisher_grunt_06"},
    {52, "atk_finisher_grunt_07"}, {53, "atk_finisher_grunt_08"}, {55, "getup"}, {61, "ground_idle"},
    {64, "ground_stomp_death_01"}, {67, "dmg_heavy_head_01"}, {68, "dmg_heavy_left_01"}, {69, "dmg_heavy_right_01"},
    {70, "dmg_heavy_back_01"}, {71, "dmg_heavy_body_01"}, {72, "dmg_heavy_head_01"}, {73, "dmg_heavy_left_01"},
    {74, "dmg_heavy_right_01"}, {75, "dmg_heavy_back_01"}, {76, "dmg_heavy_body_01"}, {77, "idle_combat_vrh_01"},
    {87, "idle_casual_01"}, {88, "dmg_knockdown_01"}, {90, "atk_melee_vrh_01"}, {93, "occ_casual_01"},
    {94, "occ_casual_02"}, {96, "run_forward_01"}, {98, "atk_gun_01"}, {104, "walk_back_01"}, {106, "walk_left_01"},
    {108, "walk_right_01"}, {110, "atk_surprise_grunt_01"}, {111, "atk_surprise_grunt_02"},
    {112, "atk_surprise_grunt_03"}, {113, "dmg_front_stunned_vrh_01"}, {114, "idle_stunned_vrh_01"},
    {117, "idle_occasional_vrh_01"}, {125, "walk_forward_01"}, {126, "ak_weaponize_2hgun_01"},
    {127, "ak_weaponize_grunt_01"}, {128, "idle_shouting_01"},
};
// Rows 46 to 53 name clips of their own here, which is why szGetAnimation_OtherSync has to
// translate them for the hero. Compared with the one-handed table, 111 and 112 are absent and 99
// and 100 are added, so the count is again 62. Rows 67 to 71 and 72 to 76 name the same five clips
// in the same order, as in the other two tables.
const CGameModelInstance::SAnimationLookup CGrunt::s_aoAnimationLookup_TwoHanded[] = {
    {0, "idle_combat_2hgun_01"}, {1, "alert_2hgun_01"}, {2, "alert_2hgun_02"}, {11, "dmg_melee_blocked_2hgun_01"},
    {16, "run_forward_2hgun_01"}, {18, "atk_counter_back_2hgun_01"}, {19, "atk_counter_front_2hgun_01"},
    {20, "atk_counter_front_2hgun_02"}, {21, "atk_counter_left_2hgun_01"}, {22, "atk_counter_right_2hgun_01"},
    {27, "idle_cower_2hgun_01"}, {29, "death_2hgun_01"}, {30, "death_electric_2hgun_01"}, {31, "ground_idle_death"},
    {32, "atk_counter_death"}, {33, "atk_counter_death_02"}, {38, "idle_enrage_vrh_01"}, {43, "trap_fall_start_01"},
    {44, "trap_fall_idle_01"}, {45, "trap_fall_end_01"}, {46, "atk_finisher_2hgun_01"}, {47, "atk_finisher_2hgun_02"},
    {48, "atk_finisher_2hgun_03"}, {49, "atk_finisher_2hgun_04"}, {50, "atk_finisher_2hgun_05"},
    {51, "atk_finisher_2hgun_06"}, {52, "atk_finisher_2hgun_07"}, {53, "atk_finisher_2hgun_08"},
    {55, "getup_2hgun_01"}, {61, "ground_idle_2hgun_01"}, {64, "ground_stomp_death_2hgun_01"},
    {67, "dmg_heavy_head_2hgun_01"}, {68, "dmg_heavy_left_2hgun_01"}, {69, "dmg_heavy_right_2hgun_01"},
    {70, "dmg_heavy_back_2hgun_01"}, {71, "dmg_heavy_body_2hgun_01"}, {72, "dmg_heavy_head_2hgun_01"},
    {73, "dmg_heavy_left_2hgun_01"}, {74, "dmg_heavy_right_2hgun_01"}, {75, "dmg_heavy_back_2hgun_01"},
    {76, "dmg_heavy_body_2hgun_01"}, {77, "idle_combat_2hgun_01"}, {87, "idle_casual_01"},
    {88, "dmg_knockdown_2hgun_01"}, {90, "atk_melee_2hgun_01"}, {93, "occ_casual_2hgun_01"},
    {94, "occ_casual_2hgun_02"}, {96, "run_forward_2hgun_01"}, {98, "dev_shoot_2hgun_start"}, {99, "dev_shoot_2hgun"},
    {100, "dev_shoot_2hgun_end"}, {104, "walk_back_2hgun_01"}, {106, "walk_left_2hgun_01"},
    {108, "walk_right_2hgun_01"}, {110, "atk_surprise_2hgun_01"}, {113, "dmg_front_stunned_2hgun_01"},
    {114, "idle_stunned_2hgun_01"}, {117, "idle_occasional_2hgun_01"}, {125, "walk_forward_2hgun_01"},
    {126, "ak_weaponize_2hgun_01"}, {127, "ak_weaponize_grunt_01"}, {128, "idle_shouting_2hgun_01"},
};

// The counts are worked out from the arrays, so a row added above is counted without further
// change. They have to stand below the tables in this file: the class declares the arrays without
// a size, and sizeof needs the full definition. Being constant expressions, they are ready before
// any constructor runs.
const int CGrunt::s_nAnimationLookupCount_Empty =
    static_cast<int>(sizeof(s_aoAnimationLookup_Empty) / sizeof(s_aoAnimationLookup_Empty[0]));
const int CGrunt::s_nAnimationLookupCount_OneHanded =
    static_cast<int>(sizeof(s_aoAnimationLookup_OneHanded) / sizeof(s_aoAnimationLookup_OneHanded[0]));
const int CGrunt::s_nAnimationLookupCount_TwoHanded =
    static_cast<int>(sizeof(s_aoAnimationLookup_TwoHanded) / sizeof(s_aoAnimationLookup_TwoHanded[0]));

// Unlike the animation tables this array is not const, and the constructor hands out its address,
// not a copy. The sound handles in the last column start out default-constructed.
SVoiceOver CGrunt::s_aoVoiceOver[] = {
    {eVoiceOver_Alert, "Play_Direrereduze_Alert_Primary", 1.0f, HSound()},
    {eVoiceOver_AlertSecondary, "Play_Direrereduze_Alert", 0.5f, HSound()},
    {eVoiceOver_Die, "Play_Direrereduze_Die", 1.0f, HSound()},
    {eVoiceOver_Hurt, "Play_DirerEreduze_Hurt", 1.0f, HSound()},
    {eVoiceOver_Stun, "Play_Direrereduze_Stun", 0.5f, HSound()},
    {eVoiceOver_Weaponize, "Play_Direrereduze_Weaponize", 1.0f, HSound()},
    {eVoiceOver_Melee, "Play_Direrereduze_Exert", 1.0f, HSound()},
};
const int CGrunt::s_nVoiceOverCount = static_cast<int>(sizeof(s_aoVoiceOver) / sizeof(s_aoVoiceOver[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntityClassType& CGrunt::registryEntry() {
  // The null factory means that no plain CGrunt can be made by class name; the concrete soldiers
  // bring their own. Asking for the parent's entry here also makes sure it is built before this
  // one. The static is created on the first call, so callers need not care about initialisation
  // order between source files.
  static CEntityClassType type("CGrunt", nullptr, &fileVersion, 1, &CAICharacter::registryEntry(), sizeof(CGrunt),
                               nullptr);
  return type;
}

void CGrunt::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CGrunt", "CAICharacter", -1);
}

// Only the source pointers and counts are stored here; nothing is installed on the model instance
// yet. A subclass constructor runs after this one and can therefore put its own tables in their
// place. A pointer and its count must be changed together, or a lookup would run past the end of a
// shorter table.
CGrunt::CGrunt() {
  m_paoVoiceOverSource = s_aoVoiceOver;
  m_nVoiceOverSourceCount = s_nVoiceOverCount;
  m_paoAnimationLookup = s_aoAnimationLookup_Empty;
  m_nAnimationLookupCount = s_nAnimationLookupCount_Empty;
}

CGrunt::~CGrunt() {}

void CGrunt::createNetworkEntity(ENetCreateMode mode, CEntity* owner) { CAICharacter::createNetworkEntity(mode, owner); }

// ---- Animations --------------------------------------------------------------------------------------

void CGrunt::vUseGruntAnimationLookupArray(EWeaponAnimationSet eSet) {
  // The empty-handed set has no case of its own: it arrives at the default together with any
  // unknown value, so some table is installed in every case.
  switch (eSet) {
    case eWeaponAnimationSet_OneHanded:
      m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup_OneHanded, s_nAnimationLookupCount_OneHanded);
      break;
    case eWeaponAnimationSet_TwoHanded:
      m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup_TwoHanded, s_nAnimationLookupCount_TwoHanded);
      break;
    default:
      m_modelInstance.vAnimation_SetLookupArray(s_aoAnimationLookup_Empty, s_nAnimationLookupCount_Empty);
      break;
  }
}

// Asks for the weapon set at the moment of the call, so it has to be called after the weapons have
// changed, not before. The call it makes is virtual, which lets a subclass's own tables win.
void CGrunt::vUseWeaponAnimationLookupArray() {
  vUseGruntAnimationLookupArray(static_cast<EWeaponAnimationSet>(eGetWeaponAnimationSet()));
}

// Compares the name with the two-handed finishers and returns the entry at the same index of the
// hero's list. "ATK_Finisher_2hgun_03" matches index 2, so the answer is "atk_finisher_grunt_03".
// The result is either the caller's own pointer or a string literal, so there is nothing to free.
const char* CGrunt::szGetAnimation_OtherSync(const char* szMine) {
  static const char* const kSoldierFinishers[] = {"atk_finisher_2hgun_01", "atk_finisher_2hgun_02",
                                                  "atk_finisher_2hgun_03", "atk_finisher_2hgun_04",
                                                  "atk_finisher_2hgun_05", "atk_finisher_2hgun_06",
                                                  "atk_finisher_2hgun_07", "atk_finisher_2hgun_08"};
  // The two lists are parallel: a pair shares its index, and the loop's 8 is the length of both.
  // Adding a finisher means extending both lists and the loop bound.
  static const char* const kHeroFinishers[] = {"atk_finisher_grunt_01", "atk_finisher_grunt_02",
                                               "atk_finisher_grunt_03", "atk_finisher_grunt_04",
                                               "atk_finisher_grunt_05", "atk_finisher_grunt_06",
                                               "atk_finisher_grunt_07", "atk_finisher_grunt_08"};
  // A null name comes back as null, before any comparison could read it. With empty hands or a
  // one-handed gun the tables already hold the grunt names, so nothing needs translating.
  if (!szMine || eGetWeaponAnimationSet() != eWeaponAnimationSet_TwoHanded) return szMine;
  for (int i = 0; i < 8; ++i)
    if (__qev_stricmp(szMine, kSoldierFinishers[i]) == 0) return kHeroFinishers[i];
  return szMine;
}

// ---- Weapons -------------------------------------------------------------------------------------------

void CGrunt::vWeaponSetup_Soldier(const char* szFists, const char* szEnraged) {
  // Runs first so that a weapon the parent puts in a slot is found by the tests below and is not
  // doubled.
  CAICharacter::vWeaponSetup();
  // Stands before the m_bProcessed test on purpose: a soldier who lost his weapon during play
  // still gets his fists back, while the rest is given out just once.
  if (!poGetWeapon(0)) poAddWeapon(szFists, eWeaponLocation_RightHand, "r_hand", nullptr, "punchR", nullptr);
  // From here on the arming belongs to the time before the first frame. Without this return an
  // emptied slot 1, 2 or 3 would be filled again in mid-fight.
  if (m_bProcessed) return;
  // None of the add calls below passes a slot number; the numbers stand in the tests alone. Keep
  // the order of the blocks when changing them, and note that the tests let this method run
  // repeatedly without adding a weapon twice.
  if (!poGetWeapon(1)) vWeaponSetup_ThrowBody();
  if (!poGetWeapon(2))
    poAddWeapon(szEnraged, eWeaponLocation_RightElbow, nullptr, "d_r_forearm", "enrageRunDmg", nullptr);
  if (!poGetWeapon(3)) {
    CWeaponBase* friendly =
        poAddWeapon("CMeleeEnragedFriendly", eWeaponLocation_RightElbow, nullptr, "d_r_forearm", "enrageRunDmg", nullptr);
    // The weapon may not have been created, so the flag is set only on a real one; the soldier is
    // then simply without it.
    if (friendly) friendly->vSetFriendlyFireOnly(true);
  }
}

// The drop comes first because the table is chosen by what is still held. A soldier who lets go of
// a two-handed gun and has nothing else in hand changes to the empty-handed table. If the parent
// refuses the drop, the weapon stays and so does the table.
bool CGrunt::bWeaponDrop_Soldier(int nSlot, CVector vecVelocity) {
  if (!CAICharacter::bWeaponDrop(nSlot, vecVelocity)) return false;
  vUseWeaponAnimationLookupArray();
  return true;
}
