// The timed events of a game actor's skinned model that characters and animated actors
// answer alike: a sound or an effect played when its chance holds, placed at a bone or a
// tag of the model; the camera shake of signal 903; and the length of a named animation.
#pragma once

class CActor;
class CGameModelInstance;
class CUserDataList;
class CVector;
struct SAnimationEvent;

// The signal id that shakes the camera of every game view.
const int kAnimationSignalCameraShake = 903;

// The world position of the bone's origin on the actor's model.
CVector boneWorldPosition(const CActor& actor, const CGameModelInstance& model, int bone);
// One draw of the engine generator in [0, 1) against the event's chance.
bool bAnimationEventChanceHolds(float chance);
// A sound event (kind 1) of the actor's model: at the bone's world position, else at the
// tag's (the actor's bounds centre when the model lacks it), else attached to the actor.
void playAnimationSoundEvent(CActor& actor, const CGameModelInstance& model, const SAnimationEvent& event);
// An effect event (kind 2) at a bone or tag of the model. With its attach flag the effect
// follows that bone or tag with the actor (the model keeps it, and lets it go when the
// model goes); otherwise it is placed once at the actor's transform times the bone's
// current matrix or the tag's body matrix, where the tag "null" (any case), or a tag the
// model lacks, stands for the identity. Neither bone nor tag: nothing starts.
void playAnimationEffectEvent(CActor& actor, CGameModelInstance& model, const SAnimationEvent& event);
// A sound (kind 1) or effect (kind 2) event of the actor's model, as the two above; events
// of any other kind are the caller's (signals) or nobody's.
void playAnimationAssetEvent(CActor& actor, CGameModelInstance& model, const SAnimationEvent& event);
// Every game view shakes with the event data's "strength" (0.1 when absent, held to
// 0..1) for its "duration" (1 second when absent).
void shakeGameViewsForSignal(const CUserDataList& data);
// The named animation's length in seconds, (frames - 1) / fps; 0 for a name the skeleton
// lacks or an animation without a frame rate.
float animationLengthInSeconds(const CGameModelInstance& model, const char* name);
