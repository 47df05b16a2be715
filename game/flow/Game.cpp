#include "game/flow/Game.h"

#include "actors/AnimatedModel.h"
#include "actors/Barrier.h"
#include "actors/BoxTest.h"
#include "actors/CameraPathActor.h"
#include "actors/CharacterBase.h"
#include "actors/ColorCurve.h"
#include "actors/Emitter.h"
#include "actors/FixedJointActor.h"
#include "actors/LiteBulb.h"
#include "actors/PhysicsObjectBase.h"
#include "actors/Prop.h"
#include "actors/Spinner.h"
#include "actors/Trigger.h"
#include "actors/WayPoint.h"
#include "effects/Lumivex.h"
#include "actors/WindActor.h"
#include "anim/AnimationSystemClasses.h"
#include "anim/SkeletalSystem.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameCinematEvents.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GameView.h"
#include "game/flow/GamesysGlobals.h"
#include "game/flow/ScriptArray.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/OverlayGlobals.h"
#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/FlashScreenContainerBase.h"
#include "game/ui/menus/MenuWrapper.h"
#include "platform/input/MenuControls.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "entity/ActorBaseScript.h"
#include "entity/EntityClassTypeRegistry.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "core/String.h"
#include "framework/EditorTools.h"
#include "framework/GlobalVarTable.h"
#include "framework/GameBaseGlobals.h"
#include "framework/LocalTimeFactor.h"
#include "framework/MaterialSystem.h"
#include "framework/cinematics/CinematEvents.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "io/OutStream.h"
#include "physics/Physics.h"
#include "physics/PhysicsJoint.h"
#include "platform/HomeButton.h"
#include "platform/Startup.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/input/ControllerReader.h"
#include "render/ChunkList.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "render/DisplayList.h"
#include "render/SpecialTextures.h"
#include "render/DynamicLightQueue.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "render/PostProcessFx.h"
#include "render/SkyBox.h"
#include "render/TextureCache.h"
#include "world/PortalSet.h"
#include "world/ObstacleAvoidance.h"
#include "sdk/os/OSHost.h"
#include "world/NavMesh.h"
#include "world/PortalSetScript.h"

#include <cstdio>

CGame gGame;
int gQuitFlag = 0;
uint8_t gUseMotionBlur = 0;

namespace {

// The level the run command plays.
const char* const kSampleLevel = "sample.lvl";

// Frames a run presents when nothing else is asked for: a short, self-ending run.
const int kDefaultFrameLimit = 60;

const int kPhysicsSubsteps = 2;
// The frame rate the game holds to (the console's 60 Hz video mode).
const float kGameFrameRate = 30.0f;
// The loading screen's frames before a level load: until it has been up for a second,
// its fade-in done and its first hint shown, at most four seconds.
const int kLoadingScreenShownFrames = 30;
const int kLoadingScreenMaxFrames = 120;
const int kTextureSlotCount = 768;

const int kSpecialTextureSize = 256;

// The game's one camera and the display list it builds each frame.
CGameView s_oGameView;
CDisplayList* s_poDisplayList = nullptr;
// The whole screen, as the device had it once the back end started.
float s_afScreenWindow[4] = {0.0f, 0.0f, 640.0f, 480.0f};

// The one point where the run differs on the host: with no player to quit, the host's
// "frames" option tells the game when to stop.
int getFrameLimit() { return OSHostGetOptionInt("frames", kDefaultFrameLimit); }

int s_nFrameLimit = kDefaultFrameLimit;

// The host may ask for the plain run on a disc that carries a command file (--autorun=0).
bool getAutorunAllowed() { return OSHostGetOptionIntInRange("autorun", 1, 0, 1) != 0; }

}  // namespace

bool CGame::init() {
  // Read first: a limit that cannot be used ends the run before anything starts.
  s_nFrameLimit = getFrameLimit();
  printRevisionInfo(gOutStreamDebug);
  if (!initLowLevelSystems()) return false;
  FastString szError;
  initTexture(kTextureSlotCount);
  if (!CMini3D::setAcceleration(szError)) {
    OSReport("The graphics back end did not start: %s\n", static_cast<const char*>(szError));
    return false;
  }
  float window[4];
  CMini3D::getWindow(&window[0], &window[1], &window[2], &window[3]);
  if (window[2] > window[0] && window[3] > window[1])
    for (int i = 0; i < 4; ++i) s_afScreenWindow[i] = window[i];
  char szMessageFile[64];
  snprintf(szMessageFile, sizeof(szMessageFile), "world\\%s\\msglist.txt", getLanguageCode(getCurrentLanguage()));
  if (initMessage(szMessageFile)) OSReport("Loaded %d messages from %s\n", getMessageCount(), szMessageFile);
  else OSReport("No message file %s\n", szMessageFile);
  if (gSoundBase->init(nullptr, false)) OSReport("Sound engine started\n");
  initLowLevelControls();
  defaultControls();
  cacheHomeButtonAssets();
  if (!CGameBase::init()) return false;
  CMaterialCache::init();
  // The vector-UI kit in its front-end budget: two arenas of 7 MiB.
  CScaleformGFx::init(MenuWrapper::kFrontEndArena1, MenuWrapper::kFrontEndArena2);
  gMenuController->setupMenus();
  gOverlay->init();
  gDialogSystem.init();
  CEditorTools::initClass();
  ParticleFxGlobals::initClass();
  m_bRenderingDisplayList = false;
  gLumivex.init();
  // How long a piece that flew off a physics object lives; the tweak file may change it.
  gGVars->insertPersistentFloat("Physics", "Chip fade time (seconds)", &m_fChipFadeTime, 0.0f, 0.0f, 0.0f,
                                eUnitDimensionNone);
  CEntity::initClass(gActorClassRegistry);
  CActorBase::initClass(gActorClassRegistry);
  CActor::initClass(gActorClassRegistry);
  CProp::initClass(gActorClassRegistry);
  CCharacterBase::initClass(gActorClassRegistry);
  CTrigger::initClass(gActorClassRegistry);
  CBarrier::initClass(gActorClassRegistry);
  CWayPoint::initClass(gActorClassRegistry);
  CEmitter::initClass(gActorClassRegistry);
  CLiteBulb::initClass(gActorClassRegistry);
  CSpinner::initClass(gActorClassRegistry);
  CColorCurve::initClass(gActorClassRegistry);
  CColorCurveHDR::initClass(gActorClassRegistry);
  CAnimatedModel::initClass(gActorClassRegistry);
  AnimatedModelGlobals::initClass();
  CPhysicsObjectBase::initClass(gActorClassRegistry);
  CFixedJointActor::initClass(gActorClassRegistry);
  CBoxTest::initClass(gActorClassRegistry);
  CSplinePath::initClass(gActorClassRegistry);
  CCameraPathActor::initClass(gActorClassRegistry);
  CGameView::initClass();
  ActorBaseGlobals::initClass();
  CActorGroup::initClass();
  TimefactGlobals::initClass();
  CMaterialSystem::initClass();
  GameBaseGlobals::initClass();
  GamesysGlobals::initClass();
  SDamageInfo::initClass();
  CScriptArrayBase::initClass();
  CScriptArrayFloat::initClass();
  CScriptArrayInt::initClass();
  CScriptArrayVector::initClass();
  OverlayGlobals::initClass();
  initCinematClasses();
  initAnimationSystemClasses();
  CinematGlobals::initClass();
  // One grading curve each, in use from the start.
  ColorCurvesGlobals::initClass();
  CColorCurvesManager::initClass();
  CColorCurvesHDRManager::initClass();
  gColorCurvesManager->init(1);
  gColorCurvesManager->use(0);
  gColorCurvesHDRManager->init(1);
  gColorCurvesHDRManager->use(0);
  CPostProcessFx::initClass();
  CSkyBox::initClass();
  CRoom::initClass();
  CPortalLight::initClass();
  PortalGlobals::initClass();
  initGlobalWind();
  CBreaker::initClass();
  SDOFPlanes::initClass();
  STerrainTypeInfo::initClass();
  CNavMesh::initClass();
  PhysicsJointGlobals::initClass();
  SJointData::initClass();
  CPostProcessFx::initDebugInfo();
  s_oGameView.reset();
  gGameViewList[0] = &s_oGameView;
  CGameView::setMainView(&s_oGameView);
  gGameViewCount = 1;
  s_poDisplayList = new CDisplayList;
  resetScreenFade();
  // Last: every system has published its tweak variables by now.
  gGVars->loadIni();
  return true;
}

void CGame::run() {
  // A command file on the disc drives the run and chooses its levels; without one, the
  // sample level is played. Without its level the run still presents its frames: the
  // failure is reported.
  const bool bAutorun = getAutorunAllowed() && enterAutorunMode();
  // The title: the menus over the front end until a level is chosen.
  startFrontEnd(MenuWrapper::eMenuScreen_Title);
  if (!bAutorun) loadAndReadyLevel(kSampleLevel);
  const uint32_t nFirstPoll = controlPollCount;
  gFramesPresented = 0;
  gFrameLimit = s_nFrameLimit;
  // Automation's waits run while the loop runs, levels or none.
  m_bGameLoopRunning = true;
  gameLoopGo(false, false);
  // The loop's start hands the pad to the game; the title's menus still have it.
  if (gMenuController->isMenuActive()) setMenuControlMode(1);
  initFrameTime();
  while (!gQuitFlag) {
    if (frameLimitReached()) {
      gQuitFlag = 1;
      break;
    }
    if (bAutorun && !stepAutorun()) break;
    // The HOME-button menu presents frames of its own and leaves when the run is over.
    wiiHandleHomeButton();
    if (frameLimitReached()) continue;
    simulate();
    // The camera moves after the actors it follows.
    if (gGameViewCount > 0) gGameViewList[0]->process(m_fDt);
    gOverlay->process(m_fDt);
    processScreenFade();
    gSoundBase->process(videoDeltaT);
    // The frame owns the render device from building the display list to presenting it.
    CMini3D::acquireThreadOwnership();
    m_bRenderingDisplayList = true;
    createDisplayList();
    simStuffThatCannotRunParallelWithRendering();
    renderDisplayList();
    m_bRenderingDisplayList = false;
    CMini3D::toggle();
    ++gFramesPresented;
    processGameMenu();
    if (m_bLevelChangeRequested) {
      m_bLevelChangeRequested = false;
      if (gLevelToLoad[0] != 0) loadAndReadyLevel(gLevelToLoad);
    }
    computeFrameTime(kGameFrameRate);
  }
  gameLoopStop(false);
  // The host's frame limit is how a run ends here, not a cut-off: the recovery file is
  // emptied so the next run starts the command file from its top.
  if (isInAutorunMode()) exitAutorunMode();
  gFrameLimit = INT32_MAX;
  gOutStreamDebug.printf("Presented %d frames, %u controller polls\n", gFramesPresented,
                         static_cast<unsigned>(controlPollCount - nFirstPoll));
}

void CGame::computeFrameTime(float maxRate) {
  CGameBase::computeFrameTime(maxRate);
  gTimeFactor->process(m_fDt);
  const float factor = gTimeFactor->getRealTimeFactor(eTimeFactorObjectWorld);
  // Truncated toward zero; a factor so large that the step leaves the int range is held
  // at its edge rather than overflowing.
  const double product = static_cast<double>(deltaT) * static_cast<double>(factor);
  const int scaled = product >= 2147483647.0    ? INT32_MAX
                     : product <= -2147483648.0 ? INT32_MIN
                                                : static_cast<int>(product);
  m_fDt = static_cast<float>(scaled) / 65536.0f;
}

void CGame::kill() {
  gDialogSystem.kill();
  // The menus live in the vector-UI kit, which the base's shut-down ends.
  gOverlay->kill();
  gMenuController->kill();
  delete s_poDisplayList;
  s_poDisplayList = nullptr;
  gGameViewList[0] = nullptr;
  CGameView::setMainView(nullptr);
  gGameViewCount = 0;
  // The level's actors release their bodies first: only then is the world empty.
  CGameBase::kill();
  gLumivex.kill();
  CinematGlobals::kill();
  gColorCurvesManager->kill();
  gColorCurvesHDRManager->kill();
  if (gSoundBase->isInitialized()) gSoundBase->kill();
  // Textures go before the video mode: the back end still frees what it holds for them.
  killTexture();
  CMini3D::restoreVideoMode();
  killLowLevelSystems();
}

bool CGame::loadAndReadyLevel(const char* name) {
  // The HUD's movie lives in the vector-UI kit, which the menus may rebuild now.
  gOverlay->releaseAssets(false);
  gMenuController->setupInGameMenus(false);
  gPostProcessFx->reset();
  resetScreenFade();
  DynamicString error;
  if (!loadLevel(name, error)) {
    OSReport("Can't load level %s: %s\n", name, static_cast<const char*>(error));
    return false;
  }
  CStrList errors;
  CStrList warnings;
  bool bReady = getReady(errors, warnings, false);
  for (int i = 0; i < warnings.getCount(); ++i) OSReport("Warning: %s\n", warnings.get(i));
  for (int i = 0; i < errors.getCount(); ++i) OSReport("Error: %s\n", errors.get(i));
  if (!bReady) {
    unloadLevel();
    return false;
  }
  gMenuController->CacheInGameMenus();
  gMenuController->exitMenuSystem();
  buildSetActorList();
  // The stock white and black textures and the stock materials, which the passes select.
  CMini3D::cache2DTextures();
  // Loading the set reset its streaming; the level starts as after a jump, so the first
  // streaming pass waits for what is seen.
  gPortalSet.m_bStreamingRestart = true;
  createSpecialTextures();
  CPostProcessFx::cache();
  s_oGameView.reset();
  s_oGameView.cache(errors, warnings);
  // The camera follows the level's first hero from the first frame on.
  s_oGameView.setViewTarget(gHeroList[0]);
  s_oGameView.process(0.0f);
  DynamicString scriptError;
  if (!gameLoopStart(false, scriptError)) OSReport("Level set-up script failed: %s\n", static_cast<const char*>(scriptError));
  gOutStreamDebug.printf("Loaded level %s: %d actors, %d groups, %d cinematics, %d sections, %d packages\n",
                         m_szLevelName, getActorCount(), getActorGroupCount(), getCinematCount(), getSectionCount(),
                         getLevelPackagesLoaded());
  skeletalModelMemoryUsageReport(gOutStreamDebug, false);
  gLumivex.getMemoryUsageSummary(gOutStreamDebug);
  return true;
}

void CGame::startFrontEnd(int screen) {
  // As for a level: the kit may be rebuilt under the HUD's movie.
  gOverlay->releaseAssets(false);
  gMenuController->setupFrontEndMenus(false);
  gMenuController->CacheFrontEndMenus();
  gMenuController->prepScreen(screen);
  gMenuController->activateMenuSystem();
}

void CGame::showLoadingScreen() {
  // The kit may be rebuilt under the HUD's movie.
  gOverlay->releaseAssets(false);
  gMenuController->setupInGameMenus(false);
  gMenuController->prepLoadingScreen();
  gMenuController->activateMenuSystem();
  const FlashScreenContainerBase* container = gMenuController->m_poContainer;
  int activeFrames = 0;
  for (int frame = 0; frame < kLoadingScreenMaxFrames && activeFrames < kLoadingScreenShownFrames; ++frame) {
    if (!gMenuController->isMenuActive()) break;
    gMenuController->processInput(1.0f / kGameFrameRate);
    gMenuController->renderScreen();
    const FlashScreenBase* top = container != nullptr ? container->poTopScreen() : nullptr;
    if (top != nullptr && top->m_eScreenState == FlashScreenBase::eScreenState_Active) ++activeFrames;
  }
}

void CGame::processGameMenu() {
  if (!gMenuController->isMenuActive()) return;
  m_eGameLoopResult = gMenuController->processInput(m_fDt);
  switch (m_eGameLoopResult) {
    case 1:
      if (gLevelToLoad[0] != 0) {
        showLoadingScreen();
        loadAndReadyLevel(gLevelToLoad);
      }
      break;
    case 10:
      gQuitFlag = 1;
      break;
    case 17:
      // Back to the title: the main menu over the front end.
      unloadLevel();
      startFrontEnd(MenuWrapper::eMenuScreen_MainMenu);
      break;
    default:
      break;
  }
}

bool CGame::stepAutorun() {
  switch (processAutorunFile()) {
    case 2:
      loadAndReadyLevel(gLevelToLoad);
      return true;
    case 3:
      unloadLevel();
      return true;
    case 8:
      gQuitFlag = 1;
      return false;
    default:
      return true;
  }
}

void CGame::simulate() {
  simBeginFrame();
  simStepPrePhysics();
  // After every actor has run: two substeps of the main world, one debris step.
  gPhysics->process(m_fDt, kPhysicsSubsteps);
  simStepPostPhysics();
  simEndFrame();
}

void CGame::simBeginFrame() {
  // Early, before the actors run: what they queue this frame is drawn this frame.
  gEd.processQueuedRenderCalls();
}

void CGame::simStepPrePhysics() {
  // Lights queued last step were drawn in the frame since; only what is added again lives on.
  gDynamicLightQueue->clear();
  // A script error kept since the last frame ends the game here, where nothing of the
  // frame has run yet.
  if (m_bScriptExceptionReported) GTFO("%s", static_cast<const char*>(m_szScriptException));
  processScript();
  processStreamingCinemats(m_fDt);
  gPortalSet.process();
  processAI();
  buildActorProcessList();
  processActorProcessList();
  // After the actors: the cinematics' placements override their own moves.
  applyStreamingCinemats();
  gChunks->process(m_fDt);
}

void CGame::simStepPostPhysics() {
  processCollisionNotify();
  CGameBase::simStepPostPhysics();
}

void CGame::simStuffThatCannotRunParallelWithRendering() {
  gDialogSystem.process(m_fDt);
  gPortalSet.processQueuedEnableRoomParts();
  gPortalSet.processStreamingGeometry(true);
}

void CGame::gameLoop() { run(); }

// The overlay's part of the level and the game loop ------------------------------------------

bool CGame::cache(CStrList& errors, CStrList& warnings) {
  bool bResult = CGameBase::cache(errors, warnings);
  DynamicString error;
  if (!gOverlay->cache(error, warnings)) {
    errors.add(error);
    bResult = false;
  }
  // A missing icon shows as the texture cache's placeholder: the level still loads.
  DynamicString dialogError;
  gDialogSystem.cache(dialogError, warnings);
  return bResult;
}

bool CGame::gameLoopStart(bool bFlag, String& error) {
  CPhysicsObjectBase::reset();
  const bool bStarted = CGameBase::gameLoopStart(bFlag, error);
  gOverlay->onGameLoopStart();
  return bStarted;
}

void CGame::gameLoopGo(bool bFlag1, bool bFlag2) {
  CGameBase::gameLoopGo(bFlag1, bFlag2);
  gOverlay->onGameLoopStart();
}

void CGame::gameLoopPause(bool bFlag1, bool bFlag2) {
  CGameBase::gameLoopPause(bFlag1, bFlag2);
  gOverlay->onGameLoopPause();
}

void CGame::gameLoopStop(bool bFlag) {
  CGameBase::gameLoopStop(bFlag);
  gOverlay->onGameLoopStop();
}

// The frame's views -------------------------------------------------------------------------------

void CGame::createDisplayList() {
  if (s_poDisplayList == nullptr || gGameViewCount <= 0) return;
  CGameView* view = gGameViewList[0];
  view->setWindow(s_afScreenWindow[0], s_afScreenWindow[1], s_afScreenWindow[2], s_afScreenWindow[3]);
  view->createDisplayList(*s_poDisplayList);
}

void CGame::renderDisplayList() {
  if (s_poDisplayList == nullptr || gGameViewCount <= 0) return;
  CGameView* view = gGameViewList[0];
  view->setWindow(s_afScreenWindow[0], s_afScreenWindow[1], s_afScreenWindow[2], s_afScreenWindow[3]);
  view->renderDisplayList(*s_poDisplayList);
  CMini3D::setWindow(s_afScreenWindow[0], s_afScreenWindow[1], s_afScreenWindow[2], s_afScreenWindow[3]);
  if (s_poDisplayList->m_oRenderOptions.m_bPostEffects && gGameViewCount == 1) CPostProcessFx::render();
  gOverlay->render();
  if (gMenuController->isMenuActive()) {
    CMini3D::clear(2);
    gMenuController->render();
  }
  gDialogSystem.render();
  renderScreenFade();
  CMini3D::endScene();
}

void CGame::createSpecialTextures() {
  CMini3D::freeSpecialTextures();
  gSpecialTextures.m_nCount = 2;
  for (int i = 0; i < 2; ++i) gSpecialTextures.m_anWidth[i] = gSpecialTextures.m_anHeight[i] = kSpecialTextureSize;
  CMini3D::createSpecialTextures();
}

int mainProgram(int, char**) {
  if (gGame.init()) {
    gGame.run();
    gMenuController->ReleaseInGame();
  }
  gGame.kill();
  return 0;
}
