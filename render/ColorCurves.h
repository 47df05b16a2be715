// Colour curves: the level's 8-bit colour grading curves, for the post-process colour
// grading. The game creates one curve at start-up and uses it; colour-curve volume actors
// load named curves from ".ccb" files in "colorcurves" or from "_ccf" package chunks
// (version word 1, then the 16 tables of 256 bytes).
#pragma once

#include "render/ColorCurvesManagerBase.h"

class CColorCurvesManager : public TColorCurvesManager<uint8_t, 256> {
 public:
  // The script class, its global and methods (see exportScriptClass).
  static void initClass();
  // Caches a "_ccf" chunk under its name.
  static void packageHandler__ccf(int chunk, const char* name, CInStream& stream);
};

extern CColorCurvesManager theColorCurvesManager;
extern CColorCurvesManager* gColorCurvesManager;
