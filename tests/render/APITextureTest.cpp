// The texture format record: its stored size, the memory size of each type, the type names
// and classes.
#include "render/APITexture.h"

namespace {

// Each further level counts a quarter of the texels before it, whatever the shape: 8 by 2 gives
// 16, 4 and 1, although halving the sides would make the last level 2 by 1. The mip count leaves
// out the base level, so 0 still means one level. Types without a known size give 0.
TEST(APITextureTest, MemorySizesCountTheLevelsByQuarters) {
  const struct {
    int nType, nWidth, nHeight, nMips, nBytes;
  } cases[] = {
      {3, 8, 2, 2, 84},                            // 16 + 4 + 1 texels
      {20, 64, 64, 0, 0},        {21, 64, 64, 3, 0},
      {24, 8, 8, 1, (64 + 16) * 4 * 6},           // six faces
      {53, 4, 4, 0, 16 * 4 * 6},
      {1, 64, 64, 2, 1024 + 4096 + 1024 + 256},
      {18, 16, 16, 0, 512 + 256}, {42, 8, 8, 0, 32 + 32}, {11, 8, 8, 1, (64 + 16) / 2},
      {35, 4, 4, 0, 64 + 8},     {6, 64, 64, 0, 0},  {60, 8, 8, 0, 0}, {99, 8, 8, 0, 0},
      {17, 1024, 1024, 0x7FFFFFFF, 1398101 * 4},  // a stored count that never ends stops at no texels
  };
  for (const auto& c : cases) {
    SAPITextureFormat f = {c.nType, c.nWidth, c.nHeight, 0, c.nMips, 0.0f, 0};
    EXPECT_EQ(f.getMemorySizeInBytes(), c.nBytes) << c.nType;
  }
}

TEST(APITextureTest, TypesHaveTheirNamesAndClasses) {
  EXPECT_STREQ(getTextureTypeName(1), "paletted (24)");
  EXPECT_STREQ(getTextureTypeName(53), "Wii cube map 8888");
  EXPECT_STREQ(getTextureTypeName(60), "PS3 YUY2 Little Endian Linear");
  // These are gaps within the range as well as numbers beyond its ends; 60 is the last type with a
  // name.
  for (int type : {16, 36, 41, 45, 46, 61, 1000, -1}) EXPECT_STREQ(getTextureTypeName(type), "(unknown format)") << type;
  for (int type = 0; type <= 60; ++type) {
    const bool cube = type == 21 || type == 24 || type == 25 || type == 27 || type == 38 || type == 53 ||
                      type == 54 || type == 58;
    EXPECT_EQ(getTextureClassForTextureType(type), cube ? 2 : 0) << type;
  }
  for (int type : {1, 2, 3, 8, 11, 17, 18, 19, 42, 53, 56, 59}) EXPECT_TRUE(isTextureTypeAcceptedByBackEnd(type));
  // Having a size does not make a type acceptable: 24 has one and is refused. Nor does being a
  // cube map decide it, since 53 is accepted above.
  for (int type : {4, 20, 21, 23, 24, 43, 47, 50}) EXPECT_FALSE(isTextureTypeAcceptedByBackEnd(type));
}

TEST(APITextureDeathTest, MipLevelOffsetsAreNotKnownOnThisPlatform) {
  SAPITextureFormat none = {22, 8, 8, 0, 0, 0.0f, 0};
  EXPECT_EQ(none.getMipLevelOffset(1), -1);
  none.m_nType = 61;
  EXPECT_EQ(none.getMipLevelOffset(0), -1);
  SAPITextureFormat plain = {17, 8, 8, 0, 0, 0.0f, 0};
  // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
  // so the test program itself goes on.
  EXPECT_DEATH(plain.getMipLevelOffset(0), "Unhandled texture type");
}

}  // namespace
