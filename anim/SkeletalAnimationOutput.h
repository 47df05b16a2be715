// A pass-through node: the four queries go to its one input; without one it answers as a
// missing input does.
#pragma once

#include "anim/SkeletalAnimationForward.h"

class CSkeletalAnimationOutput : public CSkeletalAnimationForward {
 public:
  CSkeletalAnimationOutput() : m_inputCount(0), m_input(nullptr) {}

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;


  int getMaxAnimationInputCount() const override { return 1; }
  int getAnimationInputCount() const override { return m_inputCount; }
  CSkeletalAnimation** getAnimationInputList() override { return &m_input; }
  CSkeletalAnimation* getAnimationInput(int index) const override { return m_input; }
  void initAnimationInputList(int count, CSkeletalAnimation** list) override;

 protected:
  const CSkeletalAnimation* getForwardTarget() const override { return m_input; }

  int m_inputCount;
  CSkeletalAnimation* m_input;
};
