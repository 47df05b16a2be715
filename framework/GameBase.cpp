#include "framework/GameBase.h"

CGameBase* gGameBase = nullptr;

const int clipDeltaT = 4096;
int deltaT = 0;
int prevDeltaT = clipDeltaT;
float videoDeltaT = 0.0f;
bool gLockTo30Hz = true;

CGameBase::CGameBase() { gGameBase = this; }

CGameBase::~CGameBase() {
  if (gGameBase == this) gGameBase = nullptr;
}
