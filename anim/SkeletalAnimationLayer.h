// An additive layer: the base input's pose plus the difference between two frame-0 poses,
// from the base's (type 0) or input 2's (type 1) to input 1's. Single-frame and crossfade
// nodes, which pick their pose by variable, are its usual inputs.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationLayer : public CSkeletalAnimation {
 public:
  static const int kInputSlots = 3;

  CSkeletalAnimationLayer();

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;
  // The base rows and "type" / "layerType".
  static void initProperties(CEntityClassType& type);

  void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const override;
  float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                          const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out, float frame,
                          bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  // The base record, then the layer type.
  bool loadStreamBinary(CInStream& stream, CSkeleton* skeleton, String& error) override;

  int getMaxAnimationInputCount() const override { return m_layerType == 0 ? 2 : 3; }
  int getMaxVariableInputCount() const override { return 1; }
  int getAnimationInputCount() const override { return getMaxAnimationInputCount(); }
  int getVariableInputCount() const override { return m_variable ? 1 : 0; }
  CSkeletalAnimation** getAnimationInputList() override { return m_inputs; }
  const SAnimationVarDef** getVariableInputList() override { return &m_variable; }
  CSkeletalAnimation* getAnimationInput(int index) const override;
  const SAnimationVarDef* getVariableInput(int index) const override { return m_variable; }
  void initAnimationInputList(int count, CSkeletalAnimation** list) override;
  void initVariableInputList(int count, const SAnimationVarDef** list) override;

  uint32_t getLayerType() const { return m_layerType; }

 private:
  // Stored and reported; no operation reads it.
  const SAnimationVarDef* m_variable;
  CSkeletalAnimation* m_inputs[kInputSlots];  // base, difference target, type-1 source
  uint32_t m_layerType;
};
