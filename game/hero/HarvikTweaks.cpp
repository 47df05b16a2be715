// The hero's tweak values with their compiled defaults. Least form until the pages are
// registered: nothing is registered yet.
#include "game/hero/Harvik.h"

float CHarvik::sGVar_fControllerDeadZone = 0.25f;
float CHarvik::sgVar_fPoleOffset = 6.0f;
int CHarvik::sGVar_nFocus_InitialMax = 3;
float CHarvik::sGVar_fComboCountResetTime = 1.0f;
bool CHarvik::sGVar_bShowPlatformingSpheres = false;
bool CHarvik::sGVar_bShowMeleeTargetSpheres = false;
bool CHarvik::sGVar_bInvisible = false;
float CHarvik::sGVar_fInvisibleTime = 15.0f;
float CHarvik::sGVar_fInvisibleFadeTime = 1.0f;
float CHarvik::sGVar_fInvisibleOpacity = 0.2f;
float CHarvik::sGVar_fPoison_Interval = 1.0f;
float CHarvik::sGVar_fPoison_Damage = 100.0f;
float CHarvik::sGVar_fSync_DamageDefault = 100.0f;
float CHarvik::sGVar_fInvincible_DamageMultiplier = 100.0f;
float CHarvik::sGVar_fCameraShake_Hurt_Strength = 0.1f;
float CHarvik::sGVar_fCameraShake_Hurt_Duration = 1.0f;
float CHarvik::sGVar_fCameraShake_Hurt_RampUpTime = 0.0f;
float CHarvik::sGVar_fCameraShake_Hurt_RampDownTime = 1.0f;
bool CHarvik::sGVar_bProcessHarvik = true;
bool CHarvik::sGVar_bRenderHarvik = true;

void CHarvik::vSetupTweaks() {}

float CHarvik::fGetTweak_Awareness_TouchRadius() { return 5.0f; }
float CHarvik::fGetTweak_CollisionRadius() { return 1.0f; }
float CHarvik::fGetTweak_CylinderTop() { return 6.0f; }
float CHarvik::fGetTweak_Gamepad_SpeedRun() { return 24.0f; }
float CHarvik::fGetTweak_Gamepad_SpeedWalk() { return 8.0f; }
float CHarvik::fGetTweak_HealthMax() { return 1000.0f; }
float CHarvik::fGetTweak_Weight() { return 200.0f; }
