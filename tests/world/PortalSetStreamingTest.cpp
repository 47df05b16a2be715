// Room geometry streaming over the graphics back end and a disc of its own: rooms in a row
// along z whose blocks lie in "sets/streamtest.bst", read through the disc stand-in, with
// its results scripted by injected faults. Priorities, the freeing order and free delays,
// blocking after a jump, compaction, failing and corrupted reads, and the heap's sizing.
#include "tests/TestGameBase.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/sdk/dvd/TempDisc.h"

#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/GameView.h"
#include "io/FileInfo.h"
#include "platform/AsyncIO.h"
#include "platform/Thread.h"
#include "tools/ModelWriter.h"
#include "tools/RoomStreamWriter.h"
#include "world/PortalSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const float kStreamTestRoomDepth = 40.0f;
// A lightmap of 128 x 64 32-bit texels: 32 KB, so that three blocks fit the smallest heap
// (128 KB of slack) and four do not.
const SAPITextureFormat kStreamTestLightmapFormat = {17, 128, 64, 0, 0, 0.0f, 0};

int s_nStreamTestSleeps = 0;
void countStreamTestSleep(double seconds) {
  ++s_nStreamTestSleeps;
  sleepThread(seconds);
}

class CPortalSetStreamingTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    resetGetFileInfoHooks();
    initAsyncIO();
    m_oPacket = writePacketBlock(3);
    gGameViewList[0] = &m_oView;
    gGameViewCount = 1;
    m_oView.reset();
    m_oView.m_afWindow[0] = 0.0f;
    m_oView.m_afWindow[1] = 0.0f;
    m_oView.m_afWindow[2] = 640.0f;
    m_oView.m_afWindow[3] = 480.0f;
    s_nStreamTestSleeps = 0;
    CPortalSet::ms_pfnStreamingSleep = countStreamTestSleep;
  }
  void TearDown() override {
    gPortalSet.releaseStreamedRooms();
    detachParts();
    gPortalSet.unloadRooms();
    DynamicString error;
    EXPECT_TRUE(gPortalSet.checkStreamingHeap(error)) << static_cast<const char*>(error);  // releases the heap
    std::snprintf(gPortalSet.m_szSetName, sizeof gPortalSet.m_szSetName, "%s", "");
    gPortalSet.m_bStreamingRestart = true;
    gPortalSet.m_bCinematicStreaming = 0;
    gPortalSet.m_oBoundingBox.setToEmpty();
    CPortalSet::ms_pfnStreamingSleep = sleepThread;
    gGameViewList[0] = nullptr;
    gGameViewCount = 0;
    CMini3D::releaseThreadOwnership();
    killAsyncIO();
    CGXBackEndTest::TearDown();
  }

  // Rooms 0 .. n-1, room r from z = 40 r to 40 (r + 1) unless a box start is given,
  // each with one render part and a lightmap; each sees only the next one. Their blocks
  // are written to the set file one after another.
  void buildRooms(int roomCount, const std::vector<float>& zStarts = {}) {
    gPortalSet.releaseStreamedRooms();
    detachParts();
    DynamicString error;
    ASSERT_TRUE(gPortalSet.setupRooms(roomCount, 1, error));
    m_oParts.clear();
    m_oParts.resize(static_cast<size_t>(roomCount));
    gPortalSet.m_oBoundingBox.setToEmpty();
    Bytes file;
    for (int r = 0; r < roomCount; ++r) {
      CRoom& room = *gPortalSet.getRoom(r);
      std::snprintf(room.m_szName, sizeof room.m_szName, "room%d", r);
      const float z = r < static_cast<int>(zStarts.size()) ? zStarts[static_cast<size_t>(r)]
                                                           : kStreamTestRoomDepth * static_cast<float>(r);
      room.m_oBoundingBox = CBoundingBox3D(CVector(-20, -20, z), CVector(20, 20, z + kStreamTestRoomDepth));
      gPortalSet.m_oBoundingBox.add(room.m_oBoundingBox);
      room.m_nSimpleVisibility = 1;
      if (r + 1 < roomCount) room.addPvsLink(roomLink(r + 1));
      m_oParts[static_cast<size_t>(r)].reset(new CRenderPart[1]);
      CRenderPart& part = m_oParts[static_cast<size_t>(r)][0];
      part.m_nType = kRenderPacketStatic;
      part.m_nDataLength = static_cast<int>(m_oPacket.size());
      part.m_nVertexCount = 3;
      part.m_nFaceCount = 1;
      room.m_nRenderPartCount = 1;
      room.m_aoRenderParts = m_oParts[static_cast<size_t>(r)].get();
      char name[64];
      std::snprintf(name, sizeof name, "stream_test_lightmap_%d", r);
      room.m_oLightmap.m_oTexture.setName(name);
      room.m_oLightmap.m_oFormat = kStreamTestLightmapFormat;
      Bytes packet = m_oPacket;
      if (r == m_nCorruptRoom) packet[0x11] = 0;  // another packet data version
      const Bytes block = writeRoomStreamBlock({packet}, {roomStreamTextureData(32768, static_cast<uint8_t>(r))});
      room.m_nStreamDataOffset = static_cast<int32_t>(file.size());
      room.m_nStreamDataSize = static_cast<int32_t>(block.size());
      file.insert(file.end(), block.begin(), block.end());
    }
    m_oDisc.write("sets/streamtest.bst", std::string(file.begin(), file.end()));
    std::snprintf(gPortalSet.m_szSetName, sizeof gPortalSet.m_szSetName, "%s", "streamtest");
  }
  // The parts are the fixture's: the rooms forget them before they go.
  void detachParts() {
    for (int r = 0; r < gPortalSet.getRoomCount(); ++r) {
      gPortalSet.getRoom(r)->m_nRenderPartCount = 0;
      gPortalSet.getRoom(r)->m_aoRenderParts = nullptr;
    }
  }
  // The heap and streaming on, ready for the first (forced) pass.
  void startStreaming(int heapRequest) {
    DynamicString error;
    ASSERT_TRUE(gPortalSet.initStreamingHeap(heapRequest, error)) << static_cast<const char*>(error);
    ASSERT_TRUE(gPortalSet.checkStreamingHeap(error)) << static_cast<const char*>(error);
    ASSERT_TRUE(gPortalSet.isStreamingGeometryEnabled());
    gPortalSet.m_bStreamingRestart = true;
  }
  void viewAt(float z) { m_oView.m_vPosition = m_oView.m_vVisibilityPosition = CVector(0, 0, z); }
  // Passes without forcing until no read is in flight.
  void settle() {
    for (int i = 0; i < 2000 && (i == 0 || gPortalSet.getCurrentStreamingRoom() >= 0); ++i) {
      gPortalSet.processStreamingGeometry(false);
      if (gPortalSet.getCurrentStreamingRoom() >= 0) sleepThread(0.001);
    }
  }
  std::vector<int> residentRooms() const {
    std::vector<int> rooms;
    for (int r = 0; r < gPortalSet.getRoomCount(); ++r)
      if (gPortalSet.getRoom(r)->m_bResident) rooms.push_back(r);
    return rooms;
  }

  CTempDisc m_oDisc;
  CTestGameBase m_oGame;
  CGameView m_oView;
  Bytes m_oPacket;
  int m_nCorruptRoom = -1;
  std::vector<std::unique_ptr<CRenderPart[]>> m_oParts;
};

TEST_F(CPortalSetStreamingTest, PrioritiesFollowVisibilityThePvsNeighboursAndCinematics) {
  // Room 3 lies behind the camera: in room 0's potentially visible set but not seen.
  buildRooms(7, {0, 40, 80, -80, -120, 200, 240});
  CRoom& start = *gPortalSet.getRoom(0);
  start.m_nPvsCount = 0;
  start.addPvsLink(roomLink(1));
  start.addPvsLink(roomLink(3));
  start.addPvsLink(doorwayLink(0));  // doorway entries are no rooms
  gPortalSet.getRoom(1)->m_nPvsCount = 0;
  gPortalSet.getRoom(3)->m_nPvsCount = 0;
  gPortalSet.getRoom(1)->m_anAdjacentRooms[gPortalSet.getRoom(1)->m_nAdjacentRoomCount++] = 2;
  gPortalSet.getRoom(3)->m_anAdjacentRooms[gPortalSet.getRoom(3)->m_nAdjacentRoomCount++] = 4;
  gPortalSet.getRoom(6)->m_bCinematicStreaming = true;
  viewAt(5);
  struct SCase {
    bool bCinematic;
    int anPriority[7];
  };
  const SCase cases[] = {
      {false, {5, 5, 2, 4, 1, 0, 0}},
      {true, {5, 5, 0, 0, 0, 0, 3}},  // a cinematic keeps its rooms and drops the neighbours
  };
  for (const SCase& c : cases) {
    gPortalSet.m_bCinematicStreaming = c.bCinematic ? 1 : 0;
    gPortalSet.processStreamingGeometry(false);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(gPortalSet.getStreamingPriority(r), c.anPriority[r]) << "room " << r;
  }
  gPortalSet.m_bCinematicStreaming = 0;
  gPortalSet.processStreamingGeometry(false);
  EXPECT_EQ(gPortalSet.m_nStreamingListCount, 3);
  EXPECT_EQ(gPortalSet.m_anStreamingList[2], 3) << "the streaming list is in index order";
}

TEST_F(CPortalSetStreamingTest, AJumpOf25FeetBlocksAndRestartsTheFrameTimerButOneOf15FeetDoesNot) {
  struct SCase {
    float fFrom;
    bool bBlocks;
  };
  for (const SCase& c : {SCase{20.0f, true}, SCase{30.0f, false}}) {
    SCOPED_TRACE(c.fFrom);
    buildRooms(4);
    startStreaming(1);
    viewAt(c.fFrom);
    gPortalSet.processStreamingGeometry(false);  // the first pass after a reset is forced
    EXPECT_EQ(residentRooms(), (std::vector<int>{0, 1}));
    settle();
    s_nStreamTestSleeps = 0;
    m_oGame.m_nLastClock = 12345;
    viewAt(45.0f);  // into room 1, which sees room 2
    gPortalSet.processStreamingGeometry(false);
    EXPECT_EQ(gPortalSet.getRoom(2)->m_bResident, c.bBlocks);
    EXPECT_EQ(s_nStreamTestSleeps > 0, c.bBlocks);
    EXPECT_EQ(m_oGame.m_nLastClock != 12345, c.bBlocks) << "the frame timer restarts after blocking";
    if (!c.bBlocks) {
      EXPECT_EQ(gPortalSet.getCurrentStreamingRoom(), 2) << "the read is started, not waited for";
    }
    gPortalSet.releaseStreamedRooms();
  }
}

TEST_F(CPortalSetStreamingTest, UnseenRoomsNoVisibleRoomNeighboursAreFreedFirstTheFarthestFirst) {
  struct SCase {
    bool bRoom0NeighboursRoom2;
    std::vector<int> oResident;
  };
  const SCase cases[] = {
      {false, {1, 2, 3}},  // rooms 0 and 1 are unseen: the farther, room 0, goes
      {true, {0, 2, 3}},   // room 0 neighbours visible room 2: the nearer room 1 goes instead
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.bRoom0NeighboursRoom2);
    buildRooms(6);
    if (c.bRoom0NeighboursRoom2) {
      CRoom& room2 = *gPortalSet.getRoom(2);
      room2.m_anAdjacentRooms[room2.m_nAdjacentRoomCount++] = 0;
    }
    startStreaming(1);
    viewAt(20.0f);
    gPortalSet.processStreamingGeometry(false);
    ASSERT_EQ(residentRooms(), (std::vector<int>{0, 1}));
    viewAt(100.0f);  // room 2, seeing room 3
    gPortalSet.processStreamingGeometry(false);
    EXPECT_EQ(residentRooms(), c.oResident);
    gPortalSet.releaseStreamedRooms();
  }
}

TEST_F(CPortalSetStreamingTest, ADrawnRoomIsKeptWhileItsFreeDelayRunsUnlessAForcedPassWaitsForTheProcessor) {
  struct SCase {
    bool bCheckRender;
    std::vector<int> oResident;
  };
  const SCase cases[] = {
      {false, {0, 2, 3}},  // room 0 was drawn: the nearer room 1 goes
      {true, {1, 2, 3}},   // after waiting for the processor the delays are void
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.bCheckRender);
    buildRooms(6);
    startStreaming(1);
    viewAt(20.0f);
    gPortalSet.processStreamingGeometry(false);
    gPortalSet.getRoom(0)->m_nRenderStamp = 3;
    if (c.bCheckRender) CMini3D::acquireThreadOwnership();
    viewAt(100.0f);
    gPortalSet.processStreamingGeometry(c.bCheckRender);
    EXPECT_EQ(residentRooms(), c.oResident);
    CMini3D::releaseThreadOwnership();
    gPortalSet.releaseStreamedRooms();
  }
}

TEST_F(CPortalSetStreamingTest, CompactionMovesBlocksAndRebindsTheirPacketsAndTextures) {
  buildRooms(6);
  CRoom& room1 = *gPortalSet.getRoom(1);
  DynamicString error;
  CStrList warnings;
  SAPITextureFormat format = kStreamTestLightmapFormat;
  ASSERT_TRUE(CMini3D::cacheTextureHeader(&format, &room1.m_oLightmap.m_oTexture, error, warnings));
  startStreaming(1);
  viewAt(20.0f);
  gPortalSet.processStreamingGeometry(false);
  ASSERT_TRUE(room1.m_bResident);
  const uint8_t* before = room1.m_poStreamBlock;
  const int64_t textureOffset = (static_cast<int64_t>(m_oPacket.size()) + 63) / 64 * 64;
  EXPECT_EQ(getRawTextureMemory(&room1.m_oLightmap.m_oTexture), before + textureOffset);
  CMini3D::acquireThreadOwnership();
  viewAt(100.0f);
  gPortalSet.processStreamingGeometry(true);  // frees room 0 below room 1, then compacts
  ASSERT_TRUE(room1.m_bResident);
  EXPECT_LT(room1.m_poStreamBlock, before) << "room 1 slid down over room 0's block";
  EXPECT_EQ(room1.m_aoRenderParts[0].m_poData, room1.m_poStreamBlock);
  EXPECT_EQ(getRawTextureMemory(&room1.m_oLightmap.m_oTexture), room1.m_poStreamBlock + textureOffset);
  EXPECT_EQ(room1.m_poStreamBlock[textureOffset], 1) << "the texture's bytes moved with it";
  gPortalSet.releaseStreamedRooms();
  EXPECT_FALSE(CMini3D::isTextureLoaded(&room1.m_oLightmap.m_oTexture));
  CMini3D::removeTextureFromCache(&room1.m_oLightmap.m_oTexture);
}

TEST_F(CPortalSetStreamingTest, ReadsThatKeepFailingInAForcedPassEndAsADiscErrorAndAreNeverTriedAgain) {
  buildRooms(3);
  startStreaming(1);
  viewAt(20.0f);
  const int freeBefore = gPortalSet.getStreamingHeapFreeBytes();
  DVDHostInjectReadFault(kDVDHostFaultFail, kDVDCommandCanceled, 1000);
  const int readsBefore = DVDHostGetReadCount();
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  gPortalSet.processStreamingGeometry(false);  // forced: would block for ever without a bound
  const std::string out = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  for (int r : {0, 1}) {
    EXPECT_TRUE(gPortalSet.isRoomStreamRefused(r)) << r;
    EXPECT_FALSE(gPortalSet.getRoom(r)->m_bResident) << r;
    EXPECT_EQ(gPortalSet.getRoom(r)->m_poStreamBlock, nullptr) << "the block went back to the heap";
  }
  EXPECT_NE(out.find("disc error, 3 reads failed"), std::string::npos) << out;
  EXPECT_EQ(DVDHostGetReadCount() - readsBefore, 2 * CPortalSet::kMaxStreamReadFailures);
  DVDHostInjectReadFault(kDVDHostFaultNone, 0, 0);
  const int readsAfter = DVDHostGetReadCount();
  m_oGame.m_nLastClock = 12345;
  gPortalSet.m_bStreamingRestart = true;
  gPortalSet.processStreamingGeometry(false);
  EXPECT_EQ(DVDHostGetReadCount(), readsAfter) << "a refused room is not read again";
  EXPECT_EQ(gPortalSet.getStreamingHeapFreeBytes(), freeBefore);
}

TEST_F(CPortalSetStreamingTest, ACorruptedBlockIsRefusedBeforeAnythingIsBound) {
  m_nCorruptRoom = 1;
  buildRooms(3);
  startStreaming(1);
  viewAt(20.0f);
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  gPortalSet.processStreamingGeometry(false);
  const std::string out = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  EXPECT_TRUE(gPortalSet.getRoom(0)->m_bResident);
  EXPECT_FALSE(gPortalSet.getRoom(1)->m_bResident);
  EXPECT_TRUE(gPortalSet.isRoomStreamRefused(1));
  EXPECT_EQ(gPortalSet.getRoom(1)->m_aoRenderParts[0].m_poData, nullptr);
  EXPECT_NE(out.find("room1: its streamed geometry is refused: Render packet data version 0 is not 7"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(std::string("(in sets\\") + gPortalSet.getSetName() + ".bst)"), std::string::npos) << out;
}

TEST_F(CPortalSetStreamingTest, ABlockWhoseSizeDisagreesOrAHeapTooSmallRefusesTheLevel) {
  buildRooms(3);
  DynamicString error;
  gPortalSet.getRoom(2)->m_nStreamDataSize += 32;
  const int expected = gPortalSet.getRoom(2)->m_nStreamDataSize;
  ASSERT_TRUE(gPortalSet.initStreamingHeap(1, error));
  EXPECT_FALSE(gPortalSet.checkStreamingHeap(error));
  char text[128];
  std::snprintf(text, sizeof text, "Room stream data size mismatch! (expected %d, but read %d)", expected,
                expected - 32);
  EXPECT_STREQ(static_cast<const char*>(error), text);
  EXPECT_FALSE(gPortalSet.isStreamingGeometryEnabled());
  gPortalSet.getRoom(2)->m_nStreamDataSize -= 32;
  // Room 0 sees room 1: the largest potentially visible set is two blocks.
  const int needed = gPortalSet.calculateStreamingHeapSize(false);
  EXPECT_EQ(needed, gPortalSet.getRoom(0)->m_nStreamDataSize * 2);
  EXPECT_EQ(gPortalSet.calculateStreamingHeapSize(true), gPortalSet.getRoom(0)->m_nStreamDataSize * 3);
  gPortalSet.m_bHeapPreallocated = true;  // keeps the small heap through the release below
  gPortalSet.releaseStreamedRooms();
  gPortalSet.m_bHeapPreallocated = false;
}

TEST_F(CPortalSetStreamingTest, SetsWithoutStreamDataLeaveStreamingOff) {
  struct SCase {
    const char* szWhat;
    bool bRenderParts;
    int nRoom0Offset;
    const char* szSetName;
    bool bEnabled;
  };
  const SCase cases[] = {
      {"streams", true, 0, "streamtest", true},
      {"no render parts", false, 0, "streamtest", false},
      {"room 0 offset negative", true, -1, "streamtest", false},
      {"set file missing", true, 0, "nosuchset", false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    buildRooms(2);
    if (!c.bRenderParts)
      for (int r = 0; r < 2; ++r) gPortalSet.getRoom(r)->m_nRenderPartCount = 0;
    gPortalSet.getRoom(0)->m_nStreamDataOffset = c.nRoom0Offset;
    std::snprintf(gPortalSet.m_szSetName, sizeof gPortalSet.m_szSetName, "%s", c.szSetName);
    DynamicString error;
    ASSERT_TRUE(gPortalSet.initStreamingHeap(1, error));
    if (!c.bRenderParts) {
      // No render part: the layout is the lightmap alone, which disagrees; drop it too.
      for (int r = 0; r < 2; ++r) gPortalSet.getRoom(r)->m_nStreamDataSize = 0;
    }
    EXPECT_TRUE(gPortalSet.checkStreamingHeap(error)) << static_cast<const char*>(error);
    EXPECT_EQ(gPortalSet.isStreamingGeometryEnabled(), c.bEnabled);
    EXPECT_EQ(gPortalSet.getStreamingHeapSize() > 0, c.bRenderParts) << "a set that needs no heap releases it";
    gPortalSet.releaseStreamedRooms();
    detachParts();
    gPortalSet.unloadRooms();
    gPortalSet.checkStreamingHeap(error);
  }
}

// The process's end destroys the global set with its rooms still resident, whichever of
// the world's globals goes first: their blocks go back to a streaming heap that is still
// there.
TEST_F(CPortalSetStreamingTest, TheProcessEndsCleanlyWithRoomsStillResident) {
  buildRooms(3);
  startStreaming(1);
  viewAt(20.0f);
  settle();
  ASSERT_FALSE(residentRooms().empty());
  // The parts are the fixture's; the blocks stay with the rooms.
  detachParts();
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), ::testing::_);
}

TEST_F(CPortalSetStreamingTest, TheHeapTakes128KBOfSlackAndAFailedAllocationNamesItsSize) {
  // Take the second bank's memory until a heap of that size cannot be had.
  std::vector<void*> taken;
  for (int size = 16 << 20; size >= 4096; size /= 2)
    while (void* block = ourMalloc2(size)) taken.push_back(block);
  DynamicString error;
  EXPECT_FALSE(gPortalSet.initStreamingHeap(1000000, error));
  EXPECT_STREQ(static_cast<const char*>(error), "Can't allocate 1104KB for streaming geometry heap");
  EXPECT_EQ(gPortalSet.getStreamingHeapSize(), 0);
  for (void* block : taken) ourFree(block);
  ASSERT_TRUE(gPortalSet.initStreamingHeap(1000000, error));
  EXPECT_EQ(gPortalSet.getStreamingHeapSize(), 1131072);
  EXPECT_TRUE(gPortalSet.initStreamingHeap(5000000, error)) << "a heap that exists is kept";
  EXPECT_EQ(gPortalSet.getStreamingHeapSize(), 1131072);
}

}  // namespace
