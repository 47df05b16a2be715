#include "game/actors/AnimatedActor.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "anim/SkeletalAnimation.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

int CAnimatedActor::fileVersion = 1;

namespace {

// The scenes a drawn model takes part in (the display list's box test).
const int kAnimatedActorSceneBits = 0x807;

}  // namespace

CEntityClassType& CAnimatedActor::registryEntry() {
  // No factory: only the animated props and turrets built on it are placed.
  static CEntityClassType type("CAnimatedActor", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CAnimatedActor), nullptr);
  return type;
}

void CAnimatedActor::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeString, "Model file", "modelFileName", ENTITY_MEMBER_OFFSET(CAnimatedActor, modelFileName), true,
           sizeof(DynamicString));
  type.add(P::kTypeString, "Character info file", "charInfoFilename",
           ENTITY_MEMBER_OFFSET(CAnimatedActor, charInfoFilename), true, sizeof(DynamicString));
}

void CAnimatedActor::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CAnimatedActor", "CActor", -1);
}

CAnimatedActor::CAnimatedActor() {
  modelFileName = "placeholder.dfm";
  charInfoVariantName = "standard";
  init();
}

CAnimatedActor::~CAnimatedActor() {
  if (gHeroList[0] == this) gHeroList[0] = nullptr;
}

bool CAnimatedActor::setup(String& error, CStrList& warnings) {
  m_oModelInstance.setModelName(modelFileName);
  if (!CActor::setup(error, warnings)) return false;
  if (m_oModelInstance.getModelName()[0] != '\0') {
    if (!m_oModelInstance.setup(this, error, warnings)) return false;
    m_oModelInstance.setPoser(this);
  }
  if (m_oModelInstance.getModelPtr()) m_oModelInstance.poseToAnimation();
  init();
  return true;
}

void CAnimatedActor::process(float dt) {
  if (m_oModelInstance.getModelPtr() && dt > 0.0f) {
    m_oModelInstance.poseToAnimation();
    m_oModelInstance.advance(dt);
  }
  m_oModelInstance.process(dt);
}

CDisplayListNode* CAnimatedActor::addToDisplayList(CDisplayList& displayList) {
  if (!m_oModelInstance.getModelPtr()) return nullptr;
  instance(displayList);
  CDisplayListNode* node = nullptr;
  const int flags = displayList.checkBox(*m_oModelInstance.getGoodBoundingBox(), m_oModelInstance.getDisplayListFlags());
  if (flags & kAnimatedActorSceneBits) {
    SDeformableModelRenderOptions options;
    node = m_oModelInstance.addToDisplayListNoTrivialReject(displayList, flags, this, options);
  }
  if (node) setLastVisibleFrame(gFrameNumber);
  displayList.instanceRestore();
  return node;
}

void CAnimatedActor::animationEventHandler(const SAnimationEvent* event) {
  if (event && event->m_kind == 0) processAnimationSignal(event);
}

void CAnimatedActor::processAnimationSignal(const SAnimationEvent* event) {}

int CAnimatedActor::boneForPart(int part) const {
  if (!m_oModelInstance.getModelPtr() || part < 0 || part >= m_oModelInstance.getPartCount()) return -1;
  return m_oModelInstance.getModelPtr()->part(part)->m_bone;
}

bool CAnimatedActor::writeText(CWriter& writer, String& error) { return CActor::writeText(writer, error); }

bool CAnimatedActor::readPropertyText(const char* tag, CInStream& value, String& error) {
  return CActor::readPropertyText(tag, value, error);
}

bool CAnimatedActor::setupCharacterInfo(String& error, CStrList& warnings) { return true; }

void CAnimatedActor::ostrel_setAnimation(const char* name) {}

float CAnimatedActor::getAnimationLength(const char* name) const { return 0.0f; }

void CAnimatedActor::setAnimation(int animation, float startFrame, float tween, int channel) {
  CAnimInfo request;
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
  return skeleton && name && skeleton->findAnimationByName(name) >= 0;
}
