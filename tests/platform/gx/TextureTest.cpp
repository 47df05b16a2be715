/*
 * Checks the life of a texture record, from allocation through upload, registering or an optimized
 * payload to the bind that setRenderStates sends to the processor. Tests pass a format to the
 * allocator, get a handle into textureList and read the record there. Selecting only notes the
 * record in desiredTexture; the load is recorded at the next setRenderStates. Input that the back
 * end treats as fatal runs in child processes, as death tests.
 */
#include "GXTestSupport.h"

#include "io/AsyncLoadManager.h"
#include "io/MemoryStream.h"
#include "render/APITexture.h"

namespace {

class CTextureTest : public CGXBackEndTest {
 protected:
  // Empties the table while the back end is still up; a handle left over would keep the next
  // test's first allocation from returning 1.
  void TearDown() override {
    APIDLLresetTextureCache();
    CGXBackEndTest::TearDown();
  }
};

// One format to allocate and what its record should hold. The mip counts leave out the full-size
// level, so 3 means four levels in all.
struct SSizeCase {
  int nType, nWidth, nHeight, nMips;
  int nDataSize, nPaletteSize, nMipCount;
};

TEST_F(CTextureTest, DataSizeCoversEveryMipLevelInWholeTiles) {
  // Some rows worked out: type 19 at 16 x 16 with one extra level takes 256 + 64 = 320 bytes; type
  // 53 takes 16 x 16 x 4 x 6 = 6144; type 17 at 8 x 2 uses 4 x 4 tiles of 64 bytes, two for the
  // full level and one for each of the three smaller, so 128 + 64 + 64 + 64 = 320.
  const SSizeCase cases[] = {
      {17, 512, 256, 3, 696320, 0, 3},  // 512 x 256 x 4 x (1 + 1/4 + 1/16 + 1/64)
      {18, 64, 64, 0, 4096, 512, 0},   {19, 16, 16, 1, 320, 512, 1}, {42, 8, 8, 0, 32, 32, 0},
      {53, 16, 16, 5, 6144, 0, 0},     {56, 32, 32, 1, 1280, 0, 1},  {59, 8, 8, 0, 128, 0, 0},
      // Each level takes whole tiles of at least 32 bytes, however few texels it has: no
      // accepted texture is empty, not even a single texel of a 4-bit type.
      {11, 4, 4, 2, 96, 0, 2},         {11, 1, 1, 0, 32, 0, 0},      {42, 1, 1, 0, 32, 32, 0},
      {42, 2, 1, 1, 64, 32, 1},        {18, 1, 1, 0, 32, 512, 0},    {56, 1, 2, 0, 32, 0, 0},
      {59, 1, 1, 0, 32, 0, 0},
      // A side halved below one texel counts as one, as the processor samples it.
      {17, 8, 2, 3, 320, 0, 3},
      // Indexed types expand to 32-bit tiles: a 1 by 1 texture still takes a 4 by 4 tile.
      {2, 1, 1, 0, 64, 0, 0},          {8, 8, 8, 1, 320, 0, 1},      {1, 8, 2, 0, 128, 0, 0},
  };
  for (const SSizeCase& c : cases) {
    SCOPED_TRACE(c.nType);
    SAPITextureFormat format{c.nType, c.nWidth, c.nHeight, 0, c.nMips, 0.0f, 0};
    int handle = APIDLLallocateTexture(&format, 0);
    // Stops the test before a failed handle is used as an index.
    ASSERT_GE(handle, 1);
    const CTexture& texture = textureList[handle];
    EXPECT_EQ(texture.m_nDataSize, c.nDataSize);
    EXPECT_EQ(texture.m_nPaletteSize, c.nPaletteSize);
    // The type 53 row asks for five extra levels but keeps none, so its size covers the full-size
    // level alone.
    EXPECT_EQ(texture.m_nMipCount, c.nMips == 5 && c.nType == 53 ? 0 : c.nMipCount);
    EXPECT_NE(texture.m_poImage, nullptr);
    EXPECT_EQ(texture.m_poPalette != nullptr, c.nPaletteSize > 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(texture.m_poImage) % 64, 0u);
    EXPECT_EQ(APIDLLfreeTexture(handle), 1);
    // A freed slot shows a data size of 0, whereas a record that is allocated but has no memory
    // keeps its size, as the registering test shows.
    EXPECT_EQ(textureList[handle].m_nDataSize, 0);
  }
}

TEST_F(CTextureTest, HandlesStartAtOneAndAreReusedAfterAFree) {
  SAPITextureFormat format{17, 8, 8, 0, 0, 0.0f, 0};
  int first = APIDLLallocateTexture(&format, 0);
  int second = APIDLLallocateTexture(&format, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  APIDLLfreeTexture(first);
  // The freed handle 1 comes back although slot 3 has not been used yet.
  EXPECT_EQ(APIDLLallocateTexture(&format, 0), 1);
  // The fixture asks for 768 slots, so 768 is the first handle past the table.
  EXPECT_EQ(APIDLLfreeTexture(768), 0);
  EXPECT_EQ(APIDLLfreeTexture(-1), 0);
}

TEST_F(CTextureTest, RegisteringPointsTheRecordAtCallerMemory) {
  // A palette of 512 bytes followed by 8 x 8 texels of one byte. The fill pattern shows at both
  // ends that registering and unregistering leave the caller's bytes alone.
  alignas(64) static uint8_t memory[512 + 64];
  memset(memory, 0x5A, sizeof memory);
  SAPITextureFormat format{18, 8, 8, 0, 0, 0.0f, 0};
  // The second argument, 1, allocates the record without memory, so its image pointer stays null
  // until registering.
  int handle = APIDLLallocateTexture(&format, 1);
  EXPECT_EQ(textureList[handle].m_poImage, nullptr);
  EXPECT_EQ(APIDLLregisterTexture(handle, memory), 1);
  EXPECT_EQ(textureList[handle].m_poPalette, memory);
  EXPECT_EQ(textureList[handle].m_poImage, memory + 512);
  EXPECT_EQ(textureList[handle].m_bOwnsMemory, 0);
  EXPECT_EQ(APIDLLunregisterTexture(handle), 0);
  EXPECT_EQ(textureList[handle].m_poImage, nullptr);
  EXPECT_NE(textureList[handle].m_nDataSize, 0);  // still allocated
  EXPECT_EQ(memory[0], 0x5A);
  EXPECT_EQ(memory[sizeof memory - 1], 0x5A);
}

TEST_F(CTextureTest, SelectingRefusesStagesWithoutAMapAndBadHandles) {
  SAPITextureFormat format{17, 8, 8, 0, 0, 0.0f, 0};
  int handle = APIDLLallocateTexture(&format, 0);
  struct SCase {
    int nHandle, nStage, nResult;
  };
  const SCase cases[] = {{handle, 0, 1}, {handle, 2, 0}, {handle, 40, 0}, {handle, -1, 0}, {768, 0, 0}};
  for (const SCase& c : cases) {
    // Cleared in each round, since the accepted first row leaves a pointer in stage 0 that would
    // fail the null checks of the refused rows.
    desiredTexture[0] = nullptr;
    desiredTexture[2] = nullptr;
    EXPECT_EQ(APIDLLselectTexture(c.nHandle, c.nStage), c.nResult) << c.nHandle << " " << c.nStage;
    if (c.nResult == 1) {
      EXPECT_EQ(desiredTexture[c.nStage], &textureList[handle]);
    } else {
      EXPECT_EQ(desiredTexture[0], nullptr);
      EXPECT_EQ(desiredTexture[2], nullptr);
    }
  }
}

TEST_F(CTextureTest, AnUploadedTextureIsBoundAgainOnTheNextDraw) {
  SAPITextureFormat format{17, 8, 8, 0, 0, 0.0f, 0};
  int handle = APIDLLallocateTexture(&format, 0);
  alignas(64) static uint8_t texels[256];
  memset(texels, 7, sizeof texels);
  SAPITexture upload{format, texels, nullptr, nullptr};
  APIDLLuploadTexture(handle, &upload);
  EXPECT_EQ(static_cast<uint8_t*>(textureList[handle].m_poImage)[255], 7);
  APIDLLselectTexture(handle, 0);
  // This call binds the texture; the same call after the reset loads nothing, because the stage
  // already holds it. Only the second upload makes another load necessary.
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  GXHostResetRecords();
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  EXPECT_EQ(count(kGXCallLoadTexObj), 0);
  APIDLLuploadTexture(handle, &upload);
  APIDLLselectTexture(handle, 0);
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  EXPECT_EQ(count(kGXCallLoadTexObj), 1);
}

TEST_F(CTextureTest, ACubeMapIsNeverUploaded) {
  SAPITextureFormat format{53, 8, 8, 0, 3, 0.0f, 0};
  int handle = APIDLLallocateTexture(&format, 0);
  // Six faces of 8 x 8 texels at 4 bytes. The source is filled with 9 and the image with 0, so a
  // copy would show in the first byte.
  static uint8_t source[8 * 8 * 24];
  memset(source, 9, sizeof source);
  memset(textureList[handle].m_poImage, 0, textureList[handle].m_nDataSize);
  SAPITexture upload{format, source, nullptr, nullptr};
  APIDLLuploadTexture(handle, &upload);
  EXPECT_EQ(static_cast<uint8_t*>(textureList[handle].m_poImage)[0], 0);
}

TEST_F(CTextureTest, AnOptimizedPayloadIsReadWholeIntoTheRecord) {
  SAPITextureFormat format{18, 8, 8, 0, 0, 0.0f, 0};
  int handle = APIDLLallocateTexture(&format, 0);
  std::vector<uint8_t> payload(512 + 64);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  CInStreamMemory stream(payload.data(), static_cast<int>(payload.size()));
  SAPITexture texture{format, nullptr, nullptr, nullptr};
  // The payload holds the 512 palette bytes first and the image directly behind them, with no
  // header.
  loadOptimizedTextureGC(handle, &texture, stream, 18);
  EXPECT_EQ(memcmp(textureList[handle].m_poPalette, payload.data(), 512), 0);
  EXPECT_EQ(memcmp(textureList[handle].m_poImage, payload.data() + 512, 64), 0);
}

TEST_F(CTextureTest, AnOptimizedPayloadLoadsInTwoPhasesThroughARequest) {
  SAPITextureFormat format{42, 16, 8, 0, 0, 0.0f, 0};
  int handle = APIDLLallocateTexture(&format, 0);
  SAPITexture texture{format, nullptr, nullptr, nullptr};
  // The request starts zeroed. The first call puts an aligned buffer and the size, 32 + 64 = 96
  // bytes, into it; the second, given the same request, moves the data into the record and sets
  // the destination back to null.
  SAsyncLoadRequest request{};
  loadOptimizedTextureGC(handle, &texture, request, 42);
  ASSERT_NE(request.destination, nullptr);
  EXPECT_EQ(request.size, 32 + 16 * 8 / 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(request.destination) % 64, 0u);
  // What the load manager does between the two calls.
  uint8_t* buffer = static_cast<uint8_t*>(request.destination);
  for (int i = 0; i < request.size; ++i) buffer[i] = static_cast<uint8_t>(i * 3);
  loadOptimizedTextureGC(handle, &texture, request, 42);
  EXPECT_EQ(request.destination, nullptr);
  const uint8_t* palette = static_cast<const uint8_t*>(textureList[handle].m_poPalette);
  const uint8_t* image = static_cast<const uint8_t*>(textureList[handle].m_poImage);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(palette[i], static_cast<uint8_t>(i * 3));
  // The image starts at byte 32 of the buffer, so its first byte is 32 x 3 = 96; the cast wraps
  // larger products at 256.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(image[i], static_cast<uint8_t>((32 + i) * 3));
}

// One fatal call. szName becomes the end of the test's name, and poRun is a plain function
// pointer, so the lambdas may capture nothing.
struct SFatalCase {
  const char* szName;
  void (*poRun)();
  const char* szMessage;
};

class CTextureDeathTest : public ::testing::TestWithParam<SFatalCase> {};

// The lambda runs in a child process, so a table filled by one case does not reach the others.
// szMessage is matched as a regular expression against what the child writes to stderr.
TEST_P(CTextureDeathTest, RefusedLoudly) { EXPECT_DEATH(GetParam().poRun(), GetParam().szMessage); }

INSTANTIATE_TEST_SUITE_P(
    Fatal, CTextureDeathTest,
    ::testing::Values(
        SFatalCase{"tall", [] { SAPITextureFormat f{17, 1024, 2048, 0, 0, 0.0f, 0}; APIDLLallocateTexture(&f, 0); },
                   "invalid texture size 1024x2048!"},
        SFatalCase{"not a power of two", [] { SAPITextureFormat f{17, 100, 64, 0, 0, 0.0f, 0}; APIDLLallocateTexture(&f, 0); },
                   "invalid texture size 100x64!"},
        SFatalCase{"render texture type", [] { SAPITextureFormat f{4, 8, 8, 0, 0, 0.0f, 0}; APIDLLallocateTexture(&f, 0); },
                   "Unsupported texture format 4!"},
        SFatalCase{"no data",
                   [] {
                     SAPITextureFormat f{17, 8, 8, 0, 0, 0.0f, 0};
                     SAPITexture t{f, nullptr, nullptr, nullptr};
                     APIDLLuploadTexture(APIDLLallocateTexture(&f, 0), &t);
                   },
                   "no texture data!"},
        SFatalCase{"type that cannot be uploaded",
                   [] {
                     static uint8_t data[256];
                     // Type 2 can be allocated, as the size table shows, but not uploaded. The
                     // data pointer is set so that the stop is not the one for missing data.
                     SAPITextureFormat f{2, 8, 8, 0, 0, 0.0f, 0};
                     SAPITexture t{f, data, nullptr, nullptr};
                     APIDLLuploadTexture(APIDLLallocateTexture(&f, 0), &t);
                   },
                   "Invalid texture type."},
        SFatalCase{"table full",
                   [] {
                     SAPITextureFormat f{17, 1, 1, 0, 0, 0.0f, 0};
                     // Handles start at 1, so 767 of the 768 slots can be given out and the last
                     // round finds no room. The flag 1 keeps these records without memory of their
                     // own.
                     for (int i = 0; i < 768; ++i) APIDLLallocateTexture(&f, 1);
                   },
                   "You need to increase the size of texture cache."},
        SFatalCase{"short payload",
                   [] {
                     SAPITextureFormat f{17, 8, 8, 0, 0, 0.0f, 0};
                     int handle = APIDLLallocateTexture(&f, 0);
                     // One byte short of the 8 x 8 x 4 = 256 that the record needs.
                     static uint8_t payload[255];
                     CInStreamMemory stream(payload, sizeof payload);
                     SAPITexture t{f, nullptr, nullptr, nullptr};
                     loadOptimizedTextureGC(handle, &t, stream, 17);
                   },
                   "Unable to read optimized texture."}),
    [](const ::testing::TestParamInfo<SFatalCase>& info) {
      // Test names may hold only letters, digits and underscores, so "not a power of two" becomes
      // not_a_power_of_two.
      std::string name = info.param.szName;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace

namespace {

TEST_F(CTextureTest, TheSharedPaletteTakesOpaqueRgb555AndTransparentZero) {
  uint32_t colours[16];
  // The shift by 19 puts i into the upper five bits of red, the ones RGB555 keeps: entry 5 becomes
  // 0x8000 | 5 << 10 = 0x9400.
  for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | uint32_t(i) << 19;
  colours[0] = 0x00FFFFFF;  // alpha 0: transparent, whatever the colour
  // An alpha of 1 is enough to count as opaque. Each channel loses its low three bits, FF to 31,
  // 80 to 16 and 40 to 8, which gives 0xFE08.
  colours[1] = 0x01FF8040;
  APIDLLclear(1, 0);
  APIDLLsetClut(16, 0, colours);
  EXPECT_EQ(GXReadDrawSync(), 0xBEEF);  // the processor had passed both tokens
  const GXTlutObj* tlut = GXHostLoadedTlut(0);
  ASSERT_NE(tlut, nullptr);
  EXPECT_EQ(tlut->format, uint32_t(GX_TL_RGB5A3));
  EXPECT_EQ(tlut->entries, 16);
  const uint16_t* lut = static_cast<const uint16_t*>(tlut->lut);
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[1], 0x8000 | 31 << 10 | 16 << 5 | 8);
  EXPECT_EQ(lut[5], 0x8000 | 5 << 10);
}

TEST_F(CTextureTest, CallerFourBitTexelsAreBoundOnStageZero) {
  // 32 x 16 texels at four bits make 256 bytes; GX needs texture images aligned to 32 bytes.
  alignas(32) static uint8_t texels[32 * 16 / 2];
  APIDLLsetMemoryTextureInPlace(0, texels, 32, 16);
  ASSERT_NE(desiredTexture[0], nullptr);
  setRenderStates(0xC0, kWiiVertexPrelit, nullptr);
  // Asserted before the loop, which would pass without checking anything if no load were recorded.
  ASSERT_EQ(count(kGXCallLoadTexObj), 1);
  for (const SGXCallRecord& call : calls()) {
    if (call.eCall != kGXCallLoadTexObj) continue;
    EXPECT_EQ(call.anArgs[0], 0u);
    EXPECT_EQ(call.anArgs[1], 32u);
    EXPECT_EQ(call.anArgs[2], 16u);
    EXPECT_EQ(call.anArgs[3], uint32_t(GX_TF_C4));
  }
}

TEST_F(CTextureTest, APaletteWithoutColoursIsFatal) {
  // The parentheses are escaped because the expected message is a regular expression.
  EXPECT_DEATH(APIDLLsetClut(16, 0, nullptr), "Palette not supplied for setClut\\(\\)");
}

}  // namespace

namespace {

TEST_F(CTextureTest, AForeignTextureObjectIsDrawnAndNeverFreed) {
  alignas(32) static uint8_t frame[16 * 8 * 4];
  static GXTexObj video;
  GXInitTexObj(&video, frame, 16, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  EXPECT_EQ(APIDLLselectTexture(&video, 0), 0);  // the stage wants no record yet
  SAPITextureFormat format{17, 8, 8, 0, 0, 0.0f, 0};
  int handle = APIDLLallocateTexture(&format, 0);
  // With a record wanted on stage 0, the call that was refused above is accepted further down.
  APIDLLselectTexture(handle, 0);
  EXPECT_EQ(APIDLLselectTexture(&video, 2), 0);  // no map
  EXPECT_EQ(APIDLLselectTexture(&video, 0), 1);
  setRenderStates(0xC0, kWiiVertexPrelit, nullptr);
  bool loaded = false;
  // The width of 16 tells the foreign object from the record, which is 8 texels wide.
  for (const SGXCallRecord& call : calls()) loaded |= call.eCall == kGXCallLoadTexObj && call.anArgs[1] == 16;
  EXPECT_TRUE(loaded);
  EXPECT_EQ(APIDLLfreeTexture(handle), 1);  // the heaps would stop on a block they never gave
}

}  // namespace
