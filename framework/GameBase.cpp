#include "framework/GameBase.h"

#include "game/actors/Actor.h"
#include "core/CString.h"
#include "core/FastMath.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "entity/EntityHandleBase.h"
#include "platform/Startup.h"
#include "platform/HomeButton.h"
#include "platform/input/ControllerMonkey.h"
#include "platform/input/ControllerReader.h"
#include "render/Mini3D.h"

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

CActor* CGameBase::findActorByName(const char* name) {
  for (int slot = 1; slot < CEntityHandleBase::kMaxEntities; ++slot) {
    CActor* actor = dynamic_cast<CActor*>(CEntityHandleBase::getEntityInSlot(slot));
    if (actor && __qev_stricmp(actor->getName(), name) == 0) return actor;
  }
  return nullptr;
}

void CGameBase::reportScriptException(String& text) {
  if (m_bScriptExceptionReported) return;
  m_bScriptExceptionReported = true;
  m_szScriptException = text;
}

bool CGameBase::initLowLevelSystems() {
  initFloat();
  initScratchMemory();
  String::initFastHeap();
  initInt();
  // The device's buffers and owner only: the game starts the back end itself
  // (CMini3D::setAcceleration) once the low-level systems are up.
  return CMini3D::init();
}

void CGameBase::initLowLevelControls() {
  initControls();
  gControllerMonkey->init();
}

void CGameBase::killLowLevelSystems() {
  gControllerMonkey->kill();
  killControls();
  releaseHomeButtonAssets();
  CMini3D::kill();
  killInt();
  killScratchMemory();
  killFloat();
}
