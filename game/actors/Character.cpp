#include "game/actors/Character.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"

void CCharacter::setAnimation(CAnimInfo& request) {
  if (CDeformableModelInstance* model = getDFMInstancePtr()) model->setAnimation(request);
}

void CCharacter::setAnimation(int animation, float entryFrame, float tween, int channel) {
  CAnimInfo request;
  request.m_animation = animation < 0 ? 1 : animation;
  request.m_entryFrame = entryFrame;
  request.m_tweenTime = tween;
  request.m_channel = channel;
  setAnimation(request);
}
