// How a helper bone of a skinned model turns when its driving bone turns: sampled from the
// skeleton's "constraint" animation, which poses both together, frame by frame.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Quat.h"

#include <cstdint>

class CDeformableModelInstance;
class CStrList;
class String;

class CBoneHelper {
 public:
  CBoneHelper();
  ~CBoneHelper();
  CBoneHelper(const CBoneHelper&) = delete;
  CBoneHelper& operator=(const CBoneHelper&) = delete;

  // Samples every frame but the last of "constraint": the driver's angles and the helper's
  // orientation, both relative to their parents. Missing bones or animation are warnings
  // and leave no tables. The instance's pose is left as it was. Always true.
  bool setup(CDeformableModelInstance& instance, const char* driverBone, const char* helperBone, String& error,
             CStrList& warnings);

  int32_t m_driverBone;
  int32_t m_helperBone;
  int32_t m_sampleCount;
  CEulerAngles* m_driverAngles;
  CQuat* m_helperOrients;
  CQuat m_orientA;
  CQuat m_orientB;

 private:
  void freeTables();
};
