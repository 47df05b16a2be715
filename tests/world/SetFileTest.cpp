// Whole set files: a writer-made file loads every section into the level's set; a file
// with no rooms gets the cube box; the game base only resets a set asked for again; every
// wrong version, every cut at a section boundary and every impossible count or index is
// refused with the set left empty and no material reference kept; unloading frees all.
#include "collision/CollisionInfo.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/Sweep.h"
#include "render/BackEndTable.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestPaths.h"
#include "render/SkyBox.h"
#include "tests/TestGameBase.h"
#include "tests/render/MaterialFixture.h"
#include "tools/ModelWriter.h"
#include "tools/SetWriter.h"
#include "tools/TextureWriter.h"
#include "tools/WaterWriter.h"
#include "world/BoundingVolumeTree.h"
#include "world/NavMesh.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds set descriptions in memory, turns them into file bytes, puts those on a test disc and
// loads them through the one global set, then compares what the set holds with what was described.
// The room and set builders here give a good two-room file, and many tests spoil one value of it,
// or cut its bytes, before loading. The fixture's loadSet carries the bytes to the loader and
// keeps the error text, and expectEmptySet is the common check after a refusal. The tests share
// gPortalSet, theNavMesh and the material cache, so a set has to be unloaded before the caches
// beneath it are killed. The expected numbers in the tests are tied to the values written in the
// builders, so the two change together.
SSetRoomDesc describeSetFileRoom(const std::string& name, float x0, int material) {
  SSetRoomDesc room;
  room.name = name;
  SSetRenderPartDesc part;
  part.materialIndex = static_cast<int16_t>(material);
  part.name = name + "_floor";
  part.mesh.box = {{x0, 0, 0, x0 + 10, 1, 10}};
  SSetRenderPartDesc brush;
  brush.materialIndex = 0;
  brush.name = "pillar";
  brush.flags = 0x20000 | 0x80000000u;  // a brush instance kept as a backdrop
  brush.brushIndex = 0;
  room.renderParts = {part, brush};
  SSetCollisionPartDesc solid;
  solid.name = name + "_wall";
  solid.box = {{x0, 0, 0, x0 + 10, 5, 10}};
  room.collisionParts = {solid};
  room.box = {{x0, 0, 0, x0 + 10, 8, 10}};
  return room;
}

// Two rooms side by side along x (0..10 and 10..20), a doorway between them, a light, two
// probes (the second without its environment cube), a crate breaker, one brush, the
// partition at x = 10 and a navigation mesh of two cells.
SSetFileDesc describeSetFile() {
  // The arrays refer to each other by index, and the loader refuses an index past the end of its
  // table. Adding or reordering materials, rooms, probes, brushes or partition nodes therefore
  // means following their indices through this function and through the exact messages expected in
  // ImpossibleCountsAndIndicesAreRefused.
  SSetFileDesc desc;
  desc.dependencies = {"crate.mtb"};
  desc.heapSizes = {{4096, 8192}};
  desc.outdoorShadowMaps = true;
  desc.ambient = {{0.5f, 0.25f, 0.125f}};
  desc.moonAmbient = {{0.1f, 0.2f, 0.3f}};
  desc.lightFlag = false;
  desc.moonOcclusion = 7;
  desc.fogEnable = 1;
  desc.fogColour = {{10, 20, 30}};
  desc.fogRange = {{5, 500, 0.5f}};
  desc.volumeFog = {{1, 64}};
  desc.volumeFogValues = {{2, 0.5f, 1, 0, -1}};
  desc.farFogEnable = 1;
  desc.farFog = {{100, 200, 0.25f}};
  desc.waterHeight = -3.0f;
  desc.waterColour = {{1, 2, 3}};
  desc.waterOpacity = 0.5f;
  desc.waterMaterialFlag = 1;
  desc.waterMaterial = "lake";
  desc.largeAllOutdoorSet = 1;
  SModelMaterialRef named;
  // This material is only a name, so its body has to come from the material file that SetUp
  // writes. The second one carries its body in the set file and needs no file of its own.
  named.name = "crate";
  SModelMaterialRef embedded;
  embedded.body.textures[0] = "stone.tga";
  desc.materials = {named, embedded};
  // One mask for each material, in the same order. 0x5 has bits 0 and 2 set, so slot 0 of the
  // second material, stone.tga, is streamed, while the first material streams nothing.
  desc.streamedTextureMasks = {0, 0x5};
  desc.rooms = {describeSetFileRoom("West", 0, 0), describeSetFileRoom("East", 10, 1)};
  // Only West lists probes, which is why East is expected to end up with no probe position array
  // at all.
  desc.rooms[0].probes = {0, 1};
  desc.rooms[0].lights = {0};
  desc.rooms[1].adjacentRooms = {0};
  SSetLightDesc light;
  light.name = "lamp";
  light.rooms = {0};
  desc.lights = {light};
  SSetProbeDesc placed;
  placed.position = {{1, 2, 3}};
  placed.ambientCube.name = "amb.tga";
  placed.environmentCube.name = "env.tga";
  SSetProbeDesc unplaced = placed;
  unplaced.environmentCube.name = "";
  desc.probes = {placed, unplaced};
  SSetDoorwayDesc doorway;
  doorway.vertices = {{{10, 0, 2}}, {{10, 4, 2}}, {{10, 4, 6}}, {{10, 0, 6}}};
  doorway.roomA = 0;
  doorway.roomB = 1;
  desc.doorways = {doorway};
  SSetBreakerDesc crate;
  crate.name = "Crate";
  SSetBreakerPieceDesc intact;
  intact.type = 1;
  crate.pieces = {intact};
  // A row's second number is the room and its third the part, where the top bit of the part
  // selects the collision parts instead of the render parts. 0x8000 is thus collision part 0 of
  // room 1, East's wall, and the plain 0 in the second row is render part 0 of the same room, its
  // floor. The cast is needed because 0x8000 does not fit a positive int16_t.
  crate.table = {{0, 1, static_cast<int16_t>(0x8000)}, {0, 1, 0}};
  desc.breakers = {crate};
  SMeshWriterDesc mesh;
  mesh.box = {{-1, 0, -1, 1, 6, 1}};
  desc.brushMeshes = {mesh};
  SSetBrushInstanceDesc instance;
  instance.position = {{5, 0, 5}};
  // Three rows of three, a quarter turn about y. The matrix is not symmetric: element [0][2] is 1
  // and [2][0] is -1, so a reader that swapped rows and columns would fail the checks on those two
  // elements.
  instance.matrix = {{0, 0, 1, 0, 1, 0, -1, 0, 0}};
  desc.brushInstances = {instance};
  desc.waterVisibility = {0, 1};
  // The plane x = 10 sends larger x to the front child and smaller x to the back. A point at x =
  // 15 is 5 in front and reaches node 1, which is room 1; x = 5 is 5 behind and reaches node 2,
  // which is room 0. The leaves are stored east first, so a node's index does not follow from its
  // room's index.
  SSetBspNodeDesc split;
  split.normal = {{1, 0, 0}};
  split.distance = 10;
  split.front = 1;
  split.back = 2;
  split.box = {{0, 0, 0, 20, 8, 10}};
  SSetBspNodeDesc east;
  east.room = 1;
  east.box = {{10, 0, 0, 20, 8, 10}};
  SSetBspNodeDesc west;
  west.room = 0;
  west.box = {{0, 0, 0, 10, 8, 10}};
  desc.bsp.nodes = {split, east, west};
  desc.bsp.root = 0;
  desc.nav = navMeshFromCells({"##"});
  return desc;
}

// Fixture for loading made-up set files from the material fixture's disc into the global set.
// Tests may leave a set loaded, since TearDown unloads it.
class SetFileTest : public CMaterialFixture {
 protected:
  // The named material of describeSetFile resolves to this file, so it must be on the disc before
  // any test loads that description.
  void SetUp() override {
    CMaterialFixture::SetUp();
    SMaterialWriterDesc crate;
    crate.textures[0] = "crate.tga";
    writeMaterialFile("crate", crate);
  }
  // The set goes first, while the caches that its materials and textures live in are still up; the
  // base fixture is taken down after it.
  void TearDown() override {
    gPortalSet.unload();
    CMaterialFixture::TearDown();
  }
  // Writes the bytes under fileName but asks the loader for name, so a test can request a set by a
  // longer path than the file's plain name. The error is cleared first, so that text left by an
  // earlier load cannot pass for this one's, and the warnings are dropped.
  bool loadSet(const Bytes& bytes, const char* name = "yard", const char* fileName = "yard") {
    m_disc.write(std::string("sets/") + fileName + ".bst", bytes);
    m_error = "";
    CStrList warnings;
    return gPortalSet.load(name, m_error, warnings);
  }
  // Nothing of a refused file stays: no rooms or tables, no names, no material reference.
  void expectEmptySet(const std::string& label) {
    EXPECT_EQ(gPortalSet.getRoomCount(), 0) << label;
    EXPECT_EQ(gPortalSet.getLightCount(), 0) << label;
    EXPECT_EQ(gPortalSet.getProbeCount(), 0) << label;
    EXPECT_EQ(gPortalSet.getDoorwayCount(), 0) << label;
    EXPECT_EQ(gPortalSet.getBreakerCount(), 0) << label;
    EXPECT_EQ(gPortalSet.m_nMaterialCount, 0) << label;
    EXPECT_EQ(gPortalSet.m_nBrushCount, 0) << label;
    EXPECT_EQ(gPortalSet.m_nBrushMeshCount, 0) << label;
    EXPECT_FALSE(gPortalSet.hasBsp()) << label;
    EXPECT_STREQ(gPortalSet.getSetName(), "") << label;
    EXPECT_EQ(theNavMesh.getPolyCount(), 0) << label;
    for (int i = 0; i < CMaterialCache::getUsedCount(); ++i) {
      const CMaterialCacheEntry* entry = CMaterialCache::getEntry(i);
      // Stock materials carry a marker value instead of a real count and are passed over. An entry
      // that the refused set brought in may still sit in the cache, but nothing may hold it, so
      // its count has to be back at 0.
      if (entry->referenceCount != CMaterialCacheEntry::kStockReferenceCount) {
        EXPECT_EQ(entry->referenceCount, 0) << label << ": material " << i;
      }
    }
  }
  // Text of the latest load that went through loadSet. Tests that call the set or the game base
  // directly pass it themselves, and then it is not cleared beforehand.
  DynamicString m_error;
};

// Loads the description once and compares section by section. Sections are read from one stream,
// so a wrong size in an early one would usually show up as wrong values in those after it.
TEST_F(SetFileTest, AWriterMadeSetLoadsEverySection) {
  ASSERT_TRUE(loadSet(writeSetFile(describeSetFile()), "worlds\\Yard.lvl", "Yard"))
      << static_cast<const char*>(m_error);
  const CPortalSet& set = gPortalSet;
  // The requested path was worlds\Yard.lvl: the folder and the extension are dropped, the case is
  // kept, and the stream set's name is made from the same stem.
  EXPECT_STREQ(set.getSetName(), "Yard");
  EXPECT_STREQ(set.getStreamSetName(), "Yard.pst");
  EXPECT_EQ(set.m_anStreamingHeapSize[0], 4096);
  EXPECT_EQ(set.m_anStreamingHeapSize[1], 8192);
  EXPECT_TRUE(set.m_bOutdoorShadowMaps);
  EXPECT_FALSE(set.m_bLightFlag);
  EXPECT_EQ(set.m_afAmbient[0], 0.5f);
  EXPECT_EQ(set.m_afAmbient[2], 0.125f);
  EXPECT_EQ(set.m_afMoonAmbient[1], 0.2f);
  EXPECT_EQ(set.m_nMoonOcclusionFlag, 7u);
  EXPECT_EQ(set.m_nFogFlag, 1);
  EXPECT_EQ(set.m_oFog.anColor[1], 20);
  EXPECT_EQ(set.m_oFog.fStart, 5.0f);
  EXPECT_EQ(set.m_oFog.fEnd, 500.0f);
  EXPECT_EQ(set.m_oFog.fMaximum, 0.5f);
  EXPECT_EQ(set.m_oVolFog.nEnabled, 1);
  EXPECT_EQ(set.m_oVolFog.nParticleCount, 64);
  // The drift is the last three of the five volume fog values, {2, 0.5, 1, 0, -1}.
  EXPECT_EQ(set.m_oVolFog.vDrift, CVector(1, 0, -1));
  EXPECT_EQ(set.m_oFarFog.nEnabled, 1);
  EXPECT_EQ(set.m_oFarFog.afValues[1], 200.0f);
  // The water section's height, colour, opacity and material name are read even when the file says
  // it has no water, so the checks below still find them filled.
  EXPECT_FALSE(set.m_oWater.bHasWater);
  EXPECT_EQ(set.m_oWater.fHeight, -3.0f);
  EXPECT_EQ(set.m_oWater.anColor[2], 3);
  EXPECT_EQ(set.m_oWater.fOpacity, 0.5f);
  EXPECT_STREQ(set.m_oWater.szMaterialName, "lake");
  EXPECT_EQ(set.m_nLargeAllOutdoorSetFlag, 0) << "cleared once loaded";
  // Materials: one by name, one embedded, each holding a reference.
  ASSERT_EQ(set.m_nMaterialCount, 2);
  EXPECT_STREQ(set.getPartMaterial(1)->diffuseTexture[0].getName(), "stone.tga");
  EXPECT_STREQ(set.getPartMaterial(0)->diffuseTexture[0].getName(), "crate.tga");
  // The count is 1 although West's floor and both pillars use material 0: the set's material table
  // holds the reference, and the parts that use it add none.
  EXPECT_EQ(static_cast<CMaterialCacheEntry*>(set.getPartMaterial(0))->referenceCount, 1);
  EXPECT_EQ(set.m_anStreamedTextureMasks[1], 0x5);
  // Rooms and what the set derives from them.
  ASSERT_EQ(set.getRoomCount(), 2);
  EXPECT_STREQ(set.getRoom(1)->m_szName, "East");
  EXPECT_EQ(set.getBoundingBox().min, CVector(0, 0, 0));
  // The union of the room boxes: West covers x from 0 to 10 and East from 10 to 20, both 8 high
  // and 10 deep.
  EXPECT_EQ(set.getBoundingBox().max, CVector(20, 8, 10));
  EXPECT_EQ(set.findRoomForPoint(CVector(15, 1, 5)), 1);
  EXPECT_EQ(set.findRoomForPoint(CVector(5, 1, 5)), 0);
  // The room descriptions name no doorways. These lists are derived from the doorway's own roomA
  // and roomB, so both rooms get doorway 0.
  EXPECT_EQ(set.getRoom(0)->m_nDoorwayCount, 1);
  EXPECT_EQ(set.getRoom(1)->m_anDoorways[0], 0);
  EXPECT_EQ(set.m_pnWaterVisibility[0], 0);
  EXPECT_EQ(set.m_pnWaterVisibility[1], 1);
  ASSERT_EQ(set.getLightCount(), 1);
  EXPECT_STREQ(set.getLight(0)->m_szName, "lamp");
  ASSERT_EQ(set.getProbeCount(), 2);
  const SLightingProbePosAndIndex* positions = set.getRoom(0)->m_aoProbePositions;
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions[0].m_nIndex, 0);
  EXPECT_EQ(positions[0].m_vPosition, CVector(1, 2, 3));
  EXPECT_EQ(positions[1].m_nIndex, 1);
  // A probe that cannot be used keeps its slot and its index, so the positions still line up with
  // the room's probe list; only its position is moved far outside any room here.
  EXPECT_EQ(positions[1].m_vPosition, CVector(99999.9f, 99999.9f, 99999.9f)) << "its environment cube is missing";
  EXPECT_EQ(set.getRoom(1)->m_aoProbePositions, nullptr);
  // The breaker owns the collision part its table names.
  ASSERT_EQ(set.getBreakerCount(), 1);
  // Breaker names are found without regard to case: the file spells it Crate.
  EXPECT_EQ(set.findBreakerByName("crate"), 0);
  EXPECT_EQ(set.getRoom(1)->m_aoCollisionParts[0].m_nBreakerIndex, 0);
  EXPECT_EQ(set.getRoom(0)->m_aoCollisionParts[0].m_nBreakerIndex, -1);
  // The brush: its placement and its shared mesh; the backdrop list holds its parts.
  ASSERT_EQ(set.m_nBrushCount, 1);
  ASSERT_EQ(set.m_nBrushMeshCount, 1);
  // The instance points into the set's mesh table instead of owning a mesh, so the table must not
  // move or be freed while brushes still refer to it.
  EXPECT_EQ(set.m_aoBrushes[0].poMesh, &set.m_aoBrushMeshes[0]);
  EXPECT_EQ(set.m_aoBrushes[0].vPosition, CVector(5, 0, 5));
  EXPECT_EQ(set.m_aoBrushes[0].oMatrix.m[0][2], 1.0f);
  EXPECT_EQ(set.m_aoBrushes[0].oMatrix.m[2][0], -1.0f);
  EXPECT_TRUE(set.m_aoBrushMeshes[0].isStreamingDataLoaded());
  EXPECT_EQ(set.m_aoBrushMeshes[0].boundingBox.max, CVector(1, 6, 1));
  // Each of the two rooms has one pillar with the 0x80000000 backdrop flag; the floors do not have
  // it and are not counted.
  EXPECT_EQ(set.m_nBackdropPartCount, 2);
  // The navigation mesh and the set tree over the rooms.
  EXPECT_EQ(theNavMesh.getPolyCount(), 2);
  EXPECT_NE(CBoundingVolumeNode::root, nullptr);
}

// A set whose materials no longer fit in the cache is refused with the reason; the program
// goes on and nothing of the set stays.
TEST_F(SetFileTest, AFullMaterialCacheRefusesTheSetInsteadOfStopping) {
  // The returned materials hold the references that keep the cache full, so this test has to give
  // them back itself at the end.
  const std::vector<CMaterial*> filling = fillMaterialCache();
  ASSERT_EQ(CMaterialCache::getUsedCount(), CMaterialCache::kMaxEntries);
  SSetFileDesc desc = describeSetFile();
  EXPECT_FALSE(loadSet(writeSetFile(desc)));
  EXPECT_STREQ(m_error, "Error loading set yard. Material cache full! (in sets\\yard.bst)");
  // expectEmptySet does not fit here: it wants a count of 0 on each entry that is not stock, and
  // the filling materials are still referenced at this point.
  EXPECT_EQ(gPortalSet.getRoomCount(), 0);
  EXPECT_STREQ(gPortalSet.getSetName(), "");
  // References are released before removeUnused, which can only drop entries that nobody holds any
  // more.
  for (CMaterial* material : filling) CMaterialCache::removeReference(material);
  CMaterialCache::removeUnused(false);
}

TEST_F(SetFileTest, TheHeaderAloneGivesTheHeapSizesAndTheShadowFlag) {
  m_disc.write("sets/yard.bst", writeSetFile(describeSetFile()));
  // The outputs start at values the file does not contain, so an output the call never filled
  // would fail the checks.
  int sizes[2] = {0, 0};
  bool shadows = false;
  ASSERT_TRUE(gPortalSet.loadInitializationData("yard", &sizes[0], &sizes[1], &shadows, m_error));
  EXPECT_EQ(sizes[0], 4096);
  EXPECT_EQ(sizes[1], 8192);
  EXPECT_TRUE(shadows);
  EXPECT_EQ(gPortalSet.getRoomCount(), 0) << "nothing else is read";
  // This call reports the bare reason, without the "Error loading set" prefix that a full load
  // puts before its messages.
  EXPECT_FALSE(gPortalSet.loadInitializationData("none", &sizes[0], &sizes[1], &shadows, m_error));
  EXPECT_STREQ(static_cast<const char*>(m_error), "Can't open none.bst");
}

TEST_F(SetFileTest, ASetWithoutRoomsSpansTheWholeCube) {
  SSetFileDesc desc;
  ASSERT_TRUE(loadSet(writeSetFile(desc))) << static_cast<const char*>(m_error);
  // With no room boxes to join, the set falls back to a fixed cube centred on the origin, 16383.5
  // on a side. It is a box only: no room is found inside it, so a point query gives -1.
  EXPECT_EQ(gPortalSet.getBoundingBox().min, CVector(-8191.75f, -8191.75f, -8191.75f));
  EXPECT_EQ(gPortalSet.getBoundingBox().max, CVector(8191.75f, 8191.75f, 8191.75f));
  EXPECT_EQ(gPortalSet.findRoomForPoint(CVector(0, 0, 0)), -1);
}

TEST_F(SetFileTest, TheSameSetAskedForAgainIsOnlyReset) {
  ASSERT_TRUE(loadSet(writeSetFile(describeSetFile())));
  CTestGameBase game;
  // The same set by another spelling: folder, extension and case all differ from the loaded name
  // yard, and the game base must still see it as the one in memory.
  std::snprintf(game.m_szSetFilename, sizeof game.m_szSetFilename, "%s", "sets\\YARD.bst");
  CRenderPart& part = gPortalSet.getRoom(0)->m_aoRenderParts[0];
  // Disabled by hand so that the reset leaves a visible trace. The reference to the part stays
  // valid only because the rooms are not rebuilt, which the saved room pointer checks.
  part.m_nFlags |= kRoomPartDisabled;
  CRoom* room = gPortalSet.getRoom(0);
  // The file on the disc is spoilt: only a reload would notice.
  m_disc.write("sets/yard.bst", Bytes(8, 0));
  CStrList warnings;
  ASSERT_TRUE(game.loadSet(m_error, warnings)) << static_cast<const char*>(m_error);
  EXPECT_EQ(gPortalSet.getRoom(0), room) << "the rooms stay";
  EXPECT_EQ(part.m_nFlags & kRoomPartDisabled, 0u) << "parts are enabled again";
  // Another name loads, and the spoilt file is refused.
  std::snprintf(game.m_szSetFilename, sizeof game.m_szSetFilename, "%s", "other");
  m_disc.write("sets/other.bst", Bytes(3, 0));
  EXPECT_FALSE(game.loadSet(m_error, warnings));
  EXPECT_STREQ(static_cast<const char*>(m_error), "Error loading set other. The file ends inside the version block (in sets\\other.bst)");
  // The yard set that was loaded before is gone too: a refused load leaves an empty set, not the
  // previous one.
  expectEmptySet("other");
  // When the file cannot be opened the message ends with a full stop and has no "(in ...)" part,
  // unlike the refusal of a file that was opened and read.
  EXPECT_FALSE(gPortalSet.load("missing", m_error, warnings));
  EXPECT_STREQ(static_cast<const char*>(m_error), "Error loading set missing. Can't open missing.bst.");
}

TEST_F(SetFileTest, EachWrongVersionIsRefusedWithItsMessage) {
  const char* const messages[9] = {
      "Wrong .BST version 132, current version is 133.",          "Wrong Texture version 8, current version is 7",
      "Wrong Material version 393243, current version is 393242", "Wrong mesh version 3, current version is 2",
      "Wrong render packet version 10, current version is 9",     "Wrong breaker version 12, current version is 11",
      "Wrong breaker properties version 4, current version is 3", "Wrong event version 2, current version is 1",
      "Wrong light properties version 44, current version is 43",
  };
  for (int i = 0; i < 9; ++i) {
    SSetFileDesc desc = describeSetFile();
    // The first version is lowered by one and the others are raised by one, so 133 becomes 132 and
    // the texture version 7 becomes 8. Both older and newer files are thereby refused. The order
    // of messages must match the order of desc.versions.
    desc.versions[i] += i == 0 ? -1 : 1;
    EXPECT_FALSE(loadSet(writeSetFile(desc)));
    EXPECT_EQ(std::string(static_cast<const char*>(m_error)),
              std::string("Error loading set yard. ") + messages[i] + " (in sets\\yard.bst)");
    expectEmptySet(messages[i]);
  }
}

TEST_F(SetFileTest, AFileCutAtAnySectionBoundaryIsRefused) {
  SSetFileLayout layout;
  const Bytes whole = writeSetFile(describeSetFile(), &layout);
  for (const auto& section : layout.sections) {
    // Cuts exactly at a section's start, one byte in and five bytes in, so a read can fail on its
    // first byte or part of the way through a value or between small values.
    for (size_t cut : {section.second, section.second + 1, section.second + 5}) {
      // A cut at or past the end would not shorten the file, and the whole file loads.
      if (cut >= whole.size()) continue;
      const std::string label = section.first + " at " + std::to_string(cut);
      EXPECT_FALSE(loadSet(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)))) << label;
      const std::string error = static_cast<const char*>(m_error);
      // rfind with position 0 can only match at the very start, so this tests the prefix.
      EXPECT_EQ(error.rfind("Error loading set yard. ", 0), 0u) << label;
      // Cut short anywhere, the refusal names the file that is.
      const std::string kFile = " (in sets\\yard.bst)";
      // The length is compared first because the sizes are unsigned: for an error shorter than the
      // suffix the subtraction would wrap round to a huge position.
      EXPECT_TRUE(error.size() > kFile.size() && error.compare(error.size() - kFile.size(), kFile.size(), kFile) == 0)
          << label << ": " << error;
      expectEmptySet(label);
    }
  }
}

TEST_F(SetFileTest, ImpossibleCountsAndIndicesAreRefused) {
  struct SCase {
    const char* label;
    // Changes one thing in a fresh good description, so the refusal can be put down to that
    // change. In countOverrides, slots 0 to 5 are materials, rooms, lights, probes, doorways and
    // breakers, and slot 7 is brush instances; an override changes the count written, not the
    // entries that follow it.
    std::function<void(SSetFileDesc&)> spoil;
    // The exact reason between the common prefix and the file suffix, or null where the case only
    // asks that some reason follows the prefix.
    const char* message;
  } cases[] = {
      {"materials over the table", [](SSetFileDesc& d) { d.countOverrides[0] = 769; },
       "The set has 769 materials; at most 768 are allowed"},
      {"negative materials", [](SSetFileDesc& d) { d.countOverrides[0] = -1; },
       "The set has -1 materials; at most 768 are allowed"},
      {"rooms over the table", [](SSetFileDesc& d) { d.countOverrides[1] = 513; },
       "The set has 513 rooms; at most 512 are allowed"},
      {"lights beyond the file", [](SSetFileDesc& d) { d.countOverrides[2] = 0x7FFFFFFF; },
       "The set has 2147483647 lights, more than the file holds"},
      {"negative probes", [](SSetFileDesc& d) { d.countOverrides[3] = -3; }, "The set has -3 probes"},
      {"doorways beyond the file", [](SSetFileDesc& d) { d.countOverrides[4] = 900; },
       "The set has 900 doorways, more than the file holds"},
      {"breakers beyond the file", [](SSetFileDesc& d) { d.countOverrides[5] = 0x10000000; },
       "The set has 268435456 breakers, more than the file holds"},
      {"brush instances beyond the file", [](SSetFileDesc& d) { d.countOverrides[7] = 0x1000000; },
       "The set has 16777216 brush instances, more than the file holds"},
      {"a material index", [](SSetFileDesc& d) { d.rooms[1].renderParts[0].materialIndex = 2; },
       "Room East uses material 2; the set has 2"},
      {"a brush index", [](SSetFileDesc& d) { d.rooms[1].renderParts[1].brushIndex = 1; },
       "Room East places brush 1; the set has 1"},
      {"a brush mesh index", [](SSetFileDesc& d) { d.brushInstances[0].mesh = 1; },
       "Brush instance 0 places mesh 1; the set has 1"},
      {"a probe index", [](SSetFileDesc& d) { d.rooms[0].probes = {2}; }, "Room West names probe 2; the set has 2"},
      {"a doorway room", [](SSetFileDesc& d) { d.doorways[0].roomB = 2; }, "Doorway 0 joins room 2; the set has 2"},
      {"a breaker room", [](SSetFileDesc& d) { d.breakers[0].table[0].room = 5; },
       "Breaker Crate names room 5; the set has 2"},
      {"a breaker part", [](SSetFileDesc& d) { d.breakers[0].table[1].part = 2; },
       "Breaker Crate names render part 2 of room East; it has 2"},
      {"a partition room", [](SSetFileDesc& d) { d.bsp.nodes[1].room = 2; }, nullptr},
      {"a partition cycle", [](SSetFileDesc& d) { d.bsp.nodes[1].front = 0; }, nullptr},
      {"a navigation version", [](SSetFileDesc& d) { d.nav.version = 61; },
       "Bad Navigation data file version. Current version is 62"},
      {"a navigation vertex", [](SSetFileDesc& d) { d.nav.polys[0].vertices[0] = 99; }, nullptr},
      {"a breaker version", [](SSetFileDesc& d) { d.breakers[0].version = 10; },
       "CBreaker::loadBinary - Bad version 10 must be 11"},
      {"an embedded material version", [](SSetFileDesc& d) { d.materials[1].body.version = 1; }, nullptr},
      {"a brush packet", [](SSetFileDesc& d) { d.brushMeshes[0].dataLength = 4; }, nullptr},
      {"a sky layer count", [](SSetFileDesc& d) { d.sky.countOverride = 51; }, nullptr},
  };
  for (const SCase& c : cases) {
    SSetFileDesc desc = describeSetFile();
    c.spoil(desc);
    EXPECT_FALSE(loadSet(writeSetFile(desc))) << c.label;
    const std::string error = static_cast<const char*>(m_error);
    if (c.message)
      EXPECT_EQ(error, std::string("Error loading set yard. ") + c.message + " (in sets\\yard.bst)") << c.label;
    else
      EXPECT_GT(error.size(), std::string("Error loading set yard. ").size()) << c.label;
    expectEmptySet(c.label);
  }
}

TEST_F(SetFileTest, WaterComesFromItsOwnFileAndUnloadFreesEverything) {
  SSetFileDesc desc = describeSetFile();
  // With this flag set, the water is read from a second file named after the set, here yard.wdf,
  // and a set without that file is refused as a whole.
  desc.waterPresent = 1;
  EXPECT_FALSE(loadSet(writeSetFile(desc))) << "no water file";
  EXPECT_STREQ(static_cast<const char*>(m_error), "Error loading set yard. Can't open yard.wdf.");
  expectEmptySet("no water file");
  m_disc.write("sets/yard.wdf", writeWaterFile(patternWaterFile(1, 4)));
  ASSERT_TRUE(loadSet(writeSetFile(desc))) << static_cast<const char*>(m_error);
  EXPECT_TRUE(gPortalSet.m_oWater.bHasWater);
  gPortalSet.unload();
  expectEmptySet("unloaded");
  EXPECT_FALSE(gPortalSet.m_oWater.bHasWater);
  // The tree over the rooms is global and not a member of the set, so unload has to clear it
  // separately; AWriterMadeSetLoadsEverySection checks that loading creates it.
  EXPECT_EQ(CBoundingVolumeNode::root, nullptr);
  EXPECT_EQ(gPortalSet.m_pnWaterVisibility, nullptr);
}

}  // namespace

// The sample disc's set, as the build assembles it from its description.
TEST(SampleDiscSet, TheCourtyardLoadsWithItsRoomsDoorwayAndGround) {
  // This test does not use the fixture: it points the disc root at the built sample disc and
  // brings up the caches itself, so it must also undo all of this at the end. The root is
  // process-wide, so the old one is kept to be put back for later tests.
  const std::string previous = DVDHostGetRoot();
  DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
  initTexture(64);
  CMaterialCache::init();
  {
    // The inner block ends the lives of the error text and the warning list before the caches are
    // killed below.
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(gPortalSet.load("courtyard", error, warnings)) << static_cast<const char*>(error);
    EXPECT_EQ(warnings.getCount(), 0);
    ASSERT_EQ(gPortalSet.getRoomCount(), 2);
    EXPECT_STREQ(gPortalSet.getRoom(1)->m_szName, "Gatehouse");
    EXPECT_EQ(gPortalSet.getDoorwayCount(), 1);
    EXPECT_EQ(gPortalSet.findRoomForPoint(CVector(25, 1, 0)), 1);
    EXPECT_EQ(gPortalSet.findRoomForPoint(CVector(0, 1, 10)), 0);
    EXPECT_EQ(theNavMesh.getPolyCount(), 6 * 42);
    EXPECT_EQ(gPortalSet.m_nMaterialCount, 8);
    // The geometry the player sees streams from the set file: the courtyard's parts (paving,
    // field, walls, roof, the pool) and its lantern, the water and the sky's two layers.
    EXPECT_GE(gPortalSet.getRoom(0)->m_nRenderPartCount, 5);
    EXPECT_GT(gPortalSet.getRoom(0)->m_nStreamDataSize, 0);
    EXPECT_EQ(gPortalSet.getRoom(0)->m_nLightCount, 1);
    EXPECT_TRUE(gPortalSet.m_oWater.bHasWater);
    EXPECT_FALSE(gSkyBox->isEmpty());
    // The ground the description names for each room answers a floor probe cast straight
    // down from half a foot above it, as the courtyard window's shards need.
    const struct {
      const char* label;
      CVector vecStart;
    } probes[] = {{"the window's front", CVector(0, 0.5f, 2)},
                  {"the window's back", CVector(0, 0.5f, -2)},
                  {"the courtyard's corner", CVector(-39, 0.5f, 19)},
                  {"the gatehouse", CVector(25, 0.5f, 0)}};
    for (const auto& probe : probes) {
      CCollisionInfo query;
      query.setDefaults();
      // A ray 64 units long, straight down. m_fT is the fraction of it travelled at the hit: from
      // 0.5 above ground at height 0 that is 0.5 / 64 = 0.0078125, and 0.5 - 64 * 0.0078125 gives
      // 0, which the check below expects within 0.001.
      query.setupRay(probe.vecStart, probe.vecStart - CVector(0, 64, 0));
      query.m_nPurpose = CCollisionInfo::kQueryFloorRay;
      EXPECT_TRUE(gPortalSet.collisionDetection(query)) << probe.label;
      EXPECT_NEAR(probe.vecStart.y - 64 * query.m_fT, 0.0f, 1e-3f) << probe.label;
    }
    // Unloaded before the caches are killed, because the set still holds references to materials
    // in them.
    gPortalSet.unload();
  }
  CMaterialCache::kill();
  killTexture();
  DVDHostSetRoot(previous.c_str());
}

namespace {

TEST_F(SetFileTest, ARoomWhoseStreamSizeDisagreesWithItsBlockRefusesTheSet) {
  SSetFileDesc desc = describeSetFile();
  ASSERT_FALSE(desc.rooms.empty());
  // Bytes 0 to 3 lie well inside the file, so the check on the block's range passes and the
  // refusal has to come from reading the block and comparing its size.
  desc.rooms[0].streamDataOffset = 0;
  desc.rooms[0].streamDataSize = 3;  // no layout of parts and textures comes to 3 bytes
  EXPECT_FALSE(loadSet(writeSetFile(desc)));
  EXPECT_NE(std::string(static_cast<const char*>(m_error)).find("Room stream data size mismatch! (expected 3, but read"),
            std::string::npos)
      << static_cast<const char*>(m_error);
  expectEmptySet("size mismatch");
  // The streaming heap belongs to the load as well: a refusal late enough to have created it must
  // also free it.
  EXPECT_EQ(gPortalSet.getStreamingHeapSize(), 0) << "the heap made for the set went with it";
}

// The rooms' streamed blocks follow the set's body in the same file: a file cut among them,
// or a room pointing outside it, is refused at load naming the file, the room and its block.
TEST_F(SetFileTest, ARoomWhoseStreamedBlockLiesOutsideTheFileRefusesTheSet) {
  SSetFileDesc streamed = describeSetFile();
  streamed.rooms[0].probes = {};  // the writer streams the parts' packets, not the probes' cubes
  for (SSetRoomDesc& room : streamed.rooms) {
    // A floor triangle each: a room with geometry streams a block of it.
    SMeshWriterDesc& floor = room.renderParts[0].mesh;
    // The triangle covers half of the room's own floor, at the top of its box at y = 1. East
    // starts at x = 10, so its vertices are shifted by that much.
    const float x0 = floor.box[0];
    floor.vertices.resize(3);
    floor.vertices[0].position = {{x0, 1, 0}};
    floor.vertices[1].position = {{x0 + 10, 1, 0}};
    floor.vertices[2].position = {{x0, 1, 10}};
    floor.triangles = {{{0, 1, 2}}};
    // Called after the vertices and the triangle are in place, since it fits the mesh to them.
    fitMeshToGeometry(floor);
  }
  const Bytes whole = writeSetFileWithRoomStreams(streamed);
  ASSERT_TRUE(loadSet(whole)) << static_cast<const char*>(m_error);
  // Offsets and sizes are copied out while the good file is loaded; the refused loads below empty
  // the set, and the expected messages need these numbers.
  const int32_t eastOffset = gPortalSet.getRoom(1)->m_nStreamDataOffset;
  const int32_t eastSize = gPortalSet.getRoom(1)->m_nStreamDataSize;
  const int32_t westOffset = gPortalSet.getRoom(0)->m_nStreamDataOffset;
  const int32_t westSize = gPortalSet.getRoom(0)->m_nStreamDataSize;
  ASSERT_GT(westSize, 0);
  ASSERT_EQ(static_cast<size_t>(eastOffset + eastSize), whole.size()) << "the last block ends the file";
  const auto message = [](const char* room, int size, int offset, size_t length) {
    return "Error loading set yard. Room " + std::string(room) + " streams " + std::to_string(size) +
           " bytes from offset " + std::to_string(offset) + ", outside the file's " + std::to_string(length) +
           " bytes (in sets\\yard.bst)";
  };
  // Where the cut falls decides which room is named. West's block comes first, so any cut inside
  // East's block leaves West whole and names East; a cut one byte into West's block puts both
  // outside, and West, the first room, is the one reported.
  const struct {
    const char* label;
    size_t length;
    const char* room;
  } cuts[] = {
      {"a byte short", whole.size() - 1, "East"},
      {"inside the last block", static_cast<size_t>(eastOffset + eastSize / 2), "East"},
      {"at the last block", static_cast<size_t>(eastOffset), "East"},
      {"inside the first block", static_cast<size_t>(westOffset + 1), "West"},
  };
  for (const auto& cut : cuts) {
    EXPECT_FALSE(loadSet(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut.length)))) << cut.label;
    const bool west = std::string(cut.room) == "West";
    EXPECT_EQ(std::string(static_cast<const char*>(m_error)),
              message(cut.room, west ? westSize : eastSize, west ? westOffset : eastOffset, cut.length))
        << cut.label;
    expectEmptySet(cut.label);
  }
  SSetFileDesc before = describeSetFile();
  // The block would run from -32 to 32, so its end lies inside the file. A check of the end alone
  // would let it through; the negative start has to be refused by itself.
  before.rooms[0].streamDataOffset = -32;
  before.rooms[0].streamDataSize = 64;
  const Bytes body = writeSetFile(before);
  EXPECT_FALSE(loadSet(body));
  EXPECT_EQ(std::string(static_cast<const char*>(m_error)), message("West", 64, -32, body.size()));
  expectEmptySet("an offset before the file");
}

}  // namespace

namespace {

// Getting a loaded set ready: the lists of the last frame go, and a streamed texture the set
// names but the disc lacks is the cache's error, not a stop; once it is there it caches.
TEST_F(SetFileTest, GettingReadyClearsTheFrameListsAndCachingReportsAMissingStreamedTexture) {
  ASSERT_TRUE(loadSet(writeSetFile(describeSetFile()))) << static_cast<const char*>(m_error);
  // Leftovers of a previous frame, put in by hand: the counts are raised without real entries
  // behind them, so initScene has to reset them before anything walks the lists.
  gDynamicLightQueue->m_nCount = 3;
  gPortalSet.m_nStreamingListCount = 2;
  gPortalSet.m_nVisibleRoomCount = 1;
  gPortalSet.queueEnableRoomPart(gPortalSet.getRoom(0), 1u, false);
  ASSERT_TRUE(gPortalSet.initScene(m_error)) << static_cast<const char*>(m_error);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 0);
  EXPECT_EQ(gPortalSet.m_nStreamingListCount, 0);
  EXPECT_EQ(gPortalSet.m_nVisibleRoomCount, 0);
  EXPECT_EQ(gPortalSet.getQueuedEnablePartCount(), 0);

  // A device that hands out texture handles and does nothing else, for this test alone.
  const SBackEndEntries savedEntries = gBackEnd;
  const int savedMode = APImode;
  gBackEnd = SBackEndEntries();
  gBackEnd.pAPIDLLallocateTexture = [](const SAPITextureFormat*, int) { return 1; };
  APImode = 1;
  // "stone.tga" fills slot 0 of the second material, which streams (mask bit 0).
  CStrList errors;
  CStrList warnings;
  EXPECT_FALSE(gPortalSet.cache(errors, warnings));
  bool named = false;
  // Other textures of the set may be missing too and add errors of their own, so the test looks
  // for this one message instead of expecting a single error.
  for (int i = 0; i < errors.getCount(); ++i)
    named |= std::string(errors.get(i)) == "CMini3D::cacheStreamingTexture - Unable to load stone.tga";
  EXPECT_TRUE(named) << "the missing streamed texture is reported";
  textureStruct* stone = &gPortalSet.getPartMaterial(1)->diffuseTexture[0];
  EXPECT_FALSE(CMini3D::isTextureInCache(stone));

  // The texture is named stone.tga but is looked for on the disc as art/stone.tex. A second call
  // to cache must pick it up without the set being loaded again.
  m_disc.write("art/stone.tex", writeTextureFile(patternTextureFile(17, 8, 8, 0)));
  CStrList again;
  // The result is not checked, since other textures may still be missing; what counts is that no
  // error names stone.tga.
  gPortalSet.cache(again, warnings);
  for (int i = 0; i < again.getCount(); ++i)
    EXPECT_EQ(std::string(again.get(i)).find("stone.tga"), std::string::npos) << again.get(i);
  EXPECT_TRUE(CMini3D::isTextureInCache(stone));
  // The textures go while the handles' device is still there; the fixture's caches come back.
  gPortalSet.unload();
  CMaterialCache::kill();
  killTexture();
  gBackEnd = savedEntries;
  APImode = savedMode;
  // The fixture's TearDown still follows and expects its caches to exist, so they are created
  // afresh with the fixture's own slot count, now under the restored back end.
  initTexture(kMaterialFixtureTextureSlots);
  CMaterialCache::init();
}

// The all-outdoor flag of a file never outlives a load that fails: a set left half read
// answers the room-size queries that would stop on the flag.
TEST_F(SetFileTest, AFailedLoadLeavesNoAllOutdoorFlagForTheSizeQueries) {
  SSetFileDesc desc = describeSetFile();
  ASSERT_EQ(desc.largeAllOutdoorSet, 1);
  desc.nav.version = 61;  // refused after the rooms are read
  const Bytes bytes = writeSetFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  // Reads through loadBst directly, because load empties the set after a failure. Here the rooms
  // read before the bad navigation version stay in place, which is the half-read state the test
  // needs.
  EXPECT_FALSE(gPortalSet.loadBst(stream, "yard", m_error));
  ASSERT_GT(gPortalSet.getRoomCount(), 0);
  EXPECT_EQ(gPortalSet.m_nLargeAllOutdoorSetFlag, 0);
  // The size query must return normally on those rooms; with the all-outdoor flag still set it
  // would stop.
  EXPECT_GE(gPortalSet.calculateStreamingHeapSize(false), 0);
  gPortalSet.unload();
}

}  // namespace
