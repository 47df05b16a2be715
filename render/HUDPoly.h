// A textured, coloured rectangle in screen space for HUD and overlay graphics. It is
// placed by an anchor point with a horizontal and a vertical alignment, may be rotated
// about its centre or its anchor, takes one colour or one per corner, and draws with a
// texture, a render texture or a material in one of five blend modes. Callers build one on
// the stack, set its fields and call draw.
#pragma once

#include "render/Mini3D.h"

class CMaterialGen2;
class textureStruct;
struct SD3DTLVertex;

// Blending, source and destination factors: 0 off; 1 on, 0, 0; 2 on, 1, 1; 3 on, 1, 5;
// 4 on, 2, 2. Any other mode draws nothing.
enum EPolyBlend : int {
  ePolyBlendNone = 0,
  ePolyBlendAlpha = 1,
  ePolyBlendAdditive = 2,
  ePolyBlendAddAlpha = 3,
  ePolyBlendModulate = 4,
};

// Texture clamping of stage 0: bit 0 across, bit 1 down.
enum EClampMode : int {
  eClampNone = 0,
  eClampS = 1,
  eClampT = 2,
  eClampBoth = 3,
};

// Alignments: 1 the anchor is the left (top) edge, 2 the right (bottom) edge, 3 the centre.
enum : int { kHUDAlignNear = 1, kHUDAlignFar = 2, kHUDAlignCentre = 3 };

class CHUDPoly {
 public:
  float m_fX, m_fY;
  float m_fWidth, m_fHeight;
  float m_fU0, m_fV0, m_fU1, m_fV1;
  float m_fRotation;  // radians
  float m_fDepth;     // each vertex also carries 1 / depth
  unsigned int m_nColor;
  bool m_bPerCornerColors;
  // Top-left, top-right, bottom-right, bottom-left; drawing overwrites all four with the
  // colour unless per-corner colours are on.
  unsigned int m_anCornerColors[4];
  int m_nAlignX, m_nAlignY;
  textureStruct* m_poTexture;
  CMaterialGen2* m_poMaterial;
  int m_nAlphaTest;  // set by construction only; reset leaves it
  int m_nRotateAboutCenter;
  int m_nRenderTexture;  // -1 for none
  int m_nRenderTextureStage;
  EMultiTextureBlend m_eMultiTextureBlend;

  // reset, then alpha test on.
  CHUDPoly();
  virtual ~CHUDPoly() {}
  // Every field but the alpha test to its value after construction: no size, the whole
  // texture, white, aligned by the top-left corner.
  void reset();
  // Draws nothing for no size, for colours of no alpha, or wholly outside the window; the
  // device's blending, factors and multi-texture blend are as before afterwards.
  void draw(EPolyBlend blend, EClampMode clamp);
  // One quad, or with a rotation two triangles (0, 1, 2) and (0, 2, 3).
  virtual void drawQuad(const SD3DTLVertex* corners, const unsigned short* indices);
  // The four corners in the device's temporary vertex buffer.
  virtual SD3DTLVertex* generateVertexList();

 private:
  // The alpha reference of a cut-out texture at full opacity.
  static constexpr float kCutOutAlphaReference = 248.0f;
  // The texture on stage 0; with the alpha test on, a cut-out texture (transparency kind
  // 1) sets the alpha reference from the device's constant alpha.
  void selectTextureWithCutOut();
};

// The 2D layer's set-up pair: nothing to do.
void init2d();
void kill2d();
