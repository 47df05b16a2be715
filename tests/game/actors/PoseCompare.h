// A model's pose as a copy, and how far apart two poses lie: the sum over the bones of the
// distance between their positions and of the differences of their rotations' components.
// Enough to tell whether an animation moved the bones, not a measure of how much it did.
#pragma once

#include "anim/BoneSet.h"
#include "anim/DeformableModelInstance.h"

#include <cmath>
#include <vector>

inline std::vector<SPoseBone> poseCopy(CDeformableModelInstance& model) {
  const SPoseBone* bones = model.getPoseArray();
  return std::vector<SPoseBone>(bones, bones + model.getBoneCount());
}

inline float poseDistance(const std::vector<SPoseBone>& a, const std::vector<SPoseBone>& b) {
  float distance = 0.0f;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    distance += (a[i].m_position - b[i].m_position).length();
    distance += std::fabs(a[i].m_orient.x - b[i].m_orient.x) + std::fabs(a[i].m_orient.y - b[i].m_orient.y) +
                std::fabs(a[i].m_orient.z - b[i].m_orient.z) + std::fabs(a[i].m_orient.w - b[i].m_orient.w);
  }
  return distance;
}
