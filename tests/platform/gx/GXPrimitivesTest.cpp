/*
 * Calls the immediate-mode draw functions on the host and checks what they leave in its record of
 * GX calls and draws. A test builds a small vertex array, calls a draw function and reads back the
 * primitive type, vertex count, extent or texture coordinates. Device settings and counters are
 * globals, so a counter is compared with its value before the call, and records are cleared where
 * earlier calls would show in them.
 */
#include "GXTestSupport.h"

#include "platform/gx/GXPrimitives.h"
#include "render/VertexDesc.h"

namespace {

using CGXPrimitivesTest = CGXBackEndTest;

SD3DTLVertex screenVertex(float x, float y, float u, float v) {
  SD3DTLVertex vertex{};
  vertex.m_vPosition = CVector(x, y, 0.5f);
  vertex.m_fRhw = 2.0f;
  vertex.m_nDiffuse = 0xFF102030;
  vertex.m_fU = u;
  vertex.m_fV = v;
  return vertex;
}

TEST_F(CGXPrimitivesTest, ScreenVerticesDrawWithoutDepthThroughTheScreenSpaceProjection) {
  // The perspective projection gives the draw something to put back. Clearing the records
  // afterwards leaves just the calls made by the draw.
  APIDLLsetProjection(0, 1.0f, 1.0f, 1.0f, 8192.0f);
  GXHostResetRecords();
  SD3DTLVertex vertices[3] = {screenVertex(0, 0, 0, 0), screenVertex(100, 0, 1, 0), screenVertex(0, 50, 0, 1)};
  const uint16_t indices[3] = {0, 1, 2};
  int statsBefore = CMini3D::stats.m_nVertices;
  // 0xC0 asks for both depth test and depth write, so a disabled depth mode among the calls comes
  // from the screen-space path and not from the flags.
  EXPECT_EQ(APIDLLpolyListD3DTL(vertices, 3, indices, 1, 0xC0), 1);
  std::vector<uint32_t> projections;
  bool depthOff = false;
  for (const SGXCallRecord& call : calls()) {
    if (call.eCall == kGXCallSetProjection) projections.push_back(call.anArgs[0]);
    if (call.eCall == kGXCallSetZMode && call.anArgs[0] == 0) depthOff = true;
  }
  EXPECT_TRUE(depthOff);
  // The order matters: orthographic for the draw, then perspective again, or later 3D draws would
  // be projected as screen space.
  EXPECT_EQ(projections, (std::vector<uint32_t>{GX_ORTHOGRAPHIC, GX_PERSPECTIVE}));
  EXPECT_FALSE(forceZBufferOff);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  EXPECT_EQ(GXHostCurrentFrame().oDraws[0].fMaxX, 100.0f);
  EXPECT_EQ(CMini3D::stats.m_nVertices - statsBefore, 0);  // 3 drawn for the 3 counted
}

TEST_F(CGXPrimitivesTest, AnIndexedListIsExpandedAndCountedAsDrawn) {
  SVertex vertices[4] = {};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  int statsBefore = CMini3D::stats.m_nVertices;
  APIDLLpolyListV(vertices, 4, indices, 2, 0xC0);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  EXPECT_EQ(GXHostCurrentFrame().oDraws[0].nVertices, 6);
  // The counter moves by the vertices drawn beyond those passed in: 6 indices - 4 vertices = 2,
  // just as 3 - 3 = 0 in the test above.
  EXPECT_EQ(CMini3D::stats.m_nVertices - statsBefore, 2);
  // An index past the vertices draws nothing.
  const uint16_t bad[3] = {0, 1, 4};
  APIDLLpolyListV(vertices, 4, bad, 1, 0xC0);
  EXPECT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
}

TEST_F(CGXPrimitivesTest, EachListTakesItsOwnVertexKinds) {
  SVertexBasis basis[4] = {};
  SParticleVertex particles[4] = {};
  SD3DLVertex lines[6] = {};
  APIDLLquadList(kSParticleVertexDesc, particles, 4, 0xC0);
  APIDLLtriList(kSVertexBasisDesc, basis, 3, 0xC0);
  // The last argument chooses between separate pairs and one connected strip: the same six
  // vertices make three lines or five.
  APIDLLlineListD3DL(lines, 6, 0xC0, false);
  APIDLLlineListD3DL(lines, 6, 0xC0, true);
  const std::vector<SGXDrawRecord>& draws = GXHostCurrentFrame().oDraws;
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].nPrimitive, GX_QUADS);
  EXPECT_EQ(draws[1].nPrimitive, GX_TRIANGLES);
  EXPECT_EQ(draws[2].nPrimitive, GX_LINES);  // three separate lines
  EXPECT_EQ(draws[2].nVertices, 6);
  EXPECT_EQ(draws[3].nPrimitive, GX_LINESTRIP);
  EXPECT_EQ(GXHostErrorCount(), 0);
}

// EXPECT_DEATH is a macro, and the commas in the braces would split its arguments, so the
// statements that must die sit in functions.
void polyListOfParticles() {
  SParticleVertex particles[3] = {};
  const uint16_t indices[3] = {0, 1, 2};
  APIDLLpolyList(kSParticleVertexDesc, particles, 3, indices, 1, 0);
}

void triListOfParticles() {
  SParticleVertex particles[3] = {};
  APIDLLtriList(kSParticleVertexDesc, particles, 3, 0);
}

TEST_F(CGXPrimitivesTest, AnUnknownVertexKindIsFatal) {
  EXPECT_DEATH(polyListOfParticles(), "APIDLLpolyList - Unknown vertex type");
  EXPECT_DEATH(triListOfParticles(), "APIDLLtriList - Unknown vertex type");
}

struct SSpriteCase {
  // 1 mirrors s, 2 mirrors t and 4 turns the source by a quarter.
  int nFlags;
  bool bTexture;
  // Texture coordinates of the four corners (top left, top right, bottom right, bottom left).
  float afS[4], afT[4];
};

TEST_F(CGXPrimitivesTest, SpritesMapTheSourceRectangleWithTheirFlags) {
  STestTexture texture(64, 32);
  // Source (16, 8) 32 x 16 texels: s from 0.25 to 0.75, t from 0.25 to 0.75.
  const SSpriteCase cases[] = {
      {0, true, {0.25f, 0.75f, 0.75f, 0.25f}, {0.25f, 0.25f, 0.75f, 0.75f}},
      {1, true, {0.75f, 0.25f, 0.25f, 0.75f}, {0.25f, 0.25f, 0.75f, 0.75f}},
      {2, true, {0.25f, 0.75f, 0.75f, 0.25f}, {0.75f, 0.75f, 0.25f, 0.25f}},
      // A quarter turn: (s0, t0, s1, t1) = (t0, s1, t1, s0), then u and v exchanged, so
      // the top left corner shows the source's top right.
      {4, true, {0.75f, 0.75f, 0.25f, 0.25f}, {0.25f, 0.75f, 0.75f, 0.25f}},
      // Without a texture the source is in 128ths.
      {0, false, {0.125f, 0.375f, 0.375f, 0.125f}, {0.0625f, 0.0625f, 0.1875f, 0.1875f}},
  };
  const int source[4] = {16, 8, 32, 16};
  const int destination[4] = {100, 200, 40, 20};
  for (const SSpriteCase& c : cases) {
    SCOPED_TRACE(c.nFlags * 10 + c.bTexture);
    // The texture size is the divisor: 16 / 64 = 0.25 and (16 + 32) / 64 = 0.75. With no texture
    // it is 128, which gives 0.125 and 0.375.
    desiredTexture[0] = c.bTexture ? &texture.oTexture : nullptr;
    GXHostResetRecords();
    APIDLLdrawSprite(source, destination, c.nFlags);
    ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
    const SGXDrawRecord& draw = GXHostCurrentFrame().oDraws[0];
    // The destination is x, y, width and height, so the bottom edge lies at 200 + 20 = 220.
    EXPECT_EQ(draw.fMinX, 100.0f);
    EXPECT_EQ(draw.fMaxY, 220.0f);
    // The sprite's two triangles send corners 0, 1, 2 first.
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(draw.afS[i], c.afS[i]) << i;
      EXPECT_FLOAT_EQ(draw.afT[i], c.afT[i]) << i;
    }
  }
}

TEST_F(CGXPrimitivesTest, LineThicknessIsInSixthsOfAPixel) {
  APIDLLsetLineThickness(2.5f);
  ASSERT_EQ(count(kGXCallSetLineWidth), 1);
  // 2.5 pixels x 6 = 15.
  EXPECT_EQ(calls().back().anArgs[0], 15u);
}

}  // namespace
