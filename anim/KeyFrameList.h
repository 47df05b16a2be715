// One animated channel of an animation file: the keys of a bone's rotation, position or
// scale, of the root motion, or of a tag, in one of eleven quantised layouts.
//
// The keys live in their file's key block, in the stored layout (no pointers, no padding,
// so the records below are the stored records), put into the machine's byte order once
// when the list is bound. Evaluation is a binary search and a few products: it allocates
// nothing and normalises nothing.
#pragma once

#include "core/math/Quat.h"
#include "core/math/Vector.h"

#include <cstdint>

class CInStream;
class String;

// Stored in animation files: the numbers must not change.
enum EKeyFrameKind {
  KF_POSITION = 0,
  KF_SCALE = 1,
  KF_ANGLE_Y = 2,
  KF_ANGLE_X = 3,
  KF_ANGLE_Z = 4,
  KF_ANGLE_YX = 5,
  KF_ANGLE_XZ = 6,
  KF_ANGLE_YZ = 7,
  KF_HPB = 8,
  KF_QUAT = 9,
  KF_QUAT3 = 10,
  KF_KIND_COUNT = 11
};

// The stored key records. Frames are in animation frames; angles are 65536ths of a turn.
struct SVectorKeyFrame {
  int32_t frame;
  float x, y, z;
};
struct SAngle1KeyFrame {
  int16_t frame;
  int16_t angle;
};
struct SAngle2KeyFrame {
  int16_t frame;
  int16_t a, b;
};
struct SHPBKeyFrame {
  int16_t frame;
  int16_t heading, pitch, bank;  // about Y, X and Z
};
// Components times 10000.
struct SQuatKeyFrame {
  int16_t frame;
  int16_t w, x, y, z;
};
// Smallest three: bits 0-13 of the first word the frame, bits 14-15 the omitted component
// (0 w, 1 x, 2 y, 3 z); the other three in w, x, y, z order, each sqrt(1/2) / 32767 a step.
struct SQuat3KeyFrame {
  uint16_t frameAndOmitted;
  int16_t c[3];
};
static_assert(sizeof(SVectorKeyFrame) == 16, "stored vector key");
static_assert(sizeof(SAngle1KeyFrame) == 4, "stored one-angle key");
static_assert(sizeof(SAngle2KeyFrame) == 6, "stored two-angle key");
static_assert(sizeof(SHPBKeyFrame) == 8, "stored heading-pitch-bank key");
static_assert(sizeof(SQuatKeyFrame) == 10, "stored quaternion key");
static_assert(sizeof(SQuat3KeyFrame) == 8, "stored smallest-three key");

// Radians per stored angle step (2 pi / 65536), and the smallest-three component step.
const float kKeyAngleStep = 9.58738019107841e-05f;
const float kKeyQuat3Step = 2.1579844542429782e-05f;

// The stored size of one key of the kind; 0 for a kind outside 0 to 10.
int keyFrameSize(int kind);
// The key block bytes a list of count keys of the kind takes: rounded up to 4.
int keyFrameListBytes(int kind, int count);
// The last frame a key of the kind can stand on: its stored frame field's reach (32 bits
// for positions and scales, 16 for angles and quaternions, 14 for the smallest three).
int keyFrameLastFrame(int kind);

struct SKeyFrameList {
  static const int kMaxKeys = 32767;
  // The largest position or scale a key may hold: the world's reach.
  static constexpr float kMaxKeyValue = 32767.0f;

  int16_t m_kind = KF_POSITION;
  int16_t m_count = 0;
  const void* m_keys = nullptr;  // inside the owning file's key block; not owned

  // Reads the key count (one little-endian 32-bit word) and binds the list to the keys at
  // cursor, which must lie before end, converting them to the machine's byte order in
  // place; cursor then moves past them, rounded up to 4 bytes. m_kind must be set first.
  // False, with the reason in error and the list empty, when the count cannot be read or
  // passes kMaxKeys, the kind is not 0 to 10, the keys would reach past end, or a position
  // or scale key holds a value that is no number or lies past kMaxKeyValue.
  bool loadCountStreamBinary(CInStream& stream, void*& cursor, const void* end, String& error);

  // Position or scale at the time in frames. A list of another kind, or with no keys,
  // answers its home value: (1, 1, 1) for a scale list, else the zero vector.
  CVector vector(float frame) const;
  // Rotation at the time in frames for kinds 2 to 10; the identity for other kinds and
  // for a list with no keys.
  CQuat quat(float frame) const;
};

// Interpolation over raw key arrays: count keys (at least one) from keys, at the time in
// frames. A time at or before 0 gives key 0; past the last key, the last key.
float interpAngle1(int count, const SAngle1KeyFrame* keys, float frame);
void interpAngle2(int count, const SAngle2KeyFrame* keys, float frame, float& a, float& b);
void interpHPB(int count, const SHPBKeyFrame* keys, float frame, float& heading, float& pitch, float& bank);
void interpQuat(int count, const SQuatKeyFrame* keys, float frame, CQuat& q);
void interpQuat(int count, const SQuat3KeyFrame* keys, float frame, CQuat& q);

// s = sin(angle), c = cos(angle), each computed in double precision and rounded.
void sinCos(float& s, float& c, float angle);
