// The vector, orientation and colour kinds of effect variables.
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/LxbReader.h"

#include <cmath>

namespace {
// 255 x value as a byte, truncated; a value outside [0, 1] (or not a number) from a file
// is held to the byte's range instead of overflowing the conversion.
uint32_t lxaColorByte(float scaled) {
  // Negated on purpose: a value that is not a number fails every comparison, so it lands here with
  // zero and the negatives.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
bool readLxbVector(CLxbReader& in, CVector& v) { return in.f32(v.x) && in.f32(v.y) && in.f32(v.z); }
// Files hold pitch, heading, bank, while the random kinds below draw in the order pitch, bank,
// heading.
bool readLxbAngles(CLxbReader& in, CEulerAngles& e) { return in.f32(e.pitch) && in.f32(e.heading) && in.f32(e.bank); }
void setLxbCurveGrid(CDynamicFloat& curve) { curve.m_gridSettings.setYAxisMinMax(0, 1, -1000, 1000); }
}  // namespace

// The default route from angles to matrix. A kind that derives its angles from its matrix must
// override this as well, as COrientRandomDirection does, or the two methods would call each other
// without end.
CMatrix COrientBase::getAsMatrix(float t, const CEffectInstance* instance) const {
  CMatrix m;
  m.genMatrix(getAsEulerAngles(t, instance));
  return m;
}

// Vector kinds ---------------------------------------------------------------------------

bool CVectorConstant::loadBinary(CLxbReader& in) { return readLxbVector(in, m_value); }

bool CVectorRange::loadBinary(CLxbReader& in) { return readLxbVector(in, m_min) && readLxbVector(in, m_max); }
CVector CVectorRange::get(float, const CEffectInstance*) const {
  // One draw serves all three components, so the result lies on the straight line between the
  // ends: (0, 0, 0) to (2, 4, 6) with u = 0.5 gives (1, 2, 3). Each call draws afresh, so a caller
  // that needs a steady value must keep it.
  const float u = fRandUnit();
  return m_min + (m_max - m_min) * u;
}

bool CVectorBox::loadBinary(CLxbReader& in) {
  return readLxbVector(in, m_min) && readLxbVector(in, m_max) && in.flag(m_surfaceOnly);
}
CVector CVectorBox::get(float, const CEffectInstance*) const {
  if (!m_surfaceOnly) {
    // One statement each: the draws must come in x, y, z order.
    const float x = lxaRand(m_min.x, m_max.x);
    const float y = lxaRand(m_min.y, m_max.y);
    const float z = lxaRand(m_min.z, m_max.z);
    return CVector(x, y, z);
  }
  // Faces come in pairs per axis, even for the maximum and odd for the minimum: face 3 is axis 1
  // at m_min.y. Each pair is equally likely whatever its area.
  const int face = static_cast<int>(randomDraw() % 6);
  const int axis = face / 2;
  CVector v;
  float* out[3] = {&v.x, &v.y, &v.z};
  const float lo[3] = {m_min.x, m_min.y, m_min.z};
  const float hi[3] = {m_max.x, m_max.y, m_max.z};
  // The pinned axis takes no range draw; the other two are drawn in axis order.
  for (int i = 0; i < 3; ++i) *out[i] = i == axis ? (face % 2 == 0 ? hi[i] : lo[i]) : lxaRand(lo[i], hi[i]);
  return v;
}

bool CVectorPerturb::loadBinary(CLxbReader& in) { return readLxbVector(in, m_vector) && in.f32(m_angle); }
CVector CVectorPerturb::get(float, const CEffectInstance*) const { return perturbVector(m_vector, m_angle); }

bool CVectorSphere::loadBinary(CLxbReader& in) {
  return readLxbVector(in, m_centre) && in.f32(m_radius) && in.flag(m_surfaceOnly);
}
CVector CVectorSphere::get(float, const CEffectInstance*) const {
  // Both helpers work on the unit sphere, so the radius scales the result before the centre is
  // added.
  const CVector p = m_surfaceOnly ? lxaRandomDirectionVector() : lxaRandomPointInUnitSphere();
  return m_centre + p * m_radius;
}

bool CVectorCodeInput::loadBinary(CLxbReader& in) {
  // m_unused is read only to move past its place in the record; without it the next record would
  // start four bytes early.
  return in.name(m_name) && readLxbVector(in, m_default) && in.f32(m_unused);
}
CVector CVectorCodeInput::get(float, const CEffectInstance* instance) const {
  // With no instance to ask, the answer is zero, not m_default.
  return instance ? instance->getCodeInputValue(this) : kZeroVector;
}

// Starting on the shared zero constants lets get() run before anything is loaded.
CVectorOrientAndLength::CVectorOrientAndLength()
    : CVectorBase(kLumivexVectorOrientAndLength),
      m_orient(&kLumivexConstantZeroOrient),
      m_length(&kLumivexConstantZeroFloat) {}
bool CVectorOrientAndLength::isTimeDependent() const {
  return m_orient->isTimeDependent() || m_length->isTimeDependent();
}
// Both references are evaluated on every call, so "none" is taken as the shared zero.
bool CVectorOrientAndLength::loadBinary(CLxbReader& in) {
  CLumivexVariable* orient = nullptr;
  CLumivexVariable* length = nullptr;
  // Both references are read into locals first, so a failure leaves the members unchanged. The
  // casts below rely on the categories requested here.
  if (!in.variable(&orient, kLumivexCategoryOrient) || !in.variable(&length, kLumivexCategoryFloat)) return false;
  m_orient = orient ? static_cast<COrientBase*>(orient) : &kLumivexConstantZeroOrient;
  m_length = length ? static_cast<CFloatBase*>(length) : &kLumivexConstantZeroFloat;
  return true;
}
// Called when a variable goes away: a reference to it falls back to the shared zero, so get() is
// not left with a dangling pointer.
void CVectorOrientAndLength::removeVariablePointer(CLumivexVariable* variable) {
  if (variable == m_orient) m_orient = &kLumivexConstantZeroOrient;
  if (variable == m_length) m_length = &kLumivexConstantZeroFloat;
}
CVector CVectorOrientAndLength::get(float t, const CEffectInstance* instance) const {
  // The orientation is evaluated before the length. Either may draw random numbers, so swapping
  // the two lines would change seeded results.
  const CMatrix m = m_orient->getAsMatrix(t, instance);
  const float length = m_length->get(t, instance);
  return m.getBodyZAxisInInertialSpace() * length;
}

CVectorLengthByTime::CVectorLengthByTime() : CVectorBase(kLumivexVectorLengthByTime) {
  setLxbCurveGrid(m_lengthCurve);
}
bool CVectorLengthByTime::loadBinary(CLxbReader& in) {
  return readLxbVector(in, m_direction) && m_lengthCurve.loadBinary(in);
}
CVector CVectorLengthByTime::get(float t, const CEffectInstance*) const {
  const float length = m_lengthCurve.computeConst(t);
  // Dividing by the stored direction's length leaves the curve alone to set the size: direction
  // (0, 3, 4) with a curve value of 10 gives (0, 6, 8). A zero direction has nothing to scale and
  // gives zero.
  const float d = m_direction.length();
  return d > 0.0f ? m_direction * (length / d) : kZeroVector;
}

CVectorByTime::CVectorByTime() : CVectorBase(kLumivexVectorByTime) {
  setLxbCurveGrid(m_xCurve);
  setLxbCurveGrid(m_yCurve);
  setLxbCurveGrid(m_zCurve);
}
int CVectorByTime::getMemorySizeInBytes() const {
  return sizeof(*this) + m_xCurve.getMemorySizeInBytes() + m_yCurve.getMemorySizeInBytes() +
         m_zCurve.getMemorySizeInBytes();
}
bool CVectorByTime::loadBinary(CLxbReader& in) {
  return m_xCurve.loadBinary(in) && m_yCurve.loadBinary(in) && m_zCurve.loadBinary(in);
}
CVector CVectorByTime::get(float t, const CEffectInstance*) const {
  return CVector(m_xCurve.computeConst(t), m_yCurve.computeConst(t), m_zCurve.computeConst(t));
}

// Orientation kinds ----------------------------------------------------------------------

COrientConstant::COrientConstant() : COrientBase(kLumivexOrientConstant), m_angles(kZeroEulerAngles) {
  // The matrix repeats m_angles in another form and must change with it; identity matches the zero
  // angles.
  m_matrix.identity();
}
bool COrientConstant::loadBinary(CLxbReader& in) {
  if (!readLxbAngles(in, m_angles)) return false;
  m_matrix.genMatrix(m_angles);
  return true;
}

bool COrientRandom::loadBinary(CLxbReader& in) {
  return in.flag(m_randomPitch) && in.flag(m_randomHeading) && in.flag(m_randomBank);
}
CEulerAngles COrientRandom::getAsEulerAngles(float, const CEffectInstance*) const {
  CEulerAngles e(0, 0, 0);
  // Each chosen angle is drawn from -pi to pi, so a draw of 0.75 gives half pi. An angle that is
  // switched off stays 0 and takes no draw.
  if (m_randomPitch) e.pitch = -kPi + kTwoPi * fRandUnit();
  if (m_randomBank) e.bank = -kPi + kTwoPi * fRandUnit();
  if (m_randomHeading) e.heading = -kPi + kTwoPi * fRandUnit();
  return e;
}

bool COrientVariance::loadBinary(CLxbReader& in) { return readLxbAngles(in, m_base) && readLxbAngles(in, m_variance); }
CEulerAngles COrientVariance::getAsEulerAngles(float, const CEffectInstance*) const {
  CEulerAngles e = m_base;
  // A zero variance skips its draw, so giving an angle a variance shifts the random sequence for
  // whatever is drawn after it.
  if (m_variance.pitch != 0.0f) e.pitch += m_variance.pitch * fRandSymmetric();
  if (m_variance.bank != 0.0f) e.bank += m_variance.bank * fRandSymmetric();
  if (m_variance.heading != 0.0f) e.heading += m_variance.heading * fRandSymmetric();
  return e;
}

COrientByTime::COrientByTime() : COrientBase(kLumivexOrientByTime) {
  setLxbCurveGrid(m_pitchCurve);
  setLxbCurveGrid(m_headingCurve);
  setLxbCurveGrid(m_bankCurve);
}
int COrientByTime::getMemorySizeInBytes() const {
  return sizeof(*this) + m_pitchCurve.getMemorySizeInBytes() + m_headingCurve.getMemorySizeInBytes() +
         m_bankCurve.getMemorySizeInBytes();
}
bool COrientByTime::loadBinary(CLxbReader& in) {
  return m_pitchCurve.loadBinary(in) && m_headingCurve.loadBinary(in) && m_bankCurve.loadBinary(in);
}
CEulerAngles COrientByTime::getAsEulerAngles(float t, const CEffectInstance*) const {
  return CEulerAngles(m_pitchCurve.computeConst(t), m_headingCurve.computeConst(t), m_bankCurve.computeConst(t));
}

bool COrientCodeInput::loadBinary(CLxbReader& in) { return in.name(m_name) && readLxbAngles(in, m_default); }
CEulerAngles COrientCodeInput::getAsEulerAngles(float, const CEffectInstance* instance) const {
  return instance ? instance->getCodeInputValue(this) : kZeroEulerAngles;
}

COrientRandomDirection::COrientRandomDirection()
    : COrientBase(kLumivexOrientRandomDirection), m_spread(&kLumivexConstantZeroFloat) {}
bool COrientRandomDirection::loadBinary(CLxbReader& in) {
  CLumivexVariable* spread = nullptr;
  if (!readLxbAngles(in, m_angles) || !in.variable(&spread, kLumivexCategoryFloat)) return false;
  // No spread variable means a spread of 0, which makes the orientation fixed.
  m_spread = spread ? static_cast<CFloatBase*>(spread) : &kLumivexConstantZeroFloat;
  return true;
}
void COrientRandomDirection::removeVariablePointer(CLumivexVariable* variable) {
  if (variable == m_spread) m_spread = &kLumivexConstantZeroFloat;
}
CEulerAngles COrientRandomDirection::getAsEulerAngles(float t, const CEffectInstance* instance) const {
  // The angles are extracted from a freshly built matrix. With a spread other than 0, separate
  // calls for angles and matrix give unrelated orientations.
  return getAsMatrix(t, instance).extractPBH();
}
CMatrix COrientRandomDirection::getAsMatrix(float t, const CEffectInstance* instance) const {
  // The spread comes first because it may itself be random and must draw before the axis does.
  const float a = m_spread->get(t, instance);
  const bool zeroAngles = m_angles.pitch == 0.0f && m_angles.heading == 0.0f && m_angles.bank == 0.0f;
  CMatrix base;
  if (zeroAngles) {
    base.identity();
  } else {
    base.genMatrix(m_angles);
  }
  // Returning here leaves the random sequence untouched by the axis draw.
  if (a == 0.0f) return base;
  const CVector d = lxaRandomDirectionVector();
  CMatrix turn;
  // A turn by the spread angle about a random axis.
  turn.fromQuatL2P(quatRotAxis(a, d));
  if (zeroAngles) return turn;
  CMatrix out;
  // Plain row-by-column product with the base on the left. Matrix products do not commute, so
  // swapping them would give other orientations for the same draws.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out.m[r][c] = base.m[r][0] * turn.m[0][c] + base.m[r][1] * turn.m[1][c] + base.m[r][2] * turn.m[2][c];
  return out;
}

// Colour kinds ---------------------------------------------------------------------------

bool CColorConstant::loadBinary(CLxbReader& in) { return in.u32(m_color); }

bool CColorConstantCurve::loadBinary(CLxbReader& in) {
  // The track reads the stream directly, so an earlier reader failure has to be caught here.
  if (!in.ok()) return false;
  DynamicString error;
  // The message goes through "%s" so that a percent sign in it is not taken as a format.
  if (!m_track.loadBinary(in.stream(), error)) return in.fail("%s", static_cast<const char*>(error));
  return true;
}
uint32_t CColorConstantCurve::get(float t, const CEffectInstance*) const {
  const int count = m_track.getCount();
  if (count == 0) return 0xFFFFFFFFu;
  CKeyFramedARGB::SARGB c;
  const CKeyFramedARGB::SKey& first = m_track.getKeys()[0];
  // A single key gives its colour whatever the track type. With several keys, types other than
  // once and loop also give the first key, except type 0, which gives opaque white like an empty
  // track.
  if (count == 1 || (m_track.getType() != CKeyFramedARGB::kTypeOnce && m_track.getType() != CKeyFramedARGB::kTypeLoop)) {
    if (m_track.getType() == 0 && count > 1) return 0xFFFFFFFFu;
    c = {first.fA, first.fR, first.fG, first.fB};
  } else if (m_track.getType() == CKeyFramedARGB::kTypeOnce) {
    c = m_track.computeLoopOnce(t);
  } else {
    c = m_track.computeLoop(t);
  }
  const auto channel = [](float v) { return lxaColorByte(255.0f * v); };
  // Packed with alpha in the top byte, then red, green and blue. Channels are truncated: alpha 1,
  // red 0.5, green 0 and blue 1 give 0xFF7F00FF.
  return channel(c.fA) << 24 | channel(c.fR) << 16 | channel(c.fG) << 8 | channel(c.fB);
}

bool CColorCodeInput::loadBinary(CLxbReader& in) { return in.name(m_name) && in.u32(m_default); }
uint32_t CColorCodeInput::get(float, const CEffectInstance* instance) const {
  // Opaque white, not m_default, when there is no instance.
  return instance ? instance->getCodeInputValue(this) : 0xFFFFFFFFu;
}

bool CColorRange::loadBinary(CLxbReader& in) { return in.u32(m_colorA) && in.u32(m_colorB); }
uint32_t CColorRange::get(float, const CEffectInstance*) const {
  // One draw for all four channels, alpha included, keeps the result on the line between the two
  // colours.
  const float u = fRandUnit();
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int a = static_cast<int>((m_colorA >> shift) & 0xFF);
    const int b = static_cast<int>((m_colorB >> shift) & 0xFF);
    // The difference must be signed, since b may be below a. Truncation moves towards a: from 200
    // to 100 with u = 0.255 the step is -25 and the result 175.
    const int c = a + static_cast<int>(u * static_cast<float>(b - a));
    out |= (static_cast<uint32_t>(c) & 0xFFu) << shift;
  }
  return out;
}

bool CColorHSLVariance::loadBinary(CLxbReader& in) {
  // As get() applies them, the hue variance is in degrees and the other two are in percentage
  // points.
  return in.u32(m_color) && in.f32(m_hueVariance) && in.f32(m_saturationVariance) && in.f32(m_lightnessVariance);
}

namespace {
// t is brought into [0, 1] by whole turns, in one step however far a variance from a file
// carried it.
float hslChannel(float p, float q, float t) {
  // An infinite value cannot be reduced by whole turns, so it is answered before the wrapping.
  if (!std::isfinite(t)) return p;
  // -0.25 becomes 0.75 here, and 1.25 becomes 0.25 on the next line. A whole number above 1 ends
  // at 1, which gives p just as 0 does.
  if (t < 0.0f) t -= std::floor(t);
  if (t > 1.0f) t -= std::ceil(t) - 1.0f;
  // Over one turn the channel climbs from p to q in the first sixth, holds q until a half, falls
  // back by two thirds and then stays at p.
  if (t >= 2.0f / 3.0f) return p;
  if (t >= 0.5f) return p + (q - p) * 6.0f * (2.0f / 3.0f - t);
  if (t >= 1.0f / 6.0f) return q;
  return p + (q - p) * 6.0f * t;
}
}  // namespace

uint32_t CColorHSLVariance::get(float, const CEffectInstance*) const {
  const float r = static_cast<float>((m_color >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((m_color >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(m_color & 0xFF) / 255.0f;
  const float hi = std::fmax(r, std::fmax(g, b));
  const float lo = std::fmin(r, std::fmin(g, b));
  const float d = hi - lo;
  const float l = (hi + lo) / 2.0f;
  float h = 0.0f, s = 0.0f;
  // Grey has no hue and would divide by zero, so hue and saturation stay 0. Otherwise the
  // strongest channel picks the third of the colour wheel: 0xFF8000 gives d = 1 and h = 0.502 *
  // 60, about 30 degrees.
  if (d != 0.0f) {
    s = l <= 0.5f ? d / (hi + lo) : d / (2.0f - (hi + lo));
    if (hi == r) {
      h = (g - b) / d;
    } else if (hi == g) {
      h = 2.0f + (b - r) / d;
    } else {
      h = 4.0f + (r - g) / d;
    }
    h *= 60.0f;
    // Red strongest with more blue than green comes out negative: -30 becomes 330.
    if (h < 0.0f) h += 360.0f;
  }
  // Hue, saturation and lightness are drawn in that order, and each draw is taken even when its
  // variance is 0.
  float dh = -m_hueVariance + 2.0f * m_hueVariance * fRandUnit();
  // Whole turns come off in one step, then a negative rest is lifted: -450 becomes -90, then 270.
  dh -= 360.0f * std::trunc(dh / 360.0f);
  if (dh >= 360.0f) dh -= 360.0f;
  if (dh < 0.0f) dh += 360.0f;
  const float h2 = h + dh;
  // The shift is absolute, not relative: a variance of 10 moves saturation by up to 0.1. A grey
  // base has hue 0, so a positive shift tints it around red.
  float s2 = s + 0.01f * (-m_saturationVariance + 2.0f * m_saturationVariance * fRandUnit());
  float l2 = l + 0.01f * (-m_lightnessVariance + 2.0f * m_lightnessVariance * fRandUnit());
  // fmax returns the other argument when one is not a number, so such a value becomes 0 here.
  s2 = std::fmin(1.0f, std::fmax(0.0f, s2));
  l2 = std::fmin(1.0f, std::fmax(0.0f, l2));
  float rgb[3];
  if (s2 <= 0.0f) {
    rgb[0] = rgb[1] = rgb[2] = l2;
  } else {
    const float q = l2 < 0.5f ? l2 * (1.0f + s2) : l2 + s2 - l2 * s2;
    const float p = 2.0f * l2 - q;
    // h2 can approach 720 degrees, so hh may exceed 1; hslChannel wraps it.
    const float hh = h2 / 360.0f;
    // Red reads the wheel a third of a turn ahead and blue a third behind. For p = 0, q = 1 and a
    // hue of 30 degrees, the positions 0.417, 0.083 and 0.75 give 1, 0.5 and 0, an orange.
    rgb[0] = hslChannel(p, q, hh + 1.0f / 3.0f);
    rgb[1] = hslChannel(p, q, hh);
    rgb[2] = hslChannel(p, q, hh - 1.0f / 3.0f);
  }
  // Alpha is carried over unvaried. Adding 0.5 below rounds to the nearest byte, so small float
  // errors do not darken a channel by one when nothing varies.
  uint32_t out = m_color & 0xFF000000u;
  for (int i = 0; i < 3; ++i)
    out |= lxaColorByte(255.0f * rgb[i] + 0.5f) << (16 - 8 * i);
  return out;
}
