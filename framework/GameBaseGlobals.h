// The game base as level scripts see it: the natives GameBaseGlobals exports (actor and
// group lookup, level sections, animation caching, presentation switches, tweak
// variables, videos and cinematics) and the free functions that carry their work.
#pragma once

class GameBaseGlobals {
 public:
  // Exports "CMaterialSystem gMaterialSystem", then initClass_IMPL. After
  // CMaterialSystem::initClass.
  static void initClass();
  // The enumeration "EGameControl" and the natives, in their order.
  static void initClass_IMPL();
};

// The tweak category of the variables scripts create.
extern const char* const kScriptTweakCategory;  // "Ostrel"

// Loads the skeletal animation file into the animation file cache and gives the load's
// reference back; a failure raises the script exception "Error in
// cacheSkeletalAnimation_proxy: %s".
void cacheSkeletalAnimation(const char* name);
// The same for every file of every skeleton that has an animation of that name; none
// raises "cacheSkeletalAnimationByName: %s not found in any skeleton".
void cacheSkeletalAnimationByName(const char* name);

void GameBaseGlobals_getPlayerControllerType_proxy(void* block);
void GameBaseGlobals_findActorByName_proxy(void* block);
void GameBaseGlobals_tryFindActorByName_proxy(void* block);
void GameBaseGlobals_findActorsByWildcard_proxy(void* block);
void GameBaseGlobals_findActorGroupByName_proxy(void* block);
void GameBaseGlobals_enableActorsInLevelSection_proxy(void* block);
void GameBaseGlobals_cacheSkeletalAnimation_proxy(void* block);
void GameBaseGlobals_cacheSkeletalAnimationByName_proxy(void* block);
void GameBaseGlobals_letterbox_proxy(void* block);
void GameBaseGlobals_snapProfile_proxy(void* block);
void GameBaseGlobals_pauseEditor_proxy(void* block);
void GameBaseGlobals_insertTweakVarInt_proxy(void* block);
void GameBaseGlobals_insertTweakVarFloat_proxy(void* block);
void GameBaseGlobals_insertTweakVarBool_proxy(void* block);
void GameBaseGlobals_removeTweakVar_proxy(void* block);
void GameBaseGlobals_setLevelDescription_proxy(void* block);
void GameBaseGlobals_queueVideo_proxy(void* block);
void GameBaseGlobals_rollCredits_proxy(void* block);
void GameBaseGlobals_allowEnemyAttack_proxy(void* block);
void GameBaseGlobals_allowHeroControls_proxy(void* block);
void GameBaseGlobals_allowHeroDamage_proxy(void* block);
void GameBaseGlobals_beginCinemat_proxy(void* block);
void GameBaseGlobals_endCinemat_proxy(void* block);
void GameBaseGlobals_isRunningOnGen3Platform_proxy(void* block);
void GameBaseGlobals_setMovieCaptureEnable_proxy(void* block);
void GameBaseGlobals_isDemoBuild_proxy(void* block);
