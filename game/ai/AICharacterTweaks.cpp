// The AI character's tweak pages: the shared page, its debug pages and the standard enemy
// set. Each page is a table of rows (label, kind, storage offset, default's range) so that
// the order on the page is the order of the table.
#include "game/ai/AICharacterTweaks.h"

#include "framework/GlobalVarTable.h"

#include <cstddef>

namespace {

// Fills the tuning pages from constant tables: a row's byte offset, added to a record's address,
// gives the storage that is handed to gGVars. Two public functions choose the tables: one binds
// the single shared record to four table pages and two lone switches, the other binds one class's
// record to the page its caller names, so the same enemy table serves however many classes ask.
// The registry receives pointers rather than copies, so a record has to stay where it is while its
// entries are in use. A small helper packs a debug colour held in such a record into one word.
enum ERowKind { eRowFloat, eRowInt, eRowBool, eRowDebugBool };

// One table row. eKind has to agree with the real type of the member at nOffset, because only a
// number is left of the member here: a float row over an int32_t would present the integer's bytes
// as a float. The range and step count for float and int rows alone, which is why the bool rows
// carry 0, 0, 0.
struct STweakRow {
  const char* szLabel;
  ERowKind eKind;
  size_t nOffset;
  float fMin, fMax, fStep;
};

// T is deduced from the record while the rows hold bare offsets, so nothing ties a table to its
// struct. Rows made with AIPAGE must go with an SAICharacterPage and rows made with AISET with an
// SAICharacterTweaks, or the entries would point at unrelated members.
template <class T>
void vInsertRows(const char* szPage, T& record, const STweakRow* rows, int count) {
  // Offsets count bytes, so the sum is done on a char pointer; on a T pointer, adding 4 would skip
  // four whole records instead of one float.
  char* base = reinterpret_cast<char*>(&record);
  for (int i = 0; i < count; ++i) {
    const STweakRow& r = rows[i];
    void* storage = base + r.nOffset;
    switch (r.eKind) {
      case eRowFloat:
        gGVars->insertPersistentFloat(szPage, r.szLabel, static_cast<float*>(storage), r.fMin, r.fMax, r.fStep,
                                      eUnitDimensionNone);
        break;
      case eRowInt:
        // The range is stored as floats and cut to whole numbers here, so an int row needs whole
        // values: 0, 999, 10 arrives unchanged, while a step of 0.5 would arrive as 0.
        gGVars->insertPersistentInt(szPage, r.szLabel, static_cast<int*>(storage), static_cast<int>(r.fMin),
                                    static_cast<int>(r.fMax), static_cast<int>(r.fStep));
        break;
      case eRowBool:
        gGVars->insertPersistentBool(szPage, r.szLabel, static_cast<bool*>(storage));
        break;
      case eRowDebugBool:
        // The storage is an ordinary bool as for eRowBool; only the registry call differs, so the
        // row's kind decides whether the persistent variant is used.
        gGVars->insertBool(szPage, r.szLabel, static_cast<bool*>(storage));
        break;
    }
  }
}

// offsetof is guaranteed for standard-layout types only, so SAICharacterPage has to remain a plain
// struct without virtual functions. Because the member is named, reordering the struct changes the
// offsets along with it and leaves the page order alone.
#define AIPAGE(m) offsetof(SAICharacterPage, m)
const STweakRow kSharedRows[] = {
    {"Aim_AngleDesired", eRowFloat, AIPAGE(fAim_AngleDesired), 0, 180, 1},
    {"Alert_ReactTimeMin", eRowFloat, AIPAGE(fAlert_ReactTimeMin), 0, 5, 0.1f},
    {"Alert_ReactTimeVariance", eRowFloat, AIPAGE(fAlert_ReactTimeVariance), 0, 5, 0.1f},
    {"AutoKillFallDistance", eRowFloat, AIPAGE(fAutoKillFallDistance), 0, 200, 1},
    {"BossSync_FailIconTime", eRowFloat, AIPAGE(fBossSync_FailIconTime), 0, 10, 0.1f},
    {"DeadFade_StartTime", eRowFloat, AIPAGE(fDeadFade_StartTime), 0, 20, 0.2f},
    {"DeadFade_FadeTime", eRowFloat, AIPAGE(fDeadFade_FadeTime), 0, 5, 0.1f},
    {"DeadFade_ForcedFadeTime", eRowFloat, AIPAGE(fDeadFade_ForcedFadeTime), 0, 5, 0.1f},
    {"Grab_DistanceMax", eRowFloat, AIPAGE(fGrab_DistanceMax), 0, 20, 0.1f},
    {"HealthConditionMinPercent", eRowFloat, AIPAGE(fHealthConditionMinPercent), 0, 1, 0.01f},
    {"HealthConditionMaxPercent", eRowFloat, AIPAGE(fHealthConditionMaxPercent), 0, 1, 0.01f},
    {"MeleeChase_Time", eRowFloat, AIPAGE(fMeleeChase_Time), 0, 10, 0.1f},
    {"MeleeChase_TimeBatonPass", eRowFloat, AIPAGE(fMeleeChase_TimeBatonPass), 0, 10, 0.1f},
    {"Pickup_HeadingOffset", eRowFloat, AIPAGE(fPickup_HeadingOffset), -180, 180, 5},
    {"Pickup_HeadingSpread", eRowFloat, AIPAGE(fPickup_HeadingSpread), 0, 360, 5},
    {"Pickup_Pitch", eRowFloat, AIPAGE(fPickup_Pitch), -90, 90, 2},
    {"Pickup_Speed", eRowFloat, AIPAGE(fPickup_Speed), 0, 100, 1},
    {"Enraged_RunTurnRate", eRowFloat, AIPAGE(fEnraged_RunTurnRate), 0, 10800, 20},
    {"Enraged_RunSpeedScalar", eRowFloat, AIPAGE(fEnraged_RunSpeedScalar), 0, 5, 0.05f},
    {"Enraged_DistDisableTurn", eRowFloat, AIPAGE(fEnraged_DistDisableTurn), 0, 50, 0.5f},
    {"Enraged_FloorHeightCheck", eRowFloat, AIPAGE(fEnraged_FloorHeightCheck), 0.1f, 10, 0.1f},
    {"Enraged_DistToRunAfterTrack", eRowFloat, AIPAGE(fEnraged_DistToRunAfterTrack), 0.5f, 100, 0.5f},
    {"Enraged_Debug", eRowBool, AIPAGE(bEnraged_Debug), 0, 0, 0},
    {"Fall_InitialSpeedY", eRowFloat, AIPAGE(fFall_InitialSpeedY), 0, 50, 0.5f},
    {"Path_RecalculateTimer", eRowFloat, AIPAGE(fPath_RecalculateTimer), -1, 10, 0.25f},
    {"Disarm_SpeedMin", eRowFloat, AIPAGE(fDisarm_SpeedMin), 0, 50, 1},
    {"Disarm_SpeedMax", eRowFloat, AIPAGE(fDisarm_SpeedMax), 0, 50, 1},
    {"Taunt Time Min", eRowFloat, AIPAGE(fTauntTimeMin), 0, 120, 1},
    {"Taunt Time Max", eRowFloat, AIPAGE(fTauntTimeMax), 0, 120, 1},
    {"WiiWaggleEnabled", eRowBool, AIPAGE(bWiiWaggleEnabled), 0, 0, 0},
    {"WiiWaggleInstructionsX", eRowInt, AIPAGE(nWiiWaggleInstructionsX), 0, 999, 10},
    {"WiiWaggleInstructionsY", eRowInt, AIPAGE(nWiiWaggleInstructionsY), 0, 999, 10},
    {"WiiWaggleRemoteSpeedMin", eRowFloat, AIPAGE(fWiiWaggleRemoteSpeedMin), 0, 5, 0.05f},
    {"WiiWaggleNunchukSpeedMin", eRowFloat, AIPAGE(fWiiWaggleNunchukSpeedMin), 0, 5, 0.05f},
};

// Two of these labels return in kStalkRows for different members, so the two tables have to be
// registered under different page names.
const STweakRow kShootRows[] = {
    {"Debug", eRowDebugBool, AIPAGE(bShoot_Debug), 0, 0, 0},
    {"DebugDrawColliderHeight", eRowFloat, AIPAGE(fShoot_DebugDrawColliderHeight), 0.1f, 100, 1},
    {"DebugDrawColliderRadius", eRowFloat, AIPAGE(fShoot_DebugDrawColliderRadius), 0.1f, 10, 0.1f},
};

const STweakRow kStalkRows[] = {
    {"DebugCollision", eRowDebugBool, AIPAGE(bStalk_DebugCollision), 0, 0, 0},
    {"DebugDrawColliderHeight", eRowFloat, AIPAGE(fStalk_DebugDrawColliderHeight), 0.1f, 100, 1},
    {"DebugDrawColliderRadius", eRowFloat, AIPAGE(fStalk_DebugDrawColliderRadius), 0.1f, 10, 0.1f},
};

// Steps to one channel inside a colour array: index 2 of anDebug_ExtraColor lies 8 bytes past the
// start of the array. The indices follow the A, R, G, B order that nDebugPackColor relies on, so a
// swapped index would put a label on the wrong channel.
#define AICOLOR(m, i) offsetof(SAICharacterPage, m) + (i) * sizeof(int32_t)
// The 0 to 255 limits of the colour rows match the eight bits that nDebugPackColor keeps of each
// channel.
const STweakRow kDebugRows[] = {
    {"CylinderRadius", eRowFloat, AIPAGE(fDebug_CylinderRadius), 0.1f, 10, 0.1f},
    {"DrawFrames", eRowInt, AIPAGE(nDebug_DrawFrames), 0, 999, 1},
    {"ExtraColorA", eRowInt, AICOLOR(anDebug_ExtraColor, 0), 0, 255, 1},
    {"ExtraColorR", eRowInt, AICOLOR(anDebug_ExtraColor, 1), 0, 255, 1},
    {"ExtraColorG", eRowInt, AICOLOR(anDebug_ExtraColor, 2), 0, 255, 1},
    {"ExtraColorB", eRowInt, AICOLOR(anDebug_ExtraColor, 3), 0, 255, 1},
    {"FailureColorA", eRowInt, AICOLOR(anDebug_FailureColor, 0), 0, 255, 1},
    {"FailureColorR", eRowInt, AICOLOR(anDebug_FailureColor, 1), 0, 255, 1},
    {"FailureColorG", eRowInt, AICOLOR(anDebug_FailureColor, 2), 0, 255, 1},
    {"FailureColorB", eRowInt, AICOLOR(anDebug_FailureColor, 3), 0, 255, 1},
    {"SuccessColorA", eRowInt, AICOLOR(anDebug_SuccessColor, 0), 0, 255, 1},
    {"SuccessColorR", eRowInt, AICOLOR(anDebug_SuccessColor, 1), 0, 255, 1},
    {"SuccessColorG", eRowInt, AICOLOR(anDebug_SuccessColor, 2), 0, 255, 1},
    {"SuccessColorB", eRowInt, AICOLOR(anDebug_SuccessColor, 3), 0, 255, 1},
    {"GeneralTextColorA", eRowInt, AICOLOR(anDebug_GeneralTextColor, 0), 0, 255, 1},
    {"GeneralTextColorR", eRowInt, AICOLOR(anDebug_GeneralTextColor, 1), 0, 255, 1},
    {"GeneralTextColorG", eRowInt, AICOLOR(anDebug_GeneralTextColor, 2), 0, 255, 1},
    {"GeneralTextColorB", eRowInt, AICOLOR(anDebug_GeneralTextColor, 3), 0, 255, 1},
};
#undef AICOLOR
#undef AIPAGE

#define AISET(m) offsetof(SAICharacterTweaks, m)
// A new variable takes three changes together: the member in SAICharacterTweaks, its row here and
// the count asserted in vSetUpTweakValues_AICharacter. The assert counts rows only, so a member
// left without a row still compiles and simply does not appear on the page.
const STweakRow kEnemyRows[] = {
    {"Awareness_TouchRadius", eRowFloat, AISET(fAwareness_TouchRadius), 0, 10, 0.1f},
    {"Collision Radius", eRowFloat, AISET(fCollisionRadius), 0.25f, 5, 0.1f},
    {"Cylinder Top", eRowFloat, AISET(fCylinderTop), 0.25f, 10, 0.25f},
    {"Gamepad_SpeedRun", eRowFloat, AISET(fGamepad_SpeedRun), 0, 100, 0.1f},
    {"Gamepad_SpeedWalk", eRowFloat, AISET(fGamepad_SpeedWalk), 0, 100, 0.1f},
    {"Health", eRowFloat, AISET(fHealth), 0, 10000, 100},
    {"WeightLbs", eRowFloat, AISET(fWeightLbs), 0.1f, 5000, 25},
    {"Aim_Time", eRowFloat, AISET(fAim_Time), 0, 10, 0.1f},
    {"Awareness_TouchReactionDelay", eRowFloat, AISET(fAwareness_TouchReactionDelay), 0, 5, 0.05f},
    {"EnemyQueue_DistanceQueueMeleeMax", eRowFloat, AISET(fEnemyQueue_DistanceQueueMeleeMax), 0, 1000, 1},
    {"Enrage_Distance", eRowFloat, AISET(fEnrage_Distance), 0, 100, 1},
    {"Enrage_MeleeDamageMultiplier", eRowFloat, AISET(fEnrage_MeleeDamageMultiplier), 0, 10, 0.1f},
    {"GroundGame_DistanceMax", eRowFloat, AISET(fGroundGame_DistanceMax), 0, 30, 0.25f},
    {"GroundGame_ExplodeFadeStartTime", eRowFloat, AISET(fGroundGame_ExplodeFadeStartTime), 0, 10, 0.1f},
    {"GroundGame_ExplodeFadeTime", eRowFloat, AISET(fGroundGame_ExplodeFadeTime), 0, 10, 0.1f},
    {"GroundGame_GetUpTime", eRowFloat, AISET(fGroundGame_GetUpTime), 0, 2, 0.05f},
    {"GroundGame_LoopTime", eRowFloat, AISET(fGroundGame_LoopTime), 0, 10, 0.1f},
    {"Idle_TimeMin", eRowFloat, AISET(fIdle_TimeMin), 0, 10, 0.1f},
    {"Idle_TimeVariance", eRowFloat, AISET(fIdle_TimeVariance), 0, 10, 0.1f},
    {"Knockdown_GroundTimeMin", eRowFloat, AISET(fKnockdown_GroundTimeMin), 0, 10, 0.1f},
    {"Knockdown_GroundTimeVariance", eRowFloat, AISET(fKnockdown_GroundTimeVariance), 0, 10, 0.1f},
    {"MeleeChase_Distance", eRowFloat, AISET(fMeleeChase_Distance), 0, 100, 0.1f},
    {"MeleeChase_SpeedScalar", eRowFloat, AISET(fMeleeChase_SpeedScalar), 0, 5, 0.05f},
    {"Pickup_Experience_DeathCount", eRowInt, AISET(nPickup_Experience_DeathCount), 0, 50, 1},
    {"Pickup_Focus_Combo6Count", eRowInt, AISET(nPickup_Focus_Combo6Count), 0, 50, 1},
    {"Pickup_Focus_StunCount", eRowInt, AISET(nPickup_Focus_StunCount), 0, 50, 1},
    {"Pickup_Health_DeathCount", eRowInt, AISET(nPickup_Health_DeathCount), 0, 50, 1},
    {"Shoot_LoopTime", eRowFloat, AISET(fShoot_LoopTime), 0, 10, 0.1f},
    {"Shoot_PitchMin", eRowFloat, AISET(fShoot_PitchMin), -90, 90, 1},
    {"Shoot_PitchMax", eRowFloat, AISET(fShoot_PitchMax), -90, 90, 1},
    {"Shoot_PitchOffset", eRowFloat, AISET(fShoot_PitchOffset), -90, 90, 1},
    {"Shoot_SafetyCylinderRadius", eRowFloat, AISET(fShoot_SafetyCylinderRadius), 0, 5, 0.1f},
    {"Stalk_DistanceNear", eRowFloat, AISET(fStalk_DistanceNear), 0, 100, 0.1f},
    {"Stalk_DistanceFar", eRowFloat, AISET(fStalk_DistanceFar), 0, 100, 0.1f},
    {"Stalk_DistanceMoveBack", eRowFloat, AISET(fStalk_DistanceMoveBack), 0, 20, 0.1f},
    {"Stalk_DistanceMoveSide", eRowFloat, AISET(fStalk_DistanceMoveSide), 0, 20, 0.1f},
    {"Stalk_DistanceNodeSuccess", eRowFloat, AISET(fStalk_DistanceNodeSuccess), 0, 100, 0.1f},
    {"Stalk_DistanceSpaceCheck", eRowFloat, AISET(fStalk_DistanceSpaceCheck), 0, 20, 0.1f},
    {"Stalk_SpeedScalarBackward", eRowFloat, AISET(fStalk_SpeedScalarBackward), 0, 5, 0.05f},
    {"Stalk_SpeedScalarForward", eRowFloat, AISET(fStalk_SpeedScalarForward), 0, 5, 0.05f},
    {"Stalk_SpeedScalarSide", eRowFloat, AISET(fStalk_SpeedScalarSide), 0, 5, 0.05f},
    {"Stalk_TimeForward", eRowFloat, AISET(fStalk_TimeForward), 0, 10, 0.1f},
    {"StealthKill_DistanceMax", eRowFloat, AISET(fStealthKill_DistanceMax), 0, 20, 0.1f},
    {"Stun_Time", eRowFloat, AISET(fStun_Time), 0, 10, 0.1f},
    {"Sync_Distance", eRowFloat, AISET(fSync_Distance), 0, 10, 0.1f},
    {"Throwable", eRowBool, AISET(bThrowable), 0, 0, 0},
    {"TurnSpeedMax", eRowFloat, AISET(fTurnSpeedMax), 0, 10000, 100},
};
#undef AISET

// Takes the array by reference so that N comes from its type; a plain pointer, whose length is
// unknown, fails to compile instead of giving a wrong count.
template <int N>
constexpr int nRows(const STweakRow (&)[N]) {
  return N;
}

}  // namespace

void vSetUpTweakValues_AICharacterPage(SAICharacterPage& page) {
  // Without a registry there is nothing to bind to, and the record keeps the values it already
  // holds, such as the defaults of its initialisers.
  if (!gGVars) return;
  vInsertRows("AICharacter", page, kSharedRows, nRows(kSharedRows));
  vInsertRows("AI Shoot", page, kShootRows, nRows(kShootRows));
  vInsertRows("AI Stalk", page, kStalkRows, nRows(kStalkRows));
  vInsertRows("AI Debug", page, kDebugRows, nRows(kDebugRows));
  // These two switches belong to pages of other names, so they are bound by member address
  // directly and need no row or offset.
  gGVars->insertPersistentBool("Processing", "Enemies", &page.bProcessEnemies);
  gGVars->insertPersistentBool("Rendering", "Render Enemies", &page.bRenderEnemies);
}

void vSetUpTweakValues_AICharacter(const char* szPage, SAICharacterTweaks& tweaks) {
  // Checked while compiling: a row added or dropped without touching this number stops the build.
  static_assert(sizeof(kEnemyRows) / sizeof(kEnemyRows[0]) == 47, "the standard enemy set has 47 variables");
  // A null page name or a missing registry skips the registration silently and leaves the record
  // untouched.
  if (gGVars && szPage) vInsertRows(szPage, tweaks, kEnemyRows, nRows(kEnemyRows));
}

// Each round moves the packed bits up by one byte and puts the next value at the bottom, so the
// first element ends in the top byte: {63, 255, 255, 0} grows through 0x3F, 0x3FFF and 0x3FFFFF to
// 0x3FFFFF00.
uint32_t nDebugPackColor(const int32_t (&anColor)[4]) {
  uint32_t packed = 0;
  // The mask keeps a value outside 0 to 255 from spilling into channels already packed: 256 counts
  // as 0 and -1 as 255.
  for (int32_t c : anColor) packed = (packed << 8) | (static_cast<uint32_t>(c) & 0xFFu);
  return packed;
}
