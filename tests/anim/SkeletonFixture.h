// Skeletons for tests, made by the skeleton writer and read back by the loader.
#pragma once

#include "anim/AnimationSystemClasses.h"
#include "anim/Skeleton.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/SkeletonWriter.h"

#include <gtest/gtest.h>

// Loads the written skeleton (the node classes registered first); a skeleton the loader
// refuses fails the test.
inline void loadWrittenSkeleton(CSkeleton& skeleton, const SSkeletonFileDesc& desc, const char* name = "test") {
  initAnimationSystemClasses();
  const Bytes bytes = writeSkeletonFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  ASSERT_TRUE(skeleton.loadStreamBinary(stream, name, error)) << static_cast<const char*>(error);
}
