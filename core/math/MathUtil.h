// Math utilities and the engine-wide random numbers.
//
// Angles are radians, in the frame of CVector and CEulerAngles (+Y up, +Z forward, heading
// about Y). Everything is stateless except the random generator.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

#include <cmath>
#include <cstdint>

class CBoundingBox3D;
class CMatrix;

const float kPi = 3.14159265f;
const float kHalfPi = 1.57079633f;
const float kTwoPi = 6.28318531f;
const float kDegreesToRadians = kPi / 180.0f;
// The float nearest to 1 / (2 pi), as wrapPi uses it.
const float kInvTwoPi = 0.15915494f;

// ---- Random numbers ----
//
// One generator serves the whole program, one draw per random value, in program order:
// seed = (seed * 1103515245 + 12345) mod 2^32, then the low 31 bits are kept. main seeds it
// with the clock before anything draws. No lock: every draw is on the main thread.
extern uint32_t gRandomNumber;

// Advances the seed once and returns it, 0 <= s < 2^31.
inline uint32_t randomDraw() {
  gRandomNumber = (gRandomNumber * 1103515245u + 12345u) & 0x7FFFFFFFu;
  return gRandomNumber;
}

// s * 2^-31 in single precision: [0, 1). The float conversion can round the largest seeds
// up to exactly 1.
inline float fRandUnit() { return static_cast<float>(randomDraw()) * (1.0f / 2147483648.0f); }
// s * 2^-30 - 1 in single precision: [-1, 1).
inline float fRandSymmetric() {
  return static_cast<float>(randomDraw()) * (1.0f / 1073741824.0f) - 1.0f;
}
// lo + (hi - lo) u.
inline float fRand(float lo, float hi) { return lo + (hi - lo) * fRandUnit(); }
// True with probability p: u < p.
inline bool randChance(float p) { return fRandUnit() < p; }

// An integer in [lo, hi], one draw. Truncation toward zero makes a negative lo rare.
int iRand(int lo, int hi);
// An index into n weights, chosen in proportion to the weight; a weight <= 0 is skipped
// without a draw. 0 for n <= 1.
int randChoice(int n, const float* pfWeights);
// v turned by up to +-fMaxHeadingChange about +Y and tilted by up to +-fMaxPitchChange in
// its vertical plane (positive downward). Two draws: heading, then pitch.
CVector perturbVector(const CVector& v, float fMaxPitchChange, float fMaxHeadingChange);
// v turned by an angle in [0, fMaxAngle) about a random axis perpendicular to it. Four
// draws; fMaxAngle <= 0 returns v without drawing.
CVector perturbVector(const CVector& v, float fMaxAngle);

// ---- Scalars ----
inline float lerp(float a, float b, float t) { return a + t * (b - a); }
// Raised to lo first, then lowered to hi.
inline float limit(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}
inline float min(float a, float b) { return a < b ? a : b; }
inline float max(float a, float b) { return a > b ? a : b; }
inline void sinCos(float* pfSin, float* pfCos, float fAngle) {
  *pfSin = std::sin(fAngle);
  *pfCos = std::cos(fAngle);
}

// ---- Angles ----
// An angle outside [-pi, pi] into [-pi, pi) by whole turns; inside, unchanged (pi stays pi).
float wrapPi(float fAngle);
CEulerAngles wrapPi(const CEulerAngles& e);
// Angle and value steps. fGoTowardsAngle moves current toward target by |step| along the
// shorter way (target itself for a step of pi or more; the result is not wrapped);
// fLerpAngle goes the shorter way by t; fLerp clamps t to [0, 1]; fGoTowards stops at
// target.
float fGoTowardsAngle(float fCurrent, float fTarget, float fStep);
float fLerpAngle(float fA, float fB, float fT);
float fLerp(float fA, float fB, float fT);
float fGoTowards(float fCurrent, float fTarget, float fStep);
// Into [0, 2 pi].
float wrap2Pi(float fAngle);
// d when |d| <= fMax (not wrapped); otherwise wrapped when beyond pi, then clamped.
float clampAngularDisplacement(float d, float fMax);
// lo <= x <= hi, and -r <= x <= r; false for NaN.
inline bool isBetween(float lo, float x, float hi) { return lo <= x && x <= hi; }
inline bool isBetween(float x, float r) { return -r <= x && x <= r; }

// ---- Smoothing: the target first, the value being moved third ----
// Moves current towards target by the fraction rate * dt; the target once that reaches 1
// or when rate <= 0.
float lag(float fTarget, float fRate, float fCurrent, float fDt);
// Moves current towards target by at most rate * dt.
float rateLimit(float fTarget, float fRate, float fCurrent, float fDt);
// rateLimit for angles, turning the shorter way. The result is wrapped by nMode: 1 into
// [-pi, pi] (wrapPi), 2 into [0, 2 pi] (wrap2Pi), anything else not at all.
float aRateLimit(float fTarget, float fRate, float fCurrent, float fDt, int nMode);
// Each angle moves by (target - current) k, clamped to +-a*b; no wrapping.
CEulerAngles lagGracefully(const CEulerAngles& current, const CEulerAngles& target, float a,
                           float b, float k);

// ---- Vectors ----
// v mirrored on the plane of the unit normal n.
inline CVector reflect(const CVector& v, const CVector& n) { return v - n * (2.0f * (v * n)); }
// b - tol <= a <= b + tol on every axis.
bool isWithinTolerance(const CVector& a, const CVector& b, float fTolerance);
// ((b - a) x (c - b)) normalised; the zero vector for a degenerate triangle.
CVector computeNormal(const CVector& a, const CVector& b, const CVector& c);
// Some vector perpendicular to v, not normalised.
CVector vectorPerpendicularTo(const CVector& v);

// ---- Fits and ballistics ----
// The tightest of 144 trial orientations (heading and pitch in steps of pi/12) around n
// CVectors that start nByteStride bytes apart. The box is in the rotated frame: a world
// point p lies in it when matrix.xformI2B(p) does. n < 1 gives the empty box.
void findBestOrientedBoundingBox(int n, const CVector* pPoints, int nByteStride,
                                 CBoundingBox3D& box, CMatrix& matrix);
// The launch velocity that reaches `to` from `from` in time t under downward gravity g.
// t <= 0 gives the unit direction.
CVector calcLaunchVelocity(const CVector& from, const CVector& to, float t, float g);
// A launch velocity (gravity 32) whose elevation lies within [fMinElev, fMaxElev], found by
// bisection on the flight time; the flattest that fits where the search allows.
CVector calcLaunchVelocityElevationLimit(const CVector& from, const CVector& to, float fMinElev,
                                         float fMaxElev);

// ---- 4x4 float matrices: 16 floats, row-major, row vectors as CXForm ----
// out = a * b; out may be a or b.
void matrixMult(float* pfOut, const float* pfA, const float* pfB);
// Full inverse by cofactors; a zero determinant is not detected. out may be m.
void invertMatrix(float* pfOut, const float* pfM);
// Inverse of an affine matrix (rows 0-2 rotation and scale, row 3 translation); the output's
// fourth column is (0, 0, 0, 1). A zero determinant is not detected. out may be m.
void invertMatrix3x4(float* pfOut, const float* pfM);
// (v, 1) * m, keeping x, y, z (no division by w).
void transformVectorBy4x4Matrix(CVector& out, const CVector& v, const float* pfM);

// ---- 16-bit floats: 1 sign, 5 exponent (bias 15), 10 mantissa bits ----
// The top exponent is an ordinary one (no infinities or NaNs): the largest magnitude is
// 131008, and everything beyond, infinities and NaNs included, becomes it. Rounds to
// nearest, ties to even.
uint16_t floatToHalf(float f);
float halfToFloat(uint16_t h);
