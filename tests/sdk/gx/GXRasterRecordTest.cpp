// Recordings of the rasteriser: a scene recorded and replayed draws the same frame, and a
// recording that is cut short or holds what the stand-in never writes is refused whole.
#include "sdk/gx/GXRasterRecord.h"
#include "tests/sdk/gx/GXRasterFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

alignas(32) uint8_t s_recordedTexture[32 * 32 * 4];
alignas(32) uint8_t s_recordedPalette[32];
alignas(32) uint8_t s_recordedCopy[32 * 32 * 4];

std::vector<uint8_t> recordingBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putLittle32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A texture record of a 4 by 4 RGBA8 texture (64 bytes) that claims the given bytes.
std::vector<uint8_t> textureClaiming(uint32_t bytes) {
  std::vector<uint8_t> record = {6, 0};  // the record, map 0
  putLittle32(record, 4);
  putLittle32(record, 4);
  putLittle32(record, GX_TF_RGBA8);
  for (int field = 0; field < 6; ++field) putLittle32(record, 0);  // wraps, mipmap, palette, filters
  for (int lod = 0; lod < 3; ++lod) putLittle32(record, 0);
  for (int half = 0; half < 2; ++half) putLittle32(record, 0);  // where the game's memory was
  putLittle32(record, bytes);
  record.resize(record.size() + bytes, 0);
  return record;
}

class GXRasterRecordTest : public GXRasterTest {
 protected:
  void SetUp() override {
    GXRasterTest::SetUp();
    char path[] = "/tmp/gx-recording-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    close(file);
    m_szPath = path;
  }
  void TearDown() override {
    std::string error;
    GXHostRecordRaster(nullptr, error);
    unlink(m_szPath.c_str());
    GXRasterTest::TearDown();
  }

  // Everything a recording keeps: state, a light, fog, a palette texture with mip levels,
  // a texture copy sampled afterwards, several primitives and a display copy.
  static void drawScene() {
    for (int i = 0; i < 16; ++i) {
      uint16_t v = static_cast<uint16_t>(0x8000 | (i * 2) << 10 | (31 - i * 2) << 5 | i);
      s_recordedPalette[2 * i] = static_cast<uint8_t>(v >> 8);
      s_recordedPalette[2 * i + 1] = static_cast<uint8_t>(v);
    }
    for (size_t i = 0; i < sizeof s_recordedTexture; ++i) s_recordedTexture[i] = static_cast<uint8_t>(i * 37 + i / 64);
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, s_recordedPalette, GX_TL_RGB5A3, 16);
    GXLoadTlut(&tlut, 2);
    GXTexObj obj;
    GXInitTexObjCI(&obj, s_recordedTexture, 32, 32, GX_TF_C4, GX_REPEAT, GX_MIRROR, 1, 2);
    GXInitTexObjLOD(&obj, GX_LIN_MIP_LIN, GX_LINEAR, 0, 5, 0, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetFog(GX_FOG_LIN, 0.2f, 0.9f, 0.0f, 1.0f, GXColor{90, 100, 140, 255});
    GXSetZMode(1, GX_LEQUAL, 1);
    textureTimesColour();
    draw(GX_TRIANGLES, {{2, 2, 0.1f, 0xFFFFFFFF, 0, 0}, {60, 6, 0.9f, 0xFF8040FF, 5, 0}, {8, 44, 0.5f, 0x40FF80FF, 0, 3}});
    GXSetTexCopySrc(0, 0, 32, 32);
    GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
    GXCopyTex(s_recordedCopy, 0);
    GXTexObj copied;
    GXInitTexObj(&copied, s_recordedCopy, 32, 32, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&copied, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&copied, GX_TEXMAP0);
    GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    rect(30, 20, 62, 46, 0.3f, 0xFFFFFFA0, 1, 0, 0, 1);
    GXSetLineWidth(12, 0);
    draw(GX_LINES, {{4, 40, 0.2f, 0xFF00FFFF, 0, 0}, {50, 30, 0.2f, 0x00FFFFFF, 1, 1}});
  }

  std::string m_szPath;
};

TEST_F(GXRasterRecordTest, AReplayDrawsTheFrameItRecorded) {
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster(m_szPath.c_str(), error)) << error;
  drawScene();
  const SGXPicture drawn = show();
  ASSERT_TRUE(GXHostRecordRaster(nullptr, error));

  CGXRasterRecording recording;
  ASSERT_TRUE(recording.load(m_szPath.c_str(), error)) << error;
  EXPECT_EQ(recording.displayCopies(), 1);
  EXPECT_EQ(recording.draws(), 3);
  EXPECT_EQ(recording.vertices(), 3 + 4 + 2);
  // From a processor set back to its defaults and a buffer of another colour.
  GXInit(s_rasterFifo, sizeof s_rasterFifo);
  memset(s_recordedCopy, 0, sizeof s_recordedCopy);
  setUpSceneState();
  GXSetCopyClear(GXColor{200, 0, 0, 0}, 0);
  show();
  GXSetCopyClear(GXColor{40, 40, 40, 255}, 0xFFFFFF);
  show();
  recording.replay();
  const SGXPicture& replayed = GXHostLastPicture();
  EXPECT_EQ(replayed.nWidth, drawn.nWidth);
  EXPECT_TRUE(replayed.oRgb == drawn.oRgb);
}

// A display list's triangles that send a vertex again draw it from its first sent, but the
// recording keeps every vertex as sent: the replay draws the same.
TEST_F(GXRasterRecordTest, AReplayOfADisplayListDrawsTheVerticesItSentAgain) {
  const struct {
    float x, y;
    uint32_t rgba;
  } corners[4] = {{6, 4, 0xFF2010FF}, {58, 8, 0x20FF10FF}, {52, 42, 0x1020FFFF}, {4, 38, 0xF0F0F0FF}};
  // Two triangles of the four corners, the first and third sent twice: position, colour and
  // texture coordinate (all direct), each big-endian.
  alignas(32) uint8_t list[160] = {GX_TRIANGLES | GX_VTXFMT0, 0, 6};
  uint8_t* at = list + 3;
  auto put32 = [&at](uint32_t v) {
    for (int i = 3; i >= 0; --i) *at++ = static_cast<uint8_t>(v >> (8 * i));
  };
  auto putFloat = [&put32](float f) {
    uint32_t v;
    memcpy(&v, &f, sizeof v);
    put32(v);
  };
  for (int corner : {0, 1, 2, 0, 2, 3}) {
    putFloat(corners[corner].x);
    putFloat(corners[corner].y);
    putFloat(0.5f);
    put32(corners[corner].rgba);
    putFloat(0);
    putFloat(0);
  }
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster(m_szPath.c_str(), error)) << error;
  GXCallDisplayList(list, sizeof list);
  const SGXPicture drawn = show();
  ASSERT_TRUE(GXHostRecordRaster(nullptr, error));

  CGXRasterRecording recording;
  ASSERT_TRUE(recording.load(m_szPath.c_str(), error)) << error;
  EXPECT_EQ(recording.vertices(), 6);
  // Other vertices drawn between, then the replay over a cleared buffer.
  rect(0, 0, 64, 48, 0.5f, 0x000000FF);
  show();
  recording.replay();
  const SGXPicture& replayed = GXHostLastPicture();
  EXPECT_EQ(pixel(drawn, 20, 30), pixel(replayed, 20, 30)) << "in the second triangle";
  EXPECT_TRUE(replayed.oRgb == drawn.oRgb);
}

// The replay samples each load of a texture as its bytes were then: one memory loaded three
// times, written between the loads, draws three bands of its intensities.
TEST_F(GXRasterRecordTest, AReplaySamplesEachLoadOfATextureAsItsBytesWereThen) {
  alignas(32) static uint8_t intensities[32 * 32];
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster(m_szPath.c_str(), error)) << error;
  setUpScene();
  const uint8_t loads[3] = {0x20, 0xC0, 0x20};
  for (int i = 0; i < 3; ++i) {
    memset(intensities, loads[i], sizeof intensities);
    sampleNearest(intensities, 32, 32, GX_TF_I8);
    rect(20.0f * i, 0, 20.0f * i + 20, 48, 0.5f, 0xFFFFFFFF);
  }
  const SGXPicture drawn = show();
  ASSERT_TRUE(GXHostRecordRaster(nullptr, error));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(drawn, 20 * i + 10, 24), loads[i] * 0x010101u) << i;

  CGXRasterRecording recording;
  ASSERT_TRUE(recording.load(m_szPath.c_str(), error)) << error;
  GXInit(s_rasterFifo, sizeof s_rasterFifo);
  memset(intensities, 0xFF, sizeof intensities);
  setUpSceneState();
  show();
  recording.replay();
  EXPECT_TRUE(GXHostLastPicture().oRgb == drawn.oRgb);
}

// Two copies of the frame buffer into two memories, each sampled once both are made: the
// replay samples each from the memory its copy wrote.
TEST_F(GXRasterRecordTest, AReplaySamplesEachCopyFromTheMemoryItWrote) {
  alignas(32) static uint8_t red[32 * 32 * 4];
  alignas(32) static uint8_t blue[32 * 32 * 4];
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster(m_szPath.c_str(), error)) << error;
  setUpScene();
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
  rect(0, 0, 32, 32, 0.5f, 0xFF0000FF);
  GXCopyTex(red, 0);
  rect(0, 0, 32, 32, 0.5f, 0x0000FFFF);
  GXCopyTex(blue, 0);
  rect(0, 0, 64, 48, 0.5f, 0x404040FF);
  sampleNearest(red, 32, 32, GX_TF_RGBA8);
  rect(0, 16, 32, 48, 0.5f, 0xFFFFFFFF);
  sampleNearest(blue, 32, 32, GX_TF_RGBA8);
  rect(32, 16, 64, 48, 0.5f, 0xFFFFFFFF);
  const SGXPicture drawn = show();
  ASSERT_TRUE(GXHostRecordRaster(nullptr, error));
  EXPECT_EQ(pixel(drawn, 16, 32), 0xFF0000u);
  EXPECT_EQ(pixel(drawn, 48, 32), 0x0000FFu);

  CGXRasterRecording recording;
  ASSERT_TRUE(recording.load(m_szPath.c_str(), error)) << error;
  GXInit(s_rasterFifo, sizeof s_rasterFifo);
  setUpSceneState();
  show();
  recording.replay();
  EXPECT_TRUE(GXHostLastPicture().oRgb == drawn.oRgb);
}

// A recording the host cannot take (a full disc) ends the run at the next frame with the
// file and the reason, and stopping it says so too: a recording is never cut short in
// silence.
TEST_F(GXRasterRecordTest, ARecordingTheHostCannotTakeEndsTheRun) {
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster("/dev/full", error)) << error;
  drawScene();
  EXPECT_EXIT(show(), testing::ExitedWithCode(2),
              "host option --gx-record=/dev/full: needs a file that can be written: its records could not be "
              "written: No space left on device");
  EXPECT_FALSE(GXHostRecordRaster(nullptr, error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}

TEST_F(GXRasterRecordTest, NoTextureOfAReplayedRecordingOutlivesIt) {
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster(m_szPath.c_str(), error)) << error;
  drawScene();
  show();
  ASSERT_TRUE(GXHostRecordRaster(nullptr, error));
  CGXRasterRecording* recording = new CGXRasterRecording;
  ASSERT_TRUE(recording->load(m_szPath.c_str(), error)) << error;
  recording->replay();
  delete recording;
  // Map 0 held the recording's copy of a texture: now it is unloaded, and reads as white
  // (white times 0x40 is 0x3F).
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXSetZMode(0, GX_ALWAYS, 0);
  rect(0, 0, 64, 48, 0.5f, 0x8040C0FF);
  EXPECT_EQ(pixel(show(), 20, 20), 0x803FC0u);
}

TEST_F(GXRasterRecordTest, AnythingButAWholeRecordingIsRefused) {
  std::string error;
  ASSERT_TRUE(GXHostRecordRaster(m_szPath.c_str(), error)) << error;
  drawScene();
  show();
  ASSERT_TRUE(GXHostRecordRaster(nullptr, error));
  const std::vector<uint8_t> whole = recordingBytes(m_szPath);
  ASSERT_GT(whole.size(), 100u);
  CGXRasterRecording recording;
  ASSERT_TRUE(recording.parse(whole.data(), whole.size(), error)) << error;
  // Cut short anywhere inside a record (the cuts between records leave whole recordings).
  int refused = 0;
  for (size_t size = 0; size < whole.size(); size += 7) {
    if (!recording.parse(whole.data(), size, error)) {
      ++refused;
      EXPECT_TRUE(error.find("cut short") != std::string::npos || size < 8) << error;
      EXPECT_EQ(recording.draws(), 0);
    }
  }
  EXPECT_GT(refused, 0);
  struct SBadCase {
    const char* szName;
    std::vector<uint8_t> oTail;  // after the header
    const char* szError;
  };
  const SBadCase cases[] = {
      {"unknown record", {200}, "record 200"},
      // A TEV stage past the sixteenth.
      {"stage out of range", {1, kGXCallSetTevColorIn, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "record 1"},
      // The current matrix past the tenth.
      {"matrix out of range", {1, kGXCallSetCurrentMtx, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "record 1"},
      {"texture bytes", textureClaiming(32), "record 6"},
      // A draw of more vertices than a draw can have (and than an int can count).
      {"vertex count", {9, GX_TRIANGLES, 0xFF, 0xFF, 0xFF, 0x7F}, "record 9"},
  };
  for (const SBadCase& c : cases) {
    SCOPED_TRACE(c.szName);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + 8);
    bytes.insert(bytes.end(), c.oTail.begin(), c.oTail.end());
    EXPECT_FALSE(recording.parse(bytes.data(), bytes.size(), error));
    EXPECT_NE(error.find(c.szError), std::string::npos) << error;
  }
  std::vector<uint8_t> otherVersion = whole;
  otherVersion[4] = 1;
  EXPECT_FALSE(recording.parse(otherVersion.data(), otherVersion.size(), error));
  EXPECT_FALSE(recording.load("/nonexistent/recording", error));
}

}  // namespace
