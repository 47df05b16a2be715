// The water patch's drawing: a refraction image of what lies behind the water in the first
// special render texture, then the height grid in blocks of 8 x 8 cells in up to three
// passes (refraction, base colour or texture, reflection).
#include "actors/WaterActorBase.h"

#include "core/Fatal.h"
#include "platform/gx/GXBackEnd.h"
#include "render/BaseView.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/SpecialTextures.h"

#include <cmath>
#include <cstring>

namespace {

const int kWaterNodeFlags = 0x12;
// Used by render modes 1 and 2, whose base pass lies over the refraction image; mode 3 takes the
// patch's own opacity instead.
const float kWaterBaseOpacity = 0.125f;
const float kWaterReflectionOpacity = 0.25f;
// The refraction and reflection passes both bind their image here, so each disables the stage when
// it is done.
const int kWaterProjectedStage = 0x21;

// Six indices per cell, cells in row order. buildBlockIndices relies on that order to find a
// cell's triangles at 6 * (row * 8 + column).
unsigned short waterBlockIndices[3 * CWaterActorBase::kBlockTriangles];
bool waterBlockIndicesBuilt = false;

// Splits each cell along the diagonal from its first corner to the opposite one, with both
// triangles wound the same way so that culling treats them alike. For r = 1, c = 2, v is 11 and
// the triangles are 21, 12, 11 and 20, 21, 11.
void buildWaterBlockIndices() {
  const int side = CWaterActorBase::kBlockCells + 1;
  int n = 0;
  for (int r = 0; r < CWaterActorBase::kBlockCells; ++r) {
    for (int c = 0; c < CWaterActorBase::kBlockCells; ++c) {
      const int v = side * r + c;
      const unsigned short cell[6] = {static_cast<unsigned short>(v + side + 1), static_cast<unsigned short>(v + 1),
                                      static_cast<unsigned short>(v), static_cast<unsigned short>(v + side),
                                      static_cast<unsigned short>(v + side + 1), static_cast<unsigned short>(v)};
      for (unsigned short index : cell) waterBlockIndices[n++] = index;
    }
  }
  if (n / 3 != CWaterActorBase::kBlockTriangles) GTFO("CWater::drawWaterGrid - Bad face count");
  waterBlockIndicesBuilt = true;
}

// A list whose scenes are all shadow scenes draws no water.
bool waterListIsShadowOnly(const CDisplayList& list) {
  // A list without scenes counts as not shadow-only, so water is still added to it.
  if (list.m_nSceneCount <= 0 || !list.m_aoScenes) return false;
  for (int i = 0; i < list.m_nSceneCount; ++i)
    if (list.m_aoScenes[i].m_nKind != kSceneShadow) return false;
  return true;
}

// A screen-covering quad of pre-transformed vertices at depth 1 in the colour.
void drawWaterScreenQuad(float width, float height, uint32_t colour) {
  SD3DTLVertex quad[4];
  const float corners[4][2] = {{0.0f, 0.0f}, {width, 0.0f}, {width, height}, {0.0f, height}};
  for (int i = 0; i < 4; ++i) {
    quad[i].m_vPosition = CVector(corners[i][0], corners[i][1], 1.0f);
    quad[i].m_fRhw = 1.0f;
    quad[i].m_nDiffuse = colour;
    quad[i].m_nSpecular = 0;
    // All corners share one texture coordinate, so the quad takes a single sample and comes out in
    // one even colour.
    quad[i].m_fU = quad[i].m_fV = 0.5f;
  }
  static const unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyList(quad, 4, indices, 2);
}

// Fills special render texture 0 with the view behind the water, tinted by the patch colour, and
// leaves it selected on stage 0. It changes the window, the blend state and the render target, so
// the callback runs it before setting up its own state.
void renderWaterRefractionImage(const SWaterRenderRecord& r, SDisplayListCallbackInfo* info) {
  if (gSpecialTextures.m_nCount <= 0) return;
  // At opacity 1 the tint has alpha 255, so the back buffer is not copied or selected.
  if (r.m_fOpacity != 1.0f) {
    CMini3D::endScene();
    CMini3D::copyBackBufferToRenderTexture(0, 0.0f, 0.0f, 0.0f, 0.0f, eMultiTextureBlendPlain);
    CMini3D::beginScene();
    CMini3D::selectRenderTexture(0, 0);
  }
  // Kept because the window is set to the texture's size below and must be put back before the
  // patch itself is drawn.
  float window[4];
  CMini3D::getWindow(&window[0], &window[1], &window[2], &window[3]);
  const float width = static_cast<float>(gSpecialTextures.m_anWidth[0]);
  const float height = static_cast<float>(gSpecialTextures.m_anHeight[0]);
  CMini3D::endScene();
  CMini3D::beginRenderToTexture(0, 2);
  CMini3D::beginScene();
  CMini3D::setWindow(0.0f, 0.0f, width, height);
  CMini3D::selectWhiteTexture(0);
  // Opacity becomes the top byte: 0.25 gives 63, so colour 0x245240 becomes 0x3F245240. This needs
  // an opacity from 0 to 1 and a colour whose top byte is clear, or the two would mix.
  const uint32_t tint = (static_cast<uint32_t>(static_cast<int>(255.0f * r.m_fOpacity)) << 24) | r.m_nColor;
  CMini3D::blendFlag = 1;
  CMini3D::setDestBlend(0);
  drawWaterScreenQuad(width, height, tint);
  CMini3D::setDestBlend(1);
  drawWaterScreenQuad(width, height, 0xFF000000u);
  CMini3D::blendFlag = 0;
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  CMini3D::beginScene();
  CMini3D::setWindow(window[0], window[1], window[2], window[3]);
  if (info->poScene) info->poScene->m_oVisibility.setCameraToMini3D();
  CMini3D::selectRenderTexture(0, 0);
}

// Steps in whole blocks, which fits because grid sizes are multiples of 8: 16 columns by 24 rows
// make 6 calls per pass.
void drawWaterBlocks(SDisplayListCallbackInfo* info, const SWaterRenderRecord& r, int pass) {
  for (int row = 0; row < r.m_nRows; row += CWaterActorBase::kBlockCells)
    for (int column = 0; column < r.m_nColumns; column += CWaterActorBase::kBlockCells)
      drawWaterGridGen2(info, row, column, pass);
}

}  // namespace

// The caller gets a pointer to the shared static array of 384 indices and must neither change nor
// free it.
const unsigned short* CWaterActorBase::fullBlockIndices() {
  if (!waterBlockIndicesBuilt) buildWaterBlockIndices();
  return waterBlockIndices;
}

// Numbers are copied, but the heights, shadow, material and textures are only pointed to. They
// stay the actor's and must outlive the drawing of the list, which reads the heights as they are
// at that moment.
void CWaterActorBase::fillRenderRecord(SWaterRenderRecord* record) {
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->m_vecPosition = m_vecWorldPosition;
  record->m_oMatrix = m_orientationMatrix;
  record->m_nTextureFrame = m_nTextureFrame;
  record->m_pfHeights = m_pfHeights;
  record->m_vecSize = m_vecSize;
  record->m_fCellWidth = m_fCellWidth;
  record->m_fCellDepth = m_fCellDepth;
  record->m_nColumns = m_nColumns;
  record->m_nRows = m_nRows;
  record->m_fCalmH = m_fCalmH;
  record->m_fAmplitude = m_fInitRandDH;
  record->m_pfShadow = m_pfShadow;
  record->m_nColor = m_nColor;
  record->m_nRenderMode = m_nBasePassFlag;
  record->m_nIsReflective = m_nIsReflective;
  record->m_nCircleFlag = m_nCircleFlag;
  record->m_fOpacity = m_fOpacity;
  record->m_poMaterial = m_poMaterial;
  record->m_poReflectionMap = &m_oReflectionMap;
  record->m_poAnimationTextures = m_aoAnimationTextures;
}

// Queues the patch for drawing and marks it as seen. Returns null, without marking it, when the
// grids are not made, the list is shadow-only or the camera is too low.
CDisplayListNode* CWaterActorBase::addToDisplayList(CDisplayList& displayList) {
  if (!m_pfHeights || waterListIsShadowOnly(displayList)) return nullptr;
  const float cameraHeight = displayList.m_poView ? displayList.m_poView->m_vPosition.y : CMini3D::vy;
  // Seen from below, the patch is skipped unless the underneath flag is set. The wave amplitude is
  // the margin: at y = 10 with 0.5, a camera at 9.5 or lower gets no water.
  if (!m_nUnderneathFlag && cameraHeight <= m_vecWorldPosition.y - m_fInitRandDH) return nullptr;
  SWaterRenderRecord record;
  fillRenderRecord(&record);
  // The node has to be added between this call and instanceRestore, while the actor's placement is
  // in force.
  instance(displayList);
  CDisplayListNode* node = displayList.addNode(m_localBounds, waterActorRenderCallbackGen2, kWaterNodeFlags, this,
                                               static_cast<int>(sizeof(record)), &record);
  displayList.instanceRestore();
  setLastVisibleFrame(gFrameNumber);
  return node;
}

int CWaterActorBase::buildBlockVertices(const SWaterRenderRecord& r, int firstRow, int firstColumn, int pass,
                                        SVertex* out) {
  const float(*m)[4] = CMini3D::vptr->m_oViewMatrix.m;
  const float halfX = r.m_vecSize.x * 0.5f, halfZ = r.m_vecSize.z * 0.5f;
  const float up = 0.5f * (r.m_fCellWidth + r.m_fCellDepth);
  const int cols = r.m_nColumns, rows = r.m_nRows;
  // The far edge of the last block asks for a row or column the grid does not hold, so indices
  // wrap: with 16 columns, 16 reads column 0. Adding the size before the second remainder keeps
  // negative indices in range too.
  auto height = [&r, cols, rows](int i, int j) {
    const int wi = ((i % cols) + cols) % cols, wj = ((j % rows) + rows) % rows;
    return r.m_pfHeights[wj * cols + wi];
  };
  int n = 0;
  for (int j = firstRow; j <= firstRow + kBlockCells; ++j) {
    for (int i = firstColumn; i <= firstColumn + kBlockCells; ++i) {
      SVertex& v = out[n++];
      const float x = static_cast<float>(i) * r.m_fCellWidth - halfX;
      const float z = static_cast<float>(j) * r.m_fCellDepth - halfZ;
      v.m_vPosition = CVector(x, height(i, j) - r.m_fCalmH, z);
      // Edge vertices get a flat normal, since a neighbour there would be wrapped in from the
      // opposite side of the patch.
      if (i == 0 || i == cols || j == 0 || j == rows) {
        v.m_vNormal = CVector(0.0f, 1.0f, 0.0f);
      } else {
        // Differences use grid indices, not block ones, so adjoining blocks agree on their shared
        // edge and show no seam. The up part is the mean cell size, which keeps the length above
        // zero.
        CVector normal(height(i + 1, j) - height(i - 1, j), up, height(i, j + 1) - height(i, j - 1));
        v.m_vNormal = normal * (1.0f / normal.length());
      }
      const int wi = ((i % cols) + cols) % cols, wj = ((j % rows) + rows) % rows;
      // Shadow shortens the normal to dim the directional light, so it has to follow the
      // normalising. A factor of 1 changes nothing.
      v.m_vNormal = v.m_vNormal * r.m_pfShadow[wj * cols + wi];
      if (pass == CWaterActorBase::eRenderPassBase) {
        // Runs from 0 to 1 across the block, so the base texture repeats once per block.
        v.m_fU = static_cast<float>(i - firstColumn) * 0.125f;
        v.m_fV = static_cast<float>(j - firstRow) * 0.125f;
        continue;
      }
      // Projects the point with its height left out, so the waves do not shift the lookup. With px
      // = 2, py = 1 and d = 4, u is 0.75 and v is 0.375 for refraction or about 0.406 for
      // reflection.
      const float px = x * m[0][0] + z * m[2][0] + m[3][0];
      const float py = x * m[0][1] + z * m[2][1] + m[3][1];
      float d = x * m[0][2] + z * m[2][2] + m[3][2];
      // Keeps points at or behind the camera from dividing by zero or a negative depth.
      if (d < 1.0f) d = 1.0f;
      v.m_fU = 0.5f + 0.5f * px / d;
      v.m_fV = 0.5f - (pass == CWaterActorBase::eRenderPassRefraction ? 0.5f : 0.375f) * py / d;
    }
  }
  return n;
}

// The indices count from the block's own first vertex, and out must have room for a full block of
// 384.
int CWaterActorBase::buildBlockIndices(const SWaterRenderRecord& r, int firstRow, int firstColumn,
                                       unsigned short* out) {
  const unsigned short* full = fullBlockIndices();
  if (!r.m_nCircleFlag) {
    std::memcpy(out, full, sizeof(waterBlockIndices));
    return kBlockTriangles;
  }
  const float halfX = r.m_vecSize.x * 0.5f, halfZ = r.m_vecSize.z * 0.5f;
  int triangles = 0;
  for (int row = 0; row < kBlockCells; ++row) {
    for (int column = 0; column < kBlockCells; ++column) {
      // The cell's centre decides for both triangles, so the rim follows whole cells. On a 16 x 16
      // patch with cells of 2, the corner cell at (-7, -7) gives 1.53 and is dropped; the one at
      // (-3, -7) gives 0.91 and stays.
      const float x = (static_cast<float>(firstColumn + column) + 0.5f) * r.m_fCellWidth - halfX;
      const float z = (static_cast<float>(firstRow + row) + 0.5f) * r.m_fCellDepth - halfZ;
      const float ex = x / halfX, ez = z / halfZ;
      if (ex * ex + ez * ez > 1.0f) continue;
      std::memcpy(out + 3 * triangles, full + 6 * (row * kBlockCells + column), 6 * sizeof(unsigned short));
      triangles += 2;
    }
  }
  return triangles;
}

void drawWaterGridGen2(SDisplayListCallbackInfo* info, int firstRow, int firstColumn, int pass) {
  const SWaterRenderRecord& r = *static_cast<const SWaterRenderRecord*>(info->poNode->m_pUserData);
  const float halfX = r.m_vecSize.x * 0.5f, halfZ = r.m_vecSize.z * 0.5f;
  const CVector boxMin(static_cast<float>(firstColumn) * r.m_fCellWidth - halfX, -r.m_fAmplitude,
                       static_cast<float>(firstRow) * r.m_fCellDepth - halfZ);
  const CVector boxMax(static_cast<float>(firstColumn + CWaterActorBase::kBlockCells) * r.m_fCellWidth - halfX,
                       r.m_fAmplitude,
                       static_cast<float>(firstRow + CWaterActorBase::kBlockCells) * r.m_fCellDepth - halfZ);
  // Tested before any vertices are built, so a block out of view costs little.
  if (!CMini3D::setClippingWithFog(boxMin, boxMax)) return;
  SVertex vertices[CWaterActorBase::kBlockVertices];
  unsigned short indices[3 * CWaterActorBase::kBlockTriangles];
  const int count = CWaterActorBase::buildBlockVertices(r, firstRow, firstColumn, pass, vertices);
  const int triangles = CWaterActorBase::buildBlockIndices(r, firstRow, firstColumn, indices);
  // In an elliptical patch a corner block may lie wholly outside and have nothing to draw.
  if (triangles > 0) CMini3D::polyList(vertices, count, indices, triangles);
}

// Draws one queued patch, and nothing while a texture, cube map or shadow map is being rendered.
// The state saved here is put back at the end so that later nodes are not affected.
void waterActorRenderCallbackGen2(SDisplayListCallbackInfo* info) {
  if (CMini3D::renderToTextureFlag || CMini3D::inCubeMapRender || CMini3D::inShadowMapRender ||
      CMini3D::inShadowCubeRender)
    return;
  const SWaterRenderRecord& r = *static_cast<const SWaterRenderRecord*>(info->poNode->m_pUserData);
  float ca = 1.0f, cr = 1.0f, cg = 1.0f, cb = 1.0f;
  CMini3D::getARGB(&ca, &cr, &cg, &cb);
  const int savedPoly = CMini3D::polyFlag;
  const int savedBlend = CMini3D::blendFlag;
  const int savedDestBlend = CMini3D::destBlendFlag;
  const int savedCull = CMini3D::cullMode;
  const int savedLighting = CMini3D::useLighting;
  const EMultiTextureBlend savedMultiTexture = CMini3D::mtb;
  CMini3D::setDefaultMaterialStates();

  if (r.m_nRenderMode != 3) renderWaterRefractionImage(r, info);

  CVector sun(-0.5f, -1.0f, -0.5f);
  sun.normalize();
  CMini3D::setLightVector(sun, 0);
  CMini3D::setLightColor(0.5f, 0.5f, 0.5f, 0);
  // Clears the remaining lights so that only the fixed sun and ambient light shade the water.
  for (int n = 1; n < CMini3D::kMaxLights; ++n) {
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, n);
    CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), n);
  }
  CMini3D::setAmbientLight(0.5f, 0.5f, 0.5f);

  // Places the local block vertices in the world for all passes; instanceRestore below undoes it.
  CMini3D::setOriginAndInstance(r.m_vecPosition, r.m_oMatrix);
  CMini3D::setRGB(1.0f, 1.0f, 1.0f);
  CMini3D::setTextureClamp(3, 0);
  CMini3D::setCullMode(2);
  CMini3D::setAlphaRef(0);
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::setLightEnable(1);
  CMini3D::setDestBlend(0);
  CMini3D::setPolyType(0xC0);

  if (r.m_nRenderMode != 3 && gSpecialTextures.m_nCount > 0) {
    // The image already holds the tinted background, so this pass is drawn without blending.
    CMini3D::blendFlag = 0;
    gUsePlanarReflectionUVMapping = false;
    CMini3D::disableTextureStage(0);
    CMini3D::selectRenderTexture(0, kWaterProjectedStage);
    CMini3D::setTextureClamp(7, kWaterProjectedStage);
    drawWaterBlocks(info, r, CWaterActorBase::eRenderPassRefraction);
    CMini3D::disableTextureStage(kWaterProjectedStage);
  }

  bool bBasePass = true;
  if (r.m_nRenderMode == 1) {
    // Each image lasts two frame counts: frame 5 shows image 2. The remainder keeps the index
    // within the 16 images.
    CMini3D::texture(&r.m_poAnimationTextures[(r.m_nTextureFrame / 2) % CWaterActorBase::kAnimationFrames], 0);
    CMini3D::setOpacity(kWaterBaseOpacity);
  } else if ((r.m_nRenderMode == 2 || r.m_nRenderMode == 3) && r.m_poMaterial) {
    r.m_poMaterial->select();
    CMini3D::setOpacity(r.m_nRenderMode == 2 ? kWaterBaseOpacity : r.m_fOpacity);
  } else {
    // Modes 2 and 3 without a material also end up here and draw no base pass.
    bBasePass = false;
  }
  if (bBasePass) {
    CMini3D::blendFlag = 1;
    drawWaterBlocks(info, r, CWaterActorBase::eRenderPassBase);
  }

  if (r.m_nIsReflective) {
    CMini3D::setDestBlend(1);
    CMini3D::blendFlag = 1;
    // Set only around this pass and cleared after it, since the flag is global.
    gUsePlanarReflectionUVMapping = true;
    CMini3D::texture(r.m_poReflectionMap, kWaterProjectedStage);
    CMini3D::setTextureClamp(7, kWaterProjectedStage);
    CMini3D::selectBlackTexture(0);
    CMini3D::selectWhiteTexture(6);
    CMini3D::setOpacity(kWaterReflectionOpacity);
    drawWaterBlocks(info, r, CWaterActorBase::eRenderPassReflection);
    CMini3D::disableTextureStage(kWaterProjectedStage);
    gUsePlanarReflectionUVMapping = false;
  }

  CMini3D::instanceRestore();
  CMini3D::setARGB(ca, cr, cg, cb);
  CMini3D::setPolyType(savedPoly);
  CMini3D::blendFlag = savedBlend;
  CMini3D::setDestBlend(savedDestBlend);
  CMini3D::setCullMode(savedCull);
  CMini3D::setLightEnable(savedLighting);
  CMini3D::setMultiTextureBlend(savedMultiTexture);
}
