#include "render/Material.h"

#include "core/Fatal.h"
#include "render/Mini3D.h"

CMaterialGen2* gLastMaterial = nullptr;

namespace {

// The stock materials the draw loops select by themselves: white diffuse, and black
// without specular. Always cached.
enum EStockMaterialLeast { eStockWhiteDiffuse, eStockBlack };

CMaterial& stockMaterial(EStockMaterialLeast which) {
  static CMaterial s_aoStock[2];
  CMaterial& m = s_aoStock[which];
  m.m_nCachedFlag = 1;
  m.m_fMaxSpecularPower = which == eStockBlack ? 0.0f : 128.0f;
  return m;
}

}  // namespace

void CMaterialGen2::select() {
  if (m_nCachedFlag == 0) GTFO("Material '%s' selected for rendering before being cached.", m_szName);
  gLastMaterial = this;
  CMini3D::setMaxSpecularPower(m_fMaxSpecularPower);
}

void CMaterialGen2::selectTransparent() {
  if (m_nBlendMode != 0) {
    select();
    return;
  }
  stockMaterial(eStockBlack).select();
}

void CMini3D::selectWhiteDiffuseMaterial() { stockMaterial(eStockWhiteDiffuse).select(); }
