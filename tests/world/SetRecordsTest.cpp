// The set file's records of rooms, parts, doorways, lights, probes and the partition:
// writer-made records load field by field, and every bad count or index is refused with
// the set left empty.
#include "core/CString.h"
#include "core/StrList.h"
#include "render/TextureStruct.h"
#include "tests/world/SetLoadFixture.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <memory>
#include <string>

namespace {

// The indices used here only hold inside describeTwoRooms: probes 0 and 1, light 0, rooms 0 and 1,
// doorway 0 and brush 1 must all exist there, or checkLoadedIndices refuses the set.
SSetRoomDesc describeFullRoom() {
  SSetRoomDesc room;
  room.name = "Hall";
  room.outdoor = true;
  room.simpleVisibility = true;
  room.showsSky = true;
  room.skyLayer = 3;
  room.lightmap.name = "hall_lm.tga";
  // File values that must not survive: after loading, the lightmap's runtime word reads -1 and its
  // texture slot 0.
  room.lightmap.runtimeWords = {{7, 9}};
  // Read back by position: 64 is the width, 2 the mip count and the closing 5 the carried word.
  room.lightmap.format = {{4, 64, 32, 1, 2, 0, 5}};
  SSetTextureSlotDesc streamed;
  streamed.name = "wall.tga";
  streamed.format = {{1, 8, 8, 0, 0, 0, 0}};
  // The second slot has no name. It still counts as one of the room's two slots, but reports
  // itself as not present.
  room.streamingTextures = {streamed, SSetTextureSlotDesc()};
  // Stored out of order, so a reader that filled in 0, 1 by itself would fail the check on the
  // first entry.
  room.probes = {1, 0};
  SSetRenderPartDesc brush;
  brush.materialIndex = 6;
  brush.name = "Door";
  brush.flags = 0x20000 | 0x100000 | 0x1000;  // disabled in the file: loading enables it
  brush.type = 5;
  brush.sortValue = -4;
  brush.depthBias = 0.25f;
  // Valid only while the fixture has at least two brush instances; the "brush index" case lowers
  // that number to 1 to make this same part fail.
  brush.brushIndex = 1;
  SSetRenderPartDesc mesh;
  mesh.materialIndex = 2;
  mesh.name = "floor";
  mesh.mesh.box = {{-1, -2, -3, 4, 5, 6}};
  room.renderParts = {brush, mesh};
  SSetCollisionPartDesc solid;
  // Differs from the render part's "Door" only in letter case, so both parts must come out with
  // the same name hash.
  solid.name = "DOOR";
  solid.groundType = 4;
  solid.flags = 0x100000;
  solid.box = {{1, 2, 3, 4, 5, 6}};
  room.collisionParts = {solid};
  // The top bit tells doorways from rooms and the remaining bits are the index: 1 is room 1,
  // 0x80000000 is doorway 0, and 0x80000001 would be doorway 1, which this set does not have.
  room.visibleSet = {1, 0x80000000u};
  room.lights = {0};
  room.adjacentRooms = {1};
  room.streamDataOffset = 4096;
  room.streamDataSize = 512;
  room.box = {{-10, 0, -10, 10, 8, 10}};
  return room;
}

// A small floor of triangles in the room's first collision part, as its triangle tree;
// the stored node memory size and leaf count are the real ones unless given.
Bytes describeRoomFloorTree(int memorySizeOverride = -1, int leafCountOverride = -1) {
  SBvtTreeDesc tree;
  tree.memorySizeOverride = memorySizeOverride;
  tree.leafCountOverride = leafCountOverride;
  for (int i = 0; i < 20; ++i) {
    // Five triangles to a row and four rows, 2 units apart; the integer division picks the row, so
    // i = 7 gives x = 4, z = 2.
    const float x = static_cast<float>(i % 5) * 2.0f, z = static_cast<float>(i / 5) * 2.0f;
    // The closing 0 is the collision part the face belongs to, so the room needs at least one
    // collision part for this tree to load.
    tree.tris.push_back({{{x, 0.0f, z}, {x, 0.0f, z + 2.0f}, {x + 2.0f, 0.0f, z}}, 0x3Fu, 0});
  }
  return writeBoundingVolumeTree(tree);
}

// The valid baseline that other tests damage one field at a time. Its tables refer to each other,
// so dropping a room, light, probe or doorway here also breaks the indices stored in the hall.
SSetFixtureDesc describeTwoRooms() {
  SSetFixtureDesc desc;
  desc.rooms.push_back(describeFullRoom());
  SSetRoomDesc second;
  second.name = "Yard";
  second.outdoor = true;
  // The hall lists this room as well and both are outdoor, which is what gives the direct room
  // link checked after loading.
  second.adjacentRooms = {0};
  second.box = {{10, 0, -10, 30, 8, 10}};
  desc.rooms.push_back(second);
  SSetLightDesc light;
  light.name = "lamp";
  light.position = {{1, 2, 3}};
  // The order is pitch, heading, bank: 0.1 is read back as the lamp's pitch and 0.3 as its bank,
  // and a probe's middle value as its heading.
  light.orientation = {{0.1f, 0.2f, 0.3f}};
  light.coneAngle = 40.0f;
  light.type = 0;
  light.colour = 0x00123456;
  light.lightValue1 = 2.0f;
  light.range = 50.0f;
  light.switches = {{0, 1, 0, 1, 1, 0, 1}};
  light.lightValue2 = 3.0f;
  light.extent = {{10, 20, 30}};
  light.intensity = 2.5f;
  // Room 7 does not exist, yet this set must load: the entries of a light's room list are not held
  // to the room count, while the length of the list is checked against the size of the file.
  light.rooms = {0, 1, 7};
  light.thirdTexture = "third.tga";
  desc.lights.push_back(light);
  SSetProbeDesc placed;
  placed.position = {{5, 6, 7}};
  placed.orientation = {{0.5f, 0.25f, 0.125f}};
  placed.direction = {{0, 0, 1}};
  placed.ambientCube.name = "amb.tga";
  placed.ambientCube.format = {{2, 4, 4, 0, 0, 0, 0}};
  placed.environmentCube.name = "env.tga";
  // Has an ambient cube but no environment cube, and that alone makes isPlaced() false after
  // loading.
  SSetProbeDesc unplaced;
  unplaced.ambientCube.name = "amb2.tga";
  desc.probes = {placed, unplaced};
  SSetDoorwayDesc doorway;
  // Three stored nodes against the two links expected after loading, so a loader that kept the
  // stored list would be noticed.
  doorway.nodes = {5, 6, 7};
  // The opening lies in the plane x = 10, where the hall's box ends and the yard's box begins.
  doorway.vertices = {{{10, 0, -2}}, {{10, 4, -2}}, {{10, 4, 2}}, {{10, 0, 2}}};
  doorway.roomA = 0;
  doorway.roomB = 1;
  // Nonzero in the file so that the test can tell that loading starts the blocker total at 0 and
  // does not copy it.
  doorway.blockers = 3;
  doorway.closedBlockers = 2;
  desc.doorways.push_back(doorway);
  // x >= 10 is the yard.
  SSetBspNodeDesc split;
  split.normal = {{1, 0, 0}};
  split.distance = 10.0f;
  // Children are positions in the node list, not room numbers: 1 is the yard's leaf and 2 the
  // hall's, so the order of the list assigned below matters.
  split.front = 1;
  split.back = 2;
  split.box = {{-10, 0, -10, 30, 8, 10}};
  SSetBspNodeDesc yard;
  yard.room = 1;
  SSetBspNodeDesc hall;
  hall.room = 0;
  desc.bsp.nodes = {split, yard, hall};
  desc.bsp.root = 0;
  // Not part of the written bytes; loadSetFixture hands it to checkLoadedIndices as the bound for
  // brush indices, which makes 0 and 1 valid.
  desc.brushInstances = 2;
  return desc;
}

TEST(SetRecords, WriterMadeRecordsLoadEveryField) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  const SSetFixtureDesc desc = describeTwoRooms();
  DynamicString error;
  // The description goes in beside the bytes because the records do not hold the table sizes:
  // setupRooms and setupLighting take them from it before any record is read.
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);

  const CRoom& hall = *set->getRoom(0);
  EXPECT_STREQ(hall.m_szName, "Hall");
  EXPECT_TRUE(hall.m_bOutdoor);
  EXPECT_EQ(hall.m_nSimpleVisibility, 1);
  EXPECT_TRUE(hall.m_bShowSky);
  EXPECT_EQ(hall.m_nSkyIndex, 3);
  EXPECT_STREQ(hall.m_oLightmap.m_oTexture.getName(), "hall_lm.tga");
  // The file held 7 and 9 here; a stored runtime value has no meaning in a new process.
  EXPECT_EQ(hall.m_oLightmap.m_nRuntimeWord, -1);
  EXPECT_EQ(hall.m_oLightmap.m_oTexture.m_nSlot, 0) << "no slot taken from the file";
  EXPECT_EQ(hall.m_oLightmap.m_oFormat.m_nWidth, 64);
  EXPECT_EQ(hall.m_oLightmap.m_oFormat.m_nMipCount, 2);
  EXPECT_EQ(hall.m_oLightmap.m_oFormat.m_nCarried, 5u);
  ASSERT_EQ(hall.m_nStreamingTextureCount, 2);
  EXPECT_TRUE(hall.m_aoStreamingTextures[0].isPresent());
  EXPECT_FALSE(hall.m_aoStreamingTextures[1].isPresent());
  ASSERT_EQ(hall.m_nProbeCount, 2);
  EXPECT_EQ(hall.m_anProbes[0], 1);

  ASSERT_EQ(hall.m_nRenderPartCount, 2);
  const CRenderPart& brush = hall.m_aoRenderParts[0];
  EXPECT_EQ(brush.m_nMaterialIndex, 6);
  EXPECT_EQ(brush.m_nNameHash, computeStringHashIgnoreCase("door", 0));
  EXPECT_EQ(brush.m_nFlags, 0x20000u | 0x100000u) << "the disabled bit is cleared by loading";
  EXPECT_EQ(brush.m_nPartType, 5);
  EXPECT_EQ(brush.m_nSortValue, -4);
  EXPECT_EQ(brush.m_fDepthBias, 0.25f);
  EXPECT_EQ(brush.m_nBrushIndex, 1);
  EXPECT_EQ(brush.m_nRenderIndex, -1);
  const CRenderPart& floor = hall.m_aoRenderParts[1];
  // The description of this part sets neither a brush nor a type, so these are the values of an
  // ordinary mesh part.
  EXPECT_EQ(floor.m_nBrushIndex, -1);
  EXPECT_EQ(floor.m_nPartType, 1);
  EXPECT_EQ(floor.m_oWorldBox.min.y, -2.0f);
  EXPECT_EQ(floor.m_oWorldBox.max.z, 6.0f);
  EXPECT_EQ(floor.m_nVertexCount, 3);

  ASSERT_EQ(hall.m_nCollisionPartCount, 1);
  const CCollisionPart& solid = hall.m_aoCollisionParts[0];
  EXPECT_EQ(solid.m_nNameHash, brush.m_nNameHash) << "names hash without letter case";
  EXPECT_EQ(solid.m_nGroundType, 4);
  EXPECT_EQ(solid.m_nFlags, 0x100000u);
  EXPECT_EQ(solid.m_nBreakerIndex, -1);
  EXPECT_EQ(solid.m_oBoundingBox.max.x, 4.0f);
  // A room described without triangles still gets a tree object; it is merely empty, so "no
  // triangles" and "no tree" are different states.
  ASSERT_NE(hall.m_poTree, nullptr);
  EXPECT_TRUE(hall.m_poTree->isEmpty());

  ASSERT_EQ(hall.m_nPvsCount, 2);
  EXPECT_EQ(hall.m_anPvs[1], 0x80000000u);
  ASSERT_EQ(hall.m_nLightCount, 1);
  ASSERT_EQ(hall.m_nAdjacentRoomCount, 1);
  EXPECT_EQ(hall.m_anAdjacentRooms[0], 1);
  EXPECT_EQ(hall.m_nStreamDataOffset, 4096);
  EXPECT_EQ(hall.m_nStreamDataSize, 512);
  EXPECT_EQ(hall.m_oBoundingBox.min.x, -10.0f);
  EXPECT_EQ(hall.m_oBoundingBox.max.y, 8.0f);
  EXPECT_EQ(hall.m_nPointCount, 8) << "the box's corners";

  const CPortalLight& lamp = *set->getLight(0);
  EXPECT_STREQ(lamp.m_szName, "lamp");
  EXPECT_TRUE(lamp.m_bEnabled);
  EXPECT_EQ(lamp.m_vPosition.z, 3.0f);
  EXPECT_EQ(lamp.m_oOrientation.pitch, 0.1f);
  EXPECT_EQ(lamp.m_oOrientation.bank, 0.3f);
  EXPECT_EQ(lamp.m_eLightType, eLightTypeSpot);
  EXPECT_EQ(lamp.m_nColor, 0x00123456u);
  EXPECT_EQ(lamp.m_fInnerFalloff, 2.0f);
  EXPECT_EQ(lamp.m_nLightSetFlag, 0);
  EXPECT_EQ(lamp.m_nLightActorFlag, 1);
  EXPECT_EQ(lamp.m_nSwitch2, 0);
  EXPECT_EQ(lamp.m_nRenderSwitchA, 0);
  EXPECT_EQ(lamp.m_nRenderSwitchB, 1);
  EXPECT_EQ(lamp.m_fLightValue2, 3.0f);
  EXPECT_EQ(lamp.m_fIntensity, 2.5f);
  ASSERT_NE(lamp.m_poThirdTexture, nullptr);
  EXPECT_STREQ(lamp.m_poThirdTexture->getName(), "third.tga");

  const CLightingProbe& placed = *set->getProbe(0);
  EXPECT_EQ(placed.m_vPosition.y, 6.0f);
  EXPECT_EQ(placed.m_oOrientation.heading, 0.25f);
  EXPECT_EQ(placed.m_vDirection.z, 1.0f);
  EXPECT_STREQ(placed.m_oEnvironmentCube.m_oTexture.getName(), "env.tga");
  EXPECT_EQ(placed.m_oAmbientCube.m_oFormat.m_nType, 2);
  EXPECT_EQ(placed.m_poAmbientData, nullptr);
  EXPECT_TRUE(placed.isPlaced());
  EXPECT_FALSE(set->getProbe(1)->isPlaced()) << "its environment cube is missing";

  const SDoorway& doorway = *set->getDoorway(0);
  ASSERT_EQ(doorway.m_nPointCount, 4);
  EXPECT_EQ(doorway.m_avPoints[2].y, 4.0f);
  EXPECT_EQ(doorway.m_anRooms[0], 0);
  EXPECT_EQ(doorway.m_anRooms[1], 1);
  EXPECT_EQ(doorway.m_nBlockerTotal, 0) << "blockers are counted at run time";
  EXPECT_EQ(doorway.m_nLinkCount, 2) << "the stored node list is rebuilt";
  EXPECT_EQ(hall.m_nDoorwayCount, 1);
  // Links to doorways and links to rooms share one list, so the helpers are needed to keep doorway
  // 0 and room 0 apart.
  EXPECT_TRUE(hall.hasLink(doorwayLink(0)));
  EXPECT_TRUE(hall.hasLink(roomLink(1))) << "adjacent outdoor rooms link directly";

  ASSERT_TRUE(set->hasBsp());
  ASSERT_EQ(set->getBspNodeCount(), 3);
  const SBspNode& split = *set->getBspNode(0);
  EXPECT_EQ(split.vNormal.x, 1.0f);
  EXPECT_EQ(split.fDistance, 10.0f);
  EXPECT_EQ(split.nRoom, -1);
  EXPECT_EQ(split.nFront, 1);
  EXPECT_EQ(split.nBack, 2);
  EXPECT_EQ(split.oBox.max.x, 30.0f);
  // The plane test is x - 10 here: x = 10 gives 0 and goes to the front node, the yard, while x =
  // 9.99 gives about -0.01 and goes to the back node, the hall.
  EXPECT_EQ(set->findRoomForPoint(CVector(10, 1, 0)), 1) << "on the plane: the front";
  EXPECT_EQ(set->findRoomForPoint(CVector(9.99f, 1, 0)), 0);
  // The union of both room boxes: the hall spans x from -10 to 10 and the yard from 10 to 30.
  EXPECT_EQ(set->getBoundingBox().max.x, 30.0f);
  EXPECT_EQ(set->getBoundingBox().min.z, -10.0f);

  // Rooms and partition are released by separate calls, the same pair loadSetFixture makes after a
  // failed load. Without a partition every point lookup answers -1.
  set->unloadRooms();
  set->resetBsp();
  EXPECT_FALSE(set->hasBsp());
  EXPECT_EQ(set->findRoomForPoint(CVector(0, 0, 0)), -1);
}

TEST(SetRecords, ASetWithoutRoomsHasTheWholeWorldAsItsBox) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  SSetFixtureDesc desc;
  DynamicString error;
  // With nothing in the description only an empty partition is written, and a root of -1 with no
  // nodes has to be accepted.
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  EXPECT_EQ(set->getBoundingBox().min.x, -8191.75f);
  EXPECT_EQ(set->getBoundingBox().max.y, 8191.75f);
  EXPECT_EQ(set->findRoomForPoint(CVector(1, 2, 3)), -1);
  int rooms[4];
  // The result is the number of rooms found, so a set without rooms gives 0 and not the -1 of the
  // point lookup.
  EXPECT_EQ(set->findRoomsForBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)), rooms, 4), 0);
  // A room whose box is inverted is left out of the set's box.
  desc.rooms.resize(2);
  desc.rooms[0].box = {{0, 0, 0, 5, 5, 5}};
  // Minimum x 100 is above maximum x 50. If this box were merged in, the set's maximum x would be
  // 50 or more instead of 5.
  desc.rooms[1].box = {{100, 0, 0, 50, 5, 5}};
  // Loads into the set that already holds the first result, so the whole-world box must give way
  // to the new one.
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  EXPECT_EQ(set->getBoundingBox().max.x, 5.0f);
  // An inverted box has no corners to offer, where a proper one gives 8 points.
  EXPECT_EQ(set->getRoom(1)->m_nPointCount, 0);
}

TEST(SetRecords, ADoorwayIntoItsOwnRoomIsListedOnce) {
  SSetFixtureDesc desc;
  desc.rooms.resize(1);
  SSetDoorwayDesc loop;
  loop.vertices = {{{0, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}};
  // Two doorways that both lead from room 0 back to room 0. Listing each side separately would
  // give the room 4 entries instead of 2.
  desc.doorways = {loop, loop};
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  EXPECT_EQ(set->getRoom(0)->m_nDoorwayCount, 2);
  EXPECT_EQ(set->getRoom(0)->m_nLinkCount, 2);
  // A doorway between two different rooms has 2 links; with the same room on both sides the second
  // would be a duplicate.
  EXPECT_EQ(set->getDoorway(1)->m_nLinkCount, 1);
}

struct SBadSetCase {
  const char* szWhat;
  // Applied to a fresh copy of describeTwoRooms(), which loads without error, so the refusal comes
  // from this change alone.
  std::function<void(SSetFixtureDesc&)> change;
  const char* szMessage;  // a part of the error
};

TEST(SetRecords, BadCountsAndIndicesAreRefusedAndNothingIsKept) {
  // The oversized lists repeat an index that is valid, so only their length can be at fault.
  // countOverrides changes a stored count without touching the list behind it: entry 0 is
  // streaming textures, 1 render parts, 2 collision parts. A new case needs a message fragment
  // that names its own fault, or an earlier check could satisfy it by accident.
  const std::vector<SBadSetCase> cases = {
      {"65 probes", [](SSetFixtureDesc& d) { d.rooms[0].probes.assign(65, 0); }, "65 probes"},
      {"201 visible", [](SSetFixtureDesc& d) { d.rooms[0].visibleSet.assign(201, 0); }, "201 potentially visible"},
      {"129 lights", [](SSetFixtureDesc& d) { d.rooms[0].lights.assign(129, 0); }, "129 lights"},
      {"33 adjacent", [](SSetFixtureDesc& d) { d.rooms[0].adjacentRooms.assign(33, 1); }, "33 adjacent"},
      {"negative list", [](SSetFixtureDesc& d) { d.rooms[1].countOverrides[2] = -1; }, "-1 collision parts"},
      {"textures past the end", [](SSetFixtureDesc& d) { d.rooms[0].countOverrides[0] = 0x10000000; },
       "streaming textures, more than the file holds"},
      {"parts past the end", [](SSetFixtureDesc& d) { d.rooms[1].countOverrides[1] = 100000; },
       "100000 render parts"},
      {"probe index", [](SSetFixtureDesc& d) { d.rooms[0].probes = {2}; }, "names probe 2"},
      {"light index", [](SSetFixtureDesc& d) { d.rooms[1].lights = {-1}; }, "names light -1"},
      {"adjacent index", [](SSetFixtureDesc& d) { d.rooms[1].adjacentRooms = {2}; }, "names adjacent room 2"},
      {"visible room", [](SSetFixtureDesc& d) { d.rooms[1].visibleSet = {5}; }, "sees room 5"},
      {"visible doorway", [](SSetFixtureDesc& d) { d.rooms[1].visibleSet = {0x80000001u}; }, "sees doorway 1"},
      {"brush index", [](SSetFixtureDesc& d) { d.brushInstances = 1; }, "places brush 1"},
      {"12 doorway vertices",
       [](SSetFixtureDesc& d) {
         // Only the stored count changes; the description still has four vertices, so the refusal
         // must come from the count itself.
         d.doorways[0].vertexCount = 12;
       },
       "12 vertices"},
      {"negative doorway vertices", [](SSetFixtureDesc& d) { d.doorways[0].vertexCount = -5; }, "-5 vertices"},
      {"doorway room", [](SSetFixtureDesc& d) { d.doorways[0].roomB = 2; }, "joins room 2"},
      {"light type", [](SSetFixtureDesc& d) { d.lights[0].type = 9; }, "unknown type 9"},
      {"light rooms past the end", [](SSetFixtureDesc& d) { d.lights[0].roomCount = 1 << 29; }, "lists 536870912"},
      {"negative node count", [](SSetFixtureDesc& d) { d.bsp.nodeCount = -2; }, "-2 nodes"},
      {"nodes past the end", [](SSetFixtureDesc& d) { d.bsp.nodeCount = 1000; }, "1000 nodes"},
      {"root outside", [](SSetFixtureDesc& d) { d.bsp.root = 3; }, "root 3"},
      {"node room", [](SSetFixtureDesc& d) { d.bsp.nodes[1].room = 2; }, "names room 2"},
      {"node child", [](SSetFixtureDesc& d) { d.bsp.nodes[0].back = 3; }, "has child 3"},
      {"cycle",
       [](SSetFixtureDesc& d) {
         // Node 1 turns from the yard's leaf into a copy of the split whose front is the root, so
         // the walk goes 0, 1, 0 and meets node 0 again. The "shared child" case has no loop: node
         // 1 is both front and back of the root, and is refused for the same reason.
         d.bsp.nodes[1] = d.bsp.nodes[0];
         d.bsp.nodes[1].front = 0;
       },
       "reached twice"},
      {"shared child", [](SSetFixtureDesc& d) { d.bsp.nodes[0].back = 1; }, "reached twice"},
      {"25 doorways in a room", [](SSetFixtureDesc& d) { d.doorways.assign(25, d.doorways[0]); },
       "Too many adjacent doorways in room Hall"},
  };
  // One set serves all cases, so each load also starts from whatever the previous refusal left
  // behind.
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  for (const SBadSetCase& c : cases) {
    SSetFixtureDesc desc = describeTwoRooms();
    c.change(desc);
    DynamicString error;
    EXPECT_FALSE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << c.szWhat;
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szMessage), std::string::npos)
        << c.szWhat << ": " << static_cast<const char*>(error);
    // Later faults, such as a bad partition, are found when rooms and lights are already loaded,
    // so these checks cover the clean-up as well as the refusal.
    EXPECT_EQ(set->getRoomCount(), 0) << c.szWhat;
    EXPECT_EQ(set->getLightCount(), 0) << c.szWhat;
    EXPECT_FALSE(set->hasBsp()) << c.szWhat;
  }
}

// Seeded damage to the records after the rooms (lights, probes, doorways, partition): a
// load either fails with a reason or yields a set whose lookups stay within its rooms.
TEST(SetRecords, DamagedRecordsNeverLoadOutOfRange) {
  const SSetFixtureDesc desc = describeTwoRooms();
  // Written only for its length: the room records come first in the file, so their size is the
  // offset at which the damage may begin.
  CBinaryWriter rooms;
  for (const SSetRoomDesc& room : desc.rooms) writeSetRoom(rooms, room);
  const Bytes clean = writeSetFixture(desc);
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  // A fixed seed repeats the same rounds on every run. The distributions may draw differently with
  // another standard library, so a failing round number is only comparable within one build setup.
  std::mt19937 random(3030);
  // Both bounds are inclusive, hence the last byte's index and not the size.
  std::uniform_int_distribution<size_t> where(rooms.size(), clean.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  std::uniform_int_distribution<int> damages(1, 4);
  int loaded = 0;
  for (int round = 0; round < 600; ++round) {
    // Starts from the undamaged bytes each round, so damage does not pile up and a round can be
    // examined by itself.
    Bytes bytes = clean;
    const int count = damages(random);
    for (int i = 0; i < count; ++i) {
      const size_t at = where(random);
      // The new value may equal the old one, and two hits may fall on the same byte, so a round
      // can change fewer bytes than it drew, or none.
      bytes[at] = static_cast<uint8_t>(value(random));
    }
    DynamicString error;
    if (!loadSetFixture(*set, desc, bytes, error)) {
      ASSERT_FALSE(error.isEmpty()) << round;
      continue;
    }
    ++loaded;
    // Steps from -5 to 37.5, across the plane at x = 10 and beyond the yard's end at 30. Damaged
    // planes may send a point to the wrong room, which is accepted; -1 or an existing room index
    // is all that is required.
    for (float x = -5.0f; x < 40.0f; x += 2.5f) {
      const int room = set->findRoomForPoint(CVector(x, 1, 0));
      ASSERT_TRUE(room >= -1 && room < set->getRoomCount()) << round;
    }
  }
  // Without this the lookups above could go unrun while the test still passed.
  EXPECT_GT(loaded, 0) << "some damage only changes values";
  // The texture names of loaded lights go into a list shared by all lights, and damaged names
  // would otherwise use up its entries for later tests.
  CBasicLightInfo::resetTextureList();
}

// Cuts each record short at every 4 bytes (and one byte into it): each cut is refused, and
// a room refused anywhere, its mesh headers and triangle tree included, is freed again.
TEST(SetRecords, RecordsCutShortAreRefused) {
  SSetFixtureDesc desc = describeTwoRooms();
  // Gives the room a filled tree and a morph target, so that cuts also fall inside those parts,
  // when there is already something allocated to free.
  desc.rooms[0].tree = describeRoomFloorTree();
  desc.rooms[0].renderParts[1].mesh.morphs = {{1, 0, 2}};
  struct SCutRecord {
    const char* szWhat;
    Bytes bytes;
    // Gives the five readers one signature. The lambdas hold the objects below by reference, so
    // those must outlive the record list.
    std::function<bool(CInStream&, String&)> read;
  };
  CBinaryWriter room, light, probe, doorway, bsp;
  writeSetRoom(room, desc.rooms[0]);
  writeSetLight(light, desc.lights[0]);
  writeSetProbe(probe, desc.probes[0]);
  writeSetDoorway(doorway, desc.doorways[0]);
  writeSetBsp(bsp, desc.bsp);
  CRoom readRoom;
  CPortalLight readLight;
  CLightingProbe readProbe;
  SDoorway readDoorway;
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString setupError;
  // The partition is read by itself here, but its leaves name rooms 0 and 1, so the set needs two
  // rooms beforehand.
  ASSERT_TRUE(set->setupRooms(2, 0, setupError));
  // Checks the room right after each refusal, because the next read would overwrite whatever had
  // been left in it.
  auto readRoomFreedOnFailure = [&](CInStream& s, String& e) {
    const bool ok = readRoom.loadBinaryBasic(s, e);
    if (!ok && (readRoom.m_nRenderPartCount != 0 || readRoom.m_poTree != nullptr || readRoom.m_szName[0] != '\0'))
      ADD_FAILURE() << "a refused room keeps its parts: " << static_cast<const char*>(e);
    return ok;
  };
  const std::vector<SCutRecord> records = {
      {"room", room.bytes(), readRoomFreedOnFailure},
      {"light", light.bytes(), [&](CInStream& s, String& e) { return readLight.loadBinary(s, e); }},
      {"probe", probe.bytes(), [&](CInStream& s, String& e) { return readProbe.loadBinary(s, e); }},
      {"doorway", doorway.bytes(), [&](CInStream& s, String& e) { return readDoorway.loadBinary(s, e); }},
      {"partition", bsp.bytes(), [&](CInStream& s, String& e) { return set->loadBspBinary(s, e); }},
  };
  for (const SCutRecord& record : records) {
    // Advances by 1 from a multiple of 4 and by 3 otherwise, giving 0, 1, 4, 5, 8, 9 and so on.
    // The full size is never used as a cut.
    for (size_t cut = 0; cut < record.bytes.size(); cut += cut % 4 == 0 ? 1 : 3) {
      // The buffer goes on past the cut, but the stream is told to end there, so the reader must
      // respect the stream's length.
      CInStreamMemory stream(record.bytes.data(), static_cast<int>(cut));
      DynamicString error;
      EXPECT_FALSE(record.read(stream, error)) << record.szWhat << " cut at " << cut;
      EXPECT_FALSE(error.isEmpty()) << record.szWhat << " cut at " << cut;
    }
    // The complete record goes into the same object that has just refused every cut, which shows
    // that a refusal leaves it usable; the checks after the loop rely on this last read.
    CInStreamMemory whole(record.bytes.data(), static_cast<int>(record.bytes.size()));
    DynamicString error;
    EXPECT_TRUE(record.read(whole, error)) << record.szWhat << ": " << static_cast<const char*>(error);
  }
  EXPECT_EQ(readRoom.m_nRenderPartCount, 2);
  EXPECT_EQ(readRoom.m_aoRenderParts[1].m_nMorphTargetCount, 1);
  ASSERT_NE(readRoom.m_poTree, nullptr);
  EXPECT_FALSE(readRoom.m_poTree->isEmpty());
  EXPECT_TRUE(set->hasBsp());
}

// A room whose triangle tree or render part mesh header is bad is refused with that
// reader's own message, and freed; the set holding it is left without rooms.
TEST(SetRecords, ABadTreeOrMeshHeaderInARoomIsRefusedWithItsReason) {
  struct SBadRoomPartCase {
    const char* szWhat;
    std::function<void(SSetRoomDesc&)> change;
    const char* szMessage;
  };
  // All changes are applied to room 0, whose render part 1 is the mesh and part 0 the brush. The
  // memory size case matches only the reader's prefix, so it does not fix which of the tree's
  // checks refuses it.
  const std::vector<SBadRoomPartCase> cases = {
      {"tree version", [](SSetRoomDesc& r) { r.tree = describeRoomFloorTree(); r.tree[0] = 5; },
       "CBoundingVolumeTree::loadBinary - Version mismatch"},
      {"tree leaf count", [](SSetRoomDesc& r) { r.tree = describeRoomFloorTree(-1, 1000000); },
       "CBoundingVolumeTree::loadBinary - Invalid count"},
      {"tree memory size", [](SSetRoomDesc& r) { r.tree = describeRoomFloorTree(400); },
       "CBoundingVolumeTree::loadBinary - "},
      {"tree part",
       [](SSetRoomDesc& r) {
         // The tree itself is intact; its faces name collision part 0, which is gone once the list
         // is cleared.
         r.tree = describeRoomFloorTree();
         r.collisionParts.clear();
       },
       "CBoundingVolumeTree::loadBinary - Face names a missing collision part"},
      {"mesh version", [](SSetRoomDesc& r) { r.renderParts[1].mesh.meshVersion = 3; },
       "CMesh::loadHeader - Bad version 3 must be 2"},
      {"packet vertex type", [](SSetRoomDesc& r) { r.renderParts[1].mesh.vertexType = 5; },
       "Unsupported vertex type.  Please rebuild assets non-incrementally."},
      {"morph target vertices",
       [](SSetRoomDesc& r) {
         SMorphWriterDesc morph;
         // 1 << 30 is the 1073741824 of the message. The count has to be compared with the bytes
         // left in the file before it is used to size anything.
         morph.storedCount = 1 << 30;
         r.renderParts[1].mesh.morphs = {morph};
       },
       "CMorphTarget::loadHeader - vertexCount 1073741824 is more than the file holds"},
  };
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  // Shared by the cases, so each one loads into a room that the previous refusal has emptied.
  CRoom room;
  for (const SBadRoomPartCase& c : cases) {
    SSetFixtureDesc desc = describeTwoRooms();
    c.change(desc.rooms[0]);
    CBinaryWriter record;
    writeSetRoom(record, desc.rooms[0]);
    CInStreamMemory stream(record.bytes().data(), static_cast<int>(record.size()));
    DynamicString error;
    EXPECT_FALSE(room.loadBinaryBasic(stream, error)) << c.szWhat;
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szMessage), std::string::npos)
        << c.szWhat << ": " << static_cast<const char*>(error);
    EXPECT_EQ(room.m_nRenderPartCount, 0) << c.szWhat;
    EXPECT_EQ(room.m_nCollisionPartCount, 0) << c.szWhat;
    EXPECT_EQ(room.m_poTree, nullptr) << c.szWhat;
    EXPECT_STREQ(room.m_szName, "") << c.szWhat;
    // The same damage once more through the whole set: the room frees its own parts, and the set
    // must then drop all its rooms, including the intact second one.
    EXPECT_FALSE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << c.szWhat;
    EXPECT_EQ(set->getRoomCount(), 0) << c.szWhat;
  }
}

// A texture name that fills its whole field without an end is refused, in a room's slot
// and in a light's texture names.
TEST(SetRecords, TextureNamesWithoutAnEndAreRefused) {
  CBinaryWriter slot, light;
  writeSetTextureSlot(slot, SSetTextureSlotDesc());
  Bytes slotBytes = slot.bytes();
  // The name field starts at byte 8 and is 256 bytes long; filling all of it leaves no terminating
  // zero.
  std::memset(&slotBytes[8], 'x', 256);
  SStreamingTexture texture;
  CInStreamMemory slotStream(slotBytes.data(), static_cast<int>(slotBytes.size()));
  DynamicString error;
  EXPECT_FALSE(texture.loadBinary(slotStream, error));
  EXPECT_NE(std::string(static_cast<const char*>(error)).find("has no end"), std::string::npos);
  writeSetLight(light, SSetLightDesc());
  Bytes lightBytes = light.bytes();
  // Found from the end of the record, 512 bytes back, so the fields before it can change size
  // without moving it. A new field after the gobo texture would need this offset adjusted.
  std::memset(&lightBytes[lightBytes.size() - 256 * 2], 'g', 256);  // the gobo texture
  CPortalLight portalLight;
  CInStreamMemory lightStream(lightBytes.data(), static_cast<int>(lightBytes.size()));
  EXPECT_FALSE(portalLight.loadBinary(lightStream, error));
  EXPECT_NE(std::string(static_cast<const char*>(error)).find("has no end"), std::string::npos);
}

// The light texture list is shared and fixed: a light naming more new textures than it
// has room for is refused, names already listed (in any case) take no room.
TEST(SetRecords, LightsThatWouldOverfillTheTextureListAreRefused) {
  // Names left by lights loaded in earlier tests would take entries and spoil the count of free
  // ones.
  CBasicLightInfo::resetTextureList();
  // Leaves exactly one entry free, which is what the cases below are built around.
  for (int i = 0; i < CBasicLightInfo::kTextureListSize - 1; ++i)
    CBasicLightInfo::textureList[i].setName(("listed" + std::to_string(i)).c_str());
  struct SLightTextureCase {
    const char* szFalloff;
    const char* szGobo;
    bool bLoads;
  };
  // The order matters, because the list carries over from case to case. Two new names do not fit
  // in one free entry; "LISTED3" matches an entry and leaves it to "new1"; "new1" with "NEW1" is
  // one listed name; empty names need no entry. The last case again brings two new names when at
  // most one entry could be free.
  const SLightTextureCase cases[] = {
      {"new1", "new2", false}, {"LISTED3", "new1", true}, {"listed4", "", true}, {"new1", "NEW1", true},
      {"", "", true},          {"new2", "new3", false},
  };
  for (const SLightTextureCase& c : cases) {
    SSetLightDesc desc;
    desc.falloffTexture = c.szFalloff;
    desc.goboTexture = c.szGobo;
    CBinaryWriter out;
    writeSetLight(out, desc);
    CInStreamMemory stream(out.bytes().data(), static_cast<int>(out.size()));
    std::unique_ptr<CPortalLight> light(new CPortalLight);
    DynamicString error;
    EXPECT_EQ(light->loadBinary(stream, error), c.bLoads) << c.szFalloff << " " << c.szGobo;
    // An error text must be there exactly when the load fails, so a successful load may not leave
    // a message either.
    EXPECT_EQ(error.isEmpty(), c.bLoads) << static_cast<const char*>(error);
  }
  CBasicLightInfo::resetTextureList();
}

// A texture header that the file describes wrongly is refused when the room caches it.
TEST(SetRecords, CachingRefusesBadTextureFormats) {
  SSetFixtureDesc desc;
  desc.rooms.resize(2);
  desc.rooms[1].lightmap.name = "bad_lightmap";
  desc.rooms[1].lightmap.format = {{17, 100, 8, 0, 0, 0, 0}};
  SSetProbeDesc probe;
  // The probe gets the same bad slot as the room, so both users of a texture header are tested
  // with one description.
  probe.ambientCube = desc.rooms[1].lightmap;
  desc.probes = {probe};
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  // The load has to succeed: the format is carried through as it stands and only judged when the
  // texture is cached.
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  CStrList errors, warnings;
  EXPECT_TRUE(set->getRoom(0)->cache(errors, warnings)) << "nothing to cache";
  EXPECT_FALSE(set->getRoom(1)->cache(errors, warnings));
  EXPECT_FALSE(set->getProbe(0)->cache(errors, warnings));
  // One error from room 1 and one from the probe; room 0, with no textures, adds none. The room is
  // cached first, so entry 0 is its error.
  ASSERT_EQ(errors.getCount(), 2);
  EXPECT_NE(std::string(errors.get(0)).find("bad_lightmap"), std::string::npos) << errors.get(0);
}

}  // namespace
