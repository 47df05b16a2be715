/*
 * Keeps a set of skeleton bones as a list of index ranges with weights, and runs the pose
 * arithmetic over those ranges. addRange puts a new range near its place, then mergeBlock cuts or
 * joins the neighbours, so the list ends sorted and without overlaps and the newest weight wins.
 * The binary search in containsBone relies on that order, and the pose functions on a bone turning
 * up just once. Pose arrays are indexed by bone number, and bones outside the ranges are left
 * untouched.
 */
#include "anim/BoneSet.h"

#include "anim/Skeleton.h"

#include <cmath>

// The factor s is 2 divided by the squared length, so the orientation need not be of unit length.
// Each row is where a bone axis lands in the parent, times that axis's scale: a quarter turn about
// z (w = z = 0.7071) at scale 1 makes row 0 (0, 1, 0).
void SPoseBone::computeBoneToParentMatrix(CXForm* out) const {
  const float w = m_orient.w, x = m_orient.x, y = m_orient.y, z = m_orient.z;
  const float s = 2.0f / (w * w + x * x + y * y + z * z);
  const float rows[3][3] = {{1.0f - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y)},
                            {s * (x * y - w * z), 1.0f - s * (x * x + z * z), s * (y * z + w * x)},
                            {s * (x * z + w * y), s * (y * z - w * x), 1.0f - s * (x * x + y * y)}};
  const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
  for (int row = 0; row < 3; ++row)
    out->setRow(row, CVector(rows[row][0] * scale[row], rows[row][1] * scale[row], rows[row][2] * scale[row]));
  out->setRow(3, m_position);
}

CBoneSet::CBoneSet() : m_skeleton(nullptr) {}

// A negative bone takes the whole skeleton; a valid one takes the run from itself to its last
// descendant, which needs descendants to be numbered without gaps. A null skeleton or a bone past
// the end leaves the set empty.
void CBoneSet::reset(const CSkeleton* skeleton, int bone, float weight) {
  removeAll();
  m_skeleton = skeleton;
  const int count = skeleton ? skeleton->getBoneCount() : 0;
  if (count <= 0) return;
  if (bone < 0) {
    addRange(0, count - 1, weight);
  } else if (bone < count) {
    addRange(bone, skeleton->getBone(bone).m_lastDescendant, weight);
  }
}

// Answers 0 for apart, 1 for a partial overlap, 2 for a within b and 3 for b within a; equal
// ranges give 2. The blocks are first sorted by their first bone, and the answer allows for the
// swap.
int CBoneSet::isOverlap(Block a, Block b, bool strict) {
  bool bSwapped = false;
  if (a.first > b.first) {
    const Block kept = a;
    a = b;
    b = kept;
    bSwapped = true;
  }
  if (a.first >= b.first && a.last <= b.last) return bSwapped ? 3 : 2;
  if (a.first <= b.first && a.last >= b.last) return bSwapped ? 2 : 3;
  if (a.first < b.first && a.last + 1 > b.first) return 1;
  // Ranges that only touch, such as 0 to 4 and 5 to 9, count as overlapping when their weights are
  // equal and strict is off, which lets mergeBlock join them.
  if (a.first < b.first && a.last + 1 == b.first) return !strict && a.weight == b.weight ? 1 : 0;
  return 0;
}

void CBoneSet::insertBlock(int index, const Block& block) {
  const int count = m_blocks.n();
  m_blocks.n(count + 1);
  for (int i = count; i > index; --i) m_blocks[i] = m_blocks[i - 1];
  m_blocks[index] = block;
}

void CBoneSet::removeBlock(int index) {
  const int count = m_blocks.n();
  for (int i = index; i < count - 1; ++i) m_blocks[i] = m_blocks[i + 1];
  m_blocks.n(count - 1);
}

void CBoneSet::addRange(int first, int last, float weight) {
  const Block added = {static_cast<uint8_t>(first), static_cast<uint8_t>(last), weight};
  const int count = m_blocks.n();
  // The search skips blocks that end with a gap before the new range but stops at one that touches
  // it, since the two may join.
  int i = 0;
  while (i < count && m_blocks[i].last + 1 < first) ++i;
  if (i == count) {
    insertBlock(count, added);
    return;
  }
  if (m_blocks[i].first > last + 1) {
    insertBlock(i, added);
    return;
  }
  if (m_blocks[i].first == first && m_blocks[i].last == last) {
    m_blocks[i].weight = weight;
  } else if (m_blocks[i].last >= last) {
    // The new block goes ahead of one that ends at or after it and behind one that ends sooner.
    insertBlock(i, added);
  } else {
    insertBlock(++i, added);
  }
  mergeBlock(i);
}

void CBoneSet::mergeBlock(int index) {
  // The weight marks the new block: where weights differ, the block carrying it keeps its bones
  // and the other is cut.
  const float w = m_blocks[index].weight;
  // A cut that would leave a block with nothing in it removes the block instead.
  auto setBounds = [this](int at, int first, int last) {
    if (first > last) {
      removeBlock(at);
    } else {
      m_blocks[at].first = static_cast<uint8_t>(first);
      m_blocks[at].last = static_cast<uint8_t>(last);
    }
  };
  // Starts one block early, because the new range may reach back into its predecessor. After a cut
  // or a removal j stays put, so the changed pair is compared again.
  int j = index > 0 ? index - 1 : 0;
  while (j < m_blocks.n() - 1) {
    const Block a = m_blocks[j];
    const Block b = m_blocks[j + 1];
    const int overlap = isOverlap(a, b, false);
    if (overlap == 0) {
      ++j;
      continue;
    }
    if (a.weight == b.weight) {
      if (overlap == 2) {
        removeBlock(j);
      } else if (overlap == 1) {
        m_blocks[j].last = b.last;
        removeBlock(j + 1);
      } else {
        removeBlock(j + 1);
      }
    } else if (overlap == 2) {  // a within b
      if (a.weight != w) {
        removeBlock(j);
      } else if (a.first == b.first) {
        setBounds(j + 1, a.last + 1, b.last);
      } else {
        // For new bones 3 to 5 inside an old 0 to 9, the two blocks swap places, the tail 6 to 9
        // is inserted after them and the old block shrinks to 0 to 2.
        m_blocks[j] = b;
        m_blocks[j + 1] = a;
        if (a.last != b.last) {
          insertBlock(j + 2, b);
          m_blocks[j + 2].first = static_cast<uint8_t>(a.last + 1);
        }
        setBounds(j, b.first, a.first - 1);
      }
    } else if (overlap == 1) {
      // Blocks 0 to 4 and 5 to 9 given a new 3 to 6 end as 0 to 2, 3 to 6 and 7 to 9 when all
      // three weights differ.
      if (a.weight == w) {
        setBounds(j + 1, a.last + 1, b.last);
      } else {
        setBounds(j, a.first, b.first - 1);
      }
    } else {  // b within a
      if (a.weight == w) {
        removeBlock(j + 1);
      } else {
        if (a.last != b.last) {
          insertBlock(j + 2, a);
          m_blocks[j + 2].first = static_cast<uint8_t>(b.last + 1);
        }
        setBounds(j, a.first, b.first - 1);
      }
    }
  }
}

// The weight is not looked at, but a full set split into blocks of different weights answers
// false.
bool CBoneSet::isAllBones() const {
  return m_skeleton && m_blocks.n() == 1 && m_blocks[0].first == 0 &&
         m_blocks[0].last == m_skeleton->getBoneCount() - 1;
}

bool CBoneSet::containsBone(int bone) const {
  int lo = 0, hi = m_blocks.n() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) >> 1;
    if (bone < m_blocks[mid].first) {
      hi = mid - 1;
    } else if (bone > m_blocks[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

CBoneSet& CBoneSet::operator=(const CBoneSet& other) {
  if (this == &other) return *this;
  bool bSame = m_blocks.n() == other.m_blocks.n();
  for (int i = 0; bSame && i < m_blocks.n(); ++i)
    bSame = m_blocks[i].first == other.m_blocks[i].first && m_blocks[i].last == other.m_blocks[i].last &&
            m_blocks[i].weight == other.m_blocks[i].weight;
  if (bSame) return *this;
  m_skeleton = other.m_skeleton;
  m_blocks.n(other.m_blocks.n());
  for (int i = 0; i < m_blocks.n(); ++i) m_blocks[i] = other.m_blocks[i];
  return *this;
}

void tweenPoses(SPoseBone* destination, const SPoseBone* source, float t, const CBoneSet::Block* blocks, int count) {
  for (int k = 0; k < count; ++k) {
    // With t at 0.5 and a block weight of 0.5, a bone moves a quarter of the way to the source.
    const float u = t * blocks[k].weight;
    for (int i = blocks[k].first; i <= blocks[k].last; ++i) {
      SPoseBone& d = destination[i];
      const SPoseBone& s = source[i];
      d.m_position += (s.m_position - d.m_position) * u;
      d.m_orient = slerp(d.m_orient, s.m_orient, u);
      d.m_scale += (s.m_scale - d.m_scale) * u;
    }
  }
}

void tweenPoses(SPoseBone* destination, const SPoseBone* source, float t, const CBoneSet& set) {
  tweenPoses(destination, source, t, set.getBlocks(), set.getBlockCount());
}

void computePoseDifference(SPoseBone* out, const SPoseBone* base, const SPoseBone* target,
                           const CBoneSet::Block* blocks, int count) {
  for (int k = 0; k < count; ++k) {
    for (int i = blocks[k].first; i <= blocks[k].last; ++i) {
      const SPoseBone b = base[i];
      const SPoseBone& t = target[i];
      // Negating w alone gives the negated conjugate, which for a unit quaternion is the same
      // rotation as the inverse.
      const CQuat inverse(-b.m_orient.w, b.m_orient.x, b.m_orient.y, b.m_orient.z);
      out[i].m_position = t.m_position - b.m_position;
      out[i].m_orient = inverse * t.m_orient;
      // Scale differences are ratios, so no component of the base scale may be zero.
      out[i].m_scale = CVector(t.m_scale.x / b.m_scale.x, t.m_scale.y / b.m_scale.y, t.m_scale.z / b.m_scale.z);
    }
  }
}

void computePoseDifference(SPoseBone* out, const SPoseBone* base, const SPoseBone* target, const CBoneSet& set) {
  computePoseDifference(out, base, target, set.getBlocks(), set.getBlockCount());
}

namespace {

// Raises the ratio to the power u through its logarithm, so it has to be positive. A base of 2
// with a ratio of 4 and u at 0.5 gives 4.
float scaleDifferencePart(float base, float difference, float u) {
  if (difference == 1.0f) return base;
  return base * static_cast<float>(std::exp(static_cast<double>(u) * std::log(static_cast<double>(difference))));
}

}  // namespace

// Reverses computePoseDifference: at full weight, base and difference give back the target. The
// difference multiplies on the right because the base's inverse stood on the left there.
void applyDifferenceToPose(SPoseBone* out, const SPoseBone* base, const SPoseBone* difference, float weight,
                           const CBoneSet::Block* blocks, int count) {
  for (int k = 0; k < count; ++k) {
    const float u = weight * blocks[k].weight;
    const bool bWhole = std::fabs(u - 1.0f) < 0.001f;
    for (int i = blocks[k].first; i <= blocks[k].last; ++i) {
      const SPoseBone b = base[i];
      const SPoseBone& f = difference[i];
      if (bWhole) {
        out[i].m_position = b.m_position + f.m_position;
        out[i].m_orient = b.m_orient * f.m_orient;
        out[i].m_scale = CVector(b.m_scale.x * f.m_scale.x, b.m_scale.y * f.m_scale.y, b.m_scale.z * f.m_scale.z);
      } else {
        out[i].m_position = b.m_position + f.m_position * u;
        out[i].m_orient = b.m_orient * quatPow(f.m_orient, u);
        out[i].m_scale = CVector(scaleDifferencePart(b.m_scale.x, f.m_scale.x, u),
                                 scaleDifferencePart(b.m_scale.y, f.m_scale.y, u),
                                 scaleDifferencePart(b.m_scale.z, f.m_scale.z, u));
      }
    }
  }
}

void applyDifferenceToPose(SPoseBone* out, const SPoseBone* base, const SPoseBone* difference, float weight,
                           const CBoneSet& set) {
  applyDifferenceToPose(out, base, difference, weight, set.getBlocks(), set.getBlockCount());
}

void poseToHome(SPoseBone* pose, const CBoneSet::Block* blocks, int count, const CVector* positions) {
  for (int k = 0; k < count; ++k)
    for (int i = blocks[k].first; i <= blocks[k].last; ++i) {
      pose[i] = SPoseBone();
      if (positions) pose[i].m_position = positions[i];
    }
}

void poseToHome(SPoseBone* pose, const CBoneSet& set, const CVector* positions) {
  poseToHome(pose, set.getBlocks(), set.getBlockCount(), positions);
}

// Adds to the positions already there, so a second call shifts the bones again.
void addDefaultBoneOrgToPose(SPoseBone* pose, const CVector* origins, const CBoneSet* set) {
  if (!set) return;
  for (int k = 0; k < set->getBlockCount(); ++k)
    for (int i = set->getBlock(k).first; i <= set->getBlock(k).last; ++i) pose[i].m_position += origins[i];
}
