/*
 * Checks the transform that maps a child's space to its parent's: rows 0 to 2 hold the child's
 * axes and row 3 its position, and points are row vectors multiplied from the left. Products
 * therefore read left to right in the order they apply. The first tests pin that layout and the
 * angle signs with hand-worked points; the later ones compare transforms, matrices, quaternions
 * and Euler angles with each other over seeded inputs, then cover scale, inversion, interpolation
 * and the setups that change only part of a transform.
 */
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mathtest::expectNear;

CXForm localToParent(const CVector& p, const CEulerAngles& e) {
  CXForm x;
  x.setupLocalToParent(p, e);
  return x;
}

// Takes the same position and angles as localToParent, both describing the child as seen from the
// parent; only the direction of the mapping differs.
CXForm parentToLocal(const CVector& p, const CEulerAngles& e) {
  CXForm x;
  x.setupParentToLocal(p, e);
  return x;
}

CXForm rotation(void (CXForm::*setup)(float), float fAngle) {
  CXForm x;
  (x.*setup)(fAngle);
  return x;
}

TEST(XFormTest, PointsAreRowVectorsMappedLocalToParent) {
  // A child standing at (10, 0, 0), turned right by a quarter: its forward is the parent's
  // right, its right is the parent's back.
  CXForm x = localToParent(CVector(10, 0, 0), CEulerAngles(0, kHalfPi, 0));
  expectNear(x.getZAxis_L2P(), kUnitVectorX, 1e-6f);
  expectNear(x.getXAxis_L2P(), CVector(0, 0, -1), 1e-6f);
  // Two units forward become two units along the parent's right, then the position is added: 2 +
  // 10 = 12. rotate() below leaves the position out.
  expectNear(CVector(0, 0, 2) * x, CVector(12, 0, 0), 1e-6f);
  expectNear(x.rotate(CVector(0, 0, 2)), CVector(2, 0, 0), 1e-6f);
  EXPECT_EQ(x.extractTrans(), CVector(10, 0, 0));
  EXPECT_EQ(x.extractPos_L2P(), CVector(10, 0, 0));
}

TEST(XFormTest, SingleAxisRotationsFollowTheAngleSigns) {
  struct SCase {
    const char* szName;
    void (CXForm::*setup)(float);
    CVector local, parent;
  } cases[] = {
      {"heading turns forward to right", &CXForm::setupRotY, kUnitVectorZ, kUnitVectorX},
      {"pitch turns forward down", &CXForm::setupRotX, kUnitVectorZ, CVector(0, -1, 0)},
      {"bank turns right up", &CXForm::setupRotZ, kUnitVectorX, kUnitVectorY},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    CXForm x = rotation(c.setup, kHalfPi);
    expectNear(c.local * x, c.parent, 1e-6f);
    EXPECT_EQ(x.extractTrans(), kZeroVector);
  }
}

TEST(XFormTest, RIsTheTransposeOfTheDirectionMatrix) {
  mathtest::CSeededInputs in(21);
  for (int i = 0; i < 100; ++i) {
    CEulerAngles e = in.angles();
    CMatrix m;
    m.genMatrix(e);
    CXForm x = localToParent(in.vector(5), e);
    // CMatrix keeps the axes in columns and CXForm in rows, so the indices are swapped. The match
    // is exact, which requires both to compute each element the same way.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(x.m[r][c], m.m[c][r]);
    CMatrix back;
    x.extractDirMatrix_L2P(back);
    EXPECT_EQ(back, m);
    CXForm fromMatrix;
    fromMatrix.setupLocalToParent(x.extractTrans(), m);
    EXPECT_EQ(fromMatrix, x);
    // Bank, then pitch, then heading.
    CXForm composed = rotation(&CXForm::setupRotZ, e.bank) * rotation(&CXForm::setupRotX, e.pitch) *
                      rotation(&CXForm::setupRotY, e.heading);
    expectNear(composed, localToParent(kZeroVector, e), 1e-5f);
  }
}

TEST(XFormTest, LocalToParentAndParentToLocalAreInverses) {
  mathtest::CSeededInputs in(22);
  for (int i = 0; i < 200; ++i) {
    CVector p = in.vector(100);
    CEulerAngles e = in.angles();
    CXForm l2p = localToParent(p, e);
    CXForm p2l = parentToLocal(p, e);
    expectNear(l2p * p2l, kXFormIdentity, 1e-4f);
    expectNear(p2l * l2p, kXFormIdentity, 1e-4f);
    expectNear(inverse(l2p), p2l, 1e-4f);
    CVector local = in.vector(10);
    expectNear((local * l2p) * p2l, local, 1e-3f);

    CVector d = in.unitVector();
    CXForm look, unlook;
    // These overloads take a direction instead of angles. They must be inverses of each other too,
    // and the direction must arrive unchanged as the Z axis.
    look.setupLocalToParent(p, d);
    unlook.setupParentToLocal(p, d);
    expectNear(look * unlook, kXFormIdentity, 1e-4f);
    EXPECT_EQ(look.getZAxis_L2P(), d);
  }
}

TEST(XFormTest, InverseOfAScaledTransform) {
  mathtest::CSeededInputs in(23);
  for (int i = 0; i < 100; ++i) {
    CXForm scale;
    scale.setupScale(in.uniform(0.2f, 5.0f));
    CVector position = in.vector(20);
    CEulerAngles e = in.angles();
    // The scale stands on the left, so it applies first and stretches the axes but not the
    // position. Transposing the 3x3 part is then not enough to invert it: with a scale of 2, the
    // rows times their transpose give 4 on the diagonal, so inverse() must also divide by the
    // squared scale.
    CXForm x = scale * localToParent(position, e);
    CXForm inv = inverse(x);
    expectNear(x * inv, kXFormIdentity, 1e-4f);
    CVector p = in.vector(10);
    expectNear((p * x) * inv, p, 1e-3f);
  }
}

TEST(XFormDeathTest, InverseOfASingularTransformIsFatal) {
  CXForm x;
  x.setupScale(0.0f);
  EXPECT_EXIT(inverse(x), ::testing::ExitedWithCode(1), "inverse\\(\\) - Singular matrix");
}

TEST(XFormTest, CompositionAppliesTheLeftOperandFirst) {
  mathtest::CSeededInputs in(24);
  for (int i = 0; i < 200; ++i) {
    CVector pa = in.vector(10);
    CEulerAngles ea = in.angles();
    CVector pb = in.vector(10);
    CEulerAngles eb = in.angles();
    CXForm a = localToParent(pa, ea);
    CXForm b = localToParent(pb, eb);
    CVector p = in.vector(10);
    expectNear(p * (a * b), (p * a) * b, 1e-4f);
    CQuat qa = in.unitQuat(), qb = in.unitQuat();
    expectNear(quat2xform(qa * qb), quat2xform(qa) * quat2xform(qb), 1e-5f);
  }
  // Child to world is childToParent * parentToWorld.
  CXForm child;
  child.setupTranslate(CVector(0, 0, 1));
  CXForm parent = localToParent(CVector(5, 0, 0), CEulerAngles(0, kHalfPi, 0));
  // The child's origin goes to (0, 0, 1), the parent's quarter heading turns that to (1, 0, 0),
  // and adding (5, 0, 0) gives 6. The opposite order would give (5, 0, 1).
  expectNear(kZeroVector * (child * parent), CVector(6, 0, 0), 1e-6f);
}

TEST(XFormTest, EulerQuaternionAndTransformAgree) {
  mathtest::CSeededInputs in(25);
  for (int i = 0; i < 300; ++i) {
    CEulerAngles e = in.angles();
    CQuat q = euler2quat_L2P(e);
    // Starts from the identity because setRotationFromQuat replaces only the rotation and keeps
    // the translation that is already there.
    CXForm fromQuat = kXFormIdentity;
    fromQuat.setRotationFromQuat(q);
    expectNear(fromQuat, localToParent(kZeroVector, e), 1e-5f);
    CEulerAngles back = quat2euler_L2P(q);
    EXPECT_NEAR(back.pitch, e.pitch, 2e-4f);
    EXPECT_NEAR(back.heading, e.heading, 2e-4f);
    EXPECT_NEAR(back.bank, e.bank, 2e-4f);
    // Compared as rotations, since q and -q stand for the same one and the conversion may return
    // either sign.
    mathtest::expectSameRotation(xform2quat(fromQuat), q, 1e-5f);
    CEulerAngles extracted = localToParent(kZeroVector, e).extractPBH_L2P();
    EXPECT_NEAR(extracted.heading, e.heading, 2e-4f);
  }
}

TEST(XFormTest, ExtractPBHRemovesScale) {
  CEulerAngles e(0.3f, -2.0f, 1.1f);
  CXForm scale;
  scale.setupScale(3.0f);
  // With the scale left in, the sine of the pitch would read 3 * 0.2955 = 0.887, a pitch of about
  // 1.09 instead of 0.3. The rows have to be brought back to unit length first.
  CEulerAngles back = (scale * localToParent(CVector(1, 2, 3), e)).extractPBH_L2P();
  EXPECT_NEAR(back.pitch, e.pitch, 1e-5f);
  EXPECT_NEAR(back.heading, e.heading, 1e-5f);
  EXPECT_NEAR(back.bank, e.bank, 1e-5f);
}

TEST(XFormTest, XFormToQuatCoversEveryCase) {
  struct SCase {
    const char* szName;
    CEulerAngles e;
  } cases[] = {{"positive trace", CEulerAngles(0.1f, 0.2f, 0.3f)},
               {"pi about X", CEulerAngles(kPi, 0, 0)},
               {"pi about Y", CEulerAngles(0, kPi, 0)},
               {"pi about Z", CEulerAngles(0, 0, kPi)},
               {"large turn", CEulerAngles(1.2f, 3.0f, -2.9f)}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // Half turns have trace -1 and so w = 0, which rules out dividing by w; each of the three axes
    // makes a different component the largest.
    CXForm x = localToParent(kZeroVector, c.e);
    expectNear(quat2xform(xform2quat(x)), x, 1e-5f);
  }
}

TEST(XFormTest, TweenInterpolatesRotationScaleAndTranslation) {
  CXForm a, b;
  a.setupLocalToParent(CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  CXForm scale;
  scale.setupScale(3.0f);
  b = scale * localToParent(CVector(10, 20, 30), CEulerAngles(0, kHalfPi, 0));
  CXForm mid = xformTween(a, b, 0.5f);
  // Each part is interpolated on its own: scale (1 + 3) / 2 = 2, position half of (10, 20, 30),
  // heading half of a quarter turn. Blending the matrix elements directly would shorten the
  // rotated axes.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mid.row(i).length(), 2.0f, 1e-5f);
  expectNear(mid.extractTrans(), CVector(5, 10, 15), 1e-5f);
  EXPECT_NEAR(mid.extractPBH_L2P().heading, kHalfPi / 2, 1e-5f);
  // The ends are exact copies, also beyond them.
  EXPECT_EQ(xformTween(a, b, 0.0f), a);
  // Unlike lerp on vectors, the factor is clamped here, so -1 gives a and 7 gives b.
  EXPECT_EQ(xformTween(a, b, -1.0f), a);
  EXPECT_EQ(xformTween(a, b, 1.0f), b);
  EXPECT_EQ(xformTween(a, b, 7.0f), b);
}

TEST(XFormTest, SetupsKeepWhatTheySayTheyKeep) {
  CXForm x = localToParent(CVector(1, 2, 3), CEulerAngles(0.5f, 1, 1.5f));
  CXForm y = x;
  y.noRotScale();
  EXPECT_EQ(y.extractTrans(), CVector(1, 2, 3));
  EXPECT_EQ(y.getXAxis_L2P(), kUnitVectorX);
  y = x;
  y.noTrans();
  EXPECT_EQ(y.extractTrans(), kZeroVector);
  EXPECT_EQ(y.getYAxis_L2P(), x.getYAxis_L2P());
  // setupTranslate rewrites the whole transform: the rotation left in y is reset to the identity
  // axes.
  y.setupTranslate(CVector(4, 5, 6));
  EXPECT_EQ(y.getZAxis_L2P(), kUnitVectorZ);
  EXPECT_EQ(y.extractTrans(), CVector(4, 5, 6));
  y = x;
  y.setRotationFromQuat(CQuat(1, 0, 0, 0));
  EXPECT_EQ(y.extractTrans(), CVector(1, 2, 3));
  y = x;
  y.transpose3x3();
  y.transpose3x3();
  EXPECT_EQ(y, x);
}

TEST(XFormTest, NoScaleMakesAnOrthonormalFrameAlongZ) {
  CXForm x;
  x.setRow(0, CVector(2, 0.1f, 0));
  x.setRow(1, CVector(0.3f, 3, 0));
  x.setRow(2, CVector(0, 0.2f, 4));
  x.setRow(3, CVector(7, 8, 9));
  CXForm n = x;
  n.noScale();
  CVector z = x.getZAxis_L2P();
  z.normalize();
  // The input rows are neither unit length nor perpendicular. Only Z keeps its direction; X and Y
  // have to give way to become perpendicular to it, and X x Y = Z rules out a mirrored frame.
  expectNear(n.getZAxis_L2P(), z, 1e-6f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(n.row(i).length(), 1.0f, 1e-5f);
  EXPECT_NEAR(n.row(0) * n.row(1), 0.0f, 1e-6f);
  EXPECT_NEAR(n.row(1) * n.row(2), 0.0f, 1e-6f);
  expectNear(n.row(0).crossProduct(n.row(1)), n.row(2), 1e-5f);
  EXPECT_EQ(n.extractTrans(), CVector(7, 8, 9));

  // A zero Z row offers no direction to build the frame on. It must stay zero, not turn into NaN,
  // and the position must survive.
  x.setRow(2, kZeroVector);
  x.noScale();
  EXPECT_EQ(x.getZAxis_L2P(), kZeroVector);
  EXPECT_EQ(x.extractTrans(), CVector(7, 8, 9));
}

TEST(XFormTest, SwapBytesLeavesTheFourthFloatOfEveryRow) {
  CXForm x = localToParent(CVector(1, 2, 3), CEulerAngles(0.1f, 0.2f, 0.3f));
  // Gives the fourth float of each row a known value of its own, 100 to 103, because memcmp below
  // compares the whole object, including these slots.
  for (int i = 0; i < 4; ++i) x.m[i][3] = 100.0f + i;
  CXForm y = x;
  SwapBytes(y);
  SwapBytes(y);
  EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(y.m[i][3], 100.0f + i);
}

}  // namespace
