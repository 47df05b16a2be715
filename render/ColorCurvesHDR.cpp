#include "render/ColorCurvesHDR.h"

void CColorCurvesHDRManager::packageHandler__cch(int, const char*, CInStream&) {}
