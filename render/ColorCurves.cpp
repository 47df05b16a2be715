#include "render/ColorCurves.h"

CColorCurvesManager theColorCurvesManager;
CColorCurvesManager* gColorCurvesManager = &theColorCurvesManager;

void CColorCurvesManager::packageHandler__ccf(int, const char* name, CInStream& stream) { cacheChunk(name, stream); }
