/*
 * Decides whether a new physics contact is stored, merged, swapped for a stored one or dropped, so
 * that a limited result array still covers each contact patch. A contact first passes validity
 * checks, then is compared with stored duplicates, then with stored contacts of a similar normal.
 * From three such candidates on, they are projected onto a common plane, and those that span the
 * patch or are clearly deepest are marked to keep. A return of true can also mean that the stored
 * contacts already represent the new one.
 */
#include "collision/CollisionResult.h"

#include "collision/CollisionInfo.h"

#include <cfloat>
#include <cmath>
#include <cstring>



// ---- The physics-contact gate -------------------------------------------------------------

namespace {

const float kContactUnitTolerance = 0.001f;
const float kContactCoordinateLimit = 32767.0f;
// Squared distance: points up to 0.01 apart count as equal.
const float kContactMergeDistanceSq = 0.0001f;
// Cosine of about 0.23 degrees; the group alignment below is about 18 degrees.
const float kContactMergeAlignment = 0.999992f;
const float kContactGroupAlignment = 0.95f;
const float kContactSpreadMargin = 0.01f;
const float kContactDepthDominance = 0.01f;
const float kContactDominantDepth = 0.1f;
const float kContactDegenerateSpreadSq = 0.0001f;

// One contact the gate may keep: a stored result, or the new contact (no result).
struct SContactCandidate {
  SCollisionResult* m_pResult;
  CVector m_vecPoint;
  // Equals the point until the spread step moves it onto the common plane.
  CVector m_vecProjected;
  float m_fDepth;
  bool m_bKeep;
};

// The closest pair of candidates by projected points; a strictly smaller distance replaces.
void contactClosestPair(const SContactCandidate* candidates, int n, int& x, int& y) {
  float fBest = FLT_MAX;
  x = 0;
  y = n > 1 ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const float d = candidates[i].m_vecProjected.distanceSqTo(candidates[j].m_vecProjected);
      if (d < fBest) {
        fBest = d;
        x = i;
        y = j;
      }
    }
  }
}

// The smallest squared distance from candidate a to the centroid and to every candidate
// other than a and b.
float contactNearestOther(const SContactCandidate* candidates, int n, int a, int b, const CVector& centroid) {
  // Starting from the centroid gives a finite answer even when a and b are the only candidates.
  float fBest = candidates[a].m_vecProjected.distanceSqTo(centroid);
  for (int i = 0; i < n; ++i) {
    if (i == a || i == b) continue;
    const float d = candidates[a].m_vecProjected.distanceSqTo(candidates[i].m_vecProjected);
    if (d < fBest) fBest = d;
  }
  return fBest;
}

}  // namespace

bool SCollisionInfoODE::fillContact(SCollisionResult* slot, const CVector& point, const CVector& normal, float depth,
                                    const SCollisionTri* triangle, float entryTime, float exitTime) {
  if (!m_pResults || slot < m_pResults || slot >= m_pResults + m_nResultCapacity) return false;
  slot->reset();
  slot->m_context = m_context;
  if (triangle) {
    slot->m_resultTri.copy(*triangle);
    // The pointer refers to the caller's triangle and is good only while that triangle lives; the
    // copy above does not depend on it.
    slot->m_pHitTriangle = triangle;
  } else {
    // Clears the copy so that a reused slot shows no earlier triangle.
    std::memset(static_cast<void*>(&slot->m_resultTri), 0, sizeof slot->m_resultTri);
  }
  slot->m_vecPoint = point;
  slot->m_vecNormal = normal;
  slot->m_fDepth = depth;
  slot->m_fEntryTime = entryTime;
  slot->m_fExitTime = exitTime;
  return true;
}

bool SCollisionInfoODE::createResult(const float* pointIn, const float* normalIn, float depth,
                                     const SCollisionTri* triangle, float entryTime, float exitTime, const char*) {
  if (!m_pResults || m_nResultCapacity < 1) return false;
  const CVector p = collisionVector(pointIn);
  const CVector n = collisionVector(normalIn);
  // Written as a negated comparison so that a NaN normal is refused; the coordinate test below
  // does the same.
  if (!(std::fabs(n.lengthSq() - 1.0f) < kContactUnitTolerance)) return false;
  for (int i = 0; i < 3; ++i)
    if (!(pointIn[i] >= -kContactCoordinateLimit && pointIn[i] <= kContactCoordinateLimit)) return false;

  // An equal contact already stored only deepens.
  for (int i = 0; i < m_nResultCount; ++i) {
    SCollisionResult& r = m_pResults[i];
    if (p.distanceSqTo(r.m_vecPoint) <= kContactMergeDistanceSq && n * r.m_vecNormal >= kContactMergeAlignment) {
      // The stored point, normal and triangle stay as they were.
      if (depth > r.m_fDepth) r.m_fDepth = depth;
      return true;
    }
  }
  auto fill = [&](SCollisionResult* slot) { return fillContact(slot, p, n, depth, triangle, entryTime, exitTime); };
  // Takes the next slot without a check, so call it only when bRoom is true.
  auto append = [&]() { return fill(&m_pResults[m_nResultCount++]); };
  const bool bRoom = m_nResultCount < m_nResultCapacity;
  if (m_nResultCount < 2 && bRoom) return append();

  // The group of contacts of a similar normal, in list order, then the new contact.
  SContactCandidate candidates[kMaxContactResults + 1];
  int g = 0;
  for (int i = 0; i < m_nResultCount; ++i) {
    SCollisionResult& r = m_pResults[i];
    if (!(n * r.m_vecNormal > kContactGroupAlignment)) continue;
    // The candidate list is full: a contact that would need more room is refused.
    if (g >= kMaxContactResults) return false;
    candidates[g++] = {&r, r.m_vecPoint, r.m_vecPoint, r.m_fDepth, false};
  }
  // The new contact comes last, at nNew, and is the one candidate with a null result; the array
  // has one extra place for it.
  candidates[g++] = {nullptr, p, p, depth, false};
  const int nNew = g - 1;
  CVector sumNormal = n;
  CVector centroid = p;
  for (int i = 0; i < nNew; ++i) {
    sumNormal += candidates[i].m_pResult->m_vecNormal;
    centroid += candidates[i].m_vecPoint;
  }
  CVector planeNormal = sumNormal;
  planeNormal.normalize();
  centroid *= 1.0f / static_cast<float>(g);
  const float h = centroid * planeNormal;

  if (g < 3) {
    if (bRoom) return append();
    // With no room, a single similar contact gives way if the new one is at least as deep.
    if (g == 2) return candidates[0].m_fDepth <= depth ? fill(candidates[0].m_pResult) : false;
    if (m_nResultCount == 1) return m_pResults[0].m_fDepth >= depth ? false : fill(&m_pResults[0]);
    if (m_nResultCount < 2) return false;
    int a = 0, b = 1;
    float fBest = FLT_MAX;
    for (int i = 0; i < m_nResultCount; ++i) {
      for (int j = i + 1; j < m_nResultCount; ++j) {
        const float d = m_pResults[i].m_vecPoint.distanceSqTo(m_pResults[j].m_vecPoint);
        if (d < fBest) {
          fBest = d;
          a = i;
          b = j;
        }
      }
    }
    // No stored contact is similar, so the closest stored pair loses its shallower member,
    // whatever the new depth.
    return fill(m_pResults[a].m_fDepth < m_pResults[b].m_fDepth ? &m_pResults[a] : &m_pResults[b]);
  }

  // Spread: keep the candidates that span the patch on the group's average plane.
  for (int i = 0; i < g; ++i) {
    SContactCandidate& c = candidates[i];
    // Moves the point along the normal to height h: with normal (0, 0, 1) and h 2, a point at z
    // 2.5 goes to z 2.
    c.m_vecProjected = c.m_vecPoint + planeNormal * (h - c.m_vecPoint * planeNormal);
  }
  // Replaces candidate i: the new contact is absorbed, a stored one is overwritten.
  auto replace = [&](int i) { return i == nNew ? true : fill(candidates[i].m_pResult); };

  int a = 0;
  float fFarthest = -1.0f;
  for (int i = 0; i < g; ++i) {
    const float d = candidates[i].m_vecProjected.distanceSqTo(centroid);
    if (d > fFarthest) {
      fFarthest = d;
      a = i;
    }
  }
  candidates[a].m_bKeep = true;
  int deepest = -1, second = -1;
  for (int i = 0; i < g; ++i) {
    const float fDepth = candidates[i].m_fDepth;
    // On equal depths the later candidate wins, so the new contact beats a stored equal. Depths
    // 0.1, 0.3, 0.3 give deepest 2 and second 1.
    if (deepest < 0 || fDepth >= candidates[deepest].m_fDepth) {
      second = deepest;
      deepest = i;
    } else if (second < 0 || fDepth >= candidates[second].m_fDepth) {
      second = i;
    }
  }
  if (candidates[deepest].m_fDepth > candidates[second].m_fDepth + kContactDepthDominance)
    candidates[deepest].m_bKeep = true;
  const CVector d = centroid - candidates[a].m_vecProjected;
  // Even the farthest candidate is within 0.01 of the centroid, so spread says nothing and depth
  // decides: the new contact replaces the second deepest only if it is itself the deepest.
  if (d.lengthSq() < kContactDegenerateSpreadSq) {
    if (deepest != nNew) return true;
    return fill(candidates[second].m_pResult);
  }
  // Looks for the candidate farthest from a beyond the centroid; b stays -1 if there is none.
  int b = -1;
  float fBeyond = d * centroid;
  for (int i = 0; i < g; ++i) {
    const float s = d * candidates[i].m_vecProjected;
    if (s > fBeyond) {
      fBeyond = s;
      b = i;
    }
  }
  if (b >= 0) {
    candidates[b].m_bKeep = true;
    const CVector e = candidates[a].m_vecProjected - candidates[b].m_vecProjected;
    // The side direction, scaled by the bit-pattern estimate of 1 / |N x E|.
    const CVector side = planeNormal.crossProduct(e);
    const CVector s = side * fastInvSqrtBits(side.lengthSq());
    // With s near unit length, these products are distances to either side of the line from b to
    // a, so the margin is about 0.01 in length.
    const float sc = s * centroid;
    int nMax = 0, nMin = 0;
    for (int i = 1; i < g; ++i) {
      const float v = s * candidates[i].m_vecProjected;
      if (v > s * candidates[nMax].m_vecProjected) nMax = i;
      if (v < s * candidates[nMin].m_vecProjected) nMin = i;
    }
    if (s * candidates[nMax].m_vecProjected > sc + kContactSpreadMargin) candidates[nMax].m_bKeep = true;
    if (s * candidates[nMin].m_vecProjected < sc - kContactSpreadMargin) candidates[nMin].m_bKeep = true;
  }
  // The stored contacts already span the patch without the new one. Otherwise the first unmarked
  // stored contact is overwritten, even when there is room.
  if (!candidates[nNew].m_bKeep) return true;
  for (int i = 0; i < g; ++i)
    if (!candidates[i].m_bKeep) return fill(candidates[i].m_pResult);

  // Every candidate spans the patch.
  if (bRoom) return append();
  // The array is full and every candidate is marked, so one of the closest two must go.
  int x, y;
  contactClosestPair(candidates, g, x, y);
  const SContactCandidate& cx = candidates[x];
  const SContactCandidate& cy = candidates[y];
  // A dominant deepest contact stays: at depth 0.3 against 0.1, the shallower is below 0.15 and is
  // replaced.
  if (x == deepest && cx.m_fDepth > kContactDominantDepth && cy.m_fDepth < 0.5f * cx.m_fDepth) return replace(y);
  if (y == deepest && cy.m_fDepth > kContactDominantDepth && cx.m_fDepth < 0.5f * cy.m_fDepth) return replace(x);
  const float dX = contactNearestOther(candidates, g, x, y, centroid);
  const float dY = contactNearestOther(candidates, g, y, x, centroid);
  // Otherwise the one more crowded by the remaining candidates or the centroid goes; on a tie, y.
  return replace(dX < dY ? x : y);
}
