/*
 * Loads key lists for positions, scales and rotations and answers what their value is at a given
 * time. loadCountStreamBinary takes the count from the stream but leaves the keys in the caller's
 * block, where it puts their bytes in order and checks them; the block must therefore outlive the
 * list. vector and quat then find the two keys around a time with findKeyPair, decode them and
 * blend. The rotation kinds differ in how they are packed, and all of them come out as a
 * quaternion. m_kind must be set before loading, since it decides the key size and the decoding.
 */
#include "anim/KeyFrameList.h"

#include "core/FastMath.h"
#include "core/String.h"
#include "io/FixBytes.h"

#include <cmath>
#include <cstring>

namespace {

const float kKeyPi = 3.1415927f;
const float kKeyTwoPi = 6.2831855f;
// Stored quaternion components are whole numbers: 10000 is 1.0 and -5000 is -0.5.
const float kKeyQuatScale = 10000.0f;

// One overload for each key type lets the search template below read the frame without knowing the
// layout.
int keyFrameOf(const SVectorKeyFrame& key) { return key.frame; }
int keyFrameOf(const SAngle1KeyFrame& key) { return key.frame; }
int keyFrameOf(const SAngle2KeyFrame& key) { return key.frame; }
int keyFrameOf(const SHPBKeyFrame& key) { return key.frame; }
int keyFrameOf(const SQuatKeyFrame& key) { return key.frame; }
// The low 14 bits are the frame, the two above them the omitted component: 0x4005 is frame 5 with
// component 1 left out.
int keyFrameOf(const SQuat3KeyFrame& key) { return key.frameAndOmitted & 0x3FFF; }

// The keys that answer a time: lo == hi when one key answers whole, else the blend from
// key lo to key hi by u. A time that is not above 0 (NaN included) gives key 0; a time
// too large for an int frame searches as the largest one.
template <class TKey>
void findKeyPair(int count, const TKey* keys, float frame, int& lo, int& hi, float& u) {
  // This is also the answer for an empty list, so callers that index the keys must have at least
  // one.
  lo = hi = 0;
  u = 0.0f;
  if (!(frame > 0.0f) || count <= 1) return;
  // Converting a float of 2^31 or more to int is undefined, hence the cap.
  const int whole = frame < 2147483648.0f ? static_cast<int>(frame) : 0x7FFFFFFF;
  hi = count - 1;
  // Halves the range until lo and hi are neighbours, which needs the frames in ascending order.
  // With keys at 0, 10, 20 and 30 and time 12.5, lo moves to 1, then hi to 2, and u becomes 2.5 /
  // 10 = 0.25.
  while (lo < hi - 1) {
    const int mid = (lo + hi) >> 1;
    const int at = keyFrameOf(keys[mid]);
    if (whole > at) {
      lo = mid;
    } else if (whole < at) {
      hi = mid;
    } else {
      lo = mid;
      // mid lies below hi here, so the key after it exists.
      hi = mid + 1;
      break;
    }
  }
  const float loFrame = static_cast<float>(keyFrameOf(keys[lo]));
  const float hiFrame = static_cast<float>(keyFrameOf(keys[hi]));
  // Covers a time before the first key or exactly on a key; the next test does the same for times
  // past the last one.
  if (frame <= loFrame) {
    hi = lo;
  } else if (frame >= hiFrame) {
    lo = hi;
  } else {
    // The time lies strictly between the two frames here, so the divisor is above 0 even if other
    // keys share a frame.
    u = (frame - loFrame) / (hiFrame - loFrame);
  }
}

float decodeKeyAngle(int16_t stored) { return static_cast<float>(stored) * kKeyAngleStep; }

// From a0 toward a1 the short way round; the result is not wrapped back.
float blendKeyAngle(int16_t from, int16_t to, float u) {
  const float a0 = decodeKeyAngle(from);
  float d = decodeKeyAngle(to) - a0;
  // From 3.0 to -3.0 the plain difference is -6.0; adding a full turn makes it about 0.283, so u =
  // 0.5 gives about 3.142 instead of swinging back through 0.
  if (d < -kKeyPi) {
    d += kKeyTwoPi;
  } else if (d > kKeyPi) {
    d -= kKeyTwoPi;
  }
  return a0 + d * u;
}

float keyAngleAt(int16_t from, int16_t to, int lo, int hi, float u) {
  return lo == hi ? decodeKeyAngle(from) : blendKeyAngle(from, to, u);
}

CQuat decodeQuatKey(const SQuatKeyFrame& key) {
  return CQuat(static_cast<float>(key.w) / kKeyQuatScale, static_cast<float>(key.x) / kKeyQuatScale,
               static_cast<float>(key.y) / kKeyQuatScale, static_cast<float>(key.z) / kKeyQuatScale);
}

// The omitted component is never negative: the platform root of a negative sum is 0.
CQuat decodeQuatKey(const SQuat3KeyFrame& key) {
  const float c0 = static_cast<float>(key.c[0]) * kKeyQuat3Step;
  const float c1 = static_cast<float>(key.c[1]) * kKeyQuat3Step;
  const float c2 = static_cast<float>(key.c[2]) * kKeyQuat3Step;
  const float stored[3] = {c0, c1, c2};
  // A unit quaternion's squares add up to 1, so the missing one follows from the others: three
  // times 0.5 leaves 0.25, whose root is 0.5.
  const float omitted = sqrtfWii(1.0f - (c0 * c0 + c1 * c1 + c2 * c2));
  const int skip = key.frameAndOmitted >> 14;
  float out[4];
  // The stored three fill the places around the gap in w, x, y, z order: with skip 2 they become
  // w, x and z.
  for (int i = 0, j = 0; i < 4; ++i) out[i] = i == skip ? omitted : stored[j++];
  return CQuat(out[0], out[1], out[2], out[3]);
}

template <class TKey>
void interpQuatKeys(int count, const TKey* keys, float frame, CQuat& q) {
  int lo, hi;
  float u;
  findKeyPair(count, keys, frame, lo, hi, u);
  q = lo == hi ? decodeQuatKey(keys[lo]) : slerp(decodeQuatKey(keys[lo]), decodeQuatKey(keys[hi]), u);
}

// Rotation about one axis by the angle (c, s of half of it); axis 0 X, 1 Y, 2 Z.
CQuat axisKeyQuat(int axis, float angle) {
  float s, c;
  sinCos(s, c, angle * 0.5f);
  return CQuat(c, axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f);
}

// The quaternion of the first axis times that of the second, written out: a turns about the first
// letter's axis, b about the second's. The order decides the sign of the sa * sb term.
CQuat twoAngleKeyQuat(int kind, float a, float b) {
  float sa, ca, sb, cb;
  sinCos(sa, ca, a * 0.5f);
  sinCos(sb, cb, b * 0.5f);
  switch (kind) {
    case KF_ANGLE_YX:
      return CQuat(ca * cb, ca * sb, sa * cb, -sa * sb);
    case KF_ANGLE_XZ:
      return CQuat(ca * cb, sa * cb, -sa * sb, ca * sb);
    default:  // KF_ANGLE_YZ
      return CQuat(ca * cb, sa * sb, sa * cb, ca * sb);
  }
}

// Heading about Y times pitch about X times bank about Z, in that order, multiplied out.
CQuat hpbKeyQuat(float heading, float pitch, float bank) {
  float sh, ch, sp, cp, sb, cb;
  sinCos(sh, ch, heading * 0.5f);
  sinCos(sp, cp, pitch * 0.5f);
  sinCos(sb, cb, bank * 0.5f);
  return CQuat(ch * cp * cb + sh * sp * sb, ch * sp * cb + sh * cp * sb, sh * cp * cb - ch * sp * sb,
               ch * cp * sb - sh * sp * cb);
}

// Every 32-bit (vector kinds) or 16-bit word of the keys into the machine's order.
void fixKeyBytes(char* keys, int kind, int count) {
  const int bytes = count * keyFrameSize(kind);
  if (kind == KF_POSITION || kind == KF_SCALE) {
    for (int at = 0; at < bytes; at += 4) {
      uint32_t word;
      std::memcpy(&word, keys + at, 4);
      FixBytes(word);
      std::memcpy(keys + at, &word, 4);
    }
    return;
  }
  for (int at = 0; at < bytes; at += 2) {
    uint16_t word;
    std::memcpy(&word, keys + at, 2);
    FixBytes(word);
    std::memcpy(keys + at, &word, 2);
  }
}

}  // namespace

int keyFrameSize(int kind) {
  // Indexed by kind, so the entries must follow the order of the KF_ constants.
  static const int kSizes[KF_KIND_COUNT] = {16, 16, 4, 4, 4, 6, 6, 6, 8, 10, 8};
  return kind >= 0 && kind < KF_KIND_COUNT ? kSizes[kind] : 0;
}

// Lists are padded to 4 bytes: 3 keys of 6 bytes take 18 and occupy 20.
int keyFrameListBytes(int kind, int count) { return (count * keyFrameSize(kind) + 3) & ~3; }

// The highest frame a key of this kind can store, set by the width of its frame field.
int keyFrameLastFrame(int kind) {
  if (kind == KF_POSITION || kind == KF_SCALE) return INT32_MAX;
  return kind == KF_QUAT3 ? 0x3FFF : INT16_MAX;
}

// The sine comes first in the arguments.
void sinCos(float& s, float& c, float angle) {
  s = static_cast<float>(std::sin(static_cast<double>(angle)));
  c = static_cast<float>(std::cos(static_cast<double>(angle)));
}

bool SKeyFrameList::loadCountStreamBinary(CInStream& stream, void*& cursor, const void* end, String& error) {
  // Cleared first, so a failed load leaves an empty list, which vector and quat answer with their
  // defaults.
  m_count = 0;
  m_keys = nullptr;
  uint32_t count = 0;
  if (!readBinary(stream, &count)) {
    error = "the key count is cut short";
    return false;
  }
  const int size = keyFrameSize(m_kind);
  if (size == 0) {
    error.printf("key kind %d is unknown", m_kind);
    return false;
  }
  // Compared unsigned, so a huge count cannot pass as a negative one. The limit has to come before
  // the multiplication and the narrowing to int16_t below.
  if (count > static_cast<uint32_t>(kMaxKeys)) {
    error.printf("%u keys, at most %d", count, kMaxKeys);
    return false;
  }
  char* at = static_cast<char*>(cursor);
  const int keyBytes = static_cast<int>(count) * size;
  // A null cursor offers no room, so it is accepted for a count of 0 alone.
  const long room = at ? static_cast<const char*>(end) - at : 0;
  if (keyBytes > room) {
    error.printf("%u keys of kind %d reach past the key data", count, m_kind);
    return false;
  }
  fixKeyBytes(at, m_kind, static_cast<int>(count));
  // Positions and scales are the stored floats: one that is no number, or lies past the
  // world's reach, would carry a bone (and what hangs on it) out of the world.
  if (m_kind == KF_POSITION || m_kind == KF_SCALE) {
    const SVectorKeyFrame* keys = reinterpret_cast<const SVectorKeyFrame*>(at);
    for (uint32_t i = 0; i < count; ++i) {
      const float values[3] = {keys[i].x, keys[i].y, keys[i].z};
      for (float value : values) {
        // Written as a negated comparison because NaN fails every comparison and so lands in the
        // error.
        if (!(std::fabs(value) <= kMaxKeyValue)) {
          error.printf("key %u of kind %d holds %g", i, m_kind, static_cast<double>(value));
          return false;
        }
      }
    }
  }
  // List and cursor change only after the last check: on failure the cursor still stands at this
  // list's keys.
  m_keys = at;
  m_count = static_cast<int16_t>(count);
  // The last list's padding may be missing from the block: the cursor stops at its end.
  const int padded = keyFrameListBytes(m_kind, static_cast<int>(count));
  if (at) cursor = at + (padded < room ? padded : room);
  return true;
}

// An empty list, or one of a rotation kind, gives the neutral value: ones for a scale, zeros
// otherwise.
CVector SKeyFrameList::vector(float frame) const {
  if ((m_kind != KF_POSITION && m_kind != KF_SCALE) || m_count <= 0)
    return m_kind == KF_SCALE ? CVector(1.0f, 1.0f, 1.0f) : CVector(0.0f, 0.0f, 0.0f);
  const SVectorKeyFrame* keys = static_cast<const SVectorKeyFrame*>(m_keys);
  int lo, hi;
  float u;
  findKeyPair(m_count, keys, frame, lo, hi, u);
  const SVectorKeyFrame& a = keys[lo];
  if (lo == hi) return CVector(a.x, a.y, a.z);
  const SVectorKeyFrame& b = keys[hi];
  return CVector(a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z));
}

// Gives the identity for an empty list and for the position and scale kinds.
CQuat SKeyFrameList::quat(float frame) const {
  CQuat q(1.0f, 0.0f, 0.0f, 0.0f);
  if (m_count <= 0) return q;
  switch (m_kind) {
    case KF_ANGLE_Y:
      return axisKeyQuat(1, interpAngle1(m_count, static_cast<const SAngle1KeyFrame*>(m_keys), frame));
    case KF_ANGLE_X:
      return axisKeyQuat(0, interpAngle1(m_count, static_cast<const SAngle1KeyFrame*>(m_keys), frame));
    case KF_ANGLE_Z:
      return axisKeyQuat(2, interpAngle1(m_count, static_cast<const SAngle1KeyFrame*>(m_keys), frame));
    case KF_ANGLE_YX:
    case KF_ANGLE_XZ:
    case KF_ANGLE_YZ: {
      float a, b;
      interpAngle2(m_count, static_cast<const SAngle2KeyFrame*>(m_keys), frame, a, b);
      // The three kinds share one key layout and differ only in their axes, so the kind goes along
      // to the conversion.
      return twoAngleKeyQuat(m_kind, a, b);
    }
    case KF_HPB: {
      float heading, pitch, bank;
      interpHPB(m_count, static_cast<const SHPBKeyFrame*>(m_keys), frame, heading, pitch, bank);
      return hpbKeyQuat(heading, pitch, bank);
    }
    case KF_QUAT:
      interpQuat(m_count, static_cast<const SQuatKeyFrame*>(m_keys), frame, q);
      return q;
    case KF_QUAT3:
      interpQuat(m_count, static_cast<const SQuat3KeyFrame*>(m_keys), frame, q);
      return q;
    default:
      return q;
  }
}

// The count must be at least 1, because keys[0] is read even when the search had nothing to look
// through.
float interpAngle1(int count, const SAngle1KeyFrame* keys, float frame) {
  int lo, hi;
  float u;
  findKeyPair(count, keys, frame, lo, hi, u);
  return keyAngleAt(keys[lo].angle, keys[hi].angle, lo, hi, u);
}

void interpAngle2(int count, const SAngle2KeyFrame* keys, float frame, float& a, float& b) {
  int lo, hi;
  float u;
  findKeyPair(count, keys, frame, lo, hi, u);
  a = keyAngleAt(keys[lo].a, keys[hi].a, lo, hi, u);
  b = keyAngleAt(keys[lo].b, keys[hi].b, lo, hi, u);
}

// Each of the three angles takes its own short way round, and the quaternion is built afterwards
// from the blended angles.
void interpHPB(int count, const SHPBKeyFrame* keys, float frame, float& heading, float& pitch, float& bank) {
  int lo, hi;
  float u;
  findKeyPair(count, keys, frame, lo, hi, u);
  heading = keyAngleAt(keys[lo].heading, keys[hi].heading, lo, hi, u);
  pitch = keyAngleAt(keys[lo].pitch, keys[hi].pitch, lo, hi, u);
  bank = keyAngleAt(keys[lo].bank, keys[hi].bank, lo, hi, u);
}

void interpQuat(int count, const SQuatKeyFrame* keys, float frame, CQuat& q) { interpQuatKeys(count, keys, frame, q); }

void interpQuat(int count, const SQuat3KeyFrame* keys, float frame, CQuat& q) {
  interpQuatKeys(count, keys, frame, q);
}
