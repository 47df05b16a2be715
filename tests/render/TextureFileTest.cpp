// Texture files and caching by name over the real back end: writer-made ".tex" fixtures of
// every loadable type, the special names, the first-level skip, the memory report, and
// every kind of bad file refused (with its reason) before the back end holds anything.
#include <gmock/gmock.h>

#include "tests/platform/gx/GXTestSupport.h"
#include "tests/sdk/dvd/TempDisc.h"

#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/SpecialTextures.h"
#include "render/TextureCache.h"
#include "render/TextureStruct.h"
#include "sdk/os/OSHost.h"
#include "tools/TextureWriter.h"

#include <cstring>
#include <string>

namespace {

std::string reportText(const COutStreamMemory& out) { return std::string(out.getBuffer(), out.getLength()); }

// An entry with no data size is free. Readings taken before and after a load show whether a
// refused file left anything in the back end.
int backEndTexturesInUse() {
  int count = 0;
  for (const CTexture& texture : textureList) count += texture.m_nDataSize != 0 ? 1 : 0;
  return count;
}

// writeTexture() puts a file on the temporary disc and cache() loads it by name, leaving the
// result, the error and the warnings in members for the test to check.
class CTextureFileTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    // A global switch, so it is cleared on both sides of a test: one that sets it must not halve
    // another's textures.
    gForceSkipFirstMIP = 0;
  }
  void TearDown() override {
    gForceSkipFirstMIP = 0;
    // The counts go to zero before the cache reset, which makes slots for as many special textures
    // as they say.
    gSpecialTextures.m_nCount = 0;
    gSpecialTextures.m_nCubeMapCount = 0;
    CMini3D::resetTextureCache();
    CGXBackEndTest::TearDown();
  }
  // Replaces the extension, as the cache does when it looks for a file: "type17.tga" is written to
  // art/type17.tex. A name without a dot is kept whole, since find() then gives npos.
  void writeTexture(const std::string& name, const STextureFileDesc& desc) {
    m_disc.write("art/" + name.substr(0, name.find('.')) + ".tex", writeTextureFile(desc));
  }
  // Caches the name; answers the handle's slot.
  STextureEntry& cache(textureStruct& handle, const char* name) {
    handle.setName(name);
    // Cleared on each call, so a test sees the messages of its latest load and not those of
    // earlier ones.
    m_error = "";
    m_warnings.removeAll();
    m_bResult = CMini3D::cacheTexture(&handle, m_error, m_warnings);
    // A handle with no slot, 0 or -1, answers slot 0. The reference is therefore valid even after
    // a failure, and a test that needs a real slot checks m_nSlot itself.
    return slotList[handle.m_nSlot > 0 ? handle.m_nSlot : 0];
  }
  CTempDisc m_disc;
  DynamicString m_error;
  CStrList m_warnings;
  bool m_bResult = false;
};

struct STextureTypeCase {
  // nMips counts the levels after the first, so 0 means a single level.
  int nType, nWidth, nHeight, nMips;
};

TEST_F(CTextureFileTest, EveryLoadableTypeCachesFromItsFileWithItsSizeAndLevels) {
  // The sizes cover full and partial chains: type 17's five further levels take 32 x 32 down to 1
  // x 1, and type 3's 8 x 2 goes through 4 x 1 to 2 x 1, the height staying at 1.
  const STextureTypeCase cases[] = {
      {1, 64, 64, 2}, {2, 16, 8, 1}, {8, 8, 8, 0},  {3, 8, 2, 2},    {17, 32, 32, 5}, {18, 16, 16, 1},
      {19, 8, 8, 0},  {42, 16, 8, 2}, {11, 8, 8, 1}, {56, 4, 4, 2}, {59, 8, 4, 0},   {53, 8, 8, 0},
  };
  for (const STextureTypeCase& c : cases) {
    SCOPED_TRACE(c.nType);
    char name[32];
    std::snprintf(name, sizeof name, "type%d.tga", c.nType);
    STextureFileDesc desc = patternTextureFile(c.nType, c.nWidth, c.nHeight, c.nMips);
    // Puts a source name into the file, which the loader has to get past to find the rest; the
    // transparency is read back through the handle below.
    desc.dependencies = {"source.psd"};
    desc.transparency = 1;
    writeTexture(name, desc);
    textureStruct handle;
    STextureEntry& slot = cache(handle, name);
    EXPECT_TRUE(m_bResult);
    // The message asks for warning 0 only when there is one.
    EXPECT_EQ(m_warnings.getCount(), 0) << (m_warnings.getCount() ? m_warnings.get(0) : "");
    EXPECT_STREQ(slot.m_szName, name);
    EXPECT_EQ(slot.format().m_nType, c.nType);
    EXPECT_EQ(slot.format().m_nWidth, c.nWidth);
    EXPECT_EQ(slot.format().m_nHeight, c.nHeight);
    EXPECT_EQ(slot.format().m_nMipCount, c.nMips);
    EXPECT_EQ(getTextureTransparency(&handle), 1);
    EXPECT_EQ(slot.m_oTexture.m_poPixels, nullptr) << "static textures keep no CPU copy";
    // Back-end handles start above zero and index textureList directly.
    ASSERT_GT(slot.m_nHardwareHandle, 0);
    EXPECT_EQ(textureList[slot.m_nHardwareHandle].m_nType, c.nType);
  }
}

TEST_F(CTextureFileTest, IndexedTexelsTakeTheirColourFromThePaletteAndTheirAlphaByType) {
  // Type 1 fills its alpha with 255; type 8 stores it; type 2 takes it from its opacity map.
  const struct {
    int nType;
    uint8_t nAlpha;
  } cases[] = {{1, 255}, {8, 0x42}, {2, 0x77}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nType);
    STextureFileDesc desc = patternTextureFile(c.nType, 4, 4, 0);
    // Clears the pattern, so that a wrong offset reads zeros and not a value that happens to fit.
    for (uint8_t& b : desc.payload) b = 0;
    // The palette is 256 entries of three bytes, so entry 1 takes bytes 3 to 5.
    desc.payload[3] = 0x11;  // palette entry 1: red 0x11, green 0x22, blue 0x33
    desc.payload[4] = 0x22;
    desc.payload[5] = 0x33;
    // The texel indices follow the 768 palette bytes. Type 8 has 256 alpha bytes in between, one
    // for each entry, which moves its indices to 1024.
    const size_t texels = c.nType == 8 ? 1024 : 768;
    // Alpha belongs to the palette entry here: entry 1's is at byte 769.
    if (c.nType == 8) desc.payload[768 + 1] = c.nAlpha;
    desc.payload[texels] = 1;  // texel 0 uses entry 1
    // Alpha belongs to the texel here: the opacity map follows the 16 indices of the 4 x 4
    // texture, so texel 0's is at byte 784.
    if (c.nType == 2) desc.payload[texels + 16] = c.nAlpha;
    writeTexture("indexed", desc);
    textureStruct handle;
    STextureEntry& slot = cache(handle, "indexed.tga");
    ASSERT_TRUE(m_bResult);
    ASSERT_EQ(m_warnings.getCount(), 0);
    // A 64-byte tile holds 16 pairs of alpha and red, then 16 pairs of green and blue. Texel 0 is
    // thus spread over bytes 0, 1, 32 and 33.
    const uint8_t* tile = static_cast<const uint8_t*>(textureList[slot.m_nHardwareHandle].m_poImage);
    EXPECT_EQ(tile[0], c.nAlpha);
    EXPECT_EQ(tile[1], 0x11);
    EXPECT_EQ(tile[32], 0x22);
    EXPECT_EQ(tile[33], 0x33);
    // The next round writes the same name with another type; a cached entry would be found by name
    // and the new file not read.
    CMini3D::removeTextureFromCache(&handle);
  }
}

struct SBadTextureCase {
  const char* szName;
  // A function, so that a case's bytes are built when its turn comes, with its name already in the
  // trace.
  std::function<Bytes()> make;
  const char* szReason;
};

// The header still promises a 16 x 16 texture with one further level, while the payload ends the
// given number of bytes early.
Bytes withPayloadCut(int type, int cut) {
  STextureFileDesc desc = patternTextureFile(type, 16, 16, 1);
  desc.payload.resize(desc.payload.size() - static_cast<size_t>(cut));
  return writeTextureFile(desc);
}

// Changes header fields over the payload of an 8 x 8 texture of type 17. The payload is not
// adapted to them, so these cases have to be refused on the header. Version 7 is the one the
// loader accepts.
Bytes withHeader(int type, int width, int height, int mips, uint32_t version = 7) {
  STextureFileDesc desc = patternTextureFile(17, 8, 8, 0);
  desc.type = type;
  desc.width = width;
  desc.height = height;
  desc.mipCount = mips;
  desc.version = version;
  return writeTextureFile(desc);
}

TEST_F(CTextureFileTest, BadFilesAreRefusedBeforeTheBackEndHoldsAnythingAndGetThePlaceholder) {
  // Several cases sit right at a limit. An 8 x 8 texture has room for three further levels (4, 2
  // and 1), so four is the first count too many. Sizes go up to 1024, so 2048 is the next power of
  // two beyond. One byte missing is enough to refuse a payload.
  const SBadTextureCase cases[] = {
      {"version 6", [] { return withHeader(17, 8, 8, 0, 6); }, "texture version 6 is not 7"},
      {"version 8", [] { return withHeader(17, 8, 8, 0, 8); }, "texture version 8 is not 7"},
      {"huge mip count", [] { return withHeader(17, 8, 8, 0x7FFFFFFF); }, "2147483647 further mip levels do not fit"},
      {"negative mip count", [] { return withHeader(17, 8, 8, -1); }, "-1 further mip levels"},
      {"too many mips", [] { return withHeader(17, 8, 8, 4); }, "4 further mip levels do not fit a 8x8"},
      {"not a power of two", [] { return withHeader(17, 100, 64, 0); }, "texture size 100x64 is not a power of two"},
      {"too large", [] { return withHeader(17, 2048, 8, 0); }, "texture size 2048x8"},
      {"no size", [] { return withHeader(17, 0, 8, 0); }, "texture size 0x8"},
      // Half a byte a texel, rounded down: one texel of a 4-bit type stores nothing.
      {"single compressed texel", [] { return withHeader(11, 1, 1, 0); },
       "a 1x1 texture of type 11 (GC compressed) holds no texel data"},
      {"single 16-colour texel", [] { return withHeader(42, 1, 1, 0); }, "a 1x1 texture of type 42"},
      {"DXT1", [] { return withHeader(43, 8, 8, 0); }, "type 43 (Win32 DXT1) is not supported by the graphics back end"},
      {"DXT3", [] { return withHeader(23, 8, 8, 0); }, "type 23 (Win32 DXT3) is not supported"},
      {"DXT5", [] { return withHeader(50, 8, 8, 0); }, "type 50 (Win32 DXT5) is not supported"},
      {"cube map", [] { return withHeader(24, 8, 8, 0); }, "type 24 (Cube map 32-bit) is not supported"},
      {"normal map", [] { return withHeader(47, 8, 8, 0); }, "type 47 (Win32 XY Normal Map) is not supported"},
      {"no loader", [] { return withHeader(4, 8, 8, 0); }, "texture type 4 (16-bit (565)) cannot be loaded"},
      {"render texture type", [] { return withHeader(20, 8, 8, 0); }, "texture type 20 (Render texture) cannot"},
      {"short back-end payload", [] { return withPayloadCut(17, 1); }, "the payload is 1 bytes short"},
      {"short paletted payload", [] { return withPayloadCut(18, 300); }, "the payload is 300 bytes short"},
      {"short loader payload", [] { return withPayloadCut(3, 4); }, "the payload is short"},
      {"short indexed payload", [] { return withPayloadCut(2, 1); }, "the payload is short"},
      {"cut header", [] { Bytes b = withHeader(17, 8, 8, 0); b.resize(40); return b; }, "ends inside its texture format"},
      {"empty file", [] { return Bytes(); }, "the file ends before its version"},
  };
  for (const SBadTextureCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // Each case rewrites the same file. Without the reset the name would be found in the cache
    // with the previous case's placeholder.
    CMini3D::resetTextureCache();
    m_disc.write("art/bad.tex", c.make());
    // Read after the reset, so that the previous placeholder does not upset the count.
    const int before = backEndTexturesInUse();
    textureStruct handle;
    STextureEntry& slot = cache(handle, "bad.tga");
    EXPECT_TRUE(m_bResult) << "the placeholder stands in";
    EXPECT_STREQ(static_cast<const char*>(m_error), "'bad.tga': Error loading file");
    ASSERT_EQ(m_warnings.getCount(), 1);
    EXPECT_THAT(m_warnings.get(0), ::testing::HasSubstr(c.szReason));
    EXPECT_THAT(m_warnings.get(0), ::testing::StartsWith("'bad.tga': "));
    EXPECT_THAT(m_warnings.get(0), ::testing::EndsWith(" (in art\\bad.tex)")) << "the level's report names the file";
    EXPECT_EQ(backEndTexturesInUse(), before + 1) << "only the placeholder reached the back end";
    // The placeholder is type 17 at 64 x 64, which sets it apart from the 8 x 8 and 16 x 16 files
    // here.
    EXPECT_EQ(slot.format().m_nType, 17);
    EXPECT_EQ(slot.format().m_nWidth, 64);
    EXPECT_EQ(slot.format().m_nHeight, 64);
  }
}

// The warning channel tells a missing texture from a damaged one, and names the damaged
// one's file and what is wrong with it.
TEST_F(CTextureFileTest, TheWarningSaysWhetherTheFileIsMissingOrDamaged) {
  // Version 6 makes a file that opens but is refused. The other name has no file at all.
  m_disc.write("art/walls/cracked.tex", withHeader(17, 8, 8, 0, 6));
  const struct {
    const char* szName;
    const char* szWarning;
  } cases[] = {
      {"walls\\missing.tga", "TEXTURE: *ERROR* 'walls\\missing.tga' was NOT FOUND! - using placeholder\n"},
      {"walls\\cracked.tga",
       "TEXTURE: *ERROR* 'walls\\cracked.tga' cannot be read: texture version 6 is not 7 - using placeholder (in "
       "art\\walls\\cracked.tex)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    CMini3D::resetTextureCache();
    textureStruct handle;
    // The channel is switched on just around the load and off again afterwards, so that the tests
    // which expect no text stay quiet.
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    cache(handle, c.szName);
    const std::string said = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    EXPECT_TRUE(m_bResult) << "the placeholder stands in";
    EXPECT_THAT(said, ::testing::HasSubstr(c.szWarning));
    // The two wordings must not overlap: "NOT FOUND" appears for the missing name and is absent
    // for the damaged one.
    EXPECT_EQ(said.find("NOT FOUND") != std::string::npos, std::strstr(c.szName, "missing") != nullptr) << said;
  }
}

TEST_F(CTextureFileTest, AMissingFileGetsTheCheckerPlaceholderWhichSelects) {
  textureStruct handle;
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  STextureEntry& slot = cache(handle, "missing.tga");
  const std::string warned = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  EXPECT_TRUE(m_bResult);
  EXPECT_THAT(m_warnings.get(0), ::testing::HasSubstr("cannot be opened"));
  // Named on the warning channel too, which a level's check reads.
  EXPECT_THAT(warned, ::testing::HasSubstr("[TEXTURE] TextureFile.cpp("));
  EXPECT_THAT(warned, ::testing::HasSubstr("TEXTURE: *ERROR* 'missing.tga' was NOT FOUND! - using placeholder"));
  ASSERT_GT(handle.m_nSlot, 0);
  // As the processor reads its 32-bit tiles: every texel opaque, green and magenta squares.
  const uint8_t* tiles = static_cast<const uint8_t*>(textureList[slot.m_nHardwareHandle].m_poImage);
  // Finds a texel in 4 x 4 tiles of 64 bytes, 16 tiles to a row of the 64-wide placeholder, and
  // answers it with alpha in the top byte, then red, green and blue. For (5, 6) the tile starts at
  // (1 * 16 + 1) * 64 = 1088 and i is 9, so the bytes are 18, 19, 50 and 51 of that tile.
  auto texel = [tiles](int x, int y) {
    const uint8_t* tile = tiles + ((y / 4) * 16 + x / 4) * 64;
    const int i = (y % 4) * 4 + x % 4;
    return uint32_t(tile[2 * i]) << 24 | uint32_t(tile[2 * i + 1]) << 16 | uint32_t(tile[32 + 2 * i]) << 8 |
           tile[33 + 2 * i];
  };
  // A square is green when x / 4 + y / 4 is even and magenta when it is odd: (63, 59) gives 15 +
  // 14 = 29, so magenta.
  EXPECT_EQ(texel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(texel(3, 2), 0xFF00FF00u);
  EXPECT_EQ(texel(4, 0), 0xFFFF00FFu) << "4 by 4 squares";
  EXPECT_EQ(texel(4, 4), 0xFF00FF00u);
  EXPECT_EQ(texel(63, 59), 0xFFFF00FFu);
  // Selecting an uncached handle would end the program; the placeholder is selected like a loaded
  // texture.
  CMini3D::texture(&handle, 0);
  EXPECT_EQ(currentSlot[0], handle.m_nSlot);
}

TEST_F(CTextureFileTest, NamesWithoutAFileOrTooLong) {
  textureStruct handle;
  cache(handle, "");
  EXPECT_TRUE(m_bResult);
  EXPECT_EQ(handle.m_nSlot, 0);
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_STREQ(m_warnings.get(0), "Tried to use a texture with no name");

  // 255 characters is the longest name taken; one more is fatal and not cut short.
  const std::string longest(255, 'a');
  handle.setName(longest.c_str());
  EXPECT_STREQ(handle.getName(), longest.c_str());
  EXPECT_DEATH(handle.setName((longest + "a").c_str()), "Texture name 'a+' is too long");

  textureStruct render, cube, other;
  // The names are told by how they begin, and capitals do not matter. What follows the beginning
  // is not checked, so "0x" passes, but a beginning one letter short does not.
  render.setName("RENDERTEXTURE2");
  cube.setName("renderCubeMap0x");
  other.setName("renderTextur");
  EXPECT_TRUE(render.isDynamicRenderTexture());
  EXPECT_TRUE(cube.isDynamicRenderTexture());
  EXPECT_FALSE(other.isDynamicRenderTexture());
}

TEST_F(CTextureFileTest, SpecialNamesStandForRenderTargetsWhileTheyExist) {
  // Set before the reset, because the reset is what gives each declared render target its slot.
  gSpecialTextures.m_nCount = 2;
  gSpecialTextures.m_nCubeMapCount = 0;
  CMini3D::resetTextureCache();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    STextureEntry* slot = findSlot(&renderTextureList[i]);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->format().m_nType, 20);
    // For a render target the hardware handle is simply its number, so 0 is valid here, unlike for
    // a loaded texture.
    EXPECT_EQ(slot->m_nHardwareHandle, i);
  }
  textureStruct third, direct;
  // Targets are numbered from 0, so with two of them this name is one past the end and is looked
  // up as a file.
  STextureEntry& thirdSlot = cache(third, "renderTexture2");
  EXPECT_EQ(thirdSlot.format().m_nType, 17) << "no third render texture: a file, here the placeholder";
  // The digits in the name become the hardware handle, and no file is read.
  STextureEntry& directSlot = cache(direct, "directHandle37");
  EXPECT_TRUE(m_bResult);
  EXPECT_EQ(directSlot.format().m_nType, 3);
  EXPECT_EQ(directSlot.m_nHardwareHandle, 37);
  // cache() emptied the list before this load, so the placeholder's warning from the load above is
  // gone.
  EXPECT_EQ(m_warnings.getCount(), 0);
}

TEST_F(CTextureFileTest, TheFirstLevelSkipHalvesLargeTexturesAndTheReportCountsThemWhole) {
  gForceSkipFirstMIP = 1;
  // With the first level dropped, 64 x 64 with three further levels becomes 32 x 32 with two.
  writeTexture("big", patternTextureFile(3, 64, 64, 3));
  // A width of 32 is too small to halve, although the height is 64, so this texture keeps its
  // first level.
  writeTexture("narrow", patternTextureFile(3, 32, 64, 1));
  textureStruct big, narrow;
  STextureEntry& bigSlot = cache(big, "big.tga");
  ASSERT_EQ(m_warnings.getCount(), 0);
  EXPECT_EQ(bigSlot.format().m_nWidth, 32);
  EXPECT_EQ(bigSlot.format().m_nHeight, 32);
  EXPECT_EQ(bigSlot.format().m_nMipCount, 2);
  EXPECT_EQ(bigSlot.m_nSkippedFirstMip, 1);
  STextureEntry& narrowSlot = cache(narrow, "narrow.tga");
  EXPECT_EQ(narrowSlot.format().m_nWidth, 32);
  EXPECT_EQ(narrowSlot.m_nSkippedFirstMip, 0);

  COutStreamMemory out;
  textureMemoryUsageReport(out, false);
  const std::string report = reportText(out);
  char bigRow[160];
  // The row gives the size before the skip: 4096 + 1024 + 256 + 64 = 5440 texels of four bytes,
  // 21760 bytes. The level left out, 64 x 64 x 4 = 16384 bytes, is the 16.0 K of savings.
  std::snprintf(bigRow, sizeof bigRow, "%-64s%7d%7d%5d %-25s%10d  %s\n", "big.tga", 64, 64, 3, "32-bit",
                (4096 + 1024 + 256 + 64) * 4, "static");
  EXPECT_THAT(report, ::testing::HasSubstr(bigRow));
  EXPECT_THAT(report, ::testing::HasSubstr("skipped mip savings 16.0 K\n"));
}

TEST_F(CTextureFileTest, TheMemoryReportSortsNamesIgnoringCase) {
  writeTexture("b", patternTextureFile(17, 8, 8, 0));
  writeTexture("a", patternTextureFile(56, 16, 16, 0));
  textureStruct b, a;
  // Cached in the opposite order to the one expected, so the report cannot simply follow the
  // slots. It shows a name as the handle spelled it, "A.tga", though the file was written as "a".
  cache(b, "b.tga");
  cache(a, "A.tga");
  COutStreamMemory out;
  textureMemoryUsageReport(out, false);
  char expected[512];
  // Both textures take 256 bytes, 16 x 16 at one byte a texel and 8 x 8 at four, which makes the
  // total of 512 bytes, or 0.5 K.
  std::snprintf(expected, sizeof expected,
                "%-64s%7s%7s%5s %-25s%10s  %s\n"
                "%-64s%7d%7d%5d %-25s%10d  %s\n"
                "%-64s%7d%7d%5d %-25s%10d  %s\n"
                "\nTOTAL: 2 textures, 0.5 K.  0 streaming, 0.0 K.  skipped mip savings 0.0 K\n",
                "Name", "Width", "Height", "Mip", "Format", "Size", "Cache", "A.tga", 16, 16, 0, "GC 8-bit Grayscale",
                256, "static", "b.tga", 8, 8, 0, "GC 32-bit", 256, "static");
  EXPECT_EQ(reportText(out), expected);
  COutStreamMemory summary;
  // The second argument leaves out the table and gives just the totals.
  textureMemoryUsageReport(summary, true);
  EXPECT_EQ(reportText(summary),
            "2 textures: 0.5K  (non-streaming)\n0 streaming textures: 0.0K\nskipped mip savings: 0.0K\n");
}

TEST_F(CTextureFileTest, PackageChunksCacheFromTheirStream) {
  const Bytes file = writeTextureFile(patternTextureFile(17, 8, 8, 0));
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  // The disc holds no file of this name, so the texture can only have come from the stream. The
  // width of 8 checked below also rules out the 64-wide placeholder.
  cacheOptimizedTexture("packaged.tga", false, stream);
  textureStruct handle;
  handle.setName("PACKAGED.tga");
  EXPECT_TRUE(CMini3D::isTextureInCache(&handle));
  SAPITextureFormat format;
  ASSERT_TRUE(CMini3D::getTextureFormat(&handle, &format));
  EXPECT_EQ(format.m_nWidth, 8);
}

TEST_F(CTextureFileTest, TheAsynchronousLoaderFillsTheSlotWhenItsReadsComplete) {
  const STextureTypeCase cases[] = {{17, 16, 16, 1}, {3, 8, 8, 2}, {1, 8, 4, 0}, {2, 4, 4, 0}, {42, 16, 8, 0}};
  for (const STextureTypeCase& c : cases) {
    SCOPED_TRACE(c.nType);
    STextureFileDesc desc = patternTextureFile(c.nType, c.nWidth, c.nHeight, c.nMips);
    // Byte 768 is the first index behind the palette. Entry 5's red is byte 5 * 3 = 15 of the
    // payload, where the pattern holds the value 15 that is checked below.
    if (c.nType == 1 || c.nType == 2) desc.payload[768] = 5;  // texel 0 uses palette entry 5
    writeTexture("async", desc);
    // The slot is filled directly, without a handle, so the test gives it back itself with
    // release() at the end of the round.
    STextureEntry& slot = slotList[findFreeSlot()];
    // Success means that the reads were started. Name, format and hardware handle are to be relied
    // on once waitForPendingLoad() has brought m_nPendingLoad back to 0.
    ASSERT_TRUE(slot.loadOptimizedAsync("async.tga", 3));
    EXPECT_GT(slot.m_nPendingLoad, 0);
    slot.waitForPendingLoad();
    EXPECT_EQ(slot.m_nPendingLoad, 0);
    EXPECT_STREQ(slot.m_szName, "async.tga");
    EXPECT_EQ(slot.format().m_nType, c.nType);
    EXPECT_EQ(slot.format().m_nWidth, c.nWidth);
    EXPECT_EQ(slot.format().m_nMipCount, c.nMips);
    ASSERT_GT(slot.m_nHardwareHandle, 0);
    EXPECT_EQ(slot.m_oTexture.m_poPixels, nullptr) << "uploaded and dropped";
    if (c.nType == 1 || c.nType == 2) {
      const uint8_t* tile = static_cast<const uint8_t*>(textureList[slot.m_nHardwareHandle].m_poImage);
      EXPECT_EQ(tile[1], 15) << "palette entry 5's red";
      // Type 1 fills its alpha with 255, while type 2 takes it from an opacity map, so a fixed
      // value is expected for type 1 alone.
      if (c.nType == 1) {
        EXPECT_EQ(tile[0], 255);
      }
    }
    slot.release();
  }
}

TEST_F(CTextureFileTest, AnAsynchronousHeaderThatTheBackEndWouldRefuseEmptiesTheSlot) {
  writeTexture("async", patternTextureFile(43, 8, 8, 0));
  STextureEntry& slot = slotList[findFreeSlot()];
  const int before = backEndTexturesInUse();
  // The start succeeds because the header has not been judged yet; the refusal shows after the
  // wait. The slot then has an empty name and, unlike with cacheTexture(), no placeholder takes
  // its place, so the back end's count is unchanged.
  ASSERT_TRUE(slot.loadOptimizedAsync("async.tga", 3));
  slot.waitForPendingLoad();
  EXPECT_EQ(slot.m_szName[0], 0);
  EXPECT_EQ(backEndTexturesInUse(), before);
}

}  // namespace
