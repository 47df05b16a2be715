/*
 * Evaluates an actor's path as a chain of cubic segments between keys, giving position,
 * orientation and velocity for a time, and a time for a point. Keys live in one raw block of
 * fixed-stride records, and edits to them take effect through setupPath, which moves the origin to
 * the first key, derives start times, tangents, segments and quaternions, and then builds the time
 * table. Queries go from time through that table to a key parameter, whose whole part picks the
 * segment and whose fraction is eased and fed to the cubic. Results are in path space until the
 * world-space getters apply the path's placement.
 */
#include "actors/SplinePath.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/Spline.h"
#include "core/math/XForm.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Beyond this the ease slope would overflow the easing cubic into nonsense.
const float kSplineMaxEaseFactor = 10000.0f;
// The cap is reached once a duration passes about 1.5: a duration of 1 asks for ceil(10.1) = 11
// samples, while 2 asks for 21 and gets 16.
const int kSplineMaxSamplesPerSegment = 16;

// The path's placement.
CXForm splinePathPlacement(const CSplinePath& path) {
  CXForm x;
  path.getPathToWorld(x);
  return x;
}

// A key orientation in the path's space, followed by the path's rotation.
CEulerAngles splineWorldOrient(const CXForm& placement, const CEulerAngles& local) {
  CXForm keyToPath;
  keyToPath.setupLocalToParent(kZeroVector, local);
  // Transforms apply left to right, so the key's own rotation comes first and the path's second.
  // The translation is dropped because only the combined angles are wanted.
  CXForm rotation = placement;
  rotation.noTrans();
  return (keyToPath * rotation).extractPBH_L2P();
}

// The easing cubic: two halves meeting at (0.5, 0.5) with slope 1, slope e at the ends.
float splineEase(float s, float eOut, float eIn) {
  // A factor of 1 reduces both halves to s itself, so the pace is unchanged. A factor of 0 starts
  // from rest: s = 0.25 gives (-1 + 4) * 0.0625 = 0.1875, behind the 0.25 of even motion.
  if (s < 0.5f) {
    const float e = eOut > kSplineMaxEaseFactor ? kSplineMaxEaseFactor : eOut;
    return ((4.0f * e - 4.0f) * s + (4.0f - 4.0f * e)) * s * s + e * s;
  }
  const float e = eIn > kSplineMaxEaseFactor ? kSplineMaxEaseFactor : eIn;
  return (((4.0f * e - 4.0f) * s + (8.0f - 8.0f * e)) * s + (5.0f * e - 4.0f)) * s + (1.0f - e);
}

bool splineModeIsSharedOrSmooth(int mode) {
  return mode == CSplinePath::eTangentsMode_Shared || mode == CSplinePath::eTangentsMode_Smooth;
}

// Squared distance from a point to the box around four control points.
float splineDistSqToControlBox(const CVector& p, const CVector& b0, const CVector& b1, const CVector& b2,
                               const CVector& b3) {
  CBoundingBox3D box;
  box.setToPoint(b0);
  box.add(b1);
  box.add(b2);
  box.add(b3);
  const float at[3] = {p.x, p.y, p.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    // An axis adds nothing while the point lies between the box's faces on it, so a point inside
    // the box gives 0.
    const float d = at[a] < lo[a] ? lo[a] - at[a] : (at[a] > hi[a] ? at[a] - hi[a] : 0.0f);
    sum += d * d;
  }
  return sum;
}

}  // namespace

// The size is the stride between records, so a larger one leaves room for extra fields behind each
// SSplineKey. A smaller one would make neighbouring records overlap.
CSplinePath::CSplinePath(int size) : keySize(size) {
  if (size < static_cast<int>(sizeof(SSplineKey))) GTFO("Invalid key size");
}

CSplinePath::~CSplinePath() { setKeyCount(0); }

int CSplinePath::getMemorySizeInBytes() {
  // The time table's real entry size, not a guess at one.
  return CActor::getMemorySizeInBytes() + keyCount * keySize + timeTableCount * static_cast<int>(sizeof(STimeTableEntry));
}

bool CSplinePath::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // This has to come before setupPath, which only logs an outlying key and leaves the path where
  // it is. Here the same key makes the load fail, with its index and world position in the error.
  const int far = keyOutsideTheWorld();
  if (far >= 0) {
    const CVector w = getWKeyPos(far);
    error.printf("CSplinePath::setup - %s key %d lies outside the world at %g,%g,%g", m_name, far, w.x, w.y, w.z);
    return false;
  }
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides | kFlagMayProcess);
  setupPath();
  return true;
}

// The record is built in place without destroying what was there, so it must be raw memory or a
// key whose name has already been emptied.
void CSplinePath::initKey(void* record) const {
  SSplineKey* key = new (record) SSplineKey;
  key->position = kZeroVector;
  key->orient = kZeroEulerAngles;
  key->tanIn = kZeroVector;
  key->tanOut = kZeroVector;
  key->easeIn = 0.0f;
  key->easeOut = 0.0f;
  key->duration = 1.0f;
  key->easeInFactor = 1.0f;
  key->easeOutFactor = 1.0f;
  key->tangentMode = eTangentsMode_Smooth;
  key->startTime = 0.0f;
  std::memset(&key->segment, 0, sizeof(key->segment));
  key->orientQuat.identity();
  key->squadControl.identity();
  key->orientationFollowPath = false;
}

void CSplinePath::killKey(void* record) const { static_cast<SSplineKey*>(record)->keyName.empty(); }

// Shrinking kills records from the end and growing initialises only the new ones, so surviving
// keys keep their data. Resizing may move the block, so key and segment pointers taken earlier
// must not be used afterwards. Unless the count is zero, the time table is left as it was until
// setupPath rebuilds it.
void CSplinePath::setKeyCount(int count) {
  if (count < 0) count = 0;
  while (keyCount > count) {
    --keyCount;
    killKey(keyAt(keyCount));
  }
  if (count == 0) {
    ourFree2(keys);
    keys = nullptr;
    ourFree2(timeTable);
    timeTable = nullptr;
    timeTableCount = 0;
    return;
  }
  // The records hold only plain values and string handles, which move as bytes.
  char* grown = static_cast<char*>(ourRealloc2(keys, count * keySize));
  if (!grown) GTFO("Out of memory");
  keys = grown;
  while (keyCount < count) {
    initKey(keyAt(keyCount));
    ++keyCount;
  }
}

// Only the stored duration changes. Start times, the total and the time table follow at the next
// setupPath, which also resets the last key's duration to 0.
void CSplinePath::setKeyDuration(int key, float duration) {
  if (SSplineKey* k = getKey(key)) k->duration = duration;
}

CSplinePath::SSplineKey* CSplinePath::getKey(int key) const {
  if (key < 0 || key >= keyCount || !keys) return nullptr;
  return keyAt(key);
}

const C3DCubicSpline* CSplinePath::getSplineFromKey(int key) const {
  if (keyCount < 1) return nullptr;
  // An index out of range falls back to the first key's segment, so null comes back only when the
  // path has no keys.
  if (key < 0 || key >= keyCount) key = 0;
  return &keyAt(key)->segment;
}

// Relies on the start times from setupPath. Durations 2, 3 and 5 give starts 0, 2 and 5, and since
// the last duration is zeroed the total is 5, not 10.
float CSplinePath::getTotalTime() const {
  if (keyCount < 1) return 0.0f;
  const SSplineKey* last = keyAt(keyCount - 1);
  return last->startTime + last->duration;
}

int CSplinePath::keyOutsideTheWorld() const {
  for (int i = 0; i < keyCount; ++i)
    if (!isValidPosition(getWKeyPos(i))) return i;
  return -1;
}

// Moves the actor onto its first key and rewrites the keys so that their world places stay the
// same. With no rotation, a path at x = 10 with keys at 2 and 5 moves to x = 12, and the keys
// become 0 and 3, still 12 and 15 in the world. Running it again changes nothing more, as the
// first key is then at the origin.
void CSplinePath::updateBoundingBoxAndPosFromKeyData() {
  if (keyCount < 1) {
    setBoundingBox(CBoundingBox3D(CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f)));
    return;
  }
  // The keys come from level text: a path is never moved outside the world for them.
  if (keyOutsideTheWorld() >= 0) {
    REDTEXT("General", "CSplinePath - %s key %d lies outside the world: the path stays where it is", m_name,
            keyOutsideTheWorld());
    return;
  }
  // The old placement is captured before warpTo, because the keys are still expressed in it while
  // they are converted.
  const CXForm placement = splinePathPlacement(*this);
  const CVector w0 = keyAt(0)->position * placement;
  CXForm worldToLocal;
  worldToLocal.setupParentToLocal(w0, m_oOrientation);
  for (int i = 0; i < keyCount; ++i) {
    SSplineKey* k = keyAt(i);
    k->position = (k->position * placement) * worldToLocal;
  }
  // Set exactly, so that rounding in the two transforms cannot leave a small offset that would
  // shift the path on each further call.
  keyAt(0)->position = kZeroVector;
  warpTo(w0, m_orientationMatrix, false);
  CBoundingBox3D box(CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f));
  if (keyCount > 1) {
    box.setToPoint(keyAt(0)->position);
    for (int i = 1; i < keyCount; ++i) box.add(keyAt(i)->position);
    // The margin gives the box thickness when the keys lie on a line or in a plane. A single key
    // keeps the unit box instead.
    box.expand(0.5f);
  }
  setBoundingBox(box);
}

// An end key stands in for its own missing neighbour, so Smooth there gives half of the only
// chord. Between keys at (0,0,0) and (4,0,2), Smooth gives (2,0,1) on both sides. The one-sided
// line modes take their direction from one chord but keep the stored length of the opposite
// tangent, and a zero chord leaves that tangent alone. A mode not listed keeps both tangents as
// authored.
void CSplinePath::deriveTangents(int i) {
  SSplineKey* k = keyAt(i);
  const CVector& prev = keyAt(i > 0 ? i - 1 : i)->position;
  const CVector& next = keyAt(i < keyCount - 1 ? i + 1 : i)->position;
  switch (k->tangentMode) {
    case eTangentsMode_Shared:
      if (i == 0) k->tanIn = k->tanOut;
      else k->tanOut = k->tanIn;
      break;
    case eTangentsMode_Smooth:
      k->tanIn = k->tanOut = (next - prev) * 0.5f;
      break;
    case eTangentsMode_Line:
      k->tanIn = k->position - prev;
      k->tanOut = next - k->position;
      break;
    case eTangentsMode_LineIn: {
      k->tanIn = k->position - prev;
      if (k->tanIn.length() > 0.0f) {
        const float stored = k->tanOut.length();
        k->tanOut = k->tanIn;
        k->tanOut.setLength(stored);
      }
      break;
    }
    case eTangentsMode_LineOut: {
      k->tanOut = next - k->position;
      if (k->tanOut.length() > 0.0f) {
        const float stored = k->tanIn.length();
        k->tanIn = k->tanOut;
        k->tanIn.setLength(stored);
      }
      break;
    }
    default:
      break;
  }
}

// Positions are rebased first because the tangents and segments are computed from them. It can be
// run again after any edit to the keys.
void CSplinePath::setupPath() {
  if (!keys || keyCount < 1) return;
  updateBoundingBoxAndPosFromKeyData();
  SSplineKey* first = keyAt(0);
  SSplineKey* last = keyAt(keyCount - 1);
  // The one-sided modes need a neighbour on a particular side, which an end key may lack, so both
  // become Smooth at either end.
  if (first->tangentMode == eTangentsMode_LineIn || first->tangentMode == eTangentsMode_LineOut)
    first->tangentMode = eTangentsMode_Smooth;
  if (last->tangentMode == eTangentsMode_LineIn || last->tangentMode == eTangentsMode_LineOut)
    last->tangentMode = eTangentsMode_Smooth;
  // No segment leaves the last key, so any time stored on it would lengthen the total without any
  // movement.
  last->duration = 0.0f;
  float t = 0.0f;
  for (int i = 0; i < keyCount; ++i) {
    SSplineKey* k = keyAt(i);
    // An ease of 0 becomes a factor of 1, which is even pace. An ease of 1 gives about 0.37, a
    // slower end, and a negative ease gives more than 1, a faster one.
    k->easeInFactor = std::exp(-k->easeIn);
    k->easeOutFactor = std::exp(-k->easeOut);
    k->startTime = t;
    k->orientQuat = euler2quat_L2P(k->orient);
    deriveTangents(i);
    // A following key takes pitch and heading from its outgoing tangent and keeps its own bank.
    // The key after a following one uses its incoming tangent, so it matches the direction in
    // which the segment arrives. Tangents of 0.001 or shorter are passed over, as they give no
    // dependable direction.
    if (k->orientationFollowPath && k->tanOut.length() > 0.001f) {
      const CEulerAngles d = delta2Orient(k->tanOut);
      k->orient.pitch = d.pitch;
      k->orient.heading = d.heading;
    } else if (i > 0 && keyAt(i - 1)->orientationFollowPath && k->tanIn.length() > 0.001f) {
      const CEulerAngles d = delta2Orient(k->tanIn);
      k->orient.pitch = d.pitch;
      k->orient.heading = d.heading;
    }
    t += k->duration;
  }
  first->tanIn = first->tanOut;
  last->tanOut = last->tanIn;
  // A second loop is needed because each segment uses the next key's incoming tangent and each
  // squad control uses the quaternions on both sides, which must all be ready by now.
  for (int i = 0; i < keyCount; ++i) {
    SSplineKey* k = keyAt(i);
    if (i < keyCount - 1) {
      const SSplineKey* n = keyAt(i + 1);
      k->segment.setupHermite(k->position, k->tanOut, n->tanIn, n->position);
    } else {
      // The last key's segment collapses to a point, so it can still be measured and evaluated
      // like the others.
      k->segment.setupBezier(k->position, k->position, k->position, k->position);
    }
    const CQuat& qPrev = keyAt(i > 0 ? i - 1 : i)->orientQuat;
    const CQuat& qNext = keyAt(i < keyCount - 1 ? i + 1 : i)->orientQuat;
    k->squadControl = squad_computeIntermediatePoint(qPrev, k->orientQuat, qNext);
  }
  buildTimeTable();
}

// Each entry pairs a time with a key parameter, such as 2.3 for three tenths along segment 2.
// Samples are spaced evenly by arc length, so before easing equal times cover nearly equal
// distances even where the cubic itself speeds up or slows down.
void CSplinePath::buildTimeTable() {
  // Two passes: the first counts the samples, the second fills them.
  int count = 0;
  for (int pass = 0; pass < 2; ++pass) {
    timeTableCount = 0;
    for (int i = 0; i < keyCount; ++i) {
      const SSplineKey* k = keyAt(i);
      int n = 1;
      if (i < keyCount - 1) {
        const SSplineKey* next = keyAt(i + 1);
        // With both tangents equal to the chord, the cubic moves linearly in its parameter, so the
        // entries at the two keys are enough.
        const bool straight = isTangentsModeLineOut(k->tangentMode) && isTangentsModeLineIn(next->tangentMode);
        if (!straight) {
          // A negative or absurd duration samples once; the table stays bounded.
          const float want = std::ceil(0.1f + 10.0f * k->duration);
          n = !(want >= 1.0f) ? 1 : (want > kSplineMaxSamplesPerSegment ? kSplineMaxSamplesPerSegment : static_cast<int>(want));
        }
      }
      const float len = k->segment.approxLength(0.001f);
      // The negated test also sends a length that is not a number to the single sample.
      if (!(len >= 0.1f)) n = 1;
      if (pass == 0) {
        count += n;
        continue;
      }
      // Every key has an entry with a whole parameter, so key times map exactly and the last entry
      // holds the end of the path.
      timeTable[timeTableCount++] = {k->startTime, static_cast<float>(i)};
      CVector b0, b1, b2, b3;
      k->segment.extractBezier(b0, b1, b2, b3);
      for (int j = 1; j < n; ++j) {
        float u = 0.0f;
        // A sample whose parameter cannot be found is left out, and the lookup interpolates across
        // the gap. The count from the first pass is therefore an upper limit.
        if (approxBezierParamForLength(b0, b1, b2, b3, len * j / n, u, 0.005f * len / n))
          timeTable[timeTableCount++] = {k->startTime + k->duration * j / n, static_cast<float>(i) + u};
      }
    }
    if (pass == 0) {
      STimeTableEntry* grown =
          static_cast<STimeTableEntry*>(ourRealloc2(timeTable, (count + 1) * static_cast<int>(sizeof(STimeTableEntry))));
      if (!grown) GTFO("Out of memory");
      timeTable = grown;
    }
  }
}

// Bisects to the two entries around t and interpolates between them. With entries (0, 0), (1, 0.4)
// and (2, 1), t = 1.5 gives 0.4 + 0.5 * 0.6 = 0.7. Times at or before zero, and not-a-number, give
// the first key, and times past the end give the last.
float CSplinePath::getKeyForTime(float t) const {
  if (keyCount < 1 || timeTableCount < 1 || !(t > 0.0f)) return 0.0f;
  const STimeTableEntry& lastEntry = timeTable[timeTableCount - 1];
  if (t >= lastEntry.time) return lastEntry.keyParam;
  int lo = 0, hi = timeTableCount - 1;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (t < timeTable[mid].time) hi = mid;
    else lo = mid;
  }
  const float span = timeTable[hi].time - timeTable[lo].time;
  if (span <= 0.0f) return timeTable[lo].keyParam;
  return timeTable[lo].keyParam + (t - timeTable[lo].time) / span * (timeTable[hi].keyParam - timeTable[lo].keyParam);
}

float CSplinePath::getTimeForKey(float k) const {
  if (keyCount < 1 || timeTableCount < 1 || !(k > 0.0f)) return 0.0f;
  const STimeTableEntry& lastEntry = timeTable[timeTableCount - 1];
  if (k >= lastEntry.keyParam) return lastEntry.time;
  int lo = 0, hi = timeTableCount - 1;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (k < timeTable[mid].keyParam) hi = mid;
    else lo = mid;
  }
  // These two returns leave k strictly between the entries, so the division below cannot be by
  // zero.
  if (k <= timeTable[lo].keyParam) return timeTable[lo].time;
  if (k >= timeTable[hi].keyParam) return timeTable[hi].time;
  const float g = (k - timeTable[lo].keyParam) / (timeTable[hi].keyParam - timeTable[lo].keyParam);
  return timeTable[lo].time * (1.0f - g) + timeTable[hi].time * g;
}

void CSplinePath::copyBaseKey(SSplineKey* out, const SSplineKey& from) {
  // Field by field: the name is a counted handle.
  out->position = from.position;
  out->orient = from.orient;
  out->tanIn = from.tanIn;
  out->tanOut = from.tanOut;
  out->easeIn = from.easeIn;
  out->easeOut = from.easeOut;
  out->duration = from.duration;
  out->easeInFactor = from.easeInFactor;
  out->easeOutFactor = from.easeOutFactor;
  out->keyName = from.keyName;
  out->tangentMode = from.tangentMode;
  out->startTime = from.startTime;
  out->segment = from.segment;
  out->orientQuat = from.orientQuat;
  out->squadControl = from.squadControl;
  out->orientationFollowPath = from.orientationFollowPath;
}

// Needs a key after i, and out.tanIn already holding the direction of travel. The outer keys shape
// the curve only where the nearer key is Shared or Smooth; otherwise that nearer key is used
// twice, so the bend does not reach past it.
CEulerAngles CSplinePath::evalOrient(int i, float f, const SSplineKey& out) const {
  const SSplineKey* a = keyAt(i);
  const SSplineKey* b = keyAt(i + 1);
  const SSplineKey* p = (i > 0 && splineModeIsSharedOrSmooth(a->tangentMode)) ? keyAt(i - 1) : a;
  const SSplineKey* n = (i + 1 < keyCount - 1 && splineModeIsSharedOrSmooth(b->tangentMode)) ? keyAt(i + 2) : b;
  CSpline spline;
  const float f2 = f * f, f3 = f2 * f;
  // Catmull-Rom weights, which sum to 1. At f = 0 only a counts, and at f = 0.5 they are -0.0625,
  // 0.5625, 0.5625 and -0.0625.
  spline.m_fWeight[0] = -0.5f * f3 + f2 - 0.5f * f;
  spline.m_fWeight[1] = 1.5f * f3 - 2.5f * f2 + 1.0f;
  spline.m_fWeight[2] = -1.5f * f3 + 2.0f * f2 + 0.5f * f;
  spline.m_fWeight[3] = 0.5f * f3 - 0.5f * f2;
  const CEulerAngles splineAngles(spline.angleRadians(p->orient.pitch, a->orient.pitch, b->orient.pitch, n->orient.pitch),
                                  spline.angleRadians(p->orient.heading, a->orient.heading, b->orient.heading, n->orient.heading),
                                  spline.angleRadians(p->orient.bank, a->orient.bank, b->orient.bank, n->orient.bank));
  // Wrapping the difference takes the short way round: from 170 to -170 degrees the raw -340
  // becomes +20, so halfway is 180 and not 0.
  const CEulerAngles linear(a->orient.pitch + f * wrapPi(b->orient.pitch - a->orient.pitch),
                            a->orient.heading + f * wrapPi(b->orient.heading - a->orient.heading),
                            a->orient.bank + f * wrapPi(b->orient.bank - a->orient.bank));
  // Pitch and heading come from the curve's direction here, so the interpolation mode decides only
  // the bank.
  if (a->orientationFollowPath) {
    CEulerAngles d = delta2Orient(out.tanIn);
    const bool splineBank =
        orientInterpolation == eOrientInterpolation_Spline || orientInterpolation == eOrientInterpolation_Squad;
    d.bank = splineBank ? splineAngles.bank : linear.bank;
    return d;
  }
  switch (orientInterpolation) {
    case eOrientInterpolation_Linear:
      return linear;
    case eOrientInterpolation_Slerp:
      return quat2euler_L2P(slerp(a->orientQuat, b->orientQuat, f));
    case eOrientInterpolation_Squad:
      return quat2euler_L2P(squad(a->orientQuat, b->orientQuat, a->squadControl, b->squadControl, f));
    default:
      return splineAngles;
  }
}

// The out key must already be constructed, since its name is emptied or assigned. At a path end or
// a zero-duration key it becomes a full copy of that key, start time included. In between, only
// the position, tangents, angles, eases, follow flag and start time are written, and the name,
// duration and tangent mode stay as the caller had them.
void CSplinePath::bEval(float t, SSplineKey* out, SEvalResult* eval) const {
  if (!out) return;
  if (keyCount < 1) {
    out->keyName.empty();
    // The qualified call keeps to this class's version, because out is only known to be as large
    // as an SSplineKey.
    CSplinePath::initKey(out);
    return;
  }
  out->startTime = t;
  const float total = getTotalTime();
  const SSplineKey* first = keyAt(0);
  const SSplineKey* last = keyAt(keyCount - 1);
  auto endCase = [&](const SSplineKey* key, float weight) {
    copyBaseKey(out, *key);
    if (eval) {
      eval->weightA = eval->weightB = weight;
      eval->keyA = eval->keyB = key;
    }
  };
  if (keyCount < 2 || total <= 0.0f) return endCase(first, 0.0f);
  // With a total of 5, Loop maps 12 to 2. PingPong maps 7 to 2 and, as one whole pass is odd,
  // mirrors it to 3, while 12 has two passes and stays at 2. Other modes hold the last key from
  // the total onward. A negative time gives the first key in every mode.
  if (loopType == eLoopType_Loop) {
    if (t > total) t -= total * std::floor(t / total);
  } else if (loopType == eLoopType_PingPong) {
    if (t > total) {
      const double m = std::floor(static_cast<double>(t) / total);
      t = static_cast<float>(t - m * total);
      if (std::fmod(m, 2.0) != 0.0) t = total - t;
    }
  } else if (t >= total) {
    return endCase(last, total);
  }
  if (!(t > 0.0f)) return endCase(first, 0.0f);
  const float k = getKeyForTime(t);
  const int i = static_cast<int>(k);
  if (i >= keyCount - 1) return endCase(last, total);
  const SSplineKey* a = keyAt(i);
  const SSplineKey* b = keyAt(i + 1);
  // Returning the key itself avoids dividing by its duration further down.
  if (a->duration <= 0.0f) {
    copyBaseKey(out, *a);
    if (eval) {
      eval->weightA = eval->weightB = a->startTime;
      eval->keyA = eval->keyB = a;
    }
    return;
  }
  // Easing acts on the parameter the table has already corrected for arc length. The angles use f
  // instead, the plain fraction of the segment's time, so they turn without easing.
  const float s = k - static_cast<float>(i);
  const float u = splineEase(s, a->easeOutFactor, b->easeInFactor);
  out->position = a->segment.evaluate(u);
  CVector d;
  const float* ca = a->segment.m_fCoeff[0];
  const float* cb = a->segment.m_fCoeff[1];
  const float* cc = a->segment.m_fCoeff[2];
  // The derivative of the cubic, whose coefficients are stored from the highest power down. It is
  // taken per unit of u, not of time, so it gives a direction and not a velocity.
  d.x = (3.0f * ca[0] * u + 2.0f * ca[1]) * u + ca[2];
  d.y = (3.0f * cb[0] * u + 2.0f * cb[1]) * u + cb[2];
  d.z = (3.0f * cc[0] * u + 2.0f * cc[1]) * u + cc[2];
  out->tanIn = out->tanOut = d;
  const float f = (t - a->startTime) / a->duration;
  // Called after the tangents are stored, because a following key reads its direction from out.
  out->orient = evalOrient(i, f, *out);
  out->easeOut = a->easeOut * (1.0f - f) - b->easeIn * f;
  out->easeIn = -out->easeOut;
  out->orientationFollowPath = a->orientationFollowPath;
  if (eval) *eval = {t, 1.0f - f, f, a, b};
}

CVector CSplinePath::getWPosForTime(float t) const {
  SSplineKey key;
  CSplinePath::initKey(&key);
  bEval(t, &key, nullptr);
  return key.position * splinePathPlacement(*this);
}

CEulerAngles CSplinePath::getWOrientForTime(float t) const {
  SSplineKey key;
  CSplinePath::initKey(&key);
  bEval(t, &key, nullptr);
  return splineWorldOrient(splinePathPlacement(*this), key.orient);
}

// An average over 0.05 time units, not an exact derivative. With forward false the step goes
// towards earlier times, so the result points the way a traveller going backwards moves. A path
// that holds its last key gives zero from the end onward when going forward.
CVector CSplinePath::getVelocity(float t, bool forward) const {
  const float t2 = forward ? t + 0.05f : t - 0.05f;
  return (getWPosForTime(t2) - getWPosForTime(t)) / 0.05f;
}

float CSplinePath::findClosestTimeToPoint(const CVector& point, int* segmentInOut, float* paramInOut,
                                          float tolerance) const {
  if (keyCount < 1) return 0.0f;
  CXForm worldToLocal;
  worldToLocal.setupParentToLocal(m_vecWorldPosition, m_oOrientation);
  const CVector p = point * worldToLocal;
  float best = 1e30f, bestTime = 0.0f, bestParam = 0.0f;
  int start = -1;
  // A hint from an earlier call replaces the scan over the keys, which helps when the point moves
  // little between calls. The other segments are still tested afterwards, so a poor hint costs
  // time and does not confine the search.
  const bool hinted = segmentInOut && paramInOut && *segmentInOut >= 0 && *paramInOut >= 0.0f;
  if (hinted) {
    start = *segmentInOut;
  } else {
    for (int i = 0; i < keyCount; ++i) {
      const float d = p.distanceSqTo(keyAt(i)->position);
      if (d < best) {
        best = d;
        bestTime = keyAt(i)->startTime;
        start = i;
      }
    }
  }
  CVector b0, b1, b2, b3;
  if (start >= 0 && start < keyCount - 1) {
    const C3DCubicSpline& seg = keyAt(start)->segment;
    seg.extractBezier(b0, b1, b2, b3);
    const float s = seg.findClosestTimeOnSegment(p, best, b0, b1, b2, b3, 0.0f, 1.0f, tolerance);
    if (s >= 0.0f) {
      bestParam = s;
      bestTime = getTimeForKey(static_cast<float>(start) + s);
    }
  }
  const int tried = start;
  for (int j = 0; j < keyCount - 1; ++j) {
    if (j == tried) continue;
    const C3DCubicSpline& seg = keyAt(j)->segment;
    seg.extractBezier(b0, b1, b2, b3);
    // A Bezier curve stays within the hull of its control points, so no point on it can be nearer
    // than this box. Segments that cannot beat the best distance skip the costly search.
    if (splineDistSqToControlBox(p, b0, b1, b2, b3) > best) continue;
    const float s = seg.findClosestTimeOnSegment(p, best, b0, b1, b2, b3, 0.0f, 1.0f, tolerance);
    if (s >= 0.0f) {
      bestParam = s;
      start = j;
      bestTime = getTimeForKey(static_cast<float>(j) + s);
    }
  }
  if (segmentInOut && paramInOut) {
    *segmentInOut = static_cast<int>(getKeyForTime(bestTime));
    *paramInOut = bestParam;
  }
  return bestTime;
}

// The comparison is case-sensitive, and the first key wins where names repeat.
int CSplinePath::findKeyByName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < keyCount; ++i)
    if (std::strcmp(keyAt(i)->keyName, name) == 0) return i;
  return -1;
}

CVector CSplinePath::getWKeyPos(int key) const {
  const SSplineKey* k = getKey(key);
  // A bad index gives the zero vector, which a caller cannot tell from a key at the world origin.
  return k ? k->position * splinePathPlacement(*this) : kZeroVector;
}

CEulerAngles CSplinePath::getWKeyOrient(int key) const {
  const SSplineKey* k = getKey(key);
  return k ? splineWorldOrient(splinePathPlacement(*this), k->orient) : kZeroEulerAngles;
}

// The position is checked before anything is written, so a refused warp leaves the key as it was.
// Warping key 0 also moves the actor itself, while the other keys are rebased and keep their world
// places.
void CSplinePath::warpKey(int key, const CVector& position, const CEulerAngles& orient) {
  SSplineKey* k = getKey(key);
  if (!k) return;
  if (!isValidPosition(position)) {
    REDTEXT("General", "CSplinePath::warpKey - %s key %d refused a place outside the world %g,%g,%g", m_name, key,
            position.x, position.y, position.z);
    return;
  }
  CXForm worldToLocal;
  worldToLocal.setupParentToLocal(m_vecWorldPosition, m_oOrientation);
  k->position = position * worldToLocal;
  CXForm keyToWorld;
  keyToWorld.setupLocalToParent(kZeroVector, orient);
  worldToLocal.noTrans();
  k->orient = (keyToWorld * worldToLocal).extractPBH_L2P();
  // Saved before the update, which may warp the actor, because the actors resting on it need the
  // placement it moved from.
  const CVector oldPosition = m_vecWorldPosition;
  const CMatrix oldRotation = m_orientationMatrix;
  updateBoundingBoxAndPosFromKeyData();
  setupPath();
  notifyActorsRestingOnMeThatIMoved(oldPosition, oldRotation);
}
