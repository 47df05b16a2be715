// The game object itself: its fields, the start-up and shut-down orders, the program body
// and the small overrides that belong to no other unit.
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
#include "actors/Platform.h"
#include "actors/Spinner.h"
#include "actors/Trigger.h"
#include "actors/VolFog.h"
#include "actors/WayPoint.h"
#include "effects/Lumivex.h"
#include "actors/WindActor.h"
#include "game/ai/AIGlobals.h"
#include "game/ai/Awareness.h"
#include "game/ai/MeridaneAIManager.h"
#include "anim/AnimationSystemClasses.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "game/actors/Actor.h"
#include "game/flow/GameCinematEvents.h"
#include "game/flow/GameDebugKeys.h"
#include "game/flow/GameView.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/OverlayGlobals.h"
#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/UILocalization.h"
#include "game/ui/menus/FlashScreenContainerBase.h"
#include "game/ui/menus/MenuWrapper.h"
#include "platform/input/MenuControls.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "entity/ActorBaseScript.h"
#include "entity/EntityClassTypeRegistry.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "core/String.h"
#include "entity/net/NetworkStateMachine.h"
#include "framework/EditorTools.h"
#include "framework/GameBaseGlobals.h"
#include "framework/GlobalVarTable.h"
#include "framework/LocalTimeFactor.h"
#include "framework/MaterialSystem.h"
#include "framework/TaggedText.h"
#include "framework/cinematics/CinematEvents.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "game/actors/Character.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GamesysGlobals.h"
#include "game/flow/ScriptArray.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/GameView.h"
#include "game/flow/InitClassProjectSpecific.h"
#include "game/flow/MissionSystem.h"
#include "io/FileInfo.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveGame.h"
#include "io/OutStream.h"
#include "physics/PhysicsJoint.h"
#include "platform/HomeButton.h"
#include "platform/Startup.h"
#include "platform/sound/HSound.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/sound/SoundGlobals.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "render/PostProcessFx.h"
#include "render/SkyBox.h"
#include "render/TextureCache.h"
#include "render/WaveformControl.h"
#include "script/OstrelGlobals.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"
#include "world/NavMesh.h"
#include "world/PortalSet.h"
#include "world/PortalSetScript.h"

#include <cstdio>

// A global object: its constructor runs before the program body and its destructor after it, so
// the real start-up and shut-down work sits in init and kill.
CGame gGame;
int gQuitFlag = 0;
uint8_t gUseMotionBlur = 0;

bool gProcessActors = true;
bool gProcessPhysics = true;
bool renderAndSimulateInParallel = false;
bool renderPerformanceMeterFlag = false;
bool bDebugLoadMovieSkip = false;
// init gives this variable's address to the global variable table, so a change made through the
// table is seen here directly.
float kSpatialSoundLerp = 1.0f;
bool sGVar_bLock30Hz = true;
float lastkGravity = 32.0f;
const char* const szStrapReminderDirectory = "ui\\Panel\\Strap_Reminder\\";
const char* const szNunchukReminderDirectory = "ui\\Panel\\Nunchuk_Reminder\\";
// Null unless a host sets it; init and kill then report their progress through it. Some step
// names, such as "sound", are used by both, so a name alone does not tell starting from stopping.
void (*gGameLifecycleObserver)(const char* step) = nullptr;

namespace {

const int kGameTextureSlots = 768;
const int kGameShaderGPRs = 32;
// The vector-UI kit's two pools, 7 MiB each.
const unsigned kGameKitPoolBytes = 7340032;

// Called before the step it names, so the last name reported is the stretch of work in progress if
// start-up stops. Calls without a name of their own fall under the one before them.
void noteLifecycleStep(const char* step) {
  if (gGameLifecycleObserver != nullptr) gGameLifecycleObserver(step);
}

// The AI's brain files, read in this order.
const char* const kGameBrainNames[] = {
    "active",  "alert",    "skorvaactive", "skorvaalert", "kolrath",        "kolrathb",        "kolrathc",
    "syrelle", "syrelleb", "syrellec",     "syrelled",    "syrellee",       "syrellef",        "trumboltactive",
    "trumboltalert",       "trumboltpassive", "passive",  "drevlin",        "drevlinb",        "drevlinc",
    "drevlinsimple",       "vexlerbot"};

// The frames a run presents when the host names no limit: a short, self-ending run.
const int kGameDefaultFrameLimit = 60;

}  // namespace

// Sets plain fields only and starts no system, since it runs during static initialisation, when
// other globals may not be constructed yet.
CGame::CGame() {
  m_bGamePaused = false;
  // An empty text with no time left marks a message slot as unused; white, scale 1 and the -1
  // positions are its starting values.
  for (SGameMessage& message : m_aoMessage) {
    message.m_szText[0] = '\0';
    message.m_fTimeLeft = 0.0f;
    message.m_eAlignX = 1;
    message.m_poFont = nullptr;
    message.m_bBackdrop = false;
    message.m_nColor = 0xFFFFFFFFu;
    message.m_fX = message.m_fY = message.m_fWrapWidth = -1.0f;
    message.m_fScale = 1.0f;
  }
  for (SLogicalControl& control : m_aoLogicalControl) control = SLogicalControl{nullptr, nullptr};
  for (bool& bEnabled : m_abLogicalControlEnabled) bEnabled = false;
  // Ties each player's control instance to that player's row of the mapping table. The pointers
  // lead into this same object, so a copied game would still point at the original's rows. A count
  // of 0 says that no mapping in the row is filled yet.
  for (int player = 0; player < kPlayerCount; ++player) {
    m_aoControlInstance[player].m_poMappings = m_aaoControlMapping[player];
    m_aoControlInstance[player].m_nMappings = 0;
  }
  // The time is set after the type's own defaults are applied, so a light starts with none left
  // whatever those defaults are.
  for (SLight& light : m_aoLight) {
    light = SLight{};
    light.m_fTimeLeft = 0.0f;
  }
}

// The AI manager is released here and not in kill, so it outlasts a run and ends with the game
// object.
CGame::~CGame() {
  delete gMeridaneAIManager;
  gMeridaneAIManager = nullptr;
}

void CGame::initAIManager() {
  // A later init in the same process finds the manager of the earlier run and loads the brains
  // into it again instead of creating a second one.
  if (gMeridaneAIManager == nullptr)
    gMeridaneAIManager = new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount);
  if (gMeridaneAIManager == nullptr) GTFO("Could not allocate memory for the AI brain manager.");
  CStrList brains;
  // The list is filled in the order of the array, which is the order the brains are read in, so a
  // new name's place in the array matters.
  for (const char* name : kGameBrainNames) brains.add(name);
  gMeridaneAIManager->init(&brains);
}

// Declares the classes and globals that scripts and the entity system know, in a fixed sequence.
// The entity class comes first and the actor base well before the more special actor globals. Add
// a new class after those it builds on. init calls this once the AI manager exists and before the
// mission, persistent data and save systems start.
void CGame::registerClasses() {
  CEntity::initClass(gActorClassRegistry);
  CNetworkStateMachine::initClass(gActorClassRegistry);
  ActorBaseGlobals::initClass();
  GameGlobals::initClass_IMPL();
  CinematGlobals::initClass();
  OstrelGlobals::initClass(gActorClassRegistry);
  ParticleFxGlobals::initClass();
  TaggedTextGlobals::initClass();
  VolFogGlobals::initClass();
  WaveformControlGlobals::initClass();
  PhysicsJointGlobals::initClass();
  SJointData::initClass();
  OverlayGlobals::initClass();
  TimefactGlobals::initClass();
  SoundGlobals::initClass();
  AwarenessGlobals::initClass();
  AIGlobals::initClass();
  CActorGroup::initClass();
  CBreaker::initClass();
  CEditorTools::initClass();
  CPortalLight::initClass();
  CRoom::initClass();
  CSkyBox::initClass();
  SDOFPlanes::initClass();
  STerrainTypeInfo::initClass();
  SWaveformControl::initClass();
  SScriptWalkInfo::initClass();
  CActorBase::initClass(gActorClassRegistry);
  InitClass_ProjectSpecific();
  ActorGlobals::initClass();
  CharacterGlobals::initClass();
  CharacterTypesGlobals::initClass();
  AnimatedModelGlobals::initClass();
  CGameView::initClass();
  CMaterialSystem::initClass();
  CNavMesh::initClass();
  CPostProcessFx::initClass();
  GameBaseGlobals::initClass();
  GamesysGlobals::initClass();
  // Has to stay behind GamesysGlobals::initClass, as its declaration asks.
  SDamageInfo::initClass();
  PortalGlobals::initClass();
  ColorCurvesGlobals::initClass();
  CColorCurvesManager::initClass();
  CColorCurvesHDRManager::initClass();
  initCinematClasses();
  initAnimationSystemClasses();
  initGlobalWind();
  PersitantGlobals::initClass();
  MissionGlobals::initClass();
}

// Brings the systems up from the lowest layer to the menus. A failure in a step the game cannot do
// without goes to GTFO, and the one return value is true, so callers learn of no failure through
// the result. Many steps lean on earlier ones; check what a call uses before moving it.
bool CGame::init() {
  // The host's one difference: with no player to quit, its "frames" option ends the run.
  m_nHostFrameLimit = OSHostGetOptionInt("frames", kGameDefaultFrameLimit);
  gLockTo30Hz = false;
  m_bLimitFrameRate = true;
  // A run starts with no level to restart nor save to restore: a request an earlier run in
  // the same process made and never reached stays behind with it.
  m_bRestartLevelRequested = false;
  m_bRestoreSlotAfterLoad = false;
  noteLifecycleStep("defaultControls");
  // Called again near the end of init, after the ini file is loaded and the low-level controls are
  // started.
  defaultControls();
  // Players 0 and 1 get ports 0 and 1. This has to come before installController, which is given
  // the port looked up for player 0.
  setPlayerPhysicalControllerPort(0, 0);
  setPlayerPhysicalControllerPort(1, 1);
  printRevisionInfo(gOutStreamDebug);
  noteLifecycleStep("initLowLevelSystems");
  if (!initLowLevelSystems()) GTFO("The low-level systems did not start.\n");
  noteLifecycleStep("initTexture");
  initTexture(kGameTextureSlots);
  FastString szError;
  if (!CMini3D::setAcceleration(szError)) GTFO("%s\n", static_cast<const char*>(szError));
  // The disc's file system: the host's disc is a folder of loose files, which the disc
  // layer reads as it stands (no archives to mount). A development disc says so with its
  // marker "staging.yes", and its level select offers the loose levels.
  gUseStagingArea = checkUseStagingArea() ? 1 : 0;
  // The opposite of the staging flag: a disc with the marker gives staging 1 and pods false, one
  // without it gives 0 and true. Set the two together, and before anything reads the disc through
  // them.
  gUsePods = gUseStagingArea == 0;
  // Read on the disc, the level options are refused before the save system writes the
  // save file into the flash memory: a refused run writes nothing.
  checkLevelOptions();
  noteLifecycleStep("initMessage");
  // The fixed part of the path takes 18 characters and the terminator one, which leaves 45 for the
  // language code; snprintf would cut a longer one short and not overrun the buffer.
  char szMessageFile[64];
  snprintf(szMessageFile, sizeof(szMessageFile), "world\\%s\\msglist.txt", getLanguageCode(getCurrentLanguage()));
  if (!initMessage(szMessageFile)) {
    // Without a message list for the current language, the list of language 0 is tried. Its result
    // is not tested, so start-up goes on either way.
    snprintf(szMessageFile, sizeof(szMessageFile), "world\\%s\\msglist.txt", getLanguageCode(static_cast<ELanguage>(0)));
    initMessage(szMessageFile);
  }
  CMini3D::setShaderGPRAllocation(kGameShaderGPRs);
  noteLifecycleStep("CGameBase::init");
  if (!CGameBase::init()) GTFO("The game base did not start.\n");
  m_bRenderingDisplayList = false;
  buildGameViewList();
  noteLifecycleStep("initFonts");
  initFonts();
  noteLifecycleStep("dialogBoxes");
  gDialogSystem.init();
  noteLifecycleStep("sound");
  // Sound is optional: when the engine does not start, the game carries on without the log line,
  // and kill asks isInitialized before stopping it.
  if (gSoundBase->init("Orvanta", false)) OSReport("Sound engine started\n");
  noteLifecycleStep("initDebugInfo");
  CGameDebugKeys::initDebugInfo();
  gGVars->insertFloat("Sound", "Listener Lerp to Player", &kSpatialSoundLerp, 0.0f, 1.0f, 0.1f, eUnitDimensionNone);
  // Installs player 0's controller early; the same call is repeated below once
  // initLowLevelControls has run.
  installController(getPlayerPhysicalControllerPort(0));
  setLogicalControlsEnabled(true);
  noteLifecycleStep("CPortalSet::init");
  gPortalSet.init();
  noteLifecycleStep("COverlay::init");
  gOverlay->init();
  // The save system may show a box before any level caches the fonts and the boxes' icons
  // (a damaged save file at start-up): they are cached now, and again with every level.
  cacheFonts();
  // cache needs somewhere to put its error and warnings. They are not looked at here, so a problem
  // with the boxes' assets does not stop start-up.
  DynamicString dialogError;
  CStrList dialogWarnings;
  gDialogSystem.cache(dialogError, dialogWarnings);
  noteLifecycleStep("CMeridaneAIManager::init");
  initAIManager();
  noteLifecycleStep("CLumivex::init");
  gLumivex.init();
  noteLifecycleStep("registration");
  // Runs before the ini file is loaded and before the mission, persistent data and save systems
  // start.
  registerClasses();
  gMissionSystem->init();
  gPersistentData->init();
  saveSystem()->init();
  noteLifecycleStep("loadIni");
  gGVars->loadIni();
  noteLifecycleStep("initLowLevelControls");
  initLowLevelControls();
  installController(getPlayerPhysicalControllerPort(0));
  defaultControls();
  noteLifecycleStep("colorCurves");
  gColorCurvesManager->init(1);
  gColorCurvesManager->use(0);
  gColorCurvesHDRManager->init(1);
  gColorCurvesHDRManager->use(0);
  noteLifecycleStep("createSpecialTextures");
  createSpecialTextures();
  CMaterialCache::init();
  cacheHomeButtonAssets();
  noteLifecycleStep("CScaleformGFx::init");
  // Each pool is 7 x 1,048,576 = 7340032 bytes, so the kit is given 14 MiB in all. The menus are
  // set up only after this.
  CScaleformGFx::init(kGameKitPoolBytes, kGameKitPoolBytes);
  noteLifecycleStep("setupMenus");
  gMenuController->setupMenus();
  // The table receives the member's address, not a copy, so this object has to live as long as the
  // table uses the entry; the global gGame does.
  gGVars->insertPersistentFloat("Physics", "Gravity (ft/sec^2)", &m_fGravity, 1.0f, 100.0f, 0.25f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("Physics", "Chip fade time (seconds)", &m_fChipFadeTime, 1.0f, 100.0f, 0.25f,
                                eUnitDimensionNone);
  m_bSpatialSoundOverride = false;
  m_fSpatialSound = 1.0f;
  return true;
}

// Unloads the level content first, while the systems it may use are still running, then stops
// those systems. The order is close to the reverse of init but not an exact mirror, so a system
// added to init needs its place here chosen by what still uses it.
void CGame::kill() {
  noteLifecycleStep("unloadEverything");
  unloadEverything();
  gMissionSystem->kill();
  noteLifecycleStep("dialogBoxes");
  gDialogSystem.kill();
  gPersistentData->kill();
  saveSystem()->kill();
  noteLifecycleStep("menus");
  gMenuController->kill();
  noteLifecycleStep("CLumivex::kill");
  gLumivex.kill();
  noteLifecycleStep("CPortalSet::kill");
  gPortalSet.kill();
  noteLifecycleStep("COverlay::kill");
  gOverlay->kill();
  noteLifecycleStep("killFonts");
  killFonts();
  // Messages still showing end with the fonts they draw with.
  resetMessages();
  killGameViews();
  noteLifecycleStep("CGameBase::kill");
  // The base goes after the game's own views, fonts and overlay, but before sound, textures and
  // the low-level systems.
  CGameBase::kill();
  CinematGlobals::kill();
  noteLifecycleStep("sound");
  if (gSoundBase->isInitialized()) gSoundBase->kill();
  noteLifecycleStep("colorCurves");
  // The two curve managers stop in the reverse of the order in which init started them.
  gColorCurvesHDRManager->kill();
  gColorCurvesManager->kill();
  noteLifecycleStep("killTexture");
  // Textures and the video mode are given up before the low-level systems, which init started
  // ahead of them.
  killTexture();
  CMini3D::restoreVideoMode();
  noteLifecycleStep("killLowLevelSystems");
  killLowLevelSystems();
  noteLifecycleStep("killMessage");
  killMessage();
  // The file system's mode goes back to a retail disc's.
  gUseStagingArea = 0;
  gUsePods = true;
}

// Small overrides ------------------------------------------------------------------------

const CDialogDatabaseEntry* CGame::poFindUIDatabaseEntry(const char* tag) { return ::poFindUIDatabaseEntry(tag); }

// Does nothing when there is no overlay, so the setting is not remembered for one created later.
void CGame::setOverlayEnable(bool bEnable) {
  if (gOverlay != nullptr) gOverlay->m_bEnabled = bEnable;
}

// A reset is held back only while a save is being written; with no save manager there is nothing
// to wait for.
bool CGame::canReset() { return gSaveGameManager == nullptr || !gSaveGameManager->isSaveInProgress(); }

// Applies the player's stored gamma to the video output again. The stored number is 3 above the
// one the video call takes: a stored 5 becomes 2, and 3 becomes 0. Without persistent data the
// gamma is left alone.
void CGame::postHBMFunction() {
  if (gPersistentData != nullptr) VISetGamma(gPersistentData->nGetGamma() - 3);
}

void CGame::postDiskErrorFunction() { postHBMFunction(); }

// The base decides whether the scene can be skipped, and a refusal leaves the voices playing.
// After a skip the "Stop_VO" sound is started; if it cannot be found the skip still counts and
// true is returned.
bool CGame::skipCinematic() {
  if (!CGameBase::skipCinematic()) return false;
  HSound stopVoice;
  if (stopVoice.find("Stop_VO")) stopVoice.start();
  return true;
}

void CGame::setAllowEnemyAttackEnable(bool bEnable) {
  // Read before the base call, which is handed the new value; read afterwards, the old and new
  // settings could look the same and the characters would not be told.
  const bool bWas = m_bAllowEnemyAttack;
  CGameBase::setAllowEnemyAttackEnable(bEnable);
  if (bWas == bEnable) return;
  // Reached only on a real change, so setting the same value twice notifies nobody the second
  // time. Entries that are not a CCharacter are passed over.
  for (int i = 0; i < getCharacterCount(); ++i) {
    CCharacter* character = dynamic_cast<CCharacter*>(getCharacter(i));
    if (character != nullptr) character->vAllowEnemyAttackChanged(bEnable);
  }
}

// Runs one whole life of a game. pfnRegister may be null; otherwise it is called after init, so
// what it registers comes on top of the game's own classes. A failed init returns 1 at once,
// without run or kill. The menus' in-game part is released before kill, because kill shuts the
// menu controller down.
int runGameProgram(CGameBase& game, void (*pfnRegister)()) {
  if (!game.init()) return 1;
  if (pfnRegister) pfnRegister();
  game.run();
  gMenuController->ReleaseInGame();
  game.kill();
  return 0;
}

// The command line arguments are ignored; what the host wants to set is read in init through its
// options.
int mainProgram(int, char**) { return runGameProgram(gGame); }
