#include "platform/gx/GXPrimitives.h"

#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"

void renderQuad(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1,
                CTexture* texture) {
  OSLockMutex(&renderMutex);
  GXTevStageID stage = GX_TEVSTAGE0;
  if (texture != nullptr) {
    texture->load(GX_TEXMAP0, 0, GX_CLAMP, GX_CLAMP);
    lastTexture[GX_TEXMAP0] = texture;
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0, 0, GX_PTIDENTITY);
    GXSetNumTexGens(1);
    GXSetTevOrder(stage, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  } else {
    GXSetTevKColorSel(stage, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(stage, GX_TEV_KASEL_K0_A);
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    GXSetNumTexGens(0);
    GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  }
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetNumTevStages(1);

  GXSetProjection(screenSpaceOrthoProjectionMatrix, GX_ORTHOGRAPHIC);
  GXSetCurrentMtx(GX_PNMTX3);
  renderQuadVertices(x0, y0, x1, y1, z, s0, t0, s1, t1);
  GXSetCurrentMtx(GX_PNMTX0);
  if (desiredProjectionMode == 1) {
    GXSetProjection(orthoProjectionMatrix, GX_ORTHOGRAPHIC);
  } else {
    GXSetProjection(perspectiveProjectionMatrix, GX_PERSPECTIVE);
  }
  // TEV stage 0, the generators and map 0 are no longer what setRenderStates sent.
  forgetTevProgram();
  CMini3D::stats[0] += 2;
  CMini3D::stats[1] += 4;
  OSUnlockMutex(&renderMutex);
}

void renderQuadVertices(float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1) {
  const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  for (const float* c : corners) {
    GXPosition3f32(c[0], c[1], z);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(c[2], c[3]);
  }
  GXEnd();
  GXFlush();
}
