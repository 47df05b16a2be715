// Key lists: every kind at a time before the first key, on a key, between keys and past the
// end, checked against rotations built independently from axis turns; the short way round
// for angles across +-pi; smallest-three keys whose stored part squares past 1; the home
// values of empty or mismatched lists; and binding keys to a block.
#include "anim/KeyFrameList.h"
#include "tests/anim/AnimTestSupport.h"

#include <vector>

namespace {

const float kKeyTolerance = 2e-4f;

CQuat axisTurn(int axis, float angle) {
  return quatRotAxis(angle, axis == 0 ? kUnitVectorX : axis == 1 ? kUnitVectorY : kUnitVectorZ);
}

// The rotation of the kind's angles, as the composition of turns about the axes.
CQuat rotationOfAngles(int kind, const float* a) {
  switch (kind) {
    case KF_ANGLE_Y:
      return axisTurn(1, a[0]);
    case KF_ANGLE_X:
      return axisTurn(0, a[0]);
    case KF_ANGLE_Z:
      return axisTurn(2, a[0]);
    case KF_ANGLE_YX:
      return hamiltonProduct(axisTurn(1, a[0]), axisTurn(0, a[1]));
    case KF_ANGLE_XZ:
      return hamiltonProduct(axisTurn(0, a[0]), axisTurn(2, a[1]));
    case KF_ANGLE_YZ:
      return hamiltonProduct(axisTurn(1, a[0]), axisTurn(2, a[1]));
    default:  // KF_HPB
      return hamiltonProduct(hamiltonProduct(axisTurn(1, a[0]), axisTurn(0, a[1])), axisTurn(2, a[2]));
  }
}

int angleCount(int kind) { return kind <= KF_ANGLE_Z ? 1 : kind == KF_HPB ? 3 : 2; }

std::unique_ptr<CSkeletalAnimationFile> oneTrackFile(int kind, const std::vector<SAnimKeyDesc>& keys) {
  SAnimationFileDesc desc;
  desc.frameCount = 31;
  desc.tracks.push_back({"bone", {kind, keys, -1}, -1});
  return readAnimationFile(desc);
}

// Keys at frames 0, 10, 20 and 30; the times before the first key, on key 1, halfway
// between keys 1 and 2, a twentieth of the way from key 2 to key 3, and past the end.
const int kKeyFrames[4] = {0, 10, 20, 30};
const float kKeyTimes[5] = {-2.0f, 10.0f, 15.0f, 20.5f, 40.0f};

// The expected key blend at each time: the pair of keys and how far between them.
void keyPairAt(int timeIndex, int& lo, int& hi, float& u) {
  const int los[5] = {0, 1, 1, 2, 3}, his[5] = {0, 1, 2, 3, 3};
  const float us[5] = {0.0f, 0.0f, 0.5f, 0.05f, 0.0f};
  lo = los[timeIndex];
  hi = his[timeIndex];
  u = us[timeIndex];
}

// The kind's four keys and what a list of them answers at a time, given the pair of keys
// the time falls between and how far.
struct SKeyKindCase {
  int kind;
  std::function<SAnimKeyDesc(int key)> makeKey;
  std::function<::testing::AssertionResult(const SKeyFrameList& list, float time, int lo, int hi, float u)> check;
};

// Vectors blend linearly.
const float kVectorKeys[4][3] = {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}, {-1, 10, 2}};
// Stored angle steps per key and angle: exact fractions of a turn, no step crossing pi.
const int16_t kAngleKeys[4][3] = {{1000, -2000, 3000}, {8192, 4096, -4096}, {16384, -8192, 2048}, {-4096, 12288, 0}};
// Quaternions slerp.
const CQuat kQuatKeys[4] = {CQuat(1, 0, 0, 0), axisTurn(1, 1.5707964f), axisTurn(0, 1.5707964f),
                            hamiltonProduct(axisTurn(2, 0.5f), axisTurn(1, -2.0f))};

SKeyKindCase keyKindCase(int kind) {
  if (kind == KF_POSITION || kind == KF_SCALE)
    return {kind, [](int k) { return valueKey(kKeyFrames[k], kVectorKeys[k][0], kVectorKeys[k][1], kVectorKeys[k][2]); },
            [](const SKeyFrameList& list, float time, int lo, int hi, float u) {
              CVector expected;
              float* e = &expected.x;
              for (int i = 0; i < 3; ++i) e[i] = kVectorKeys[lo][i] + u * (kVectorKeys[hi][i] - kVectorKeys[lo][i]);
              const ::testing::AssertionResult rotation = sameRotation(list.quat(time), CQuat(1, 0, 0, 0), 0.0f);
              return rotation ? sameVector(list.vector(time), expected, 1e-5f) : rotation;
            }};
  if (kind == KF_QUAT || kind == KF_QUAT3)
    return {kind, [](int k) { return valueKey(kKeyFrames[k], kQuatKeys[k].w, kQuatKeys[k].x, kQuatKeys[k].y, kQuatKeys[k].z); },
            [](const SKeyFrameList& list, float time, int lo, int hi, float u) {
              return sameRotation(list.quat(time), slerp(kQuatKeys[lo], kQuatKeys[hi], u), kKeyTolerance);
            }};
  return {kind, [](int k) { return storedKey(kKeyFrames[k], kAngleKeys[k][0], kAngleKeys[k][1], kAngleKeys[k][2]); },
          [kind](const SKeyFrameList& list, float time, int lo, int hi, float u) {
            float angles[3];
            for (int i = 0; i < angleCount(kind); ++i)
              angles[i] = (kAngleKeys[lo][i] + u * (kAngleKeys[hi][i] - kAngleKeys[lo][i])) * kKeyAngleStep;
            const ::testing::AssertionResult vector = sameVector(list.vector(time), CVector(0, 0, 0), 0.0f);
            return vector ? sameRotation(list.quat(time), rotationOfAngles(kind, angles), kKeyTolerance) : vector;
          }};
}

// Vectors blend; angles blend as angles and turn into the rotation of their axes;
// quaternions slerp; a list answers nothing of the other sort.
TEST(KeyFrameList, EveryKindAnswersBeforeOnBetweenAndPastItsKeys) {
  for (int kind = 0; kind < KF_KIND_COUNT; ++kind) {
    const SKeyKindCase c = keyKindCase(kind);
    std::vector<SAnimKeyDesc> keys;
    for (int k = 0; k < 4; ++k) keys.push_back(c.makeKey(k));
    auto file = oneTrackFile(kind, keys);
    ASSERT_TRUE(file) << kind;
    for (int t = 0; t < 5; ++t) {
      int lo, hi;
      float u;
      keyPairAt(t, lo, hi, u);
      EXPECT_TRUE(c.check(file->getTracks()[0].m_keys, kKeyTimes[t], lo, hi, u))
          << "kind " << kind << " at " << kKeyTimes[t];
    }
  }
}

TEST(KeyFrameList, AnglesAcrossPiInterpolateTheShortWay) {
  // +3 and -3 radians are 0.28 apart through pi, 6 apart through 0.
  for (int kind = KF_ANGLE_Y; kind <= KF_HPB; ++kind) {
    const int16_t plus = storedKeyAngle(3.0f), minus = storedKeyAngle(-3.0f);
    auto file = oneTrackFile(kind, {storedKey(0, plus, plus, plus), storedKey(10, minus, minus, minus)});
    ASSERT_TRUE(file);
    float angles[3] = {3.1415927f, 3.1415927f, 3.1415927f};
    EXPECT_TRUE(sameRotation(file->getTracks()[0].m_keys.quat(5.0f), rotationOfAngles(kind, angles), 1e-3f))
        << "kind " << kind;
  }
}

TEST(KeyFrameList, ASmallestThreeKeyWhoseStoredPartSquaresPastOneLeavesZeroForTheOmitted) {
  // Each stored component is sqrt(1/2): their squares sum to 1.5.
  for (int omitted = 0; omitted < 4; ++omitted) {
    auto file = oneTrackFile(KF_QUAT3, {storedKey(0, 32767, 32767, 32767, 0, omitted)});
    ASSERT_TRUE(file);
    const CQuat q = file->getTracks()[0].m_keys.quat(0.0f);
    const float components[4] = {q.w, q.x, q.y, q.z};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(components[i], i == omitted ? 0.0f : 32767 * kKeyQuat3Step) << i;
  }
}

TEST(KeyFrameList, OneKeyAnswersForEveryTimeAndEmptyListsAnswerHome) {
  auto file = oneTrackFile(KF_ANGLE_X, {storedKey(7, 4096)});
  ASSERT_TRUE(file);
  for (float time : {-5.0f, 0.0f, 7.0f, 100.0f})
    EXPECT_TRUE(sameRotation(file->getTracks()[0].m_keys.quat(time), axisTurn(0, 4096 * kKeyAngleStep), 1e-6f));
  // Before a first key that is not at frame 0, the first key holds.
  auto late = oneTrackFile(KF_POSITION, {valueKey(5, 1, 1, 1), valueKey(10, 3, 3, 3)});
  ASSERT_TRUE(late);
  for (float time : {-1.0f, 0.0f, 3.0f, 5.0f, std::nanf("")})
    EXPECT_EQ(late->getTracks()[0].m_keys.vector(time), CVector(1, 1, 1)) << time;
  // Times past every int frame hold the last key.
  for (float time : {3e9f, 1e30f, std::numeric_limits<float>::infinity()})
    EXPECT_EQ(late->getTracks()[0].m_keys.vector(time), CVector(3, 3, 3)) << time;
  SKeyFrameList empty;
  empty.m_kind = KF_SCALE;
  EXPECT_EQ(empty.vector(3.0f), CVector(1, 1, 1)) << "an empty scale list leaves the scale alone";
  empty.m_kind = KF_POSITION;
  EXPECT_EQ(empty.vector(3.0f), CVector(0, 0, 0));
  empty.m_kind = KF_QUAT;
  EXPECT_TRUE(sameRotation(empty.quat(3.0f), CQuat(1, 0, 0, 0), 0.0f));
}

TEST(KeyFrameList, BindingConvertsTheKeysAndRefusesWhatReachesPastTheBlock) {
  struct SCase {
    const char* szWhat;
    int kind;
    uint32_t count;
    int blockBytes;
    bool bBinds;
    long advance;
  } cases[] = {
      {"three two-angle keys, rounded up to 4", KF_ANGLE_YX, 3, 40, true, 20},
      {"the last list's padding left out", KF_ANGLE_YX, 3, 18, true, 18},
      {"no keys", KF_HPB, 0, 0, true, 0},
      {"one byte short", KF_POSITION, 2, 31, false, 0},
      {"more than 32767 keys", KF_ANGLE_Y, 32768, 200000, false, 0},
      {"an unknown kind", 11, 1, 40, false, 0},
  };
  for (const SCase& c : cases) {
    std::vector<char> block(static_cast<size_t>(c.blockBytes) + 1);
    const uint32_t count = c.count;
    CInStreamMemory stream(&count, 4);
    SKeyFrameList list;
    list.m_kind = static_cast<int16_t>(c.kind);
    void* cursor = block.data();
    DynamicString error;
    EXPECT_EQ(list.loadCountStreamBinary(stream, cursor, block.data() + c.blockBytes, error), c.bBinds) << c.szWhat;
    EXPECT_EQ(static_cast<char*>(cursor) - block.data(), c.advance) << c.szWhat;
    EXPECT_EQ(list.m_count, c.bBinds ? static_cast<int16_t>(c.count) : 0) << c.szWhat;
  }
  CInStreamMemory cut("\1\0", 2);
  SKeyFrameList list;
  void* cursor = nullptr;
  DynamicString error;
  EXPECT_FALSE(list.loadCountStreamBinary(cut, cursor, nullptr, error)) << "a count cut short";
}

TEST(KeyFrameList, TheWriterQuantisesAsTheReaderDecodes) {
  EXPECT_EQ(storedKeyAngle(3.1415927f), -32768) << "pi wraps to the bottom of the range";
  EXPECT_EQ(storedKeyAngle(-1.5707964f), -16384);
  EXPECT_EQ(storedKeyQuatComponent(0.70710677f), 7071);
  int16_t stored[3];
  int omitted = -1;
  const float turned[4] = {-0.5f, 0.1f, -0.8f, 0.3f};
  storedKeyQuat3(turned, stored, omitted);
  EXPECT_EQ(omitted, 2) << "the largest component is left out";
  EXPECT_EQ(stored[0], std::lround(0.5f / kKeyQuat3Step)) << "made positive with the whole quaternion";
}

}  // namespace
