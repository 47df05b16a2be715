/*
 * Builds render packet data blocks in memory, loads them into packets, renders these and checks
 * the recorded draws, the counters and the skinned vertices. The block builder writes the
 * big-endian layout that the loader reads; the fixture supplies a random skeleton, and a
 * double-precision sum over the bones is the reference for the results. Skinned packets take one
 * of two paths: with a cache key and room in the frame's budget the transformed vertices are
 * cached and drawn by display list, otherwise they are sent inline. The skeleton, the cache and
 * the counters are global, so the fixture sets them afresh before a test. A last group damages a
 * valid block in one way at a time and expects the load to be fatal.
 */
#include "GXTestSupport.h"

#include "io/MemoryStream.h"
#include "platform/gx/GXRenderPacket.h"
#include "platform/gx/SkinnedVertexCache.h"
#include "render/RenderPacket.h"

#include <cmath>
#include <random>

namespace {

// One skinned vertex as stored: position with 7 fraction bits, a unit normal, and up to
// four (bone, weight) pairs with weights of 7 fraction bits.
struct SSkinVertex {
  // Raw units are 1/128, so 128 stands for 1.0 and -20000 for -156.25.
  int16_t anPosition[3];
  int16_t anNormal[3];
  int nStoredCount;  // the count byte; 1 to 3, anything else means 4
  // There is room for four pairs whatever the count says; the block builder writes just the first
  // ones that the count covers.
  int16_t anWeight[4];
  uint8_t anBone[4];
};

const uint8_t kPositionFrac = 7;

// Stores the high byte first whatever the host's byte order. It overwrites in place, so the block
// must already reach past at + 1.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v >> 16));
  put16(b, at + 2, static_cast<uint16_t>(v));
}

// The value becomes unsigned before the shift, so a negative number keeps its two's complement
// bytes: -2 is 0xFFFE and appends FF, FE.
void append16(std::vector<uint8_t>& b, int16_t v) {
  b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// A data block: header, a display list of one triangle list over the vertices in order
// (position, normal and texture indices, 8-bit), the attribute array and, for skinned
// packets, the skin records. Static packets use format 1 (S16 positions, S8 normals, S16
// texture coordinates); skinned ones format 6.
std::vector<uint8_t> buildBlock(int vertices, bool skinned, const std::vector<SSkinVertex>& skin = {}) {
  // Four bytes come before the indices: one left zero, the draw command and a 16-bit count. The
  // total is rounded up to 32: three vertices need 4 + 9 = 13 bytes and six need 22, so both lists
  // take 32.
  int listLength = (4 + 3 * vertices + 31) & ~31;
  // A static vertex takes 6 bytes of position, 3 of normal and 4 of texture coordinates, 13 in
  // all. A skinned one has its position and normal in the skin records, which leaves the 4 bytes
  // of texture coordinates here.
  int stride = skinned ? 4 : 13;
  int arrayLength = stride * vertices;
  std::vector<uint8_t> block(0x20 + listLength + arrayLength, 0);
  put32(block, 0x00, listLength);
  put32(block, 0x04, 0x19);
  put32(block, 0x08, arrayLength);
  block[0x0C] = static_cast<uint8_t>(stride);
  block[0x0D] = kPositionFrac;
  block[0x0E] = 10;
  block[0x0F] = 1;
  block[0x10] = skinned ? 6 : 1;
  block[0x11] = kGCPacketVersion;
  block[0x15] = 3;
  // The low three bits of a GX draw command select the vertex format, so they must agree with the
  // format byte at 0x10.
  block[0x21] = GX_TRIANGLES | block[0x10];
  put16(block, 0x22, static_cast<uint16_t>(vertices));
  for (int v = 0; v < vertices; ++v) {
    // The three indices of a vertex are all v. Being single bytes, they limit a block to 256
    // vertices.
    for (int i = 0; i < 3; ++i) block[0x24 + 3 * v + i] = static_cast<uint8_t>(v);
  }
  // Records have no fixed size: 13 bytes plus 3 for each bone, so 16 with one bone and 25 with
  // four. A reader has to walk them in order, and a misread count shifts all the records after it.
  for (const SSkinVertex& s : skin) {
    for (int16_t p : s.anPosition) append16(block, p);
    for (int16_t n : s.anNormal) append16(block, n);
    block.push_back(static_cast<uint8_t>(s.nStoredCount));
    int bones = s.nStoredCount >= 1 && s.nStoredCount <= 3 ? s.nStoredCount : 4;
    // All weights of a record come before its first bone number; they are not interleaved.
    for (int b = 0; b < bones; ++b) append16(block, s.anWeight[b]);
    for (int b = 0; b < bones; ++b) block.push_back(s.anBone[b]);
  }
  block.resize((block.size() + 31) & ~size_t(31), 0);
  return block;
}

class CTestPacket {
 public:
  // Type, length and counts are set before loadData because the load checks the block against
  // them: an unknown type or too many vertices for the skin records is fatal there.
  CRenderPacket m_oPacket;
  explicit CTestPacket(const std::vector<uint8_t>& block, int vertices, int faces, bool skinned) {
    m_oPacket.m_nType = skinned ? kRenderPacketSkinned : kRenderPacketStatic;
    m_oPacket.m_nDataLength = static_cast<int>(block.size());
    m_oPacket.m_nVertexCount = vertices;
    m_oPacket.m_nFaceCount = faces;
    CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
    m_oPacket.loadData(stream);
  }
};

void renderOne(CRenderPacket& packet) {
  CRenderPacket* list[] = {&packet};
  CRenderPacket::renderPacketList(list, 1);
}

// CMini3D::theBoneList points straight at this array, so a test that changes a bone changes the
// skeleton in use. SetUp fills it again.
SBoneMatrix s_aoBones[4];

class CGXRenderPacketTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    clearSkeletalRenderCache();  // what earlier tests cached was never presented
    // The fixed seed gives the same skeleton for each test, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (SBoneMatrix& bone : s_aoBones) {
      for (auto& row : bone.m) {
        for (float& v : row) v = value(random);
      }
    }
    CMini3D::theBoneList = s_aoBones;
    // Valid bone numbers are 0 to 3.
    CMini3D::theBoneCount = 4;
    CMini3D::polyFlag = 0xC0;
    // With the counters at zero the tests can compare them with absolute numbers.
    CMini3D::stats.reset();
  }

  // Weights run from 0 to 128, that is 0.0 to 1.0, and need not add up to one, because the
  // reference sums them as they are. The same seed yields the same skin.
  static std::vector<SSkinVertex> randomSkin(int vertices, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> position(-20000, 20000), count(1, 4), bone(0, 3), weight(0, 128);
    std::vector<SSkinVertex> skin(vertices);
    for (SSkinVertex& s : skin) {
      for (int16_t& p : s.anPosition) p = static_cast<int16_t>(position(random));
      s.anNormal[0] = 0;
      s.anNormal[1] = 32767;
      s.anNormal[2] = 0;
      s.nStoredCount = count(random);
      for (int b = 0; b < 4; ++b) {
        s.anWeight[b] = static_cast<int16_t>(weight(random));
        s.anBone[b] = static_cast<uint8_t>(bone(random));
      }
    }
    return skin;
  }

  // The reference: sum over bones of weight x bone x (p, 1), in double precision.
  static void expectTransformed(const std::vector<SSkinVertex>& skin, const float* out) {
    // The output has six floats per vertex, position then normal, so vertex 2 starts at out[12].
    for (size_t v = 0; v < skin.size(); ++v) {
      const SSkinVertex& s = skin[v];
      int bones = s.nStoredCount >= 1 && s.nStoredCount <= 3 ? s.nStoredCount : 4;
      double p[3] = {}, n[3] = {};
      for (int b = 0; b < bones; ++b) {
        double w = s.anWeight[b] / 128.0;
        const float(*m)[4] = s_aoBones[s.anBone[b]].m;
        for (int r = 0; r < 3; ++r) {
          // Column 3 of a row is the translation. It is added to positions and left out of the
          // normal below, which must not move with the bone.
          p[r] += w * (m[r][0] * (s.anPosition[0] / 128.0) + m[r][1] * (s.anPosition[1] / 128.0) +
                       m[r][2] * (s.anPosition[2] / 128.0) + m[r][3]);
          n[r] += w * (m[r][0] * (s.anNormal[0] / 32768.0) + m[r][1] * (s.anNormal[1] / 32768.0) +
                       m[r][2] * (s.anNormal[2] / 32768.0));
        }
      }
      for (int r = 0; r < 3; ++r) {
        // The tolerance grows with the value, since the tested code works in floats: 0.001 near
        // zero and about 0.3 at 300. Normals stay small and get a tenth of that.
        EXPECT_NEAR(out[6 * v + r], p[r], 1e-3 * (1.0 + std::fabs(p[r]))) << "vertex " << v;
        EXPECT_NEAR(out[6 * v + 3 + r], n[r], 1e-4 * (1.0 + std::fabs(n[r]))) << "vertex " << v;
      }
    }
  }
};

TEST_F(CGXRenderPacketTest, AStaticPacketIsOneDisplayListCall) {
  CTestPacket packet(buildBlock(3, false), 3, 1, false);
  renderOne(packet.m_oPacket);
  const SGXFrameRecord& frame = GXHostCurrentFrame();
  ASSERT_EQ(frame.oDraws.size(), 1u);
  EXPECT_TRUE(frame.oDraws[0].bDisplayList);
  EXPECT_EQ(frame.oDraws[0].nVertices, 3);
  EXPECT_EQ(frame.oDraws[0].nFormat, 1);
  EXPECT_EQ(CMini3D::stats.m_nPolygons, 1);
  EXPECT_EQ(CMini3D::stats.m_nVertices, 3);
  EXPECT_EQ(CMini3D::stats.m_nDrawCalls, 1);
}

TEST_F(CGXRenderPacketTest, OversizedPacketsAreSkipped) {
  struct SCase {
    int nVertices, nFaces;
    size_t nDraws;
  };
  // 27200 is the largest vertex count that is still drawn, and the limit holds for faces too.
  const SCase cases[] = {{27200, 1, 1}, {27201, 1, 0}, {3, 27201, 0}};
  for (const SCase& c : cases) {
    CTestPacket packet(buildBlock(3, false), 3, 1, false);
    // Raised after the load, while the block still holds three vertices, so the one draw of the
    // first case remains valid.
    packet.m_oPacket.m_nVertexCount = c.nVertices;
    packet.m_oPacket.m_nFaceCount = c.nFaces;
    GXHostResetRecords();
    renderOne(packet.m_oPacket);
    EXPECT_EQ(GXHostCurrentFrame().oDraws.size(), c.nDraws) << c.nVertices << " " << c.nFaces;
  }
}

TEST_F(CGXRenderPacketTest, PacketsWithEqualHeadersSetTheStatesOnce) {
  // These two headers differ in array length, 3 x 13 = 39 bytes against 6 x 13 = 78, and still
  // count as equal: what decides is whether the states they ask for are the same.
  CTestPacket a(buildBlock(3, false), 3, 1, false);
  CTestPacket b(buildBlock(6, false), 6, 2, false);
  std::vector<uint8_t> other = buildBlock(3, false);
  // The format byte and the draw command change together, or the list would name a format that was
  // not set up.
  other[0x10] = 2;  // another vertex format
  other[0x21] = GX_TRIANGLES | 2;
  CTestPacket c(other, 3, 1, false);
  struct SCase {
    CRenderPacket* poSecond;
    int nStateSets;
  };
  const SCase cases[] = {{&b.m_oPacket, 1}, {&c.m_oPacket, 2}};
  for (const SCase& sc : cases) {
    GXHostResetRecords();
    CRenderPacket* list[] = {&a.m_oPacket, sc.poSecond};
    CRenderPacket::renderPacketList(list, 2);
    EXPECT_EQ(count(kGXCallLoadTexMtx), sc.nStateSets);  // one texture matrix per state set-up
    EXPECT_EQ(GXHostCurrentFrame().oDraws.size(), 2u);
  }
}

TEST_F(CGXRenderPacketTest, ASkinnedPacketDrawnTwiceInAFrameIsTransformedOnce) {
  std::vector<SSkinVertex> skin = randomSkin(3, 1);
  std::vector<uint8_t> block = buildBlock(3, true, skin);
  CTestPacket packet(block, 3, 1, true);
  // A non-zero ID allows caching. An entry is found by this ID, the packet's data pointer and the
  // frame number, as in the lookup below.
  CMini3D::boneCacheID = 42;
  renderOne(packet.m_oPacket);
  ASSERT_EQ(skeletalRenderCacheEntriesInUse(), 1);
  SSkeletalRenderCacheEntry* entry =
      findSkeletalRenderCacheEntry(42, packet.m_oPacket.m_poData, currentFrameNumber);
  ASSERT_NE(entry, nullptr);
  // Cached, the vertices are the processor's arrays: big-endian.
  std::vector<float> cached(6 * skin.size());
  // The entry holds its block's address as an integer.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(entry->nBlock);
  for (size_t i = 0; i < cached.size(); ++i) {
    const uint32_t bits = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                          uint32_t(bytes[4 * i + 2]) << 8 | uint32_t(bytes[4 * i + 3]);
    // Copying the bits reads them as a float without breaking the aliasing rules.
    std::memcpy(&cached[i], &bits, 4);
  }
  expectTransformed(skin, cached.data());
  // A changed skeleton does not reach this frame's second pass: it reuses the vertices.
  float before = reinterpret_cast<const float*>(entry->nBlock)[0];
  // Moving all four bones by 100 in x would shift a vertex by 100 times its sum of weights if it
  // were transformed again.
  s_aoBones[0].m[0][3] += 100.0f;
  s_aoBones[1].m[0][3] += 100.0f;
  s_aoBones[2].m[0][3] += 100.0f;
  s_aoBones[3].m[0][3] += 100.0f;
  renderOne(packet.m_oPacket);
  EXPECT_EQ(skeletalRenderCacheEntriesInUse(), 1);
  // Both sides are the same raw big-endian bytes read as a host float, so this tells whether they
  // changed, not what the coordinate is.
  EXPECT_EQ(reinterpret_cast<const float*>(entry->nBlock)[0], before);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 2u);
  EXPECT_TRUE(GXHostCurrentFrame().oDraws[0].bDisplayList);
  EXPECT_TRUE(GXHostCurrentFrame().oDraws[1].bDisplayList);
  // Reusing the vertices saves the transform but not the count: two passes of 1 face and 3
  // vertices give 2 and 6.
  EXPECT_EQ(CMini3D::stats.m_nPolygons, 2);
  EXPECT_EQ(CMini3D::stats.m_nVertices, 6);
}

TEST_F(CGXRenderPacketTest, WithoutACacheKeyTheVerticesGoInline) {
  std::vector<SSkinVertex> skin = randomSkin(6, 2);
  CTestPacket packet(buildBlock(6, true, skin), 6, 2, true);
  CMini3D::boneCacheID = 0;
  renderOne(packet.m_oPacket);
  EXPECT_EQ(skeletalRenderCacheEntriesInUse(), 0);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  EXPECT_FALSE(GXHostCurrentFrame().oDraws[0].bDisplayList);
  EXPECT_EQ(GXHostCurrentFrame().oDraws[0].nVertices, 6);
  // On the inline path the results stay in this buffer as host floats, so they need no byte swap.
  expectTransformed(skin, CMini3D::tempVertexBuffer);
}

TEST_F(CGXRenderPacketTest, ARecordWithABoneCountAboveThreeHasFourBones) {
  std::vector<SSkinVertex> skin = randomSkin(3, 3);
  // The counts 7, 1 and 0 stand for 4, 1 and 4 bones. The short record in the middle makes the
  // last one come out wrong if any count is misread.
  skin[0].nStoredCount = 7;
  skin[1].nStoredCount = 1;
  skin[2].nStoredCount = 0;
  CTestPacket packet(buildBlock(3, true, skin), 3, 1, true);
  renderOne(packet.m_oPacket);
  expectTransformed(skin, CMini3D::tempVertexBuffer);
}

TEST_F(CGXRenderPacketTest, ABoneTheSkeletonLacksIsRefused) {
  std::vector<SSkinVertex> skin = randomSkin(3, 4);
  // With a count of 1 the first bone is the only one used, so the bad number is sure to be met.
  skin[2].nStoredCount = 1;
  skin[2].anBone[0] = 9;
  CTestPacket packet(buildBlock(3, true, skin), 3, 1, true);
  CMini3D::boneCacheID = 5;
  renderOne(packet.m_oPacket);
  // One bad bone in the last vertex drops the whole packet, and no half-filled cache entry stays
  // behind.
  EXPECT_TRUE(GXHostCurrentFrame().oDraws.empty());
  EXPECT_EQ(skeletalRenderCacheEntriesInUse(), 0);
}

TEST_F(CGXRenderPacketTest, PastTheFramesBudgetSkinnedPacketsGoInlineUntilThePresent) {
  static const uint8_t s_filler[32] = {};
  // The request that goes over the budget still gets its entry; it is the ones after it in the
  // frame that are turned down.
  ASSERT_NE(addSkeletalRenderCacheEntry(1, s_filler, kMaxSkeletalBytesPerFrame + 32), nullptr);
  std::vector<SSkinVertex> skin = randomSkin(3, 5);
  CTestPacket packet(buildBlock(3, true, skin), 3, 1, true);
  CMini3D::boneCacheID = 8;
  renderOne(packet.m_oPacket);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  EXPECT_FALSE(GXHostCurrentFrame().oDraws[0].bDisplayList);
  // The present starts a new frame with a fresh budget, so the same packet can now be cached.
  APIDLLtoggle();
  GXHostResetRecords();
  renderOne(packet.m_oPacket);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  EXPECT_TRUE(GXHostCurrentFrame().oDraws[0].bDisplayList);
}

TEST_F(CGXRenderPacketTest, AStaticPacketAfterASkinnedOneSetsItsOwnStates) {
  CTestPacket first(buildBlock(3, false), 3, 1, false);
  CTestPacket skinned(buildBlock(3, true, randomSkin(3, 6)), 3, 1, true);
  CTestPacket again(buildBlock(3, false), 3, 1, false);
  CMini3D::boneCacheID = 0;  // inline: direct positions and normals
  CRenderPacket* list[] = {&first.m_oPacket, &skinned.m_oPacket, &again.m_oPacket};
  CRenderPacket::renderPacketList(list, 3);
  // The processor stand-in refuses a display list whose vertices do not match the
  // descriptors, so three clean draws mean the last packet had its own descriptors back.
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 3u);
  EXPECT_TRUE(GXHostCurrentFrame().oDraws[2].bDisplayList);
  // The first and last packets have equal headers, yet the states are set three times: the skinned
  // packet between them ends the reuse.
  EXPECT_EQ(count(kGXCallLoadTexMtx), 3);
  EXPECT_EQ(GXHostErrorCount(), 0);
  EXPECT_FALSE(directSkeletalPosNormMode);
}

struct SCorruption {
  const char* szName;
  // A plain function pointer is enough, as lambdas without captures convert to it.
  void (*poCorrupt)(std::vector<uint8_t>& block, CRenderPacket& packet);
  const char* szMessage;
};

class CRenderPacketLoadDeathTest : public ::testing::TestWithParam<SCorruption> {};

TEST_P(CRenderPacketLoadDeathTest, ABadBlockIsFatal) {
  const SCorruption c = GetParam();
  // One bone of weight zero per vertex makes a valid block of 76 + 3 x 16 = 124 bytes, padded to
  // 128, so the corruption is the sole reason to fail.
  std::vector<uint8_t> block = buildBlock(3, true, std::vector<SSkinVertex>(3, SSkinVertex{{}, {}, 1, {}, {}}));
  CRenderPacket packet;
  packet.m_nType = kRenderPacketSkinned;
  packet.m_nVertexCount = 3;
  packet.m_nFaceCount = 1;
  // Taken before the corruption, so the truncated case still announces 128 bytes while the stream
  // below has 127.
  packet.m_nDataLength = static_cast<int>(block.size());
  c.poCorrupt(block, packet);
  CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
  EXPECT_DEATH(packet.loadData(stream), c.szMessage);
}

// The cases reach different checks. A list length of 0x10000 runs far past the 128-byte block, and
// 40 vertices would need at least 40 x 16 = 640 bytes of skin records.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, CRenderPacketLoadDeathTest,
    ::testing::Values(
        SCorruption{"version", [](std::vector<uint8_t>& b, CRenderPacket&) { b[0x11] = 6; },
                    "Render packet version out of date"},
        SCorruption{"type", [](std::vector<uint8_t>&, CRenderPacket& p) { p.m_nType = 5; },
                    "Unknown render packet type 5"},
        SCorruption{"truncated", [](std::vector<uint8_t>& b, CRenderPacket&) { b.resize(b.size() - 1); },
                    "truncated"},
        SCorruption{"list past the block", [](std::vector<uint8_t>& b, CRenderPacket&) { put32(b, 0, 0x10000); },
                    "corrupt"},
        SCorruption{"skin records past the block",
                    [](std::vector<uint8_t>&, CRenderPacket& p) { p.m_nVertexCount = 40; }, "skin records"}),
    [](const ::testing::TestParamInfo<SCorruption>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique.
      std::string name = info.param.szName;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
