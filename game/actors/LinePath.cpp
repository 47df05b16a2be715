/*
 * Stores the keys of a path as one growable block of records and answers where the path runs. Key
 * positions are kept relative to the actor, so evaluation and search work on the stored positions
 * and convert through pathToWorld and worldToPath. Moving a key goes through warpKey, which also
 * has the path re-centred: the actor moves to the first key and the stored positions are rewritten
 * to match. A pointer to a key holds only until setKeyCount resizes the block.
 */
#include "game/actors/LinePath.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"

#include <cmath>
#include <new>

int CLinePath::fileVersion = 1;

CLinePath::CLinePath() : CLinePath(static_cast<int>(sizeof(SLineKey))) {}

CLinePath::CLinePath(int keySize) : m_nKeySize(keySize) {
  if (keySize < static_cast<int>(sizeof(SLineKey))) GTFO("Invalid key size");
}

// Virtual calls made from here no longer reach a derived class, so the base killKey runs. A
// derived path whose records own more than the name has to call setKeyCount(0) in its own
// destructor.
CLinePath::~CLinePath() { setKeyCount(0); }

int CLinePath::getMemorySizeInBytes() { return CActor::getMemorySizeInBytes() + m_nKeyCount * m_nKeySize; }

bool CLinePath::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  const int far = keyOutsideTheWorld();
  if (far >= 0) {
    const CVector w = getWKeyPos(far);
    error.printf("CLinePath::setup - %s key %d lies outside the world at %g,%g,%g", m_name, far, w.x, w.y, w.z);
    return false;
  }
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides | kFlagMayProcess);
  setupPath();
  return true;
}

void CLinePath::setupPath() {
  // An empty path is left alone; otherwise the call would replace its bounding box with the unit
  // box.
  if (m_nKeyCount > 0) updateBoundingBoxAndPosFromKeyData();
}

void CLinePath::vInitKey(SLineKey* key) const {
  key->position = kZeroVector;
  key->orient = kZeroEulerAngles;
  key->keyName = "";
}

// The memory comes raw from the heap, so the name must be constructed before vInitKey assigns to
// it. Fields a derived path adds behind the base record are not constructed here.
void CLinePath::initKey(void* record) const { vInitKey(new (record) SLineKey); }

void CLinePath::killKey(void* record) const { static_cast<SLineKey*>(record)->keyName.empty(); }

// Going from 5 keys to 3 empties records 4 and 3, then shrinks the block; going from 3 to 5 grows
// the block, then fills records 3 and 4. Shrinking first would drop names that had not been
// emptied.
void CLinePath::setKeyCount(int count) {
  if (count < 0) count = 0;
  while (m_nKeyCount > count) {
    --m_nKeyCount;
    killKey(keyAt(m_nKeyCount));
  }
  // Freed here so that no request for zero bytes reaches ourRealloc2, whose null answer counts as
  // out of memory below.
  if (count == 0) {
    ourFree2(m_pKeys);
    m_pKeys = nullptr;
    return;
  }
  // The records hold only plain values and string handles, which move as bytes.
  char* grown = static_cast<char*>(ourRealloc2(m_pKeys, count * m_nKeySize));
  if (!grown) GTFO("Out of memory");
  m_pKeys = grown;
  while (m_nKeyCount < count) {
    initKey(keyAt(m_nKeyCount));
    ++m_nKeyCount;
  }
}

CLinePath::SLineKey* CLinePath::getKey(int key) const {
  if (key < 0 || key >= m_nKeyCount || !m_pKeys) return nullptr;
  return keyAt(key);
}

CVector CLinePath::pathToWorld(const CVector& p) const { return m_vecWorldPosition + m_orientationMatrix.xformB2I(p); }

CVector CLinePath::worldToPath(const CVector& w) const { return m_orientationMatrix.xformI2B(w - m_vecWorldPosition); }

CVector CLinePath::getWKeyPos(int key) const {
  const SLineKey* k = getKey(key);
  if (!k) {
    REDTEXT("General", "CLinePath::getWKeyPos: key %d OOB (%d keys)\n", key, m_nKeyCount);
    return kZeroVector;
  }
  return pathToWorld(k->position);
}

CEulerAngles CLinePath::getWKeyOrient(int key) const {
  const SLineKey* k = getKey(key);
  if (!k) {
    REDTEXT("General", "CLinePath::getWKeyOrient: key %d OOB (%d keys)\n", key, m_nKeyCount);
    return kZeroEulerAngles;
  }
  return k->orient;
}

int CLinePath::keyOutsideTheWorld() const {
  for (int i = 0; i < m_nKeyCount; ++i)
    if (!isValidPosition(pathToWorld(keyAt(i)->position))) return i;
  return -1;
}

// The keys keep their world places. With an unrotated actor at x = 10 and keys at 2 and 5, w0 is
// 12 and d is 2: the keys become 0 and 3, the actor goes to 12, and the keys still lie at 12 and
// 15 in the world.
void CLinePath::updateBoundingBoxAndPosFromKeyData() {
  const CBoundingBox3D unitBox(CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f));
  // With a single key the actor stays put and the key keeps its offset.
  if (m_nKeyCount <= 1) {
    setBoundingBox(unitBox);
    return;
  }
  // The keys come from level text: a path is never moved outside the world for them.
  if (keyOutsideTheWorld() >= 0) {
    REDTEXT("General", "CLinePath - %s key %d lies outside the world: the path stays where it is", m_name,
            keyOutsideTheWorld());
    return;
  }
  const CVector w0 = pathToWorld(keyAt(0)->position);
  const CVector d = w0 - m_vecWorldPosition;
  // warpTo has to wait for the end of this loop, since both conversions use the actor's old
  // position.
  for (int i = 0; i < m_nKeyCount; ++i) {
    SLineKey* k = keyAt(i);
    k->position = worldToPath(pathToWorld(k->position) - d);
  }
  warpTo(w0, m_orientationMatrix, false);
  CBoundingBox3D box;
  box.setToPoint(keyAt(0)->position);
  for (int i = 1; i < m_nKeyCount; ++i) box.add(keyAt(i)->position);
  box.expand(0.5f);
  setBoundingBox(box);
}

void CLinePath::warpKey(int key, const CVector& wPosition) {
  SLineKey* k = getKey(key);
  if (!k) return;
  if (!isValidPosition(wPosition)) {
    REDTEXT("General", "CLinePath::warpKey - %s key %d refused a place outside the world %g,%g,%g", m_name, key,
            wPosition.x, wPosition.y, wPosition.z);
    return;
  }
  k->position = worldToPath(wPosition);
  updateBoundingBoxAndPosFromKeyData();
  // A derived path can redo its own set-up here. In the base class the path is already centred, so
  // the second pass shifts by zero.
  setupPath();
}

// With 4 keys, t = 2.25 blends 0.75 of key 2 with 0.25 of key 3, and t = 3 or 7 gives key 3
// itself. On an empty path the result record is left unwritten.
void CLinePath::bEval(float t, SLineKey* out, SEvalResult* result) const {
  if (!out) return;
  if (m_nKeyCount < 1) {
    out->position = kZeroVector;
    out->orient = kZeroEulerAngles;
    out->keyName = "";
    return;
  }
  const float whole = std::floor(t);
  int i = static_cast<int>(whole);
  // A time beyond every int (or NaN) lands on an end key instead of an undefined cast.
  if (!(whole > -1.0e9f)) i = -1;
  if (!(whole < 1.0e9f)) i = m_nKeyCount;
  if (i < 0) {
    i = 0;
    // Without this, t = -0.25 would leave f at 0.75, most of the way to key 1.
    t = 0.0f;
  } else if (i >= m_nKeyCount) {
    i = m_nKeyCount - 1;
  }
  const int j = i + 1 < m_nKeyCount ? i + 1 : m_nKeyCount - 1;
  const SLineKey& a = *keyAt(i);
  const SLineKey& b = *keyAt(j);
  if (result) {
    result->nKeyA = i;
    result->nKeyB = j;
    result->poKeyA = &a;
    result->poKeyB = &b;
  }
  // Holds from the last key onward and on a path with one key. A blend between two keys, by
  // contrast, leaves the name in out as it was.
  if (i == j) {
    out->position = a.position;
    out->orient = a.orient;
    out->keyName = a.keyName;
    return;
  }
  const float f = t - std::floor(t);
  out->position = a.position * (1.0f - f) + b.position * f;
  // Each angle turns the short way round: from 3 to -3 radians is a small step across pi,
  // not most of a turn back through 0.
  out->orient.bank = a.orient.bank + f * wrapPi(b.orient.bank - a.orient.bank);
  out->orient.pitch = a.orient.pitch + f * wrapPi(b.orient.pitch - a.orient.pitch);
  out->orient.heading = a.orient.heading + f * wrapPi(b.orient.heading - a.orient.heading);
}

// On a path without keys this gives the actor's own position, because bEval answers zero in path
// space.
void CLinePath::wEval(float t, SLineKey* out, SEvalResult* result) const {
  if (!out) return;
  bEval(t, out, result);
  out->position = pathToWorld(out->position);
}

CVector CLinePath::getWPosForTime(float t) const {
  SLineKey key;
  wEval(t, &key, nullptr);
  return key.position;
}

// Projects the point on each segment and keeps the nearest result. With keys at x = 0, 4 and 10
// and the point (7, 3, 0) in path space, segment 0 ends at x = 4 with squared distance 18; segment
// 1 gives u = 0.5 and 9, so the time is 1.5 and the distance 3.
float CLinePath::findClosestTimeToPoint(const CVector& wPoint, int*, float*, CVector* wClosest,
                                        float* distance) const {
  const CVector q = worldToPath(wPoint);
  if (m_nKeyCount < 1) {
    if (wClosest) *wClosest = wPoint;
    if (distance) *distance = 0.0f;
    return 0.0f;
  }
  if (m_nKeyCount == 1) {
    if (wClosest) *wClosest = pathToWorld(keyAt(0)->position);
    if (distance) *distance = (q - keyAt(0)->position).length();
    return 0.0f;
  }
  float bestTime = 0.0f, bestDistSq = 0.0f;
  CVector bestPoint = keyAt(0)->position;
  for (int i = 0; i + 1 < m_nKeyCount; ++i) {
    const CVector& a = keyAt(i)->position;
    const CVector ab = keyAt(i + 1)->position - a;
    const float lengthSq = ab.lengthSq();
    const float s = ab.dotProduct(q - a);
    float u = 0.0f;
    // Two keys in one place give a length of 0; u then stays 0 and nothing is divided.
    if (lengthSq > 0.0f && s >= 0.0f) u = lengthSq < s ? 1.0f : s / lengthSq;
    const CVector point = a + ab * u;
    const float distSq = (q - point).lengthSq();
    // The first segment fills the best values whatever its distance, as bestDistSq starts at 0. On
    // a tie the earlier segment stays.
    if (i == 0 || distSq < bestDistSq) {
      bestDistSq = distSq;
      bestPoint = point;
      bestTime = static_cast<float>(i) + u;
    }
  }
  if (wClosest) *wClosest = pathToWorld(bestPoint);
  if (distance) *distance = std::sqrt(bestDistSq);
  return bestTime;
}
