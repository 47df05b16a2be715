/*
 * Defines the one 8-bit curve manager, sends its package chunks to the shared name cache and
 * registers its script class, whose setCCFill runs to entry 255 by default.
 */
#include "render/ColorCurves.h"

CColorCurvesManager theColorCurvesManager;
CColorCurvesManager* gColorCurvesManager = &theColorCurvesManager;

void CColorCurvesManager::packageHandler__ccf(int, const char* name, CInStream& stream) { cacheChunk(name, stream); }

void CColorCurvesManager::initClass() {
  exportScriptClass(gColorCurvesManager, "CColorCurvesManager colorCurvesManager",
                    "void setCCFill(int ccIndex, EColorCurvesColorChannel in, EColorCurvesColorChannel out, int val, "
                    "int startIndex = 0, int endIndex = 255)");
}
