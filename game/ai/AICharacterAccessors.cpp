// The AI character's tweak accessors. The base class answers neutral values; a class
// that registers the standard enemy set (vSetUpTweakValues_AICharacter) hands its record
// over through poGetAICharacterTweaks and is answered from it: degrees become radians
// (the aim time is scaled the same way as the turn rate), and the stalking band and the
// sync reach come back squared, as callers compare squared distances.
#include "game/ai/AICharacter.h"

namespace {
// One degree in radians, pi/180 rounded for a float: 90 degrees times this gives about 1.5708.
// Only the aim time and the maximum turn speed are scaled by it.
const float kAIAccessorDegreesToRadians = 0.0174533f;
}

// The combat character's seven.
float CAICharacter::fGetTweak_Awareness_TouchRadius() {
  // The record is fetched on every call and may be null, so each accessor tests it before reading.
  // No accessor keeps the pointer, so a class may hand over another record later and the next call
  // answers from it.
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fAwareness_TouchRadius : 0.0f;
}
// These first seven accessors are not const, unlike the rest of the class's set, so they cannot be
// called through a const character.
float CAICharacter::fGetTweak_CollisionRadius() {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fCollisionRadius : 0.0f;
}
float CAICharacter::fGetTweak_CylinderTop() {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fCylinderTop : 0.0f;
}
float CAICharacter::fGetTweak_Gamepad_SpeedRun() {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGamepad_SpeedRun : 0.0f;
}
float CAICharacter::fGetTweak_Gamepad_SpeedWalk() {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGamepad_SpeedWalk : 0.0f;
}
// The maximum comes from the field fHealth. Without a record it is 0, so a caller that divides by
// it must check first.
float CAICharacter::fGetTweak_HealthMax() {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fHealth : 0.0f;
}
float CAICharacter::fGetTweak_Weight() {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  // The weight is passed on in the unit the field name gives, with no conversion. Its neutral
  // value is 1 rather than 0, so it stays usable as a divisor.
  return t ? t->fWeightLbs : 1.0f;
}

// The AI character's forty, in slot order.
float CAICharacter::fGetTweak_Aim_Time() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  // With a record value of 90 the caller gets about 1.5708, so code that compares it with a raw
  // record value would be wrong by a factor of about 57.
  return t ? t->fAim_Time * kAIAccessorDegreesToRadians : 0.0f;
}
float CAICharacter::fGetTweak_Awareness_TouchReactionDelay() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fAwareness_TouchReactionDelay : 0.0f;
}
float CAICharacter::fGetTweak_EnemyQueue_DistanceQueueMeleeMax() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fEnemyQueue_DistanceQueueMeleeMax : 0.0f;
}
float CAICharacter::fGetTweak_Enrage_Distance() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fEnrage_Distance : 0.0f;
}
// A multiplier's neutral value is 1, which leaves the damage as it was; 0 would wipe it out.
float CAICharacter::fGetTweak_Enrage_MeleeDamageMultiplier() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fEnrage_MeleeDamageMultiplier : 1.0f;
}
float CAICharacter::fGetTweak_GroundGame_DistanceMax() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGroundGame_DistanceMax : 0.0f;
}
// vStateSetup_Dead reads this and the fade time below when m_bGroundStompEnabled is set, in place
// of the page's corpse timings. Without a record both are 0, so such a corpse would turn fully
// transparent and finish on its first processed step.
float CAICharacter::fGetTweak_GroundGame_ExplodeFadeStartTime() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGroundGame_ExplodeFadeStartTime : 0.0f;
}
float CAICharacter::fGetTweak_GroundGame_ExplodeFadeTime() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGroundGame_ExplodeFadeTime : 0.0f;
}
float CAICharacter::fGetTweak_GroundGame_GetUpTime() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGroundGame_GetUpTime : 0.0f;
}
float CAICharacter::fGetTweak_GroundGame_LoopTime() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fGroundGame_LoopTime : 0.0f;
}
// The minimum and the variance are handed out separately here and for the knock-down; neither
// accessor draws a random time, so combining them is left to the caller.
float CAICharacter::fGetTweak_Idle_TimeMin() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fIdle_TimeMin : 0.0f;
}
float CAICharacter::fGetTweak_Idle_TimeVariance() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fIdle_TimeVariance : 0.0f;
}
float CAICharacter::fGetTweak_Knockdown_GroundTimeMin() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fKnockdown_GroundTimeMin : 0.0f;
}
float CAICharacter::fGetTweak_Knockdown_GroundTimeVariance() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fKnockdown_GroundTimeVariance : 0.0f;
}
// Without a record this distance is 1, while the other distances in this set fall back to 0.
float CAICharacter::fGetTweak_MeleeChase_Distance() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fMeleeChase_Distance : 1.0f;
}
float CAICharacter::fGetTweak_MeleeChase_SpeedScalar() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fMeleeChase_SpeedScalar : 1.0f;
}
// The number of experience pickups dropped on death, before vStateSetup_Dead applies the combo
// multiplier of 1, 2 or 3.
int CAICharacter::nGetTweak_Pickup_Experience_DeathCount() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->nPickup_Experience_DeathCount : 0;
}
// vSpawnPickup_Combo6 scatters this many focus pickups.
int CAICharacter::nGetTweak_Pickup_Focus_Combo6Count() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->nPickup_Focus_Combo6Count : 0;
}
int CAICharacter::nGetTweak_Pickup_Focus_StunCount() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->nPickup_Focus_StunCount : 0;
}
// vStateSetup_Dead uses this count only below the hard difficulty; on hard it counts as 0.
int CAICharacter::nGetTweak_Pickup_Health_DeathCount() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->nPickup_Health_DeathCount : 0;
}
float CAICharacter::fGetTweak_Shoot_LoopTime() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fShoot_LoopTime : 0.0f;
}
// The pitch limits and the pitch offset come back exactly as the record holds them, without the
// degree factor applied to the aim time and the turn speed.
float CAICharacter::fGetTweak_Shoot_PitchMin() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fShoot_PitchMin : 0.0f;
}
float CAICharacter::fGetTweak_Shoot_PitchMax() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fShoot_PitchMax : 0.0f;
}
float CAICharacter::fGetTweak_Shoot_PitchOffset() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fShoot_PitchOffset : 0.0f;
}
float CAICharacter::fGetTweak_Shoot_SafetyCylinderRadius() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fShoot_SafetyCylinderRadius : 0.0f;
}
// A record distance of 3 comes back as 9, to be held against a squared length without taking a
// root. Comparing it with a plain distance would put the near edge at 9 instead of 3.
float CAICharacter::fGetTweak_Stalk_DistanceSquaredNear() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_DistanceNear * t->fStalk_DistanceNear : 0.0f;
}
// Squared like the near edge, so the two can be used together: a band from 3 to 8 is answered as 9
// to 64.
float CAICharacter::fGetTweak_Stalk_DistanceSquaredFar() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_DistanceFar * t->fStalk_DistanceFar : 0.0f;
}
// From here on the stalking distances are plain lengths again, not squares, so they must not be
// mixed with the two band edges above.
float CAICharacter::fGetTweak_Stalk_DistanceMoveBack() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_DistanceMoveBack : 0.0f;
}
float CAICharacter::fGetTweak_Stalk_DistanceMoveSide() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_DistanceMoveSide : 0.0f;
}
float CAICharacter::fGetTweak_Stalk_DistanceNodeSuccess() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_DistanceNodeSuccess : 0.0f;
}
float CAICharacter::fGetTweak_Stalk_DistanceSpaceCheck() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_DistanceSpaceCheck : 0.0f;
}
// The three stalking speed scalars fall back to 1, which keeps the base speed unchanged in each
// direction.
float CAICharacter::fGetTweak_Stalk_SpeedScalarBackward() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_SpeedScalarBackward : 1.0f;
}
float CAICharacter::fGetTweak_Stalk_SpeedScalarForward() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_SpeedScalarForward : 1.0f;
}
float CAICharacter::fGetTweak_Stalk_SpeedScalarSide() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_SpeedScalarSide : 1.0f;
}
float CAICharacter::fGetTweak_Stalk_TimeForward() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStalk_TimeForward : 0.0f;
}
// This reach is not squared; bStealthKillable squares it itself. Without a record it is 0, and as
// the test there refuses any squared distance of at least 0, no stealth kill is possible.
float CAICharacter::fGetTweak_StealthKill_DistanceMax() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStealthKill_DistanceMax : 0.0f;
}
// A record distance of 2.5 comes back as 6.25, so compare it with a squared length.
float CAICharacter::fGetTweak_Sync_DistanceSquared() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fSync_Distance * t->fSync_Distance : 0.0f;
}
float CAICharacter::fGetTweak_Stun_Time() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fStun_Time : 0.0f;
}
bool CAICharacter::bGetTweak_Throwable() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->bThrowable : false;
}
// 180 in the record is answered as about 3.1416. Without a record the limit is 0, which leaves no
// turning at all to a caller that clamps to it.
float CAICharacter::fGetTweak_TurnSpeedMax() const {
  const SAICharacterTweaks* t = poGetAICharacterTweaks();
  return t ? t->fTurnSpeedMax * kAIAccessorDegreesToRadians : 0.0f;
}
