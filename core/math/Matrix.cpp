/*
 * Builds 3x3 rotations from Euler angles, a forward direction or a quaternion, and turns them back
 * into angles or a quaternion. The angle conversions share one convention, in which sin(pitch)
 * sits negated in m[1][2], so genMatrix, extractPBH, orient2Delta and delta2Orient must change
 * together. Nothing here re-orthogonalises a matrix: the conversions back expect a proper
 * rotation.
 */
#include "core/math/Matrix.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"

#include <cmath>

namespace {

// Where the sine of the pitch counts as straight up or down, and where the cosine left
// over counts as zero.
const float kGimbalSine = 0.99999f;
const float kGimbalCosine = 1e-7f;

}  // namespace

void CMatrix::identity() {
  m[0][0] = 1.0f; m[0][1] = 0.0f; m[0][2] = 0.0f;
  m[1][0] = 0.0f; m[1][1] = 1.0f; m[1][2] = 0.0f;
  m[2][0] = 0.0f; m[2][1] = 0.0f; m[2][2] = 1.0f;
}

void CMatrix::genMatrix(const CEulerAngles& e) {
  float sp = std::sin(e.pitch), cp = std::cos(e.pitch);
  float sh = std::sin(e.heading), ch = std::cos(e.heading);
  float sb = std::sin(e.bank), cb = std::cos(e.bank);
  m[0][0] = ch * cb + sh * sp * sb;
  m[0][1] = sh * sp * cb - ch * sb;
  m[0][2] = sh * cp;
  m[1][0] = cp * sb;
  m[1][1] = cp * cb;
  m[1][2] = -sp;
  m[2][0] = ch * sp * sb - sh * cb;
  m[2][1] = sh * sb + ch * sp * cb;
  m[2][2] = ch * cp;
}

// Right is the horizontal perpendicular of d, and up is forward x right: d = (0, 0.6, 0.8) has h =
// 0.8 and gives right (1, 0, 0), up (0, 0.8, -0.6). A nearly vertical d leaves too small an h to
// divide by.
void CMatrix::setupToLookInDirection(const CVector& d) {
  setColumn(2, d);
  float h = sqrtfWii(d.x * d.x + d.z * d.z);
  if (h < 0.0001f) {
    setColumn(0, CVector(1.0f, 0.0f, 0.0f));
    setColumn(1, CVector(0.0f, 0.0f, -d.y));
    return;
  }
  setColumn(0, CVector(d.z / h, 0.0f, -d.x / h));
  setColumn(1, CVector(-d.x * d.y / h, h, -d.y * d.z / h));
}

void CMatrix::invert() {
  float det = determinant();
  if (det == 0.0f) GTFO("CMatrix::invert - Singular matrix");
  // The cofactors still read source elements after others have been written, so the result cannot
  // be built over its own input.
  CMatrix a = *this;
  adjugateOverDeterminant(a.m, det, m);
}

CEulerAngles CMatrix::extractPBH() const {
  CEulerAngles e;
  float s = -m[1][2];
  float c;
  // Sines past the limit, including those rounding has pushed beyond 1, stay away from asin and
  // the root, which would give NaN.
  if (s < -kGimbalSine) {
    e.pitch = -kHalfPi;
    c = 0.0f;
  } else if (s > kGimbalSine) {
    e.pitch = kHalfPi;
    c = 0.0f;
  } else {
    e.pitch = std::asin(s);
    c = sqrtfWii(1.0f - s * s);
  }
  // With cos(pitch) at zero only a combination of heading and bank can be read. Straight down,
  // heading 0.5 and bank 0.2 come back as heading 0.3; straight up, as 0.7.
  if (c <= kGimbalCosine) {
    e.bank = 0.0f;
    e.heading = std::atan2(-m[2][0], m[0][0]);
  } else {
    e.heading = std::atan2(m[0][2], m[2][2]);
    e.bank = std::atan2(m[1][0], m[1][1]);
  }
  return e;
}

bool CMatrix::isBadRotMatrix() const {
  const float kLimit = 0.01f;
  for (int i = 0; i < 3; ++i) {
    CVector row(m[i][0], m[i][1], m[i][2]);
    // The squared length is compared, so lengths from about 0.995 to 1.005 pass. A mirrored matrix
    // can pass too; isMirrored tells it apart.
    if (std::fabs(row * row - 1.0f) > kLimit) return true;
    CVector col = column(i);
    if (std::fabs(col * col - 1.0f) > kLimit) return true;
  }
  CVector r0(m[0][0], m[0][1], m[0][2]);
  CVector r1(m[1][0], m[1][1], m[1][2]);
  CVector r2(m[2][0], m[2][1], m[2][2]);
  return std::fabs(r0 * r1) > kLimit || std::fabs(r0 * r2) > kLimit || std::fabs(r1 * r2) > kLimit;
}

bool CMatrix::operator==(const CMatrix& o) const {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m[r][c] != o.m[r][c]) return false;
    }
  }
  return true;
}

bool CMatrix::isEqualToWithinTolerance(const CMatrix& o, float fTolerance) const {
  for (int r = 0; r < 3; ++r) {
    float fDot = m[r][0] * o.m[r][0] + m[r][1] * o.m[r][1] + m[r][2] * o.m[r][2];
    if (fDot < 1.0f - fTolerance) return false;
  }
  return true;
}

void CMatrix::fromQuatL2P(const CQuat& q) {
  // Dividing by the squared length cancels the scale of q, which must not be zero: (1, 0, 0, 1)
  // gives s = 1 and a quarter turn about Z.
  float s = 2.0f / (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  m[0][0] = 1.0f - s * (q.y * q.y + q.z * q.z);
  m[0][1] = s * (q.x * q.y - q.w * q.z);
  m[0][2] = s * (q.x * q.z + q.w * q.y);
  m[1][0] = s * (q.x * q.y + q.w * q.z);
  m[1][1] = 1.0f - s * (q.x * q.x + q.z * q.z);
  m[1][2] = s * (q.y * q.z - q.w * q.x);
  m[2][0] = s * (q.x * q.z - q.w * q.y);
  m[2][1] = s * (q.y * q.z + q.w * q.x);
  m[2][2] = 1.0f - s * (q.x * q.x + q.y * q.y);
}

void CMatrix::toQuatL2P(CQuat& q) const {
  // For a rotation 1 + t is 4w^2, so r is 2w and f is 1 / (4w). A trace of 0 or less means |w| is
  // at most 0.5 and possibly 0, so the cases below divide by a larger component.
  float t = m[0][0] + m[1][1] + m[2][2];
  if (t > 0.0f) {
    float r = sqrtfWii(1.0f + t);
    float f = 0.5f / r;
    q = CQuat(r * 0.5f, f * (m[2][1] - m[1][2]), f * (m[0][2] - m[2][0]), f * (m[1][0] - m[0][1]));
    return;
  }
  // The largest diagonal element keeps the root well away from zero.
  int nCase;
  if (m[0][0] > m[1][1]) {
    nCase = m[0][0] > m[2][2] ? 0 : 2;
  } else {
    nCase = m[1][1] > m[2][2] ? 1 : 2;
  }
  // The root is now 2x, or 2y or 2z in the other cases. A half turn about Y, diagonal (-1, 1, -1),
  // takes case 1 with r = 2 and gives (0, 0, 1, 0).
  if (nCase == 0) {
    float r = sqrtfWii(1.0f + m[0][0] - m[1][1] - m[2][2]);
    float f = 0.5f / r;
    q = CQuat(f * (m[2][1] - m[1][2]), r * 0.5f, f * (m[0][1] + m[1][0]), f * (m[0][2] + m[2][0]));
  } else if (nCase == 1) {
    float r = sqrtfWii(1.0f + m[1][1] - m[2][2] - m[0][0]);
    float f = 0.5f / r;
    q = CQuat(f * (m[0][2] - m[2][0]), f * (m[0][1] + m[1][0]), r * 0.5f, f * (m[1][2] + m[2][1]));
  } else {
    float r = sqrtfWii(1.0f + m[2][2] - m[0][0] - m[1][1]);
    float f = 0.5f / r;
    q = CQuat(f * (m[1][0] - m[0][1]), f * (m[0][2] + m[2][0]), f * (m[1][2] + m[2][1]), r * 0.5f);
  }
}

CVector orient2Delta(const CEulerAngles& e) {
  float sp = std::sin(e.pitch), cp = std::cos(e.pitch);
  float sh = std::sin(e.heading), ch = std::cos(e.heading);
  return CVector(sh * cp, -sp, ch * cp);
}

CEulerAngles delta2Orient(const CVector& d) {
  if (d.x == 0.0f && d.z == 0.0f) {
    return CEulerAngles(d.y > 0.0f ? -kHalfPi : kHalfPi, 0.0f, 0.0f);
  }
  float fHorizontal = sqrtfWii(d.x * d.x + d.z * d.z);
  return CEulerAngles(-std::atan2(d.y, fHorizontal), std::atan2(d.x, d.z), 0.0f);
}
