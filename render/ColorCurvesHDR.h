// HDR colour curves: the level's high-range colour grading curves. Tables of 1024 16-bit
// entries, so that values above 1.0 (255) can be held; curves load from ".cchdrb" files in
// "colorcurves" or from "_cch" package chunks (version word 1, then the 16 tables with each
// entry stored high byte first).
#pragma once

#include "render/ColorCurvesManagerBase.h"

class CColorCurvesHDRManager : public TColorCurvesManager<uint16_t, 1024> {
 public:
  // The script class, its global and methods (see exportScriptClass).
  static void initClass();
  // Caches a "_cch" chunk under its name.
  static void packageHandler__cch(int chunk, const char* name, CInStream& stream);
};

extern CColorCurvesHDRManager theColorCurvesHDRManager;
extern CColorCurvesHDRManager* gColorCurvesHDRManager;
