// The frame: one game loop per level, and each frame's fixed order of steps around the
// physics step. Actors, scripts, the hero and the views rely on that order.
#include "game/flow/Game.h"
#include "game/actors/Character.h"

#include "actors/MirrorGizmo.h"
#include "actors/RTTGizmo.h"
#include "actors/VideoToTextureGizmo.h"
#include "actors/PhysicsObjectBase.h"
#include "game/flow/MissionSystem.h"
#include "game/flow/SaveGame.h"
#include "core/Fatal.h"
#include "effects/Lumivex.h"
#include "framework/EditorTools.h"
#include "framework/LocalTimeFactor.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GameView.h"
#include "game/flow/BodyRecord.h"
#include "game/flow/ScreenRecord.h"
#include "game/flow/StallRecord.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/AsyncLoadManager.h"
#include "io/FileInfo.h"
#include "physics/Physics.h"
#include "platform/FatalScreen.h"
#include "platform/HomeButton.h"
#include "platform/Startup.h"
#include "platform/input/Controller.h"
#include "platform/input/MenuControls.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/ChunkList.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "render/PostProcessFx.h"
#include "sdk/os/OSHost.h"
#include "world/PortalSet.h"

namespace {

// Physics steps a fixed 1/30 s in two substeps whatever the frame took.
const float kGamePhysicsStep = 1.0f / 30.0f;
const int kGamePhysicsSubsteps = 2;
// The first frames of a game loop are cleared after drawing.
const int kGameLoopBlankFrames = 5;
// The cursor moves half way toward where the pointer is, each frame.
const float kGamePointerFollow = 0.5f;
// Logical controls read as the pointer's position.
const int kGamePointerControlX = 11;
const int kGamePointerControlY = 15;
// The menus' results (see the level loop).
const int kMenuResultLoadLevel = 1;
const int kMenuResultEndLoop2 = 2;
const int kMenuResultEndLoop3 = 3;
const int kMenuResultEndLoop5 = 5;
const int kMenuResultResume = 6;
const int kMenuResultLoadSlot = 9;
const int kMenuResultQuit = 10;
const int kMenuResultTitle = 17;
const int kMenuResultRestart = 18;
// The event the hero's state machine hears when the game pauses.
const EEvent kHeroPauseEvent = E_PAUSE;
// The after-action review, opened when a level quits with no level to follow.
const int kAfterActionReviewScreen = 21;

float clampUnit(float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); }

void reportLoopResult(CGameBase::EGameLoopResult* result, CGameBase::EGameLoopResult value) {
  if (result != nullptr) *result = value;
}

}  // namespace

// The game loop ---------------------------------------------------------------------------

void CGame::gameLoop() {
  gameLoopBegin();
  while (gameLoopProcess(nullptr)) {
  }
  gameLoopEnd();
}

void CGame::gameLoopBegin() {
  resetCheats();
  DynamicString error;
  if (!gameLoopStart(false, error)) GTFO("Can't start game loop.  %s", static_cast<const char*>(error));
  initFrameTime();
  gameLoopGo(false, true);
  CMini3D::clear(1);
}

void CGame::gameLoopEnd() {
  CMini3D::finishDMA();
  gameLoopPause(false, true);
  gameLoopStop(false);
}

bool CGame::gameLoopStart(bool bFlag, String& error) {
  if (gHeroCount <= 0 || gHeroList[0] == nullptr) {
    error = "No heroes in level.";
    return false;
  }
  gGameViewCount = gHeroCount;
  for (int i = 0; i < gGameViewCount; ++i) {
    gGameViewList[i]->reset(gHeroList[i]);
    // The closing report names the camera modes of this game loop's level alone.
    gGameViewList[i]->m_nViewModesRun = gGameViewList[i]->m_nCinematicModesRun = 0;
    gGameViewList[i]->m_fNearestToHero = -1.0f;
    gGameViewList[i]->m_nInsideHeroFrames = 0;
  }
  resetMessages();
  resetScreenFade();
  m_fFlashReturnTime = 0.0f;
  m_bFlashActive = false;
  if (!m_bInFrontEnd) gOverlay->onGameLoopStart();
  m_bPauseAllowed = true;
  if (!CGameBase::gameLoopStart(bFlag, error)) return false;
  CPhysicsObjectBase::reset();
  for (int i = 0; i < gHeroCount; ++i)
    if (gHeroList[i] != nullptr) gHeroList[i]->setLocalPlayerIndex(i);
  m_nFrameClearCount = kGameLoopBlankFrames;
  resetControls();
  endLights();
  setMenuControlMode(nMenuControlModeForLoop());
  m_bGamePaused = false;
  return true;
}

void CGame::gameLoopGo(bool bFlag1, bool bFlag2) {
  m_bGamePaused = false;
  CGameBase::gameLoopGo(bFlag1, bFlag2);
  gPortalSet.m_bStreamingRestart = true;
  gSoundBase->pause(false, true);
  if (!m_bInFrontEnd) gOverlay->onGameLoopStart();
  setMenuControlMode(nMenuControlModeForLoop());
}

int CGame::nMenuControlModeForLoop() const {
  // The title level runs under its menus; a level whose script opened menus as it started
  // (the character viewer's dossier screen) gives them the controls too, or its menus would
  // never see the player's directions.
  return m_bInFrontEnd || (gMenuController != nullptr && gMenuController->isMenuActive()) ? 1 : 0;
}

void CGame::gameLoopPause(bool bFlag1, bool bFlag2) {
  m_bGamePaused = true;
  gSoundBase->pause(true, true);
  if (!m_bInFrontEnd) {
    CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr;
    if (hero != nullptr) {
      hero->vSlowMotion_Deactivate();
      hero->bProcessEvent(kHeroPauseEvent, nullptr);
    }
    gOverlay->onGameLoopPause();
  }
  CGameBase::gameLoopPause(bFlag1, bFlag2);
}

void CGame::gameLoopStop(bool bClearLevel) {
  gOverlay->onGameLoopStop();
  gSoundBase->stop();
  for (int i = 0; i < gGameViewCount; ++i) gGameViewList[i]->reset();
  endLights();
  gTimeFactor->setCheatTimeFactor(1.0f);
  if (bClearLevel) gLevelToLoad[0] = '\0';
  gMissionSystem->resetAllMissions();
  gMirrorGizmoManager->reset();
  gRTTGizmoManager->reset();
  gVideoToTextureGizmoManager->reset();
  CGameBase::gameLoopStop(bClearLevel);
}

bool CGame::gameLoopProcess(EGameLoopResult* result) {
  pollDVDStatus();
  processProfiling();
  processKeys();
  const bool bBehindStoppingMenu = gMenuController->isMenuActive() && !gMenuController->getSimGameBehindMenu();
  if (!m_bGamePaused && !bBehindStoppingMenu) simulate();
  // The frame owns the render device from building the display list to presenting it.
  CMini3D::acquireThreadOwnership();
  createDisplayList();
  simStuffThatCannotRunParallelWithRendering();
  // Rendering as a job has no worker to run it here: the frame renders on this thread.
  renderDisplayList();
  // On the host a run whose frame limit was reached meanwhile (the HOME menu, which the
  // HUD may open while it draws, presents frames of its own) presents nothing more.
  if (frameLimitReached()) {
    reportLoopResult(result, eGameLoopStop);
    return false;
  }
  CMini3D::toggle();
  ++gFramesPresented;
  gStallRecord.vNoteGameFrame(gFramesPresented, m_fDt);
  if (getQueuedVideoCount() > 0) {
    CMini3D::finishDMA();
    playQueuedVideos(false);
  }
  if (!processGameMenu(result)) return false;
  if (m_bRestartLevelRequested) {
    reportLoopResult(result, eGameLoopRestart);
    return false;
  }
  if (m_bQuitLevelRequested) {
    reportLoopResult(result, eGameLoopStop);
    m_bQuitLevelRequested = false;
    if (gLevelToLoad[0] == '\0') m_nFrontEndScreenOnReturn = kAfterActionReviewScreen;
    return false;
  }
  if (gQuitFlag) {
    reportLoopResult(result, eGameLoopStop);
    return false;
  }
  gShouldNotHitTheDisk = 0;
  m_nAutorunResult = isInAutorunMode() ? processAutorunFile() : 0;
  // A command the command file gives wrongly fails the run, which ends there: what the
  // file would have played after it cannot be told.
  if (m_nAutorunResult < 0 && getAutorunFault()[0]) {
    OSHostFailRun("The command file fails: %s\n", getAutorunFault());
    gQuitFlag = 1;
    reportLoopResult(result, eGameLoopStop);
    return false;
  }
  if (m_nAutorunResult == 2 || m_nAutorunResult == 3 || m_nAutorunResult == 8) {
    reportLoopResult(result, eGameLoopStop);
    return false;
  }
  // (On the host a run that has reached its frame limit opens no more menus.)
  if (!frameLimitReached()) wiiHandleHomeButton();
  computeFrameTime(1024.0f);
  reportLoopResult(result, eGameLoopGoOn);
  return true;
}

// The simulation ----------------------------------------------------------------------------

void CGame::simulate() {
  if (m_fGravity != lastkGravity) {
    gPhysics->setGravity(CVector(0.0f, -m_fGravity, 0.0f));
    lastkGravity = m_fGravity;
  }
  gAsyncLoadManager->process();
  if (m_bGamePaused) return;
  simBeginFrame();
  simStepPrePhysics();
  if (gProcessPhysics && gProcessActors) gPhysics->process(kGamePhysicsStep, kGamePhysicsSubsteps);
  simStepPostPhysics();
  simEndFrame();
  if (gGameViewCount > 0) {
    const CGameView* view = gGameViewList[0];
    gFx.setViewForProcess(view->m_vPosition, view->m_oAngles);
  }
  gFx.process(m_fDt, 0);
}

void CGame::simBeginFrame() {
  CGameBase::simBeginFrame();
  processCheatCodes(m_fDt);
}

void CGame::simStepPrePhysics() {
  // A script error kept since the last frame ends the game here, before anything of the
  // frame has run.
  if (m_bScriptExceptionReported) {
    m_bScriptExceptionReported = false;
    GTFO("%s", static_cast<const char*>(m_szScriptException));
  }
  // Lights queued last step were drawn in the frame since; only what is added again lives on.
  gDynamicLightQueue->clear();
  gEd.processQueuedRenderCalls();
  processPlayerControls();
  if (m_bSlewMode) processSlewControls();
  processScript();
  processStreamingCinemats(m_fDt);
  gPortalSet.process();
  gChunks->process(m_fDt);
  processAI();
  buildActorProcessList();
  if (gProcessActors) processActors(m_fDt);
  if (gPersistentData != nullptr) gPersistentData->incrementLevelTimer(m_fDt);
  if (gProcessActors) processCharacterPresentation(m_fDt);
  applyStreamingCinemats();
  processCinemats(m_fDt);
  processCollisionNotify();
}

void CGame::processActors(float dt) {
  if (!(dt > 0.0f)) return;
  processActorProcessList();
}

void CGame::processCharacterPresentation(float dt) {
  for (int i = 0; i < getCharacterCount(); ++i)
    if (CCharacter* character = dynamic_cast<CCharacter*>(getCharacter(i))) character->processPresentationPostPose(dt);
}

void CGame::processCharacterViewDependent(float dt) {
  for (int i = 0; i < getCharacterCount(); ++i)
    if (CCharacter* character = dynamic_cast<CCharacter*>(getCharacter(i))) character->processViewDependent(dt);
}

void CGame::simStepPostPhysics() {
  for (SLight& light : m_aoLight)
    if (light.m_fTimeLeft > 0.0f) light.process(m_fDt);
  CGameBase::simStepPostPhysics();
}

void CGame::simEndFrame() {
  m_afTimeAccumulators[0] += m_fRealFrameTime;
  m_afTimeAccumulators[1] += m_fRealFrameTime;
  processSound();
  for (int i = 0; i < gGameViewCount; ++i) gGameViewList[i]->process(m_fDt);
  if (gProcessActors) processCharacterViewDependent(m_fDt);
  if (gProcessActors && !m_bInFrontEnd) gBodyRecord.vRecordFrame(*this, gFramesPresented);
  for (SGameMessage& message : m_aoMessage) {
    message.m_fTimeLeft -= m_fDt;
    if (message.m_fTimeLeft < 0.0f) message.m_fTimeLeft = 0.0f;
  }
  processPointer();
}

void CGame::simStuffThatCannotRunParallelWithRendering() {
  gPortalSet.processQueuedEnableRoomParts();
  // The menus save too (a new game, the options): the save system follows its thread
  // behind them as well.
  saveSystem()->process(m_fDt);
  if (gMenuController->isMenuActive() && !gMenuController->getSimGameBehindMenu()) {
    gPortalSet.m_bStreamingRestart = true;
    return;
  }
  gMissionSystem->process(m_fDt);
  gDialogSystem.process(m_fDt);
  gOverlay->process(m_fDt);
  if (m_nFrameClearCount != 0) gPortalSet.m_bStreamingRestart = true;
  gPortalSet.processStreamingGeometry(true);
  processScreenFadeAndFlash();
}

void CGame::processPlayerControls() {
  if (gMenuController->isMenuActive() || getMenuControlMode() != 0) debounceControls(true);
}

void CGame::processSound() {
  if (gGameViewCount <= 0) {
    gSoundBase->process(m_fDt);
    return;
  }
  const CGameView* view = gGameViewList[0];
  CVector position = view->m_vPosition;
  if (gHeroCount > 0 && gHeroList[0] != nullptr) {
    const float t = m_bSpatialSoundOverride ? m_fSpatialSound : kSpatialSoundLerp;
    const CVector hero = gHeroList[0]->getWorldPosition();
    position = position * (1.0f - t) + hero * t;
  }
  const CVector still(0.0f, 0.0f, 0.0f);
  gSoundBase->setListener(&position, &still, &view->m_oAngles, 0);
  gSoundBase->process(m_fDt);
}

void CGame::processPointer() {
  if (gHeroCount <= 0 || gHeroList[0] == nullptr) return;
  const int player = gHeroList[0]->getLocalPlayerIndex();
  if (player < 0 || player >= kPlayerCount) return;
  SControlInstance* instance = getControlInstance(player);
  SController* controller = getPlayerPhysicalController(player);
  float x = gOverlay->m_fPointerX;
  float y = gOverlay->m_fPointerY;
  if (controller != nullptr && controller->m_nPointerValid) {
    gOverlay->m_bPointerValid = true;
    x += kGamePointerFollow * (instance->getControlState(kGamePointerControlX) - x);
    y += kGamePointerFollow * (instance->getControlState(kGamePointerControlY) - y);
  } else if (CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0])) {
    x += kGamePointerFollow * (0.0f - x);
    y += kGamePointerFollow * (0.0f - y);
    // Aiming the shield without the pointer still shows where it goes.
    gOverlay->m_bPointerValid = hero->bInState(S_SHIELDFOCUS);
  } else {
    gOverlay->m_bPointerValid = false;
  }
  gOverlay->m_fPointerX = clampUnit(x);
  gOverlay->m_fPointerY = clampUnit(y);
}

bool CGame::processGameMenu(EGameLoopResult* result) {
  SControlInstance* instance = getControlInstance(0);
  SController* controller = instance != nullptr ? getPlayerPhysicalController(0) : nullptr;
  if (!gMenuController->isMenuActive()) return true;
  gAsyncLoadManager->process();
  gSoundBase->process(m_fDt);
  m_eGameLoopResult = gMenuController->processInput(m_fDt);
  switch (m_eGameLoopResult) {
    case kMenuResultLoadLevel:
    case kMenuResultLoadSlot:
    case kMenuResultQuit:
    case kMenuResultTitle:
      reportLoopResult(result, eGameLoopStop);
      gPostProcessFx->reset();
      return false;
    case kMenuResultEndLoop2:
      reportLoopResult(result, eGameLoopRestart);
      return false;
    case kMenuResultEndLoop3:
      reportLoopResult(result, eGameLoopGoOn);
      return false;
    case kMenuResultEndLoop5:
      reportLoopResult(result, static_cast<EGameLoopResult>(2));
      return false;
    case kMenuResultRestart:
      m_bRestartLevelRequested = true;
      return false;
    case kMenuResultResume:
      if (controller != nullptr) controller->m_nButtonLatch[kButtonPlus] = 0;
      if (m_bGamePaused) gameLoopGo(false, false);
      return true;
    default:
      return true;
  }
}
