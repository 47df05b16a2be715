// A reference to a library sub-tree by name: the skeleton binds it to the library's
// output after loading. The four queries go to that output; unbound, it answers as a
// missing input does.
#pragma once

#include "anim/SkeletalAnimationForward.h"

class CSkeletalAnimationLibraryOutput;

class CSkeletalAnimationInstance : public CSkeletalAnimationForward {
 public:
  CSkeletalAnimationInstance() : m_reference(nullptr) {}

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  // Caches the referenced library tree and takes its output's frame count; true (failure)
  // while unbound.
  bool cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) override;
  void getStats(SAnimationStats* stats) const override;

  CSkeletalAnimationLibraryOutput* getReference() const { return m_reference; }
  void setReference(CSkeletalAnimationLibraryOutput* reference) { m_reference = reference; }

 protected:
  const CSkeletalAnimation* getForwardTarget() const override;

 private:
  CSkeletalAnimationLibraryOutput* m_reference;
};
