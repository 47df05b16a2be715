// The tunables of character movement (defined and registered with the "Character" tweak
// page by the character class), and the count of world sweeps that movement makes (the
// benchmarks read it).
#pragma once

extern float sGVarSurfaceYNormalMinSlide;  // "Slide Min YNormal"
extern float sGVarSurfaceYNormalMaxSlide;  // "Slide Max YNormal"
extern bool sGVarSlideStopEnable;          // "Slide Stop Enable"
extern float sGVarShovedReduction;         // "Push Reduction"
extern float sGVar_fPushOffCharacterSpeed; // "Push Off Characters"
// The hero's motor force factor.
extern float gCharacterForceScale;
// World sweeps made by the characters' collide and slide since the program started.
extern unsigned long gnCharacterSweepCount;
