/*
 * Gives the library output node its class type, based on CSkeletalAnimationOutput.
 */
#include "anim/SkeletalAnimationLibraryOutput.h"

#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationLibraryOutput, CSkeletalAnimationOutput, 1)
