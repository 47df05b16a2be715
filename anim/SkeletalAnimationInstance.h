// A reference to a library sub-tree by name: the skeleton binds it to the library's
// output after loading. The four queries go to that output; unbound, it answers as a
// missing input does.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationLibraryOutput;

class CSkeletalAnimationInstance : public CSkeletalAnimation {
 public:
  CSkeletalAnimationInstance() : m_reference(nullptr) {}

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
  // Caches the referenced library tree and takes its output's frame count; true (failure)
  // while unbound.
  bool cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) override;
  void getStats(SAnimationStats* stats) const override;

  CSkeletalAnimationLibraryOutput* getReference() const { return m_reference; }
  void setReference(CSkeletalAnimationLibraryOutput* reference) { m_reference = reference; }

 private:
  CSkeletalAnimationLibraryOutput* m_reference;
};
