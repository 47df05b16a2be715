// The output of a library sub-tree: a pass-through node that knows the library hierarchy
// it belongs to (set by the skeleton after loading), so instance nodes that name the
// library reach its whole tree.
#pragma once

#include "anim/SkeletalAnimationOutput.h"

class CSkeletalAnimationHierarchyOutput;

class CSkeletalAnimationLibraryOutput : public CSkeletalAnimationOutput {
 public:
  CSkeletalAnimationLibraryOutput() : m_library(nullptr) {}

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  CSkeletalAnimationHierarchyOutput* getLibrary() const { return m_library; }
  void setLibrary(CSkeletalAnimationHierarchyOutput* library) { m_library = library; }

 private:
  CSkeletalAnimationHierarchyOutput* m_library;
};
