// A reference to another animation of the skeleton (its hierarchy output), bound by name
// after loading. The four queries go to it; unbound, it answers as a missing input does.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationHierarchyInstance : public CSkeletalAnimation {
 public:
  CSkeletalAnimationHierarchyInstance() : m_reference(nullptr) {}
  ~CSkeletalAnimationHierarchyInstance() override { m_reference = nullptr; }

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
  // Passes the flag to every named node of the referenced hierarchy (not to this node).
  void setManualCacheFlag(bool bOn) override;

  // Binds the hierarchy and takes its name (empty for null).
  void setHierarchy(CSkeletalAnimationHierarchyOutput* hierarchy);
  CSkeletalAnimationHierarchyOutput* getReference() const { return m_reference; }

 private:
  CSkeletalAnimationHierarchyOutput* m_reference;
};
