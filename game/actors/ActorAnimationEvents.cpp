/*
 * Turns the timed events of a skinned model's animations into sounds, particle effects and camera
 * shakes, and measures animations in seconds. playAnimationAssetEvent sends an event to the sound
 * or the effect function by its kind. Both check the event's data, then draw its chance, then look
 * for a place, with a valid bone winning over a tag. Nothing is stored here between calls: an
 * effect that follows the model is recorded by the model instance.
 */
#include "game/actors/ActorAnimationEvents.h"

#include "anim/SkeletalAnimation.h"
#include "core/UserDataList.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/flow/GameView.h"
#include "render/ParticleFx.h"

#include <strings.h>

namespace {

const float kShakeDefaultStrength = 0.1f;
const float kShakeDefaultDuration = 1.0f;

// With 30 bones the valid indices are 0 to 29; -1 or an index from a larger skeleton fails, and
// the callers then turn to the tag.
bool bModelHasBone(const CGameModelInstance& model, int bone) { return bone >= 0 && bone < model.getBoneCount(); }

// Places the started effect once at the actor's transform times the bone's current matrix
// or the tag's body matrix (the tag "null", or one the model lacks, is the identity).
void placeAnimationEffect(int handle, const CActor& actor, const CGameModelInstance& model,
                          const SAnimationEffectEventData& data) {
  CXForm local;
  if (bModelHasBone(model, data.m_boneIndex)) {
    local = *model.getOneMatrix(data.m_boneIndex);
  } else if (strcasecmp(data.m_tagName, "null") == 0 || !model.getTagToBodyMatrix(data.m_tagName, &local)) {
    // A tag the model lacks would otherwise place the effect by whatever the out matrix held.
    local.identity();
  }
  CXForm placement;
  placement.setupLocalToParent(actor.getWorldPosition(), actor.getOrientationMatrix());
  // The bone or tag matrix stands on the left because it applies first: model space to actor
  // space, then the actor's transform to the world.
  const CXForm world = local * placement;
  gFx.setEffectPositionAndOrientation(handle, world.extractPos_L2P(), world.extractPBH_L2P());
}

}  // namespace

CVector boneWorldPosition(const CActor& actor, const CGameModelInstance& model, int bone) {
  return actor.getWorldPosition() + actor.getOrientationMatrix().xformB2I(model.getBoneOrgInBodySpace(bone));
}

bool bAnimationEventChanceHolds(float chance) {
  // The factor is 2 to the power -31, so a draw of 1073741824 gives 0.5, which holds for a chance
  // of 0.75 but not for 0.5. The comparison is strict, so a chance of 0 fails even on a draw of 0.
  return static_cast<float>(randomDraw()) * 4.656612873077393e-10f < chance;
}

void playAnimationSoundEvent(CActor& actor, const CGameModelInstance& model, const SAnimationEvent& event) {
  const SAnimationSoundEventData* data = static_cast<const SAnimationSoundEventData*>(event.m_data);
  if (!data || !data->m_sound) return;
  // Drawn after the data checks, so an event without a sound takes no number from the shared
  // generator.
  if (!bAnimationEventChanceHolds(data->m_floatParam)) return;
  if (bModelHasBone(model, data->m_boneIndex)) {
    data->m_sound.start(boneWorldPosition(actor, model, data->m_boneIndex), &actor);
  } else if (data->m_tagName[0]) {
    CVector p;
    if (!model.bTag_GetWorldPos(data->m_tagName, p)) p = actor.getBoundsCenter();
    data->m_sound.start(p, &actor);
  } else {
    data->m_sound.start(&actor);
  }
}

void playAnimationEffectEvent(CActor& actor, CGameModelInstance& model, const SAnimationEvent& event) {
  const SAnimationEffectEventData* data = static_cast<const SAnimationEffectEventData*>(event.m_data);
  if (!data || !data->m_effectName[0]) return;
  if (!bAnimationEventChanceHolds(data->m_floatParam)) return;
  const bool bBone = bModelHasBone(model, data->m_boneIndex);
  // Tested before the effect starts, so no running effect is left without a place.
  if (!bBone && !data->m_tagName[0]) return;
  int handle = 0;
  actor.vVFXPlay(handle, data->m_effectName);
  if (handle == 0) return;
  // An effect that is to be attached is placed too, so it already stands correctly if the model
  // declines to keep it.
  placeAnimationEffect(handle, actor, model, *data);
  // Only an effect the model can let go of again may follow it; past that it stays put.
  if (!event.bEffectAttached() || !model.bFollowingEffect_Keep(handle)) return;
  if (bBone) {
    gFx.attachEffectToDeformableModelBone(handle, &model, &actor.getWorldPosition(), &actor.getOrientationMatrix(),
                                          data->m_boneIndex);
  } else {
    gFx.attachEffectToDeformableModelTag(handle, &model, &actor.getWorldPosition(), &actor.getOrientationMatrix(),
                                         data->m_tagName);
  }
}

void shakeGameViewsForSignal(const CUserDataList& data) {
  float strength = kShakeDefaultStrength;
  float duration = kShakeDefaultDuration;
  data.getFloat("strength", &strength);
  data.getFloat("duration", &duration);
  // Only the strength is limited: 3 becomes 1, while the duration passes through as given.
  strength = limit(strength, 0.0f, 1.0f);
  for (int i = 0; i < gGameViewCount; ++i)
    if (gGameViewList[i]) gGameViewList[i]->shakeCamera(strength, duration, 0.0f, duration);
}

float animationLengthInSeconds(const CGameModelInstance& model, const char* name) {
  const CSkeletalAnimation* animation = name ? model.poAnimation_GetAnimationByName(name) : nullptr;
  if (!animation) return 0.0f;
  const float fps = animation->getFPS(model.getVarContext(), model.getSkeletonPtr());
  // Frames are points in time, so 31 frames at 30 fps last 1 second and a single frame lasts 0.
  return fps > 0.0f ? static_cast<float>(animation->getFrameCount() - 1) / fps : 0.0f;
}

void playAnimationAssetEvent(CActor& actor, CGameModelInstance& model, const SAnimationEvent& event) {
  if (event.m_kind == SAnimationEvent::kKindSound) {
    playAnimationSoundEvent(actor, model, event);
  } else if (event.m_kind == SAnimationEvent::kKindEffect) {
    playAnimationEffectEvent(actor, model, event);
  }
}
