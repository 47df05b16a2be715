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
CActor* gHeroList[1] = {nullptr};
int gHeroCount = 0;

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

void CGameBase::updatePointerToLastActorInList(const CActorBase* actor) {
  // The actor has just stored its next link (null) through its previous link, which still
  // points at the head when it was the first.
  if (actor == m_pLastActor)
    m_pLastActor = actor->getPrevLink() == &m_pFirstActor ? nullptr : actor->getPrevActorInSituation();
  if (actor == m_pLastRecycled)
    m_pLastRecycled = actor->getPrevLink() == &m_pFirstRecycled ? nullptr : actor->getPrevActorInSituation();
}

void CGameBase::enableActor(CActor* actor, bool bEnable) {
  if (!actor) return;
  if (actor->isEnabled()) {
    if (bEnable) {
      actor->setLastEnabledFrame(gFrameNumber);
    } else {
      actor->onEnabled(false);
      m_bActorListChanged = true;
    }
  } else if (actor->isDisabled()) {
    if (bEnable) {
      actor->setLastEnabledFrame(gFrameNumber);
      actor->onEnabled(true);
      m_bActorListChanged = true;
    }
  }
}

void CGameBase::removeActorFromSetList(const CActorBase* actor) {
  for (int i = 0; i < m_nSetActorCount; ++i) {
    if (m_apSetActors[i] != actor) continue;
    for (int j = i + 1; j < m_nSetActorCount; ++j) m_apSetActors[j - 1] = m_apSetActors[j];
    --m_nSetActorCount;
    return;
  }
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
