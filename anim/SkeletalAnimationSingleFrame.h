// One frame of its input, chosen by an animation variable: the normalised value v picks
// frame v x (frames - 1), whatever frame the request asks. No root motion.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationSingleFrame : public CSkeletalAnimation {
 public:
  CSkeletalAnimationSingleFrame() : m_variable(nullptr), m_inputCount(0), m_input(nullptr) {}

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  // A request without a variable context reads the variable's default.
  void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const override;
  float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  // 0, the outputs untouched.
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                          const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out, float frame,
                          bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) const override;

  int getMaxAnimationInputCount() const override { return 1; }
  int getMaxVariableInputCount() const override { return 1; }
  int getAnimationInputCount() const override { return m_inputCount; }
  int getVariableInputCount() const override { return m_variable ? 1 : 0; }
  CSkeletalAnimation** getAnimationInputList() override { return &m_input; }
  const SAnimationVarDef** getVariableInputList() override { return &m_variable; }
  CSkeletalAnimation* getAnimationInput(int index) const override { return m_input; }
  const SAnimationVarDef* getVariableInput(int index) const override { return m_variable; }
  void initAnimationInputList(int count, CSkeletalAnimation** list) override;
  void initVariableInputList(int count, const SAnimationVarDef** list) override;

 private:
  const SAnimationVarDef* m_variable;
  int m_inputCount;
  CSkeletalAnimation* m_input;
};
