// Voice-over: the short spoken reactions a combat character's states play by situation.
// A class owns its table as static data; the combat character caches it at set-up.
#pragma once

#include "platform/sound/HSound.h"

#include <cstdint>

// The situations a row speaks for (the states that play them are the AI character's).
enum EVoiceOver : int32_t {
  eVoiceOver_Alert = 0,
  eVoiceOver_AlertSecondary = 1,
  eVoiceOver_Cower = 2,
  eVoiceOver_Die = 3,
  eVoiceOver_Enrage = 4,
  eVoiceOver_Enraged = 5,
  eVoiceOver_Fall = 6,
  eVoiceOver_Hurt = 7,
  eVoiceOver_Knockdown = 8,
  eVoiceOver_Melee = 9,
  eVoiceOver_Stun = 10,
  eVoiceOver_Taunt = 11,
  eVoiceOver_Weaponize = 12,
  eVoiceOver_WeaponizeThrow = 13,
  eVoiceOver_Count = 14
};

// One row: several rows may share a situation; the first playable one is used.
struct SVoiceOver {
  EVoiceOver eVoiceOver;
  const char* szSoundName;
  float fChance;  // 0..1
  HSound hSound;  // filled by CBCCharacter::bVoiceOver_Cache
};
