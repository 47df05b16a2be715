/*
 * Implements random choices, angle stepping, smoothing, box fitting, launch velocities, 4x4
 * matrices and 16-bit floats. Only gRandomNumber lives on between calls, so adding, dropping or
 * reordering a draw changes the values drawn after it. fGoTowardsAngle, fLerpAngle and aRateLimit
 * wrap the difference, not the angle, to find the shorter way, so their sums can leave [-pi, pi].
 * The matrix routines finish a local result before writing, which lets output and input be the
 * same array.
 */
#include "core/math/MathUtil.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/XForm.h"

#include <cmath>
#include <cstring>

uint32_t gRandomNumber = 0;

int iRand(int lo, int hi) {
  float u = fRandUnit();
  // The span in 64 bits: hi - lo overflows an int for the widest ranges.
  float fSpan = static_cast<float>(static_cast<int64_t>(hi) - lo);
  // For 1 to 6, u = 0.5 gives 3.999995 and so 3, and even u = 1 gives 6.99999 and so 6. For -2 to
  // 2, everything between -1 and 1 truncates to 0, which makes 0 about twice as likely as 1.
  float r = std::trunc(static_cast<float>(lo) + (fSpan + 0.99999f) * u);
  // Clamp before converting: a float beyond the int range has no int value.
  if (static_cast<double>(r) < lo) return lo;
  // Also catches rounding: for 0 to 1000000 the sum 1000000.99999 becomes 1000001 in single
  // precision.
  if (static_cast<double>(r) > hi) return hi;
  return static_cast<int>(r);
}

// One pass without knowing the total: entry i replaces the current choice with probability weight
// / total so far. Weights 1, 1, 2 give entry 1 a chance of 1/2, then entry 2 a chance of 2/4,
// ending at 1/4, 1/4, 1/2. The number of draws depends on how many later weights are positive.
int randChoice(int n, const float* pfWeights) {
  if (n <= 1) return 0;
  int nChoice = 0;
  float fTotal = pfWeights[0];
  for (int i = 1; i < n; ++i) {
    if (pfWeights[i] <= 0.0f) continue;
    fTotal += pfWeights[i];
    if (fRandUnit() < pfWeights[i] / fTotal) nChoice = i;
  }
  return nChoice;
}

CVector perturbVector(const CVector& v, float fMaxPitchChange, float fMaxHeadingChange) {
  float h = fMaxHeadingChange * fRandSymmetric();
  float p = fMaxPitchChange * fRandSymmetric();
  float sh = std::sin(h), ch = std::cos(h);
  float sp = std::sin(p), cp = std::cos(p);
  // A vertical v has no heading and would divide by zero below; it tilts in the plane that the
  // drawn heading picks, starting from +Z.
  if (v.x == 0.0f && v.z == 0.0f) {
    return CVector(sh * v.y * sp, v.y * cp, ch * v.y * sp);
  }
  float fHorizontal = sqrtfWii(v.x * v.x + v.z * v.z);
  // Factor by which the tilt scales the horizontal part; the same tilt sets y, so the length of v
  // is kept.
  float k = cp + v.y * sp / fHorizontal;
  return CVector(k * (v.z * sh + v.x * ch), v.y * cp - fHorizontal * sp, k * (v.z * ch - v.x * sh));
}

CVector perturbVector(const CVector& v, float fMaxAngle) {
  if (fMaxAngle <= 0.0f) return v;
  float r1 = fRandSymmetric();
  float r2 = fRandSymmetric();
  float r3 = fRandSymmetric();
  CVector axis = CVector(r1, r2, r3).crossProduct(v);
  axis.normalize();
  float fAngle = fMaxAngle * fRandUnit();
  return quat2xform(quatRotAxis(fAngle, axis)).rotate(v);
}

float wrapPi(float fAngle) {
  if (fAngle >= -kPi && fAngle <= kPi) return fAngle;
  // Shifting by pi lets floor count the whole turns: 4 becomes 7.1416, one turn comes off, and the
  // result is -2.2832.
  float a = fAngle + kPi;
  return (a - kTwoPi * std::floor(a * kInvTwoPi)) - kPi;
}

CEulerAngles wrapPi(const CEulerAngles& e) {
  return CEulerAngles(wrapPi(e.pitch), wrapPi(e.heading), wrapPi(e.bank));
}

// From 3 to -3 with step 0.1 the wrapped difference is 0.2832, so the angle goes 3.1, 3.2 and then
// returns -3 itself. The last step can thus jump by a whole turn in value though not in direction.
float fGoTowardsAngle(float fCurrent, float fTarget, float fStep) {
  const float s = std::fabs(fStep);
  if (s >= kPi) return fTarget;
  const float d = wrapPi(fTarget - fCurrent);
  if (d >= s) return fCurrent + s;
  if (d <= -s) return fCurrent - s;
  return fTarget;
}

float fLerpAngle(float fA, float fB, float fT) { return fA + wrapPi(fB - fA) * fT; }

float fLerp(float fA, float fB, float fT) {
  const float t = fT < 0.0f ? 0.0f : (fT > 1.0f ? 1.0f : fT);
  return fA + (fB - fA) * t;
}

// fStep must not be negative: no absolute value is taken here, and a negative step moves away from
// the target.
float fGoTowards(float fCurrent, float fTarget, float fStep) {
  if (fCurrent < fTarget) return std::fmin(fCurrent + fStep, fTarget);
  return std::fmax(fCurrent - fStep, fTarget);
}

float wrap2Pi(float fAngle) {
  float r = fAngle - kTwoPi * std::trunc(fAngle / kTwoPi);
  if (r > kTwoPi) r -= kTwoPi;
  // trunc keeps the sign, so -1 arrives here as -1 and becomes 5.2832. A tiny negative value can
  // round up to 2 pi itself.
  if (r < 0.0f) r += kTwoPi;
  return r;
}

float clampAngularDisplacement(float d, float fMax) {
  if (std::fabs(d) <= fMax) return d;
  if (std::fabs(d) > kPi) d = wrapPi(d);
  return limit(d, -fMax, fMax);
}

// The result depends on how time is divided: from 0 to 10 at rate 2, one step of 0.1 gives 2,
// while two steps of 0.05 give 1 and then 1.9.
float lag(float fTarget, float fRate, float fCurrent, float fDt) {
  float k = fRate * fDt;
  if (k >= 1.0f || fRate <= 0.0f) return fTarget;
  return fCurrent + (fTarget - fCurrent) * k;
}

// fRate * fDt must not be negative, or the limits cross and the value moves by fStep whatever the
// target. A zero rate holds the value, where lag would jump to the target.
float rateLimit(float fTarget, float fRate, float fCurrent, float fDt) {
  float fStep = fRate * fDt;
  return fCurrent + limit(fTarget - fCurrent, -fStep, fStep);
}

float aRateLimit(float fTarget, float fRate, float fCurrent, float fDt, int nMode) {
  float fStep = fRate * fDt;
  float d = fTarget - fCurrent;
  if (std::fabs(d) > kPi) d = wrapPi(d);
  float r = fCurrent + limit(d, -fStep, fStep);
  if (nMode == 1) return wrapPi(r);
  if (nMode == 2) return wrap2Pi(r);
  return r;
}

// A large gap moves at the clamp and a small one by the fraction k, which eases the arrival. Going
// from 3 to -3 passes through 0, the long way round.
CEulerAngles lagGracefully(const CEulerAngles& current, const CEulerAngles& target, float a, float b,
                           float k) {
  float fStep = a * b;
  return CEulerAngles(current.pitch + limit((target.pitch - current.pitch) * k, -fStep, fStep),
                      current.heading + limit((target.heading - current.heading) * k, -fStep, fStep),
                      current.bank + limit((target.bank - current.bank) * k, -fStep, fStep));
}

bool isWithinTolerance(const CVector& a, const CVector& b, float fTolerance) {
  return isBetween(b.x - fTolerance, a.x, b.x + fTolerance) && isBetween(b.y - fTolerance, a.y, b.y + fTolerance) &&
         isBetween(b.z - fTolerance, a.z, b.z + fTolerance);
}

CVector computeNormal(const CVector& a, const CVector& b, const CVector& c) {
  CVector n = (b - a).crossProduct(c - b);
  n.normalize();
  return n;
}

// Drops the smallest component and swaps the other two with one sign changed: (1, 2, 3) gives (0,
// -3, 2), whose dot product is -6 + 6 = 0. Keeping the two largest means only a zero v gives zero.
CVector vectorPerpendicularTo(const CVector& v) {
  float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax <= ay && ax <= az) return CVector(0.0f, -v.z, v.y);
  if (ay <= az) return CVector(-v.z, 0.0f, v.x);
  return CVector(-v.y, v.x, 0.0f);
}

void findBestOrientedBoundingBox(int n, const CVector* pPoints, int nByteStride, CBoundingBox3D& box,
                                 CMatrix& matrix) {
  matrix.identity();
  if (n < 1) {
    box.setToEmpty();
    return;
  }
  const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pPoints);
  if (n == 1) {
    box.setToPoint(*pPoints);
    return;
  }
  const float kStep = kPi / 12.0f;
  float fBest = 1e37f;
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) {
      CEulerAngles angles(j * kStep, i * kStep, 0.0f);
      CMatrix trial;
      trial.genMatrix(angles);
      CBoundingBox3D trialBox;
      trialBox.setToEmpty();
      for (int k = 0; k < n; ++k) {
        CVector p;
        // The stride lets points sit inside larger records, so each is copied out by byte offset.
        std::memcpy(&p, pBytes + static_cast<long>(k) * nByteStride, sizeof p);
        trialBox.add(trial.xformI2B(p));
      }
      CVector extent = trialBox.max - trialBox.min;
      // The 0.1 keeps flat sets comparable; the pitch prefers smaller tilts among equals.
      float fScore = 10.0f * (extent.x + 0.1f) * (extent.y + 0.1f) * (extent.z + 0.1f) + angles.pitch;
      // Pitch adds up to 2.88 to the score, so one more pitch step of 0.26 must save about 0.026
      // of padded volume. The strict test keeps the earliest trial on a tie.
      if (fScore < fBest) {
        fBest = fScore;
        box = trialBox;
        matrix = trial;
      }
    }
  }
}

CVector calcLaunchVelocity(const CVector& from, const CVector& to, float t, float g) {
  CVector d = to - from;
  CVector u = d;
  u.normalize();
  if (t <= 0.0f) return u;
  float fHorizontal = sqrtfWii(d.x * d.x + d.z * d.z);
  CVector v(u.x, 0.0f, u.z);
  v.normalize();
  v *= fHorizontal / t;
  // Solves d.y = v.y t - g t^2 / 2. For d = (30, 0, 40), t = 2 and g = 32 the result is (15, 32,
  // 20).
  v.y = d.y / t + g * t / 2.0f;
  return v;
}

CVector calcLaunchVelocityElevationLimit(const CVector& from, const CVector& to, float fMinElev,
                                         float fMaxElev) {
  const float kGravity = 32.0f;
  const float kOneDegree = 0.017453292f;
  bool bWideLimits = fMaxElev - fMinElev > kOneDegree;
  float fLow = 1.0f, fHigh = 10.0f, t = 1.0f;
  CVector v = kZeroVector;
  // The tangent of the elevation is (d.y + 16 t^2) / horizontal distance, which grows with t, so
  // the flight time can be bisected. For 100 units on level ground and limits of 45 to 60 degrees,
  // t = 1 gives 9 degrees, 5.5 gives 78 and 3.25 gives 59, which fits. After 100 rounds the last
  // try is returned, even if outside the limits.
  for (int nIteration = 0; nIteration < 100; ++nIteration) {
    v = calcLaunchVelocity(from, to, t, kGravity);
    float fElevation = std::atan2(v.y, sqrtfWii(v.x * v.x + v.z * v.z));
    if (fElevation < fMinElev) {
      // Too flat: fly longer.
      fLow = t;
      if (fHigh - t <= 0.5f && bWideLimits) fHigh = t + 10.0f;
      t += (fHigh - t) / 2.0f;
    } else if (fElevation > fMaxElev) {
      // Too steep: fly shorter.
      fHigh = t;
      if (t - fLow <= 0.5f && bWideLimits) fLow = 0.0f;
      t -= (t - fLow) / 2.0f;
    } else {
      // Within the limits: look for a flatter one that still fits.
      if (fHigh - fLow <= 0.5f) break;
      fHigh = t;
      bool bLast = t <= fLow;
      t -= (t - fLow) / 2.0f;
      // t has already moved, but v still holds the try that fitted.
      if (bLast) break;
    }
  }
  return v;
}

void matrixMult(float* pfOut, const float* pfA, const float* pfB) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // With row vectors the product applies a first, then b.
      r[i * 4 + j] = pfA[i * 4 + 0] * pfB[0 * 4 + j] + pfA[i * 4 + 1] * pfB[1 * 4 + j] +
                     pfA[i * 4 + 2] * pfB[2 * 4 + j] + pfA[i * 4 + 3] * pfB[3 * 4 + j];
    }
  }
  std::memcpy(pfOut, r, sizeof r);
}

namespace {

// The determinant of the 3x3 matrix left of m when row `skipRow` and column `skipCol` are
// struck out.
float minor3(const float* m, int skipRow, int skipCol) {
  float a[9];
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == skipRow) continue;
    for (int j = 0; j < 4; ++j) {
      if (j != skipCol) a[k++] = m[i * 4 + j];
    }
  }
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

}  // namespace

void invertMatrix(float* pfOut, const float* pfM) {
  float fCofactor[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float fMinor = minor3(pfM, i, j);
      fCofactor[i * 4 + j] = (i + j) % 2 ? -fMinor : fMinor;
    }
  }
  float det = 0.0f;
  for (int j = 0; j < 4; ++j) det += pfM[j] * fCofactor[j];
  float r[16];
  for (int i = 0; i < 4; ++i) {
    // The swapped indices transpose the cofactors, as the inverse requires.
    for (int j = 0; j < 4; ++j) r[i * 4 + j] = fCofactor[j * 4 + i] / det;
  }
  std::memcpy(pfOut, r, sizeof r);
}

void invertMatrix3x4(float* pfOut, const float* pfM) {
  CXForm x;
  for (int i = 0; i < 4; ++i) x.setRow(i, CVector(pfM[i * 4 + 0], pfM[i * 4 + 1], pfM[i * 4 + 2]));
  x = inverseUnchecked(x);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) pfOut[i * 4 + j] = x.m[i][j];
  }
}

void transformVectorBy4x4Matrix(CVector& out, const CVector& v, const float* pfM) {
  out = CVector(v.x * pfM[0] + v.y * pfM[4] + v.z * pfM[8] + pfM[12],
                v.x * pfM[1] + v.y * pfM[5] + v.z * pfM[9] + pfM[13],
                v.x * pfM[2] + v.y * pfM[6] + v.z * pfM[10] + pfM[14]);
}

uint16_t floatToHalf(float f) {
  uint32_t nBits;
  std::memcpy(&nBits, &f, sizeof nBits);
  uint32_t nSign = (nBits >> 16) & 0x8000u;
  uint32_t a = nBits & 0x7FFFFFFFu;
  // 0x47FFE000 is 131008, the largest half; from half a step above it, values saturate instead of
  // carrying into the sign bit.
  if (a > 0x47FFEFFFu) return static_cast<uint16_t>(nSign | 0x7FFFu);
  if (a < 0x38800000u) {
    // Below 2^-14 the implicit leading one becomes a real bit and is shifted into place. Shifts of
    // 32 or more are undefined in C++, hence the separate zero.
    uint32_t nShift = 113u - (a >> 23);
    a = nShift >= 32u ? 0u : (0x800000u | (a & 0x7FFFFFu)) >> nShift;
  } else {
    // Subtracts 112 from the exponent, modulo 2^32, to change bias 127 to 15: 1.0 ends up as
    // 0x3C00.
    a += 0xC8000000u;
  }
  // Adding the lowest kept bit makes an exact tie carry only when that bit is odd. A carry out of
  // the mantissa correctly raises the exponent.
  return static_cast<uint16_t>(nSign | (((a + 0xFFFu + ((a >> 13) & 1u)) >> 13) & 0xFFFFu));
}

float halfToFloat(uint16_t h) {
  uint32_t m = h & 0x3FFu;
  int32_t e = (h >> 10) & 0x1F;
  uint32_t nSign = static_cast<uint32_t>(h & 0x8000u) << 16;
  uint32_t nBits;
  if (e != 0) {
    nBits = nSign | (static_cast<uint32_t>(e + 112) << 23) | (m << 13);
  } else if (m != 0) {
    // A denormal half: shift the mantissa up until its leading one reaches bit 10.
    e = 1;
    // Each shift halves the scale, so e drops with it: m = 0x200 takes one shift, leaving e = 0
    // and the value 2^-15.
    while ((m & 0x400u) == 0) {
      --e;
      m <<= 1;
    }
    m &= 0x3FFu;
    nBits = nSign | (static_cast<uint32_t>(e + 112) << 23) | (m << 13);
  } else {
    nBits = nSign;
  }
  float f;
  std::memcpy(&f, &nBits, sizeof f);
  return f;
}
