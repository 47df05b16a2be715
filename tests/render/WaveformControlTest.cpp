/*
 * Checks how waveforms turn a time into a value and how a 2D texture transform turns six such
 * waveforms into a matrix of two rows of four. The usual path is to fill the controllers, call
 * slam, which derives the flags, the animation frequency and a usable grid, and then call
 * computeTransform. Frame animation is checked by mapping the texture's centre through the matrix
 * and reading off the grid cell it lands in. The rest covers equality, the binary form with its
 * fatal errors, and the names and offsets that scripts see.
 */
#include "render/WaveformControl.h"

#include "io/MemoryStream.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"
#include "tests/render/RenderFixtureText.h"
#include "tools/MaterialWriter.h"

#include <gtest/gtest.h>

namespace {

CWaveformControl waveOf(EWaveType type, float bias, float amplitude, float frequency, float phase) {
  CWaveformControl wave;
  wave.type = type;
  wave.bias = bias;
  wave.amplitude = amplitude;
  wave.frequency = frequency;
  wave.phaseShift = phase;
  return wave;
}

// The frame a transform shows: the column and row of the centre it maps (0.5, 0.5) to.
int shownFrame(const C2DTransform& transform, float time) {
  // Each row of the matrix holds the factors for u and v, an element not used here and the offset.
  // The centre is mapped because it lands in the middle of a cell, where rounding cannot tip it
  // into the next. For frame 5 of a 4 by 2 grid it lands on (0.375, 0.75), which is column 1, row
  // 1.
  float m[8];
  transform.computeTransform(time, m);
  float u = m[0] * 0.5f + m[1] * 0.5f + m[3];
  float v = m[4] * 0.5f + m[5] * 0.5f + m[7];
  int column = static_cast<int>(u * transform.frameColumns);
  int row = static_cast<int>(v * transform.frameRows);
  return row * transform.frameColumns + column;
}

}  // namespace

TEST(WaveformControl, ShapesAsATable) {
  // The value is bias + amplitude * shape, the shape being taken at the fraction of time *
  // frequency + phase. The sine case is 2 + 3 * sin(a quarter turn) = 5. The OnOnOff and OffOffOn
  // shapes switch at two thirds, between 0.6 and 0.7. A constant ignores its amplitude, and a type
  // outside the enumeration yields the bias alone.
  struct SCase {
    EWaveType type;
    float bias, amplitude, frequency, phase, time, expected;
  } cases[] = {
      {eWaveType_Constant, 2.0f, 3.0f, 1.0f, 0.0f, 0.7f, 2.0f},
      {eWaveType_Saw, 0.0f, 2.0f, 1.0f, 0.0f, 0.25f, 0.5f},
      {eWaveType_Saw, 0.0f, 1.0f, 2.0f, 0.0f, 0.75f, 0.5f},    // 1.5 cycles: fraction 0.5
      {eWaveType_Square, 0.0f, 1.0f, 1.0f, 0.0f, 0.49f, 0.0f},
      {eWaveType_Square, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f},  // switches at the exact middle
      {eWaveType_Sine, 2.0f, 3.0f, 1.0f, 0.25f, 0.0f, 5.0f},
      {eWaveType_Triangle, 0.0f, 1.0f, 1.0f, 0.0f, 0.25f, 0.5f},
      {eWaveType_Triangle, 0.0f, 1.0f, 1.0f, 0.0f, 0.75f, 0.5f},
      {eWaveType_OnOnOff, 0.0f, 1.0f, 1.0f, 0.0f, 0.6f, 1.0f},
      {eWaveType_OnOnOff, 0.0f, 1.0f, 1.0f, 0.0f, 0.7f, 0.0f},
      {eWaveType_OffOffOn, 0.0f, 1.0f, 1.0f, 0.0f, 0.6f, 0.0f},
      {eWaveType_OffOffOn, 0.0f, 1.0f, 1.0f, 0.0f, 0.7f, 1.0f},
      {eWaveType_Saw, 0.0f, 1.0f, 1.0f, 0.0f, -0.25f, 0.75f},  // the fraction is never negative
      {static_cast<EWaveType>(9), 1.5f, 1.0f, 1.0f, 0.0f, 0.3f, 1.5f},
  };
  for (const SCase& c : cases) {
    CWaveformControl wave = waveOf(c.type, c.bias, c.amplitude, c.frequency, c.phase);
    EXPECT_NEAR(wave.compute(c.time), c.expected, 1e-5f) << "type " << c.type << " at " << c.time;
  }
}

TEST(WaveformControl, ScriptStructureCopiesBothWays) {
  CWaveformControl wave = waveOf(eWaveType_Sine, 1, 2, 3, 4);
  SWaveformControl script;
  script = wave;
  CWaveformControl back;
  // The target is reset first, so the values checked can have come only from the script structure.
  // Type and phase are its first and last fields.
  back.reset();
  back = script;
  EXPECT_EQ(back.type, eWaveType_Sine);
  EXPECT_EQ(back.phaseShift, 4.0f);
}

TEST(C2DTransform, ResetDefaultsAndIdentityMatrix) {
  C2DTransform transform;
  EXPECT_EQ(transform.frameCount(), 1);
  EXPECT_EQ(transform.controllers[e2DTransformController_UScale].bias, 1.0f);
  EXPECT_EQ(transform.animation().amplitude, 1.0f);
  transform.slam();
  EXPECT_EQ(transform.flags, 0);
  float m[8];
  // A time other than 0 shows that the default transform does not change with time.
  transform.computeTransform(3.0f, m);
  const float identity[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(m[i], identity[i]) << i;
}

TEST(C2DTransform, SlamDerivesFlags) {
  C2DTransform transform;
  // Rotation with bias 0 and a constant type has no flag whatever its amplitude.
  transform.controllers[e2DTransformController_Rotation].amplitude = 5.0f;
  transform.slam();
  EXPECT_FALSE(transform.hasRotation());
  transform.controllers[e2DTransformController_Rotation].type = eWaveType_Sine;
  // A constant controller with a bias other than 0 does count: it sets the translation flag, while
  // the time flag comes from the sine. The column count of 0 is raised to 1, as the frame size is
  // one over it.
  transform.controllers[e2DTransformController_UTrans].bias = 0.25f;
  transform.frameColumns = 0;
  transform.slam();
  EXPECT_EQ(transform.flags, C2DTransform::kRotation | C2DTransform::kTimeVarying | C2DTransform::kTranslation);
  EXPECT_EQ(transform.frameColumns, 1);
}

TEST(C2DTransform, GridAnimationShowsEachFrameInTurn) {
  C2DTransform transform;
  transform.frameColumns = 4;
  transform.frameRows = 2;
  transform.animation().type = eWaveType_Saw;
  transform.animation().frequency = 1.0f;
  transform.slam();
  EXPECT_EQ(transform.flags, C2DTransform::kAnimationFrames | C2DTransform::kTimeVarying);
  // The saw runs from 0 to 1 over 8 frames, so frame f lasts from f / 8 to (f + 1) / 8. Sampling
  // at the middle keeps clear of the boundaries.
  for (int frame = 0; frame < 8; ++frame) EXPECT_EQ(shownFrame(transform, (frame + 0.5f) / 8.0f), frame);
  float m[8];
  transform.computeTransform(5.5f / 8.0f, m);  // frame 5: column 1 of row 1
  EXPECT_FLOAT_EQ(m[3], -0.5f / 4 + 1.5f / 4);
  EXPECT_FLOAT_EQ(m[7], -0.5f / 2 + 1.5f / 2);
}

TEST(C2DTransform, KeysSetThePeriodWhateverTheStoredFrequency) {
  C2DTransform transform;
  transform.frameColumns = 4;
  transform.animation().frequency = 7.0f;
  transform.keyCount = 2;
  // The second value of a key is the time at which its frame ends, not its duration. The period is
  // the last one, 2.0, so slam replaces the frequency 7 by 1 / 2. Frame 0 shows until 0.5 and
  // frame 3 until 2.0; 2.25 wraps to 0.25 and shows frame 0 again.
  transform.keys[0] = {0, 0.5f};
  transform.keys[1] = {3, 2.0f};
  transform.slam();
  EXPECT_FLOAT_EQ(transform.animation().frequency, 0.5f);
  EXPECT_EQ(shownFrame(transform, 0.25f), 0);
  EXPECT_EQ(shownFrame(transform, 1.0f), 3);
  EXPECT_EQ(shownFrame(transform, 2.25f), 0);  // the next period
}

TEST(C2DTransform, RotationAndScaleActAboutTheCentre) {
  C2DTransform transform;
  transform.controllers[e2DTransformController_Rotation].bias = 90.0f;
  transform.controllers[e2DTransformController_UScale].bias = 2.0f;
  transform.slam();
  float m[8];
  transform.computeTransform(0.0f, m);
  // The centre stays where it is.
  EXPECT_NEAR(m[0] * 0.5f + m[1] * 0.5f + m[3], 0.5f, 1e-5f);
  EXPECT_NEAR(m[4] * 0.5f + m[5] * 0.5f + m[7], 0.5f, 1e-5f);
  // The scale acts on the rotated result: the u row (0, -1) is doubled to (0, -2) and the v row
  // stays (1, 0). Scaling before the rotation would give -1 and 2 instead.
  EXPECT_NEAR(m[1], -2.0f, 1e-5f);
  EXPECT_NEAR(m[4], 1.0f, 1e-5f);
}

TEST(C2DTransform, EqualityIgnoresTheUnusedFieldsOfConstantControllers) {
  C2DTransform a, b;
  b.controllers[e2DTransformController_Rotation].amplitude = 3.0f;  // constant: not compared
  EXPECT_TRUE(a == b);
  b.controllers[e2DTransformController_Rotation].type = eWaveType_Saw;
  EXPECT_FALSE(a == b);
  C2DTransform c;
  c.keyCount = 1;
  EXPECT_FALSE(a == c);
}

// A waveform whose value times the frame count leaves int's range shows the first frame.
TEST(C2DTransform, AnAnimationValueBeyondIntShowsTheFirstFrame) {
  C2DTransform huge;
  huge.frameColumns = 1024;
  huge.frameRows = 1024;
  // 1e30 times 1048576 frames is far outside int, and converting such a float is undefined in C++,
  // so the range has to be tested before the conversion. The flag is set by hand, as slam is not
  // called here.
  huge.animation() = SWaveformControl{eWaveType_Constant, 1e30f, 0.0f, 1.0f, 0.0f};
  huge.flags = C2DTransform::kAnimationFrames;
  C2DTransform first = huge;
  first.animation().bias = 0.0f;
  float matrix[8], expected[8];
  huge.computeTransform(0.5f, matrix);
  first.computeTransform(0.5f, expected);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(matrix[i], expected[i]) << i;
}

TEST(C2DTransform, BinaryFormRoundTrip) {
  STransformWriterDesc desc;
  desc.flags = 4;
  desc.controllers[0] = {1, eWaveType_Saw, 0.0f, 1.0f, 2.0f, 0.5f};
  desc.frameColumns = 2;
  desc.frameRows = 3;
  desc.keys = {{1, 0.25f}, {4, 1.0f}};
  CBinaryWriter out;
  writeTransform(out, desc);
  CInStreamMemory stream(out.bytes().data(), static_cast<int>(out.size()));
  C2DTransform transform;
  transform.loadBinary(stream);
  EXPECT_EQ(transform.flags, 4);
  EXPECT_EQ(transform.animation().type, eWaveType_Saw);
  EXPECT_EQ(transform.animation().frequency, 2.0f);
  EXPECT_EQ(transform.frameRows, 3);
  ASSERT_EQ(transform.keyCount, 2);
  EXPECT_EQ(transform.keys[1].frame, 4);
  // The loader must consume exactly what was written, or whatever follows a transform in a larger
  // file would be read from the wrong place.
  EXPECT_EQ(stream.tell(), static_cast<int>(out.size()));
}

namespace {

void loadTransformBytes(const Bytes& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  C2DTransform transform;
  transform.loadBinary(stream);
}

Bytes transformBytes(const STransformWriterDesc& desc) {
  CBinaryWriter out;
  writeTransform(out, desc);
  return out.bytes();
}

}  // namespace

TEST(C2DTransformDeathTest, BadVersionsTooManyKeysAndShortReadsStop) {
  // In this style the child process runs the test binary again from the start instead of
  // continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  STransformWriterDesc badVersion;
  badVersion.version = 2;
  EXPECT_DEATH(loadTransformBytes(transformBytes(badVersion)), "Invalid C2DTransform version 2");
  STransformWriterDesc badWave;
  badWave.controllers[3].version = 0;
  EXPECT_DEATH(loadTransformBytes(transformBytes(badWave)), "Wrong CWaveformControl binary version");
  STransformWriterDesc tooMany;
  // Only the count is raised and no keys are supplied, so the limit has to be checked before the
  // keys are read.
  tooMany.keyCount = 17;
  EXPECT_DEATH(loadTransformBytes(transformBytes(tooMany)), "17 frame keys, the most is 16");
  // A grid whose frame count would not fit an int (as a fuzzed material had it).
  STransformWriterDesc wide;
  wide.frameColumns = 1409286146;
  wide.frameRows = 2;
  EXPECT_DEATH(loadTransformBytes(transformBytes(wide)), "a frame grid of 1409286146 by 2, the most is 1024 by 1024");
  STransformWriterDesc tall;
  tall.frameRows = 1025;
  EXPECT_DEATH(loadTransformBytes(transformBytes(tall)), "a frame grid of 1 by 1025");
  STransformWriterDesc twoKeys;
  twoKeys.keys = {{0, 1.0f}, {1, 2.0f}};
  // The layout gives the cut positions: 8 bytes of version and flags, six controllers of 24 bytes,
  // 8 bytes for the grid, then the key count. Cut 6 falls in the flags, 40 in the second
  // controller and 8 + 144 + 9 = 161 one byte into the key count.
  Bytes whole = transformBytes(twoKeys);
  // Inside the flags, inside a controller, inside the key count, inside the last key.
  for (int cut : {6, 40, 8 + 6 * 24 + 9, static_cast<int>(whole.size()) - 2})
    EXPECT_DEATH(loadTransformBytes(firstBytes(whole, cut)), "Unexpected end of file reading a 2D transform")
        << cut;
}

class WaveformScriptExports : public OstrelTestMachine {
 protected:
  // The script machine is set up first, since the two initClass calls register their exports with
  // it.
  void SetUp() override {
    OstrelTestMachine::SetUp();
    WaveformControlGlobals::initClass();
    SWaveformControl::initClass();
  }
};

TEST_F(WaveformScriptExports, EnumerationsAndTheStructureReachScripts) {
  // An export's value depends on its declaration: the number of an enumerator, the size of a
  // structure or the byte offset of a field. Five fields of 4 bytes make the size 20 and put
  // phaseShift at 16, so reordering the structure would break scripts.
  EXPECT_EQ(OstrelVirtualMachine::findExport("EWaveType eWaveType_OffOffOn")->value, 6);
  EXPECT_EQ(OstrelVirtualMachine::findExport("E2DTransformControllerSlot e2DTransformController_VTrans")->value, 5);
  EXPECT_EQ(OstrelVirtualMachine::findExport("sizeof(SWaveformControl)")->value, 20);
  EXPECT_EQ(OstrelVirtualMachine::findExport("float SWaveformControl::phaseShift")->value, 16);
  EXPECT_EQ(OstrelVirtualMachine::findExport("EWaveType SWaveformControl::type")->value, 0);
}
