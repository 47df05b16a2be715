/*
 * Constructs the game object and takes the engine's systems through start-up, clean-up between
 * levels and shut-down. The low-level calls handle memory, strings, numerics, the render device
 * and the controllers; init and kill handle the script machine, physics, caches and other engine
 * systems. kill starts with unloadEverything, which releases the level, then the cached assets
 * left without a holder, then the user scripts. The order within these functions matters, because
 * later systems use earlier ones and caches hold references into each other.
 */
#include "framework/GameBase.h"

#include "actors/VideoToTextureGizmo.h"
#include "anim/CharacterInfoManager.h"
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalSimFileCache.h"
#include "anim/SkeletalSystem.h"
#include "anim/SkeletonCache.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "game/actors/Actor.h"
#include "core/CString.h"
#include "core/FastMath.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "core/TextDepot.h"
#include "framework/EditorTools.h"
#include "framework/GlobalVarTable.h"
#include "framework/subtitles/SubtitleCache.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "io/AsyncLoadManager.h"
#include "io/Package.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/Sweep.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/HomeButton.h"
#include "platform/JobQueue.h"
#include "platform/Startup.h"
#include "platform/input/ControllerMonkey.h"
#include "platform/input/ControllerReader.h"
#include "render/BasicLightInfo.h"
#include "render/BitFont.h"
#include "render/ChunkList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "render/ModelInstance.h"
#include "render/VideoPlayer.h"
#include "script/OstrelVirtualMachine.h"
#include "world/NavMesh.h"
#include "world/ObstacleAvoidance.h"
#include "world/PortalSet.h"

#include <cstring>

CGameBase* gGameBase = nullptr;
char gLevelToLoad[256];
char CGameBase::levelSections[kMaxLevelSections][kLevelSectionNameSize];
CActor* gHeroList[1] = {nullptr};
int gHeroCount = 0;
uint32_t gLocalHeroScriptWord = 0;
CActor* gSimActor = nullptr;

const int clipDeltaT = 4096;
int deltaT = 0;
int prevDeltaT = clipDeltaT;
float videoDeltaT = 0.0f;
bool gLockTo30Hz = true;

CGameBase::CGameBase() : m_actorGroups(0, Array<CActorGroup>::kUnbounded) {
  m_szLevelName[0] = m_szLevelDescription[0] = m_szSetFilename[0] = '\0';
  initFrameTime();
  // -1 marks a slot without a texture.
  for (int i = 0; i < 8; ++i) m_anRenderTextures[i] = -1;
  for (int i = 0; i < kMaxCinemats; ++i) m_apCinemats[i] = nullptr;
  for (int i = 0; i < kMaxActiveCinemats; ++i) m_apActiveCinematics[i] = nullptr;
  for (int i = 0; i < kMaxQueuedVideos; ++i) m_aszQueuedVideos[i][0] = 0;
  gGameBase = this;
  gLevelToLoad[0] = '\0';
  // The section names and the level to load are static or global and outlive an object, so they
  // are cleared for each new one.
  for (int i = 0; i < kMaxLevelSections; ++i) levelSections[i][0] = '\0';
  // Called from a constructor, this runs the version of this class even when a derived class
  // overrides it.
  resetCheats();
}

CGameBase::~CGameBase() {
  // Cleared only while it still points here, so destroying an older object does not unhook a newer
  // one.
  if (gGameBase == this) gGameBase = nullptr;
  m_szScriptException.empty();
  destroyActorGroups();
}

void CGameBase::resetCheats() {
  for (int i = 0; i < kDebugSwitchCount; ++i) m_anDebugSwitches[i] = 0;
  m_bCheatHideHud = false;
  m_bAutorunActive = 0;
}

bool CGameBase::init() {
  // The script machine comes first, because the class declaration and the exported variable below
  // are registered with it.
  OstrelVirtualMachine::init();
  initSkeletalSystem();
  CModelCache::init();
  CFontCache::init();
  gChunks->init();
  gGVars->init();
  gPhysics->init();
  resetAI();
  OstrelVirtualMachine::forwardDeclareClass("CActorGroup");
  registerPackageLoadHandlers();
  gSweepObjects->init();
  CJobQueue::init();
  CSubtitleCache::init();
  CTextDepot::init();
  // Scripts get the address of the member itself, so this object must stay alive for as long as
  // they can use the variable.
  OstrelVirtualMachine::exportGlobalVariable("int subtitleMode", &m_nSubtitleMode, nullptr, nullptr);
  CVideoPlayer::initPlatformVideoFileExtensions();
  checkDebugPrintPerformanceStatistics();
  return true;
}

void CGameBase::kill() {
  // Comes first, while the systems that the level, its assets and its scripts belong to are still
  // running.
  unloadEverything();
  // The set outlives its levels (the next level may ask for it again); it holds material
  // references and the physics' set geom until here.
  gPortalSet.kill();
  CSubtitleCache::kill();
  CJobQueue::kill();
  // Skipped when there is no physics world. The world is emptied before physics itself is taken
  // down.
  if (gPhysics->m_poWorld) {
    gPhysics->makeSureWorldIsEmpty();
    gPhysics->kill();
  }
  gGVars->kill();
  gChunks->kill();
  CFontCache::kill();
  CModelCache::kill();
  killSkeletalSystem();
  CCharacterInfoManager::kill();
  OstrelVirtualMachine::kill();
  CMaterialCache::kill();
  if (gAsyncLoadManager) gAsyncLoadManager->kill();
  if (gScaleform) gScaleform->kill();
  CTextDepot::kill();
  releaseHomeButtonAssets();
  // Start-up registers the loaders again; a second start must not find them taken.
  clearPackageLoadHandlers();
}

void CGameBase::setupAI() {
  gObstacleAvoidance->reset();
  theNavMesh.reset();
}

void CGameBase::processAI() { gObstacleAvoidance->process(m_fDt); }

void CGameBase::unloadEverything() {
  // The level lets go of its assets first; otherwise removeUnused in resetCaches would find them
  // still held and keep them.
  unloadLevel();
  resetCaches();
  OstrelVirtualMachine::unloadAllUserPrograms();
}

// What no level holds any more. Models go before the skeletons they bind, skeletons before
// the files their nodes bind.
void CGameBase::resetCaches() {
  resetPhysicsManager();
  CCharacterInfoManager::reset();
  CMini3D::resetTextureCache();
  gFx.resetEffectCache();
  CModelCache::removeUnused(false);
  CFontCache::removeUnused();
  CDeformableModelCache::removeUnused(false);
  CSkeletonCache::removeUnused(false);
  CSkeletalAnimationFileCache::removeUnused(false);
  CSkeletalSimFileCache::reset();
  resetStreamingCinematCache();
  // After the models and fonts, so that materials only they were holding can go in the same pass.
  CMaterialCache::removeUnused(false);
  if (gSoundBase->isInitialized()) gSoundBase->removeUnused();
  if (gVideoToTextureGizmoManager != nullptr) gVideoToTextureGizmoManager->reset();
  gEd.clearQueuedRenderCalls();
  CMini3D::freeSpecialTextures();
  CSubtitleCache::removeUnused(false);
}

bool CGameBase::cache(CStrList& errors, CStrList& warnings) {
  const bool bLights = CBasicLightInfo::cacheDefaultLightTextures(errors, warnings);
  // A level without a set has nothing of it to cache.
  if (gPortalSet.getSetName()[0] == '\0') return bLights;
  // The set's cache call stands on the left on purpose: with bLights first, a failed light texture
  // would skip it and its errors would go unreported.
  return gPortalSet.cache(errors, warnings) && bLights;
}

bool CGameBase::loadMission(const char* name, String& error) {
  GTFO("CGameBase::loadMission - missions not yet supported");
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
  // Only the render device's result is returned; the steps before it report nothing here.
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
  // The controllers stop in the reverse order of initLowLevelControls, before the device and
  // memory systems below go.
  gControllerMonkey->kill();
  killControls();
  CMini3D::kill();
  killInt();
  killScratchMemory();
  killFloat();
}
