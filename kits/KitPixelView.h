// The view both drawing kits set up on the graphics processor before they draw: the whole
// configured frame buffer as viewport and scissor, an orthographic projection in its
// pixels (x to the right, y down) and the identity as position matrix 0, made current.
#pragma once

#include "sdk/gx/GX.h"

#include <cstring>

inline void kitSetPixelView(const GXRenderModeObj& mode) {
  const float width = mode.fbWidth, height = mode.efbHeight;
  GXSetViewport(0.0f, 0.0f, width, height, 0.0f, 1.0f);
  GXSetScissor(0, 0, mode.fbWidth, mode.efbHeight);
  Mtx44 projection;
  std::memset(projection, 0, sizeof projection);
  projection[0][0] = 2.0f / width;
  projection[0][3] = -1.0f;
  projection[1][1] = -2.0f / height;
  projection[1][3] = 1.0f;
  projection[2][2] = -1.0f;
  projection[2][3] = -1.0f;
  projection[3][3] = 1.0f;
  GXSetProjection(projection, GX_ORTHOGRAPHIC);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}
