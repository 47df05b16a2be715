// A reference to another animation of the skeleton (its hierarchy output), bound by name
// after loading. The four queries go to it; unbound, it answers as a missing input does.
#pragma once

#include "anim/SkeletalAnimationForward.h"

class CSkeletalAnimationHierarchyInstance : public CSkeletalAnimationForward {
 public:
  CSkeletalAnimationHierarchyInstance() : m_reference(nullptr) {}
  ~CSkeletalAnimationHierarchyInstance() override { m_reference = nullptr; }

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  // Passes the flag to every named node of the referenced hierarchy (not to this node).
  void setManualCacheFlag(bool bOn) override;

  // Binds the hierarchy and takes its name (empty for null).
  void setHierarchy(CSkeletalAnimationHierarchyOutput* hierarchy);
  CSkeletalAnimationHierarchyOutput* getReference() const { return m_reference; }

 protected:
  const CSkeletalAnimation* getForwardTarget() const override;

 private:
  CSkeletalAnimationHierarchyOutput* m_reference;
};
