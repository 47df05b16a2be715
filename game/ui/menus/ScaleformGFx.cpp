#include "game/ui/menus/ScaleformGFx.h"

CScaleformGFx* gScaleform = nullptr;

CScaleformGFx::CScaleformGFx() {}
CScaleformGFx::~CScaleformGFx() {}

// No movie takes input yet: the menus that read it come with the front end.
void CScaleformGFx::clearControllerInput(int) {}
void CScaleformGFx::handleAllControllerInput(float) {}
