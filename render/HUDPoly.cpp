#include "render/HUDPoly.h"

#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

namespace {

// Blended screen-space triangles.
const int kHUDPolyFlags = 0x20;

SD3DTLVertex corner(float x, float y, float z, float s, float t) {
  SD3DTLVertex v;
  v.m_vPosition = CVector(x, y, z);
  v.m_fRhw = z != 0.0f ? 1.0f / z : 0.0f;
  v.m_nDiffuse = CMini3D::constantColorARGB;
  v.m_nSpecular = 0;
  v.m_fU = s;
  v.m_fV = t;
  return v;
}

}  // namespace

CHUDPoly::CHUDPoly()
    : m_fX(0.0f), m_fY(0.0f), m_fWidth(1.0f), m_fHeight(1.0f), m_fS0(0.0f), m_fT0(0.0f), m_fS1(1.0f),
      m_fT1(1.0f), m_poTexture(nullptr) {}

void CHUDPoly::draw(EPolyBlend blend, EClampMode clamp) {
  if (m_fWidth <= 0.0f || m_fHeight <= 0.0f) return;
  if (m_poTexture != nullptr) {
    CMini3D::texture(m_poTexture, 0);
    callBackEnd(gBackEnd.pAPIDLLsetTextureClamp, static_cast<int>(clamp), 0);
  }
  int previousBlend = CMini3D::blendFlag;
  CMini3D::blendFlag = blend != ePolyBlendNone;
  float z = CMini3D::getNext2DZ();
  float x1 = m_fX + m_fWidth, y1 = m_fY + m_fHeight;
  SD3DTLVertex vertices[4] = {corner(m_fX, m_fY, z, m_fS0, m_fT0), corner(x1, m_fY, z, m_fS1, m_fT0),
                              corner(x1, y1, z, m_fS1, m_fT1), corner(m_fX, y1, z, m_fS0, m_fT1)};
  static const uint16_t s_anIndices[6] = {0, 1, 2, 0, 2, 3};
  callBackEnd(gBackEnd.pAPIDLLpolyListD3DTL, static_cast<const void*>(vertices), 4, s_anIndices, 2,
              CMini3D::blendFlag ? kHUDPolyFlags : 0);
  CMini3D::blendFlag = previousBlend;
}
