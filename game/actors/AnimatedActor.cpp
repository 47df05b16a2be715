/*
 * Runs an actor built around one skinned model, from its level properties to its drawing. setup
 * names the model, sets up the instance and poses it; after that process poses and advances it
 * each frame, and addToDisplayList draws it. The playing functions, called from game code or
 * through the script proxies, all end in the virtual setAnimation that takes a CAnimInfo, so a
 * subclass overriding that one sees each request. Timed events come back through
 * animationEventHandler, which splits signals from sounds and effects.
 */
#include "game/actors/AnimatedActor.h"

#include "anim/BlendChannel.h"
#include "anim/CharacterInfo.h"
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/CharacterInfoVariant.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CAnimatedActor::fileVersion = 1;

namespace {

// The animated actor's own switches, under the character's labels: it draws no debug
// display of its own, so it reads none of them.
bool sGVarAnimatedActorDebugAnimation = false;
bool sGVarAnimatedActorDebugAnimationChannels = false;
bool sGVarAnimatedActorDebugShowAnimationName = false;

// The offset is the actor's byte position in the argument block. Without a return value the actor
// is at 0 and the name at 4; a float result takes the first 4 bytes and moves them to 4 and 8.
// Callers test the result for null before using it.
CAnimatedActor* animatedActorThis(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CAnimatedActor>(offset, "CAnimatedActor", method);
}

// Block: actor, animation name, use-the-skeleton's-exit flag (accepted, unused).
void CAnimatedActor_setAnimation_proxy(void* block) {
  COstrelArguments a(block);
  if (CAnimatedActor* actor = animatedActorThis(a, 0, "ostrel_setAnimation")) actor->ostrel_setAnimation(a.text(4));
}

// Block: actor. Accepted: the animated actor keeps no default animation of its own.
void CAnimatedActor_setDefaultAnimation_proxy(void* block) {
  COstrelArguments a(block);
  animatedActorThis(a, 0, "setDefaultAnimation");
}

// Block: return float, actor, animation name.
void CAnimatedActor_getAnimationLength_proxy(void* block) {
  COstrelArguments a(block);
  // Written before the actor is looked up, so the script reads 0 rather than leftover block
  // contents when there is no actor.
  a.setNumber(0, 0.0f);
  if (CAnimatedActor* actor = animatedActorThis(a, 4, "getAnimationLength"))
    a.setNumber(0, actor->getAnimationLength(a.text(8)));
}

const SOstrelNativeExport kAnimatedActorNatives[] = {
    {"void setAnimation(String animationName, bool useSkelFileExit = false)", CAnimatedActor_setAnimation_proxy},
    {"void setDefaultAnimation()", CAnimatedActor_setDefaultAnimation_proxy},
    {"float getAnimationLength(string animationName)", CAnimatedActor_getAnimationLength_proxy},
};

}  // namespace

CEntityClassType& CAnimatedActor::registryEntry() {
  // A function-local static is built on first use, and CActor's entry is built before it because
  // it is an argument here; start-up order between source files therefore does not matter.
  static CEntityClassType type("CAnimatedActor", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CAnimatedActor), nullptr);
  return type;
}

void CAnimatedActor::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  // Both properties are tied to members by offset. The variant name is not among them: it is
  // handled by writeText and readPropertyText.
  type.add(P::kTypeString, "Model file", "modelFileName", ENTITY_MEMBER_OFFSET(CAnimatedActor, modelFileName), true,
           sizeof(DynamicString));
  type.add(P::kTypeString, "Character info file", "charInfoFilename",
           ENTITY_MEMBER_OFFSET(CAnimatedActor, charInfoFilename), true, sizeof(DynamicString));
}

void CAnimatedActor::initClass(CEntityClassTypeRegistry* registry) {
  // Properties and switches are added only when registerClass returns true; the script exports
  // below run on each call.
  if (registryEntry().registerClass(registry)) {
    initProperties(registryEntry());
    if (gGVars) {
      gGVars->insertBool("Character", "Show Animations Info", &sGVarAnimatedActorDebugAnimation);
      gGVars->insertBool("Character", "Show Animation Channels Info", &sGVarAnimatedActorDebugAnimationChannels);
      gGVars->insertBool("Character", "Show Animation Name", &sGVarAnimatedActorDebugShowAnimationName);
    }
  }
  OstrelVirtualMachine::exportClass("CAnimatedActor", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CAnimatedActor", kAnimatedActorNatives);
}

CAnimatedActor::CAnimatedActor() {
  modelFileName = "placeholder.dfm";
  charInfoVariantName = "standard";
  // A virtual call in a constructor reaches this class's own empty init, even while a subclass is
  // being built. A subclass's init first runs from setup.
  init();
}

CAnimatedActor::~CAnimatedActor() {
  // Keeps the hero list from pointing at a destroyed actor; an entry held by another actor is left
  // alone.
  if (gHeroList[0] == this) gHeroList[0] = nullptr;
}

// ---- Level text ----

bool CAnimatedActor::writeText(CWriter& writer, String& error) {
  if (!CActor::writeText(writer, error)) return false;
  return writer.write_String(kCharInfoVariantNameProperty, &charInfoVariantName, error);
}

bool CAnimatedActor::readPropertyText(const char* tag, CInStream& value, String& error) {
  // The actor's own tag is tested first; other tags, and a null one, go on to CActor.
  if (tag && __qev_stricmp(tag, kCharInfoVariantNameProperty) == 0)
    return CRWBase::readText_String(value, &charInfoVariantName, error);
  return CActor::readPropertyText(tag, value, error);
}

// ---- Set-up and frame ----

bool CAnimatedActor::setupCharacterInfo(String& error, CStrList& warnings) {
  if (!bSetupCharacterInfoVariant(charInfoFilename, charInfoVariantName, &m_poCharInfo, &m_poVariant, error,
                                  warnings))
    return false;
  // The variant is used without a null test, so the helper must have set it whenever it reports
  // success.
  m_oModelInstance.setModelName(m_poVariant->getModelName());
  return true;
}

bool CAnimatedActor::setup(String& error, CStrList& warnings) {
  // Clears the variant of an earlier setup; otherwise an actor whose character info file is now
  // empty would still have the old variant applied below.
  m_poVariant = nullptr;
  if (charInfoFilename.isEmpty()) {
    m_oModelInstance.setModelName(modelFileName);
  } else if (!setupCharacterInfo(error, warnings)) {
    return false;
  }
  if (!CActor::setup(error, warnings)) return false;
  // An empty model name is no error: the instance is not set up and the actor simply has nothing
  // to draw.
  if (m_oModelInstance.getModelName()[0] != '\0') {
    if (!m_oModelInstance.setup(this, error, warnings)) return false;
    // The poser must be in place before poseToAnimation below, and the variant is applied only to
    // an instance that is already set up.
    m_oModelInstance.setPoser(this);
    if (m_poVariant && !m_poCharInfo->setupVariantModelInstance(m_poVariant, &m_oModelInstance, error)) return false;
  }
  if (m_oModelInstance.getModelPtr()) m_oModelInstance.poseToAnimation();
  // Runs last, so a subclass's hook finds the model loaded, dressed as its variant and posed.
  init();
  return true;
}

void CAnimatedActor::process(float dt) {
  if (m_oModelInstance.getModelPtr() && dt > 0.0f) {
    // Posing comes before advancing, so the pose belongs to the time reached before dt is added.
    // With dt at 0 neither happens and the last pose stays.
    m_oModelInstance.poseToAnimation();
    m_oModelInstance.advance(dt);
  }
  m_oModelInstance.process(dt);
}

CDisplayListNode* CAnimatedActor::addToDisplayList(CDisplayList& displayList) {
  if (!m_oModelInstance.getModelPtr()) return nullptr;
  // Opens the actor's instance scope, which instanceRestore must close on every path; that is why
  // the test for a model comes before it.
  instance(displayList);
  CDisplayListNode* node =
      addDfmInstanceToDisplayListNoTrivialReject(displayList, &m_oModelInstance, this, nullptr, nullptr, nullptr);
  // Marks the actor as seen only when a node was really added.
  if (node) setLastVisibleFrame(gFrameNumber);
  displayList.instanceRestore();
  return node;
}

// ---- Animation events ----

void CAnimatedActor::animationEventHandler(const SAnimationEvent* event) {
  if (!event) return;
  if (event->m_kind == 0)
    processAnimationSignal(event);
  else
    playAnimationAssetEvent(*this, m_oModelInstance, *event);
}

void CAnimatedActor::processAnimationSignal(const SAnimationEvent* event) {
  // The kind is tested again because this method can also be called directly, not just from the
  // handler.
  if (event && event->m_kind == 0 && event->m_index == kAnimationSignalCameraShake)
    shakeGameViewsForSignal(event->m_userData);
}

int CAnimatedActor::boneForPart(int part) const {
  // Returns -1 for a missing model as well as for a part out of range, so callers must test the
  // answer before using it as a bone index.
  if (!m_oModelInstance.getModelPtr() || part < 0 || part >= m_oModelInstance.getPartCount()) return -1;
  return m_oModelInstance.getModelPtr()->part(part)->m_bone;
}

// ---- Playing ----

void CAnimatedActor::setAnimation(int animation, float startFrame, float tween, int channel) {
  CAnimInfo request;
  // Replaced here because the overload below drops negative requests: -1 plays animation 1,
  // whereas playAnimation turns -1 into 0.
  request.m_animation = animation < 0 ? 1 : animation;
  request.m_entryFrame = startFrame;
  request.m_tweenTime = tween;
  request.m_channel = channel;
  setAnimation(request);
}

void CAnimatedActor::setAnimation(CAnimInfo& request) {
  if (request.m_animation < 0) return;
  m_oModelInstance.setAnimation(request);
}

void CAnimatedActor::playAnimation(const char* name, bool bLoop, int channel, float speed) {
  const CSkeleton* skeleton = m_oModelInstance.getModelPtr() ? m_oModelInstance.getSkeletonPtr() : nullptr;
  if (!skeleton) {
    playAnimation(0, false, channel, speed);
    return;
  }
  // A missing name passes -1 on, which the overload turns into animation 0 with looping kept;
  // asking for an absent "open" with bLoop true therefore loops animation 0.
  playAnimation(name ? skeleton->findAnimationByName(name) : -1, bLoop, channel, speed);
}

void CAnimatedActor::playAnimation(int animation, bool bLoop, int channel, float speed) {
  CAnimInfo request;
  request.m_animation = animation < 0 ? 0 : animation;
  request.m_entryFrame = 0.0f;
  request.m_tweenTime = 0.0f;
  request.m_auxTime = 0.0f;
  request.m_channel = channel;
  request.m_speed = speed;
  request.m_nextAnimation = bLoop ? -3 : -2;
  setAnimation(request);
}

bool CAnimatedActor::bHasAnimation(const char* name) const {
  const CSkeleton* skeleton = m_oModelInstance.getModelPtr() ? m_oModelInstance.getSkeletonPtr() : nullptr;
  // Lets a caller find out beforehand whether playAnimation would fall back to animation 0.
  return skeleton && name && skeleton->findAnimationByName(name) >= 0;
}

void CAnimatedActor::ostrel_setAnimation(const char* name) {
  const CSkeleton* skeleton = m_oModelInstance.getModelPtr() ? m_oModelInstance.getSkeletonPtr() : nullptr;
  const int animation = skeleton && name ? skeleton->findAnimationByName(name) : -1;
  // A script may repeat the same call every frame: only the first starts the animation, and the
  // later ones leave it running instead of throwing it back to frame 0. A missing name leaves the
  // current animation alone.
  if (animation < 0 || m_oModelInstance.nAnimation_GetAnimationIndexCurrent(0) == animation) return;
  CAnimInfo request;
  request.m_animation = animation;
  request.m_entryFrame = 0.0f;
  // Negative, unlike the 0 in playAnimation that cuts straight over: it leaves the blend time to
  // the animation. Speed and follow-up animation keep the request's defaults.
  request.m_tweenTime = -1.0f;
  request.m_channel = 0;
  setAnimation(request);
}

float CAnimatedActor::getAnimationLength(const char* name) const {
  return animationLengthInSeconds(m_oModelInstance, name);
}
