#include "render/ColorCurvesHDR.h"

CColorCurvesHDRManager theColorCurvesHDRManager;
CColorCurvesHDRManager* gColorCurvesHDRManager = &theColorCurvesHDRManager;

void CColorCurvesHDRManager::packageHandler__cch(int, const char* name, CInStream& stream) {
  cacheChunk(name, stream);
}
