// Variables evaluated with a seeded generator: each expected value is worked from the
// generator's own steps in the documented draw order.
#include "core/math/MathUtil.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/LxbReader.h"
#include "io/MemoryStream.h"
#include "tools/EffectWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The generator's steps from a seed, apart from the program's.
struct SLcg {
  // The last value returned is also the state, so after equal numbers of draws it equals
  // gRandomNumber; the tests compare the two to count draws.
  uint32_t seed;
  // The product may wrap at 32 bits without harm, because the mask keeps the low 31 bits, which
  // the wrap does not touch.
  uint32_t next() { return seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu; }
  // Scales by 2^-31 to the range 0 to 1. States near the top round up in the conversion to float
  // and can give exactly 1.
  float unit() { return static_cast<float>(next()) * (1.0f / 2147483648.0f); }
  float symmetric() { return static_cast<float>(next()) * (1.0f / 1073741824.0f) - 1.0f; }
  // The offset from lo is the span times the draw over 2^31: for 2 and 5 a state of 2^30 gives 2 +
  // 3 * 0.5 = 3.5.
  float between(float lo, float hi) { return lo + ((hi - lo) * static_cast<float>(next())) * (1.0f / 2147483648.0f); }
};

class LumivexVariablesTest : public ::testing::Test {
 protected:
  // Both generators start from one seed and agree for as long as they draw equally often. A
  // Gaussian value left waiting by an earlier test would make the first Gaussian draw here consume
  // nothing, hence the reset.
  void SetUp() override {
    gRandomNumber = 4711;
    m_lcg.seed = 4711;
    resetRandGaussian();
  }
  void TearDown() override { resetRandGaussian(); }
  SLcg m_lcg;
};

// Loads one variable from the bytes of its record and passes on the result of loadBinary, which
// callers assert before they rely on the fields. The stream and reader last for this call.
template <class T>
bool loadVariable(T& variable, const Bytes& record, CEffect* effect = nullptr) {
  CInStreamMemory stream(record.data(), static_cast<int>(record.size()));
  CLxbReader in(stream, effect);
  return variable.loadBinary(in);
}

TEST_F(LumivexVariablesTest, FloatKindsDrawInTheirOrder) {
  CFloatRange range;
  ASSERT_TRUE(loadVariable(range, lxbFloats({2, 5})));
  // The expected value steps m_lcg once, just as get steps gRandomNumber once; the state
  // comparison further down depends on the two staying level.
  EXPECT_EQ(range.get(0, nullptr), m_lcg.between(2, 5));
  EXPECT_EQ(range.getMin(), 2.0f);
  EXPECT_EQ(range.getMax(), 5.0f);
  CFloatVariance variance;
  ASSERT_TRUE(loadVariable(variance, lxbFloats({10, 0})));
  EXPECT_EQ(variance.get(0, nullptr), 10.0f);
  m_lcg.next();
  EXPECT_EQ(gRandomNumber, m_lcg.seed) << "a zero variance still draws once";

  // The polar method: pairs until inside the unit circle; the second value waits for the
  // next Gaussian draw, which makes none.
  CFloatGaussian gaussian;
  ASSERT_TRUE(loadVariable(gaussian, lxbFloats({1, 2})));
  float x, y, s;
  // Pairs outside the circle are thrown away, so the number of draws depends on the seed. Drawing
  // y before x would exchange the value returned now and the one kept for later.
  do {
    x = m_lcg.symmetric();
    y = m_lcg.symmetric();
    s = x * x + y * y;
  } while (s >= 1.0f);
  // One factor turns both coordinates into standard normal values. With s below 1 the logarithm is
  // negative, so the root is real.
  const float m = std::sqrt(-2.0f * std::log(s) / s);
  const auto clamp3 = [](float v) { return v < -3 ? -3.0f : (v > 3 ? 3.0f : v); };
  EXPECT_FLOAT_EQ(gaussian.get(0, nullptr), 1 + 2 * clamp3(x * m));
  // The state after the pair; if it has not moved after the next Gaussian call, that call was
  // served by the waiting value.
  const uint32_t afterPair = gRandomNumber;
  EXPECT_FLOAT_EQ(fRandGaussian(0, 1, 0.5f), clamp3(y * m) < -0.5f ? -0.5f : (y * m > 0.5f ? 0.5f : y * m))
      << "the cached value with the new caller's limit";
  EXPECT_EQ(gRandomNumber, afterPair);
  // A deviation of 0 gives the mean exactly. The rest of this test compares no generator states,
  // so it leaves open whether this call draws.
  EXPECT_EQ(fRandGaussian(7, 0, 3), 7.0f);
  // The limit of three deviations sets the range: 1 - 2 * 3 = -5 and 1 + 2 * 3 = 7.
  EXPECT_EQ(gaussian.getMin(), -5.0f);
  EXPECT_EQ(gaussian.getMax(), 7.0f);

  CFloatDistribution distribution;
  // Three pairs of value and weight: 4 with -1, 8 with 0, 9 with 0. With no positive weight get
  // settles on the first value, while the minimum and maximum are taken over the values whatever
  // their weights.
  ASSERT_TRUE(loadVariable(distribution, lxbJoin({lxbInts({3}), lxbFloats({4, -1, 8, 0, 9, 0})})));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(distribution.get(0, nullptr), 4.0f);
  EXPECT_EQ(distribution.getMin(), 4.0f);
  EXPECT_EQ(distribution.getMax(), 9.0f);
  CFloatDistribution empty;
  EXPECT_EQ(empty.get(0, nullptr), 0.0f);

  CFloatCodeInput input;
  ASSERT_TRUE(loadVariable(input, lxbJoin({lxbName("heat"), lxbFloats({0.5f, -2, 2})})));
  EXPECT_STREQ(input.m_name, "heat");
  EXPECT_EQ(input.get(0, nullptr), 0.0f) << "no instance, no slot";
  EXPECT_EQ(input.getMin(), -2.0f);
}

TEST_F(LumivexVariablesTest, DistributionCurvesSampleTheirDensity) {
  CFloatDistributionCurve flat;
  // Two points of value and density, (10, 1) and (0, 1), given in descending order so that loading
  // has to sort them.
  ASSERT_TRUE(loadVariable(flat, lxbJoin({lxbInts({2}), lxbFloats({10, 1, 0, 1})})));
  EXPECT_EQ(flat.m_points[0].value, 0.0f) << "points are kept in ascending order";
  for (int i = 0; i < 50; ++i) {
    const float v = flat.get(0, nullptr);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 10.0f);
  }
  // The loop above drew without m_lcg following, so both generators need a common seed again
  // before an exact value can be compared.
  gRandomNumber = m_lcg.seed = 99;
  // A sample takes two draws, one to choose a segment and one to place the value in it. With a
  // single segment the first decides nothing but must still be consumed; equal densities then make
  // the value 10 times the second.
  m_lcg.unit();  // the segment draw
  EXPECT_FLOAT_EQ(flat.get(0, nullptr), 10.0f * m_lcg.unit());
  CFloatDistributionCurve zero, single;
  // Neither curve has an area to sample: one has density 0 throughout, the other a lone point and
  // so no segment. Both give 0, even though the lone point still reports 5 as its minimum.
  ASSERT_TRUE(loadVariable(zero, lxbJoin({lxbInts({2}), lxbFloats({0, 0, 10, 0})})));
  ASSERT_TRUE(loadVariable(single, lxbJoin({lxbInts({1}), lxbFloats({5, 1})})));
  EXPECT_EQ(zero.get(0, nullptr), 0.0f);
  EXPECT_EQ(single.get(0, nullptr), 0.0f);
  EXPECT_EQ(single.getMin(), 5.0f);
  // Points of one value keep their file order.
  CFloatDistributionCurve ties;
  // In file order the points are (5, 1), (1, 2), (5, 3), (1, 4); a stable sort by value makes them
  // (1, 2), (1, 4), (5, 1), (5, 3).
  ASSERT_TRUE(loadVariable(ties, lxbJoin({lxbInts({4}), lxbFloats({5, 1, 1, 2, 5, 3, 1, 4})})));
  ASSERT_EQ(ties.m_points.n(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ties.m_points[i].value, i < 2 ? 1.0f : 5.0f) << i;
    // The formula yields the densities 2, 4, 1, 3 for i from 0 to 3.
    EXPECT_EQ(ties.m_points[i].density, static_cast<float>(i < 2 ? 2 + 2 * i : 2 * i - 3)) << i;
  }
}

TEST_F(LumivexVariablesTest, OnlyTheCurveKindsDependOnTime) {
  for (int type = 0; type < 40; ++type) {
    std::unique_ptr<CLumivexVariable> variable(createLumivexVariable(type));
    // The numbers for which the factory must return null. The loop runs on to 39 to go past 34,
    // the last type with a class.
    const bool classless = type == 0 || type == 1 || type == 12 || type == 22 || type == 27 || type >= 35;
    ASSERT_EQ(variable == nullptr, classless) << type;
    if (!variable) continue;
    EXPECT_EQ(variable->m_type, type);
    EXPECT_GE(variable->getCategory(), 0) << type;
    const bool curve = type == 9 || type == 10 || type == 11 || type == 20 || type == 21 || type == 26 || type == 29;
    // This kind takes its length from another variable through m_length, and the fixed list of
    // curve types is not applied to it.
    if (type != kLumivexVectorOrientAndLength) {
      EXPECT_EQ(variable->isTimeDependent(), curve) << type;
    }
  }
  // Orientation types lie on both sides of colour type 31, so a category cannot be read off one
  // unbroken range of types.
  EXPECT_EQ(getLumivexVariableCategoryForType(34), kLumivexCategoryOrient);
  EXPECT_EQ(getLumivexVariableCategoryForType(30), kLumivexCategoryOrient);
  EXPECT_EQ(getLumivexVariableCategoryForType(31), kLumivexCategoryColor);
  EXPECT_EQ(getLumivexVariableCategoryForType(35), -1);
}

TEST_F(LumivexVariablesTest, VectorKinds) {
  CVectorBox surface;
  // The lower corner, the upper corner, then a flag; 1 puts the samples on the faces of the box.
  ASSERT_TRUE(loadVariable(surface, lxbJoin({lxbFloats({-1, -2, -3, 1, 2, 3}), lxbInts({1})})));
  for (int i = 0; i < 12; ++i) {
    // Half the face number is the axis, and an even face is the upper bound: face 3 is y at its
    // lower bound, -2.
    const int face = static_cast<int>(m_lcg.next() % 6);
    float others[2] = {0, 0};
    const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
    // The two free axes are drawn in ascending order, so a y face draws x and then z. A pass takes
    // three draws on both sides, which keeps the generators level for the next one.
    for (int k = 0, j = 0; k < 3; ++k)
      if (k != face / 2) others[j++] = m_lcg.between(lo[k], hi[k]);
    const CVector v = surface.get(0, nullptr);
    const float got[3] = {v.x, v.y, v.z};
    EXPECT_EQ(got[face / 2], face % 2 == 0 ? hi[face / 2] : lo[face / 2]) << i;
    for (int k = 0, j = 0; k < 3; ++k) {
      if (k != face / 2) {
        EXPECT_EQ(got[k], others[j++]) << i;
      }
    }
  }
  // Nothing is loaded, so this shows the defaults: the inside of a box from -1 to 1, with one draw
  // for each axis in the order x, y, z.
  CVectorBox volume;
  const CVector inside = volume.get(0, nullptr);
  EXPECT_EQ(inside.x, m_lcg.between(-1, 1));
  EXPECT_EQ(inside.y, m_lcg.between(-1, 1));
  EXPECT_EQ(inside.z, m_lcg.between(-1, 1));

  CVectorRange range;
  ASSERT_TRUE(loadVariable(range, lxbFloats({0, 0, 0, 2, 4, 6})));
  // One draw moves all three components together, so a sample lies on the line between the two
  // ends and not anywhere in the box they span.
  const float u = m_lcg.unit();
  EXPECT_EQ(range.get(0, nullptr), CVector(2, 4, 6) * u);

  CVectorSphere sphere;
  // Centre, radius and a flag. With 1 the samples lie at the radius itself, here 2 from the centre
  // up to rounding.
  ASSERT_TRUE(loadVariable(sphere, lxbJoin({lxbFloats({1, 2, 3, 2}), lxbInts({1})})));
  for (int i = 0; i < 10; ++i) EXPECT_NEAR((sphere.get(0, nullptr) - CVector(1, 2, 3)).length(), 2.0f, 1e-5f);
  CVectorSphere point;
  ASSERT_TRUE(loadVariable(point, lxbJoin({lxbFloats({1, 2, 3, 0}), lxbInts({0})})));
  EXPECT_EQ(point.get(0, nullptr), CVector(1, 2, 3));

  CVectorPerturb still;
  // With the last field 0 the stored vector comes back as it is, its length of 5 kept and not
  // reduced to 1.
  ASSERT_TRUE(loadVariable(still, lxbFloats({0, 0, 5, 0})));
  EXPECT_EQ(still.get(0, nullptr), CVector(0, 0, 5));

  CVectorLengthByTime length;
  SLxbCurve five;
  five.constant = 5;
  // The stored vector gives just the direction and the curve gives the length: (0, 3, 0) with 5
  // becomes (0, 5, 0). A zero vector has no direction, so the next case must give zero whatever
  // the curve says.
  ASSERT_TRUE(loadVariable(length, lxbJoin({lxbFloats({0, 3, 0}), writeLxbCurve(five)})));
  EXPECT_EQ(length.get(0, nullptr), CVector(0, 5, 0));
  CVectorLengthByTime none;
  ASSERT_TRUE(loadVariable(none, lxbJoin({lxbFloats({0, 0, 0}), writeLxbCurve(five)})));
  EXPECT_EQ(none.get(0, nullptr), kZeroVector);

  CVectorOrientAndLength forward;
  CFloatConstant two(2.0f);
  forward.m_length = &two;
  EXPECT_EQ(forward.get(0, nullptr), CVector(0, 0, 2));
  // The removed pointer is replaced by the shared zero constant, not null, so m_length still leads
  // to a variable. The local two is destroyed before forward, having been declared after it.
  forward.removeVariablePointer(&two);
  EXPECT_EQ(forward.m_length, &kLumivexConstantZeroFloat);
}

TEST_F(LumivexVariablesTest, OrientationKinds) {
  COrientRandom bank;
  const CEulerAngles angles = bank.getAsEulerAngles(0, nullptr);
  EXPECT_EQ(angles.pitch, 0.0f);
  EXPECT_EQ(angles.heading, 0.0f);
  // The draw spreads the bank over a full turn from -pi to pi; a draw of 0.5 gives 0.
  EXPECT_EQ(angles.bank, -kPi + kTwoPi * m_lcg.unit());
  EXPECT_EQ(gRandomNumber, m_lcg.seed) << "one draw for the one random component";

  COrientVariance fixed;
  ASSERT_TRUE(loadVariable(fixed, lxbFloats({0.1f, 0.2f, 0.3f, 0, 0, 0})));
  const CEulerAngles base = fixed.getAsEulerAngles(0, nullptr);
  EXPECT_EQ(base.pitch, 0.1f);
  EXPECT_EQ(base.heading, 0.2f);
  EXPECT_EQ(base.bank, 0.3f);
  // Unlike CFloatVariance, which draws even for a variance of 0, this kind leaves the generator
  // alone.
  EXPECT_EQ(gRandomNumber, m_lcg.seed) << "no draw for zero variances";
  COrientVariance varied;
  // Stored as pitch, heading, bank but drawn as pitch, bank, heading. Each check below advances
  // m_lcg, so their order is part of the test.
  ASSERT_TRUE(loadVariable(varied, lxbFloats({0, 0, 0, 1, 2, 3})));
  const CEulerAngles v = varied.getAsEulerAngles(0, nullptr);
  EXPECT_EQ(v.pitch, 1 * m_lcg.symmetric());
  EXPECT_EQ(v.bank, 3 * m_lcg.symmetric()) << "bank is drawn before heading";
  EXPECT_EQ(v.heading, 2 * m_lcg.symmetric());

  COrientConstant constant;
  ASSERT_TRUE(loadVariable(constant, lxbFloats({0, 0, 0})));
  CMatrix identity;
  identity.identity();
  EXPECT_EQ(constant.getAsMatrix(0, nullptr), identity);

  COrientRandomDirection direction;
  EXPECT_EQ(direction.getAsMatrix(0, nullptr), identity);
  // The index -2 names the shared zero constant, as the reference test below shows, so no effect
  // is needed to resolve it. The result is then exactly the stored direction, without a draw.
  ASSERT_TRUE(loadVariable(direction, lxbJoin({lxbFloats({0, kPi / 2, 0}), lxbInts({-2})})));
  CMatrix turned;
  turned.genMatrix(CEulerAngles(0, kPi / 2, 0));
  EXPECT_EQ(direction.getAsMatrix(0, nullptr), turned);
  EXPECT_EQ(gRandomNumber, m_lcg.seed);
}

TEST_F(LumivexVariablesTest, ColourKinds) {
  // With no variance, the way to hue, saturation and lightness and back must restore the colour
  // bit for bit. The list includes a grey, which has no hue, and alphas of 0, 0x80 and 0xFF.
  for (uint32_t colour : {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFF808080u, 0x00FFFFFFu, 0xFF336699u}) {
    CColorHSLVariance hsl;
    ASSERT_TRUE(loadVariable(hsl, lxbJoin({lxbInts({static_cast<int>(colour)}), lxbFloats({0, 0, 0})})));
    EXPECT_EQ(hsl.get(0, nullptr), colour) << std::hex << colour;
  }
  // The loop above drew without m_lcg, so it takes over the current state before the draws are
  // counted.
  m_lcg.seed = gRandomNumber;
  CColorHSLVariance hsl;
  hsl.get(0, nullptr);
  m_lcg.next(), m_lcg.next(), m_lcg.next();
  EXPECT_EQ(gRandomNumber, m_lcg.seed) << "three draws whatever the variances";
  CColorHSLVariance hue;
  ASSERT_TRUE(loadVariable(hue, lxbJoin({lxbInts({static_cast<int>(0x7FFF0000u)}), lxbFloats({180, 0, 0})})));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(hue.get(0, nullptr) >> 24, 0x7Fu) << "alpha stays";

  // The default range yields opaque greys, so the three colour channels must be equal in each
  // sample.
  CColorRange grey;
  for (int i = 0; i < 10; ++i) {
    const uint32_t c = grey.get(0, nullptr);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_EQ((c >> 16) & 0xFF, (c >> 8) & 0xFF);
    EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
  }

  CColorConstantCurve single;
  // A key is time, alpha, red, green, blue. Red 0.5 becomes 0.5 * 255 = 127.5, cut to 127 or 0x7F.
  // A lone key holds both before and after its own time.
  ASSERT_TRUE(loadVariable(single, writeLxbColorTrack(1, {{{0.5f, 1.0f, 0.5f, 0.0f, 1.0f}}})));
  for (float t : {-1.0f, 0.0f, 7.0f}) EXPECT_EQ(single.get(t, nullptr), 0xFF7F00FFu) << t;
  CColorConstantCurve ramp;
  ASSERT_TRUE(loadVariable(ramp, writeLxbColorTrack(1, {{{0, 1, 0, 0, 0}}, {{1, 1, 1, 1, 1}}})));
  EXPECT_EQ(ramp.get(2.0f, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(ramp.get(0.0f, nullptr), 0xFF000000u);
}

TEST_F(LumivexVariablesTest, KeyFramesClampAndLoop) {
  SLxbCurve clamped;
  clamped.type = 1;
  // Mode 1 holds the end keys outside their times and mode 2 repeats. Keys are pairs of time and
  // value.
  clamped.keyMode = 1;
  clamped.keys = {{{0, 10}}, {{1, 20}}};
  SLxbCurve looping = clamped;
  looping.keyMode = 2;
  looping.keys = {{{0, 10}}, {{2, 20}}};
  SLxbCurve single = clamped;
  single.keyMode = 0;
  single.keys = {{{5, 7}}};
  SLxbCurve scaled;
  scaled.constant = 3;
  // At time 2 the constant 3 becomes 6, yet the reported range stays 3 to 3: it leaves the time
  // factor out.
  scaled.scaleByTime = 1;
  SLxbCurve unknown;
  unknown.type = 7;
  // A sine about the bias: at time 1 a quarter of a period has passed, so the value is 1 + 2 * 1 =
  // 3, within the range 1 - 2 to 1 + 2.
  SLxbCurve wave;
  wave.type = 2;
  wave.waveType = 3;
  wave.bias = 1;
  wave.amplitude = 2;
  wave.frequency = 0.25f;
  // Both keys at time 0 leave a loop of no length to wrap into; the first key's value, 4, is
  // expected.
  SLxbCurve zeroPeriod = looping;
  zeroPeriod.keys = {{{0, 4}}, {{0, 6}}};
  // The looping curve has a period of 2: time 3 wraps to 1, halfway from 10 to 20, and time 4
  // wraps to 0.
  const struct {
    const char* name;
    SLxbCurve curve;
    float t, value, minimum, maximum;
  } cases[] = {
      {"clamped before", clamped, -5, 10, 10, 20},  {"clamped inside", clamped, 0.25f, 12.5f, 10, 20},
      {"clamped at end", clamped, 1, 20, 10, 20},   {"clamped after", clamped, 3, 20, 10, 20},
      {"looping wraps", looping, 3, 15, 10, 20},    {"looping at period", looping, 4, 10, 10, 20},
      {"single key", single, 9, 7, 7, 7},           {"scaled constant", scaled, 2, 6, 3, 3},
      {"unknown type", unknown, 1, 0, 0, 0},        {"sine", wave, 1, 3, -1, 3},
      {"zero period", zeroPeriod, 3, 4, 4, 6},
  };
  for (const auto& row : cases) {
    CDynamicFloat curve;
    const Bytes bytes = writeLxbCurve(row.curve);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CLxbReader in(stream, nullptr);
    ASSERT_TRUE(curve.loadBinary(in)) << row.name << ": " << static_cast<const char*>(in.error());
    EXPECT_NEAR(curve.computeConst(row.t), row.value, 1e-5f) << row.name;
    EXPECT_EQ(curve.getMinValue(), row.minimum) << row.name;
    EXPECT_EQ(curve.getMaxValue(), row.maximum) << row.name;
  }
  SLxbCurve badVersion = clamped;
  badVersion.version = 2;
  SLxbCurve badKeys = clamped;
  badKeys.keyVersion = 3;
  // The curve and the keys inside it carry separate versions, each refused with its own message.
  // make_pair turns both literals into const char*, which gives the pairs the single type the list
  // needs.
  for (const auto& [curve, message] : {std::make_pair(badVersion, "Wrong CDynamicFloat binary version"),
                                       std::make_pair(badKeys, "Wrong CKeyFrameControl binary version")}) {
    CDynamicFloat loaded;
    const Bytes bytes = writeLxbCurve(curve);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CLxbReader in(stream, nullptr);
    EXPECT_FALSE(loaded.loadBinary(in));
    EXPECT_STREQ(in.error(), message);
  }
}

TEST_F(LumivexVariablesTest, ReferencesResolveToConstantsOrTheEffectsOwn) {
  nameLumivexConstantVariables();
  CEffect effect;
  CFloatConstant* own = new CFloatConstant(3.0f);
  // The array is sized before its slot is written. With one entry, index 0 is the effect's own
  // variable and index 1 lies just past the end.
  effect.m_variables.n(1);
  effect.m_variables[0] = own;
  // Indices from 0 up select the effect's variables, -2 to -7 the shared constants, and -8 a null
  // pointer. -1 and -9 border these ranges and are refused, as is -6 where a float is needed,
  // since that constant is a colour.
  const struct {
    int index;
    int category;
    const CLumivexVariable* expected;
    const char* refusal;
  } cases[] = {
      {-8, kLumivexCategoryFloat, nullptr, nullptr},
      {-2, kLumivexCategoryFloat, &kLumivexConstantZeroFloat, nullptr},
      {-3, kLumivexCategoryFloat, &kLumivexConstantOneFloat, nullptr},
      {-4, kLumivexCategoryVector, &kLumivexConstantZeroVector, nullptr},
      {-5, kLumivexCategoryOrient, &kLumivexConstantZeroOrient, nullptr},
      {-6, kLumivexCategoryColor, &kLumivexConstantWhiteColor, nullptr},
      {-7, kLumivexCategoryColor, &kLumivexConstantBlackColor, nullptr},
      {0, kLumivexCategoryFloat, own, nullptr},
      {-1, kLumivexCategoryFloat, nullptr, "Variable with -1 index not found in effect"},
      {-9, kLumivexCategoryFloat, nullptr, "Variable with -9 index not found in effect"},
      {1, kLumivexCategoryFloat, nullptr, "Variable with 1 index not found in effect"},
      {-6, kLumivexCategoryFloat, nullptr, "Variable -6 is of category 3 where 0 is needed"},
  };
  for (const auto& row : cases) {
    const Bytes bytes = lxbInts({row.index});
    CInStreamMemory stream(bytes.data(), 4);
    CLxbReader in(stream, &effect);
    // The slot starts out non-null, so the row for -8 proves that null is written and not merely
    // left standing.
    CLumivexVariable* slot = &kLumivexConstantOneFloat;
    EXPECT_EQ(in.variable(&slot, row.category), row.refusal == nullptr) << row.index;
    if (row.refusal) {
      EXPECT_STREQ(in.error(), row.refusal);
    } else {
      EXPECT_EQ(slot, row.expected) << row.index;
    }
  }
  EXPECT_STREQ(kLumivexConstantBlackColor.m_name, "constantBlackColor");
  EXPECT_EQ(kLumivexConstantZeroFloat.get(0, nullptr), 0.0f);
}

}  // namespace
