/*
 * Lets level scripts reach the game: each native unpacks its arguments from a raw block, checks
 * them and forwards the call, mostly to gGameBase. initClass exports the material system variable,
 * then initClass_IMPL exports an enum and the table that pairs each script signature with its
 * function. Arguments sit in four-byte slots, starting at offset 4 when the native returns a value
 * and at 0 otherwise. Most natives do nothing when the game object or a needed string is missing,
 * while animation, tweak variable and video queue errors are reported through
 * COstrelArguments::fail.
 */
#include "framework/GameBaseGlobals.h"

#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletonCache.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "framework/MaterialSystem.h"
#include "framework/actors/ActorGroup.h"
#include "game/actors/Actor.h"
#include "script/OstrelArguments.h"

#include <cstdio>

// Insertion, the type check and removal must all use this one category, or a label added by a
// script would not be found again.
const char* const kScriptTweakCategory = "Ostrel";

// ---- Free functions ---------------------------------------------------------------------------

namespace {

// Loads one file and gives the reference back; false with the loader's reason.
bool gameBaseCacheAnimationFile(const char* name, String& error) {
  // The loader requires this list, but its warnings go no further; only the error text reaches the
  // caller.
  CStrList warnings;
  CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::load(name, error, warnings);
  if (!file) return false;
  CSkeletalAnimationFileCache::removeReference(file);
  return true;
}

}  // namespace

// A null name is passed on as an empty string, so the loader gives the reason for the failure and
// the script receives it as an error.
void cacheSkeletalAnimation(const char* name) {
  DynamicString error;
  if (gameBaseCacheAnimationFile(name ? name : "", error)) return;
  FastString message("Error in cacheSkeletalAnimation_proxy: %s", static_cast<const char*>(error));
  COstrelArguments::fail(message);
}

// Looks the name up in the skeletons and loads every file it maps to. The first file that fails
// raises a script error and ends the loop, so later files are not tried, while earlier ones have
// already been loaded.
void cacheSkeletalAnimationByName(const char* name) {
  if (!name) name = "";
  CStrList files;
  if (CSkeletonCache::getSkeletalAnimationFilenameList(name, files) <= 0 || files.getCount() == 0) {
    FastString message("cacheSkeletalAnimationByName: %s not found in any skeleton", name);
    COstrelArguments::fail(message);
    return;
  }
  for (int i = 0; i < files.getCount(); ++i) {
    DynamicString error;
    if (gameBaseCacheAnimationFile(files.get(i), error)) continue;
    FastString message("cacheSkeletalAnimationByName: %s", static_cast<const char*>(error));
    COstrelArguments::fail(message);
    return;
  }
}

// ---- Natives ----------------------------------------------------------------------------------
// Global natives: the return slot first when there is a result, then the parameters.

void GameBaseGlobals_getPlayerControllerType_proxy(void* block) {
  // Asks about player 0. Without a game the answer is 1, which scripts see as eGamepad.
  COstrelArguments(block).setWord(0, static_cast<uint32_t>(gGameBase ? gGameBase->getPlayerControllerType(0) : 1));
}

void GameBaseGlobals_findActorByName_proxy(void* block) {
  COstrelArguments args(block);
  // The result pointer takes slot 0, so the name is read from offset 4.
  args.setPointer(0, findActorByName(args.text(4)));
}

// Both script names share one implementation, so they treat a missing actor alike.
void GameBaseGlobals_tryFindActorByName_proxy(void* block) { GameBaseGlobals_findActorByName_proxy(block); }

void GameBaseGlobals_findActorsByWildcard_proxy(void* block) {
  COstrelArguments args(block);
  CActorGroup* group = args.object<CActorGroup>(4);
  const char* pattern = args.text(8);
  // The result is -1 when the game, the group or the pattern is missing; otherwise it is whatever
  // the game's search returns.
  args.setWord(0, static_cast<uint32_t>(gGameBase && group && pattern ? gGameBase->findActorsByWildcard(group, pattern)
                                                                       : -1));
}

void GameBaseGlobals_findActorGroupByName_proxy(void* block) {
  COstrelArguments args(block);
  const char* name = args.text(4);
  // A missing game or name also gives -1, so the line below touches gGameBase only when it exists
  // and the search succeeded. Scripts get null for an unknown group.
  const int index = gGameBase && name ? gGameBase->findActorGroupByName(name) : -1;
  args.setPointer(0, index >= 0 ? &gGameBase->getActorGroup(index) : nullptr);
}

void GameBaseGlobals_enableActorsInLevelSection_proxy(void* block) {
  COstrelArguments args(block);
  // There is no result here, so the section name starts at offset 0 and the flag follows at 4.
  const char* section = args.text(0);
  if (gGameBase && section) gGameBase->enableActorsInLevelSection(section, args.flag(4));
}

void GameBaseGlobals_cacheSkeletalAnimation_proxy(void* block) { cacheSkeletalAnimation(COstrelArguments(block).text(0)); }

void GameBaseGlobals_cacheSkeletalAnimationByName_proxy(void* block) {
  cacheSkeletalAnimationByName(COstrelArguments(block).text(0));
}

// Only the thread in slot 0 (the level's main thread) switches the letterbox.
void GameBaseGlobals_letterbox_proxy(void* block) {
  // Calls from other threads are ignored without a script error.
  if (!gGameBase || OstrelVirtualMachine::currentThreadIndex != 0) return;
  gGameBase->setLetterboxMode(COstrelArguments(block).flag(0) ? 1 : 0);
}

// This native and pauseEditor do nothing, but both stay in the export table so that scripts naming
// them still have a function to call.
void GameBaseGlobals_snapProfile_proxy(void* block) {}

void GameBaseGlobals_pauseEditor_proxy(void* block) {}

namespace {

// The script variable a tweak entry will point at: the word at the offset, addressable by
// scripts for bytes. A label registered with another type is refused with a script error
// rather than stopping the game.
void* gameBaseTweakTarget(const COstrelArguments& args, int bytes, int type, const char* native) {
  // Returns null, and nothing is inserted, if the label is missing or empty or the address does
  // not resolve; these cases raise no error. A label already registered with the same type passes,
  // whereas one registered as an int and offered again as a float is refused.
  const char* label = args.text(0);
  void* variable = OstrelVirtualMachine::resolveAddress(args.word(4), bytes);
  if (!label || !label[0] || !variable) return nullptr;
  CGlobalVariable* existing = gGVars->findMember(kScriptTweakCategory, label);
  if (existing && existing->nType != type) {
    FastString message("%s - tweak variable '%s' is registered with another type", native, label);
    COstrelArguments::fail(message);
    return nullptr;
  }
  return variable;
}

}  // namespace

// Block: label, variable, minimum, maximum, increment.
void GameBaseGlobals_insertTweakVarInt_proxy(void* block) {
  COstrelArguments args(block);
  // The table entry keeps working on the script's own variable, so four addressable bytes are
  // demanded before the cast to int. The offsets follow the block order: label 0, variable 4,
  // minimum 8, maximum 12, increment 16.
  if (void* variable = gameBaseTweakTarget(args, 4, eGlobalVarInt, "insertTweakVarInt"))
    gGVars->insertInt(kScriptTweakCategory, args.text(0), static_cast<int*>(variable), args.integer(8),
                      args.integer(12), args.integer(16));
}

// Uses the same block layout as the int version, with the three limits read as floats.
void GameBaseGlobals_insertTweakVarFloat_proxy(void* block) {
  COstrelArguments args(block);
  if (void* variable = gameBaseTweakTarget(args, 4, eGlobalVarFloat, "insertTweakVarFloat"))
    gGVars->insertFloat(kScriptTweakCategory, args.text(0), static_cast<float*>(variable), args.number(8),
                        args.number(12), args.number(16), eUnitDimensionNone);
}

void GameBaseGlobals_insertTweakVarBool_proxy(void* block) {
  COstrelArguments args(block);
  // A script bool is checked for one byte only, and it has no range or increment to read.
  if (void* variable = gameBaseTweakTarget(args, 1, eGlobalVarBool, "insertTweakVarBool"))
    gGVars->insertBool(kScriptTweakCategory, args.text(0), static_cast<bool*>(variable));
}

// Removal goes by label alone, whatever type the entry has.
void GameBaseGlobals_removeTweakVar_proxy(void* block) {
  const char* label = COstrelArguments(block).text(0);
  if (label) gGVars->remove(kScriptTweakCategory, label);
}

void GameBaseGlobals_setLevelDescription_proxy(void* block) {
  const char* text = COstrelArguments(block).text(0);
  // A long text is cut to fit the buffer and still terminated. Passing it through "%s" keeps
  // percent signs in a script's text from being read as formats.
  if (gGameBase && text)
    snprintf(gGameBase->m_szLevelDescription, sizeof(gGameBase->m_szLevelDescription), "%s", text);
}

namespace {

// A full video queue fails the calling script, not the game.
bool gameBaseVideoQueueHasRoom() {
  // With no game the answer is a quiet false; only a full queue raises the script error. Callers
  // must ask before queueing, as both natives below do.
  if (!gGameBase) return false;
  if (gGameBase->m_nQueuedVideoCount < CGameBase::kMaxQueuedVideos) return true;
  COstrelArguments::fail("CGame::queueVideo - too many");
  return false;
}

}  // namespace

void GameBaseGlobals_queueVideo_proxy(void* block) {
  const char* name = COstrelArguments(block).text(0);
  // The name is tested first, so a null name never raises the queue error.
  if (name && gameBaseVideoQueueHasRoom()) gGameBase->queueVideo(name);
}

void GameBaseGlobals_rollCredits_proxy(void* block) {
  // Credits are held to the same queue limit as videos.
  if (gameBaseVideoQueueHasRoom()) gGameBase->queueCredits();
}

void GameBaseGlobals_allowEnemyAttack_proxy(void* block) {
  if (gGameBase) gGameBase->setAllowEnemyAttackEnable(COstrelArguments(block).flag(0));
}

void GameBaseGlobals_allowHeroControls_proxy(void* block) {
  if (gGameBase) gGameBase->setAllowHeroControlsEnable(COstrelArguments(block).flag(0));
}

void GameBaseGlobals_allowHeroDamage_proxy(void* block) {
  if (gGameBase) gGameBase->setAllowHeroDamageEnable(COstrelArguments(block).flag(0));
}

void GameBaseGlobals_beginCinemat_proxy(void* block) {
  const char* name = COstrelArguments(block).text(0);
  // The error text is local to this native and endCinemat, so a failure is not reported to the
  // script from here.
  DynamicString error;
  if (gGameBase && name) gGameBase->playCinemat(name, error);
}

void GameBaseGlobals_endCinemat_proxy(void* block) {
  const char* name = COstrelArguments(block).text(0);
  DynamicString error;
  if (gGameBase && name) gGameBase->stopCinemat(name, error);
}

// A constant answer, like isDemoBuild below; scripts that branch on either one take the false
// path.
void GameBaseGlobals_isRunningOnGen3Platform_proxy(void* block) { COstrelArguments(block).setBool(0, false); }

void GameBaseGlobals_setMovieCaptureEnable_proxy(void* block) {
  if (gGameBase) gGameBase->setMovieCaptureEnable(COstrelArguments(block).flag(0));
}

void GameBaseGlobals_isDemoBuild_proxy(void* block) { COstrelArguments(block).setBool(0, false); }

// ---- Registration -----------------------------------------------------------------------------

void GameBaseGlobals::initClass() {
  // Scripts get the address of the live object, not a copy, along with its size.
  OstrelVirtualMachine::exportGlobalVariable("CMaterialSystem gMaterialSystem", &gMaterialSystem, nullptr, nullptr,
                                             static_cast<int>(sizeof(CMaterialSystem)));
  initClass_IMPL();
}

void GameBaseGlobals::initClass_IMPL() {
  OstrelVirtualMachine::exportEnum("EGameControl");
  // These numbers must agree with what getPlayerControllerType returns, since the native hands the
  // raw value to the script.
  OstrelVirtualMachine::exportEnumValue("EGameControl", "eMouseAndKeyboard", 0);
  OstrelVirtualMachine::exportEnumValue("EGameControl", "eGamepad", 1);
  // Each signature has to match the offsets its function reads. Adding a parameter in the middle,
  // or giving a void native a result, moves every later argument by four bytes: in
  // enableActorsInLevelSection a bool result would push the section name from 0 to 4 and the flag
  // from 4 to 8.
  const SOstrelNativeExport natives[] = {
      {"EGameControl getPlayerControllerType()", GameBaseGlobals_getPlayerControllerType_proxy},
      {"@CActor findActorByName(string actorName)", GameBaseGlobals_findActorByName_proxy},
      {"@CActor tryFindActorByName(string actorName)", GameBaseGlobals_tryFindActorByName_proxy},
      {"int findActorsByWildcard(@CActorGroup groupName, string wildcard)", GameBaseGlobals_findActorsByWildcard_proxy},
      {"@CActorGroup findActorGroupByName(string groupName)", GameBaseGlobals_findActorGroupByName_proxy},
      {"void enableActorsInLevelSection(string levelSection, bool flag)",
       GameBaseGlobals_enableActorsInLevelSection_proxy},
      {"void cacheSkeletalAnimation(string animationName)", GameBaseGlobals_cacheSkeletalAnimation_proxy},
      {"void cacheSkeletalAnimationByName(string animationName)", GameBaseGlobals_cacheSkeletalAnimationByName_proxy},
      {"void letterbox(bool flag)", GameBaseGlobals_letterbox_proxy},
      {"void snapProfile()", GameBaseGlobals_snapProfile_proxy},
      {"void pauseEditor(string msg)", GameBaseGlobals_pauseEditor_proxy},
      {"void insertTweakVarInt(string label, @int variablePtr, int minVal, int maxVal, int increment)",
       GameBaseGlobals_insertTweakVarInt_proxy},
      {"void insertTweakVarFloat(string label, @float variablePtr, float minVal, float maxVal, float increment)",
       GameBaseGlobals_insertTweakVarFloat_proxy},
      {"void insertTweakVarBool(string label, @bool variablePtr)", GameBaseGlobals_insertTweakVarBool_proxy},
      {"void removeTweakVar(string label)", GameBaseGlobals_removeTweakVar_proxy},
      {"void setLevelDescription(string name)", GameBaseGlobals_setLevelDescription_proxy},
      {"void queueVideo(string name)", GameBaseGlobals_queueVideo_proxy},
      {"void rollCredits()", GameBaseGlobals_rollCredits_proxy},
      {"void allowEnemyAttack(bool flag)", GameBaseGlobals_allowEnemyAttack_proxy},
      {"void allowHeroControls(bool flag)", GameBaseGlobals_allowHeroControls_proxy},
      {"void allowHeroDamage(bool flag)", GameBaseGlobals_allowHeroDamage_proxy},
      {"void beginCinemat(string name)", GameBaseGlobals_beginCinemat_proxy},
      {"void endCinemat(string name)", GameBaseGlobals_endCinemat_proxy},
      {"bool isRunningOnGen3Platform()", GameBaseGlobals_isRunningOnGen3Platform_proxy},
      {"void setMovieCaptureEnable(bool flag)", GameBaseGlobals_setMovieCaptureEnable_proxy},
      {"bool isDemoBuild()", GameBaseGlobals_isDemoBuild_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(nullptr, natives);
}
