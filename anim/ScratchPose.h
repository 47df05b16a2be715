// A pose of a given number of bones (at least one record) on the scratch stack for the
// life of one scope: posing takes its temporaries here, never from the general heaps.
#pragma once

#include "anim/BoneSet.h"
#include "core/ScratchMemory.h"

class CScratchPose {
 public:
  explicit CScratchPose(int bones)
      : m_nBytes((bones > 0 ? bones : 1) * static_cast<int>(sizeof(SPoseBone))),
        m_poPose(static_cast<SPoseBone*>(pushScratchMemoryFunction(m_nBytes, __FILE__, __LINE__))) {}
  ~CScratchPose() { popScratchMemoryFunction(m_nBytes, __FILE__, __LINE__); }
  CScratchPose(const CScratchPose&) = delete;
  CScratchPose& operator=(const CScratchPose&) = delete;
  SPoseBone* get() const { return m_poPose; }

 private:
  int m_nBytes;
  SPoseBone* m_poPose;
};
