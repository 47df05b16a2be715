// The hero's tweak pages: every number a designer tunes on him, with its compiled default,
// its range and its step, registered once at start-up. The tweak file and the debug menu
// then set them by page and label; readers read them where they use them, so a change
// takes effect at the next use.
#include "game/hero/Harvik.h"

#include "framework/GlobalVarTable.h"
#include "game/flow/PersistentData.h"

namespace {

// Pairs static variables with rows in a constant table, and hands the address of each variable to
// the global variable table. vSetupTweaks walks the rows and passes them to registerTweak, where
// the kind picks both the insert call and the type the untyped pointer is cast back to. The
// upgrade flags and three debug switches go in by separate calls after that. Because the table
// holds addresses and not copies, the variables and the upgrade bytes must stay where they are
// once registered. The global table and the persistent data must both exist before vSetupTweaks
// runs. The short getters at the end return the current value of a variable on each call.
enum ETweakKind { eTweak_Float, eTweak_Int, eTweak_Bool, eTweak_DebugBool, eTweak_DebugInt };

// One registration: only the persistent ones are read from the tweak file.
struct SHarvikTweak {
  // Together with the page name this is the key of the entry, so renaming a label cuts it off from
  // values the tweak file holds under the old one. The spelling need not match the variable:
  // "Finish Move - Distance" sets sGVar_fFinishMoveDistance.
  const char* szLabel;
  // Must agree with the real type behind poValue. The compiler cannot check this, since the
  // address of any variable converts silently to void*.
  ETweakKind eKind;
  // Points to a static member, so it stays valid for the whole run. registerTweak casts it back by
  // eKind; a bool listed as eTweak_Float would be treated as a float and touch bytes beyond its
  // own.
  void* poValue;
  // Held as a float for every kind so that one row layout fits them all. Integer rows are cast to
  // int on registration, which drops any fraction, so they should hold whole numbers.
  float fMinimum;
  // The bool inserts take no range, so the 0, 1 and 1 in bool rows merely fill the columns.
  float fMaximum;
  // An integer row needs a step of at least 1: 0.5 would be cut to 0 by the cast in registerTweak.
  float fStep;
};

// Page "Harvik", in the order the menu and the tweak file list them. Some defaults lie above
// their maximum (the death fade colour): the menu and the file can only bring them down.
const SHarvikTweak kHarvikPage[] = {
    {"Awareness_TouchRadius", eTweak_Float, &CHarvik::sGVar_fAwareness_TouchRadius, 0.0f, 10.0f, 0.1f},
    {"Collision Radius", eTweak_Float, &CHarvik::sGVar_fCollisionRadius, 0.25f, 5.0f, 0.1f},
    {"Cylinder Top", eTweak_Float, &CHarvik::sGVar_fCylinderTop, 0.25f, 10.0f, 0.25f},
    {"Gamepad_SpeedRun", eTweak_Float, &CHarvik::sGVar_fGamepad_SpeedRun, 0.0f, 100.0f, 0.1f},
    {"Gamepad_SpeedWalk", eTweak_Float, &CHarvik::sGVar_fGamepad_SpeedWalk, 0.0f, 100.0f, 0.1f},
    {"Health", eTweak_Float, &CHarvik::sGVar_fHealth, 0.0f, 10000.0f, 100.0f},
    {"WeightLbs", eTweak_Float, &CHarvik::sGVar_fWeightLbs, 0.1f, 5000.0f, 25.0f},
    {"fDamageForMaxCameraShake", eTweak_Float, &CHarvik::sGVar_fDamageForMaxCameraShake, 100.0f, 10000.0f, 100.01f},
    {"Debug_ComboAlways", eTweak_DebugBool, &CHarvik::sGVar_bDebug_ComboAlways, 0.0f, 1.0f, 1.0f},
    {"MaxTeeterTime", eTweak_Float, &CHarvik::sGVar_fMaxTeeterTime, 0.0f, 1.0f, 0.01f},
    {"CameraShake_Hit_Strength", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hit_Strength, 0.0f, 2.0f, 0.01f},
    {"PoleOffset", eTweak_Float, &CHarvik::sgVar_fPoleOffset, 0.0f, 10.0f, 0.1f},
    {"CameraShake_Hit_Duration", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hit_Duration, 0.0f, 3.0f, 0.05f},
    {"CameraShake_Hit_RampUpTime", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hit_RampUpTime, 0.0f, 3.0f, 0.05f},
    {"CameraShake_Hit_RampDownTime", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hit_RampDownTime, 0.0f, 3.0f, 0.05f},
    {"CameraShake_Hurt_Strength", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hurt_Strength, 0.0f, 6.0f, 0.01f},
    {"CameraShake_Hurt_Duration", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hurt_Duration, 0.0f, 3.0f, 0.05f},
    {"CameraShake_Hurt_RampUpTime", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hurt_RampUpTime, 0.0f, 3.0f, 0.05f},
    {"CameraShake_Hurt_RampDownTime", eTweak_Float, &CHarvik::sGVar_fCameraShake_Hurt_RampDownTime, 0.0f, 3.0f,
     0.05f},
    {"CounterAttack_Damage", eTweak_Float, &CHarvik::sGVar_fCounterAttack_Damage, 0.0f, 10000.0f, 100.0f},
    {"Dead_FadeA", eTweak_Float, &CHarvik::sGVar_fDead_FadeA, 0.0f, 5.0f, 0.1f},
    {"Dead_FadeR", eTweak_Float, &CHarvik::sGVar_fDead_FadeR, 0.0f, 5.0f, 0.1f},
    {"Dead_FadeG", eTweak_Float, &CHarvik::sGVar_fDead_FadeG, 0.0f, 5.0f, 0.1f},
    {"Dead_FadeB", eTweak_Float, &CHarvik::sGVar_fDead_FadeB, 0.0f, 5.0f, 0.1f},
    {"Dead_FadeInTime", eTweak_Float, &CHarvik::sGVar_fDead_FadeInTime, 0.0f, 5.0f, 0.1f},
    {"Dead_FadeOutTime", eTweak_Float, &CHarvik::sGVar_fDead_FadeOutTime, 0.0f, 5.0f, 0.1f},
    {"Dead_PreFadeTime", eTweak_Float, &CHarvik::sGVar_fDead_PreFadeTime, 0.0f, 5.0f, 0.1f},
    {"Focus_InitialMax", eTweak_Int, &CHarvik::sGVar_nFocus_InitialMax, 0.0f, 20.0f, 1.0f},
    {"Focus_FinalMax", eTweak_Int, &CHarvik::sGVar_nFocus_FinalMax, 0.0f, 20.0f, 1.0f},
    {"Invincible_DamageMultiplier", eTweak_Float, &CHarvik::sGVar_fInvincible_DamageMultiplier, 0.0f, 100.0f, 1.0f},
    {"Shield_BlockAngle", eTweak_Float, &CHarvik::sGVar_fShield_BlockAngle, 0.0f, 180.0f, 1.0f},
    {"Shield_GrabRange", eTweak_Float, &CHarvik::sGVar_fShield_GrabRange, 0.0f, 20.0f, 0.2f},
    {"Shield_GrabHeight", eTweak_Float, &CHarvik::sGVar_fShield_GrabHeight, 0.0f, 5.0f, 0.05f},
    {"Shield_GrabHeightDiffAllowed", eTweak_Float, &CHarvik::sGVar_fShield_GrabHeightDiffAllowed, 0.0f, 1.0f, 0.01f},
    {"SlowMotion_Combo3", eTweak_Float, &CHarvik::sGVar_fSlowMotion_Combo3, 0.1f, 1.0f, 0.01f},
    {"SlowMotion_Combo6", eTweak_Float, &CHarvik::sGVar_fSlowMotion_Combo6, 0.1f, 1.0f, 0.01f},
    {"SlowMotion_Kill", eTweak_Float, &CHarvik::sGVar_fSlowMotion_Kill, 0.1f, 1.0f, 0.01f},
    {"SlowMotion_ShieldFocus", eTweak_Float, &CHarvik::sGVar_fSlowMotion_ShieldFocus, 0.1f, 1.0f, 0.01f},
    {"ThrowAngleThreshold", eTweak_Float, &CHarvik::sGVar_fThrowAngleThreshold, 0.0f, 360.0f, 1.0f},
    {"DeflectAngleThreshold", eTweak_Float, &CHarvik::sGVar_fDeflectAngleThreshold, 0.0f, 360.0f, 1.0f},
    {"ComboCountResetTime", eTweak_Float, &CHarvik::sGVar_fComboCountResetTime, 0.0f, 10.0f, 0.01f},
    {"PlatformingAutoTargetAngle", eTweak_Float, &CHarvik::sGVar_fPlatformingAutoTargetAngle, 0.0f, 180.0f, 1.0f},
    {"ShowPlatformingSpheres", eTweak_Bool, &CHarvik::sGVar_bShowPlatformingSpheres, 0.0f, 1.0f, 1.0f},
    {"QuickBlockSlowMotion", eTweak_Bool, &CHarvik::sGVar_bQuickBlockSlowMotion, 0.0f, 1.0f, 1.0f},
    {"ShowMeleeTargetSpheres", eTweak_Bool, &CHarvik::sGVar_bShowMeleeTargetSpheres, 0.0f, 1.0f, 1.0f},
    {"Weaponize_Radius", eTweak_Float, &CHarvik::sGVar_fWeaponize_Radius, 0.0f, 180.0f, 1.0f},
    {"Max Traversal Melee Range", eTweak_Float, &CHarvik::sGVar_fMaxTraversalMeleeRange, 0.0f, 50.0f, 0.1f},
    {"Max Normal Melee Range", eTweak_Float, &CHarvik::sGVar_fMaxNormalMeleeRange, 0.0f, 30.0f, 0.1f},
    {"Controller DeadZone", eTweak_Float, &CHarvik::sGVar_fControllerDeadZone, 0.0f, 1.0f, 0.01f},
    {"Experience to Level", eTweak_Int, &CHarvik::sGVar_nExperienceToLevel, 1.0f, 1000.0f, 1.0f},
    {"Invincible Time", eTweak_Float, &CHarvik::sGVar_fInvincibleTime, 0.0f, 30.0f, 1.0f},
    {"Invisible", eTweak_Bool, &CHarvik::sGVar_bInvisible, 0.0f, 1.0f, 1.0f},
    {"Invisible Time", eTweak_Float, &CHarvik::sGVar_fInvisibleTime, 0.0f, 180.0f, 1.0f},
    {"Invisible Fade Time", eTweak_Float, &CHarvik::sGVar_fInvisibleFadeTime, 0.0f, 5.0f, 0.01f},
    {"Invisible Opacity", eTweak_Float, &CHarvik::sGVar_fInvisibleOpacity, 0.0f, 1.0f, 0.01f},
    {"Sonic Blast Range", eTweak_Float, &CHarvik::sGVar_fSonicBlastRange, 0.0f, 180.0f, 1.0f},
    {"Activate Distance", eTweak_Float, &CHarvik::sGVar_fActivateDistance, 0.0f, 10.0f, 0.5f},
    {"Max Platform Distance", eTweak_Float, &CHarvik::sGVar_fMaxPlatformDistance, 0.0f, 40.0f, 0.25f},
    {"XP Multiplier 2x", eTweak_Int, &CHarvik::sGVar_nXPMultiplier2x, 0.0f, 20.0f, 1.0f},
    {"XP Multiplier 3x", eTweak_Int, &CHarvik::sGVar_nXPMultiplier3x, 0.0f, 40.0f, 1.0f},
    {"DebugCameraOverrides", eTweak_DebugInt, &CHarvik::sGVar_nDebugCameraOverrides, -1.0f, 21.0f, 1.0f},
    {"JoystickSpinZoneDegrees", eTweak_Float, &CHarvik::sGVar_fJoystickSpinZoneDegrees, 0.0f, 90.0f, 1.0f},
    {"ButtonVFXOffset_GlobalY", eTweak_Float, &CHarvik::sGVar_fButtonVFXOffset_GlobalY, 0.0f, 10.0f, 0.1f},
    {"ButtonVFXOffset_AnimatedSwitchY", eTweak_Float, &CHarvik::sGVar_fButtonVFXOffset_AnimatedSwitchY, 0.0f, 10.0f,
     0.1f},
    {"ButtonVFXOffset_MountableY", eTweak_Float, &CHarvik::sGVar_fButtonVFXOffset_MountableY, 0.0f, 10.0f, 0.1f},
    {"Sync_DamageDefault", eTweak_Float, &CHarvik::sGVar_fSync_DamageDefault, 0.0f, 10000.0f, 100.0f},
    {"SonicCannon_ReloadTime", eTweak_Float, &CHarvik::sGVar_fSonicCannon_ReloadTime, 0.0f, 2.0f, 0.02f},
    {"Debug KnockBack to point", eTweak_DebugBool, &CHarvik::sGVar_bDebug_KnockBackToPoint, 0.0f, 1.0f, 1.0f},
    {"Poison_Interval", eTweak_Float, &CHarvik::sGVar_fPoison_Interval, 0.0f, 5.0f, 0.05f},
    {"Poison_DamageCount", eTweak_Int, &CHarvik::sGVar_nPoison_DamageCount, 0.0f, 100.0f, 1.0f},
    {"Poison_Damage", eTweak_Float, &CHarvik::sGVar_fPoison_Damage, 0.0f, 1000.0f, 10.0f},
    {"Finish Move - Distance", eTweak_Float, &CHarvik::sGVar_fFinishMoveDistance, 1.0f, 25.0f, 0.25f},
};
// The array takes its size from its rows, so this catches a row lost or doubled in an edit. Adding
// or removing a tweak on purpose means changing the 72 as well.
static_assert(sizeof kHarvikPage / sizeof kHarvikPage[0] == 72, "the hero's page holds 72 tweaks");

// Page "Upgrade": one byte each of the active slot's upgrade block, in its order, so that
// buying, saving and loading an upgrade all go through the same bytes.
const char* const kUpgradeLabels[CPersistentData::kUpgradeCount] = {
    "Shield_OrbCollect",    "Shield_Disarm",        "Shield_Unstoppable",   "Shield_WarmPotato",
    "Shield_BonusHealth",   "Shield_EnergyDeflection", "Shield_HotPotato",  "Combat_StunAttack",
    "Combat_PowerHit",      "Combat_X2Bonus",       "Combat_SpinAttack",    "Combat_X3Bonus",
    "Zarn_FocusIncrease1",  "Zarn_FocusIncrease2",  "Zarn_FocusIncrease3",  "Zarn_FocusIncrease4",
    "Zarn_HealthIncrease1", "Zarn_HealthIncrease2", "Zarn_QuickCharge",
};

// Registers one row on the given page. The switch has no default, so a new kind needs its own case
// here or its rows would be passed over without a word.
void registerTweak(const char* szPage, const SHarvikTweak& tweak) {
  // The three casts are made for every row but used by the two integer kinds alone. For a float
  // row such as Awareness_TouchRadius the step 0.1 becomes 0 here, which does no harm because the
  // float case passes the uncast values.
  const int nMinimum = static_cast<int>(tweak.fMinimum);
  const int nMaximum = static_cast<int>(tweak.fMaximum);
  const int nStep = static_cast<int>(tweak.fStep);
  switch (tweak.eKind) {
    case eTweak_Float:
      // Floats go in with no unit attached, so the numbers are shown and stored just as the code
      // uses them.
      gGVars->insertPersistentFloat(szPage, tweak.szLabel, static_cast<float*>(tweak.poValue), tweak.fMinimum,
                                    tweak.fMaximum, tweak.fStep, eUnitDimensionNone);
      break;
    case eTweak_Int:
      // For "Experience to Level" this passes 1, 1000 and 1, so the range keeps the value from
      // reaching zero.
      gGVars->insertPersistentInt(szPage, tweak.szLabel, static_cast<int*>(tweak.poValue), nMinimum, nMaximum, nStep);
      break;
    case eTweak_Bool: gGVars->insertPersistentBool(szPage, tweak.szLabel, static_cast<bool*>(tweak.poValue)); break;
    // Same pointer cast as the case above, but through the insert that is not persistent:
    // Debug_ComboAlways can be switched in the menu and is not picked up from the tweak file.
    case eTweak_DebugBool: gGVars->insertBool(szPage, tweak.szLabel, static_cast<bool*>(tweak.poValue)); break;
    case eTweak_DebugInt:
      // DebugCameraOverrides comes through here with -1, 21 and 1; the cast keeps the sign, so its
      // range starts below zero.
      gGVars->insertInt(szPage, tweak.szLabel, static_cast<int*>(tweak.poValue), nMinimum, nMaximum, nStep);
      break;
  }
}

}  // namespace

// These defaults are constants, so they are in place before any start-up code runs, and
// vSetupTweaks cannot register a variable that has yet to get its value.
float CHarvik::sGVar_fAwareness_TouchRadius = 5.0f;
float CHarvik::sGVar_fCollisionRadius = 1.0f;
float CHarvik::sGVar_fCylinderTop = 6.0f;
float CHarvik::sGVar_fGamepad_SpeedRun = 24.0f;
float CHarvik::sGVar_fGamepad_SpeedWalk = 8.0f;
float CHarvik::sGVar_fHealth = 1000.0f;
float CHarvik::sGVar_fWeightLbs = 200.0f;
float CHarvik::sGVar_fDamageForMaxCameraShake = 3000.0f;
bool CHarvik::sGVar_bDebug_ComboAlways = false;
float CHarvik::sGVar_fMaxTeeterTime = 0.75f;
float CHarvik::sGVar_fCameraShake_Hit_Strength = 0.1f;
// Spelled with a small g, sgVar_, unlike its neighbours, so a case-sensitive search for sGVar_
// misses it.
float CHarvik::sgVar_fPoleOffset = 6.0f;
// The two ramps below add up to this duration, 0 + 1 = 1. Nothing here ties the three together, so
// shortening one leaves the others as they were.
float CHarvik::sGVar_fCameraShake_Hit_Duration = 1.0f;
float CHarvik::sGVar_fCameraShake_Hit_RampUpTime = 0.0f;
float CHarvik::sGVar_fCameraShake_Hit_RampDownTime = 1.0f;
float CHarvik::sGVar_fCameraShake_Hurt_Strength = 0.1f;
float CHarvik::sGVar_fCameraShake_Hurt_Duration = 1.0f;
float CHarvik::sGVar_fCameraShake_Hurt_RampUpTime = 0.0f;
float CHarvik::sGVar_fCameraShake_Hurt_RampDownTime = 1.0f;
float CHarvik::sGVar_fCounterAttack_Damage = 100.0f;
float CHarvik::sGVar_fDead_FadeA = 255.0f;
float CHarvik::sGVar_fDead_FadeR = 255.0f;
float CHarvik::sGVar_fDead_FadeG = 255.0f;
float CHarvik::sGVar_fDead_FadeB = 255.0f;
float CHarvik::sGVar_fDead_FadeInTime = 1.0f;
float CHarvik::sGVar_fDead_FadeOutTime = 1.0f;
float CHarvik::sGVar_fDead_PreFadeTime = 1.0f;
// The two limits are registered separately, and nothing here keeps the first below the second.
// Their gap, 7 - 3 = 4, equals the number of Zarn_FocusIncrease labels, so look at both when
// changing either.
int CHarvik::sGVar_nFocus_InitialMax = 3;
int CHarvik::sGVar_nFocus_FinalMax = 7;
// Starts at the top of its range, so tuning can only lower it.
float CHarvik::sGVar_fInvincible_DamageMultiplier = 100.0f;
float CHarvik::sGVar_fShield_BlockAngle = 90.0f;
float CHarvik::sGVar_fShield_GrabRange = 10.0f;
// Not a multiple of its 0.05 step: counting up from 0 gives 3.90 and then 3.95.
float CHarvik::sGVar_fShield_GrabHeight = 3.93701f;
float CHarvik::sGVar_fShield_GrabHeightDiffAllowed = 0.2f;
float CHarvik::sGVar_fSlowMotion_Combo3 = 0.5f;
float CHarvik::sGVar_fSlowMotion_Combo6 = 0.3f;
// Already at the minimum of 0.1 shared by the four slow motion rows, so it can only be raised.
float CHarvik::sGVar_fSlowMotion_Kill = 0.1f;
float CHarvik::sGVar_fSlowMotion_ShieldFocus = 0.3f;
float CHarvik::sGVar_fThrowAngleThreshold = 90.0f;
float CHarvik::sGVar_fDeflectAngleThreshold = 90.0f;
float CHarvik::sGVar_fComboCountResetTime = 1.0f;
float CHarvik::sGVar_fPlatformingAutoTargetAngle = 90.0f;
bool CHarvik::sGVar_bShowPlatformingSpheres = false;
bool CHarvik::sGVar_bQuickBlockSlowMotion = false;
bool CHarvik::sGVar_bShowMeleeTargetSpheres = false;
float CHarvik::sGVar_fWeaponize_Radius = 5.0f;
// Twice the normal range below, but only by default: each has its own row and its own maximum, 50
// here and 30 there.
float CHarvik::sGVar_fMaxTraversalMeleeRange = 24.0f;
float CHarvik::sGVar_fMaxNormalMeleeRange = 12.0f;
float CHarvik::sGVar_fControllerDeadZone = 0.25f;
int CHarvik::sGVar_nExperienceToLevel = 100;
float CHarvik::sGVar_fInvincibleTime = 15.0f;
bool CHarvik::sGVar_bInvisible = false;
float CHarvik::sGVar_fInvisibleTime = 15.0f;
float CHarvik::sGVar_fInvisibleFadeTime = 1.0f;
float CHarvik::sGVar_fInvisibleOpacity = 0.2f;
float CHarvik::sGVar_fSonicBlastRange = 30.0f;
float CHarvik::sGVar_fActivateDistance = 3.0f;
float CHarvik::sGVar_fMaxPlatformDistance = 25.0f;
// This and the next value have separate ranges, 0 to 20 and 0 to 40, so the order 10 before 20
// rests on the chosen numbers alone.
int CHarvik::sGVar_nXPMultiplier2x = 10;
int CHarvik::sGVar_nXPMultiplier3x = 20;
// Starts at the lowest of the 23 values its range allows, -1 to 21.
int CHarvik::sGVar_nDebugCameraOverrides = -1;
float CHarvik::sGVar_fJoystickSpinZoneDegrees = 90.0f;
float CHarvik::sGVar_fButtonVFXOffset_GlobalY = 0.0f;
float CHarvik::sGVar_fButtonVFXOffset_AnimatedSwitchY = 0.0f;
float CHarvik::sGVar_fButtonVFXOffset_MountableY = 0.0f;
float CHarvik::sGVar_fSync_DamageDefault = 100.0f;
float CHarvik::sGVar_fSonicCannon_ReloadTime = 0.5f;
bool CHarvik::sGVar_bDebug_KnockBackToPoint = false;
float CHarvik::sGVar_fPoison_Interval = 1.0f;
int CHarvik::sGVar_nPoison_DamageCount = 3;
float CHarvik::sGVar_fPoison_Damage = 100.0f;
float CHarvik::sGVar_fFinishMoveDistance = 10.0f;
// This switch and the two after it have no row in kHarvikPage because they belong on other pages;
// vSetupTweaks registers them by hand.
bool CHarvik::sGVar_bProcessHarvik = true;
bool CHarvik::sGVar_bRenderHarvik = true;
bool CHarvik::sGVar_bDebug_AwarenessTouchSphere = false;

// Besides the hero's page, this ties label i to upgrade byte i: "Shield_OrbCollect" to byte 0,
// "Zarn_QuickCharge" to byte 18. Reordering the labels alone would make an entry switch the wrong
// upgrade. Raising kUpgradeCount without adding a label would leave a null label at the end, which
// the compiler accepts. The table keeps pointers into gPersistentData, so loading a slot has to
// write into the same object and not replace it.
void CHarvik::vSetupTweaks() {
  // Rows go in from top to bottom, so moving a row in the array moves its entry.
  for (const SHarvikTweak& tweak : kHarvikPage) registerTweak("Harvik", tweak);
  // The upgrade block is a byte per upgrade, 0 or 1, which is what the table stores for a bool.
  for (int i = 0; i < CPersistentData::kUpgradeCount; ++i)
    gGVars->insertPersistentBool("Upgrade", kUpgradeLabels[i],
                                 reinterpret_cast<bool*>(&gPersistentData->m_abUpgradeUnlocked[i]));
  // These three use the plain insert, so they start each run from their compiled defaults whatever
  // the tweak file says.
  gGVars->insertBool("Processing", "Harvik", &sGVar_bProcessHarvik);
  gGVars->insertBool("Rendering", "Render Harvik", &sGVar_bRenderHarvik);
  gGVars->insertBool("Awareness_Debug", "Debug_AwarenessTouchSphere", &sGVar_bDebug_AwarenessTouchSphere);
}

// Like the getters below it, this reads the variable afresh on every call; a caller that keeps the
// result will not see later tuning.
float CHarvik::fGetTweak_Awareness_TouchRadius() { return sGVar_fAwareness_TouchRadius; }
float CHarvik::fGetTweak_CollisionRadius() { return sGVar_fCollisionRadius; }
float CHarvik::fGetTweak_CylinderTop() { return sGVar_fCylinderTop; }
float CHarvik::fGetTweak_Gamepad_SpeedRun() { return sGVar_fGamepad_SpeedRun; }
float CHarvik::fGetTweak_Gamepad_SpeedWalk() { return sGVar_fGamepad_SpeedWalk; }
// Returns the tweak labelled "Health", 1000 by default, as the maximum. No upgrade is added in
// here, so a health upgrade has to be counted by the caller.
float CHarvik::fGetTweak_HealthMax() { return sGVar_fHealth; }
// Returns the number as tuned, with no conversion. The row's minimum of 0.1 keeps tuning from
// bringing it to zero.
float CHarvik::fGetTweak_Weight() { return sGVar_fWeightLbs; }
