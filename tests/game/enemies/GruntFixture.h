// The weapon classes as the game registers them, and the AI character, the soldiers' base
// and the basic soldier on top, each with its pages; the soldier's page back at its
// defaults and out of the tweak table after each test.
#pragma once

#include "framework/GlobalVarTable.h"
#include "game/enemies/DirerEreduze.h"
#include "tests/game/weapons/WeaponClassFixture.h"

class CGruntFixture : public CWeaponClassFixture {
 protected:
  void SetUp() override {
    CWeaponClassFixture::SetUp();
    CAICharacter::initClass(gActorClassRegistry);
    CGrunt::initClass(gActorClassRegistry);
    CDirerEreduze::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    // The soldiers give their models back before the caches are swept.
    m_poGame->unloadLevel();
    sweepSkeletalCaches();
    gGVars->removeByOwner(&CAICharacter::sGVar_oPage, sizeof(CAICharacter::sGVar_oPage));
    gGVars->removeByOwner(&CDirerEreduze::sGVar_oTweaks, sizeof(CDirerEreduze::sGVar_oTweaks));
    CDirerEreduze::sGVar_oTweaks = SAICharacterTweaks();
    CWeaponClassFixture::TearDown();
  }
};
