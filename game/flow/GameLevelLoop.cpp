// The title and level loop: the reminders and logos once, the title's menus, and the
// levels they (or the scripts, or automation) choose, loaded while the loading thread
// draws the loading screen, until the game quits.
#include "game/flow/Game.h"
#include "entity/EntityClassType.h"
#include "game/actors/Character.h"

#include "actors/MirrorGizmo.h"
#include "actors/RTTGizmo.h"
#include "actors/VideoToTextureGizmo.h"
#include "game/flow/BodyRecord.h"
#include "game/flow/MissionSystem.h"
#include "game/flow/SaveGame.h"
#include "platform/gx/GXBackEnd.h"

#include "actors/Prop.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/Skeleton.h"
#include "anim/SkeletalSystem.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "framework/EditorTools.h"
#include "game/enemies/BossReport.h"
#include "game/flow/ActorReport.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveGame.h"
#include "game/flow/ScreenRecord.h"
#include "game/flow/StallRecord.h"
#include "platform/gx/GXBackEnd.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/FileInfo.h"
#include "io/OutStream.h"
#include "platform/FatalScreen.h"
#include "platform/HomeButton.h"
#include "platform/HomeButtonStrapScreens.h"
#include "platform/Startup.h"
#include "platform/Thread.h"
#include "platform/gx/GXDevice.h"
#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "platform/input/MenuControls.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "render/PostProcessFx.h"
#include "render/SpecialTextures.h"
#include "render/TextureCache.h"
#include "sdk/os/OSHost.h"
#include "sdk/sc/SC.h"
#include "world/PortalSet.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

OSThread* loadThread = nullptr;
bool loadThreadActive = false;
bool loadThreadQuit = false;

const char* const kTitleLevelName = "FrontEnd.lvl";

namespace {

const int kSpecialTextureSize = 256;
// The menus' results that end the level loop.
const int kLevelLoopLoadLevel = 1;
const int kLevelLoopLoadSlot = 9;
const int kLevelLoopQuit = 10;
const int kLevelLoopTitle = 17;
// Automation's results that end the game loop.
const int kAutorunLoadLevel = 2;
const int kAutorunUnloadLevel = 3;
const int kAutorunQuit = 8;
// The loading thread draws at 30 frames a second; the main thread asks it to end and
// looks every tenth of a second whether it has.
const double kLoadThreadFrameSeconds = 1.0 / 30.0;
const double kLoadThreadStopPollSeconds = 0.1;
// At most this many errors or warnings in one report.
const int kLevelReportLines = 3;

// The hero's animations that only some levels use, cached with the level by its number.
const char* const kHeroLevelAnimationFolder = "characters\\pcs\\zarn_tights\\";
struct SHeroLevelAnimations {
  ELevel eLevel;
  const char* aszNames[10];
};
const SHeroLevelAnimations kHeroLevelAnimations[] = {
    {0, {"rally_troops.ani"}},
    {2, {"atk_counter_fail.ani", "atk_counter_success.ani"}},
    {3, {}},
    {4,
     {"atk_counter_syrelle_fail_01.ani", "atk_counter_syrelle_fail_02.ani", "atk_counter_syrelle_fail_03.ani",
      "atk_counter_syrelle_success_01.ani"}},
    {6,
     {"atk_counter_kolrath_fail_01.ani", "atk_counter_kolrath_fail_02.ani", "atk_counter_kolrath_fail_03.ani",
      "atk_counter_kolrath_success_01.ani", "canon_idle_l.ani", "canon_idle_m.ani", "canon_idle_r.ani",
      "canon_recoil_l.ani", "canon_recoil_m.ani", "canon_recoil_r.ani"}},
    {8, {"vexler_death.ani"}},
    {9, {"vexler_death.ani"}},
};
const SHeroLevelAnimations kHeroOtherLevelAnimations = {-1, {"idle_UI.ani"}};

const SHeroLevelAnimations& heroLevelAnimations(ELevel level) {
  for (const SHeroLevelAnimations& row : kHeroLevelAnimations)
    if (row.eLevel == level) return row;
  return kHeroOtherLevelAnimations;
}

// The host may ask for the plain run on a disc that carries a command file (--autorun=0).
bool levelLoopAutorunAllowed() { return OSHostGetOptionIntInRange("autorun", 1, 0, 1) != 0; }

// The level the plain run plays (--level): a file the disc's "world" folder holds, named
// without a folder, or the run ends at once with the reason.
const char* levelLoopPlainRunLevel() {
  const char* level = OSHostGetOption("level", nullptr, [](const char* value, std::string& need) {
    SFileInfo info;
    std::memset(&info, 0, sizeof info);
    const bool bPlainName = value[0] != '\0' && std::strpbrk(value, "/\\:") == nullptr;
    if (bPlainName) info.setName("world", value);
    if (bPlainName && info.name[0] != 0 && getFileInfo(&info)) return true;
    need = "needs a level file of the disc's \"world\" folder";
    return false;
  });
  return level ? level : "sample.lvl";
}

// The loading thread's body: draws the loading screen every 1/30 s while it holds the
// render device, until it is asked to end.
int loadThreadProc(void*) {
  // Under the lock, as its clearing: the preparing thread reads it while it holds the lock.
  CMini3D::lockMutex();
  gWiiLoadingThread = getCurrentThread();
  CMini3D::unlockMutex();
  for (;;) {
    sleepThread(kLoadThreadFrameSeconds);
    CMini3D::lockMutex();
    pollDVDStatus();
    if (loadThreadQuit) {
      // Both under the lock: once the main thread sees the thread inactive, it no longer
      // handles the drive and touches nothing the main thread uses.
      gWiiLoadingThread = nullptr;
      loadThreadActive = false;
      CMini3D::unlockMutex();
      return 1;
    }
    gMenuController->processInput(kLoadThreadFrameSeconds);
    if (CMini3D::isOkToRender()) gMenuController->renderScreen();
    CMini3D::unlockMutex();
  }
}

// The first lines of the list, each followed by a line break.
void joinLevelReport(const CStrList& list, char* out, int size) {
  out[0] = '\0';
  int used = 0;
  for (int i = 0; i < list.getCount() && i < kLevelReportLines && used < size; ++i) {
    const int written = snprintf(out + used, static_cast<size_t>(size - used), "%s\n", list.get(i));
    if (written < 0) break;
    used += written;
  }
}

}  // namespace

void CGame::checkLevelOptions() {
  const char* szPlainRunLevel = levelLoopPlainRunLevel();
  // The command file names the levels it plays: a level asked for beside it would be
  // dropped without a word. Refused before the command file starts, whose recovery file
  // would otherwise have the next run in the output folder skip its first line.
  if (levelLoopAutorunAllowed() && OSHostGetOption("level", nullptr, nullptr) != nullptr && isAutorunFileOnDisc())
    OSHostRefuseOption("level", szPlainRunLevel,
                       "is for the plain run, and the disc's command file autorun.txt runs: give --autorun=0 with it");
}

void CGame::run() {
  wiiProhibitHomeMenu();
  const char* szPlainRunLevel = levelLoopPlainRunLevel();
  const bool bAutorun = levelLoopAutorunAllowed() && enterAutorunMode();
  // A command file that does not check out fails the run before anything plays.
  if (!bAutorun && getAutorunFault()[0]) {
    OSHostFailRun("The command file fails: %s\n", getAutorunFault());
    return;
  }
  gController[0].setPointerOn(false);
  bDebugLoadMovieSkip = OSHostGetOptionIntInRange("logos", 0, 0, 1) == 0;
  if (!bDebugLoadMovieSkip) {
    renderWiiStrapScreens(szStrapReminderDirectory, true);
    renderWiiNunchukScreen(szNunchukReminderDirectory);
    setVideoExitInputDelay(2.0f);
    const bool bWide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
    queueVideo(bWide ? "video\\Quendrel_16x9" : "video\\Quendrel_4x3");
    queueVideo(bWide ? "video\\Dovra_16x9" : "video\\Dovra_4x3");
    queueVideo(bWide ? "video\\Qvl_16x9" : "video\\Qvl_4x3");
    queueVideo(bWide ? "video\\LegalScreen_16x9" : "video\\LegalScreen_4x3");
    playQueuedVideos(false);
  }
  // The title level with its menus until a level is chosen. Without automation the host's
  // plain run plays the sample level (or the level --level names) at once, with the title's
  // menus set up before it.
  if (bAutorun) {
    enterTitleLevel();
  } else {
    enterFrontEnd(MenuWrapper::eMenuScreen_Title);
    snprintf(gLevelToLoad, sizeof(gLevelToLoad), "%s", szPlainRunLevel);
    loadAskedLevel();
  }
  const uint32_t nFirstPoll = controlPollCount;
  gFramesPresented = 0;
  // The closing report counts the run's frames, the title's menus and every level's.
  gScreenRecord.vReset();
  gStallRecord.vReset();
  gBodyRecord.vReset();
  gFrameLimit = m_nHostFrameLimit;
  // Automation's waits run while the loop runs, levels or none.
  m_bGameLoopRunning = true;
  gameLoopGo(false, false);
  wiiEnableHomeMenu();
  initFrameTime();
  for (;;) {
    if (frameLimitReached()) {
      gQuitFlag = 1;
      break;
    }
    m_eGameLoopResult = 0;
    m_nAutorunResult = 0;
    EGameLoopResult result = eGameLoopGoOn;
    if (gameLoopProcess(&result)) continue;
    if (frameLimitReached()) continue;
    if (!actOnGameLoopEnd()) break;
  }
  reportCharactersAtQuit();
  gameLoopStop(false);
  // The host's frame limit is how a run ends here, not a cut-off: the recovery file is
  // emptied so the next run starts the command file from its top.
  if (isInAutorunMode()) exitAutorunMode();
  gFrameLimit = INT32_MAX;
  gOutStreamDebug.printf("Presented %d frames, %u controller polls\n", gFramesPresented,
                         static_cast<unsigned>(controlPollCount - nFirstPoll));
}

void CGame::formatCharacterReport(const CCharacter& character, String& line) {
  const CVector& p = character.getWorldPosition();
  DynamicString place;
  place.printf("Character %s %s pos (%.2f, %.2f, %.2f)", character.getName(), character.getClassType()->getName(),
               static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
  const CBCCharacter* fighter = dynamic_cast<const CBCCharacter*>(&character);
  if (!fighter) {
    line.printf("%s", static_cast<const char*>(place));
    return;
  }
  const SM* machine = fighter->poGetSM();
  const int state = machine ? machine->m_eCurrentState : S_INVALID;
  const char* stateName = szStateName(state);
  // fGetHealthMax is not const: it reads the upgrades of the active slot.
  const float fMax = const_cast<CBCCharacter*>(fighter)->fGetHealthMax();
  // A boss's line ends with the phase it is in.
  char phase[64];
  const bool bBoss = bBossPhaseText(character, phase, sizeof phase);
  line.printf("%s health %.0f/%.0f state %s%s%s", static_cast<const char*>(place),
              static_cast<double>(fighter->m_fHealth), static_cast<double>(fMax), stateName, bBoss ? " phase " : "",
              bBoss ? phase : "");
}

void CGame::reportActorState(CActor& actor, const char* szSuffix) {
  DynamicString state;
  if (!actor.bReportState(state)) {
    // The world's own actors (models, joints, water, vehicles) say what they are doing
    // through the report's table of them.
    if (bActorStateText(actor, state)) gOutStreamDebug.printf("%s%s\n", static_cast<const char*>(state), szSuffix);
    return;
  }
  const CVector& p = actor.getWorldPosition();
  gOutStreamDebug.printf("Actor %s %s pos (%.2f, %.2f, %.2f) state %s%s\n", actor.getName(),
                         actor.getClassType()->getName(), static_cast<double>(p.x), static_cast<double>(p.y),
                         static_cast<double>(p.z), static_cast<const char*>(state), szSuffix);
}

void CGame::vReportActs(CActor* first, const char* szSuffix) {
  for (CActor* actor = first; actor; actor = actor->getNextActor()) {
    DynamicString line;
    if (actor->bActsText(line)) gOutStreamDebug.printf("%s%s\n", static_cast<const char*>(line), szSuffix);
  }
}

void CGame::reportCharactersAtQuit() {
  for (CActor* actor = m_pFirstActor; actor; actor = actor->getNextActor()) {
    const CCharacter* character = dynamic_cast<const CCharacter*>(actor);
    // A boss that is no character (the submarine, the giant robot) ends in a line of its own.
    if (!character) {
      vBossReportPhase(*actor);
      reportActorState(*actor, "");
      continue;
    }
    DynamicString line;
    formatCharacterReport(*character, line);
    gOutStreamDebug.printf("%s\n", static_cast<const char*>(line));
  }
  vReportActs(m_pFirstActor, "");
  vReportActs(m_pFirstRecycled, " (recycled)");
  vReportActorClassTallies();
  if (gMainView) {
    DynamicString modes;
    vCameraModesText(*gMainView, "main", modes);
    gOutStreamDebug.printf("%s\n", static_cast<const char*>(modes));
    if (gMainView->m_fNearestToHero >= 0.0f || gMainView->m_nInsideHeroFrames > 0)
      gOutStreamDebug.printf("Camera main nearest the hero's capsule %.2f, in his body in %d frames\n",
                             static_cast<double>(gMainView->m_fNearestToHero), gMainView->m_nInsideHeroFrames);
  }
  if (gScreenRecord.nFrames() > 0)
    gOutStreamDebug.printf("Drawn over each other in %d frames, first %s and %s\n", gScreenRecord.nFrames(),
                           gScreenRecord.szFirst(0), gScreenRecord.szFirst(1));
  char szStalls[256];
  gStallRecord.vFormat(szStalls, sizeof szStalls);
  gOutStreamDebug.printf("%s\n", szStalls);
  if (gBodyRecord.nFrames() > 0)
    gOutStreamDebug.printf("Bodies inside each other in %d frames, first %s and %s at frame %d, deepest %.2f\n",
                           gBodyRecord.nFrames(), gBodyRecord.szFirst(0), gBodyRecord.szFirst(1),
                           gBodyRecord.nFirstFrame(), static_cast<double>(gBodyRecord.fDeepest()));
  // A spawned character that finished has left the level for the recycler: how it ended is
  // still part of the run.
  for (CActor* actor = m_pFirstRecycled; actor; actor = actor->getNextActor()) {
    const CCharacter* character = dynamic_cast<const CCharacter*>(actor);
    if (!character) {
      reportActorState(*actor, " (recycled)");
      continue;
    }
    DynamicString line;
    formatCharacterReport(*character, line);
    gOutStreamDebug.printf("%s (recycled)\n", static_cast<const char*>(line));
  }
}

bool CGame::actOnGameLoopEnd() {
  if (gQuitFlag) return false;
  if (m_nAutorunResult == kAutorunQuit) {
    gQuitFlag = 1;
    return false;
  }
  if (m_bRestartLevelRequested) {
    if (!loadAndReadyLevel(gLevelToLoad, true, false)) returnToFrontEnd();
    return true;
  }
  if (m_nAutorunResult == kAutorunLoadLevel) {
    loadAskedLevel();
    return true;
  }
  if (m_nAutorunResult == kAutorunUnloadLevel) {
    unloadLevel();
    return true;
  }
  switch (m_eGameLoopResult) {
    case kLevelLoopQuit:
      gQuitFlag = 1;
      return false;
    case kLevelLoopTitle:
      returnToFrontEnd();
      return true;
    case kLevelLoopLoadSlot:
      m_bRestoreSlotAfterLoad = true;
      if (!loadAndReadyLevel(gLevelToLoad, false, true)) returnToFrontEnd();
      return true;
    case kLevelLoopLoadLevel:
    default:
      break;
  }
  // A level change (the menus' choice, a quit request or the end of a game loop): the
  // named level, else back to the title.
  if (gLevelToLoad[0] == '\0' || !loadAndReadyLevel(gLevelToLoad, false, true)) returnToFrontEnd();
  return true;
}

void CGame::enterFrontEnd(int screen) {
  m_bInFrontEnd = true;
  // As for a level: the kit may be rebuilt under the HUD's movie.
  gOverlay->releaseAssets(false);
  gMenuController->setupFrontEndMenus(false);
  gMenuController->CacheFrontEndMenus();
  gMenuController->prepScreen(screen);
  gMenuController->activateMenuSystem();
  setMenuControlMode(1);
}

void CGame::returnToFrontEnd() {
  unloadLevel();
  gSoundBase->stop();
  drawBlankFrames(2);
  // Coming back from a level opens the main menu, unless the level asked for another
  // screen (the after-action review of a level that quit with no level to follow).
  if (m_nFrontEndScreenOnReturn == -1) m_nFrontEndScreenOnReturn = MenuWrapper::eMenuScreen_MainMenu;
  enterTitleLevel();
}

void CGame::loadAskedLevel() {
  DynamicString failure;
  if (loadAndReadyLevel(gLevelToLoad, false, false, &failure)) return;
  // The game has said why (or logged it, under automation) and gives way to the title, as
  // for a player; the host's run, asked for this level, fails with that reason.
  OSHostFailRun("%s", static_cast<const char*>(failure));
  returnToFrontEnd();
}

void CGame::enterTitleLevel() {
  snprintf(gLevelToLoad, sizeof(gLevelToLoad), "%s", kTitleLevelName);
  if (loadAndReadyLevel(gLevelToLoad, false, true)) return;
  // A disc without its title level still offers the title's menus.
  int screen = m_nFrontEndScreenOnReturn;
  m_nFrontEndScreenOnReturn = -1;
  if (screen == -1) screen = MenuWrapper::eMenuScreen_Title;
  enterFrontEnd(screen);
}

void CGame::drawBlankFrames(int count) {
  for (int i = 0; i < count; ++i) {
    CMini3D::beginScene();
    CMini3D::clear(3);
    CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
    CMini3D::endScene();
    CMini3D::toggle();
  }
}

void CGame::loadStateAndRun(int) {
  // The host's frame loop (run) carries the game loop; this loads the level named in
  // gLevelToLoad, or restarts the loaded one in place.
  loadAndReadyLevel(gLevelToLoad, m_bRestartLevelRequested, !m_bRestartLevelRequested);
}

bool CGame::loadAndReadyLevel(const char* name, bool bRestart, bool bLoadingThread, String* failure) {
  char szLevel[sizeof(gLevelToLoad)];
  // A restart readies the level that is loaded, whatever the name asked for holds (the
  // command file empties the next level's name as it reads on).
  if (bRestart)
    snprintf(szLevel, sizeof(szLevel), "%s.lvl", getLevelName());
  else
    snprintf(szLevel, sizeof(szLevel), "%s", name);
  // The title level runs under the front end's menus.
  m_bInFrontEnd = __qev_stricmp(szLevel, kTitleLevelName) == 0;
  gPostProcessFx->reset();
  resetScreenFade();
  if (!bRestart) {
    unloadLevel();
    playQueuedVideos(false);
    if (szLevel[0] == '\0') {
      if (failure) *failure = "Can't load a level: no level is named.\n";
      return false;
    }
    cacheFonts();
    // The HUD's movie lives in the vector-UI kit, which the menus may rebuild now.
    gOverlay->releaseAssets(false);
    if (m_bInFrontEnd) {
      gMenuController->setupFrontEndMenus(false);
      gMenuController->CacheFrontEndMenus();
    } else {
      gMenuController->setupInGameMenus(false);
    }
    resetCaches();
    DynamicString error;
    if (!loadLevel(szLevel, error)) {
      DynamicString report;
      report.printf("Can't load level %s.\n%s\n", szLevel, static_cast<const char*>(error));
      if (isInAutorunMode()) {
        updateAutorunLog("**ERROR** Failed to load level %s\n", szLevel);
        updateAutorunLog("\t%s\n", static_cast<const char*>(error));
      } else {
        OSReport("%s", static_cast<const char*>(report));
      }
      if (failure) *failure = report;
      unloadLevel();
      // The set outlives a level, and its sky would be drawn with textures the unload released.
      gPortalSet.unload();
      return false;
    }
  } else {
    m_bRestartInPlace = true;
    gPortalSet.m_bStreamingRestart = true;
    recycleTransientActors();
    buildActiveSetActorList();
    gLumivex.resetEffectInstances();
    if (gSaveGameManager != nullptr) gSaveGameManager->updateSaveFileWithTempSlot();
  }
  const bool bLoadingScreen = !bRestart && bLoadingThread;
  if (bLoadingScreen) loadThreadStart();
  CStrList errors;
  CStrList warnings;
  // The level is prepared under the render lock, which the loading thread takes to draw
  // the loading screen: the two share the device, the texture cache, the vector-UI kit
  // and the frame counters. The preparation lets go of the lock while it waits for the
  // disc, and the loading thread draws then.
  if (bLoadingScreen) CMini3D::lockMutex();
  // A level loaded to restore a slot is readied whole (its set, script and assets): only a
  // restart in place keeps what is loaded.
  const bool bReady = getReady(errors, warnings, bRestart);
  if (bLoadingScreen) {
    CMini3D::unlockMutex();
    LoadThreadKill();
  }
  if (!m_bInFrontEnd) gMenuController->CacheInGameMenus();
  gMenuController->exitMenuSystem();
  if (m_bInFrontEnd) {
    // The title level opens the screen asked for on return, else the title menu.
    int screen = m_nFrontEndScreenOnReturn;
    m_nFrontEndScreenOnReturn = -1;
    if (screen == -1) screen = MenuWrapper::eMenuScreen_Title;
    gMenuController->prepScreen(screen);
    gMenuController->activateMenuSystem();
  }
  char szReport[1024];
  if (!bReady) {
    joinLevelReport(errors, szReport, sizeof(szReport));
    DynamicString report;
    report.printf("Unable to get ready for level '%s'\n\n%s", szLevel, szReport);
    if (isInAutorunMode()) {
      updateAutorunLog("**ERROR** Failed to prepare level %s\n", szLevel);
      for (int i = 0; i < errors.getCount(); ++i) updateAutorunLog("\t%s\n", errors.get(i));
    } else {
      OSReport("%s", static_cast<const char*>(report));
    }
    if (failure) *failure = report;
    m_bRestartInPlace = false;
    m_bRestartLevelRequested = false;
    unloadLevel();
    gPortalSet.unload();
    return false;
  }
  // The level got ready: its warnings go out under a heading of their own, which a run's
  // reader does not take for the failure's.
  if (warnings.getCount() > 0) {
    joinLevelReport(warnings, szReport, sizeof(szReport));
    OSReport("Level '%s' is ready, with warnings\n\n%s", szLevel, szReport);
    warnings.removeAll();
  }
  if (m_bRestoreSlotAfterLoad) {
    m_bRestoreSlotAfterLoad = false;
    const int slot = gSaveGameManager->m_nActiveSlot;
    DynamicString restoreError;
    if (gSaveGameManager->loadStateFromSlot(slot, restoreError)) {
      CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr;
      if (hero != nullptr) hero->moveToCheckPointPos();
      gOutStreamDebug.printf("Restored save slot %d in level %s\n", slot, szLevel);
    } else {
      OSReport("Save slot %d not restored: %s\n", slot, static_cast<const char*>(restoreError));
    }
  } else if (gPersistentData != nullptr && !m_bInFrontEnd) {
    gPersistentData->resetLevelTimer();
  }
  m_bRestartLevelRequested = false;
  m_bRestartInPlace = false;
  buildSetActorList();
  // The stock white and black textures and the stock materials, which the passes select.
  CMini3D::cache2DTextures();
  // The level starts as after a jump: the first streaming pass waits for what is seen.
  gPortalSet.m_bStreamingRestart = true;
  CPostProcessFx::cache();
  // A restart starts a new game loop as a load does: its start runs the level's setup
  // again and its go clears the pause the menu or the death left.
  DynamicString startError;
  if (!gameLoopStart(false, startError)) {
    DynamicString report;
    report.printf("Can't start game loop.  %s\n", static_cast<const char*>(startError));
    OSReport("%s", static_cast<const char*>(report));
    if (failure) *failure = report;
    unloadLevel();
    return false;
  }
  gameLoopGo(false, true);
  initFrameTime();
  if (bRestart) {
    gOutStreamDebug.printf("Restarted level %s\n", szLevel);
    return true;
  }
  gOutStreamDebug.printf("Loaded level %s: %d actors, %d groups, %d cinematics, %d sections, %d packages\n",
                         szLevel, getActorCount(), getActorGroupCount(), getCinematCount(), getSectionCount(),
                         getLevelPackagesLoaded());
  skeletalModelMemoryUsageReport(gOutStreamDebug, false);
  gLumivex.getMemoryUsageSummary(gOutStreamDebug);
  return true;
}

void CGame::recycleTransientActors() {
  CActor* actor = m_pFirstActor;
  while (actor != nullptr) {
    // Read the next before the actor leaves the list.
    CActor* next = actor->getNextActor();
    if (actor->getActorFlags() & CActorBase::kFlagDynamic) addActorToTransientRecycler(actor);
    actor = next;
  }
}

// The loading thread ---------------------------------------------------------------------

void CGame::loadThreadStart() {
  loadThreadActive = true;
  loadThreadQuit = false;
  CMini3D::beginThreadsafe();
  CMini3D::lockMutex();
  CMini3D::cache2DTextures();
  if (gMenuController->prepLoadingScreen()) gMenuController->activateMenuSystem();
  CMini3D::unlockMutex();
  SCreateThreadInfo info;
  info.setDefaults();
  info.m_poFunction = loadThreadProc;
  info.m_poArgument = nullptr;
  info.m_ePriority = kThreadPriorityHigh;
  snprintf(info.m_szName, sizeof(info.m_szName), "%s", "Loading");
  loadThread = createThread(info);
  if (loadThread == nullptr) GTFO("Could not create thread for loading.");
}

void CGame::LoadThreadKill() {
  if (loadThread == nullptr) return;
  // The thread is detached: it is asked under the render device's lock, and seen gone when
  // it has cleared its flag under that lock, within one of its frames. Only then may the
  // device leave thread-safe mode (its lock does nothing after).
  for (;;) {
    CMini3D::lockMutex();
    loadThreadQuit = true;
    const bool bActive = loadThreadActive;
    CMini3D::unlockMutex();
    if (!bActive) break;
    sleepThread(kLoadThreadStopPollSeconds);
  }
  loadThread = nullptr;
  CMini3D::endThreadsafe();
}

bool CGame::bLoadThreadActive() {
  CMini3D::lockMutex();
  const bool bActive = loadThreadActive;
  CMini3D::unlockMutex();
  return bActive;
}

// The level's assets ----------------------------------------------------------------------

bool CGame::getReady(CStrList& errors, CStrList& warnings, bool bRestoring) {
  if (!bRestoring) cacheFonts();
  cacheHeroLevelAnimations(warnings);
  if (!CGameBase::getReady(errors, warnings, bRestoring)) return false;
  // The player may ask the hero for any move its skeleton loads with itself: one whose
  // animation file was dropped plays as nothing, and the hero stalls in it (on a wall, in
  // a landing). Such a level is refused, naming the file; another character's dropped
  // animation is listed with the level's warnings.
  CActor* hero = gHeroCount > 0 ? gHeroList[0] : nullptr;
  CDeformableModelInstance* heroModel = hero != nullptr ? hero->getDFMInstancePtr() : nullptr;
  const CSkeleton* heroSkeleton = heroModel != nullptr ? heroModel->getSkeletonPtr() : nullptr;
  if (heroSkeleton != nullptr && heroSkeleton->getDroppedAnimation()[0] != '\0') {
    errors.addf("Hero '%s' cannot play a move: %s", hero->getName(), heroSkeleton->getDroppedAnimation());
    return false;
  }
  gEd.clearQueuedRenderCalls();
  gPostProcessFx->reset();
  // The history names the actors attacked so far: the last level's are gone.
  resetActorAttackHistory();
  setLogicalControlsEnabled(true);
  return true;
}

void CGame::cacheHeroLevelAnimations(CStrList& warnings) {
  const SHeroLevelAnimations& row = heroLevelAnimations(CPersistentData::eGetLevel(gLevelToLoad));
  for (const char* name : row.aszNames) {
    if (name == nullptr) break;
    char szPath[128];
    snprintf(szPath, sizeof(szPath), "%s%s", kHeroLevelAnimationFolder, name);
    DynamicString error;
    CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::load(szPath, error, warnings);
    if (file == nullptr) {
      warnings.add(error);
      continue;
    }
    // Held by the cache alone: it stays for this level and the next level change sweeps it.
    CSkeletalAnimationFileCache::removeReference(file);
  }
}

bool CGame::cache(CStrList& errors, CStrList& warnings) {
  createSpecialTextures();
  bool bResult = CGameBase::cache(errors, warnings);
  DynamicString error;
  if (!gOverlay->cache(error, warnings)) {
    errors.add(error);
    bResult = false;
  }
  // The engine view's own assets (the actor shadows' depth falloff) are cached for every
  // game view: the game view adds none of its own and hides the engine view's step.
  for (int i = 0; i < gGameViewCount; ++i) {
    if (!gGameViewList[i]->CBaseView::cache(errors, warnings)) bResult = false;
    if (!gGameViewList[i]->cache(errors, warnings)) bResult = false;
  }
  CPostProcessFx::cache();
  // A missing icon shows as the texture cache's placeholder: the level still loads.
  DynamicString dialogError;
  gDialogSystem.cache(dialogError, warnings);
  return bResult;
}

void CGame::createSpecialTextures() {
  CMini3D::freeSpecialTextures();
  gSpecialTextures.m_nCount = 2;
  for (int i = 0; i < 2; ++i) {
    gSpecialTextures.m_anWidth[i] = gSpecialTextures.m_anHeight[i] = kSpecialTextureSize;
    gSpecialTextures.m_anKind[i] = 0;
  }
  if (getLevelName()[0] != '\0') {
    gMirrorGizmoManager->setupSpecialTextures();
    gRTTGizmoManager->setupSpecialTextures();
    gVideoToTextureGizmoManager->setupSpecialTextures();
  }
  CMini3D::createSpecialTextures();
}

void CGame::unloadLevel() {
  gMissionSystem->resetAllMissions();
  CGameBase::unloadLevel();
}

void CGame::releaseAssets() {
  CGameBase::releaseAssets();
  gOverlay->releaseAssets(false);
}
