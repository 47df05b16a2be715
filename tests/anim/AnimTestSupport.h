// Shared by the animation tests: animation files made by the writer and read back, and
// comparisons of rotations.
#pragma once

#include "anim/SkeletalAnimationFile.h"
#include "core/String.h"
#include "core/math/Quat.h"
#include "io/MemoryStream.h"
#include "tools/AnimationFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

// A key of the given frame with its stored words as they stand.
inline SAnimKeyDesc storedKey(int frame, int16_t a, int16_t b = 0, int16_t c = 0, int16_t d = 0, int omitted = 0) {
  SAnimKeyDesc key;
  key.frame = frame;
  key.raw = true;
  key.stored[0] = a;
  key.stored[1] = b;
  key.stored[2] = c;
  key.stored[3] = d;
  key.omitted = omitted;
  return key;
}

inline SAnimKeyDesc valueKey(int frame, float a, float b = 0.0f, float c = 0.0f, float d = 0.0f) {
  SAnimKeyDesc key;
  key.frame = frame;
  key.value[0] = a;
  key.value[1] = b;
  key.value[2] = c;
  key.value[3] = d;
  return key;
}

// Reads the bytes as an animation file; null, with the reason as a test failure, when the
// loader refuses them.
inline std::unique_ptr<CSkeletalAnimationFile> readAnimationBytes(const Bytes& bytes, std::string* refusal = nullptr) {
  std::unique_ptr<CSkeletalAnimationFile> file(new CSkeletalAnimationFile);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  if (file->loadStreamBinary(stream, error)) return file;
  if (refusal) {
    *refusal = static_cast<const char*>(error);
  } else {
    ADD_FAILURE() << static_cast<const char*>(error);
  }
  return nullptr;
}

inline std::unique_ptr<CSkeletalAnimationFile> readAnimationFile(const SAnimationFileDesc& desc) {
  return readAnimationBytes(writeAnimationFile(desc));
}

// q and -q are one rotation.
inline ::testing::AssertionResult sameRotation(const CQuat& a, const CQuat& b, float tolerance) {
  float same = 0.0f, opposite = 0.0f;
  const float pa[4] = {a.w, a.x, a.y, a.z}, pb[4] = {b.w, b.x, b.y, b.z};
  for (int i = 0; i < 4; ++i) {
    same = std::fmax(same, std::fabs(pa[i] - pb[i]));
    opposite = std::fmax(opposite, std::fabs(pa[i] + pb[i]));
  }
  if (std::fmin(same, opposite) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.w
                                       << ", " << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult sameVector(const CVector& a, const CVector& b, float tolerance) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// The Hamilton product p then q as rotations applied to vectors: p (x) q, which CQuat's
// operator writes q * p.
inline CQuat hamiltonProduct(const CQuat& p, const CQuat& q) { return q * p; }
