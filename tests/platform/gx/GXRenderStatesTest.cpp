/*
 * Checks how draw flags, vertex type, textures and lights become GX state, by calling the state
 * set-up and reading the recorded calls. The state code remembers what it last sent, so many tests
 * draw once to reach a known state, clear the records and draw again, or set forceStateChanges to
 * have everything sent. The inputs are globals such as desiredTexture and multiTextureBlendMode;
 * tests set them before the draw and put several back afterwards. For the texture environment the
 * calls are turned into text and compared with expected programs. Further tests cover fatal
 * settings and the return of the device's state after other libraries have drawn.
 */
#include "GXTestSupport.h"

#include "kits/KitPixelView.h"
#include "platform/gx/GXRenderPacket.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using CGXRenderStatesTest = CGXBackEndTest;

// Matrices are sent with each draw even when no other state has changed, so the tests below filter
// them out.
bool isMatrixLoad(EGXCall call) {
  return call == kGXCallLoadPosMtx || call == kGXCallLoadNrmMtx || call == kGXCallLoadTexMtx;
}

TEST_F(CGXRenderStatesTest, AnIdenticalSecondDrawSendsOnlyTheMatrices) {
  STestTexture base(64, 64);
  desiredTexture[0] = &base.oTexture;
  CMini3D::iLightDir[0] = CVector(0, -1, 0);
  const int vertexTypes[] = {kWiiVertexLit, kWiiVertexPrelit, kWiiVertexLitColor};
  for (int type : vertexTypes) {
    SCOPED_TRACE(type);
    // The first draw fills the remembered state. In 0xE8, 0xC0 is depth test and write, 0x20
    // blending and 0x08 fog.
    setRenderStates(0xE8, type, nullptr);
    GXHostResetRecords();
    setRenderStates(0xE8, type, nullptr);
    for (const SGXCallRecord& call : calls()) EXPECT_TRUE(isMatrixLoad(call.eCall)) << GXHostCallName(call.eCall);
    EXPECT_EQ(calls().size(), 5u);
  }
}

// A case draws with the first flags, makes its change, draws with the second flags and expects the
// named call exactly once.
struct SChangeCase {
  const char* szName;
  void (*poChange)();
  int nFlagsBefore;
  int nFlagsAfter;
  EGXCall eExpected;
};

TEST_F(CGXRenderStatesTest, AChangedDecisionIsSentAndOnlyThat) {
  const SChangeCase cases[] = {
      {"blend on", [] {}, 0xC0, 0xE0, kGXCallSetBlendMode},
      {"blend factor", [] { srcBlend = GX_BL_ONE; }, 0xE0, 0xE0, kGXCallSetBlendMode},
      {"fog on", [] {}, 0xC0, 0xC8, kGXCallSetFog},
      {"fog settings while fogging", [] { fogModeChanged = true; }, 0xC8, 0xC8, kGXCallSetFog},
      {"depth test only", [] {}, 0xC0, 0x40, kGXCallSetZMode},
      {"depth compare", [] { zCompare = GX_LESS; }, 0xC0, 0xC0, kGXCallSetZMode},
      {"lighting off", [] { enableLighting = false; }, 0xC0, 0xC0, kGXCallSetNumTevStages},
      {"constant colour", [] { constantColor = GXColor{1, 2, 3, 4}; }, 0xC0, 0xC0, kGXCallSetTevKColor},
  };
  for (const SChangeCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // Resends everything, so leftovers of the previous case cannot hide a change. The draw that
    // follows clears it, otherwise the second draw would send unrelated calls too.
    forceStateChanges = true;
    srcBlend = GX_BL_SRCALPHA;
    zCompare = GX_LEQUAL;
    enableLighting = true;
    constantColor = GXColor{255, 255, 255, 255};
    setRenderStates(c.nFlagsBefore, kWiiVertexLit, nullptr);
    c.poChange();
    GXHostResetRecords();
    setRenderStates(c.nFlagsAfter, kWiiVertexLit, nullptr);
    EXPECT_EQ(count(c.eExpected), 1);
    int others = 0;
    for (const SGXCallRecord& call : calls()) others += !isMatrixLoad(call.eCall) && call.eCall != c.eExpected;
    // Switching lighting off or changing the constant colour may bring other calls with it, so for
    // these two just the expected call is counted.
    if (c.eExpected != kGXCallSetNumTevStages && c.eExpected != kGXCallSetTevKColor) {
      EXPECT_EQ(others, 0);
    }
  }
  // These are globals and would carry over into later draws.
  srcBlend = GX_BL_SRCALPHA;
  zCompare = GX_LEQUAL;
  constantColor = GXColor{255, 255, 255, 255};
}

TEST_F(CGXRenderStatesTest, DepthFollowsTheFlagsUnlessTheBufferIsForcedOff) {
  struct SCase {
    int nFlags;
    bool bForceOff;
    uint32_t nEnable, nFunction, nUpdate;
  };
  // 0x40 turns on the comparison and 0x80 the write. GX updates depth only while its depth test is
  // enabled, so a write without a comparison is sent as enabled with GX_ALWAYS. Forcing the buffer
  // off overrides both flags.
  const SCase cases[] = {{0xC0, false, 1, GX_LEQUAL, 1}, {0x40, false, 1, GX_LEQUAL, 0},
                         {0x80, false, 1, GX_ALWAYS, 1}, {0x00, false, 0, GX_ALWAYS, 0},
                         {0xC0, true, 0, GX_ALWAYS, 0}};
  for (const SCase& c : cases) {
    // Adding the bool keeps the two 0xC0 cases apart in a failure message: 192 and 193.
    SCOPED_TRACE(c.nFlags + c.bForceOff);
    forceStateChanges = true;
    forceZBufferOff = c.bForceOff;
    GXHostResetRecords();
    setRenderStates(c.nFlags, kWiiVertexPrelit, nullptr);
    ASSERT_EQ(count(kGXCallSetZMode), 1);
    for (const SGXCallRecord& call : calls()) {
      if (call.eCall != kGXCallSetZMode) continue;
      EXPECT_EQ(call.anArgs[0], c.nEnable);
      EXPECT_EQ(call.anArgs[1], c.nFunction);
      EXPECT_EQ(call.anArgs[2], c.nUpdate);
    }
  }
  forceZBufferOff = false;
}

// Tells whether a texture matrix went to this slot since the records were last cleared.
bool loadsTexMatrix(int slot) {
  for (const SGXCallRecord& call : CGXBackEndTest::calls()) {
    if (call.eCall == kGXCallLoadTexMtx && call.anArgs[0] == uint32_t(slot)) return true;
  }
  return false;
}

TEST_F(CGXRenderStatesTest, ModeTwelveProjectsTheLightOnlyOnUnlitVertices) {
  STestTexture base(64, 64);
  multiTextureBlendMode = 12;
  struct SCase {
    int nType;
    bool bGobo;
  };
  // kWiiVertexLit gets the second texture matrix and kWiiVertexPrelit does not.
  const SCase cases[] = {{kWiiVertexPrelit, false}, {kWiiVertexLit, true}};
  for (const SCase& c : cases) {
    desiredTexture[0] = &base.oTexture;
    // No texture is selected in this stage, and the matrix is still expected for the lit type.
    desiredTexture[35] = nullptr;
    forceStateChanges = true;
    GXHostResetRecords();
    setRenderStates(0xC0, c.nType, nullptr);
    EXPECT_EQ(loadsTexMatrix(GX_TEXMTX1), c.bGobo) << c.nType;
  }
}

SGCPacketHeader packetHeader(uint32_t flags, uint8_t format, uint8_t positionFrac) {
  SGCPacketHeader header;
  // Clears the fields not set below, and any padding, so that no random bytes reach the state
  // code.
  memset(&header, 0, sizeof header);
  header.nVertexFlags = flags;
  header.nVertexFormat = format;
  header.nPositionFrac = positionFrac;
  header.nTexCoord0Frac = 255;
  header.nIndexMode = 1;
  return header;
}

TEST_F(CGXRenderStatesTest, FormatSevenTakesThePositionFormatFromTheHeader) {
  struct SCase {
    uint8_t nFrac;
    uint32_t nType;
    uint32_t nFracBits;
  };
  // A fraction of 255 marks float positions, sent with 0 fraction bits. Other values mean 16-bit
  // positions with that many bits, and 0 is a valid count: whole numbers.
  const SCase cases[] = {{255, GX_F32, 0}, {7, GX_S16, 7}, {0, GX_S16, 0}};
  for (const SCase& c : cases) {
    SGCPacketHeader header = packetHeader(0x19, 7, c.nFrac);
    GXHostResetRecords();
    setVertexType(kWiiVertexRenderPacket, &header);
    bool found = false;
    for (const SGXCallRecord& call : calls()) {
      // The call sets one attribute of one format, so this picks out positions in format 7.
      if (call.eCall != kGXCallSetVtxAttrFmt || call.anArgs[0] != 7 || call.anArgs[1] != GX_VA_POS) continue;
      found = true;
      // The component type is in the low byte of this packed argument.
      EXPECT_EQ(call.anArgs[2] & 0xFF, c.nType);
      EXPECT_EQ(call.anArgs[3], c.nFracBits);
    }
    EXPECT_TRUE(found) << int(c.nFrac);
  }
}

// Returns the widths in the order they were loaded, so a texture replaced on the same map would
// show up as a second entry.
std::vector<uint32_t> loadedWidthsOnMap(int map) {
  std::vector<uint32_t> widths;
  for (const SGXCallRecord& call : CGXBackEndTest::calls()) {
    if (call.eCall == kGXCallLoadTexObj && call.anArgs[0] == uint32_t(map)) widths.push_back(call.anArgs[1]);
  }
  return widths;
}

TEST_F(CGXRenderStatesTest, EmbossBumpTakesTheOverlaysMap) {
  // Three different sizes let the width alone tell which texture ended up on a map.
  STestTexture base(64, 64), bump(32, 32), overlay(16, 16);
  desiredTexture[0] = &base.oTexture;
  desiredTexture[1] = &bump.oTexture;
  desiredTexture[21] = &overlay.oTexture;
  CMini3D::iLightDir[0] = CVector(0, -1, 0);
  // 0x99 is 0x19 with 0x80 added, the bit for binormals. That bit is the sole difference between
  // the two headers.
  SGCPacketHeader withBinormals = packetHeader(0x99, 1, 7);
  setRenderStates(0xC0, kWiiVertexRenderPacket, &withBinormals);
  EXPECT_EQ(loadedWidthsOnMap(6), std::vector<uint32_t>{32});
  // Without binormals the bump stage is not used and the overlay is.
  SGCPacketHeader plain = packetHeader(0x19, 1, 7);
  GXHostResetRecords();
  setRenderStates(0xC0, kWiiVertexRenderPacket, &plain);
  EXPECT_EQ(loadedWidthsOnMap(6), std::vector<uint32_t>{16});
}

TEST_F(CGXRenderStatesTest, StagesShareAGeneratorWhenTheirTexturesAreTheSameSize) {
  struct SCase {
    int nSpecularSize;
    uint32_t nGenerators;
  };
  // A GX texture coordinate is scaled to the size of the texture it is used with, so 64 and 64 can
  // share one generator while 64 and 32 need two.
  const SCase cases[] = {{64, 1}, {32, 2}};
  for (const SCase& c : cases) {
    STestTexture base(64, 64), specular(c.nSpecularSize, c.nSpecularSize);
    desiredTexture[0] = &base.oTexture;
    desiredTexture[6] = &specular.oTexture;
    CMini3D::iLightDir[0] = CVector(0, -1, 0);
    forceStateChanges = true;
    GXHostResetRecords();
    setRenderStates(0xC0, kWiiVertexLit, nullptr);
    // 99 is no possible count, so a call that never came would fail the comparison.
    uint32_t generators = 99;
    for (const SGXCallRecord& call : calls()) {
      if (call.eCall == kGXCallSetNumTexGens) generators = call.anArgs[0];
    }
    EXPECT_EQ(generators, c.nGenerators);
    // The stages point at textures local to this pass of the loop and must let go of them before
    // these are destroyed.
    resetTextureStages();
  }
}

// Nine stages with textures of nine sizes, all selected.
void drawWithNineGenerators() {
  // The test that calls this has no fixture, so the clock and the device are set up here.
  OSHostUseManualClock(0);
  APIDLLinit();
  static CGXBackEndTest::STestTexture s_aoTextures[] = {{64, 64}, {32, 32}, {16, 16},   {8, 8},    {4, 4},
                                                        {2, 2},   {1, 1},   {128, 128}, {256, 256}};
  // With no two sizes alike, no stage can share a generator, so nine stages ask for nine.
  const int stages[] = {0, 6, 12, 20, 21, 23, 3, 10, 39};
  for (int i = 0; i < 9; ++i) desiredTexture[stages[i]] = &s_aoTextures[i].oTexture;
  CMini3D::iLightDir[0] = CVector(0, -1, 0);
  multiTextureBlendMode = 59;
  SGCPacketHeader header = packetHeader(0x419, 1, 7);
  setRenderStates(0xC0, kWiiVertexRenderPacket, &header);
}

// GX has eight texture coordinates. In the threadsafe style the child process runs the test binary
// anew, so nothing done by earlier tests carries over into it.
TEST(CGXRenderStatesDeathTest, ANinthGeneratorIsFatal) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(drawWithNineGenerators(), "Too many tex coord gens!");
}

// The TEV program as text: one line per stage, from the recorded calls.
const char* const s_aszColourArgs[] = {"CPREV", "APREV", "C0",   "A0",   "C1",  "A1",   "C2",    "A2",
                                       "TEXC",  "TEXA",  "RASC", "RASA", "ONE", "HALF", "KONST", "ZERO"};
// The recorded GX value is used directly as the index into these tables, so the order of the names
// must follow the GX constants.
const char* const s_aszAlphaArgs[] = {"APREV", "A0", "A1", "A2", "TEXA", "RASA", "KONST", "ZERO"};
const char* const s_aszRegs[] = {"PREV", "REG0", "REG1", "REG2"};
// Index 0 is the constant one. A stage without a recorded selector also prints 1.
const char* const s_aszKColours[] = {"1", "K0", "K1", "K2", "K3", "K0_A", "K1_A", "K2_A", "K3_A"};
const char* const s_aszKAlphas[] = {"1", "K0_A", "K1_A", "K2_A", "K3_A"};

std::string channelName(uint32_t channel) {
  switch (channel) {
    case GX_COLOR0A0: return "C0A0";
    case GX_COLOR1A1: return "C1A1";
    default: return "--";
  }
}

// Replays the recorded calls into per-stage text, with a later call replacing an earlier one. It
// shows just what was sent since the last clear, so the states must have been forced out, or
// unchanged stages would come out blank.
std::vector<std::string> tevProgram() {
  std::vector<std::string> order(16), colour(16), alpha(16), konst(16);
  uint32_t stages = 0;
  uint32_t kc[16] = {}, ka[16] = {};
  for (const SGXCallRecord& call : CGXBackEndTest::calls()) {
    const uint32_t* a = call.anArgs;
    // Masked to stay inside the 16 entries, as the first argument of other calls is not a stage
    // number.
    uint32_t s = a[0] & 15;
    switch (call.eCall) {
      case kGXCallSetTevOrder:
        order[s] = (a[1] == GX_TEXCOORD_NULL ? std::string("--") : "T" + std::to_string(a[1])) + "/" +
                   (a[2] == GX_TEXMAP_NULL ? std::string("--") : "M" + std::to_string(a[2])) + "/" +
                   channelName(a[3]);
        break;
      case kGXCallSetTevColorIn:
        // Argument 1 packs two inputs, the first in the high byte and the second in the low byte.
        // This assigns the text and the operation appends to it, so the inputs have to be recorded
        // before the operation.
        colour[s] = std::string("c(") + s_aszColourArgs[a[1] >> 8] + "," + s_aszColourArgs[a[1] & 0xFF] + "," +
                    s_aszColourArgs[a[2]] + "," + s_aszColourArgs[a[3]] + ")";
        break;
      case kGXCallSetTevColorOp:
        // A non-zero high byte of argument 1 means subtract, and a high byte of 1 in argument 2
        // means the result is doubled.
        colour[s] += std::string((a[1] >> 8) ? " sub" : " add") + " x" + ((a[2] >> 8) == 1 ? "2" : "1") + " >" +
                     s_aszRegs[a[3]];
        break;
      case kGXCallSetTevAlphaIn:
        alpha[s] = std::string("a(") + s_aszAlphaArgs[a[1] >> 8] + "," + s_aszAlphaArgs[a[1] & 0xFF] + "," +
                   s_aszAlphaArgs[a[2]] + "," + s_aszAlphaArgs[a[3]] + ")";
        break;
      case kGXCallSetTevAlphaOp: alpha[s] += std::string(" >") + s_aszRegs[a[3]]; break;
      case kGXCallSetTevKColorSel: kc[s] = a[1]; break;
      case kGXCallSetTevKAlphaSel: ka[s] = a[1]; break;
      case kGXCallSetNumTevStages: stages = a[0]; break;
      default: break;
    }
  }
  std::vector<std::string> program;
  // Stages set up beyond the active count are left out.
  for (uint32_t s = 0; s < stages; ++s) {
    program.push_back(order[s] + " " + colour[s] + " " + alpha[s] + " k(" + s_aszKColours[kc[s]] + "," +
                      s_aszKAlphas[ka[s]] + ")");
  }
  return program;
}

struct STevGolden {
  const char* szName;
  int nMode;
  // Indices into desiredTexture that receive a texture; the others stay empty.
  std::vector<int> oStages;
  int nVertexType;
  bool bLighting;
  std::vector<std::string> oProgram;
};

TEST_F(CGXRenderStatesTest, EachRecipeBuildsItsGoldenProgram) {
  // A stage computes d + (1 - c) x a + c x b from c(a,b,c,d), so c(ZERO,TEXC,RASC,ZERO) is texture
  // times light. With sub the blend is taken from d: c(ZERO,KONST,ONE,RASC) gives RASC - KONST. In
  // the detail recipe c(TEXC,CPREV,APREV,ZERO) mixes the base towards the detail colour by the
  // detail's alpha.
  const STevGolden goldens[] = {
      {"lit base texture", 0, {0}, kWiiVertexLit, true,
       {"T0/M0/C0A0 c(ZERO,TEXC,RASC,ZERO) add x1 >PREV a(ZERO,TEXA,KONST,ZERO) >PREV k(1,K0_A)"}},
      {"pre-lit without texture or lighting", 0, {}, kWiiVertexPrelit, false,
       {"--/--/C0A0 c(RASC,ZERO,ZERO,ZERO) add x1 >PREV a(ZERO,ZERO,ZERO,RASA) >PREV k(1,1)"}},
      {"unlit without texture", 0, {}, kWiiVertexLit, false,
       {"--/--/-- c(KONST,ZERO,ZERO,ZERO) add x1 >PREV a(ZERO,ZERO,ZERO,KONST) >PREV k(K0,K0_A)"}},
      {"detail over base", 0, {0, 12}, kWiiVertexPrelit, true,
       {"T0/M4/C0A0 c(ZERO,ZERO,ZERO,TEXC) add x1 >PREV a(ZERO,TEXA,RASA,ZERO) >PREV k(1,1)",
        "T0/M0/-- c(TEXC,CPREV,APREV,ZERO) add x1 >REG0 a(ZERO,TEXA,KONST,ZERO) >REG0 k(1,K0_A)",
        "--/--/C0A0 c(ZERO,C0,RASC,ZERO) add x1 >PREV a(ZERO,ZERO,ZERO,A0) >PREV k(1,1)"}},
      {"specular", 0, {0, 6}, kWiiVertexLit, true,
       {"T0/M2/C1A1 c(ZERO,TEXC,RASC,ZERO) add x2 >REG1 a(ZERO,ZERO,ZERO,KONST) >PREV k(1,1)",
        "T0/M0/C0A0 c(ZERO,TEXC,RASC,C1) add x1 >PREV a(ZERO,TEXA,KONST,ZERO) >PREV k(1,K0_A)"}},
      {"omni ambient (mode 3)", 3, {0}, kWiiVertexLit, true,
       {"--/--/C1A1 c(ZERO,KONST,ONE,RASC) sub x1 >PREV a(ZERO,ZERO,ZERO,KONST) >PREV k(K1,K1_A)",
        "T0/M0/-- c(ZERO,TEXC,CPREV,ZERO) add x1 >PREV a(ZERO,TEXA,KONST,ZERO) >PREV k(1,K0_A)"}},
      {"glow", 0, {0, 10}, kWiiVertexLit, true,
       {"T0/M0/C0A0 c(ZERO,TEXC,RASC,ZERO) add x1 >PREV a(ZERO,TEXA,KONST,ZERO) >PREV k(1,K0_A)",
        "T0/M3/-- c(ZERO,TEXC,KONST,CPREV) add x1 >PREV a(ZERO,ZERO,ZERO,APREV) >PREV k(K3,1)"}},
  };
  for (const STevGolden& g : goldens) {
    SCOPED_TRACE(g.szName);
    std::vector<STestTexture*> textures;
    for (int stage : g.oStages) {
      // Allocated one by one, so their addresses hold when the vector grows. All are 64 x 64,
      // which is why the programs name no generator but T0.
      textures.push_back(new STestTexture(64, 64));
      desiredTexture[stage] = &textures.back()->oTexture;
    }
    multiTextureBlendMode = g.nMode;
    enableLighting = g.bLighting;
    CMini3D::iLightDir[0] = CVector(0, -1, 0);
    forceStateChanges = true;
    GXHostResetRecords();
    setRenderStates(0xC0, g.nVertexType, nullptr);
    EXPECT_EQ(tevProgram(), g.oProgram);
    // Done before the deletes, so that no stage is left pointing at a freed texture.
    resetTextureStages();
    for (STestTexture* t : textures) delete t;
  }
}

TEST_F(CGXRenderStatesTest, DirectionalLightsTakeTheirColourFromTheVectorsLength) {
  lightR[0] = 0.25f;
  lightG[0] = 0.5f;
  lightB[0] = 1.0f;
  // Length 2 doubles the light's colour. Red comes to 127.5 and is cut to 127, not rounded up.
  CMini3D::iLightDir[0] = CVector(0, 2, 0);
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  const GXLightObj* light = GXHostLoadedLight(0);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->color.r, 127);  // 2 x 0.25 x 255
  EXPECT_EQ(light->color.g, 255);
  EXPECT_EQ(light->color.b, 255);  // 2 x 255, at most 255
  // Straight down the view axis the direction is nudged.
  CMini3D::iLightDir[0] = CVector(0, 0, 1);
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  light = GXHostLoadedLight(0);
  // The nudged direction is (0, 0.01, 0.99) over its length n. The light stores its negative with
  // 1 added to z, so an exact (0, 0, 1) would give a vector of all zeros.
  float n = std::sqrt(0.01f * 0.01f + 0.99f * 0.99f);
  EXPECT_FLOAT_EQ(light->ny, -0.01f / n);
  EXPECT_FLOAT_EQ(light->nz, 1.0f - 0.99f / n);
  // Black again, so this light colour does not reach later tests.
  lightR[0] = lightG[0] = lightB[0] = 0.0f;
}

TEST_F(CGXRenderStatesTest, TheOmniLightOfModeThreeFadesOnlyWithARadius) {
  STestTexture base(64, 64);
  multiTextureBlendMode = 3;
  struct SCase {
    float fRadius;
    float k0, k1, k2;
  };
  // GX divides the light by k0 + k1 d + k2 d squared. Radius 0 gives 1 at any distance. Radius 10
  // gives 0.9375 at the light and 0.9375 - 2 + 8 = 6.9375 at distance 10, so about a seventh of
  // the light is left there.
  const SCase cases[] = {{0.0f, 1.0f, 0.0f, 0.0f}, {10.0f, 0.9375f, -0.2f, 0.08f}};
  for (const SCase& c : cases) {
    desiredTexture[0] = &base.oTexture;
    omniRadius = c.fRadius;
    forceStateChanges = true;
    setRenderStates(0xC0, kWiiVertexLit, nullptr);
    const GXLightObj* light = GXHostLoadedLight(0);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->k0, c.k0);
    EXPECT_FLOAT_EQ(light->k1, c.k1);
    EXPECT_FLOAT_EQ(light->k2, c.k2);
  }
}

TEST_F(CGXRenderStatesTest, AForeignRendererResetResendsEverything) {
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  resetWiiStatesForScaleform();
  GXHostResetRecords();
  setRenderStates(0xC0, kWiiVertexLit, nullptr);
  // Without the reset the second draw would send none of these, since its settings equal those of
  // the first.
  EXPECT_EQ(count(kGXCallSetBlendMode), 1);
  EXPECT_EQ(count(kGXCallSetZMode), 1);
  EXPECT_EQ(count(kGXCallSetFog), 1);
  // Vertex descriptors and channel controls take one call per attribute or channel, so the number
  // is left open.
  EXPECT_GE(count(kGXCallSetVtxDesc), 1);
  EXPECT_EQ(count(kGXCallSetNumTevStages), 1);
  EXPECT_GE(count(kGXCallSetChanCtrl), 1);
}

// The kits draw over the whole frame buffer with their own orthographic view; after them
// the device's own viewport, scissor and projection must be in force again.
TEST_F(CGXRenderStatesTest, AfterAKitDrewTheDevicesViewportScissorAndProjectionComeBack) {
  struct SCase {
    const char* szKit;
    void (*pfnReset)();
  };
  const SCase cases[] = {{"vector UI", resetWiiStatesForScaleform}, {"movie player", resetWiiStatesForBink}};
  Mtx44 perspective, ortho;
  // Matrices and mode are globals that this test overwrites, so they are saved here and put back
  // at the end.
  std::memcpy(perspective, perspectiveProjectionMatrix, sizeof perspective);
  std::memcpy(ortho, orthoProjectionMatrix, sizeof ortho);
  const int projectionMode = desiredProjectionMode;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szKit);
    APIDLLsetViewport(32, 24, 320, 240);
    APIDLLsetProjection(0, 1.5f, 2.0f, 1.0f, 4096.0f);
    // The expected values are read back after the viewport call and before the kit's view, so they
    // are whatever the device made of the requested rectangle.
    const int x = windowX1, y = windowY1, w = pixelsX, h = pixelsY;
    kitSetPixelView(*getGXRenderModeObj());
    // Drops the calls made by the kit's view, so those found below come from the reset.
    GXHostResetRecords();
    c.pfnReset();
    const SGXCallRecord* viewport = nullptr;
    const SGXCallRecord* scissor = nullptr;
    const SGXCallRecord* projection = nullptr;
    // A copy held in a local, because the three pointers into it are used after the loop. If a
    // call occurs twice, the last one counts, as it is the one in force.
    const std::vector<SGXCallRecord> recorded = calls();
    for (const SGXCallRecord& call : recorded) {
      if (call.eCall == kGXCallSetViewport) viewport = &call;
      if (call.eCall == kGXCallSetScissor) scissor = &call;
      if (call.eCall == kGXCallSetProjection) projection = &call;
    }
    ASSERT_NE(viewport, nullptr);
    ASSERT_NE(scissor, nullptr);
    ASSERT_NE(projection, nullptr);
    float left, width;
    // The viewport arguments are floats recorded as raw bits, so they are copied back out. The
    // scissor arguments are plain integers.
    std::memcpy(&left, &viewport->anArgs[0], sizeof left);
    std::memcpy(&width, &viewport->anArgs[2], sizeof width);
    EXPECT_EQ(left, static_cast<float>(x));
    EXPECT_EQ(width, static_cast<float>(w));
    EXPECT_EQ(scissor->anArgs[0], static_cast<uint32_t>(x));
    EXPECT_EQ(scissor->anArgs[1], static_cast<uint32_t>(y));
    EXPECT_EQ(scissor->anArgs[3], static_cast<uint32_t>(h));
    float xScale;
    std::memcpy(&xScale, &projection->anArgs[1], sizeof xScale);
    EXPECT_EQ(projection->anArgs[0], static_cast<uint32_t>(GX_PERSPECTIVE));
    // The first projection parameter after the type is the x scale passed to APIDLLsetProjection
    // above.
    EXPECT_EQ(xScale, 1.5f);
  }
  APIDLLsetViewport(0, 0, PIXX, PIXY);
  std::memcpy(perspectiveProjectionMatrix, perspective, sizeof perspective);
  std::memcpy(orthoProjectionMatrix, ortho, sizeof ortho);
  desiredProjectionMode = projectionMode;
  // Loads what the two matrices and the mode now say, so it has to come after they are restored.
  loadDesiredProjection();
}

TEST_F(CGXRenderStatesTest, AnUnsupportedBlendModeIsFatal) {
  // The fatal call runs in a child process, so the mode it sets there does not reach the loop
  // below.
  EXPECT_DEATH(APIDLLsetMultiTextureBlend(2), "Unsupported multitexture blend mode: 2!");
  const int accepted[] = {0, 1, 3, 12, 30, 41, 42, 43, 59, 60};
  for (int mode : accepted) EXPECT_EQ(APIDLLsetMultiTextureBlend(mode), 1);
  // The loop leaves the last accepted mode, 60, selected, which would change the programs of later
  // draws.
  multiTextureBlendMode = 0;
}

}  // namespace
