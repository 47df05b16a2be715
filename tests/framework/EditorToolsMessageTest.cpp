// The message screen over a recording back end: it draws with the editor font until Enter
// or Escape, and a headless run, one without a render device or one without the debug
// keyboard never waits on it.
#include "framework/EditorTools.h"

#include "platform/input/Key.h"
#include "platform/input/MenuControls.h"
#include "render/BitFont.h"
#include "tests/render/AsciiTestFont.h"
#include "tests/render/RecordingDeviceFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int s_nMessageFramesToKey = 0;
int s_nMessageKey = 0;
int s_nMessageFrames = 0;

// Counts the frames and presses the key when the count runs out.
void pressMessageKeyOnToggle() {
  ++s_nMessageFrames;
  if (--s_nMessageFramesToKey == 0) keyset[s_nMessageKey] = 1;
}

class CEditorToolsMessageTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    loadAsciiTestFont(m_oFont, "editor.fnt");
    m_poSavedFont = gEdFont;
    gEdFont = &m_oFont;
    m_bSavedNonInteractive = gNonInteractiveMode;
    gNonInteractiveMode = false;
    m_nSavedAllow = gAllowEditorMouseAndKeyboardInput;
    gAllowEditorMouseAndKeyboardInput = 1;
    CMini3D::toggleCallback = pressMessageKeyOnToggle;
    s_nMessageFrames = 0;
  }
  void TearDown() override {
    CMini3D::toggleCallback = nullptr;
    gAllowEditorMouseAndKeyboardInput = m_nSavedAllow;
    gNonInteractiveMode = m_bSavedNonInteractive;
    gEdFont = m_poSavedFont;
    clearInput();
    m_oFont.kill();
    CRecordingDeviceFixture::TearDown();
  }
  static int callCount(const char* name) {
    int n = 0;
    for (const SBackEndCall& call : CRecordingBackEnd::calls()) n += call.szName == name;
    return n;
  }
  CBitFont m_oFont;
  CBitFont* m_poSavedFont = nullptr;
  bool m_bSavedNonInteractive = false;
  uint8_t m_nSavedAllow = 0;
};

TEST_F(CEditorToolsMessageTest, TheScreenDrawsEachFrameUntilEnterOrEscape) {
  const struct {
    int key;
    int frames;
  } cases[] = {{28, 3}, {1, 1}};
  for (const auto& c : cases) {
    s_nMessageKey = c.key;
    s_nMessageFramesToKey = c.frames;
    s_nMessageFrames = 0;
    keyset[c.key] = 1;  // a press from before the screen does not dismiss it
    setMenuControlMode(0);
    CRecordingBackEnd::calls().clear();
    gEd.messageUI("Error", "the disc could not be read", 0xFFFF0000);
    EXPECT_EQ(s_nMessageFrames, c.frames) << c.key;
    EXPECT_EQ(callCount("beginScene"), c.frames) << c.key;
    EXPECT_EQ(callCount("endScene"), 1 + c.frames) << c.key;  // the game's scene is ended first
    EXPECT_EQ(callCount("toggle"), c.frames) << c.key;
    // Each frame's title and text reach the back end as one batch of quads.
    int textQuads = 0;
    for (const SBackEndCall& call : CRecordingBackEnd::calls())
      if (call.szName == "polyListD3DTL" || call.szName == "quadList") textQuads += 1;
    EXPECT_GE(textQuads, c.frames) << c.key;
    EXPECT_EQ(m_oFont.getWaitingVertices(), 0) << c.key;
    EXPECT_EQ(getMenuControlMode(), 0) << c.key;
    EXPECT_EQ(keyset[c.key], 0) << c.key;
  }
}

TEST_F(CEditorToolsMessageTest, AHeadlessRunOrOneWithoutADeviceNeverWaits) {
  // The key never comes: a screen that waited would not return.
  s_nMessageFramesToKey = -1;
  gNonInteractiveMode = true;
  gEd.warning("disk %d of %d", 1, 2);
  EXPECT_STREQ(gEd.szGetLastError(), "disk 1 of 2");
  gNonInteractiveMode = false;
  float* const buffer = CMini3D::tempVertexBuffer;
  CMini3D::tempVertexBuffer = nullptr;  // no render device
  gEd.error("no device");
  CMini3D::tempVertexBuffer = buffer;
  gAllowEditorMouseAndKeyboardInput = 0;  // no key could dismiss it
  gEd.error("no keyboard");
  EXPECT_EQ(s_nMessageFrames, 0);
  EXPECT_EQ(callCount("beginScene"), 0);
}

}  // namespace
