// The robot boss. Its least form: the two damage-flash variables of its page, which the
// robot soldier reads too (both robots flash alike); the boss registers them with the
// rest of its page once it is built here.
#pragma once

class CVexlerMecha {
 public:
  static float sGvar_fDamageMtrlSwapTime;   // seconds between material swaps of a flash
  static float sGvar_fDamageMtrlFlashTime;  // seconds a flash lasts
  // "Mtrl Swap Time" and "Mtrl Flash Time" on "Enemy_VexlerMecha".
  static void vSetUpTweakValues_DamageMtrl();
};
