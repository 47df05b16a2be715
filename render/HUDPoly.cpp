/*
 * Turns an anchored rectangle into four screen-space corners and draws them with temporary blend
 * states. draw rejects invisible polys first, asks generateVertexList for the corners, tests their
 * bounds against the window, selects a material or texture and then calls drawQuad. The corner and
 * quad steps are virtual, so a derived class can replace either and keep the state handling. The
 * corners sit in storage shared by every poly and last only until it is next written.
 */
#include "render/HUDPoly.h"

#include "core/Fatal.h"
#include "render/Material.h"
#include "render/TextureCache.h"
#include "render/VertexDesc.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the corners go before the device has its temporary buffer.
SD3DTLVertex s_aoHUDPolyFallbackCorners[4];

// One row per EPolyBlend value: blending on or off, source factor, destination factor. A -1 means
// the factors are neither set nor restored.
const int kHUDPolyBlendFactors[5][3] = {{0, -1, -1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 5}, {1, 2, 2}};

// With an anchor of 100 and a size of 40, near starts at 100, far at 60 and centre at 80.
float alignedStart(float anchor, float size, int alignment) {
  switch (alignment) {
    case kHUDAlignNear: return anchor;
    case kHUDAlignFar: return anchor - size;
    case kHUDAlignCentre: return anchor - size / 2.0f;
    default: GTFO("Invalid alignment in your CHUDPoly");
  }
}

// Undoes alignedStart to find the anchor again: a far-aligned start of 60 with size 40 gives back
// 100.
float alignedPivot(float start, float size, int alignment) {
  return alignment == kHUDAlignCentre ? start + size / 2.0f : (alignment == kHUDAlignFar ? start + size : start);
}

}  // namespace

void init2d() {}

void kill2d() {}

CHUDPoly::CHUDPoly() {
  reset();
  // reset leaves this field alone, so without this line it would start with no defined value.
  m_nAlphaTest = 1;
}

void CHUDPoly::reset() {
  m_fX = m_fY = 0.0f;
  m_fWidth = m_fHeight = 0.0f;
  m_fU0 = m_fV0 = 0.0f;
  m_fU1 = m_fV1 = 1.0f;
  m_fRotation = 0.0f;
  m_fDepth = 1.0f;
  m_nColor = 0xFFFFFFFF;
  m_bPerCornerColors = false;
  for (unsigned int& color : m_anCornerColors) color = 0xFFFFFFFF;
  m_nAlignX = m_nAlignY = kHUDAlignNear;
  m_poTexture = nullptr;
  m_poMaterial = nullptr;
  m_nRotateAboutCenter = 1;
  m_nRenderTexture = -1;
  m_nRenderTextureStage = 0;
  m_eMultiTextureBlend = eMultiTextureBlendPlain;
}

SD3DTLVertex* CHUDPoly::generateVertexList() {
  float left = alignedStart(m_fX, m_fWidth, m_nAlignX);
  float top = alignedStart(m_fY, m_fHeight, m_nAlignY);
  // Spreads the single colour over the array, so that the vertex loop has one place to read from.
  if (!m_bPerCornerColors)
    for (unsigned int& color : m_anCornerColors) color = m_nColor;
  SD3DTLVertex* corners = CMini3D::tempVertexBuffer != nullptr
                              ? reinterpret_cast<SD3DTLVertex*>(CMini3D::tempVertexBuffer)
                              : s_aoHUDPolyFallbackCorners;
  const float xs[4] = {left, left + m_fWidth, left + m_fWidth, left};
  const float ys[4] = {top, top, top + m_fHeight, top + m_fHeight};
  const float us[4] = {m_fU0, m_fU1, m_fU1, m_fU0};
  const float vs[4] = {m_fV0, m_fV0, m_fV1, m_fV1};
  float px = m_nRotateAboutCenter ? left + m_fWidth / 2.0f : alignedPivot(left, m_fWidth, m_nAlignX);
  float py = m_nRotateAboutCenter ? top + m_fHeight / 2.0f : alignedPivot(top, m_fHeight, m_nAlignY);
  float s = std::sin(m_fRotation), c = std::cos(m_fRotation);
  for (int i = 0; i < 4; ++i) {
    float x = xs[i], y = ys[i];
    if (m_fRotation != 0.0f) {
      // Rotates the offset from the pivot. At 90 degrees a corner 10 to the right of the pivot
      // lands 10 below it, since y grows downward: a positive angle turns clockwise on screen.
      x = px + (xs[i] - px) * c - (ys[i] - py) * s;
      y = py + (xs[i] - px) * s + (ys[i] - py) * c;
    }
    corners[i].m_vPosition = CVector(x, y, m_fDepth);
    // A depth of 0 gets 0 here instead of a division by zero.
    corners[i].m_fRhw = m_fDepth != 0.0f ? 1.0f / m_fDepth : 0.0f;
    corners[i].m_nDiffuse = m_anCornerColors[i];
    corners[i].m_nSpecular = 0;
    corners[i].m_fU = us[i];
    corners[i].m_fV = vs[i];
  }
  return corners;
}

void CHUDPoly::drawQuad(const SD3DTLVertex* corners, const unsigned short* indices) {
  if (m_fRotation == 0.0f) CMini3D::quadList(kSD3DTLVertexDesc, corners, 4);
  else CMini3D::polyList(corners, 4, indices, 2);
}

// The reference follows the constant alpha: 248 at full opacity, 124 at half. A fixed 248 would
// make a fading cut-out drop out entirely once its alpha fell below that.
void CHUDPoly::selectTextureWithCutOut() {
  CMini3D::texture(m_poTexture, 0);
  // A cut-out texture keeps its edges as sharp as the poly's fade allows.
  if (m_nAlphaTest && getTextureTransparency(m_poTexture) == 1)
    CMini3D::setAlphaRef(static_cast<int>(kCutOutAlphaReference * CMini3D::constantColorA));
}

void CHUDPoly::draw(EPolyBlend blend, EClampMode clamp) {
  if (m_fWidth <= 0.0f || m_fHeight <= 0.0f) return;
  if (blend < ePolyBlendNone || blend > ePolyBlendModulate) return;
  unsigned int alphas = m_nColor >> 24;
  if (m_bPerCornerColors) {
    alphas = 0;
    // The alphas are ORed, so the result is 0 only when all four corners are fully transparent.
    // One visible corner is enough to draw.
    for (unsigned int color : m_anCornerColors) alphas |= color >> 24;
  }
  if (alphas == 0) return;
  SD3DTLVertex* corners = generateVertexList();
  // Bounds come from the finished corners, not from the fields, because alignment and rotation
  // have moved them.
  float minX = corners[0].m_vPosition.x, maxX = minX, minY = corners[0].m_vPosition.y, maxY = minY;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, corners[i].m_vPosition.x);
    maxX = std::max(maxX, corners[i].m_vPosition.x);
    minY = std::min(minY, corners[i].m_vPosition.y);
    maxY = std::max(maxY, corners[i].m_vPosition.y);
  }
  float wx1, wy1, wx2, wy2;
  CMini3D::getWindow(&wx1, &wy1, &wx2, &wy2);
  // A poly that merely touches a window edge counts as outside.
  if (maxX <= wx1 || minX >= wx2 || maxY <= wy1 || minY >= wy2) return;
  if (m_poMaterial != nullptr) {
    if (m_nRenderTexture >= 0) CMini3D::selectRenderTexture(m_nRenderTexture, m_nRenderTextureStage);
    m_poMaterial->select();
  } else {
    // The defaults go first, so that the clamp and texture chosen next are what the quad is drawn
    // with.
    CMini3D::setDefaultMaterialStates();
    CMini3D::setTextureClamp(clamp, 0);
    // A render texture wins over m_poTexture. With neither, white is selected so that the vertex
    // colours show unchanged.
    if (m_nRenderTexture >= 0) CMini3D::selectRenderTexture(m_nRenderTexture, m_nRenderTextureStage);
    else if (m_poTexture != nullptr) selectTextureWithCutOut();
    else CMini3D::selectWhiteTexture(0);
  }
  // The device's current values are saved before each is changed, to be put back after the quad.
  EMultiTextureBlend previousMtb = CMini3D::mtb;
  CMini3D::setMultiTextureBlend(m_eMultiTextureBlend);
  int previousBlend = CMini3D::blendFlag;
  ESourceBlend previousSrc = CMini3D::srcBlend;
  int previousDest = CMini3D::destBlendFlag;
  const int* factors = kHUDPolyBlendFactors[blend];
  CMini3D::blendFlag = factors[0];
  if (factors[1] >= 0) {
    CMini3D::setSrcBlend(static_cast<ESourceBlend>(factors[1]));
    CMini3D::setDestBlend(factors[2]);
  }
  static const unsigned short s_anHUDPolyIndices[6] = {0, 1, 2, 0, 2, 3};
  drawQuad(corners, s_anHUDPolyIndices);
  CMini3D::blendFlag = previousBlend;
  // The same test as before drawing, so factors are put back only if this call replaced them.
  if (factors[1] >= 0) {
    CMini3D::setSrcBlend(previousSrc);
    CMini3D::setDestBlend(previousDest);
  }
  if (m_poMaterial != nullptr) CMini3D::setAlphaRef(0);
  CMini3D::setMultiTextureBlend(previousMtb);
}
