// Skinned models for tests, made by the model writer and read back by the loader.
#pragma once

#include "anim/DeformableModel.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/DeformableModelWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// Reads the written model, header and packet data; a model the loader refuses fails the
// test.
inline void loadWrittenModel(CDeformableModel& model, const SDeformableModelDesc& desc, const char* name = "test.bfm") {
  const Bytes bytes = writeDeformableModel(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  ASSERT_TRUE(model.loadHeader(stream, name, error)) << static_cast<const char*>(error);
  ASSERT_TRUE(model.loadData(stream, error)) << static_cast<const char*>(error);
}

// A model without geometry whose bones have these home offsets (relative to their
// parents), bound to the skeleton.
inline void loadBoneOffsetsModel(CDeformableModel& model, CSkeleton& skeleton, const std::vector<CVector>& offsets,
                                 const char* name = "test.bfm") {
  std::vector<std::array<float, 3>> stored;
  for (const CVector& offset : offsets) stored.push_back({{offset.x, offset.y, offset.z}});
  loadWrittenModel(model, boneOffsetsModel(skeleton.getName(), stored), name);
  DynamicString error;
  model.setSkeletonPtr(&skeleton, error);
}
