// How deep two posed part boxes stand in each other, as the record of bodies inside each
// other measures it: boxes apart, touching, meeting by a little or deep, one inside the
// other, and boxes turned so that only the crossing of their edges parts them.
#include "game/flow/BodyRecord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A box's eight corners in CBoundingBox3D::corner's order: centre c, half sizes h, turned
// by fAngle about the axis (0 x, 1 y, 2 z).
struct SBox {
  CVector aoCorners[8];
};

CVector turned(const CVector& v, int nAxis, float fAngle) {
  const float c = std::cos(fAngle), s = std::sin(fAngle);
  if (nAxis == 0) return CVector(v.x, c * v.y - s * v.z, s * v.y + c * v.z);
  if (nAxis == 1) return CVector(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
  return CVector(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
}

SBox box(CVector c, CVector h, int nAxis = 1, float fAngle = 0.0f) {
  SBox b;
  for (int i = 0; i < 8; ++i) {
    const CVector local(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    b.aoCorners[i] = turned(local, nAxis, fAngle) + c;
  }
  return b;
}

struct SCase {
  const char* szCase;
  SBox oA, oB;
  float fLow, fHigh;  // the depth lies in [fLow, fHigh]
};

const float kQuarterTurn = 0.7853982f;

TEST(BodyRecordTest, MeasuresHowDeepTwoBoxesMeet) {
  const CVector unit(0.5f, 0.5f, 0.5f);
  const SCase cases[] = {
      {"apart", box(CVector(0, 0, 0), unit), box(CVector(3, 0, 0), unit), -99.0f, 0.0f},
      {"touching", box(CVector(0, 0, 0), unit), box(CVector(1, 0, 0), unit), -0.001f, 0.001f},
      {"meeting by a tenth", box(CVector(0, 0, 0), unit), box(CVector(0.9f, 0.2f, 0), unit), 0.099f, 0.101f},
      {"deep", box(CVector(0, 0, 0), unit), box(CVector(0.3f, 0, 0), unit), 0.699f, 0.701f},
      // A small box inside a large one: its whole size along the axis that parts them least.
      {"inside", box(CVector(0, 0, 0), CVector(2, 2, 2)), box(CVector(0.5f, 0, 0), unit), 0.999f, 1.001f},
      // Turned an eighth about y, a box's corner reaches 0.707 towards the other.
      {"a turned corner in", box(CVector(0, 0, 0), unit, 1, kQuarterTurn), box(CVector(1.107f, 0, 0), unit),
       0.099f, 0.101f},
      {"a turned corner short", box(CVector(0, 0, 0), unit, 1, kQuarterTurn), box(CVector(1.307f, 0, 0), unit),
       -99.0f, 0.0f},
      // Two long bars turned an eighth, one about x and one about z, whose faces' axes all
      // overlap while the crossing of their edges parts them.
      {"edges crossing apart", box(CVector(0, 0, 0), CVector(0.1f, 0.1f, 2), 0, kQuarterTurn),
       box(CVector(0, 0.3f, 0.3f), CVector(2, 0.1f, 0.1f), 2, kQuarterTurn), -99.0f, 0.0f},
  };
  for (const SCase& c : cases) {
    const float fAB = CBodyRecord::fBoxesDepth(c.oA.aoCorners, c.oB.aoCorners);
    const float fBA = CBodyRecord::fBoxesDepth(c.oB.aoCorners, c.oA.aoCorners);
    EXPECT_GE(fAB, c.fLow) << c.szCase;
    EXPECT_LE(fAB, c.fHigh) << c.szCase;
    EXPECT_NEAR(fAB, fBA, 1.0e-4f) << c.szCase << ": the same either way";
  }
}

}  // namespace
