// A one-dimensional blend of its inputs along an animation variable: the variable's
// normalised value v picks the pair of neighbouring inputs around v x (inputs - 1) and the
// weight between them. Each input is asked for the frame rescaled into its own length.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationCrossfade : public CSkeletalAnimation {
 public:
  CSkeletalAnimationCrossfade() : m_inputCount(0), m_variable(nullptr), m_inputs(nullptr) {}
  ~CSkeletalAnimationCrossfade() override;

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  // Writes nothing for a request without a variable context.
  void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const override;
  float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                          const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out, float frame,
                          bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) const override;

  int getMaxAnimationInputCount() const override { return kMaxAnimationInputs; }
  int getMaxVariableInputCount() const override { return 1; }
  int getAnimationInputCount() const override { return m_inputCount; }
  int getVariableInputCount() const override { return m_variable ? 1 : 0; }
  CSkeletalAnimation** getAnimationInputList() override { return m_inputs; }
  const SAnimationVarDef** getVariableInputList() override { return &m_variable; }
  CSkeletalAnimation* getAnimationInput(int index) const override;
  const SAnimationVarDef* getVariableInput(int index) const override { return m_variable; }
  void initAnimationInputList(int count, CSkeletalAnimation** list) override;
  void initVariableInputList(int count, const SAnimationVarDef** list) override;

 private:
  // The inputs around the variable's value and the weight of the second (a value outside
  // 0 to 1 is held to it).
  struct SPick {
    const CSkeletalAnimation* first;
    const CSkeletalAnimation* second;
    float weight;
  };
  SPick pick(const CAnimationVarContext& context) const;
  void poseInput(const CSkeletalAnimation* input, const SGetPoseInfo& request, SPoseBone* pose,
                 const CSkeleton* skeleton) const;
  float inputFps(const CSkeletalAnimation* input, const CAnimationVarContext& context,
                 const CSkeleton* skeleton) const;
  int inputMovement(const CSkeletalAnimation* input, float from, float to, CVector* move, CQuat* turn, bool mirror,
                    const CAnimationVarContext& context, const CSkeleton* skeleton) const;
  bool inputTag(const CSkeletalAnimation* input, const CDeformableModelInstance* instance, const char* tag,
                CXForm* out, float frame, bool mirror, const CAnimationVarContext& context,
                const CSkeleton* skeleton) const;

  int m_inputCount;
  const SAnimationVarDef* m_variable;
  CSkeletalAnimation** m_inputs;
};

// The root motion of two inputs blended by w (either may be null): turns by slerp, moves
// with their lengths blended and their directions turned one into the other.
int sumCanceledMovementForAnimations(const CSkeletalAnimation* a, const CSkeletalAnimation* b, float w,
                                     float aFrom, float aTo, float bFrom, float bTo, CVector* move, CQuat* turn,
                                     bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton);
// From unit vector a (t <= 0) to b (t >= 1) along the arc between them; not normalised.
CVector slerpVector(const CVector& a, const CVector& b, float t);
