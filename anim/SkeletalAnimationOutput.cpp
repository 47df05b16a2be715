/*
 * Keeps the first animation of the given list as the one that answers queries.
 */
#include "anim/SkeletalAnimationOutput.h"

#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationOutput, CSkeletalAnimation, 1)

void CSkeletalAnimationOutput::initAnimationInputList(int count, CSkeletalAnimation** list) {
  m_inputCount = count > 0 ? 1 : 0;
  m_input = count > 0 ? list[0] : nullptr;
}
