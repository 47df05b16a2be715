// Poses and the bones an operation touches.
//
// A pose is an array of SPoseBone, one per skeleton bone, each relative to its parent
// bone. A CBoneSet is a sorted list of weighted blocks of bone indices; since bones are
// stored depth first, a bone's subtree is one block. The pose functions below are the
// blending arithmetic every animation node, channel and look-at shares: each walks the
// bones of every block (first to last, inclusive) and allocates nothing.
#pragma once

#include "core/Array.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

#include <cstdint>

class CSkeleton;

const CVector kHomePoseBoneScale(1.0f, 1.0f, 1.0f);
const CVector kHomePoseBonePos(0.0f, 0.0f, 0.0f);

struct SPoseBone {
  CQuat m_orient = CQuat(1.0f, 0.0f, 0.0f, 0.0f);
  CVector m_scale = kHomePoseBoneScale;
  CVector m_position = kHomePoseBonePos;

  // The bone-to-parent matrix: the rotation of m_orient scaled by 2 / |q|^2 (so q need not
  // be of unit length), row i times the scale's component i, translation m_position.
  void computeBoneToParentMatrix(CXForm* out) const;
};

class CBoneSet {
 public:
  // Bone indices are 8-bit: a set reaches bones 0 to 255 (skeletons hold at most 200).
  struct Block {
    uint8_t first;
    uint8_t last;  // inclusive
    float weight;
  };

  CBoneSet();
  CBoneSet(const CBoneSet&) = delete;

  // Empties the set for the skeleton and adds one block of weight: every bone when bone is
  // negative, else the bone and its subtree. A skeleton without bones, or a bone outside
  // it, leaves the set empty.
  void reset(const CSkeleton* skeleton, int bone, float weight);
  // Adds the weighted range, keeping the blocks sorted and apart; where it overlaps a
  // block of another weight, the new range wins.
  void addRange(int first, int last, float weight);
  void addBone(int bone, float weight) { addRange(bone, bone, weight); }
  // Restores the order around block index after it was inserted or changed: overlapping
  // blocks are cut so the one of the merged block's weight wins, touching blocks of equal
  // weight are joined.
  void mergeBlock(int index);
  // 2: a lies within b; 3: b lies within a; 1: they overlap, or touch with equal weights
  // (not when strict); 0: apart.
  static int isOverlap(Block a, Block b, bool strict);
  // One block from bone 0 to the skeleton's last bone (its weight not looked at).
  bool isAllBones() const;
  // True when some block holds the bone.
  bool containsBone(int bone) const;
  // A set of the same blocks is left alone; otherwise the skeleton and blocks are copied.
  CBoneSet& operator=(const CBoneSet& other);

  void removeAll() { m_blocks.n(0); }
  int getBlockCount() const { return m_blocks.n(); }
  const Block* getBlocks() const { return m_blocks.n() > 0 ? &m_blocks[0] : nullptr; }
  const Block& getBlock(int index) const { return m_blocks[index]; }
  const CSkeleton* getSkeleton() const { return m_skeleton; }

 private:
  void insertBlock(int index, const Block& block);
  void removeBlock(int index);

  const CSkeleton* m_skeleton;
  Array<Block> m_blocks;
};

// D moves toward S: per block u = t x weight; positions and scales linearly, orientations by
// slerp.
void tweenPoses(SPoseBone* destination, const SPoseBone* source, float t, const CBoneSet::Block* blocks, int count);
void tweenPoses(SPoseBone* destination, const SPoseBone* source, float t, const CBoneSet& set);
// The difference that turns base into target: position target - base, orientation
// inverse(base) then target, scale target / base. Block weights are not used.
void computePoseDifference(SPoseBone* out, const SPoseBone* base, const SPoseBone* target,
                           const CBoneSet::Block* blocks, int count);
void computePoseDifference(SPoseBone* out, const SPoseBone* base, const SPoseBone* target, const CBoneSet& set);
// Base plus the difference at weight x block weight (a weight within 0.001 of 1 applies it
// whole; otherwise positions scale, orientations by quatPow, scales by the power).
void applyDifferenceToPose(SPoseBone* out, const SPoseBone* base, const SPoseBone* difference, float weight,
                           const CBoneSet::Block* blocks, int count);
void applyDifferenceToPose(SPoseBone* out, const SPoseBone* base, const SPoseBone* difference, float weight,
                           const CBoneSet& set);
// The home pose with the given positions: identity orientation, unit scale.
void poseToHome(SPoseBone* pose, const CBoneSet::Block* blocks, int count, const CVector* positions);
void poseToHome(SPoseBone* pose, const CBoneSet& set, const CVector* positions);
// Adds each bone's origin to its position.
void addDefaultBoneOrgToPose(SPoseBone* pose, const CVector* origins, const CBoneSet* set);
