/*
 * Defines the one high-range curve manager, sends its package chunks to the shared name cache and
 * registers its script class, whose setCCFill runs to entry 1023 by default.
 */
#include "render/ColorCurvesHDR.h"

CColorCurvesHDRManager theColorCurvesHDRManager;
CColorCurvesHDRManager* gColorCurvesHDRManager = &theColorCurvesHDRManager;

void CColorCurvesHDRManager::packageHandler__cch(int, const char* name, CInStream& stream) {
  cacheChunk(name, stream);
}

void CColorCurvesHDRManager::initClass() {
  exportScriptClass(gColorCurvesHDRManager, "CColorCurvesHDRManager colorCurvesHDRManager",
                    "void setCCFill(int ccIndex, EColorCurvesColorChannel in, EColorCurvesColorChannel out, int val, "
                    "int startIndex = 0, int endIndex = 1023)");
}
