// Effect variables: small objects of an effect definition that give a float, a vector, an
// orientation or a colour on demand, either constant, random, shaped over time or fed by
// game code per effect instance. Random kinds draw from gRandomNumber on every call, in
// the order each kind documents; nothing is cached per call except the second value of
// a Gaussian pair, which the next Gaussian draw anywhere in the program takes.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "effects/DynamicFloat.h"
#include "render/KeyFramedARGB.h"

#include <cstdint>

// Only pointers and references to these types appear below, so forward declarations are enough
// here.
class CEffect;
class CEffectInstance;
class CLxbReader;
class CLumivexVariable;

// The numbers matter beyond being distinct: getLumivexVariableCategoryForType tests them as
// ranges. Renumbering an entry can move it into another category, so a new kind takes an unused
// number and is added to that function and to createLumivexVariable.
enum ELumivexVariableType : int {
  // Has a category but no class: createLumivexVariable returns null for it, as it does for 12, 22
  // and 27.
  kLumivexFloat = 1,
  kLumivexFloatConstant = 2,
  kLumivexFloatRange = 3,
  kLumivexFloatVariance = 4,
  kLumivexFloatGaussian = 5,
  kLumivexFloatDistribution = 6,
  kLumivexFloatDistributionCurve = 7,
  kLumivexFloatCodeInput = 8,
  kLumivexFloatConstantCurve = 9,
  kLumivexFloatRangeCurve = 10,
  kLumivexFloatVarianceCurve = 11,
  kLumivexVector = 12,
  kLumivexVectorConstant = 13,
  kLumivexVectorRange = 14,
  kLumivexVectorBox = 15,
  kLumivexVectorPerturb = 16,
  kLumivexVectorSphere = 17,
  kLumivexVectorCodeInput = 18,
  kLumivexVectorOrientAndLength = 19,
  kLumivexVectorLengthByTime = 20,
  kLumivexVectorByTime = 21,
  kLumivexOrient = 22,
  kLumivexOrientConstant = 23,
  kLumivexOrientRandom = 24,
  kLumivexOrientVariance = 25,
  kLumivexOrientByTime = 26,
  kLumivexColor = 27,
  kLumivexColorConstant = 28,
  kLumivexColorConstantCurve = 29,
  // From here on the codes no longer come in one block per category, so the category of a kind
  // cannot be told from the block it stands next to.
  kLumivexOrientCodeInput = 30,
  kLumivexColorCodeInput = 31,
  kLumivexColorHSLVariance = 32,
  kLumivexColorRange = 33,
  kLumivexOrientRandomDirection = 34,
};

enum : int { kLumivexCategoryFloat = 0, kLumivexCategoryVector = 1, kLumivexCategoryOrient = 2, kLumivexCategoryColor = 3 };

// 0 float, 1 vector, 2 orientation, 3 colour, -1 for a code of no category.
int getLumivexVariableCategoryForType(int type);
// A new variable of the code's class with its defaults, or null for a code without one.
CLumivexVariable* createLumivexVariable(int type);

// mean + deviation x a standard normal value clamped to +-limit (polar method; the second
// value of each pair is kept for the next call anywhere).
float fRandGaussian(float mean, float deviation, float limit);
// Forgets the kept Gaussian value (tests start from a known state).
void resetRandGaussian();
// lo + ((hi - lo) x seed) x 2^-31: one draw.
float lxaRand(float lo, float hi);
// A point on the unit sphere (two draws) and one in the unit ball.
CVector lxaRandomDirectionVector();
// The ball variant uses between 3 and 33 draws depending on how many tries miss, so one call can
// shift the random sequence for whatever draws next by a varying amount.
CVector lxaRandomPointInUnitSphere();

// Common base that lets variables of different categories be created, loaded and deleted through
// one pointer type. Sampling is not part of it, because the result type differs by category; a
// caller goes through getCategory and a cast to the matching base below.
class CLumivexVariable {
 public:
  explicit CLumivexVariable(int type) : m_type(type) {}
  // Virtual because createLumivexVariable hands out base pointers: deleting through one has to
  // reach the arrays and curves of the derived class.
  virtual ~CLumivexVariable() {}
  // Pure, so that a kind with arrays or curves has to add their memory; sizeof in the base would
  // see neither those nor the derived fields.
  virtual int getMemorySizeInBytes() const = 0;
  // False tells a caller that t does not matter to the kind, not that the value stays the same:
  // CFloatRange keeps this default and still draws anew on each get.
  virtual bool isTimeDependent() const { return false; }
  // The default reads nothing and succeeds. A kind with stored fields has to override it, or its
  // bytes stay unread and the next reader starts at the wrong place.
  virtual bool loadBinary(CLxbReader& in) { return true; }
  // Does nothing by default, which suits kinds that hold no pointers to other variables.
  // CVectorOrientAndLength and COrientRandomDirection hold such pointers and override it.
  virtual void removeVariablePointer(CLumivexVariable* variable) {}
  // Worked out from m_type on each call, so there is no second field to keep in step; -1 comes
  // back for a code outside the known ranges.
  int getCategory() const { return getLumivexVariableCategoryForType(m_type); }

  // Empty after construction. The code input for floats reads it from its data, and the shared
  // constants get theirs from nameLumivexConstantVariables.
  DynamicString m_name;
  // Has to agree with the real class of the object, because getCategory answers from it and a cast
  // based on a wrong category would be undefined behaviour.
  int m_type;
  // A plain back pointer that starts as null; the destructor does not delete what it points to.
  CEffect* m_effect = nullptr;
};

class CFloatBase : public CLumivexVariable {
 public:
  using CLumivexVariable::CLumivexVariable;
  // A random kind gives a new value on each call, so code that needs one value in several places
  // has to store the result. The instance matters to code inputs; the constant, random and curve
  // floats ignore it.
  virtual float get(float t, const CEffectInstance* instance) const = 0;
  // The bounds take neither a time nor an instance, so they describe the variable as a whole and
  // not its value at one moment. Asking for them makes no draw in the constant, range, variance
  // and Gaussian kinds.
  virtual float getMax() const = 0;
  virtual float getMin() const = 0;
};

class CVectorBase : public CLumivexVariable {
 public:
  using CLumivexVariable::CLumivexVariable;
  // Vectors have no counterpart to getMax and getMin, so code that needs limits cannot get them
  // through this base.
  virtual CVector get(float t, const CEffectInstance* instance) const = 0;
};

class COrientBase : public CLumivexVariable {
 public:
  using CLumivexVariable::CLumivexVariable;
  // Use either this or getAsMatrix for one orientation, not both: each call on a random kind draws
  // again, so the two results would belong to different orientations.
  virtual CEulerAngles getAsEulerAngles(float t, const CEffectInstance* instance) const = 0;
  // genMatrix of what getAsEulerAngles gives, with the same draws.
  virtual CMatrix getAsMatrix(float t, const CEffectInstance* instance) const;
};

class CColorBase : public CLumivexVariable {
 public:
  using CLumivexVariable::CLumivexVariable;
  virtual uint32_t get(float t, const CEffectInstance* instance) const = 0;
};

// Float kinds ----------------------------------------------------------------------------

class CFloatConstant : public CFloatBase {
 public:
  // The default argument serves createLumivexVariable, which builds the object first and lets
  // loadBinary set the value; the shared zero and one pass theirs directly.
  explicit CFloatConstant(float value = 0.0f) : CFloatBase(kLumivexFloatConstant), m_value(value) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  float get(float, const CEffectInstance*) const override { return m_value; }
  float getMax() const override { return m_value; }
  float getMin() const override { return m_value; }
  float m_value;
};

// An even spread between two ends with one draw per get. The bounds are the stored ends as they
// are, so getMin is the lower one only while m_min is not above m_max.
class CFloatRange : public CFloatBase {
 public:
  CFloatRange() : CFloatBase(kLumivexFloatRange) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  float get(float, const CEffectInstance*) const override { return lxaRand(m_min, m_max); }
  float getMax() const override { return m_max; }
  float getMin() const override { return m_min; }
  float m_min = 0.0f, m_max = 1.0f;
};

class CFloatVariance : public CFloatBase {
 public:
  CFloatVariance() : CFloatBase(kLumivexFloatVariance) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  float get(float, const CEffectInstance*) const override {
    return lxaRand(m_base - m_variance, m_base + m_variance);
  }
  float getMax() const override { return m_base + m_variance; }
  // Holds as the lower bound only for a variance that is not negative; with a negative one getMin
  // and getMax change places.
  float getMin() const override { return m_base - m_variance; }
  float m_base = 0.5f, m_variance = 0.5f;
};

class CFloatGaussian : public CFloatBase {
 public:
  CFloatGaussian() : CFloatBase(kLumivexFloatGaussian) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  // The limit of 3 has to stay equal to the factor in getMax and getMin, or results could leave
  // the bounds. With mean 10 and deviation 2, get answers within 4 to 16.
  float get(float, const CEffectInstance*) const override { return fRandGaussian(m_mean, m_deviation, 3.0f); }
  float getMax() const override { return m_mean + 3.0f * m_deviation; }
  float getMin() const override { return m_mean - 3.0f * m_deviation; }
  float m_mean = 0.0f, m_deviation = 1.0f;
};

// Values chosen by weight; without entries every answer is 0.
class CFloatDistribution : public CFloatBase {
 public:
  CFloatDistribution() : CFloatBase(kLumivexFloatDistribution) {}
  int getMemorySizeInBytes() const override;
  bool loadBinary(CLxbReader& in) override;
  float get(float t, const CEffectInstance* instance) const override;
  float getMax() const override;
  float getMin() const override;
  // Parallel arrays: the weight at an index belongs to the value at the same index, so both need
  // the same length and any change has to be made to the two together.
  Array<float> m_values, m_weights;
};

// A value sampled from a piecewise-linear density; without points the bounds are 0.
class CFloatDistributionCurve : public CFloatBase {
 public:
  // Density is a height at that value and runs in a straight line to the next point. Only its
  // proportions count, since get divides by the total area: doubling all densities changes
  // nothing.
  struct SDistPoint {
    float value, density;
  };
  CFloatDistributionCurve() : CFloatBase(kLumivexFloatDistributionCurve) {}
  int getMemorySizeInBytes() const override;
  bool loadBinary(CLxbReader& in) override;
  float get(float t, const CEffectInstance* instance) const override;
  float getMax() const override;
  float getMin() const override;
  // Kept ascending by value once loadBinary succeeds. Code that adds or edits points has to
  // restore that order, as both the sampling and the bounds depend on it.
  Array<SDistPoint> m_points;
};

// A value supplied per effect instance and not by the definition. The definition holds the name, a
// default and the expected limits, while get asks the instance.
class CFloatCodeInput : public CFloatBase {
 public:
  CFloatCodeInput() : CFloatBase(kLumivexFloatCodeInput) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  float get(float t, const CEffectInstance* instance) const override;
  float getMax() const override { return m_max; }
  float getMin() const override { return m_min; }
  // The limits are only reported by getMin and getMax; get itself does not clamp the instance's
  // answer to them.
  float m_default = 0.0f, m_min = -1.0f, m_max = 1.0f;
};

// A float that follows a curve over time without a random spread of its own: get hands t to the
// curve, and the bounds are the curve's own lowest and highest values.
class CFloatConstantCurve : public CFloatBase {
 public:
  CFloatConstantCurve();
  int getMemorySizeInBytes() const override { return sizeof(*this) + m_curve.getMemorySizeInBytes(); }
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  float get(float t, const CEffectInstance*) const override { return m_curve.computeConst(t); }
  float getMax() const override { return m_curve.getMaxValue(); }
  float getMin() const override { return m_curve.getMinValue(); }
  CDynamicFloat m_curve;
};

// Two curves give the ends of a range that changes over time, and get picks evenly between them
// with one draw.
class CFloatRangeCurve : public CFloatBase {
 public:
  CFloatRangeCurve();
  int getMemorySizeInBytes() const override;
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  float get(float t, const CEffectInstance* instance) const override;
  // Looks only at the upper curve, and getMin only at the lower one, so the bounds hold as long as
  // m_minCurve does not rise above m_maxCurve.
  float getMax() const override { return m_maxCurve.getMaxValue(); }
  float getMin() const override { return m_minCurve.getMinValue(); }
  CDynamicFloat m_minCurve, m_maxCurve;
};

class CFloatVarianceCurve : public CFloatBase {
 public:
  CFloatVarianceCurve();
  int getMemorySizeInBytes() const override { return sizeof(*this) + m_curve.getMemorySizeInBytes(); }
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  float get(float t, const CEffectInstance* instance) const override;
  // Widens the curve's own extremes by the variance: a curve running from 1 to 4 with a variance
  // of 0.5 is reported as 0.5 to 4.5. This assumes a variance that is not negative.
  float getMax() const override { return m_curve.getMaxValue() + m_variance; }
  float getMin() const override { return m_curve.getMinValue() - m_variance; }
  CDynamicFloat m_curve;
  // One spread for the whole curve; it does not change with t. At 0, get returns the curve's value
  // but still uses a draw.
  float m_variance = 0.0f;
};

// Vector kinds ---------------------------------------------------------------------------

class CVectorConstant : public CVectorBase {
 public:
  // The value is copied into the member, so the argument need not outlive the constructor.
  explicit CVectorConstant(const CVector& value = kZeroVector) : CVectorBase(kLumivexVectorConstant), m_value(value) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float, const CEffectInstance*) const override { return m_value; }
  CVector m_value;
};

class CVectorRange : public CVectorBase {
 public:
  CVectorRange() : CVectorBase(kLumivexVectorRange) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  // By default the two ends differ only in x, so y and z are 0 at both.
  CVector m_min = kZeroVector, m_max = CVector(1, 0, 0);
};

class CVectorBox : public CVectorBase {
 public:
  CVectorBox() : CVectorBase(kLumivexVectorBox) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  // The defaults are opposite corners of a cube with side 2 centred on the origin.
  CVector m_min = CVector(-1, -1, -1), m_max = CVector(1, 1, 1);
  bool m_surfaceOnly = false;
};

class CVectorPerturb : public CVectorBase {
 public:
  CVectorPerturb() : CVectorBase(kLumivexVectorPerturb) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  CVector m_vector = CVector(0, 1, 0);
  float m_angle = 45.0f;
};

class CVectorSphere : public CVectorBase {
 public:
  CVectorSphere() : CVectorBase(kLumivexVectorSphere) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  // Together with the radius, the defaults describe the unit sphere around the origin.
  CVector m_centre = kZeroVector;
  float m_radius = 1.0f;
  bool m_surfaceOnly = false;
};

class CVectorCodeInput : public CVectorBase {
 public:
  CVectorCodeInput() : CVectorBase(kLumivexVectorCodeInput) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  CVector m_default = kZeroVector;
  float m_unused = 100.0f;
};

// Built from two other variables instead of values of its own: an orientation and a float.
class CVectorOrientAndLength : public CVectorBase {
 public:
  CVectorOrientAndLength();
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  // Not a fixed answer as in the other vector kinds, because the variables pointed to may or may
  // not depend on time.
  bool isTimeDependent() const override;
  bool loadBinary(CLxbReader& in) override;
  // Receives the base type, so the argument can be compared with either pointer without a cast. A
  // pointer left behind after its variable is deleted would dangle.
  void removeVariablePointer(CLumivexVariable* variable) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  // Neither pointer has an initialiser here, so the constructor has to set both. The class
  // declares no destructor, so the variables are not deleted with it. An assignment needs a
  // variable of the matching category.
  COrientBase* m_orient;
  CFloatBase* m_length;
};

class CVectorLengthByTime : public CVectorBase {
 public:
  CVectorLengthByTime();
  // sizeof covers the curve object inside this one; the curve reports its own memory on top of
  // that.
  int getMemorySizeInBytes() const override { return sizeof(*this) + m_lengthCurve.getMemorySizeInBytes(); }
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  CVector m_direction = kZeroVector;
  CDynamicFloat m_lengthCurve;
};

// Holds three separate curves, so the components can change independently of each other over time.
class CVectorByTime : public CVectorBase {
 public:
  CVectorByTime();
  int getMemorySizeInBytes() const override;
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  CVector get(float t, const CEffectInstance* instance) const override;
  CDynamicFloat m_xCurve, m_yCurve, m_zCurve;
};

// Orientation kinds ----------------------------------------------------------------------

class COrientConstant : public COrientBase {
 public:
  // Defined out of line and needed for a consistent start, as neither m_matrix nor m_angles has an
  // initialiser here.
  COrientConstant();
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CEulerAngles getAsEulerAngles(float, const CEffectInstance*) const override { return m_angles; }
  // Replaces the base version so that no matrix is generated per call. The stored matrix has to
  // describe the same orientation as m_angles: changing one without the other makes the two
  // getters disagree.
  CMatrix getAsMatrix(float, const CEffectInstance*) const override { return m_matrix; }
  CMatrix m_matrix;
  CEulerAngles m_angles;
};

class COrientRandom : public COrientBase {
 public:
  COrientRandom() : COrientBase(kLumivexOrientRandom) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CEulerAngles getAsEulerAngles(float t, const CEffectInstance* instance) const override;
  // By default only the bank is marked as random.
  bool m_randomPitch = false, m_randomHeading = false, m_randomBank = true;
};

class COrientVariance : public COrientBase {
 public:
  COrientVariance() : COrientBase(kLumivexOrientVariance) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  CEulerAngles getAsEulerAngles(float t, const CEffectInstance* instance) const override;
  // With the zero defaults there is neither a base turn nor any spread until data is loaded.
  CEulerAngles m_base = kZeroEulerAngles, m_variance = kZeroEulerAngles;
};

// Keeps one curve per angle. getAsMatrix is not overridden, so the matrix comes from the base
// version, built from the angles at the same t.
class COrientByTime : public COrientBase {
 public:
  COrientByTime();
  int getMemorySizeInBytes() const override;
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  CEulerAngles getAsEulerAngles(float t, const CEffectInstance* instance) const override;
  CDynamicFloat m_pitchCurve, m_headingCurve, m_bankCurve;
};

class COrientCodeInput : public COrientBase {
 public:
  COrientCodeInput() : COrientBase(kLumivexOrientCodeInput) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  // Takes the instance because the value is set by game code per instance; the definition itself
  // stores only the default.
  CEulerAngles getAsEulerAngles(float t, const CEffectInstance* instance) const override;
  CEulerAngles m_default = kZeroEulerAngles;
};

// A direction turned by the spread about a random axis. With both a spread and base
// angles, the random turn is applied in the frame of the base orientation.
class COrientRandomDirection : public COrientBase {
 public:
  COrientRandomDirection();
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void removeVariablePointer(CLumivexVariable* variable) override;
  CEulerAngles getAsEulerAngles(float t, const CEffectInstance* instance) const override;
  // Overridden because the random turn is combined with a base orientation. It has to describe the
  // same kind of orientation as getAsEulerAngles, since callers may use either.
  CMatrix getAsMatrix(float t, const CEffectInstance* instance) const override;
  CEulerAngles m_angles = kZeroEulerAngles;
  // Has no initialiser here, so the constructor has to set it. The variable is not deleted with
  // this object, which is why removeVariablePointer is overridden.
  CFloatBase* m_spread;
};

// Colour kinds (0xAARRGGBB) --------------------------------------------------------------

class CColorConstant : public CColorBase {
 public:
  // The default is opaque white: in 0xAARRGGBB the top byte is alpha, so a colour written without
  // it, such as 0x00FFFFFF, has alpha 0.
  explicit CColorConstant(uint32_t color = 0xFFFFFFFFu) : CColorBase(kLumivexColorConstant), m_color(color) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  uint32_t get(float, const CEffectInstance*) const override { return m_color; }
  uint32_t m_color;
};

// Without keys, and for a track of type 0, the curve gives white.
class CColorConstantCurve : public CColorBase {
 public:
  CColorConstantCurve() : CColorBase(kLumivexColorConstantCurve) {}
  // Adds what the track reports for itself, so the figure can grow with the loaded data, unlike
  // that of CColorConstant.
  int getMemorySizeInBytes() const override { return sizeof(*this) + m_track.getMemorySizeInBytes(); }
  bool isTimeDependent() const override { return true; }
  bool loadBinary(CLxbReader& in) override;
  uint32_t get(float t, const CEffectInstance* instance) const override;
  CKeyFramedARGB m_track;
};

class CColorCodeInput : public CColorBase {
 public:
  CColorCodeInput() : CColorBase(kLumivexColorCodeInput) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  uint32_t get(float t, const CEffectInstance* instance) const override;
  // Opaque white, the same start value as CColorConstant.
  uint32_t m_default = 0xFFFFFFFFu;
};

class CColorHSLVariance : public CColorBase {
 public:
  CColorHSLVariance() : CColorBase(kLumivexColorHSLVariance) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  uint32_t get(float t, const CEffectInstance* instance) const override;
  uint32_t m_color = 0xFFFFFFFFu;
  // All three spreads start at 0, so a new object describes m_color with no variation.
  float m_hueVariance = 0.0f, m_saturationVariance = 0.0f, m_lightnessVariance = 0.0f;
};

class CColorRange : public CColorBase {
 public:
  CColorRange() : CColorBase(kLumivexColorRange) {}
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  uint32_t get(float t, const CEffectInstance* instance) const override;
  // The default ends are black and white, both with full alpha.
  uint32_t m_colorA = 0xFF000000u, m_colorB = 0xFFFFFFFFu;
};

// The six shared constants records name by -2 to -7.
extern CFloatConstant kLumivexConstantZeroFloat;
// The shared constants are not declared const, yet each is a single object for the whole program:
// changing a value or calling loadBinary on one changes it for all its users.
extern CFloatConstant kLumivexConstantOneFloat;
extern CVectorConstant kLumivexConstantZeroVector;
extern COrientConstant kLumivexConstantZeroOrient;
extern CColorConstant kLumivexConstantWhiteColor;
extern CColorConstant kLumivexConstantBlackColor;
// Sizes both the pointer table and the list of names. Raising it without adding entries leaves
// null pointers at the end, and nameLumivexConstantVariables writes through each entry without a
// test.
const int kLumivexConstantCount = 6;
extern CLumivexVariable* kLumivexConstantVar[kLumivexConstantCount];
// Names the constants and fills kLumivexConstantVar (the manager's start-up).
void nameLumivexConstantVariables();
