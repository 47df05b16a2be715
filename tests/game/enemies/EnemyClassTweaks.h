// What the enemy classes' registrations take, given back after a test: each class's page
// out of the tweak table and at its defaults, the brute's, the armoured enemy's and the
// robots' own variables likewise; and the scripted character's default character info.
#pragma once

#include "framework/GlobalVarTable.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/TrumboltZododi.h"
#include "game/enemies/VexlerMecha.h"
#include "tools/CharacterInfoWriter.h"

#include <initializer_list>

inline void resetEnemyPages(std::initializer_list<SAICharacterTweaks*> pages) {
  for (SAICharacterTweaks* page : pages) {
    gGVars->removeByOwner(page, sizeof(*page));
    *page = SAICharacterTweaks();
  }
}

// The armoured enemy's aim help goes back to the value saved before the test.
inline void resetHeavyEnemyVariables(float fCheatHeading) {
  for (float* f : {&CBerserker::sGVar_fCatch_MaxDistance, &CBerserker::sGVar_fDebug_ShieldGrabLineRadius,
                   &CBerserker::sGVar_fGrab_MaxAngle, &CBerserker::sGVar_fGrab_MaxDistance,
                   &CBerserker::sGVar_fGroundGame_DamageMultiplier, &CBerserker::sGVar_fGroundGame_DisableTime,
                   &CTrumboltZododi::sGVar_fGrenadeShot_CheatHeading, &CVexlerMecha::sGvar_fDamageMtrlSwapTime,
                   &CVexlerMecha::sGvar_fDamageMtrlFlashTime})
    gGVars->removeByOwner(f, sizeof(float));
  for (bool* b : {&CBerserker::sGVar_bDebug_NodeGroup, &CBerserker::sGVar_bDebug_ShieldGrab})
    gGVars->removeByOwner(b, sizeof(bool));
  CBerserker::sGVar_fCatch_MaxDistance = 3.0f;
  CBerserker::sGVar_fGrab_MaxAngle = 90.0f;
  CBerserker::sGVar_fGrab_MaxDistance = 10.0f;
  CBerserker::sGVar_fGroundGame_DamageMultiplier = 4.0f;
  CBerserker::sGVar_fGroundGame_DisableTime = 0.0f;
  CTrumboltZododi::sGVar_fGrenadeShot_CheatHeading = fCheatHeading;
  CVexlerMecha::sGvar_fDamageMtrlSwapTime = 0.1f;
  CVexlerMecha::sGvar_fDamageMtrlFlashTime = 1.0f;
}

// "Ardenmoor": one bare variant, "standard", on the figure's body.
inline SCharacterInfoDesc ardenmoorCharacterInfo() {
  SCharacterInfoDesc info;
  info.name = "Ardenmoor";
  SCharacterVariantDesc variant;
  variant.name = "standard";
  variant.modelName = "figure.bfm";
  variant.parts.resize(1);
  variant.parts[0].name = "body";
  info.variants.push_back(variant);
  return info;
}
