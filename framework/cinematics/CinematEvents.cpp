/*
 * Turns cinematic events into effects on the game: script calls, sounds, screen fades, camera
 * paths, depth of field, particle effects and streaming cinematics. Level texts fill the
 * registered properties, setup resolves or caches what some kinds name, and execute relies on
 * that, so setup has to come first. Fade, camera path, depth of field and particle events stay
 * running and end on the step where m_localTime plus step reaches the duration; the others are
 * done as soon as they start. No kind here holds the clock. Fade, camera and depth of field write
 * global state, which their onSkip puts back or releases.
 */
#include "framework/cinematics/CinematEvents.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "effects/Lumivex.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "game/actors/Actor.h"
#include "actors/CameraPathActor.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "render/ParticleFx.h"
#include "render/PostProcessFx.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>

namespace {

typedef CEntityProperty CinematEventProperty;

// Registers an event kind whose only properties are the base's, and exports it.
void registerPlainCinematEventKind(CEntityClassType& type, CEntityClassTypeRegistry* registry, int size) {
  // The result of registerClass is not needed because no properties follow it.
  type.registerClass(registry);
  OstrelVirtualMachine::exportClass(type.getName(), type.getParent()->getName(), size);
}

}  // namespace

// The class types: file version 1, latest 1, no network class type.
#define CINEMAT_EVENT_CLASS_TYPE(Class, factory, Parent)                                                   \
  int Class::fileVersion = 1;                                                                              \
  CEntityClassType& Class::registryEntry() {                                                               \
    static CEntityClassType type(#Class, factory, &fileVersion, 1, &Parent::registryEntry(), sizeof(Class), \
                                 nullptr);                                                                 \
    return type;                                                                                           \
  }                                                                                                        \
  CEntityClassType* Class::getClassType() const { return &registryEntry(); }

// The macro turns the C++ class name into the registered name, so renaming a class also changes
// the name that level texts must use. CCinematEventSound passes no factory, since it serves only
// as a common parent type.
CINEMAT_EVENT_CLASS_TYPE(CCinematEventScript, &CCinematEventScript::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventSound, nullptr, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventPlaySound, &CCinematEventPlaySound::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventFade, &CCinematEventFade::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventCameraPath, &CCinematEventCameraPath::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventDOF, &CCinematEventDOF::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematEventLumivexEffect, &CCinematEventLumivexEffect::create, CCinematEventBase)
CINEMAT_EVENT_CLASS_TYPE(CCinematMaxMaya, &CCinematMaxMaya::create, CCinematEventBase)

#undef CINEMAT_EVENT_CLASS_TYPE

// ---- The script event --------------------------------------------------------------------------

CCinematEventScript::CCinematEventScript() : command("void <actor>_cinematEvent()", 0) {}

void CCinematEventScript::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry))
    type.add(CEntityProperty::kTypeEventCommand, "Event", "command", ENTITY_MEMBER_OFFSET(CCinematEventScript, command),
             true, 20);
  OstrelVirtualMachine::exportClass("CCinematEventScript", "CCinematEventBase", sizeof(CCinematEventScript));
}

int CCinematEventScript::execute() {
  // What the function does is the level script's business; its failure is reported by
  // the call itself.
  command.call(nullptr, 0, nullptr);
  // Done within the call, so the event never joins the running list, and it keeps the base's empty
  // onSkip: a skip does not undo what the script function did.
  return eDone;
}

void CCinematEventSound::initClass(CEntityClassTypeRegistry* registry) {
  registerPlainCinematEventKind(registryEntry(), registry, -1);
}

// ---- Sound ----------------------------------------------------------------------------------------

void CCinematEventPlaySound::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematEventProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "Sound File", "soundFileName", ENTITY_MEMBER_OFFSET(CCinematEventPlaySound, soundFileName),
             true, 4);
    type.add(P::kTypeHActor, "Attach to Actor", "actor", ENTITY_MEMBER_OFFSET(CCinematEventPlaySound, actor), true, 4);
  }
  OstrelVirtualMachine::exportClass("CCinematEventPlaySound", "CCinematEventBase", sizeof(CCinematEventPlaySound));
}

CCinematEventPlaySound::~CCinematEventPlaySound() {
  m_sound.release();
  actor = CEntityHandle<CActor>();
  soundFileName.empty();
}

bool CCinematEventPlaySound::setup(CCinemat* cinemat, int index) {
  // The outcome of the caching is not checked, so a sound that cannot be found never fails the
  // cinematic; execute tests m_sound instead.
  if (!soundFileName.isEmpty()) m_sound.cache(soundFileName, true);
  return true;
}

int CCinematEventPlaySound::execute() {
  if (!m_sound) return eDone;
  CActor* owner = actor.ptr();
  if (owner) {
    // The flag is read at start time, not in setup, so the position follows whether a cinematic
    // controls the actor at that moment.
    bool bControlled = (owner->getActorFlags() & CActorBase::kFlagCinematControl) != 0;
    const CVector& at = bControlled ? owner->getBoundsCenter() : owner->getWorldPosition();
    // The instance is kept only so that onSkip can stop it after the event has left the timeline.
    // Another execute overwrites it, so a skip then acts on the latest start.
    m_soundInstance = m_sound.start(at, owner);
  } else {
    m_soundInstance = m_sound.start(nullptr, nullptr, 0, false, 0.0f);
  }
  return eDone;
}

void CCinematEventPlaySound::onSkip() { m_soundInstance.stop(false, false); }

// ---- Fade -----------------------------------------------------------------------------------------

void CCinematEventFade::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematEventProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeInt, "Fade Type", "fadeType", ENTITY_MEMBER_OFFSET(CCinematEventFade, fadeType), true, 4);
    type.add(P::kTypeUnsigned, "Fade Color", "fadeColor", ENTITY_MEMBER_OFFSET(CCinematEventFade, fadeColor), true, 4);
  }
  OstrelVirtualMachine::exportClass("CCinematEventFade", "CCinematEventBase", sizeof(CCinematEventFade));
}

int CCinematEventFade::execute() {
  // The top byte is alpha: the text's alpha is dropped, then the same colour is used once clear
  // and once opaque. A fadeColor of 0x80FF0000 gives color 0x00FF0000 and covered 0xFFFF0000; type
  // 0 goes from covered to color, any other type from color to covered.
  const uint32_t color = fadeColor & 0x00FFFFFFu;
  const uint32_t covered = color | 0xFF000000u;
  gGame.m_nFadeColor = fadeType == 0 ? covered : color;
  gGame.m_nFadeTargetColor = fadeType == 0 ? color : covered;
  gGame.m_fFadeTime = duration;
  // Runs the fade once in the starting frame, after all three fade values are set, instead of
  // leaving the first update to the next process.
  gGame.processScreenFade();
  return eRunning;
}

int CCinematEventFade::process(float step) {
  // The step that reaches the end returns without touching the fade, which leaves the screen as
  // the fade left it. With a duration of 2, a local time of 1.5 and a step of 0.5 the event is
  // done. A duration of 0 ends on the first process call.
  if (m_localTime + step >= duration) return eDone;
  gGame.processScreenFade();
  return eRunning;
}

void CCinematEventFade::onSkip() { gGame.resetScreenFade(); }

// ---- Camera path ----------------------------------------------------------------------------------

void CCinematEventCameraPath::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematEventProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeHActor, "Camera Path", "actor", ENTITY_MEMBER_OFFSET(CCinematEventCameraPath, actor), true, 4);
    type.add(P::kTypeBool, "Cinemat Keeps Camera", "cinematKeepsCamera",
             ENTITY_MEMBER_OFFSET(CCinematEventCameraPath, cinematKeepsCamera), true, 1);
    type.add(P::kTypeFloat, "Transition In", "transitionIn", ENTITY_MEMBER_OFFSET(CCinematEventCameraPath, transitionIn),
             true, 4);
    type.add(P::kTypeFloat, "Transition Out", "transitionOut",
             ENTITY_MEMBER_OFFSET(CCinematEventCameraPath, transitionOut), true, 4);
  }
  OstrelVirtualMachine::exportClass("CCinematEventCameraPath", "CCinematEventBase", sizeof(CCinematEventCameraPath));
}

bool CCinematEventCameraPath::setup(CCinemat* cinemat, int index) {
  // The class types' own name hash: the general string hash is another function.
  static const int kCameraPathHash = CEntityClassTypeRegistry::computeHash("CCameraPathActor");
  // The handle is resolved once and the checked result kept as a plain pointer. Because the cast
  // tests for the camera path class, execute can downcast m_poPath without a test of its own; a
  // handle to another kind of actor ends up as null there.
  m_poPath = static_cast<CActor*>(CEntity::cast(actor.ptr(), kCameraPathHash));
  return true;
}

int CCinematEventCameraPath::execute() {
  CCameraPathActor* path = static_cast<CCameraPathActor*>(m_poPath);
  if (!path) return eDone;
  // Without a main view the event still runs for its full duration, but moves no camera.
  if (gMainView) gMainView->setCinematCamPathActor(path, transitionIn, 0.0f, 1.0f, false);
  return eRunning;
}

int CCinematEventCameraPath::process(float step) {
  // The camera is released only on the step that reaches the duration. When cinematKeepsCamera is
  // set, the event ends and the camera stays on the path for whatever comes next.
  if (m_localTime + step < duration) return eRunning;
  if (!cinematKeepsCamera) leavePath();
  return eDone;
}

void CCinematEventCameraPath::onSkip() {
  // A positive local time is taken as the sign that the event has started. Without this test,
  // skipping a cinematic would take the camera off its path on behalf of events the clock had not
  // reached. cinematKeepsCamera is deliberately not consulted.
  if (m_localTime > 0.0f) leavePath();
}

void CCinematEventCameraPath::leavePath() {
  if (gMainView) gMainView->setCinematCamNone(-1.0f, transitionOut);
}

// ---- Depth of field --------------------------------------------------------------------------------

CCinematEventDOF::CCinematEventDOF() : m_bSavedEnable(CPostProcessFx::enableDOF) {
  m_afSavedPlanes[0] = CPostProcessFx::dofPlanes.nearStartDepth;
  m_afSavedPlanes[1] = CPostProcessFx::dofPlanes.nearEndDepth;
  m_afSavedPlanes[2] = CPostProcessFx::dofPlanes.farStartDepth;
  m_afSavedPlanes[3] = CPostProcessFx::dofPlanes.farEndDepth;
}

void CCinematEventDOF::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematEventProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    // The begin and end planes share the same labels, so only the tag and the offset tell them
    // apart; each tag must stay unique.
    const struct {
      const char* label;
      const char* tag;
      uintptr_t offset;
    } planes[] = {
        {"Near Start Depth", "nearStartDepthBegin", ENTITY_MEMBER_OFFSET(CCinematEventDOF, nearStartDepthBegin)},
        {"Near End Depth", "nearEndDepthBegin", ENTITY_MEMBER_OFFSET(CCinematEventDOF, nearEndDepthBegin)},
        {"Far Start Depth", "farStartDepthBegin", ENTITY_MEMBER_OFFSET(CCinematEventDOF, farStartDepthBegin)},
        {"Far End Depth", "farEndDepthBegin", ENTITY_MEMBER_OFFSET(CCinematEventDOF, farEndDepthBegin)},
        {"Near Start Depth", "nearStartDepthEnd", ENTITY_MEMBER_OFFSET(CCinematEventDOF, nearStartDepthEnd)},
        {"Near End Depth", "nearEndDepthEnd", ENTITY_MEMBER_OFFSET(CCinematEventDOF, nearEndDepthEnd)},
        {"Far Start Depth", "farStartDepthEnd", ENTITY_MEMBER_OFFSET(CCinematEventDOF, farStartDepthEnd)},
        {"Far End Depth", "farEndDepthEnd", ENTITY_MEMBER_OFFSET(CCinematEventDOF, farEndDepthEnd)},
    };
    for (const auto& plane : planes) type.add(P::kTypeFloat, plane.label, plane.tag, plane.offset, true, 4);
  }
  OstrelVirtualMachine::exportClass("CCinematEventDOF", "CCinematEventBase", sizeof(CCinematEventDOF));
}

void CCinematEventDOF::restoreSaved() {
  CPostProcessFx::enableDOF = m_bSavedEnable;
  CPostProcessFx::dofPlanes = {m_afSavedPlanes[0], m_afSavedPlanes[1], m_afSavedPlanes[2], m_afSavedPlanes[3]};
}

int CCinematEventDOF::execute() {
  // The settings are saved again at every start, replacing those taken in the constructor, so that
  // what comes back is what was in force just before this event. The saving has to precede the
  // writes below, or the event would restore its own planes.
  m_bSavedEnable = CPostProcessFx::enableDOF;
  m_afSavedPlanes[0] = CPostProcessFx::dofPlanes.nearStartDepth;
  m_afSavedPlanes[1] = CPostProcessFx::dofPlanes.nearEndDepth;
  m_afSavedPlanes[2] = CPostProcessFx::dofPlanes.farStartDepth;
  m_afSavedPlanes[3] = CPostProcessFx::dofPlanes.farEndDepth;
  CPostProcessFx::enableDOF = true;
  CPostProcessFx::dofPlanes = {nearStartDepthBegin, nearEndDepthBegin, farStartDepthBegin, farEndDepthBegin};
  return eRunning;
}

int CCinematEventDOF::process(float step) {
  // This test comes before the division below, so a duration of 0 ends the event here and is never
  // divided by.
  if (m_localTime + step >= duration) {
    restoreSaved();
    return eDone;
  }
  // The weight uses the time before this step, so the first blend starts at or near the begin
  // planes and f stays below 1. With a duration of 4 and a local time of 1, f is 0.25 and g is
  // 0.75: a near start depth going from 10 to 20 is set to 12.5.
  const float f = m_localTime / duration;
  const float g = 1.0f - f;
  CPostProcessFx::dofPlanes = {g * nearStartDepthBegin + f * nearStartDepthEnd, g * nearEndDepthBegin + f * nearEndDepthEnd,
                               g * farStartDepthBegin + f * farStartDepthEnd, g * farEndDepthBegin + f * farEndDepthEnd};
  return eRunning;
}

void CCinematEventDOF::onSkip() { restoreSaved(); }

// ---- Particle effect ------------------------------------------------------------------------------

void CCinematEventLumivexEffect::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematEventProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "VFX File", "effectFileName", ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, effectFileName),
             true, 4);
    type.add(P::kTypeBool, "Fire and Forget", "bFireAndForget",
             ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, bFireAndForget), true, 1);
    type.add(P::kTypeHActor, "Actor", "hActor", ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, hActor), true, 4);
    // The number is flagged as not written; startEffect finds the bone through boneName, and the
    // tag likewise through tagName.
    type.add(P::kTypeInt, "Bone", "boneNumber", ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, boneNumber), true, 4)
        ->setFlag(P::kFlagNotWritten, true);
    type.add(P::kTypeCString, "boneName", "boneName", ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, boneName), true,
             kNameFieldSize);
    type.add(P::kTypeInt, "Tag", "tagNumber", ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, tagNumber), true, 4)
        ->setFlag(P::kFlagNotWritten, true);
    type.add(P::kTypeCString, "tagName", "tagName", ENTITY_MEMBER_OFFSET(CCinematEventLumivexEffect, tagName), true,
             kNameFieldSize);
  }
  OstrelVirtualMachine::exportClass("CCinematEventLumivexEffect", "CCinematEventBase",
                                    sizeof(CCinematEventLumivexEffect));
}

CCinematEventLumivexEffect::~CCinematEventLumivexEffect() {
  hActor = CEntityHandle<CActor>();
  effectFileName.empty();
}

bool CCinematEventLumivexEffect::setup(CCinemat* cinemat, int index) {
  if (effectFileName.isEmpty()) return true;
  DynamicString error;
  CStrList warnings;
  // The error and the warnings stay local and the result is judged by the lookup that follows. A
  // missing effect does not fail the cinematic; the event just keeps the duration from the text.
  gFx.cacheEffect(effectFileName, error, warnings);
  const CEffect* definition = gLumivex.getEffect(effectFileName);
  if (!definition) return true;
  // One skeletal emitter among the modules is enough to make startEffect attach the whole effect
  // to the model, ahead of any bone or tag.
  for (int i = 0; i < definition->m_moduleCount; ++i)
    if (definition->m_modules[i]->getType() == kLumivexModuleSkeletalEmitter)
      m_bSkeletalEmitter = true;
  // The text's duration survives only when the definition has none: with 5 in the text, a
  // definition of 3 gives 3, and a definition of 0 leaves 5.
  if (definition->m_duration > 0.0f) duration = definition->m_duration;
  return true;
}

int CCinematEventLumivexEffect::execute() {
  startEffect();
  // Running is returned even when no effect was started; process then finds a handle of 0 and ends
  // the event on its first step.
  return eRunning;
}

void CCinematEventLumivexEffect::startEffect() {
  if (effectFileName.isEmpty()) return;
  // The handle is stored before any placement, so process and onSkip can end the effect whichever
  // of the returns below is taken.
  m_hEffect = static_cast<int>(gFx.startEffect(effectFileName, 0, true));
  const LumivexHandle handle = static_cast<LumivexHandle>(m_hEffect);
  CActor* actor = hActor.ptr();
  // With no actor, the effect stays where the effect manager started it.
  if (!actor) return;
  const CVector& position = actor->getWorldPosition();
  const CMatrix& orientation = actor->getOrientationMatrix();
  CDeformableModelInstance* model = actor->getDFMInstancePtr();
  // Stays null unless the actor has a model instance whose model exists and has a skeleton, and a
  // bone name is then passed over.
  CSkeleton* skeleton = model && model->getModelPtr() && model->getModelPtr()->hasSkeleton() ? model->getSkeletonPtr() : nullptr;
  // Placement is chosen in a fixed order: skeletal emitter, bone, tag, then the actor itself. A
  // bone name on an actor without a skeleton falls through to the tag, and without a tag name to
  // the actor.
  if (m_bSkeletalEmitter) {
    gLumivex.attachEffectSkeletalEmitterToDeformableModel(handle, model, &position, &orientation);
    return;
  }
  if (boneName[0] != '\0' && skeleton) {
    const int bone = skeleton->findBoneByName(boneName);
    if (bFireAndForget) {
      // The bone's body-space placement carried into the world by the actor's.
      CXForm boneToBody;
      // Identity is the fallback for a bone that is not found or lies outside the model's bones:
      // the product below is then just the actor's placement. The product applies the bone's
      // transform first, so the order of the factors matters.
      boneToBody.identity();
      if (bone >= 0 && bone < model->getBoneCount()) boneToBody = *model->getOneMatrix(bone);
      CXForm bodyToWorld;
      bodyToWorld.setupLocalToParent(position, orientation);
      gFx.setEffectPositionAndOrientation(handle, boneToBody * bodyToWorld);
    } else {
      gFx.attachEffectToDeformableModelBone(handle, model, &position, &orientation, bone);
    }
    return;
  }
  if (tagName[0] != '\0') {
    // Placed once: at the tag carried into the world, or at the actor when it has no
    // such tag (an actor without a model has none).
    CXForm tagToWorld;
    if (bFireAndForget && model && actor->getTagToWorldMatrix(tagName, &tagToWorld))
      gFx.setEffectPositionAndOrientation(handle, tagToWorld);
    else if (bFireAndForget)
      gFx.setEffectPositionAndOrientation(handle, position, orientation);
    else
      gFx.attachEffectToDeformableModelTag(handle, model, &position, &orientation, tagName);
    return;
  }
  // Reached when neither a usable bone nor a tag name is given. The position is set once, so the
  // effect does not follow the actor, whatever bFireAndForget says.
  gFx.setEffectPositionAndOrientation(handle, position, orientation);
}

int CCinematEventLumivexEffect::process(float step) {
  // Covers both an event that started nothing and one whose effect has already been given up.
  if (m_hEffect == 0) return eDone;
  // The time after the step is tested: with a duration of 3, a local time of 2.5 and a step of 0.5
  // release the effect now, not a frame later.
  const float t = m_localTime + step;
  if (t >= duration || t <= 0.0f) {
    gFx.releaseEffect(static_cast<LumivexHandle>(m_hEffect));
    // Clearing the handle keeps a later onSkip from killing an effect this event no longer owns.
    m_hEffect = 0;
    return eDone;
  }
  return eRunning;
}

void CCinematEventLumivexEffect::onSkip() {
  if (m_hEffect == 0) return;
  gFx.killEffect(static_cast<LumivexHandle>(m_hEffect));
  m_hEffect = 0;
}

// ---- Streaming cinematic ---------------------------------------------------------------------------

void CCinematMaxMaya::initClass(CEntityClassTypeRegistry* registry) {
  typedef CinematEventProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry))
    type.add(P::kTypeString, "Cinemat File", "cinematFileName", ENTITY_MEMBER_OFFSET(CCinematMaxMaya, cinematFileName),
             true, 4);
  OstrelVirtualMachine::exportClass("CCinematMaxMaya", "CCinematEventBase", sizeof(CCinematMaxMaya));
}

CCinematMaxMaya::~CCinematMaxMaya() {
  cinematFileName.empty();
  m_oSetupFailure.empty();
}

bool CCinematMaxMaya::setup(CCinemat* cinemat, int index) {
  // Clears the reason of an earlier setup, so getSetupFailure speaks only of the latest one.
  m_oSetupFailure.empty();
  DynamicString why;
  if (cacheStreamingCinemat(cinematFileName, why)) return true;
  // An empty reason from a failed caching is read as a missing file; any other text is passed on
  // as why the file could not be read. Each case goes both to the log and to m_oSetupFailure. The
  // name is cut to 255 characters, and the casts hand the printf-style calls a plain character
  // pointer instead of a string object.
  if (why.isEmpty()) {
    REDTEXT("General", "CINEMAT: *ERROR* '%.255s' was NOT FOUND!", static_cast<const char*>(cinematFileName));
    m_oSetupFailure.printf("'%.255s' was not found", static_cast<const char*>(cinematFileName));
  } else {
    REDTEXT("General", "CINEMAT: *ERROR* '%.255s' cannot be read: %s", static_cast<const char*>(cinematFileName),
            static_cast<const char*>(why));
    m_oSetupFailure.printf("'%.255s' cannot be read: %s", static_cast<const char*>(cinematFileName),
                           static_cast<const char*>(why));
  }
  // Unlike a missing sound or particle effect, a missing streaming cinematic fails the whole
  // cinematic.
  return false;
}

void CCinematMaxMaya::startup() {
  // Without a loaded level there is no run to prepare for, so nothing is cued.
  if (!gGameBase || gGameBase->getLevelName()[0] == '\0') return;
  CStreamingCinemat* streaming = findStreamingCinemat(cinematFileName);
  // Only a cached cinematic can be waited for.
  if (!streaming) return;
  char reason[256];
  // A cue that fails is not waited for, and the reason is not reported; the run begins regardless.
  if (!streaming->cue(0.0f, reason)) return;
  streaming->waitUntilReadyToPlay(reason);
}

int CCinematMaxMaya::execute() {
  // Passing the local time keeps the playback in step with the timeline: if the start time is 10
  // and the clock has already reached 10.03, playback begins 0.03 seconds in.
  playStreamingCinemat(cinematFileName, m_localTime);
  return eDone;
}

void CCinematMaxMaya::onSkip() {
  // The event keeps no pointer to the streaming cinematic and looks it up by name each time, so
  // one that is no longer cached is simply passed over.
  CStreamingCinemat* streaming = findStreamingCinemat(cinematFileName);
  if (streaming) streaming->stop();
}
