#include "game/ui/menus/ScaleformGFx.h"

#include "io/OutStream.h"

CScaleformGFx* gScaleform = nullptr;

CScaleformGFx::CScaleformGFx() {}
CScaleformGFx::~CScaleformGFx() {}

// No movie takes input yet: the menus that read it come with the front end.
void CScaleformGFx::clearControllerInput(int) {}
void CScaleformGFx::handleAllControllerInput(float) {}

// No movie is loaded yet, so there is nothing to release, cache or report but the heading.
void CScaleformGFx::kill() {}
void CScaleformGFx::loadAssetCache() {}
void CScaleformGFx::unloadAssetCache() {}
void CScaleformGFx::getMemoryUsageReport(COutStream& stream, bool) { stream.printf("Vector UI: no movies\n"); }
