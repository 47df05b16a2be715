// The AI character's tuning: the shared page "AICharacter" with its debug pages, and the
// standard enemy set that each enemy class registers on a page of its own (so two classes
// with equal defaults are tuned apart). Values are in feet, seconds and, on the pages,
// degrees; the accessors of CAICharacter convert them.
#pragma once

#include <cstdint>

// The shared page "AICharacter" (every AI character reads the same values).
struct SAICharacterPage {
  float fAim_AngleDesired = 20.0f;
  float fAlert_ReactTimeMin = 0.0f;
  float fAlert_ReactTimeVariance = 1.0f;
  float fAutoKillFallDistance = 100.0f;
  float fBossSync_FailIconTime = 1.0f;
  float fDeadFade_StartTime = 3.0f;
  float fDeadFade_FadeTime = 1.0f;
  float fDeadFade_ForcedFadeTime = 1.0f;
  float fGrab_DistanceMax = 10.0f;
  float fHealthConditionMinPercent = 0.0f;
  float fHealthConditionMaxPercent = 1.0f;
  float fMeleeChase_Time = 3.0f;
  float fMeleeChase_TimeBatonPass = 0.5f;
  float fPickup_HeadingOffset = 180.0f;
  float fPickup_HeadingSpread = 30.0f;
  float fPickup_Pitch = 30.0f;
  float fPickup_Speed = 10.0f;
  float fEnraged_RunTurnRate = 180.0f;
  float fEnraged_RunSpeedScalar = 1.0f;
  float fEnraged_DistDisableTurn = 5.0f;
  float fEnraged_FloorHeightCheck = 5.0f;
  float fEnraged_DistToRunAfterTrack = 5.0f;
  bool bEnraged_Debug = false;
  float fFall_InitialSpeedY = 10.0f;
  float fPath_RecalculateTimer = 1.0f;
  float fDisarm_SpeedMin = 20.0f;
  float fDisarm_SpeedMax = 20.0f;
  float fTauntTimeMin = 1.0f;
  float fTauntTimeMax = 10.0f;
  bool bWiiWaggleEnabled = false;
  int32_t nWiiWaggleInstructionsX = 200;
  int32_t nWiiWaggleInstructionsY = 400;
  float fWiiWaggleRemoteSpeedMin = 2.0f;
  float fWiiWaggleNunchukSpeedMin = 2.0f;

  // Debug pages "AI Shoot", "AI Stalk" and "AI Debug" (no effect on play).
  bool bShoot_Debug = false;
  float fShoot_DebugDrawColliderHeight = 10.0f;
  float fShoot_DebugDrawColliderRadius = 1.0f;
  bool bStalk_DebugCollision = false;
  float fStalk_DebugDrawColliderHeight = 10.0f;
  float fStalk_DebugDrawColliderRadius = 1.0f;
  float fDebug_CylinderRadius = 1.0f;
  int32_t nDebug_DrawFrames = 15;
  int32_t anDebug_ExtraColor[4] = {63, 255, 255, 0};        // A, R, G, B
  int32_t anDebug_FailureColor[4] = {63, 255, 0, 0};
  int32_t anDebug_SuccessColor[4] = {63, 0, 255, 0};
  int32_t anDebug_GeneralTextColor[4] = {63, 255, 255, 255};

  // "Processing"/"Enemies" and "Rendering"/"Render Enemies".
  bool bProcessEnemies = true;
  bool bRenderEnemies = true;
};

// The standard enemy set: one record per enemy class, registered on the class's page.
struct SAICharacterTweaks {
  // Read by the combat character's own accessors.
  float fAwareness_TouchRadius = 5.0f;
  float fCollisionRadius = 1.0f;
  float fCylinderTop = 6.0f;
  float fGamepad_SpeedRun = 24.0f;
  float fGamepad_SpeedWalk = 8.0f;
  float fHealth = 1000.0f;
  float fWeightLbs = 200.0f;
  // The AI character's.
  float fAim_Time = 0.5f;
  float fAwareness_TouchReactionDelay = 0.0f;
  float fEnemyQueue_DistanceQueueMeleeMax = 50.0f;
  float fEnrage_Distance = 30.0f;
  float fEnrage_MeleeDamageMultiplier = 1.0f;
  float fGroundGame_DistanceMax = 10.0f;
  float fGroundGame_ExplodeFadeStartTime = 4.0f;
  float fGroundGame_ExplodeFadeTime = 4.0f;
  float fGroundGame_GetUpTime = 0.25f;
  float fGroundGame_LoopTime = 4.0f;
  float fIdle_TimeMin = 1.5f;
  float fIdle_TimeVariance = 1.5f;
  float fKnockdown_GroundTimeMin = 1.0f;
  float fKnockdown_GroundTimeVariance = 1.0f;
  float fMeleeChase_Distance = 4.8f;
  float fMeleeChase_SpeedScalar = 1.0f;
  int32_t nPickup_Experience_DeathCount = 0;
  int32_t nPickup_Focus_Combo6Count = 0;
  int32_t nPickup_Focus_StunCount = 0;
  int32_t nPickup_Health_DeathCount = 0;
  float fShoot_LoopTime = 3.0f;
  float fShoot_PitchMin = -60.0f;
  float fShoot_PitchMax = 60.0f;
  float fShoot_PitchOffset = 0.0f;
  float fShoot_SafetyCylinderRadius = 2.0f;
  float fStalk_DistanceNear = 8.0f;
  float fStalk_DistanceFar = 16.0f;
  float fStalk_DistanceMoveBack = 5.0f;
  float fStalk_DistanceMoveSide = 3.0f;
  float fStalk_DistanceNodeSuccess = 2.7f;
  float fStalk_DistanceSpaceCheck = 0.8f;
  float fStalk_SpeedScalarBackward = 1.0f;
  float fStalk_SpeedScalarForward = 1.0f;
  float fStalk_SpeedScalarSide = 1.0f;
  float fStalk_TimeForward = 0.5f;
  float fStealthKill_DistanceMax = 5.0f;
  float fStun_Time = 4.0f;
  float fSync_Distance = 5.0f;
  bool bThrowable = false;
  float fTurnSpeedMax = 10000.0f;
};

// Registers the shared page and the debug pages on the storage given (once per program;
// a second call re-points the entries).
void vSetUpTweakValues_AICharacterPage(SAICharacterPage& page);
// Registers the standard enemy set, 47 variables in page order, on the named page, bound
// to the class's own record.
void vSetUpTweakValues_AICharacter(const char* szPage, SAICharacterTweaks& tweaks);
// The four debug colour values (A, R, G, B, each 0-255) packed as 0xAARRGGBB.
uint32_t nDebugPackColor(const int32_t (&anColor)[4]);
