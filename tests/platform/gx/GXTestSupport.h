// A fixture for the graphics back end's tests: the back end is brought up once per test
// process on the manual clock; every test starts with fresh records, the clock where the
// last test left it, a processor without latency, an identity view and every state to be
// sent again.
#pragma once

#include "core/String.h"
#include "framework/GameBase.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/GXTevProgram.h"
#include "platform/gx/Texture.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"
#include "tests/KeepRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The device's table filled as the game fills it.
inline void loadBackEndTable() {
  DynamicString error;
  loadDLL(error);
}

const int kGXTestTextureSlots = 768;

inline void failOnGXError(const char* message) { ADD_FAILURE() << "GX error: " << message; }

class CGXBackEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static OSTime s_nTime = 0;
    OSHostUseManualClock(s_nTime);
    GXHostSetErrorHook(failOnGXError);
    GXHostSetLatency(0);
    // The back end reaches the device, and the device reaches the back end only through
    // its entry table, as in the game.
    CMini3D::init();
    if (slotList == nullptr) initTexture(kGXTestTextureSlots);
    loadBackEndTable();
    APImode = 1;
    static bool s_bInitialised = false;
    if (!s_bInitialised) {
      APIDLLinit();
      s_bInitialised = true;
    }
    m_bLockTo30Hz = gLockTo30Hz;
    gLockTo30Hz = false;
    enableVSync = 1;
    forceStateChanges = true;
    multiTextureBlendMode = 0;
    enableLighting = true;
    forceZBufferOff = false;
    omniRadius = 0.0f;
    setQuickClear(false);
    for (CVector& light : CMini3D::iLightDir) light = CVector(0, 0, 0);
    // Position matrix 0 as the identity, and no device view waiting to replace it.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) posMatrix[0][r][c] = nrmMatrix[0][r][c] = r == c ? 1.0f : 0.0f;
    CMini3D::newMatrixFlag = 0;
    CMini3D::boneCacheID = 0;
    GXHostResetRecords();
    s_pnTime = &s_nTime;
  }

  void TearDown() override {
    // Let the processor finish whatever a slow test left queued.
    GXHostSetLatency(0);
    OSSleepTicks(OS_TIMER_CLOCK);
    APIDLLfinishDMA();
    resetTextureStages();
    *s_pnTime = OSGetTime();
    gLockTo30Hz = m_bLockTo30Hz;
    GXHostSetErrorHook(nullptr);
    OSHostSetClock(nullptr);
  }


 public:
  // The calls recorded since the records were reset.
  static std::vector<SGXCallRecord> calls() { return GXHostCurrentFrame().oCalls; }
  static int count(EGXCall call) { return GXHostCurrentFrame().count(call); }

  // A record with image memory of its own, ready to bind.
  struct STestTexture {
    alignas(64) uint8_t aImage[64];
    CTexture oTexture;
    STestTexture(int width, int height) {
      memset(&oTexture, 0, sizeof oTexture);
      oTexture.m_poImage = aImage;
      oTexture.m_nWidth = static_cast<uint16_t>(width);
      oTexture.m_nHeight = static_cast<uint16_t>(height);
      oTexture.m_nType = 17;
      oTexture.m_nDataSize = 64;
    }
    ~STestTexture() { oTexture.freeObjects(); }
  };

 private:
  static inline OSTime* s_pnTime = nullptr;
  bool m_bLockTo30Hz = true;
};

// The back end drawing pictures: each test starts on a presented frame whose copy cleared
// what earlier tests left, with the quick clear on in black over the whole screen; the
// quick clear, its colour and the drawing switch are given back afterwards.
class CGXDrawingTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    GXHostSetDrawing(true);
    m_bQuickClear = getQuickClear();
    m_oFogColour = fogColor;
    // What earlier tests may have changed: the quick clear's colour and the viewport.
    fogColor = GXColor{0, 0, 0, 255};
    APIDLLsetViewport(0, 0, PIXX, PIXY);
    setQuickClear(true);
    // A presented frame first: its copy clears what earlier tests left.
    APIDLLtoggle();
  }
  void TearDown() override {
    setQuickClear(m_bQuickClear);
    fogColor = m_oFogColour;
    GXHostSetDrawing(false);
    CGXBackEndTest::TearDown();
  }

 private:
  bool m_bQuickClear = false;
  GXColor m_oFogColour = {};
};
