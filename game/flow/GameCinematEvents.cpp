/*
 * Implements three kinds of cinematic event: one plays an animation on a character, one starts a
 * line of dialogue with its subtitle, and one points a character's look-at at an actor. Each event
 * reaches its character through an actor handle cast to CCharacter, starts its effect in execute
 * and reports the end from process, once m_localTime plus the step reaches the event's end time.
 * The animation event depends on setup having run first, since execute works from the numbers
 * setup finds for the stored names. The look-at event changes state on the character, so it saves
 * the old switch in execute and puts it back at the end or on a skip.
 */
#include "game/flow/GameCinematEvents.h"

#include "anim/AnimationVarContext.h"
#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/cinematics/Cinemat.h"
#include "game/actors/Character.h"
#include "game/ui/hud/OverlayGlobals.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

// The type entry is a function-local static, so it is built on first use. The parent's
// registryEntry() is called as a constructor argument, so the base entry exists before the derived
// one, whatever order the source files' statics start in.
#define GAME_CINEMAT_EVENT_CLASS_TYPE(Class)                                                                   \
  int Class::fileVersion = 1;                                                                                  \
  CEntityClassType& Class::registryEntry() {                                                                   \
    static CEntityClassType type(#Class, &Class::create, &fileVersion, 1, &CCinematEventBase::registryEntry(), \
                                 sizeof(Class), nullptr);                                                      \
    return type;                                                                                               \
  }                                                                                                            \
  CEntityClassType* Class::getClassType() const { return &registryEntry(); }

GAME_CINEMAT_EVENT_CLASS_TYPE(CCinematEventAnimation)
GAME_CINEMAT_EVENT_CLASS_TYPE(CCinematEventDialog)
GAME_CINEMAT_EVENT_CLASS_TYPE(CCinematEventLookat)

#undef GAME_CINEMAT_EVENT_CLASS_TYPE

namespace {

// The play modes an animation request carries in its follow-on word.
const int kCinematPlayModeChannel0 = -1;
// Plain playback on a channel other than 0 sends this instead of -1.
const int kCinematPlayModeOtherChannel = 0;
// Goes with an explicit m_speed: the stored one for playback type 1, a computed one for type 2.
const int kCinematPlayModeScaled = -3;

typedef CEntityProperty CinematProperty;

// The offset must be that of a CEntityHandle<CActor> member, because the property's size is fixed
// to that type here.
void addCinematHandle(CEntityClassType& type, const char* label, const char* tag, uintptr_t offset) {
  type.add(CinematProperty::kTypeHActor, label, tag, offset, true, sizeof(CEntityHandle<CActor>));
}

}  // namespace

// ---- The animation event -----------------------------------------------------------------

CCinematEventAnimation::CCinematEventAnimation() {
  // With an empty animation name setup skips the lookup, so animationNumber stays -1 and execute
  // plays nothing.
  animationName[0] = '\0';
  channelName[0] = '\0';
}

void CCinematEventAnimation::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only when registerClass returns true; the script export after the
  // block runs on every call.
  if (type.registerClass(registry)) {
    addCinematHandle(type, "character", "actor", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, actor));
    type.add(P::kTypeInt, "leftEvent", "leftEventIndex", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, leftEventIndex),
             true, 4);
    type.add(P::kTypeInt, "rightEvent", "rightEventIndex",
             ENTITY_MEMBER_OFFSET(CCinematEventAnimation, rightEventIndex), true, 4);
    // The name is what counts: setup overwrites this number from animationName, and channelNumber
    // from channelName in the same way.
    type.add(P::kTypeInt, "animation", "animationNumber", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, animationNumber),
             true, 4)
        ->setFlag(P::kFlagNotWritten, true);
    type.add(P::kTypeCString, "animationName", "animationName",
             ENTITY_MEMBER_OFFSET(CCinematEventAnimation, animationName), true, kNameSize);
    type.add(P::kTypeInt, "channel", "channelNumber", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, channelNumber), true,
             4)
        ->setFlag(P::kFlagNotWritten, true);
    type.add(P::kTypeCString, "channelName", "channelName", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, channelName),
             true, kNameSize);
    type.add(P::kTypeFloat, "Entry Tween Time", "tweenTime", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, tweenTime),
             true, 4);
    type.add(P::kTypeFloat, "Exit Tween Time", "exitTweenTime",
             ENTITY_MEMBER_OFFSET(CCinematEventAnimation, exitTweenTime), true, 4);
    type.add(P::kTypeFloat, "Entry Frame", "entryFrame", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, entryFrame), true,
             4);
    type.add(P::kTypeFloat, "Weight", "targetBlendPct", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, targetBlendPct),
             true, 4);
    type.add(P::kTypeInt, "Playback Control", "playbackType",
             ENTITY_MEMBER_OFFSET(CCinematEventAnimation, playbackType), true, 4);
    type.add(P::kTypeFloat, "Speed", "animationScale2", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, animationScale2),
             true, 4)
        ->setFlag(P::kFlagNotWritten, true);
    type.add(P::kTypeFloat, "Count", "animationScale3", ENTITY_MEMBER_OFFSET(CCinematEventAnimation, animationScale3),
             true, 4)
        ->setFlag(P::kFlagNotWritten, true);
  }
  OstrelVirtualMachine::exportClass("CCinematEventAnimation", "CCinematEventBase", -1);
}

CCharacter* CCinematEventAnimation::character() const { return dynamic_cast<CCharacter*>(actor.ptr()); }

// Turns the stored names and indices into numbers and pointers for execute and process. It fails
// only for a character without a skeleton; with no character at all it succeeds and leaves
// animationNumber at -1.
bool CCinematEventAnimation::setup(CCinemat* cinemat, int index) {
  CCharacter* who = character();
  CDeformableModelInstance* model = who ? who->getDFMInstancePtr() : nullptr;
  CSkeleton* skeleton = model ? model->getSkeletonPtr() : nullptr;
  if (who && !skeleton) return false;
  animationNumber = -1;
  if (who && animationName[0]) animationNumber = skeleton->findAnimationByName(animationName, nullptr);
  // Channel 0 is also the fallback when no channel's name matches. The comparison ignores case and
  // the first match wins.
  channelNumber = 0;
  for (int i = 0; who && i < model->getChannelCount(); ++i)
    if (__qev_stricmp(model->getChannel(i).m_name, channelName) == 0) {
      channelNumber = i;
      break;
    }
  // Cleared first so that a repeated setup keeps no old neighbour: an index out of range, or an
  // event of another kind, leaves null.
  m_poLeftEvent = m_poRightEvent = nullptr;
  // Only events of the same cinematic, and of this kind, can hand over a tween.
  if (cinemat && leftEventIndex >= 0 && leftEventIndex < cinemat->getEventCount())
    m_poLeftEvent = dynamic_cast<CCinematEventAnimation*>(cinemat->getEvent(leftEventIndex));
  if (cinemat && rightEventIndex >= 0 && rightEventIndex < cinemat->getEventCount())
    m_poRightEvent = dynamic_cast<CCinematEventAnimation*>(cinemat->getEvent(rightEventIndex));
  return true;
}

// Speed at which count plays of the animation fill the duration. A clip of n frames spans n - 1
// intervals, hence frameCount - 1. For example, 31 frames at 30 fps last 1 s; 2 plays in 4 s allow
// 2 s each, so the result is 1 / (2 / 1) = 0.5.
float CCinematEventAnimation::speedForCount(float duration, float count, int frameCount, float fps) {
  const float length = static_cast<float>(frameCount - 1) / fps;
  return 1.0f / ((duration / count) / length);
}

int CCinematEventAnimation::execute() {
  CCharacter* who = character();
  // Nothing to play does not end the event: it still runs until process sees its time is up.
  if (animationNumber < 0 || !who) return eRunning;
  // Channel 0 is also recorded on the character as its script animation, before the request is
  // made; other channels leave those fields alone.
  if (channelNumber == 0) {
    who->m_nScriptAnimation = animationNumber;
    who->m_bScriptAnimUseSkelExit = false;
  }
  CAnimInfo request;
  request.m_animation = animationNumber;
  request.m_entryFrame = entryFrame;
  request.m_tweenTime = tweenTime;
  request.m_weight = targetBlendPct;
  request.m_channel = channelNumber;
  switch (playbackType) {
    case 0:
      request.m_nextAnimation = channelNumber == 0 ? kCinematPlayModeChannel0 : kCinematPlayModeOtherChannel;
      break;
    case 1:
      request.m_nextAnimation = kCinematPlayModeScaled;
      request.m_speed = animationScale2;
      break;
    // The speed comes from the event's duration and the wanted count. When the animation cannot be
    // found, m_speed keeps the value CAnimInfo gave it.
    case 2: {
      request.m_nextAnimation = kCinematPlayModeScaled;
      CDeformableModelInstance* model = who->getDFMInstancePtr();
      CSkeleton* skeleton = model ? model->getSkeletonPtr() : nullptr;
      const CSkeletalAnimation* animation = skeleton ? skeleton->getAnimation(animationNumber) : nullptr;
      if (animation)
        request.m_speed = speedForCount(duration, animationScale3, animation->getFrameCount(),
                                        animation->getFPS(CAnimationVarContext(), skeleton));
      break;
    }
    default:
      break;
  }
  who->setAnimation(request);
  return eRunning;
}

int CCinematEventAnimation::process(float step) {
  // A following animation event's entry tween replaces this event's own exit tween, so this one
  // ends early enough for the blend. With a duration of 5 s and a following tween of 0.5 s, it is
  // done at 4.5 s.
  const float exitTween = m_poRightEvent ? m_poRightEvent->tweenTime : exitTweenTime;
  if (m_localTime + step < duration - exitTween) return eRunning;
  CCharacter* who = character();
  // Only a channel other than 0 with no follower is sent to animation 0 over the exit tween. With
  // a follower, the channel is left as it is for that event to take over.
  if (who && channelNumber != 0 && !m_poRightEvent) who->setAnimation(0, 0.0f, exitTweenTime, channelNumber);
  return eDone;
}

// ---- The dialogue event ------------------------------------------------------------------

CCinematEventDialog::CCinematEventDialog() { dialogString[0] = '\0'; }

void CCinematEventDialog::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    addCinematHandle(type, "actor", "actor", ENTITY_MEMBER_OFFSET(CCinematEventDialog, actor));
    type.add(P::kTypeBool, "Disable Chat Animation", "disableChatAnimation",
             ENTITY_MEMBER_OFFSET(CCinematEventDialog, disableChatAnimation), true, 1);
    type.add(P::kTypeCString, "Dialog String", "dialogString", ENTITY_MEMBER_OFFSET(CCinematEventDialog, dialogString),
             true, kTagSize);
    type.add(P::kTypeInt, "Subtitle Icon", "m_eSubtitleIcon",
             ENTITY_MEMBER_OFFSET(CCinematEventDialog, m_eSubtitleIcon), true, 4);
    type.add(P::kTypeBool, "Subtitled Always", "m_bSubtitledAlways",
             ENTITY_MEMBER_OFFSET(CCinematEventDialog, m_bSubtitledAlways), true, 1);
    type.add(P::kTypeBool, "Clear subtitles", "m_bClearCurrentSubtitles",
             ENTITY_MEMBER_OFFSET(CCinematEventDialog, m_bClearCurrentSubtitles), true, 1);
  }
  OstrelVirtualMachine::exportClass("CCinematEventDialog", "CCinematEventBase", -1);
}

int CCinematEventDialog::execute() {
  const CDialogDatabaseEntry* entry = OstrelVirtualMachine::findDialogEntryByTag(dialogString);
  // An unknown tag shows and says nothing, yet the event still lasts its full duration.
  if (!entry) return eRunning;
  // Must come before the new subtitle is added, or the clear would apply to that one too.
  if (m_bClearCurrentSubtitles) clearSubtitles();
  addSubtitleWithAudio(m_eSubtitleIcon, entry, actor.ptr(), m_bSubtitledAlways, 0.0f, 0);
  return eRunning;
}

// The end depends on the event's duration alone, not on whether the character is still talking.
int CCinematEventDialog::process(float step) { return m_localTime + step >= duration ? eDone : eRunning; }

// Cuts the speech short on a skip, but only if the character is talking at that moment.
void CCinematEventDialog::onSkip() {
  CCharacter* who = dynamic_cast<CCharacter*>(actor.ptr());
  if (who && who->isTalking()) who->shutUp(false);
}

// ---- The look-at event -------------------------------------------------------------------

void CCinematEventLookat::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    addCinematHandle(type, "Character", "me", ENTITY_MEMBER_OFFSET(CCinematEventLookat, me));
    addCinematHandle(type, "Look at Actor", "actor", ENTITY_MEMBER_OFFSET(CCinematEventLookat, actor));
    type.add(CinematProperty::kTypeBool, "Disable Lookat", "disableLookAt",
             ENTITY_MEMBER_OFFSET(CCinematEventLookat, disableLookAt), true, 1);
  }
  OstrelVirtualMachine::exportClass("CCinematEventLookat", "CCinematEventBase", -1);
}

int CCinematEventLookat::execute() {
  CCharacter* who = dynamic_cast<CCharacter*>(me.ptr());
  // Without a character there is nothing to hold or restore, so the event ends at once.
  if (!who) return eDone;
  // Saved before the next line overwrites it; restore depends on this value.
  m_nPreviousLookAtSwitch = who->m_nLookAtDisabled;
  who->m_nLookAtDisabled = disableLookAt ? 1 : 0;
  // With no target actor the switch is still applied, and the character's current look-at target
  // stays.
  if (CActor* target = actor.ptr()) who->lookAt(target);
  return eRunning;
}

void CCinematEventLookat::restore() {
  CCharacter* who = dynamic_cast<CCharacter*>(me.ptr());
  if (!who) return;
  // The target is cleared only while it is still this event's actor, so one set by something else
  // in the meantime survives. The switch below is put back in either case.
  if (who->getLookAtTarget() == actor.ptr()) who->lookAt(nullptr);
  who->m_nLookAtDisabled = m_nPreviousLookAtSwitch;
}

int CCinematEventLookat::process(float step) {
  if (m_localTime + step < duration) return eRunning;
  restore();
  return eDone;
}

void CCinematEventLookat::onSkip() {
  // At time 0 nothing is undone, because the saved switch is meaningful only after execute has
  // stored it.
  if (m_localTime > 0.0f) restore();
}

// ---- Registration ------------------------------------------------------------------------

void initCinematClasses() {
  // The base classes go first: the three events here name CCinematEventBase as their parent, both
  // in their type entries and in their script exports.
  initCinematBaseClasses();
  CEntityClassTypeRegistry* registry = gCinematEventRegistry;
  CCinematEventDialog::initClass(registry);
  CCinematEventAnimation::initClass(registry);
  CCinematEventLookat::initClass(registry);
  CCinematMaxMaya::initClass(registry);
}
