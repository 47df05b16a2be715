// A fixture for what the ROM font and the disc screens draw: the real graphics back end,
// with the render device's quad and sprite entries wrapped so that every quad and sprite
// the device asks for is recorded before it is drawn.
#pragma once

#include "platform/gx/GXPrimitives.h"
#include "render/BackEndTable.h"
#include "render/VertexDesc.h"
#include "tests/platform/gx/GXTestSupport.h"

#include <vector>

struct SRecordedQuad {
  float x0, y0, x1, y1;  // top-left and bottom-right corners
  float s0, t0, s1, t1;  // their texture coordinates
  uint32_t nColour;
};

struct SRecordedSprite {
  int anSource[4];
  int anDestination[4];
  uint32_t nColour;  // the device's colour when it was drawn
};

class CScreenRecorderTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    quads().clear();
    sprites().clear();
    gBackEnd.pAPIDLLpolyListD3DTL = recordQuads;
    gBackEnd.pAPIDLLdrawSprite = recordSprite;
  }
  void TearDown() override {
    gBackEnd.pAPIDLLpolyListD3DTL = APIDLLpolyListD3DTL;
    gBackEnd.pAPIDLLdrawSprite = APIDLLdrawSprite;
    CGXBackEndTest::TearDown();
  }

 public:
  static std::vector<SRecordedQuad>& quads() {
    static std::vector<SRecordedQuad> s_quads;
    return s_quads;
  }
  static std::vector<SRecordedSprite>& sprites() {
    static std::vector<SRecordedSprite> s_sprites;
    return s_sprites;
  }

 private:
  // The font draws each quad as four corners, top-left first, in two triangles.
  static int recordQuads(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                         int flags) {
    const SD3DTLVertex* v = static_cast<const SD3DTLVertex*>(vertices);
    EXPECT_EQ(vertexCount, 4);
    EXPECT_EQ(triangleCount, 2);
    EXPECT_EQ(flags, 0x20);
    const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], expected[i]);
    quads().push_back(SRecordedQuad{v[0].m_vPosition.x, v[0].m_vPosition.y, v[2].m_vPosition.x,
                                    v[2].m_vPosition.y, v[0].m_fU, v[0].m_fV, v[2].m_fU, v[2].m_fV,
                                    v[0].m_nDiffuse});
    return APIDLLpolyListD3DTL(vertices, vertexCount, indices, triangleCount, flags);
  }
  static void recordSprite(const int* source, const int* destination, int flags) {
    SRecordedSprite sprite{};
    for (int i = 0; i < 4; ++i) {
      sprite.anSource[i] = source[i];
      sprite.anDestination[i] = destination[i];
    }
    sprite.nColour = CMini3D::constantColorARGB;
    sprites().push_back(sprite);
    APIDLLdrawSprite(source, destination, flags);
  }
};
