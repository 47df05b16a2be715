// The hero's tweak pages: every variable registered with its label, kind, range, step and
// compiled default (a few above their maximum, kept as compiled); the upgrade page writes
// the active slot's upgrade bytes; values from the tweak file are brought into range.
#include "game/hero/Harvik.h"

#include "framework/GlobalVarTable.h"
#include "game/flow/PersistentData.h"
#include "io/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One row is the expected registration of one variable. Page and label together form the key that
// findMember looks up. The numbers are floats even for integer and switch rows, because the
// table's values are read back as floats through getValue.
struct STweakRow {
  const char* szPage;
  const char* szLabel;
  // Held as a plain int so it can be compared directly with the entry's own nType.
  int nType;  // EGlobalVarType
  bool bPersistent;
  // May lie above fMaximum: the Dead_Fade rows expect 255 with a maximum of 5, so a check that the
  // default falls within the range would fail on them.
  float fDefault;
  float fMinimum;
  float fMaximum;
  float fStep;
};

// Short names keep each table row on one line. B is also tested by name later, to skip the range
// checks for switches.
const int F = eGlobalVarFloat;
const int I = eGlobalVarInt;
const int B = eGlobalVarBool;

// Every variable the hero registers apart from the upgrades, as the designers' table gives it.
const STweakRow kRows[] = {
    {"Harvik", "Awareness_TouchRadius", F, true, 5, 0, 10, 0.1f},
    {"Harvik", "Collision Radius", F, true, 1, 0.25f, 5, 0.1f},
    {"Harvik", "Cylinder Top", F, true, 6, 0.25f, 10, 0.25f},
    {"Harvik", "Gamepad_SpeedRun", F, true, 24, 0, 100, 0.1f},
    {"Harvik", "Gamepad_SpeedWalk", F, true, 8, 0, 100, 0.1f},
    {"Harvik", "Health", F, true, 1000, 0, 10000, 100},
    {"Harvik", "WeightLbs", F, true, 200, 0.1f, 5000, 25},
    {"Harvik", "fDamageForMaxCameraShake", F, true, 3000, 100, 10000, 100.01f},
    {"Harvik", "Debug_ComboAlways", B, false, 0, 0, 1, 1},
    {"Harvik", "MaxTeeterTime", F, true, 0.75f, 0, 1, 0.01f},
    {"Harvik", "CameraShake_Hit_Strength", F, true, 0.1f, 0, 2, 0.01f},
    {"Harvik", "PoleOffset", F, true, 6, 0, 10, 0.1f},
    {"Harvik", "CameraShake_Hit_Duration", F, true, 1, 0, 3, 0.05f},
    {"Harvik", "CameraShake_Hit_RampUpTime", F, true, 0, 0, 3, 0.05f},
    {"Harvik", "CameraShake_Hit_RampDownTime", F, true, 1, 0, 3, 0.05f},
    {"Harvik", "CameraShake_Hurt_Strength", F, true, 0.1f, 0, 6, 0.01f},
    {"Harvik", "CameraShake_Hurt_Duration", F, true, 1, 0, 3, 0.05f},
    {"Harvik", "CameraShake_Hurt_RampUpTime", F, true, 0, 0, 3, 0.05f},
    {"Harvik", "CameraShake_Hurt_RampDownTime", F, true, 1, 0, 3, 0.05f},
    {"Harvik", "CounterAttack_Damage", F, true, 100, 0, 10000, 100},
    {"Harvik", "Dead_FadeA", F, true, 255, 0, 5, 0.1f},
    {"Harvik", "Dead_FadeR", F, true, 255, 0, 5, 0.1f},
    {"Harvik", "Dead_FadeG", F, true, 255, 0, 5, 0.1f},
    {"Harvik", "Dead_FadeB", F, true, 255, 0, 5, 0.1f},
    {"Harvik", "Dead_FadeInTime", F, true, 1, 0, 5, 0.1f},
    {"Harvik", "Dead_FadeOutTime", F, true, 1, 0, 5, 0.1f},
    {"Harvik", "Dead_PreFadeTime", F, true, 1, 0, 5, 0.1f},
    {"Harvik", "Focus_InitialMax", I, true, 3, 0, 20, 1},
    {"Harvik", "Focus_FinalMax", I, true, 7, 0, 20, 1},
    {"Harvik", "Invincible_DamageMultiplier", F, true, 100, 0, 100, 1},
    {"Harvik", "Shield_BlockAngle", F, true, 90, 0, 180, 1},
    {"Harvik", "Shield_GrabRange", F, true, 10, 0, 20, 0.2f},
    {"Harvik", "Shield_GrabHeight", F, true, 3.93701f, 0, 5, 0.05f},
    {"Harvik", "Shield_GrabHeightDiffAllowed", F, true, 0.2f, 0, 1, 0.01f},
    {"Harvik", "SlowMotion_Combo3", F, true, 0.5f, 0.1f, 1, 0.01f},
    {"Harvik", "SlowMotion_Combo6", F, true, 0.3f, 0.1f, 1, 0.01f},
    {"Harvik", "SlowMotion_Kill", F, true, 0.1f, 0.1f, 1, 0.01f},
    {"Harvik", "SlowMotion_ShieldFocus", F, true, 0.3f, 0.1f, 1, 0.01f},
    {"Harvik", "ThrowAngleThreshold", F, true, 90, 0, 360, 1},
    {"Harvik", "DeflectAngleThreshold", F, true, 90, 0, 360, 1},
    {"Harvik", "ComboCountResetTime", F, true, 1, 0, 10, 0.01f},
    {"Harvik", "PlatformingAutoTargetAngle", F, true, 90, 0, 180, 1},
    {"Harvik", "ShowPlatformingSpheres", B, true, 0, 0, 1, 1},
    {"Harvik", "QuickBlockSlowMotion", B, true, 0, 0, 1, 1},
    {"Harvik", "ShowMeleeTargetSpheres", B, true, 0, 0, 1, 1},
    {"Harvik", "Weaponize_Radius", F, true, 5, 0, 180, 1},
    {"Harvik", "Max Traversal Melee Range", F, true, 24, 0, 50, 0.1f},
    {"Harvik", "Max Normal Melee Range", F, true, 12, 0, 30, 0.1f},
    {"Harvik", "Controller DeadZone", F, true, 0.25f, 0, 1, 0.01f},
    {"Harvik", "Experience to Level", I, true, 100, 1, 1000, 1},
    {"Harvik", "Invincible Time", F, true, 15, 0, 30, 1},
    {"Harvik", "Invisible", B, true, 0, 0, 1, 1},
    {"Harvik", "Invisible Time", F, true, 15, 0, 180, 1},
    {"Harvik", "Invisible Fade Time", F, true, 1, 0, 5, 0.01f},
    {"Harvik", "Invisible Opacity", F, true, 0.2f, 0, 1, 0.01f},
    {"Harvik", "Sonic Blast Range", F, true, 30, 0, 180, 1},
    {"Harvik", "Activate Distance", F, true, 3, 0, 10, 0.5f},
    {"Harvik", "Max Platform Distance", F, true, 25, 0, 40, 0.25f},
    {"Harvik", "XP Multiplier 2x", I, true, 10, 0, 20, 1},
    {"Harvik", "XP Multiplier 3x", I, true, 20, 0, 40, 1},
    {"Harvik", "DebugCameraOverrides", I, false, -1, -1, 21, 1},
    {"Harvik", "JoystickSpinZoneDegrees", F, true, 90, 0, 90, 1},
    {"Harvik", "ButtonVFXOffset_GlobalY", F, true, 0, 0, 10, 0.1f},
    {"Harvik", "ButtonVFXOffset_AnimatedSwitchY", F, true, 0, 0, 10, 0.1f},
    {"Harvik", "ButtonVFXOffset_MountableY", F, true, 0, 0, 10, 0.1f},
    {"Harvik", "Sync_DamageDefault", F, true, 100, 0, 10000, 100},
    {"Harvik", "SonicCannon_ReloadTime", F, true, 0.5f, 0, 2, 0.02f},
    {"Harvik", "Debug KnockBack to point", B, false, 0, 0, 1, 1},
    {"Harvik", "Poison_Interval", F, true, 1, 0, 5, 0.05f},
    {"Harvik", "Poison_DamageCount", I, true, 3, 0, 100, 1},
    {"Harvik", "Poison_Damage", F, true, 100, 0, 1000, 10},
    {"Harvik", "Finish Move - Distance", F, true, 10, 1, 25, 0.25f},
    {"Processing", "Harvik", B, false, 1, 0, 1, 1},
    {"Rendering", "Render Harvik", B, false, 1, 0, 1, 1},
    {"Awareness_Debug", "Debug_AwarenessTouchSphere", B, false, 0, 0, 1, 1},
};
// There are 72 rows on the "Harvik" page plus one each on "Processing", "Rendering" and
// "Awareness_Debug", 75 in all. A row added or dropped stops the build until the count is changed
// too, so the table cannot shrink unnoticed.
static_assert(sizeof kRows / sizeof kRows[0] == 72 + 3, "the hero's page and the three switches");

// The order is part of the expectation: the name at index i must belong to byte i of
// m_abUpgradeUnlocked. "Shield_OrbCollect" is byte 0, "Zarn_HealthIncrease2" byte 17 and
// "Zarn_QuickCharge" byte 18. Sorting or regrouping the names would break the address checks and
// the hard-coded indices in the upgrade test.
const char* const kUpgrades[CPersistentData::kUpgradeCount] = {
    "Shield_OrbCollect",    "Shield_Disarm",        "Shield_Unstoppable",      "Shield_WarmPotato",
    "Shield_BonusHealth",   "Shield_EnergyDeflection", "Shield_HotPotato",     "Combat_StunAttack",
    "Combat_PowerHit",      "Combat_X2Bonus",       "Combat_SpinAttack",       "Combat_X3Bonus",
    "Zarn_FocusIncrease1",  "Zarn_FocusIncrease2",  "Zarn_FocusIncrease3",     "Zarn_FocusIncrease4",
    "Zarn_HealthIncrease1", "Zarn_HealthIncrease2", "Zarn_QuickCharge",
};

// Registers the hero's pages for one test and takes out again whatever was not registered
// before, putting every value (and its default) back as it was.
class HarvikTweaksTest : public ::testing::Test {
 protected:
  // The state has to be recorded before vSetupTweaks runs. Afterwards every entry would be found,
  // bWasRegistered would be true throughout, and TearDown would leave the hero's pages registered
  // for later tests.
  void SetUp() override {
    for (const STweakRow& row : kRows) remember(row.szPage, row.szLabel);
    for (const char* label : kUpgrades) remember("Upgrade", label);
    // The bytes are saved separately from the table entries, since an upgrade that was not
    // registered beforehand has no entry from which its value could be recorded.
    std::memcpy(m_abUpgrades, gPersistentData->m_abUpgradeUnlocked, sizeof m_abUpgrades);
    CHarvik::vSetupTweaks();
  }
  // Entries known before the test get their old value back and the rest are removed. Removing an
  // entry does not write the recorded value to the variable behind it, so a test that changes the
  // hero's statics has to put them back itself, as the tweak file test does with restore.
  void TearDown() override {
    for (const SSaved& saved : m_saved) {
      if (saved.bWasRegistered)
        gGVars->set(saved.szPage, saved.szLabel, saved.fValue, true);
      else
        gGVars->remove(saved.szPage, saved.szLabel);
    }
    // Comes after the loop so that the saved block has the last word over anything that set wrote
    // through the upgrade entries.
    std::memcpy(gPersistentData->m_abUpgradeUnlocked, m_abUpgrades, sizeof m_abUpgrades);
  }

  // Keeps the page and label pointers, not copies of the text. That works because the strings come
  // from kRows and kUpgrades, whose literals live as long as the program.
  struct SSaved {
    const char* szPage;
    const char* szLabel;
    bool bWasRegistered;
    float fValue;
  };
  // A missing entry is recorded with 0.0f as a filler. TearDown does not read it, because it takes
  // the remove branch when bWasRegistered is false.
  void remember(const char* page, const char* label) {
    const CGlobalVariable* entry = gGVars->findMember(page, label);
    m_saved.push_back({page, label, entry != nullptr, entry ? entry->getValue() : 0.0f});
  }
  // The values the hero's own storage holds, by the table, to put back after the file.
  std::vector<float> snapshot() const {
    // One value per row in kRows order, which is what lets restore pair them by index. Every row
    // must be registered by now, since the result of findMember is used without a null check.
    std::vector<float> values;
    for (const STweakRow& row : kRows) values.push_back(gGVars->findMember(row.szPage, row.szLabel)->getValue());
    return values;
  }
  // Expects a vector made by snapshot: values[i] is written to the variable named by kRows[i]. It
  // goes through the table, so it must run while the entries are still registered, that is, before
  // TearDown.
  void restore(const std::vector<float>& values) {
    for (size_t i = 0; i < values.size(); ++i) gGVars->set(kRows[i].szPage, kRows[i].szLabel, values[i], true);
  }

  std::vector<SSaved> m_saved;
  // Its size is also the byte count of both copies, so saving and restoring cover the same
  // kUpgradeCount bytes.
  uint8_t m_abUpgrades[CPersistentData::kUpgradeCount] = {};
};

TEST_F(HarvikTweaksTest, EveryTweakIsRegisteredWithItsDefaultRangeAndStep) {
  for (const STweakRow& row : kRows) {
    // Added to each failure message, because the checks run in a loop and the line number alone
    // would not tell which variable failed.
    const std::string where = std::string(row.szPage) + "/" + row.szLabel;
    const CGlobalVariable* entry = gGVars->findMember(row.szPage, row.szLabel);
    // An ASSERT and not an EXPECT: the lines below dereference entry, so a missing variable has to
    // end the test here. TearDown still runs.
    ASSERT_NE(entry, nullptr) << where;
    EXPECT_EQ(entry->nType, row.nType) << where;
    EXPECT_EQ(entry->isPersistent(), row.bPersistent) << where;
    EXPECT_FLOAT_EQ(entry->getValue(), row.fDefault) << where;
    EXPECT_FLOAT_EQ(entry->fDefault, row.fDefault) << where;
    // For switches the 0, 1, 1 in the range and step columns only fills the row and is not
    // compared with the entry.
    if (row.nType == B) continue;
    EXPECT_FLOAT_EQ(entry->fMinimum, row.fMinimum) << where;
    EXPECT_FLOAT_EQ(entry->fMaximum, row.fMaximum) << where;
    EXPECT_FLOAT_EQ(entry->fIncrement, row.fStep) << where;
  }
  // The values the hero's code reads are the registered ones.
  EXPECT_EQ(gGVars->findMember("Harvik", "Controller DeadZone")->poVariable, &CHarvik::sGVar_fControllerDeadZone);
  // Addresses are compared because equal values prove little: Dead_FadeA and Dead_FadeB both hold
  // 255, so a label bound to the wrong one would pass the value checks above.
  EXPECT_EQ(gGVars->findMember("Harvik", "PoleOffset")->poVariable, &CHarvik::sgVar_fPoleOffset);
  EXPECT_EQ(gGVars->findMember("Harvik", "Dead_FadeB")->poVariable, &CHarvik::sGVar_fDead_FadeB);
  EXPECT_EQ(gGVars->findMember("Processing", "Harvik")->poVariable, &CHarvik::sGVar_bProcessHarvik);
}

TEST_F(HarvikTweaksTest, TheUpgradePageIsTheActiveSlotsUpgradeBlock) {
  for (int i = 0; i < CPersistentData::kUpgradeCount; ++i) {
    const CGlobalVariable* entry = gGVars->findMember("Upgrade", kUpgrades[i]);
    ASSERT_NE(entry, nullptr) << kUpgrades[i];
    EXPECT_TRUE(entry->isPersistent()) << kUpgrades[i];
    // Ties each label to its exact byte in the block, so two swapped upgrades fail even when both
    // bytes hold the same value.
    EXPECT_EQ(entry->poVariable, &gPersistentData->m_abUpgradeUnlocked[i]) << kUpgrades[i];
  }
  // Starts from all zeros so that a 1 found below can only come from the set call, whatever the
  // slot held before. TearDown brings the old bytes back.
  std::memset(gPersistentData->m_abUpgradeUnlocked, 0, sizeof gPersistentData->m_abUpgradeUnlocked);
  gGVars->set("Upgrade", "Zarn_HealthIncrease2", 1.0f, false);
  // "Zarn_HealthIncrease2" is entry 17 of kUpgrades. Its neighbours 16 and 18 must stay 0, which
  // would show a write that landed one place off.
  EXPECT_EQ(gPersistentData->m_abUpgradeUnlocked[17], 1);
  EXPECT_EQ(gPersistentData->m_abUpgradeUnlocked[16], 0);
  EXPECT_EQ(gPersistentData->m_abUpgradeUnlocked[18], 0);
  // A bought upgrade reads back through the page.
  gPersistentData->m_abUpgradeUnlocked[0] = 1;
  // Goes the other way from the set above: the byte is written directly, and the entry must report
  // it without being registered again.
  EXPECT_EQ(gGVars->findMember("Upgrade", "Shield_OrbCollect")->getValue(), 1.0f);
}

// The file may not take a value past the registered range, in either direction, while the
// compiled defaults above the maximum stay until the file names them; switches that are not
// persistent ignore the file.
TEST_F(HarvikTweaksTest, TweakFileValuesAreClampedAndCompiledDefaultsKept) {
  // Taken before loadIni, while the variables still hold their values from before the file.
  const std::vector<float> before = snapshot();
  // Each line picks one case: above the maximum (Health, Dead_FadeA, Zarn_QuickCharge), below the
  // minimum (SlowMotion_Kill, Experience to Level), within range (Dead_FadeR, Gamepad_SpeedRun),
  // and a variable that is not persistent (DebugCameraOverrides). Dead_FadeG and Dead_FadeB are
  // left out on purpose.
  const char text[] =
      "[Harvik]\n"
      "Health = 20000\n"
      "Dead_FadeA = 300\n"
      "Dead_FadeR = 2\n"
      "SlowMotion_Kill = 0\n"
      "Experience to Level = -5\n"
      "Gamepad_SpeedRun = 30\n"
      "DebugCameraOverrides = 5\n"
      "[Upgrade]\n"
      "Zarn_QuickCharge = 7\n";
  // The length comes from strlen, so the terminating zero is not part of the stream.
  CInStreamMemory stream(text, static_cast<int>(std::strlen(text)));
  gGVars->loadIni(stream);
  // Health 20000 becomes 10000, Dead_FadeA 300 becomes 5, SlowMotion_Kill 0 becomes 0.1 and
  // Experience to Level -5 becomes 1. Dead_FadeG and Dead_FadeB, not named in the file, keep 255
  // despite their maximum of 5. DebugCameraOverrides stays at -1 although 5 lies within its range
  // of -1 to 21, so only the missing persistent flag can explain it.
  struct {
    const char* szPage;
    const char* szLabel;
    float fExpected;
  } const cases[] = {
      {"Harvik", "Health", 10000},         {"Harvik", "Dead_FadeA", 5},
      {"Harvik", "Dead_FadeR", 2},         {"Harvik", "Dead_FadeG", 255},
      {"Harvik", "Dead_FadeB", 255},       {"Harvik", "SlowMotion_Kill", 0.1f},
      {"Harvik", "Experience to Level", 1}, {"Harvik", "Gamepad_SpeedRun", 30},
      {"Harvik", "DebugCameraOverrides", -1}, {"Upgrade", "Zarn_QuickCharge", 1},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(gGVars->findMember(c.szPage, c.szLabel)->getValue(), c.fExpected) << c.szLabel;
  // Reads the hero's own variables instead of the table, to show that the loaded and the kept
  // values are what the hero's code sees.
  EXPECT_FLOAT_EQ(CHarvik::sGVar_fHealth, 10000.0f);
  EXPECT_EQ(CHarvik::sGVar_nDebugCameraOverrides, -1);
  EXPECT_FLOAT_EQ(CHarvik::sGVar_fDead_FadeG, 255.0f);
  // The checks above are EXPECTs, which do not leave the test on a mismatch, so this line is
  // reached even when one fails. The Zarn_QuickCharge byte is not in the snapshot; TearDown puts
  // it back with the rest of the upgrade block.
  restore(before);
}

}  // namespace
