// The graphics back end brought up once per process as the game brings it up (the device
// reached through its entry table, the texture slots, the manual clock, a processor
// without latency), for the targets that draw what they load. A draw the processor
// refuses stays the fatal error it is in the game: a loaded model or set that cannot be
// drawn is what these targets hunt.
#pragma once

#include "core/String.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OSHost.h"

inline void bringGXDrawingUp() {
  static bool s_bUp = false;
  if (s_bUp) return;
  s_bUp = true;
  OSHostUseManualClock(0);
  GXHostSetLatency(0);
  CMini3D::init();
  if (slotList == nullptr) initTexture(64);
  DynamicString error;
  loadDLL(error);
  APImode = 1;
  APIDLLinit();
}

// Drawing starts from the identity, with no view waiting to replace it.
inline void resetGXDrawingTransform() {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) posMatrix[0][r][c] = nrmMatrix[0][r][c] = r == c ? 1.0f : 0.0f;
  CMini3D::newMatrixFlag = 0;
  GXHostResetRecords();
}
