/*
 * Builds a set of slabs around a box or a convex polyhedron and classifies boxes against it. setup
 * gathers candidate slabs from the faces, then copies the best of them into m_slabs; a failure at
 * either input check ends in setEmpty. classifyBox reads only the first m_nSlabs entries, so one
 * of the setters must have run before it.
 */
#include "core/math/ClipVolume.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/ConvexPolyhedron.h"

#include <cfloat>
#include <cmath>

namespace {

// Candidate slabs gathered from the faces before the best 16 are chosen.
const int kMaxCandidates = 48;
// Faces whose normals agree more closely than this share one slab.
const float kParallel = 0.98f;

float thickness(const SClipSlab& s) { return s.fMax - s.fMin; }

}  // namespace

void CClipVolume::setEmpty() {
  m_nSlabs = 1;
  m_slabs[0].vecNormal = CVector(1.0f, 0.0f, 0.0f);
  m_slabs[0].fMin = FLT_MAX;
  // Any box with finite corners has fHi <= FLT_MAX, so classifyBox returns -1 for it.
  m_slabs[0].fMax = FLT_MIN;
}

void CClipVolume::setToBox(const CBoundingBox3D& box) {
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
    setEmpty();
    return;
  }
  m_nSlabs = 3;
  const CVector axes[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
  for (int i = 0; i < 3; ++i) {
    m_slabs[i].vecNormal = axes[i];
    m_slabs[i].fMin = (&box.min.x)[i];
    m_slabs[i].fMax = (&box.max.x)[i];
  }
}

bool CClipVolume::setup(const CConvexPolyhedron& polyhedron) {
  if (polyhedron.getFirstFace() == nullptr) {
    setEmpty();
    return false;
  }
  SClipSlab candidates[kMaxCandidates];
  int nCandidates = 0;
  for (CWingedEdgeModel::SFace* f = polyhedron.getFirstFace(); f != nullptr && nCandidates < kMaxCandidates;
       f = f->poNext) {
    bool bShared = false;
    for (int i = 0; i < nCandidates && !bShared; ++i)
      bShared = std::fabs(f->vecNormal * candidates[i].vecNormal) > kParallel;
    // The absolute value lets opposite faces share, so a cube's six faces give three candidates.
    if (bShared) continue;
    SClipSlab& c = candidates[nCandidates++];
    c.vecNormal = f->vecNormal;
    c.fMin = 1e30f;
    c.fMax = -1e30f;
    // Measures every vertex, not just the face's own, so each slab holds the whole polyhedron.
    // Dropping a face or a candidate therefore only loosens the volume.
    for (CWingedEdgeModel::SVert* v = polyhedron.getFirstVert(); v != nullptr; v = v->poNext) {
      const float d = v->vecPos * c.vecNormal;
      if (d < c.fMin) c.fMin = d;
      if (d > c.fMax) c.fMax = d;
    }
    if (c.fMin >= c.fMax) {
      setEmpty();
      return false;
    }
  }
  // The thinnest slab first, then the one that scores lowest against those chosen.
  m_nSlabs = 0;
  while (nCandidates > 0 && m_nSlabs < kMaxClipSlabs) {
    int nBest = 0;
    float fBest = 0.0f;
    for (int i = 0; i < nCandidates; ++i) {
      float fScore;
      if (m_nSlabs == 0) {
        fScore = thickness(candidates[i]);
      } else {
        // Lower is better: squared cosines penalise directions close to chosen ones. After one
        // slab, a perpendicular candidate of thickness 10 scores 2 * 60 = 120, while one of
        // thickness 0 at cosine 0.9 scores 2.81 * 50 = 140.5 and loses.
        float fSum = 2.0f;
        for (int j = 0; j < m_nSlabs; ++j) {
          const float d = candidates[i].vecNormal * m_slabs[j].vecNormal;
          fSum += d * d;
        }
        fScore = fSum / static_cast<float>(m_nSlabs) * (50.0f + thickness(candidates[i]));
      }
      if (i == 0 || fScore < fBest) {
        nBest = i;
        fBest = fScore;
      }
    }
    m_slabs[m_nSlabs++] = candidates[nBest];
    // The last candidate fills the hole, so no slab is chosen twice.
    candidates[nBest] = candidates[--nCandidates];
  }
  return true;
}

int CClipVolume::classifyBox(const CBoundingBox3D& box) const {
  bool bInside = true;
  for (int i = 0; i < m_nSlabs; ++i) {
    const SClipSlab& s = m_slabs[i];
    double lo = 0.0, hi = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      const double n = (&s.vecNormal.x)[axis];
      const double a = n * (&box.min.x)[axis];
      const double b = n * (&box.max.x)[axis];
      lo += a < b ? a : b;
      hi += a < b ? b : a;
    }
    const float fLo = static_cast<float>(lo);
    const float fHi = static_cast<float>(hi);
    // For a slab from 0 to 10, a box from 10 to 12 is outside, 8 to 12 crosses and 0 to 10 is
    // inside. A crossing does not end the loop, because a later slab may still put the box
    // outside.
    if (fLo >= s.fMax || fHi <= s.fMin) return -1;
    if (fLo < s.fMin || fHi > s.fMax) bInside = false;
  }
  return bInside ? 1 : 0;
}
