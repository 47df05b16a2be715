// The combat character's weapon slots: presets and body locations, the tenth weapon
// refused, a failed creation leaving its slot empty, a dropped weapon's slot reused,
// destruction at re-setup, the queries, the melee strike of a location and the frame's
// override clearing.
#include "core/Fatal.h"
#include "tests/game/weapons/WeaponClassFixture.h"

#include <string>

namespace {

// Fills, drops and destroys the weapons of one combat character, m_poHolder, and reads the slots
// back after each step. Weapons go in by class name or by preset into the lowest free of nine
// slots, so the index a test expects follows from the order of its earlier adds. A weapon let go
// is either left in the world without an owner or parked in the recycler, from which a later add
// of the same class takes it again. WeaponPresets runs the creation function alone over a table,
// without touching the slots.
class WeaponSlots : public CWeaponClassFixture {
 protected:
  // Walks all the slots instead of stopping at the first empty one, since a drop can leave a gap
  // below an occupied slot. Each comparison adds 1 or 0.
  int filledSlots() {
    int n = 0;
    for (int i = 0; i < CBCCharacter::kWeaponSlotCount; ++i) n += m_poHolder->poGetWeapon(i) != nullptr;
    return n;
  }
};

// One creation request and what must come of it. The strings are compared as text, so a weapon
// without a name must answer "" and not null.
struct SPresetRow {
  EWeaponPreset ePreset;
  EWeaponLocation eLocation;
  const char* szClass;  // null: no weapon
  const char* szTag;
  const char* szBone;  // "" when the figure has no such bone
  const char* szMelee;
  const char* szShoot;
  bool bWarns;
};

// googletest finds this by the argument's namespace, so it has to stay beside SPresetRow;
// otherwise a failing row is printed as raw bytes.
void PrintTo(const SPresetRow& row, std::ostream* os) { *os << "preset " << row.ePreset << " at " << row.eLocation; }

// The melee range follows the location, while the shoot range is expected only for the pistol in
// the right hand. The preset None gives no weapon silently; the values 4 and -3 give none either,
// but with a warning.
const SPresetRow kPresetRows[] = {
    {eWeaponPreset_None, eWeaponLocation_RightHand, nullptr, "", "", "", "", false},
    {eWeaponPreset_Luger, eWeaponLocation_RightHand, "CLuger", "r_hand", "", "punchR", "autoShoot", false},
    {eWeaponPreset_MP40, eWeaponLocation_LeftHand, "CMP40", "l_hand", "", "punchL", "", false},
    {eWeaponPreset_AdvancedRifle, eWeaponLocation_RightFoot, "CAdvancedRifle", "r_foot", "", "kickR", "", false},
    // A whole-body strike: no tag, bone or range.
    {eWeaponPreset_Luger, eWeaponLocation_Body, "CLuger", "", "", "", "", false},
    {eWeaponPreset_Luger, eWeaponLocation_RightKnee, "CLuger", "", "", "kneeR", "", false},
    // Locations past the table pass nothing either.
    {eWeaponPreset_Luger, static_cast<EWeaponLocation>(12), "CLuger", "", "", "", "", false},
    {eWeaponPreset_Luger, static_cast<EWeaponLocation>(-1), "CLuger", "", "", "", "", false},
    {static_cast<EWeaponPreset>(4), eWeaponLocation_RightHand, nullptr, "", "", "", "", true},
    {static_cast<EWeaponPreset>(-3), eWeaponLocation_RightHand, nullptr, "", "", "", "", true},
};

class WeaponPresets : public WeaponSlots, public ::testing::WithParamInterface<SPresetRow> {};

TEST_P(WeaponPresets, APresetGivesItsClassWithTheLocationsNames) {
  const SPresetRow& row = GetParam();
  CWeaponBase* weapon = nullptr;
  // The weapon is handed out through the capture, because the helper itself returns the text of
  // the warnings.
  const std::string said = warnings([&] { weapon = poWeaponCreate(m_poHolder, row.ePreset, row.eLocation); });
  // Checked in both directions: a row that should be quiet fails if "unhandled" appears, but other
  // warnings do not matter.
  EXPECT_EQ(said.find("unhandled") != std::string::npos, row.bWarns) << said;
  if (row.szClass == nullptr) {
    EXPECT_EQ(weapon, nullptr);
    return;
  }
  ASSERT_NE(weapon, nullptr);
  EXPECT_STREQ(weapon->getClassType()->getName(), row.szClass);
  EXPECT_EQ(weapon->poGetOwner(), m_poHolder);
  // The location is kept as given even outside the table: 12 and -1 are read back unchanged.
  EXPECT_EQ(weapon->eGetLocation(), row.eLocation);
  EXPECT_STREQ(weapon->szGetTag(), row.szTag);
  EXPECT_STREQ(weapon->szGetBone(), row.szBone);
  EXPECT_STREQ(weapon->szGetMeleeRange(), row.szMelee);
  EXPECT_STREQ(weapon->szGetShootRange(), row.szShoot);
}

INSTANTIATE_TEST_SUITE_P(Rows, WeaponPresets, ::testing::ValuesIn(kPresetRows));

TEST_F(WeaponSlots, SlotsFillInOrderAndTheTenthIsRefused) {
  for (int i = 0; i < CBCCharacter::kWeaponSlotCount; ++i) {
    CWeaponBase* weapon =
        m_poHolder->poAddWeapon("CMeleeHarvik", eWeaponLocation_LeftHand, nullptr, nullptr, "punchL", nullptr);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(m_poHolder->poGetWeapon(i), weapon);
  }
  EXPECT_EQ(m_poHolder->m_nAdded, 9);
  // Starts as a non-null marker that is never dereferenced, so the null below must come from the
  // call.
  CWeaponBase* tenth = reinterpret_cast<CWeaponBase*>(1);
  const std::string said =
      warnings([&] { tenth = m_poHolder->poAddWeapon(eWeaponPreset_Luger, eWeaponLocation_RightHand); });
  EXPECT_EQ(tenth, nullptr);
  EXPECT_NE(said.find("CBCCharacter::poAddWeapon: no available slot"), std::string::npos) << said;
  EXPECT_EQ(m_poHolder->m_nAdded, 9) << "nothing was added";
  // The refusal has to come before the creation: a pistol made and then let go could be found
  // here, as destroyed weapons are in the recycler.
  EXPECT_EQ(m_poGame->getActorFromTransientRecycler("CLuger"), nullptr) << "no weapon was created";
  // The valid indices are 0 to 8, so 9 is the first past the end; both sides must answer null.
  EXPECT_EQ(m_poHolder->poGetWeapon(9), nullptr);
  EXPECT_EQ(m_poHolder->poGetWeapon(-1), nullptr);
}

TEST_F(WeaponSlots, AFailedCreationLeavesTheSlotEmpty) {
  // Two ways to get no weapon: a class name that does not exist, and the preset that stands for
  // none. Neither may use up a slot or count as an addition.
  EXPECT_EQ(m_poHolder->poAddWeapon("CNoSuchWeapon", eWeaponLocation_RightHand, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(m_poHolder->poAddWeapon(eWeaponPreset_None, eWeaponLocation_RightHand), nullptr);
  EXPECT_EQ(filledSlots(), 0);
  EXPECT_EQ(m_poHolder->m_nAdded, 0);
  CWeaponBase* first = m_poHolder->poAddWeapon(eWeaponPreset_Luger, eWeaponLocation_RightHand);
  EXPECT_EQ(m_poHolder->poGetWeapon(0), first) << "the slot is still the first free one";
}

TEST_F(WeaponSlots, ADroppedWeaponsSlotIsTheNextOneFilled) {
  CWeaponBase* pistol = m_poHolder->poAddWeapon(eWeaponPreset_Luger, eWeaponLocation_RightHand);
  CWeaponBase* fist =
      m_poHolder->poAddWeapon("CMeleeHarvik", eWeaponLocation_LeftHand, nullptr, nullptr, "punchL", nullptr);
  ASSERT_NE(pistol, nullptr);
  ASSERT_NE(fist, nullptr);
  pistol->process(0.1f);
  // Slot 5 is inside the range but empty, while 9 and -1 are outside it. All three answer false.
  EXPECT_FALSE(m_poHolder->bWeaponDrop(5, CVector(0, 0, 0))) << "an empty slot";
  EXPECT_FALSE(m_poHolder->bWeaponDrop(9, CVector(0, 0, 0)));
  EXPECT_FALSE(m_poHolder->bWeaponDrop(-1, CVector(0, 0, 0)));
  ASSERT_TRUE(m_poHolder->bWeaponDrop(0, CVector(1, 0, 0)));
  EXPECT_EQ(m_poHolder->poGetWeapon(0), nullptr);
  EXPECT_EQ(pistol->poGetOwner(), nullptr) << "it lives on in the world without an owner";
  EXPECT_TRUE(pistol->isEnabled());
  // With slot 0 free and the fist still in slot 1, the rifle must go into 0, not 2; the remaining
  // weapons are not moved.
  CWeaponBase* rifle = m_poHolder->poAddWeapon(eWeaponPreset_AdvancedRifle, eWeaponLocation_RightHand);
  EXPECT_EQ(m_poHolder->poGetWeapon(0), rifle);
  EXPECT_EQ(m_poHolder->poGetWeapon(1), fist);
}

TEST_F(WeaponSlots, QueriesAnswerFromTheLowestOccupiedSlot) {
  // With no weapon the set is 0, the same as the fist's, so the 0 expected further down cannot
  // tell the two apart. The 2 at the end, with the MP40 alone in slot 0, shows that the weapon is
  // really asked.
  EXPECT_EQ(m_poHolder->eGetWeaponAnimationSet(), 0);
  EXPECT_FALSE(m_poHolder->bHasWeapon_Melee());
  EXPECT_FALSE(m_poHolder->bHasWeapon_Shoot());
  // The flags belong to the tweak pages, not to the weapons, and are set before the queries that
  // depend on them.
  page(eWeaponTweakPage_MeleeHarvik).m_bMelee = true;
  page(eWeaponTweakPage_MP40).m_bShoot = true;
  m_poHolder->poAddWeapon("CMeleeHarvik", eWeaponLocation_LeftHand, nullptr, nullptr, "punchL", nullptr);
  m_poHolder->poAddWeapon(eWeaponPreset_MP40, eWeaponLocation_RightHand);
  EXPECT_TRUE(m_poHolder->bHasWeapon_Melee());
  EXPECT_TRUE(m_poHolder->bHasWeapon_Shoot());
  EXPECT_EQ(m_poHolder->eGetWeaponAnimationSet(), 0) << "the fist's, in slot 0";
  m_poHolder->vWeaponDestroy();
  EXPECT_EQ(filledSlots(), 0);
  m_poHolder->poAddWeapon(eWeaponPreset_MP40, eWeaponLocation_RightHand);
  EXPECT_EQ(m_poHolder->eGetWeaponAnimationSet(), 2) << "two-handed";
}

TEST_F(WeaponSlots, DestroyingLetsEveryWeaponGoAndReSetupDoesIt) {
  CWeaponBase* pistol = m_poHolder->poAddWeapon(eWeaponPreset_Luger, eWeaponLocation_RightHand);
  CWeaponBase* fist =
      m_poHolder->poAddWeapon("CMeleeHarvik", eWeaponLocation_LeftHand, nullptr, nullptr, nullptr, nullptr);
  m_poHolder->vWeaponDestroy();
  EXPECT_EQ(filledSlots(), 0);
  // The pointers may still be used after the destruction, because the weapons are disabled and
  // parked, not freed.
  for (CWeaponBase* w : {pistol, fist}) {
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(recycled(w)) << "parked for the next owner";
  }
  CWeaponBase* again = m_poHolder->poAddWeapon(eWeaponPreset_Luger, eWeaponLocation_RightHand);
  EXPECT_EQ(again, pistol) << "the recycled pistol is taken first";
  m_poHolder->m_modelInstance.setModelName("figure.bfm");
  DynamicString error;
  // This local hides the fixture's warnings() helper for the rest of the test.
  CStrList warnings;
  ASSERT_TRUE(m_poHolder->setup(error, warnings)) << static_cast<const char*>(error);
  EXPECT_EQ(filledSlots(), 0) << "set-up destroys the weapons of the last set-up";
  EXPECT_TRUE(recycled(again));
}

TEST_F(WeaponSlots, AMeleeStrikeAtALocationUsesOnlyItsWeaponsAndEndsTheCounterWindow) {
  // Both weapons can strike, so only the location decides which of them does.
  page(eWeaponTweakPage_MeleeHarvik).m_bMelee = true;
  page(eWeaponTweakPage_MeleeHarvikFoot).m_bMelee = true;
  CWeaponBase* fist =
      m_poHolder->poAddWeapon("CMeleeHarvik", eWeaponLocation_LeftHand, nullptr, nullptr, nullptr, nullptr);
  CWeaponBase* foot =
      m_poHolder->poAddWeapon("CMeleeHarvikFoot", eWeaponLocation_RightFoot, nullptr, nullptr, nullptr, nullptr);
  m_poHolder->m_nCombatFlags = CBCCharacter::kCombatFlagCounterable;
  // A strike gives the weapon a new attack id. The ids are noted before the first call, so a
  // changed one shows who struck and an equal one who did not.
  const int fistId = fist->nGetAttackOnceId();
  const int footId = foot->nGetAttackOnceId();
  // The fist is at the left hand and the foot at the right foot, so nothing is found here and the
  // flag has to survive.
  m_poHolder->vMelee(eWeaponLocation_RightHand);
  EXPECT_EQ(m_poHolder->m_nCombatFlags, 1u) << "no weapon there: still counterable";
  m_poHolder->vMelee(eWeaponLocation_RightFoot);
  EXPECT_NE(foot->nGetAttackOnceId(), footId) << "the foot struck";
  EXPECT_EQ(fist->nGetAttackOnceId(), fistId);
  EXPECT_EQ(m_poHolder->m_nCombatFlags, 0u);
}

TEST_F(WeaponSlots, EveryFrameClearsTheHeldWeaponsOverrides) {
  CWeaponBase* fist =
      m_poHolder->poAddWeapon("CMeleeHarvik", eWeaponLocation_LeftHand, nullptr, nullptr, nullptr, nullptr);
  // Both values differ from the neutral 1.0 and eDamageNone, so the clearing can be seen. The
  // frame's step is then called directly.
  fist->vOverrideSet_MeleeDamageMultiplier(m_poHolder, 3.0f);
  fist->vOverrideSet_MeleeDamageTypeOverride(m_poHolder, eDamageHeavy);
  m_poHolder->vDetermineWeaponOverrides();
  EXPECT_FLOAT_EQ(fist->fGetMeleeDamageMultiplier(), 1.0f);
  EXPECT_EQ(fist->eGetMeleeDamageTypeOverride(), eDamageNone);
}

}  // namespace
