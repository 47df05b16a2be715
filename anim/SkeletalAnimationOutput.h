// A pass-through node: the four queries go to its one input; without one it answers as a
// missing input does.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationOutput : public CSkeletalAnimation {
 public:
  CSkeletalAnimationOutput() : m_inputCount(0), m_input(nullptr) {}

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const override;
  float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                          const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out, float frame,
                          bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) const override;

  int getMaxAnimationInputCount() const override { return 1; }
  int getAnimationInputCount() const override { return m_inputCount; }
  CSkeletalAnimation** getAnimationInputList() override { return &m_input; }
  CSkeletalAnimation* getAnimationInput(int index) const override { return m_input; }
  void initAnimationInputList(int count, CSkeletalAnimation** list) override;

 protected:
  int m_inputCount;
  CSkeletalAnimation* m_input;
};
