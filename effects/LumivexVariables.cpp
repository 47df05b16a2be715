/*
 * Creates effect variables from type codes, loads the float kinds from binary data and samples
 * them. createLumivexVariable gives an object with defaults, loadBinary fills it from a
 * CLxbReader, and get then answers for a time and an effect instance. The random float kinds go
 * through shared helpers, so the order of calls decides which numbers each one receives. Gaussian
 * calls also share one kept value between them. The six shared constants exist from static
 * initialisation on, but carry no names until nameLumivexConstantVariables has run.
 */
#include "effects/LumivexVariables.h"

#include "core/math/MathUtil.h"
#include "effects/LumivexEffect.h"
#include "effects/LxbReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

CFloatConstant kLumivexConstantZeroFloat(0.0f);
CFloatConstant kLumivexConstantOneFloat(1.0f);
CVectorConstant kLumivexConstantZeroVector(kZeroVector);
COrientConstant kLumivexConstantZeroOrient;
CColorConstant kLumivexConstantWhiteColor(0xFFFFFFFFu);
CColorConstant kLumivexConstantBlackColor(0xFF000000u);
// The order has to match the names array below, which is paired with this one by index. The
// entries point at static objects, so none may be deleted through the table.
CLumivexVariable* kLumivexConstantVar[kLumivexConstantCount] = {
    &kLumivexConstantZeroFloat,  &kLumivexConstantOneFloat,   &kLumivexConstantZeroVector,
    &kLumivexConstantZeroOrient, &kLumivexConstantWhiteColor, &kLumivexConstantBlackColor};

void nameLumivexConstantVariables() {
  static const char* const names[kLumivexConstantCount] = {"constantZeroFloat",  "constantOneFloat",
                                                           "constantZeroVector", "constantZeroOrient",
                                                           "constantWhiteColor", "constantBlackColor"};
  for (int i = 0; i < kLumivexConstantCount; ++i) kLumivexConstantVar[i]->m_name = names[i];
}

// Orientation and colour codes interleave at the end of the enum: 29 is a colour, 30 an
// orientation, 31 a colour again and 34 an orientation. A new code needs its number added here, or
// it gets -1.
int getLumivexVariableCategoryForType(int type) {
  if (type >= 1 && type <= 11) return kLumivexCategoryFloat;
  if (type >= 12 && type <= 21) return kLumivexCategoryVector;
  if ((type >= 22 && type <= 26) || type == 30 || type == 34) return kLumivexCategoryOrient;
  if ((type >= 27 && type <= 29) || (type >= 31 && type <= 33)) return kLumivexCategoryColor;
  return -1;
}

// The object comes from new and no pointer to it is kept here, so the caller owns it. Codes such
// as 12 have a category and still give null, so the result needs a test before loadBinary is
// called on it.
CLumivexVariable* createLumivexVariable(int type) {
  switch (type) {
    case kLumivexFloatConstant: return new CFloatConstant;
    case kLumivexFloatRange: return new CFloatRange;
    case kLumivexFloatVariance: return new CFloatVariance;
    case kLumivexFloatGaussian: return new CFloatGaussian;
    case kLumivexFloatDistribution: return new CFloatDistribution;
    case kLumivexFloatDistributionCurve: return new CFloatDistributionCurve;
    case kLumivexFloatCodeInput: return new CFloatCodeInput;
    case kLumivexFloatConstantCurve: return new CFloatConstantCurve;
    case kLumivexFloatRangeCurve: return new CFloatRangeCurve;
    case kLumivexFloatVarianceCurve: return new CFloatVarianceCurve;
    case kLumivexVectorConstant: return new CVectorConstant;
    case kLumivexVectorRange: return new CVectorRange;
    case kLumivexVectorBox: return new CVectorBox;
    case kLumivexVectorPerturb: return new CVectorPerturb;
    case kLumivexVectorSphere: return new CVectorSphere;
    case kLumivexVectorCodeInput: return new CVectorCodeInput;
    case kLumivexVectorOrientAndLength: return new CVectorOrientAndLength;
    case kLumivexVectorLengthByTime: return new CVectorLengthByTime;
    case kLumivexVectorByTime: return new CVectorByTime;
    case kLumivexOrientConstant: return new COrientConstant;
    case kLumivexOrientRandom: return new COrientRandom;
    case kLumivexOrientVariance: return new COrientVariance;
    case kLumivexOrientByTime: return new COrientByTime;
    case kLumivexOrientCodeInput: return new COrientCodeInput;
    case kLumivexOrientRandomDirection: return new COrientRandomDirection;
    case kLumivexColorConstant: return new CColorConstant;
    case kLumivexColorConstantCurve: return new CColorConstantCurve;
    case kLumivexColorCodeInput: return new CColorCodeInput;
    case kLumivexColorHSLVariance: return new CColorHSLVariance;
    case kLumivexColorRange: return new CColorRange;
    default: return nullptr;
  }
}

// Random values --------------------------------------------------------------------------

namespace {
// Marks that no value is kept. A real one cannot be mistaken for it, because values from the polar
// method stay far below FLT_MAX.
const float kGaussianEmpty = FLT_MAX;
float lumivexGaussianSaved = kGaussianEmpty;

float lumivexClamp(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }
}  // namespace

float lxaRand(float lo, float hi) {
  // With lo 2, hi 6 and a draw of 2^30 the result is 2 + 4 x 0.5 = 4. Swapped bounds still give a
  // value between them, and equal bounds still use up a draw.
  return lo + ((hi - lo) * static_cast<float>(randomDraw())) * (1.0f / 2147483648.0f);
}

// Resetting the generator alone would not repeat a sequence, since a kept value would answer the
// next Gaussian call without a draw.
void resetRandGaussian() { lumivexGaussianSaved = kGaussianEmpty; }

float fRandGaussian(float mean, float deviation, float limit) {
  // The kept value is a bare standard normal, so it takes the mean, deviation and limit of this
  // call, not of the call that produced it. It is cleared before use so that it serves once.
  if (lumivexGaussianSaved != kGaussianEmpty) {
    const float value = lumivexGaussianSaved;
    lumivexGaussianSaved = kGaussianEmpty;
    return mean + deviation * lumivexClamp(value, -limit, limit);
  }
  float x, y, s;
  // Points outside the unit circle are drawn again, which keeps the corners of the square from
  // favouring some directions. The number of draws therefore varies.
  do {
    x = fRandSymmetric();
    y = fRandSymmetric();
    s = x * x + y * y;
  } while (s >= 1.0f);
  // At the exact centre log(s) and the division by s have no usable result, so both values of the
  // pair become 0.
  if (s <= 0.0f) {
    lumivexGaussianSaved = 0.0f;
    return mean;
  }
  // For x = 0.6 and y = 0.3, s is 0.45 and m about 1.88: this call uses 1.13 deviations and 0.57
  // is kept.
  const float m = std::sqrt(-2.0f * std::log(s) / s);
  lumivexGaussianSaved = y * m;
  return mean + deviation * lumivexClamp(x * m, -limit, limit);
}

// Uniform on the sphere: z from one draw, the turn about z from the other.
CVector lxaRandomDirectionVector() {
  // Slices of equal height on a sphere have equal area, so an even z needs no correction. At z =
  // 0.6 the circle has radius sqrt(1 - 0.36) = 0.8.
  const float z = fRandSymmetric();
  const float angle = fRandUnit() * kTwoPi;
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return CVector(r * std::cos(angle), r * std::sin(angle), z);
}

// Rejection from the cube: three draws a try, at most eleven tries; the last try's draws
// then place a point in the ball directly, so a call always ends.
CVector lxaRandomPointInUnitSphere() {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // A try lands in the ball with a chance of about 0.52, so all eleven fail roughly once in 3500
  // calls.
  for (int attempt = 0; attempt < 11; ++attempt) {
    x = fRandSymmetric();
    y = fRandSymmetric();
    z = fRandSymmetric();
    if (x * x + y * y + z * z <= 1.0f) return CVector(x, y, z);
  }
  // Here x serves as the sine of the elevation, y as the turn and z as the radius. Since c squared
  // plus x squared is 1, the length of the result is rho; z = -0.5 gives root 0.25 and rho 0.5.
  const float theta = kPi + kPi * y;
  const float c = 1.0f - x * x > 0.0f ? std::sqrt(1.0f - x * x) : 0.0f;
  const float root = 0.5f + 0.5f * z;
  const float rho = 1.0f - (root > 0.0f ? std::sqrt(root) : 0.0f);
  return CVector(c * rho * std::cos(theta), c * rho * std::sin(theta), x * rho);
}

// Float kinds ----------------------------------------------------------------------------

bool CFloatConstant::loadBinary(CLxbReader& in) { return in.f32(m_value); }
// The && stops at the first failed read, so the fields after it keep their earlier values. The
// other chained loaders behave alike.
bool CFloatRange::loadBinary(CLxbReader& in) { return in.f32(m_min) && in.f32(m_max); }
bool CFloatVariance::loadBinary(CLxbReader& in) { return in.f32(m_base) && in.f32(m_variance); }
bool CFloatGaussian::loadBinary(CLxbReader& in) { return in.f32(m_mean) && in.f32(m_deviation); }

// Counts capacity rather than length, so reserved but unused room is included.
int CFloatDistribution::getMemorySizeInBytes() const {
  return sizeof(*this) + 4 * (m_values.getCapacity() + m_weights.getCapacity());
}

// The arrays are emptied first, so a rejected count leaves a distribution that answers 0 instead
// of old entries. They are then sized together, because get applies an index drawn from m_weights
// to m_values.
bool CFloatDistribution::loadBinary(CLxbReader& in) {
  uint32_t count = 0;
  m_values.n(0);
  m_weights.n(0);
  if (!in.count(count, 0x7FFFFFF, 8, "distribution entries")) return false;
  m_values.n(static_cast<int>(count));
  m_weights.n(static_cast<int>(count));
  for (int i = 0; i < m_values.n(); ++i)
    if (!in.f32(m_values[i]) || !in.f32(m_weights[i])) return false;
  return true;
}

float CFloatDistribution::get(float, const CEffectInstance*) const {
  // Has to come before &m_weights[0], which has no element to refer to in an empty array.
  if (m_values.n() == 0) return 0.0f;
  return m_values[randChoice(m_weights.n(), &m_weights[0])];
}

float CFloatDistribution::getMax() const {
  // Weights play no part, so a value of weight 0 still widens the bounds.
  float value = m_values.n() ? m_values[0] : 0.0f;
  for (int i = 1; i < m_values.n(); ++i) value = std::fmax(value, m_values[i]);
  return value;
}

float CFloatDistribution::getMin() const {
  float value = m_values.n() ? m_values[0] : 0.0f;
  for (int i = 1; i < m_values.n(); ++i) value = std::fmin(value, m_values[i]);
  return value;
}

int CFloatDistributionCurve::getMemorySizeInBytes() const {
  return sizeof(*this) + static_cast<int>(sizeof(SDistPoint)) * m_points.getCapacity();
}

// The points are sorted because get takes the difference of neighbouring values as a segment's
// width and the bounds read the two ends. A failed read returns before the sort.
bool CFloatDistributionCurve::loadBinary(CLxbReader& in) {
  uint32_t count = 0;
  m_points.n(0);
  if (!in.count(count, 0x7FFFFFF, 8, "distribution points")) return false;
  m_points.n(static_cast<int>(count));
  for (int i = 0; i < m_points.n(); ++i)
    if (!in.f32(m_points[i].value) || !in.f32(m_points[i].density)) return false;
  // Ascending by value, points of one value in file order; one sort rather than an
  // insertion per point, which a long curve would make quadratic. A value that is not a
  // number goes last, so the order stays a strict one.
  if (m_points.n() > 1)
    std::stable_sort(&m_points[0], &m_points[0] + m_points.n(), [](const SDistPoint& a, const SDistPoint& b) {
      return !std::isnan(a.value) && (std::isnan(b.value) || a.value < b.value);
    });
  return true;
}

// Picks a segment between two neighbouring points by its share of the total area, then a position
// inside it. That takes one draw per segment of positive area and one more for the position.
float CFloatDistributionCurve::get(float, const CEffectInstance*) const {
  float total = 0.0f;
  int chosen = -1;
  for (int i = 1; i < m_points.n(); ++i) {
    const float w = m_points[i].value - m_points[i - 1].value;
    const float a = 0.5f * (w * (m_points[i - 1].density + m_points[i].density));
    // Two points of the same value form a segment of no width: a jump in density that cannot
    // itself be picked.
    if (a <= 0.0f) continue;
    total += a;
    // With areas 1 and 3 the second segment replaces the first with chance 3/4, which leaves 1/4
    // for the first. The densities thus need not be normalised.
    if (fRandUnit() < a / total) chosen = i;
  }
  // Reached with fewer than two points or when no segment has positive area.
  if (chosen < 0) return 0.0f;
  const SDistPoint& left = m_points[chosen - 1];
  const SDistPoint& right = m_points[chosen];
  const float w = right.value - left.value;
  const float a = 0.5f * (w * (left.density + right.density));
  const float area = a * fRandUnit();
  const float p = left.density;
  const float q = right.density - p;
  float s;
  // A flat segment would divide by q = 0 below. Here p is not 0, because the area w * p was
  // positive.
  if (q == 0.0f) {
    s = area / (w * p);
  } else {
    // Solves w * (p * s + q * s * s / 2) = area for s. With w = 2, p = 0, q = 1 and area = 0.25, d
    // is 4 and s is 2 / 4 = 0.5, so the result is left.value + 1.
    const float d = (2.0f * w * p) * (2.0f * w * p) + 8.0f * w * q * area;
    if (d < 0.0f) return 0.0f;
    s = (-2.0f * w * p + std::sqrt(d)) / (2.0f * w * q);
  }
  return left.value + w * s;
}

float CFloatDistributionCurve::getMax() const { return m_points.n() ? m_points[m_points.n() - 1].value : 0.0f; }
float CFloatDistributionCurve::getMin() const { return m_points.n() ? m_points[0].value : 0.0f; }

bool CFloatCodeInput::loadBinary(CLxbReader& in) {
  return in.name(m_name) && in.f32(m_default) && in.f32(m_min) && in.f32(m_max);
}

// The variable passes itself to the instance, so one definition can give different values for
// different instances. A null instance gives 0, not m_default.
float CFloatCodeInput::get(float, const CEffectInstance* instance) const {
  return instance ? instance->getCodeInputValue(this) : 0.0f;
}

CFloatConstantCurve::CFloatConstantCurve() : CFloatBase(kLumivexFloatConstantCurve) {
  m_curve.m_gridSettings.setYAxisMinMax(0, 1, -1000, 1000);
}
bool CFloatConstantCurve::loadBinary(CLxbReader& in) { return m_curve.loadBinary(in); }

CFloatRangeCurve::CFloatRangeCurve() : CFloatBase(kLumivexFloatRangeCurve) {
  m_minCurve.m_gridSettings.setYAxisMinMax(0, 1, -1000, 1000);
  m_maxCurve.m_gridSettings.setYAxisMinMax(0, 1, -1000, 1000);
}
int CFloatRangeCurve::getMemorySizeInBytes() const {
  return sizeof(*this) + m_minCurve.getMemorySizeInBytes() + m_maxCurve.getMemorySizeInBytes();
}
bool CFloatRangeCurve::loadBinary(CLxbReader& in) { return m_minCurve.loadBinary(in) && m_maxCurve.loadBinary(in); }
// Both curves are read at the same t before the single draw. If they cross there, lxaRand still
// answers between the two.
float CFloatRangeCurve::get(float t, const CEffectInstance*) const {
  const float lo = m_minCurve.computeConst(t);
  const float hi = m_maxCurve.computeConst(t);
  return lxaRand(lo, hi);
}

CFloatVarianceCurve::CFloatVarianceCurve() : CFloatBase(kLumivexFloatVarianceCurve) {
  m_curve.m_gridSettings.setYAxisMinMax(0, 1, -1000, 1000);
}
bool CFloatVarianceCurve::loadBinary(CLxbReader& in) { return m_curve.loadBinary(in) && in.f32(m_variance); }
float CFloatVarianceCurve::get(float t, const CEffectInstance*) const {
  const float c = m_curve.computeConst(t);
  // A curve value of 2 with a variance of 0.5 gives 1.5 to 2.5.
  return lxaRand(c - m_variance, c + m_variance);
}
