// The ten vertex layouts and their setters: every layout's size, mask and pairs as a table,
// the packed direction, and setters that never write outside the vertex.
#include "render/VertexDesc.h"

namespace {

// One expected record of the layout table. The pairs list just the attributes a layout has; the
// test expects offset -1 and encoding 0 for the rest, so a surplus attribute in a record fails as
// well as a missing one.
struct SLayoutCase {
  const char* szName;
  const CVertexDesc* poDesc;
  int nSize;
  // Mask bits are not attribute numbers: SVertex has attributes 0, 1 and 2, but 0x19 sets bits 0,
  // 3 and 4. The position's bit also differs between layouts: 0x811 has bit 0 where 0x814 has bit
  // 2.
  int nMask;
  std::vector<std::pair<int, std::pair<int, int>>> pairs;  // attribute, (offset, encoding)
};

TEST(VertexDescTest, EveryLayoutHoldsItsSizeMaskAndPairs) {
  const int kF = eVertexAttributeFurther1 - 1;  // further n is kF + n
  // The row order matters: row i is compared with kSVertexDesc + i, so a new row must stand where
  // its record stands in the table.
  const SLayoutCase cases[] = {
      {"SVertex", kSVertexDesc, 32, 0x19, {{0, {0, 3}}, {1, {12, 3}}, {2, {24, 2}}}},
      {"SD3DLVertex", kSD3DLVertexDesc, 32, 0x811, {{0, {0, 3}}, {11, {16, 9}}, {2, {24, 2}}}},
      {"SBoneVertex", kSBoneVertexDesc, 60, 0x1C09A,
       {{0, {4, 3}}, {1, {32, 3}}, {2, {52, 2}}, {5, {60, 3}}, {8, {72, 3}}, {kF + 3, {0, 7}}, {kF + 4, {44, 8}},
        {kF + 5, {16, 4}}, {kF + 6, {84, 2}}}},
      {"SBoneVertexEditor", kSBoneVertexEditorDesc, 112, 0x1C0FA,
       {{0, {4, 3}}, {1, {16, 3}}, {2, {28, 2}}, {3, {36, 2}}, {4, {44, 2}}, {5, {52, 3}}, {8, {64, 3}},
        {kF + 3, {0, 7}}, {kF + 4, {76, 8}}, {kF + 5, {84, 4}}, {kF + 6, {100, 2}}}},
      {"SD3DTLVertex", kSD3DTLVertexDesc, 32, 0x814, {{0, {0, 4}}, {11, {16, 9}}, {2, {24, 2}}}},
      {"SVertexStencil", kSVertexStencilDesc, 12, 0x1, {{0, {0, 3}}}},
      {"SVertexBasis", kSVertexBasisDesc, 68, 0xC99,
       {{0, {0, 3}}, {1, {12, 3}}, {2, {24, 2}}, {5, {32, 3}}, {8, {44, 3}}, {12, {56, 2}}, {11, {64, 9}}}},
      {"SVertexEditor", kSVertexEditorDesc, 148, 0x20FF9,
       {{0, {0, 3}}, {1, {12, 3}}, {2, {24, 2}}, {3, {32, 2}}, {4, {40, 2}}, {5, {48, 3}}, {6, {72, 3}},
        {7, {96, 3}}, {8, {60, 3}}, {9, {84, 3}}, {10, {108, 3}}, {12, {120, 2}}, {11, {128, 9}},
        {kF + 7, {132, 9}}, {kF + 8, {136, 9}}, {kF + 9, {140, 9}}}},
      {"SBoneVertexGen2", kSBoneVertexGen2Desc, 60, 0xC01A,
       {{0, {4, 3}}, {1, {32, 3}}, {2, {52, 2}}, {kF + 3, {0, 7}}, {kF + 4, {44, 8}}, {kF + 5, {16, 4}}}},
      {"SParticleVertex", kSParticleVertexDesc, 84, 0xCF9,
       {{0, {0, 3}}, {1, {12, 3}}, {2, {24, 2}}, {3, {32, 2}}, {4, {40, 2}}, {5, {48, 3}}, {8, {60, 3}},
        {12, {72, 2}}, {11, {80, 9}}}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const SLayoutCase& c = cases[i];
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(c.poDesc, kSVertexDesc + i) << "consecutive records of one table";
    EXPECT_EQ(c.poDesc->m_nVertexSize, c.nSize);
    EXPECT_EQ(c.poDesc->m_nAttributeMask, c.nMask);
    EXPECT_EQ(c.poDesc->m_nReserved, -1);
    for (int a = 0; a < eVertexAttributeCount; ++a) {
      int offset = -1, encoding = 0;
      for (const auto& p : c.pairs)
        if (p.first == a) std::tie(offset, encoding) = p.second;
      EXPECT_EQ(c.poDesc->m_aoAttributes[a].nOffset, offset) << a;
      EXPECT_EQ(c.poDesc->m_aoAttributes[a].nEncoding, encoding) << a;
    }
  }
}

// x takes bits 0 to 10, y bits 11 to 21 and z bits 22 to 31, each in two's complement. x and y are
// scaled by 1023 and z by 511, and fractions are cut towards zero: -0.5 gives -511.5, then -511,
// stored in eleven bits as 2048 - 511 = 0x601. A z of -1 gives -511, stored in ten bits as 1024 -
// 511 = 0x201.
TEST(VertexDescTest, DirectionsPackIntoElevenElevenAndTenBits) {
  const struct {
    CVector v;
    uint32_t nPacked;
  } cases[] = {
      {CVector(2, 0, -2), 0x3FFu | 0x201u << 22},          // clamped: 1023, 0, -511
      {CVector(0.5f, -0.5f, 0), 0x1FFu | 0x601u << 11},    // 511, -511
      {CVector(0, 0, 0), 0},
      {CVector(-1, 1, 1), 0x401u | 0x3FFu << 11 | 0x1FFu << 22},
  };
  for (const auto& c : cases) EXPECT_EQ(packVertexDirection(c.v), c.nPacked) << c.v.x << " " << c.v.y << " " << c.v.z;
}

// A vertex in the middle of a guard: nothing may be written outside its own bytes.
struct SGuardedVertex {
  uint8_t abBefore[16];
  // 148 is the size of SVertexEditor, the largest layout. A larger one needs this array and the
  // bound of the byte loop in the test below raised together.
  uint8_t abVertex[148];
  uint8_t abAfter[64];
};

TEST(VertexDescTest, SettersWriteTheirEncodingAndNeverOutsideTheVertex) {
  for (int i = 0; i < 10; ++i) {
    const CVertexDesc& desc = kSVertexDesc[i];
    SCOPED_TRACE(i);
    SGuardedVertex g;
    std::memset(&g, 0xCD, sizeof g);
    void* v = g.abVertex;
    desc.setPos(v, CVector(1, 2, 3));
    desc.setNormal(v, CVector(0, 1, 0));
    // Goes one step beyond sets 0 to 2 on both sides, because an unchecked set number would pick a
    // neighbouring attribute and write to the wrong place.
    for (int set = -1; set <= 3; ++set) {
      desc.setUV(v, set, STexCoord{0.25f, 0.5f});
      desc.setDU(v, set, CVector(1, 0, 0));
      desc.setDV(v, set, CVector(0, 0, 1));
    }
    desc.setUVLM(v, STexCoord{0.75f, 1.0f});
    desc.setColor(v, 0x80402010u);
    for (uint8_t b : g.abBefore) EXPECT_EQ(b, 0xCD);
    // The tail between the layout's own size and the largest one must stay untouched too. This
    // matters for SBoneVertex: its record holds offsets 60, 72 and 84 although the vertex is 60
    // bytes long.
    for (int b = desc.m_nVertexSize; b < 148; ++b) EXPECT_EQ(g.abVertex[b], 0xCD) << "byte " << b;
    for (uint8_t b : g.abAfter) EXPECT_EQ(b, 0xCD);
    // The offset is read from the record because the position does not start every layout: in the
    // bone layouts it lies at 4, behind another attribute.
    const int pos = desc.m_aoAttributes[eVertexAttributePosition].nOffset;
    float p[3];
    std::memcpy(p, g.abVertex + pos, sizeof p);
    EXPECT_EQ(p[2], 3.0f);
  }
}

TEST(VertexDescTest, SettersFollowTheEncoding) {
  SD3DTLVertex screen = {};
  // Set beforehand to show that setPos stores three floats here, although the position's encoding
  // in this layout is 4 and not 3.
  screen.m_fRhw = 7.0f;
  kSD3DTLVertexDesc->setPos(&screen, CVector(1, 2, 3));
  EXPECT_EQ(screen.m_vPosition.z, 3.0f);
  EXPECT_EQ(screen.m_fRhw, 7.0f) << "the reciprocal w stays";
  // This layout has neither a normal nor a second texture set, so both calls must leave the zeroed
  // vertex as it is.
  kSD3DTLVertexDesc->setNormal(&screen, CVector(1, 0, 0));
  kSD3DTLVertexDesc->setUV(&screen, 1, STexCoord{9, 9});
  EXPECT_EQ(screen.m_nSpecular, 0u);
  EXPECT_EQ(screen.m_fU, 0.0f) << "an absent set writes nothing";

  SParticleVertex particle = {};
  // Sets count from 0, so set 2 is the third pair, attribute 4 at offset 40 in this layout.
  kSParticleVertexDesc->setUV(&particle, 2, STexCoord{0.5f, 0.25f});
  kSParticleVertexDesc->setUVLM(&particle, STexCoord{1, 2});
  kSParticleVertexDesc->setColor(&particle, 0xFF00FF00u);
  kSParticleVertexDesc->setDV(&particle, 0, CVector(0, 0, 1));
  EXPECT_EQ(particle.m_fU2, 0.5f);
  EXPECT_EQ(particle.m_fLightMapV, 2.0f);
  EXPECT_EQ(particle.m_nDiffuse, 0xFF00FF00u);
  EXPECT_EQ(particle.m_vBinormal.z, 1.0f);

  SBoneVertex bone = {};
  kSBoneVertexDesc->setNormal(&bone, CVector(0, 0, 1));
  kSBoneVertexDesc->setUV(&bone, 0, STexCoord{0.5f, 0.5f});
  EXPECT_EQ(bone.m_vNormal.z, 1.0f);
  EXPECT_EQ(bone.m_fV, 0.5f);
}

}  // namespace
