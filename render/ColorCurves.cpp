#include "render/ColorCurves.h"

void CColorCurvesManager::packageHandler__ccf(int, const char*, CInStream&) {}
