/*
 * Checks the banner shown for the game's saves, from its pictures on the disc to the finished
 * banner.bin in the NAND memory. Raw or texture files become 16-bit texels in two global buffers,
 * which loadWiiSaveImages fills and createBanner copies into the file beside the game's name as
 * UTF-16. The name comes from the message list and passes through the text helpers tested at the
 * end. Buffers, message list and language are global, so the fixture resets them around each test,
 * and pictures have to be loaded before the banner that is to show them.
 */
#include "platform/storage/SaveBanner.h"

#include "core/Heap.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "io/FileInfo.h"
#include "tests/platform/storage/StorageFixture.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MessageListWriter.h"
#include "tools/SaveFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A raw picture: every pixel (r, g, b, a) = (x, y, 0, 255) unless set otherwise.
SaveBytes rawPicture(int width, int height) {
  SaveBytes bytes(static_cast<size_t>(width * height * 4));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows follow each other without padding, four bytes to a pixel. The coordinates fit a byte
      // because the pictures used here are at most 192 wide and 64 high.
      uint8_t* pixel = &bytes[static_cast<size_t>((y * width + x) * 4)];
      pixel[0] = static_cast<uint8_t>(x);
      pixel[1] = static_cast<uint8_t>(y);
      pixel[2] = 0;
      pixel[3] = 255;
    }
  return bytes;
}

// The width must be that of the picture, as it gives the length of a row. The coordinates are not
// checked and must lie inside.
void setPixel(SaveBytes& picture, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* pixel = &picture[static_cast<size_t>((y * width + x) * 4)];
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
  pixel[3] = a;
}

uint16_t texel(const char* picture, int index) {
  // The index counts texels of two bytes. Reading them as big-endian gives the same value on any
  // host.
  return getBigEndian16(reinterpret_cast<const uint8_t*>(picture) + 2 * index);
}

class SaveBannerTest : public CStorageTest {
 protected:
  void SetUp() override {
    CStorageTest::SetUp();
    resetGetFileInfoHooks();
    killMessage();
    // A load keeps pictures that are already there, so those of an earlier test have to go first.
    unloadWiiSaveImages();
    m_eLanguage = currentLanguage;
  }
  void TearDown() override {
    unloadWiiSaveImages();
    killMessage();
    currentLanguage = m_eLanguage;
  }
  // Makes a message list with the game's name as its only entry. The ASSERT leaves only this
  // helper, so after a failure the calling test still runs on.
  void useGameName(const std::string& name) {
    m_disc.write("world/en/msglist.txt", makeMessageList({{"APP_NAME", name}}));
    ASSERT_TRUE(initMessage("world\\en\\msglist.txt"));
  }
  CTempDisc m_disc;
  ELanguage m_eLanguage;
};

TEST_F(SaveBannerTest, RawPixelsBecomeTiledBigEndianTexels) {
  SaveBytes raw = rawPicture(192, 64);
  setPixel(raw, 192, 0, 0, 255, 255, 255, 0);
  setPixel(raw, 192, 1, 0, 255, 255, 255, 1);
  setPixel(raw, 192, 2, 0, 8, 16, 24, 255);
  m_disc.write("banner.raw", raw);
  std::vector<char> picture(kBannerTextureSize);
  // Each colour keeps its upper five bits, and the top bit is clear for alpha 0 but set even for
  // alpha 1. The pixel (8, 16, 24, 255) becomes 1, 2 and 3 in the three fields: 0x8000 + 0x400 +
  // 0x40 + 3 = 0x8443.
  ASSERT_EQ(0, getARGBTexData("banner.raw", picture.data(), kBannerTextureSize));
  EXPECT_EQ(0x7FFF, texel(picture.data(), 0));
  EXPECT_EQ(0xFFFF, texel(picture.data(), 1));
  EXPECT_EQ(0x8443, texel(picture.data(), 2));
  const uint8_t bytes[] = {0x84, 0x43};
  EXPECT_EQ(0, memcmp(picture.data() + 4, bytes, 2));
  // Within a tile rows go down; tiles go across, then down.
  auto expected = [](int x, int y) { return static_cast<uint16_t>(0x8000 | (x >> 3) << 10 | (y >> 3) << 5); };
  // A tile is 4 by 4 texels, so 48 of them span the width of 192. Index 16 * 47 + 15 is the last
  // texel of the top row of tiles, at (191, 3), and 16 * 48 begins the next row of tiles at (0,
  // 4). The last index, 12287, is (191, 63): 23 in red and 7 in green give 0xDCE0.
  struct SCase {
    int index, x, y;
  } cases[] = {{4, 0, 1}, {15, 3, 3}, {16, 4, 0}, {16 * 47 + 15, 191, 3}, {16 * 48, 0, 4}, {12287, 191, 63}};
  for (const SCase& c : cases) EXPECT_EQ(expected(c.x, c.y), texel(picture.data(), c.index)) << c.index;

  // Refused in turn are a file one byte short, a buffer too small for the picture, and a missing
  // file.
  m_disc.write("short.raw", SaveBytes(raw.begin(), raw.end() - 1));
  EXPECT_EQ(-1, getARGBTexData("short.raw", picture.data(), kBannerTextureSize));
  EXPECT_EQ(-1, getARGBTexData("banner.raw", picture.data(), 100));
  EXPECT_EQ(-1, getARGBTexData("missing.raw", picture.data(), kBannerTextureSize));
}

TEST_F(SaveBannerTest, TextureFilesAreWalkedBlockByBlockAndHostileBlocksRefused) {
  Bytes pixels(kIconTextureSize);
  // Neighbouring bytes differ, so pixels copied from a slightly wrong place would not compare
  // equal.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  // The picture's block comes second, so the walk has to step over a block it does not know.
  m_disc.write("good.tga", writeBannerTexture({{"otherblk", Bytes(20, 1), -1}, {"nw4r_txd", pixels, -1}}));
  std::vector<char> picture(kIconTextureSize);
  ASSERT_EQ(kIconTextureSize, getTgaTexData("good.tga", picture.data(), kIconTextureSize));
  EXPECT_EQ(0, memcmp(pixels.data(), picture.data(), pixels.size()));

  Bytes pointsOutside = writeBannerTexture({{"nw4r_txd", pixels, -1}});
  // An offset of 0xFFFFFFF0 points far outside the file, but in 32-bit sums it wraps round: added
  // to 32 it gives 16, which looks like a valid place.
  putBigEndian32(pointsOutside.data() + 34, 0xFFFFFFF0u);
  // The block sizes must not be believed. A size of 0 would keep the walk on the same block for
  // ever, a huge one would wrap round, and one larger than the bytes present would read past the
  // file. A picture two bytes short, or one under another block name, is refused too.
  struct SCase {
    const char* name;
    Bytes file;
  } cases[] = {
      {"zero.tga", writeBannerTexture({{"otherblk", Bytes(20, 1), 0}, {"nw4r_txd", pixels, -1}})},
      {"small.tga", writeBannerTexture({{"otherblk", Bytes(20, 1), 11}, {"nw4r_txd", pixels, -1}})},
      {"huge.tga", writeBannerTexture({{"otherblk", Bytes(20, 1), 0xFFFFFFF0ll}, {"nw4r_txd", pixels, -1}})},
      {"shortblk.tga", writeBannerTexture({{"nw4r_txd", Bytes(pixels.begin(), pixels.end() - 2), -1}})},
      {"longsize.tga", writeBannerTexture({{"nw4r_txd", Bytes(100, 3), 12 + kIconTextureSize}})},
      {"none.tga", writeBannerTexture({{"otherblk", pixels, -1}})},
      {"outside.tga", pointsOutside},
      {"tiny.tga", Bytes(20, 0)},
  };
  for (const SCase& c : cases) {
    m_disc.write(c.name, c.file);
    EXPECT_EQ(-1, getTgaTexData(c.name, picture.data(), kIconTextureSize)) << c.name;
  }
  EXPECT_EQ(-1, getTgaTexData("missing.tga", picture.data(), kIconTextureSize));
}

TEST_F(SaveBannerTest, PicturesComeFromTheLanguagesTextureThenRawThenPlainWhite) {
  // The disc has no pictures yet. Both buffers are still made and filled with 0xFF, so there is
  // something to put in a banner.
  loadWiiSaveImages();
  ASSERT_NE(nullptr, gWiiSaveBannerTexture);
  ASSERT_NE(nullptr, gWiiSaveIconTexture);
  EXPECT_EQ(std::vector<char>(kBannerTextureSize, char(0xFF)),
            std::vector<char>(gWiiSaveBannerTexture, gWiiSaveBannerTexture + kBannerTextureSize));
  EXPECT_EQ(std::vector<char>(kIconTextureSize, char(0xFF)),
            std::vector<char>(gWiiSaveIconTexture, gWiiSaveIconTexture + kIconTextureSize));
  unloadWiiSaveImages();
  EXPECT_EQ(nullptr, gWiiSaveBannerTexture);

  currentLanguage = eLanguageFrench;
  m_disc.write("banner.tga", writeBannerTexture({{"nw4r_txd", Bytes(kBannerTextureSize, 0x11), -1}}));
  // The French file must win over the general one, hence the different fill bytes. The icon has no
  // texture file at all, so its raw picture is used; its first pixel is opaque black, which gives
  // 0x8000.
  m_disc.write("banner_fr.tga", writeBannerTexture({{"nw4r_txd", Bytes(kBannerTextureSize, 0x22), -1}}));
  m_disc.write("icon.raw", rawPicture(48, 48));
  loadWiiSaveImages();
  EXPECT_EQ(0x22, gWiiSaveBannerTexture[100]);
  EXPECT_EQ(0x8000, texel(gWiiSaveIconTexture, 0));
  char* first = gWiiSaveBannerTexture;
  // The file on the disc changes to 0x33, so a second load that read it again would show in the
  // buffer.
  m_disc.write("banner_fr.tga", writeBannerTexture({{"nw4r_txd", Bytes(kBannerTextureSize, 0x33), -1}}));
  loadWiiSaveImages();  // warns and keeps what it has
  EXPECT_EQ(first, gWiiSaveBannerTexture);
  EXPECT_EQ(0x22, gWiiSaveBannerTexture[100]);

  // A banner that found no memory is tried again; the icon already there is kept, not
  // taken (and lost) a second time.
  char* icon = gWiiSaveIconTexture;
  // Brings about the state after a failed allocation: no banner, but an icon. The 0x33 below shows
  // that the banner was read anew, and the equal pointer that the icon was left alone.
  ourFree(gWiiSaveBannerTexture);
  gWiiSaveBannerTexture = nullptr;
  loadWiiSaveImages();
  EXPECT_EQ(0x33, gWiiSaveBannerTexture[100]);
  EXPECT_EQ(icon, gWiiSaveIconTexture);
}

TEST_F(SaveBannerTest, BannerFileHasTheConsolesLayout) {
  // The name ends in two bytes above 0x7F: 0x99 must become the trademark sign U+2122, and 0xE9
  // keeps its value as U+00E9.
  useGameName("Kelvane\x99 \xE9");
  m_disc.write("banner.tga", writeBannerTexture({{"nw4r_txd", Bytes(kBannerTextureSize, 0x5A), -1}}));
  m_disc.write("icon.tga", writeBannerTexture({{"nw4r_txd", Bytes(kIconTextureSize, 0xA5), -1}}));
  loadWiiSaveImages();
  ASSERT_TRUE(nand.createBanner(false));
  SaveBytes file = m_flash.read("banner.bin");
  ASSERT_EQ(29344u, file.size());
  // Starts from zeros, so the space behind each text and all other unset bytes must be zero in the
  // file as well. The parts add up: 160 bytes before the pictures, 24576 for the banner and 4608
  // for the icon make 29344.
  SaveBytes expected(29344, 0);
  putBigEndian32(expected.data() + 4, 0x10);
  const char16_t title[] = u"Kelvane\u2122 \u00E9";
  for (int i = 0; title[i] != 0; ++i) putBigEndian16(expected.data() + 32 + 2 * i, title[i]);
  const char16_t second[] = u"Kelvane";
  for (int i = 0; second[i] != 0; ++i) putBigEndian16(expected.data() + 96 + 2 * i, second[i]);
  memset(expected.data() + 160, 0x5A, kBannerTextureSize);
  memset(expected.data() + 24736, 0xA5, kIconTextureSize);
  EXPECT_EQ(expected, file);

  // Italian has a second line of its own.
  currentLanguage = eLanguageItalian;
  ASSERT_TRUE(nand.createBanner(true));
  file = m_flash.read("banner.bin");
  EXPECT_NE(expected, file);
  // From byte 160 on there are only pictures, which do not depend on the language here, so the
  // difference lies in the text.
  EXPECT_EQ(SaveBytes(expected.begin() + 160, expected.end()), SaveBytes(file.begin() + 160, file.end()));
}

TEST_F(SaveBannerTest, AnExistingBannerIsKeptUnlessMadeAnew) {
  ASSERT_TRUE(nand.createBanner(false));  // no pictures: warned and plain white
  SaveBytes white = m_flash.read("banner.bin");
  EXPECT_EQ(0xFF, white[160]);
  m_disc.write("banner.tga", writeBannerTexture({{"nw4r_txd", Bytes(kBannerTextureSize, 0x5A), -1}}));
  loadWiiSaveImages();
  // With a banner present the call reports success without writing, although new pictures are
  // loaded by now. Only the true argument replaces the file.
  EXPECT_TRUE(nand.createBanner(false));
  EXPECT_EQ(white, m_flash.read("banner.bin"));
  EXPECT_TRUE(createBannerFile(true));
  EXPECT_EQ(0x5A, m_flash.read("banner.bin")[160]);
}

TEST_F(SaveBannerTest, GameNamesTooLongForTheBannerAreRefused) {
  struct SCase {
    std::string name;
    bool bFits;
  } cases[] = {
      {std::string(31, 'k'), true},
      {std::string(32, 'k'), false},
      {std::string(20, '\xE9'), true},           // 40 bytes of UTF-8, 20 units
      {std::string(32, '\xE9'), false},          // 64 bytes of UTF-8
      {std::string(200, 'k'), false},
  };
  for (const SCase& c : cases) {
    // Drops the list with the previous name before the next one is loaded.
    killMessage();
    useGameName(c.name);
    EXPECT_EQ(c.bFits, nand.createBanner(true)) << c.name.size();
    EXPECT_EQ(c.bFits, m_flash.exists("banner.bin")) << c.name.size();
    m_flash.write("banner.bin", {});
    // The next case has to start without a banner, or one left by a name that fits would make a
    // refused name look written.
    std::filesystem::remove(m_flash.hostPath("banner.bin"));
  }
}

TEST(SaveBannerTextTest, Latin1BecomesUtf8WithinItsBuffer) {
  // 0xE9 becomes the pair C3 A9 and 0x99 the pair C2 99. The latter is U+0099, so the trademark
  // sign in the banner's title is not made by this step.
  EXPECT_STREQ("a\xC3\xA9\xC2\x99z", convertAsciiStringToUTF8String("a\xE9\x99z"));
  std::string many(300, '\xE9');
  // 300 characters would need 600 bytes. The text stops after 199 whole pairs, 398 bytes, and
  // never in the middle of a character.
  EXPECT_EQ(398u, strlen(convertAsciiStringToUTF8String(many.c_str())));
}

TEST(SaveBannerTextTest, Utf8SequencesAreTestedAndDecodedOneUnitAtATime) {
  // The illegal ones include bytes that cannot lead, encodings longer than needed (E0 9F 80, where
  // E0 A0 80 is the first proper one) and values above U+10FFFF (F4 90 80 80, one past F4 8F BF
  // BF).
  struct SLegal {
    std::vector<uint8_t> bytes;
    bool bLegal;
  } legal[] = {
      {{0x41}, true},        {{0x80}, false},       {{0xC1, 0x80}, false}, {{0xC2, 0x80}, true},
      {{0xC3, 0xC0}, false}, {{0xE0, 0x9F, 0x80}, false}, {{0xE0, 0xA0, 0x80}, true},
      {{0xED, 0xA0, 0x80}, true},  // surrogates pass
      {{0xF0, 0x8F, 0x80, 0x80}, false}, {{0xF4, 0x90, 0x80, 0x80}, false}, {{0xF4, 0x8F, 0xBF, 0xBF}, true},
      {{0xF5, 0x80, 0x80, 0x80}, false}, {{0xE2, 0x84, 0x00}, false},
  };
  for (const SLegal& c : legal)
    EXPECT_EQ(c.bLegal, IsLegalUTF8(c.bytes.data(), static_cast<int>(c.bytes.size()))) << int(c.bytes[0]);
  // No sequence is longer than four bytes, so a length of 5 is refused whatever the bytes are.
  EXPECT_FALSE(IsLegalUTF8(reinterpret_cast<const unsigned char*>("abcde"), 5));

  // The decoder moves the pointer past what it has read: E2 84 A2 gives 0x2000 + 0x100 + 0x22 =
  // 0x2122 and moves by 3. A bad sequence gives 0x41, the letter A, and moves by one byte, so a
  // loop over a text still gets on.
  struct SDecode {
    std::vector<uint8_t> bytes;  // zero-terminated
    uint16_t unit;
    int advance;
  } decode[] = {
      {{0x41, 0}, 0x41, 1},
      {{0xC3, 0xA9, 0}, 0xE9, 2},
      {{0xE2, 0x84, 0xA2, 0}, 0x2122, 3},
      {{0xC0, 0x80, 0}, 0x41, 1},
      {{0xE2, 0x84, 0}, 0x41, 1},  // cut short by the terminator: nothing past it is read
  };
  for (const SDecode& c : decode) {
    const unsigned char* p = c.bytes.data();
    EXPECT_EQ(c.unit, ConvertUTF8toUTF16(p));
    EXPECT_EQ(c.advance, p - c.bytes.data());
  }
}

}  // namespace
