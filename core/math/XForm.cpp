/*
 * Builds, combines, inverts and takes apart row-vector transforms. The parent-to-local setups
 * build the rotation at the origin and invert it by transposing, which holds for pure rotations;
 * inverse and inverseUnchecked go through the adjugate and so also cope with scale. The
 * conversions to and from quaternions meet in xformTween, which strips the scale, slerps and puts
 * the scale back. Several methods write just some of the rows, and a new CXForm starts
 * uninitialised, so rows 0 to 3 must all be set before it is used as a whole.
 */
#include "core/math/XForm.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"

#include <cmath>

namespace {

// R whose Z row is the unit direction d and whose X row is horizontal: the same rule as
// CMatrix::setupToLookInDirection, transposed.
void setRowsToLookInDirection(CXForm& x, const CVector& d) {
  CMatrix look;
  look.setupToLookInDirection(d);
  x.setRow(0, look.getBodyXAxisInInertialSpace());
  x.setRow(1, look.getBodyYAxisInInertialSpace());
  x.setRow(2, d);
}

// R' = R transposed, T' = -(p * R'): the inverse of a pure rotation placed at p.
void setupInverseOfRotationAt(CXForm& x, const CVector& p) {
  // The transpose comes first because rotate must already use R'. T' then sends p itself to the
  // origin: p * R' - p * R' = 0.
  x.transpose3x3();
  x.setRow(3, -x.rotate(p));
}

}  // namespace

void CXForm::identity() { *this = kXFormIdentity; }

void CXForm::noRotScale() {
  setRow(0, kUnitVectorX);
  setRow(1, kUnitVectorY);
  setRow(2, kUnitVectorZ);
}

// X is rebuilt from the old Y and the new Z, then Y from those two. The old X row is not read, so
// a mirrored R comes out unmirrored. Y must not be parallel to Z, or the cross product gives X no
// direction.
void CXForm::noScale() {
  CVector z = row(2);
  z.normalize();
  CVector x = row(1).crossProduct(z);
  x.normalize();
  setRow(0, x);
  setRow(1, z.crossProduct(x));
  setRow(2, z);
}

void CXForm::setupLocalToParent(const CVector& position, const CEulerAngles& angles) {
  CMatrix matrix;
  matrix.genMatrix(angles);
  setupLocalToParent(position, matrix);
}

void CXForm::setupLocalToParent(const CVector& position, const CVector& direction) {
  setRowsToLookInDirection(*this, direction);
  setRow(3, position);
}

void CXForm::setupLocalToParent(const CVector& position, const CMatrix& matrix) {
  setRow(0, matrix.getBodyXAxisInInertialSpace());
  setRow(1, matrix.getBodyYAxisInInertialSpace());
  setRow(2, matrix.getBodyZAxisInInertialSpace());
  setRow(3, position);
}

void CXForm::setupParentToLocal(const CVector& position, const CEulerAngles& angles) {
  setupLocalToParent(kZeroVector, angles);
  setupInverseOfRotationAt(*this, position);
}

void CXForm::setupParentToLocal(const CVector& position, const CVector& direction) {
  setupLocalToParent(kZeroVector, direction);
  setupInverseOfRotationAt(*this, position);
}

void CXForm::setupRotX(float fAngle) {
  float c = std::cos(fAngle), s = std::sin(fAngle);
  setRow(0, CVector(1.0f, 0.0f, 0.0f));
  setRow(1, CVector(0.0f, c, s));
  setRow(2, CVector(0.0f, -s, c));
  setRow(3, kZeroVector);
}

void CXForm::setupRotY(float fAngle) {
  float c = std::cos(fAngle), s = std::sin(fAngle);
  setRow(0, CVector(c, 0.0f, -s));
  setRow(1, CVector(0.0f, 1.0f, 0.0f));
  setRow(2, CVector(s, 0.0f, c));
  setRow(3, kZeroVector);
}

void CXForm::setupRotZ(float fAngle) {
  float c = std::cos(fAngle), s = std::sin(fAngle);
  setRow(0, CVector(c, s, 0.0f));
  setRow(1, CVector(-s, c, 0.0f));
  setRow(2, CVector(0.0f, 0.0f, 1.0f));
  setRow(3, kZeroVector);
}

void CXForm::setupTranslate(const CVector& v) {
  identity();
  setRow(3, v);
}

void CXForm::setupScale(float k) {
  setRow(0, CVector(k, 0.0f, 0.0f));
  setRow(1, CVector(0.0f, k, 0.0f));
  setRow(2, CVector(0.0f, 0.0f, k));
  setRow(3, kZeroVector);
}

void CXForm::setRotationFromQuat(const CQuat& q) {
  // Dividing by the squared length is what allows a non-unit q; a zero q divides by zero. With w =
  // z = 1 and x = y = 0, s is 1 and row 0 becomes (0, 1, 0), a quarter turn about Z.
  float s = 2.0f / (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  setRow(0, CVector(1.0f - s * (q.y * q.y + q.z * q.z), s * (q.x * q.y + q.w * q.z), s * (q.x * q.z - q.w * q.y)));
  setRow(1, CVector(s * (q.x * q.y - q.w * q.z), 1.0f - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z + q.w * q.x)));
  setRow(2, CVector(s * (q.x * q.z + q.w * q.y), s * (q.y * q.z - q.w * q.x), 1.0f - s * (q.x * q.x + q.y * q.y)));
}

void CXForm::transpose3x3() {
  for (int i = 0; i < 3; ++i) {
    // Starting at i + 1 swaps each pair once; a full loop would swap it back.
    for (int j = i + 1; j < 3; ++j) {
      float f = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = f;
    }
  }
}

void CXForm::extractDirMatrix_L2P(CMatrix& matrix) const {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) matrix.m[i][j] = m[j][i];
  }
}

CEulerAngles CXForm::extractPBH_L2P() const {
  // Column j of R gathers component j of every axis; its reciprocal length removes scale.
  float k[3];
  for (int j = 0; j < 3; ++j) {
    float fLength = CVector(m[0][j], m[1][j], m[2][j]).length();
    k[j] = fLength > 0.0f ? 1.0f / fLength : 0.0f;
  }
  CEulerAngles e;
  // With R = RotZ(bank) * RotX(pitch) * RotY(heading), row 2 is (cos p * sin h, -sin p, cos p *
  // cos h), which yields pitch here and heading below.
  float s = -m[2][1] * k[1];
  float c;
  // Within about a quarter degree of vertical the pitch snaps to 90 degrees, which also keeps
  // rounding from pushing asin out of range. Heading and bank then turn about the same axis, so
  // bank is set to 0 and heading takes the whole turn from row 0.
  if (s < -0.99999f) {
    e.pitch = -kHalfPi;
    c = 0.0f;
  } else if (s > 0.99999f) {
    e.pitch = kHalfPi;
    c = 0.0f;
  } else {
    e.pitch = std::asin(s);
    c = sqrtfWii(1.0f - s * s);
  }
  if (c < 1e-7f) {
    e.bank = 0.0f;
    e.heading = std::atan2(-m[0][2] * k[2], m[0][0] * k[0]);
  } else {
    e.heading = std::atan2(m[2][0] * k[0], m[2][2] * k[2]);
    // Both terms come from column 1, so its scale factor cancels.
    e.bank = std::atan2(m[0][1], m[1][1]);
  }
  return e;
}

CXForm CXForm::operator*(const CXForm& b) const {
  CXForm out;
  // Row 3 gets Ta * Rb here and Tb below. Order matters: a translation by (1, 0, 0) followed by a
  // scale of 2 ends at T = (2, 0, 0), the reverse at (1, 0, 0).
  for (int i = 0; i < 4; ++i) out.setRow(i, b.rotate(row(i)));
  out.setRow(3, out.row(3) + b.row(3));
  return out;
}

bool CXForm::operator==(const CXForm& o) const {
  for (int i = 0; i < 4; ++i) {
    if (row(i) != o.row(i)) return false;
  }
  return true;
}

CXForm inverse(const CXForm& x) {
  if (determinant3x3(x.m) == 0.0f) GTFO("inverse() - Singular matrix");
  return inverseUnchecked(x);
}

CXForm inverseUnchecked(const CXForm& x) {
  float r[3][3];
  adjugateOverDeterminant(x.m, determinant3x3(x.m), r);
  CXForm out;
  for (int i = 0; i < 3; ++i) out.setRow(i, CVector(r[i][0], r[i][1], r[i][2]));
  // rotate already uses the inverted rows here. For scale 2 and T = (4, 0, 0) this gives (-2, 0,
  // 0), and (4, 0, 0) maps back to the origin.
  out.setRow(3, -out.rotate(x.extractTrans()));
  return out;
}

CQuat xform2quat(const CXForm& x) {
  const float (&r)[4][4] = x.m;
  float t = r[0][0] + r[1][1] + r[2][2];
  if (t > 0.0f) {
    // For a rotation 1 + t is 4w², so s is 2w and f is 1 / (4w).
    float s = sqrtfWii(1.0f + t);
    float f = 0.5f / s;
    return CQuat(s * 0.5f, f * (r[1][2] - r[2][1]), f * (r[2][0] - r[0][2]), f * (r[0][1] - r[1][0]));
  }
  // The largest diagonal element keeps the root well away from zero.
  bool bXCase = r[0][0] > r[1][1] && r[0][0] > r[2][2];
  bool bYCase = !(r[0][0] > r[1][1]) && r[1][1] > r[2][2];
  if (bXCase) {
    // Here the root is 2x instead. A half turn about X has the diagonal (1, -1, -1), so s is 2 and
    // the result is w = 0, x = 1.
    float s = sqrtfWii(1.0f + r[0][0] - r[1][1] - r[2][2]);
    float f = 0.5f / s;
    return CQuat(f * (r[1][2] - r[2][1]), s * 0.5f, f * (r[0][1] + r[1][0]), f * (r[0][2] + r[2][0]));
  }
  if (bYCase) {
    float s = sqrtfWii(1.0f + r[1][1] - r[2][2] - r[0][0]);
    float f = 0.5f / s;
    return CQuat(f * (r[2][0] - r[0][2]), f * (r[0][1] + r[1][0]), s * 0.5f, f * (r[1][2] + r[2][1]));
  }
  float s = sqrtfWii(1.0f + r[2][2] - r[0][0] - r[1][1]);
  float f = 0.5f / s;
  return CQuat(f * (r[0][1] - r[1][0]), f * (r[0][2] + r[2][0]), f * (r[1][2] + r[2][1]), s * 0.5f);
}

CXForm quat2xform(const CQuat& q) {
  CXForm out;
  out.setRotationFromQuat(q);
  out.setRow(3, kZeroVector);
  return out;
}

CXForm xformTween(const CXForm& a, const CXForm& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  CXForm unitA, unitB;
  float fLengthA[3], fLengthB[3];
  // The quaternion needs unit rows, so the axis lengths are set aside and blended on their own:
  // lengths 1 and 3 at t = 0.25 give 1.5.
  for (int i = 0; i < 3; ++i) {
    fLengthA[i] = a.row(i).length();
    fLengthB[i] = b.row(i).length();
    unitA.setRow(i, a.row(i) / fLengthA[i]);
    unitB.setRow(i, b.row(i) / fLengthB[i]);
  }
  CXForm out;
  out.setRotationFromQuat(slerp(xform2quat(unitA), xform2quat(unitB), t));
  for (int i = 0; i < 3; ++i) {
    out.setRow(i, out.row(i) * (fLengthA[i] + t * (fLengthB[i] - fLengthA[i])));
  }
  out.setRow(3, a.row(3) * (1.0f - t) + b.row(3) * t);
  return out;
}
