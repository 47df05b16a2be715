// The named root of an animation tree (one per skeleton animation and per library
// sub-tree). It owns the tree's nodes and forwards the four queries to its output node;
// without one it answers as a missing input does.
#pragma once

#include "anim/SkeletalAnimationForward.h"

class CSkeletalAnimationHierarchyOutput : public CSkeletalAnimationForward {
 public:
  // Hierarchy records nested inside node lists deeper than this are refused.
  static const int kMaxNesting = 8;

  CSkeletalAnimationHierarchyOutput();
  ~CSkeletalAnimationHierarchyOutput() override;

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  // The base record, the node list (each node created by its stored class hash and read),
  // then the output index. Every input index a node gives, and the output index, must
  // name one of the list's nodes, and no node may take more inputs than its kind does.
  bool loadStreamBinary(CInStream& stream, CSkeleton* skeleton, String& error) override;
  // Caches every node in order; true at the first failure. Takes the output's frame count.
  bool cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) override;
  void getStats(SAnimationStats* stats) const override;

  // Binds a newly cached file to every node without a file that names it.
  void notifyAnimationFileCached(const CSkeleton* skeleton, CSkeletalAnimationFile* file);
  void markManualCacheAnimations(const CSkeleton* skeleton) {}

  int getNodeCount() const { return m_nodes.n(); }
  // The caller keeps the index below the count.
  CSkeletalAnimation* getNode(int index) const { return m_nodes[index]; }
  CSkeletalAnimation* getOutput() const { return m_output; }
  // Forgets a node being destroyed (it is the output no more).
  void removeNode(CSkeletalAnimation* node);

 protected:
  const CSkeletalAnimation* getForwardTarget() const override { return m_output; }

 private:
  void deleteNodes();
  bool readNodes(CInStream& stream, CSkeleton* skeleton, String& error);
  bool resolveNodeInputs(const CSkeleton* skeleton, String& error);

  Array<CSkeletalAnimation*> m_nodes;
  CSkeletalAnimation* m_output;
};
