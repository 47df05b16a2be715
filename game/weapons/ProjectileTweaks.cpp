/*
 * Fills the projectile and beam tweak sets with their defaults and puts the values on a tweak
 * page. Two constant tables give the label, default, range and step of the float values, and two
 * slot functions turn a table index into the address of the matching field. Row and slot are tied
 * by position alone, so both lists of a set must change together. Setup writes the defaults first
 * and then registers the field addresses, so the caller's set must stay in place while the page
 * uses it.
 */
#include "game/weapons/ProjectileTweaks.h"

#include "framework/GlobalVarTable.h"

namespace {

struct SFloatTweak {
  const char* szLabel;
  float fDefault;
  float fMin;
  float fMax;
  float fStep;
};

void vInsertFloat(const char* page, const SFloatTweak& t, float* value) {
  gGVars->insertPersistentFloat(page, t.szLabel, value, t.fMin, t.fMax, t.fStep, eUnitDimensionNone);
}

// Row i describes the field that projectileSlot returns for i. Row 2, for example, is the
// explosion radius: default 0, range 0 to 20, step 0.01.
const SFloatTweak kProjectileTweaks[] = {
    {"Impulse for character collision", 20.0f, 0.0f, 100.0f, 0.01f},
    {"Shot Explosion Impulse", 0.0f, 0.0f, 1000.0f, 1.0f},
    {"Shot Explosion Radius", 0.0f, 0.0f, 20.0f, 0.01f},
    {"Shot Explosion Damage", 0.0f, 0.0f, 10000.0f, 1.0f},
    {"Shot Radius", 1.0f, 0.01f, 5.0f, 0.01f},
    {"Shot Initial Speed", 36.5f, 10.0f, 200.0f, 0.5f},
    {"Shot gravity scale", 0.0f, 0.0f, 10.0f, 0.1f},
    {"Shot Life time", 10.0f, 0.01f, 20.0f, 0.01f},
    {"Shot Fade out time", 1.0f, 0.0f, 20.0f, 0.01f},
    {"Shot Weight in lbs", 1.0f, 0.01f, 100.0f, 0.01f},
};

// The array holds addresses of fields in t, so the returned pointer outlives the local array. The
// index is not checked and must lie between 0 and kProjectileTweakCount - 1.
float* projectileSlot(SProjectileTweaks& t, int i) {
  float* const slots[] = {&t.fCharacterImpulse, &t.fExplosionImpulse, &t.fExplosionRadius, &t.fExplosionDamage,
                          &t.fRadius,           &t.fInitialSpeed,     &t.fGravityScale,    &t.fLifeTime,
                          &t.fFadeOutTime,      &t.fWeight};
  return slots[i];
}

const int kProjectileTweakCount = static_cast<int>(sizeof(kProjectileTweaks) / sizeof(kProjectileTweaks[0]));

// The beam values in registration order; the smoke layer's fade start keeps its zero.
const SFloatTweak kBeamTweaks[] = {
    {"Beam Core - Quad Length Start", 14.0f, 0.0f, 50.0f, 0.1f},
    {"Beam Smoke - Quad Length Start", 14.0f, 0.0f, 50.0f, 0.1f},
    {"Beam Core - Quad Length End", 14.0f, 0.0f, 50.0f, 0.1f},
    {"Beam Smoke - Quad Length End", 14.0f, 0.0f, 50.0f, 0.1f},
    {"Beam Core - Quad Width Start", 1.0f, 0.0f, 20.0f, 0.1f},
    {"Beam Smoke - Quad Width Start", 1.0f, 0.0f, 20.0f, 0.1f},
    {"Beam Core - Quad Width End", 1.0f, 0.0f, 20.0f, 0.1f},
    {"Beam Smoke - Quad Width End", 1.0f, 0.0f, 20.0f, 0.1f},
    {"Beam Core - Quad Scale Time Width", 0.0f, 0.0f, 5.0f, 0.01f},
    {"Beam Smoke - Quad Scale Time Width", 1.0f, 0.0f, 5.0f, 0.01f},
    {"Beam Core - Quad Scale Time Length", 0.0f, 0.0f, 5.0f, 0.01f},
    {"Beam Smoke - Quad Scale Time Length", 1.0f, 0.0f, 5.0f, 0.01f},
    {"Beam Core - Quad Scale Time Fade", 0.0f, 0.0f, 5.0f, 0.01f},
    {"Beam Smoke - Quad Scale Time Fade", 1.0f, 0.0f, 5.0f, 0.01f},
    {"Beam Core - Fade Start", 1.0f, 0.0f, 1.0f, 0.01f},
    {"Beam Smoke - Fade Start", 0.0f, 0.0f, 1.0f, 0.01f},
    {"Beam Core - Fade End", 1.0f, 0.0f, 1.0f, 0.01f},
    {"Beam Smoke - Fade End", 1.0f, 0.0f, 1.0f, 0.01f},
    {"Beam - Max Length", 100.0f, 1.0f, 100.0f, 0.5f},
    {"Beam - Cap Length", 2.0f, 0.0f, 5.0f, 0.01f},
    {"Beam - Cap Quad Length", 14.0f, 0.0f, 50.0f, 0.1f},
    {"Beam - Damage Time Intervals", 10.0f, 0.0f, 50.0f, 0.1f},
    {"Beam - Child Damage Time Intervals", 10.0f, 0.0f, 50.0f, 0.1f},
};

// Counted from the table, so the loops take in a new row by themselves; without a matching entry
// in beamSlot the index would then run past its array.
const int kBeamTweakCount = static_cast<int>(sizeof(kBeamTweaks) / sizeof(kBeamTweaks[0]));

// Core and smoke alternate as in the table: row 2 gives afQuadLengthEnd[0] for the core, row 3
// gives afQuadLengthEnd[1] for the smoke. The last five entries have no layer.
float* beamSlot(SProjectileBeamTweaks& t, int i) {
  float* const slots[] = {
      &t.afQuadLengthStart[0], &t.afQuadLengthStart[1], &t.afQuadLengthEnd[0], &t.afQuadLengthEnd[1],
      &t.afQuadWidthStart[0],  &t.afQuadWidthStart[1],  &t.afQuadWidthEnd[0],  &t.afQuadWidthEnd[1],
      &t.afScaleTimeWidth[0],  &t.afScaleTimeWidth[1],  &t.afScaleTimeLength[0], &t.afScaleTimeLength[1],
      &t.afScaleTimeFade[0],   &t.afScaleTimeFade[1],   &t.afFadeStart[0],     &t.afFadeStart[1],
      &t.afFadeEnd[0],         &t.afFadeEnd[1],         &t.fMaxLength,         &t.fCapLength,
      &t.fCapQuadLength,       &t.fDamageInterval,      &t.fChildDamageInterval};
  return slots[i];
}

}  // namespace

void vDefaultProjectileTweaks(SProjectileTweaks& tweaks) {
  for (int i = 0; i < kProjectileTweakCount; ++i) *projectileSlot(tweaks, i) = kProjectileTweaks[i].fDefault;
}

void vDefaultBeamTweaks(SProjectileBeamTweaks& tweaks) {
  for (int i = 0; i < kBeamTweakCount; ++i) *beamSlot(tweaks, i) = kBeamTweaks[i].fDefault;
  // The two ints have no row in the float table, so the loop does not reach them and they are set
  // by hand.
  tweaks.nUnused = 0;
  tweaks.nDamageType = eDamageBullet;
}

void SetupProjectileTweaks(SProjectileTweaks& tweaks, const char* page) {
  vDefaultProjectileTweaks(tweaks);
  for (int i = 0; i < kProjectileTweakCount; ++i) vInsertFloat(page, kProjectileTweaks[i], projectileSlot(tweaks, i));
}

void SetupBeamTweaks(SProjectileBeamTweaks& tweaks, const char* page) {
  vDefaultBeamTweaks(tweaks);
  for (int i = 0; i < kBeamTweakCount; ++i) vInsertFloat(page, kBeamTweaks[i], beamSlot(tweaks, i));
  // An int value, hence registered outside the loop; the range runs over the damage types in steps
  // of 1.
  gGVars->insertPersistentInt(page, "Beam - Damage Type", &tweaks.nDamageType, eDamageNone, eDamagePoison, 1);
}
