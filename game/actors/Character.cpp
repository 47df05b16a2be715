/*
 * Connects characters to the script virtual machine, sets up and tears down their state, and turns
 * physics contacts into damage. The script natives are small proxy functions that read their
 * arguments from a raw block at fixed offsets, look up the character and pass the call to it, its
 * model, its AI controller or its player's controls. The initClass functions export those proxies
 * together with signatures, enums, member offsets and tweak values, so a signature and its proxy's
 * offsets have to change together. Scripts reach the local hero through a global word that the
 * destructor clears along with the hero list entry. The collision code merges several contacts of
 * one step into a single damage record before calling getHurt.
 */
#include "game/actors/Character.h"
#include "game/actors/CharacterNet.h"

#include "game/actors/ActorAnimationEvents.h"

#include "anim/ClothSim.h"
#include "anim/Skeleton.h"
#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/DialogDatabaseEntry.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/LipSync.h"
#include "game/ai/AICharacter.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameView.h"
#include "physics/Body.h"
#include "physics/SoftBody.h"
#include "platform/input/ControlInstance.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>

int CCharacter::fileVersion = 32;

// The "Character" tweak page (and one value of the AI's page).
bool sGVarDebugAINodeStage = false;
// Off by default, and while it is off convertCollisionToDamage returns 0 before it looks at a
// single contact.
bool sGVarAllowPhysicsCollisionDamage = false;
bool sGVarDebugAnimation = false;
bool sGVarDebugAnimationChannels = false;
bool sGVarDebugShowAnimationName = false;
float sGVarAIDamageDealtScalar = 0.5f;
float sGVarSurfaceYNormalMinSlide = 0.81f;
float sGVarSurfaceYNormalMaxSlide = 0.91f;
bool sGVarSlideStopEnable = false;
float sGVarPushScale = 1.0f;
float sGVarShovedReduction = 0.3f;
bool sGVarPushEnable = false;
bool sGVarStopBouncing = true;
float sGVarStopBouncingYRange = 1.5f;
bool sGVarStandOnCharsEnable = true;
float sGVarStandOnCharsHeightFactor = 2.0f;
float sGVar_fPushOffCharacterSpeed = 5.0f;

// SScriptWalkInfo::initClass exports this size and the member offsets to scripts, and the natives
// read script-owned records directly as this struct. A changed field therefore changes what
// scripts see, and this check stops the build if the total size moves.
static_assert(sizeof(SScriptWalkInfo) == 48, "the script sees a walk record of 48 bytes");

// ---- Script natives ----------------------------------------------------------------------------

namespace {

const char* const kCharacterClass = "CCharacter";

// The offset says where the character's own word lies in the block. A native without a result has
// it at 0 and its arguments from 4; a native with a result keeps word 0 for that result, so the
// character is at 4 and the arguments start at 8. The result can be null, and callers test it
// before use.
CCharacter* scriptCharacter(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CCharacter>(offset, kCharacterClass, method);
}

// The AI controller a native acts through. A character without one raises the script
// exception instead of reaching for a controller that is not there.
CAiControllerBase* scriptAiController(CCharacter* character, const char* method) {
  // A null character returns quietly, so the message about a missing controller is raised only for
  // a character that exists.
  if (!character) return nullptr;
  CAiControllerBase* controller = character->getAiController();
  if (!controller) {
    FastString message("CCharacter::%s - called on character without AI controller", method);
    OstrelVirtualMachine::nativeFunctionException(message, -10);
  }
  // This is still null after the exception has been raised, so each native tests the result before
  // it acts.
  return controller;
}

// A missing tag gives no entry without asking the virtual machine, so callers have one null check
// for both a null tag and an unknown one.
const CDialogDatabaseEntry* dialogEntry(const char* tag) {
  return tag ? OstrelVirtualMachine::findDialogEntryByTag(tag) : nullptr;
}

// Starts the line and returns its length in seconds to the script. The length normally comes from
// startTalking; when no sound became active it is estimated from the entry's text instead.
void CCharacter_startTalking_proxy(void* block) {
  COstrelArguments a(block);
  // The result is written before anything can fail, so a missing character or an unknown tag
  // leaves the script with 0 rather than whatever the block held.
  a.setNumber(0, 0.0f);
  CCharacter* character = scriptCharacter(a, 4, "ostrel_startTalking");
  if (!character) return;
  const CDialogDatabaseEntry* entry = dialogEntry(a.text(8));
  if (!entry) return;
  float fDuration = character->startTalking(entry->sound, entry->tag);
  // Without an active sound there is no playback to measure. The estimate is also stored in
  // m_fTalkTimeLeft, so the character's own countdown and the value given to the script agree.
  if (!character->m_hTalkSound.isActive()) {
    fDuration = entry->estimateDurationBasedOnText();
    character->m_fTalkTimeLeft = fDuration;
  }
  a.setNumber(0, fDuration);
}

void CCharacter_stopTalking_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "stopTalking")) character->shutUp(a.flag(4));
}

void CCharacter_isTalking_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "ostrel_isTalking");
  a.setBool(0, character && character->isTalking());
}

// The entry's sound is the character's current speech.
bool speaksEntry(CCharacter* character, const CDialogDatabaseEntry* entry) {
  // The handle is checked first, so the event id is read only from an active sound. The match is
  // made on the sound's event id and not on the tag, so two entries that share one sound event
  // both count as being spoken.
  return entry && character->m_hTalkSound.isActive() && character->m_hTalkSound.getEventId() == entry->sound.getEventId();
}

void CCharacter_isSpeakingDialog_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "isSpeakingDialog");
  // Stricter than speakingDialogDuration: here the sound must also be playing, while the duration
  // is reported for an active handle whether or not it plays at that moment.
  a.setBool(0, character && speaksEntry(character, dialogEntry(a.text(8))) && character->m_hTalkSound.isPlaying());
}

void CCharacter_speakingDialogDuration_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "speakingDialogDuration");
  const bool bSpeaks = character && speaksEntry(character, dialogEntry(a.text(8)));
  a.setNumber(0, bSpeaks ? character->m_hTalkSound.getLengthInSeconds() : 0.0f);
}

void CCharacter_setScriptAnimationControl_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "setScriptAnimationControl"))
    character->m_bScriptAnimationControl = a.flag(4);
}

// The skeleton's animation of that name, -1 when the model has none.
int characterAnimationIndex(CCharacter* character, const char* name) {
  const CSkeleton* skeleton = character->m_modelInstance.getSkeletonPtr();
  // A model without a skeleton and a null name give -1 as well, so callers need only test for a
  // negative index.
  return skeleton && name ? skeleton->findAnimationByName(name) : -1;
}

// Records the named animation as the script's choice and then requests it on channel 0. A name the
// skeleton does not have leaves both the previous choice and the running animation untouched.
void CCharacter_setAnimation_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 0, "ostrel_setAnimation");
  if (!character) return;
  const int nAnimation = characterAnimationIndex(character, a.text(4));
  if (nAnimation < 0) return;
  // The choice and the exit flag are stored before the test for an animation that is already
  // current. A repeated call with another flag therefore still takes effect, while the animation
  // is not started again from frame 0.
  character->m_nScriptAnimation = nAnimation;
  character->m_bScriptAnimUseSkelExit = a.flag(8);
  if (character->m_modelInstance.nAnimation_GetAnimationIndexCurrent(0) == nAnimation) return;
  CAnimInfo request;
  request.m_animation = nAnimation;
  request.m_entryFrame = 0.0f;
  request.m_tweenTime = -1.0f;
  request.m_channel = 0;
  character->setAnimation(request);
}

void CCharacter_setDefaultAnimation_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "setDefaultAnimation")) {
    // The value -1 means no script animation, matching the not-found index that setAnimation
    // refuses to store. No new animation is requested here; only the script's choice is withdrawn.
    character->m_nScriptAnimation = -1;
    character->m_bScriptAnimUseSkelExit = false;
  }
}

void CCharacter_getAnimationLength_proxy(void* block) {
  COstrelArguments a(block);
  a.setNumber(0, 0.0f);
  CCharacter* character = scriptCharacter(a, 4, "getAnimationLength");
  if (!character) return;
  a.setNumber(0, animationLengthInSeconds(character->m_modelInstance, a.text(8)));
}

void CCharacter_setRimLight_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "setRimLight")) character->m_bRimLight = a.flag(4);
}

void CCharacter_setSimEnable_proxy(void* block) {
  COstrelArguments a(block);
  // Any nonzero integer selects the motor mode and 0 locks the character, because the script
  // signature passes an int and not a bool.
  if (CCharacter* character = scriptCharacter(a, 0, "setSimEnable"))
    character->setPhysicsMode(a.integer(4) != 0 ? CCharacter::ePhysicsMotor : CCharacter::ePhysicsLocked);
}

void CCharacter_vWarpCharacter_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "vWarpCharacter")) {
    CMatrix orientation;
    // The position is a vector of three floats at offsets 4, 8 and 12, so the heading follows at
    // 16. Only the middle angle is set, which leaves the warped character with no tilt from the
    // other two.
    orientation.genMatrix(CEulerAngles(0.0f, a.number(16), 0.0f));
    character->vWarpCharacter(a.vector(4), orientation, true);
  }
}

void CCharacter_vWarpCharacterToActor_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "vWarpCharacterToActor"))
    character->vWarpCharacterToActor(a.entity<CActor>(4));
}

void CCharacter_isDead_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "isDead");
  // With no character the answer is false, so a script cannot take false alone as proof that the
  // character exists and is alive.
  a.setBool(0, character && !character->bAlive());
}

void CCharacter_setDeathEvent_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "setDeathEvent")) character->deathEvent.setFunctionAddress(static_cast<int>(a.word(4)));
}

void CCharacter_canSeeActor_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "ostrel_canSeeActor");
  // The method's result goes back as an integer, as the exported signature declares, and is not
  // reduced to a bool. Without a character the result is 0.
  a.setWord(0, character ? static_cast<uint32_t>(character->canSeeActor(a.entity<CActor>(8), 360.0f, 0.0f)) : 0u);
}

void CCharacter_faceActor_proxy(void* block) {
  COstrelArguments a(block);
  scriptCharacter(a, 0, "faceActor");
}

void CCharacter_isFacing_proxy(void* block) {
  COstrelArguments a(block);
  scriptCharacter(a, 4, "isFacing");
  a.setWord(0, static_cast<uint32_t>(-1));
}

void CCharacter_isPlayingTurnAni_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "isPlayingTurnAni");
  a.setBool(0, character && character->isPlayingTurnAni());
}

void CCharacter_lookAt_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "lookAt")) character->lookAt(a.entity<CActor>(4));
}

// The player's control mapping for the control natives; null (with the non-player message)
// for a character no player drives.
SControlInstance* scriptPlayerControls(CCharacter* character, const char* method) {
  if (!character) return nullptr;
  const int nPlayer = character->getLocalPlayerIndex();
  // The player index starts at -1 in the constructor, so a character that was never given a local
  // player stops here. A missing game object ends the same way, and both cases raise the same
  // message. The index test comes first so that getControlInstance is never asked for a negative
  // player.
  SControlInstance* controls = nPlayer >= 0 && gGameBase ? gGameBase->getControlInstance(nPlayer) : nullptr;
  if (!controls) {
    FastString message("CCharacter::%s - called on non-player character\n", method);
    OstrelVirtualMachine::nativeFunctionException(message, -10);
  }
  return controls;
}

void CCharacter_debounce_proxy(void* block) {
  COstrelArguments a(block);
  SControlInstance* controls = scriptPlayerControls(scriptCharacter(a, 4, "debounce"), "debounce");
  // The controls are tested before the button is read, so a character that no player drives
  // reports false after the exception. The other button natives follow the same pattern, with the
  // button at offset 8.
  a.setBool(0, controls && controls->debounce(a.integer(8)));
}

void CCharacter_isPressed_proxy(void* block) {
  COstrelArguments a(block);
  SControlInstance* controls = scriptPlayerControls(scriptCharacter(a, 4, "isPressed"), "isPressed");
  a.setBool(0, controls && controls->isPressed(a.integer(8)));
}

void CCharacter_justReleased_proxy(void* block) {
  COstrelArguments a(block);
  SControlInstance* controls = scriptPlayerControls(scriptCharacter(a, 4, "justReleased"), "justReleased");
  a.setBool(0, controls && controls->justReleased(a.integer(8)));
}

void CCharacter_justPressed_proxy(void* block) {
  COstrelArguments a(block);
  SControlInstance* controls = scriptPlayerControls(scriptCharacter(a, 4, "justPressed"), "justPressed");
  a.setBool(0, controls && controls->justPressed(a.integer(8)));
}

void CCharacter_setAIInitEvent_proxy(void* block) {
  COstrelArguments a(block);
  if (CCharacter* character = scriptCharacter(a, 0, "setAIInitEvent")) character->aiInitEvent.setFunctionAddress(static_cast<int>(a.word(4)));
}

void CCharacter_setScriptAiControl_proxy(void* block) {
  COstrelArguments a(block);
  if (CAiControllerBase* ai = scriptAiController(scriptCharacter(a, 0, "setScriptAiControl"), "setScriptAiControl"))
    ai->m_bScriptControl = a.flag(4);
}

void CCharacter_beginWalkTo_proxy(void* block) {
  COstrelArguments a(block);
  scriptCharacter(a, 0, "beginWalkTo");
}

void CCharacter_queueWalkTo_proxy(void* block) {
  COstrelArguments a(block);
  scriptCharacter(a, 0, "queueWalkTo");
}

void CCharacter_setFollowSplineInfo_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 0, "setFollowSplineInfo");
  const SScriptWalkInfo* info = a.object<SScriptWalkInfo>(4);
  if (character && info) character->setFollowSplineInfo(*info, a.flag(8));
}

void CCharacter_setFollowActor_proxy(void* block) {
  COstrelArguments a(block);
  if (CAiControllerBase* ai = scriptAiController(scriptCharacter(a, 0, "setFollowActor"), "setFollowActor"))
    ai->setFollowActor(a.entity<CActor>(4));
}

void CCharacter_clearFollowActor_proxy(void* block) {
  COstrelArguments a(block);
  // Following is ended by following nobody; there is no separate call for it on the controller.
  if (CAiControllerBase* ai = scriptAiController(scriptCharacter(a, 0, "clearFollowActor"), "clearFollowActor"))
    ai->setFollowActor(nullptr);
}

void CCharacter_setCommandIdle_proxy(void* block) {
  COstrelArguments a(block);
  // The command is marked as coming from a script, forbids attacking and carries squad -1, so
  // every field this native depends on is set explicitly and not left to the defaults of
  // SAiCommand.
  if (CAiControllerBase* ai = scriptAiController(scriptCharacter(a, 0, "setCommandIdle"), "setCommandIdle")) {
    SAiCommand command;
    command.nKind = SAiCommand::eIdle;
    command.bCanAttack = false;
    command.nSquad = -1;
    command.bFromScript = true;
    ai->setCommand(command);
  }
}

void CCharacter_setCommandGoToPoint_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 0, "setCommandGoToPoint");
  const SScriptWalkInfo* info = a.object<SScriptWalkInfo>(4);
  if (character) character->setCommandGoToPoint(info, a.integer(8));
}

void CCharacter_setCommandFollowActor_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 0, "setCommandFollowActor");
  CActor* actor = a.entity<CActor>(4);
  // The target is checked before the controller is looked up, so a null actor ends the call
  // without raising the controller exception.
  if (!character || !actor) return;
  if (CAiControllerBase* ai = scriptAiController(character, "setCommandFollowActor")) {
    SAiCommand command;
    command.nKind = SAiCommand::eFollowActor;
    // The int arguments for attacking and running count as true only when they are exactly 1, so a
    // script passing 2 gets false. The fields are filled in a different order from the signature:
    // actor 4, posture 8, offsets 12 and 16, run 20, attack 24 and squad 28.
    command.bCanAttack = a.integer(24) == 1;
    command.nSquad = a.integer(28);
    command.bFromScript = true;
    command.poActor = actor;
    command.fOffsetX = a.number(12);
    command.fOffsetZ = a.number(16);
    command.nPosture = a.integer(8);
    command.bRun = a.integer(20) == 1;
    ai->setCommand(command);
  }
}

void CCharacter_clearCommand_proxy(void* block) {
  COstrelArguments a(block);
  if (CAiControllerBase* ai = scriptAiController(scriptCharacter(a, 0, "clearCommand"), "clearCommand"))
    ai->clearCommand(true, "CCharacter::clearCommand");
}

void CCharacter_clearAITaskList_proxy(void* block) {
  COstrelArguments a(block);
  if (CAiControllerBase* ai = scriptAiController(scriptCharacter(a, 0, "clearAITaskList"), "clearAITaskList"))
    ai->removeAllGoals();
}

void CCharacter_setPatrolRoute_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 0, "setPatrolRoute");
  const char* route = a.text(4);
  // A null route is ignored, so this native cannot be used to clear a patrol.
  if (!character || !route) return;
  if (CAiControllerBase* ai = scriptAiController(character, "setPatrolRoute")) ai->setupPatrolRoute(route);
}

void CCharacter_setNewSpawnName_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 0, "setNewSpawnName");
  if (!character || !gGameBase) return;
  const char* prefix = a.text(4);
  // The old name is dropped and announced before a unique one is sought. Otherwise the character's
  // own present name could count as taken, and renaming with the same prefix would be pushed on to
  // another name.
  character->setName("");
  gGameBase->actorNamesChanged();
  char name[CActorBase::kNameSize];
  gGameBase->makeUniqueActorName(name, prefix ? prefix : "");
  character->setName(name);
  // The names have changed a second time, since the first announcement was made while this
  // character had an empty name.
  gGameBase->actorNamesChanged();
}

void CCharacter_getSyncMasterPtr_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "getSyncMasterPtr");
  a.setPointer(0, character ? character->m_modelInstance.poSync_GetMasterActor() : nullptr);
}

void CCharacter_getSyncSlavePtr_proxy(void* block) {
  COstrelArguments a(block);
  CCharacter* character = scriptCharacter(a, 4, "getSyncSlavePtr");
  a.setPointer(0, character ? character->m_modelInstance.poSync_GetSlaveActor() : nullptr);
}

void CharacterGlobals_startSyncingAnimation_proxy(void* block) {
  COstrelArguments a(block);
  // This is a global function with no object of its own, so its arguments start at offset 0.
  CCharacter* master = a.entity<CCharacter>(0);
  CCharacter* slave = a.entity<CCharacter>(4);
  const char* name = a.text(8);
  // The same animation name is given for both sides, so master and slave each need an animation of
  // that name. A null character and a sync that fails to start are reported through the same
  // exception.
  if (!master || !slave || !CGameModelInstance::bSync_Start(master, slave, name, name, false))
    OstrelVirtualMachine::nativeFunctionException("CCharacter::startSyncingAnimation - called on a NULL object", -10);
}

void CharacterGlobals_stopSyncingAnimation_proxy(void* block) {
  COstrelArguments a(block);
  // The sync is ended through the master's model; a null master does nothing.
  if (CCharacter* master = a.entity<CCharacter>(0)) master->m_modelInstance.vSync_Stop();
}

void SScriptWalkInfo_constructor_proxy(void* block) {
  COstrelArguments a(block);
  // The record lives in script memory, where no C++ constructor has run. This reset is what gives
  // its fields defined values before a script fills some of them in.
  if (SScriptWalkInfo* info = a.thisObject<SScriptWalkInfo>(0, "SScriptWalkInfo", "constructor")) info->reset();
}

void SScriptWalkInfo_destructor_proxy(void* block) {}

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

CEntityClassType& CCharacter::registryEntry() {
  // No factory: characters are made as their derived classes only.
  static CEntityClassType type("CCharacter", nullptr, &fileVersion, 32, &CCharacterBase::registryEntry(),
                               sizeof(CCharacter), &NetCCharacter_networkPropertyList);
  // The entry is a function-local static, built on the first call. Its constructor arguments call
  // the base class's registryEntry, so the base entry exists before this one whatever order the
  // classes are registered in.
  return type;
}

// Describes the saved members by offset, so the compiler keeps track when a member moves. The
// literal sizes, 20 for the event commands and 4 for the int, are not derived and have to be
// updated by hand if those types change.
void CCharacter::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeString, "Character info file", "charInfoFilename", ENTITY_MEMBER_OFFSET(CCharacter, charInfoFilename),
           true, sizeof(DynamicString));
  type.add(P::kTypeEventCommand, "On Death Event", "deathEvent", ENTITY_MEMBER_OFFSET(CCharacter, deathEvent), true,
           20);
  type.add(P::kTypeEventCommand, "AI initialization event", "aiInitEvent",
           ENTITY_MEMBER_OFFSET(CCharacter, aiInitEvent), true, 20);
  type.add(P::kTypeInt, "Spawn Type", "spawnType", ENTITY_MEMBER_OFFSET(CCharacter, spawnType), true, 4);
  initCharacterNetworkProperties(type);
}

void CCharacter::initClass(CEntityClassTypeRegistry* registry) {
  // The properties are added only when registerClass reports success, which ties the property list
  // to the registration and keeps a refused registration from adding to it.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CCharacter", "CCharacterBase", sizeof(CCharacter));
  OstrelVirtualMachine::forwardDeclareClass("CAiEntity");
  OstrelVirtualMachine::forwardDeclareClass("CWayPoint");
  // Scripts get the hero as a 4-byte word and not as the C++ pointer in gHeroList. The two are
  // separate variables, so code that changes one must change the other, as the destructor does.
  OstrelVirtualMachine::exportGlobalVariable("@CActor gLocalHero", &gLocalHeroScriptWord, nullptr, nullptr, 4);
  // Without a tweak table the values simply keep the defaults they were defined with. The table is
  // given the variables' addresses, so they must outlive it, which is why they are globals.
  if (gGVars) {
    const char* page = "Character";
    const EUnitDimension none = eUnitDimensionNone;
    gGVars->insertBool(page, "Display AI Node Stage", &sGVarDebugAINodeStage);
    gGVars->insertBool(page, "Allow Physics Collision Damage", &sGVarAllowPhysicsCollisionDamage);
    gGVars->insertBool(page, "Show Animations Info", &sGVarDebugAnimation);
    gGVars->insertBool(page, "Show Animation Channels Info", &sGVarDebugAnimationChannels);
    gGVars->insertBool(page, "Show Animation Name", &sGVarDebugShowAnimationName);
    gGVars->insertFloat("GB AI", "Damage dealt scalar", &sGVarAIDamageDealtScalar, 0.01f, 1.0f, 0.01f, none);
    gGVars->insertPersistentFloat(page, "Slide Min YNormal", &sGVarSurfaceYNormalMinSlide, 0.01f, 1.0f, 0.01f, none);
    gGVars->insertPersistentFloat(page, "Slide Max YNormal", &sGVarSurfaceYNormalMaxSlide, 0.01f, 1.0f, 0.01f, none);
    gGVars->insertPersistentBool(page, "Slide Stop Enable", &sGVarSlideStopEnable);
    gGVars->insertPersistentFloat(page, "Push Scale", &sGVarPushScale, 1.0f, 100.0f, 0.1f, none);
    gGVars->insertPersistentFloat(page, "Push Reduction", &sGVarShovedReduction, 0.0f, 1.0f, 0.01f, none);
    gGVars->insertPersistentBool(page, "Push Enable", &sGVarPushEnable);
    gGVars->insertPersistentBool(page, "Stop Bouncing", &sGVarStopBouncing);
    gGVars->insertPersistentFloat(page, "Stop Bouncing YRange", &sGVarStopBouncingYRange, 0.5f, 2.0f, 0.01f, none);
    gGVars->insertPersistentBool(page, "StandOnChars avoid", &sGVarStandOnCharsEnable);
    gGVars->insertPersistentFloat(page, "StandOnChars factor", &sGVarStandOnCharsHeightFactor, 1.0f, 10.0f, 0.1f,
                                  none);
    gGVars->insertPersistentFloat(page, "Push Off Characters", &sGVar_fPushOffCharacterSpeed, 0.0f, 10.0f, 0.1f,
                                  none);
  }
  insertBaseAIGVars();
  OstrelVirtualMachine::forwardDeclareClass("CDialogDatabaseEntry");
  // The natives are attached last because they are exported by class name, and exportClass above
  // has introduced that name by then.
  initClass_IMPL();
}

void CCharacter::initClass_IMPL() {
  // Each signature decides the layout its proxy reads. For "float startTalking(String dbEntryTag)"
  // the result is at 0, the character at 4 and the tag at 8; for "void stopTalking(bool now)" the
  // character is at 0 and the flag at 4. Adding a result or an argument in the middle shifts
  // everything after it, and the compiler does not check the pair.
  const SOstrelNativeExport natives[] = {
      {"float startTalking(String dbEntryTag)", CCharacter_startTalking_proxy},
      {"void stopTalking(bool now)", CCharacter_stopTalking_proxy},
      {"bool isTalking()", CCharacter_isTalking_proxy},
      {"bool isSpeakingDialog(String dbEntryTag)", CCharacter_isSpeakingDialog_proxy},
      {"float speakingDialogDuration(String dbEntryTag)", CCharacter_speakingDialogDuration_proxy},
      {"void setScriptAnimationControl(bool flag)", CCharacter_setScriptAnimationControl_proxy},
      {"void setAnimation(String animationName, bool useSkelFileExit = false)", CCharacter_setAnimation_proxy},
      {"void setDefaultAnimation()", CCharacter_setDefaultAnimation_proxy},
      {"float getAnimationLength(string animationName)", CCharacter_getAnimationLength_proxy},
      {"void setRimLight(bool flag)", CCharacter_setRimLight_proxy},
      {"void setSimEnable(int flag)", CCharacter_setSimEnable_proxy},
      {"void vWarpCharacter(vector vecPos, float fHeading)", CCharacter_vWarpCharacter_proxy},
      {"void vWarpCharacterToActor(@CActor destActor)", CCharacter_vWarpCharacterToActor_proxy},
      {"bool isDead()", CCharacter_isDead_proxy},
      {"void setDeathEvent((void(@CCharacter)) eventFunction)", CCharacter_setDeathEvent_proxy},
      {"int canSeeActor(@CActor actorToSee)", CCharacter_canSeeActor_proxy},
      {"void faceActor(@CActor actorToFace)", CCharacter_faceActor_proxy},
      {"int isFacing(vector posToCheck, float tolerance)", CCharacter_isFacing_proxy},
      {"bool isPlayingTurnAni()", CCharacter_isPlayingTurnAni_proxy},
      {"void lookAt(@CActor target)", CCharacter_lookAt_proxy},
      {"bool debounce(ELogicalControl button)", CCharacter_debounce_proxy},
      {"bool isPressed(ELogicalControl button)", CCharacter_isPressed_proxy},
      {"bool justReleased(ELogicalControl button)", CCharacter_justReleased_proxy},
      {"bool justPressed(ELogicalControl button)", CCharacter_justPressed_proxy},
      {"void setAIInitEvent((void(@CCharacter)) eventFunction)", CCharacter_setAIInitEvent_proxy},
      {"void setScriptAiControl(bool flag)", CCharacter_setScriptAiControl_proxy},
      {"void beginWalkTo(@SScriptWalkInfo info)", CCharacter_beginWalkTo_proxy},
      {"void queueWalkTo(@SScriptWalkInfo info)", CCharacter_queueWalkTo_proxy},
      {"void setFollowSplineInfo(@SScriptWalkInfo info, bool shouldWalk)", CCharacter_setFollowSplineInfo_proxy},
      {"void setFollowActor(@CActor actor)", CCharacter_setFollowActor_proxy},
      {"void clearFollowActor()", CCharacter_clearFollowActor_proxy},
      {"void setCommandIdle()", CCharacter_setCommandIdle_proxy},
      {"void setCommandGoToPoint(@SScriptWalkInfo info, ECommandPosture posture)",
       CCharacter_setCommandGoToPoint_proxy},
      {"void setCommandFollowActor(@CActor actorToFollow, ECommandPosture posture, float xOffset, float zOffset, "
       "int run, int canAttack, int squad)",
       CCharacter_setCommandFollowActor_proxy},
      {"void clearCommand()", CCharacter_clearCommand_proxy},
      {"void clearAITaskList()", CCharacter_clearAITaskList_proxy},
      {"void setPatrolRoute(string route)", CCharacter_setPatrolRoute_proxy},
      {"void setNewSpawnName(string prefix)", CCharacter_setNewSpawnName_proxy},
      {"@CActor getSyncMasterPtr()", CCharacter_getSyncMasterPtr_proxy},
      {"@CActor getSyncSlavePtr()", CCharacter_getSyncSlavePtr_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CCharacter", natives);
}

void SScriptWalkInfo::initClass() {
  const char* const kClass = "SScriptWalkInfo";
  OstrelVirtualMachine::exportClass(kClass, nullptr, sizeof(SScriptWalkInfo));
  const SOstrelNativeExport natives[] = {
      {"void constructor()", SScriptWalkInfo_constructor_proxy},
      {"void destructor()", SScriptWalkInfo_destructor_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kClass, natives);
  // Offsets are taken from the struct itself, so reordering fields keeps the script's view
  // correct. The type written in each declaration is plain text, however, and must be matched by
  // hand to the C++ field.
  OstrelVirtualMachine::exportMemberVariable(kClass, "vector wDest", offsetof(SScriptWalkInfo, wDest));
  OstrelVirtualMachine::exportMemberVariable(kClass, "vector orient", offsetof(SScriptWalkInfo, orient));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CActor destActor", offsetof(SScriptWalkInfo, destActor));
  OstrelVirtualMachine::exportMemberVariable(kClass, "float atDestTol", offsetof(SScriptWalkInfo, atDestTol));
  OstrelVirtualMachine::exportMemberVariable(kClass, "float runDistTol", offsetof(SScriptWalkInfo, runDistTol));
  OstrelVirtualMachine::exportMemberVariable(kClass, "float facingTolInRadians",
                                             offsetof(SScriptWalkInfo, facingTolInRadians));
  OstrelVirtualMachine::exportMemberVariable(kClass, "(void(@CCharacter,String)) eventFunction",
                                             offsetof(SScriptWalkInfo, eventFunction));
  OstrelVirtualMachine::exportMemberVariable(kClass, "bool cancelScriptControl",
                                             offsetof(SScriptWalkInfo, cancelScriptControl));
}

void CharacterGlobals::initClass() {
  OstrelVirtualMachine::forwardDeclareClass("CCharacter");
  const SOstrelNativeExport natives[] = {
      {"void startSyncingAnimation(@CCharacter master, @CCharacter slave, string animationName)",
       CharacterGlobals_startSyncingAnimation_proxy},
      {"void stopSyncingAnimation(@CCharacter master, @CCharacter slave)", CharacterGlobals_stopSyncingAnimation_proxy},
  };
  // The null class name exports these as free functions, which is why their proxies find no object
  // word in front of the arguments.
  OstrelVirtualMachine::exportNativeFunctions(nullptr, natives);
}

void CharacterTypesGlobals::initClass() {
  const struct {
    const char* szEnum;
    const char* szName;
    int nValue;
  } kValues[] = {
      {"EInventoryItem", "eInventoryInvalid", -1},     {"EInventoryItem", "eInventoryNothing", 0},
      {"EInventoryItem", "eInventoryWeapon_AK47", 1},  {"EInventoryItem", "eInventoryWeapon_Shotty", 2},
      {"EInventoryItem", "eInventoryWeapon_DualColt", 3}, {"EInventoryItem", "eInventoryWeapon_SMG", 4},
      {"EInventoryItem", "eInventoryGrenade_Frag", 5}, {"EInventoryItem", "eInventoryGrenade_Molotov", 6},
      {"EInventoryItem", "eInventoryGrenade_Bait", 7}, {"EInventoryItem", "kMaxInventoryItems", 8},
      {"EPosture", "eProne", 0},                       {"EPosture", "eKneeling", 1},
      {"EPosture", "eStanding", 2},                    {"EPosture", "eInAir", 3},
      {"EPosture", "eHanging", 4},                     {"EPosture", "eWallClimbing", 5},
      {"EPosture", "eLadderClimbing", 6},              {"EPosture", "eSitting", 7},
  };
  // Both enums are introduced before the loop adds values to them by name. The numbers are written
  // out by hand, so they must follow the C++ enums. kMaxInventoryItems is 8, one past the last
  // item at 7, so a new item has to raise it.
  OstrelVirtualMachine::exportEnum("EInventoryItem");
  OstrelVirtualMachine::exportEnum("EPosture");
  for (const auto& value : kValues) OstrelVirtualMachine::exportEnumValue(value.szEnum, value.szName, value.nValue);
}

// ---- Construction and destruction --------------------------------------------------------------

CCharacter::CCharacter()
    : deathEvent("void <actor>_onDeath(@CCharacter character)", 4),
      aiInitEvent("void <actor>_onAIInit(@CCharacter character)", 4),
      m_walkEvent("void <actor>_reachedRallyPoint(@CCharacter character, String destName)", 8),
      m_evReachedRallyPoint("void <actor>_reachedRallyPoint(@CCharacter character, @CPathPoint point)", 8),
      m_evCompletedAttack("void <actor>_completedAttack(@CCharacter character)", 4) {
  // The number after each event signature above is the size of its arguments in bytes: 4 for the
  // character alone, 8 when a second word-sized argument follows.
  m_variantName = "standard";
  for (int32_t& range : m_anAniRange) range = -1;
  // The class's own init: a derived class is not yet built here.
  CCharacter::init();
  // These assignments run after init, so they override anything init stored in the same members.
  // Moving them above the call could change the starting state.
  m_vecExtraVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecShove = CVector(0.0f, 0.0f, 0.0f);
  m_ePhysicsMode = ePhysicsMotor;
  m_bBodyLocked = false;
  m_nOverlayChannel = 0;
  m_fOnPlatformTime = 0.0f;
  m_bOnPlatform = false;
  for (float& timer : m_afNetPositionTimer) timer = 0.0f;
  for (float& timer : m_afNetOrientTimer) timer = 0.0f;
  // No local player yet. The control natives refuse the character until setLocalPlayerIndex
  // supplies an index of 0 or more.
  m_nLocalPlayerIndex = -1;
  m_networkPriority = 50.0f;
  // A unit vector pointing straight up, so the character starts as if on level ground and not with
  // a zero normal that has no direction.
  m_vecFloorNormal = CVector(0.0f, 1.0f, 0.0f);
}

CCharacter::~CCharacter() {
  // Only the character that is the current hero clears these. Another character's destruction must
  // leave the hero alone, while the hero's own must not leave scripts or the list with the address
  // of a destroyed object.
  if (gHeroList[0] == this) {
    gHeroList[0] = nullptr;
    gLocalHeroScriptWord = 0;
  }
  // The view is not owned: it is told to let go of its character and then forgotten, not deleted.
  // The simulations and the lip sync below are owned and deleted here, and each pointer is set to
  // null afterwards so that later teardown steps cannot follow it.
  if (m_poView) {
    m_poView->reset(nullptr);
    m_poView = nullptr;
  }
  delete m_poClothSim;
  m_poClothSim = nullptr;
  delete m_poSoftBodySim;
  m_poSoftBodySim = nullptr;
  // The class's own: the derived parts are gone by now.
  CCharacter::killBodyAndGeom();
  releaseSounds();
  delete m_poLipSync;
  m_poLipSync = nullptr;
  m_poAiController = nullptr;
}

// ---- Small operations --------------------------------------------------------------------------

// The network layer never creates an entity in this game.
void CCharacter::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {}
int CCharacter::getLocalPlayerIndex() const { return m_nLocalPlayerIndex; }
void CCharacter::setLocalPlayerIndex(int index) { m_nLocalPlayerIndex = index; }

// ---- Collision to damage -----------------------------------------------------------------------

int CCharacter::convertCollisionToDamage(int count, SCollisionNotify* notifications) {
  // Closing speeds up to this many feet per second never hurt.
  const float kHarmlessClosingSpeed = 10.0f;
  // Adds up the harmful contacts into one damage record and returns 1 if getHurt accepted it,
  // otherwise 0; it is not a count of contacts. Disabled damage, an empty list and contacts that
  // are all too gentle return 0 without calling getHurt.
  if (!sGVarAllowPhysicsCollisionDamage || count <= 0 || !notifications) return 0;
  // Static: the damage filter event hands the record's address to scripts as a 32-bit
  // word, which a stack address cannot be. Nothing below collides again while it is used.
  static SDamageInfo damage;
  // Because the record is static it still holds the previous collision, so it is cleared on each
  // call. The strength must start at exactly 0, as the loop adds to it.
  damage.reset();
  damage.strength = 0.0f;
  damage.collisionNotify.reset();
  dxBody* body = getODEBody(nullptr);
  float invSelf = 0.0f;
  // Without a physics body the character counts as a point mass, so one inverse mass serves all
  // contacts. With a body the value depends on where the contact lies and is worked out inside the
  // loop. A mass of 0 or less gives an inverse of 0, which acts as immovable.
  if (!body) {
    const float mass = getMass();
    invSelf = mass > 0.0f ? 1.0f / mass : 0.0f;
  }
  int counted = 0;
  CVector pointSum(0.0f, 0.0f, 0.0f);
  CVector normalSum(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; ++i) {
    const SCollisionNotify& n = notifications[i];
    if (!n.m_nFlags[SCollisionNotify::kFlagQueue]) continue;
    if (body) invSelf = computeInvEffectiveMass(body, n.m_result);
    const float invSum = invSelf + n.m_fInvEffectiveMass;
    // A sum of 0 means neither side can be moved, and it would be a division by zero below.
    // Written as a negated comparison, the test also drops a sum that is not a number.
    if (!(invSum > 0.0f)) continue;
    const CVector& point = n.m_result.m_vecPoint;
    const CVector& normal = n.m_result.m_vecNormal;
    const CVector v = n.m_vecPointVelocity - getPointVelocity(point);
    const bool bNoNormal = normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f;
    // The velocity is that of the other side relative to this character. With a normal of (0, 1,
    // 0) and a relative velocity of (0, -30, 0) the dot product is -30, so the closing speed is
    // 30. Sides moving apart give a negative speed and are dropped below. Without a normal there
    // is no direction to project on, so the full speed counts.
    const float closing = bNoNormal ? v.length() : -(v * normal);
    const float excess = closing - kHarmlessClosingSpeed;
    if (!(excess > 0.0f)) continue;
    // The first harmful contact supplies the rest of the record, such as its flags; its point and
    // normal are replaced by combined values after the loop.
    if (counted == 0) damage.collisionNotify = n;
    pointSum += point;
    normalSum += normal;
    // Dividing by the summed inverse masses makes heavier pairs hurt more. A closing speed of 30
    // has an excess of 20; with an own inverse mass of 0.25 against an immovable object this adds
    // 20 / 0.25 = 80, while against an object that also has 0.25 it adds 20 / 0.5 = 40.
    damage.strength += excess / invSum;
    ++counted;
  }
  // A positive strength means at least one contact was counted, so the division by counted below
  // cannot be by zero.
  if (!(damage.strength > 0.0f)) return 0;
  const CVector mean = pointSum * (1.0f / static_cast<float>(counted));
  SCollisionNotify& notify = damage.collisionNotify;
  notify.m_result.m_vecPoint = mean;
  const float normalLength = normalSum.length();
  // Opposite normals can cancel, as (1, 0, 0) and (-1, 0, 0) do when the character is squeezed
  // from both sides. The sum then has no direction, and a zero normal is passed on instead of
  // dividing by its zero length.
  notify.m_result.m_vecNormal = normalLength > 0.0f ? normalSum * (1.0f / normalLength) : CVector(0.0f, 0.0f, 0.0f);
  // The copied contact had its queue flag set, since only such contacts are counted. The merged
  // record is a summary and no longer a contact to be handled, so it carries neither flag.
  notify.m_nFlags[SCollisionNotify::kFlagQueue] = 0;
  notify.m_nFlags[SCollisionNotify::kFlagResponse] = 0;
  damage.damageType = eDamageGeneric;
  damage.wSourceOfDamage = mean;
  return getHurt(damage) ? 1 : 0;
}

