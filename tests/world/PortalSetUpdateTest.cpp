// The set's per-frame update (a fog ramp at 30 frames a second, the wind and the sky it
// drives), the rooms' walking distances from the heroes, the set's global script
// functions called with blocks of exactly their declared size, and the memory report.
#include "tests/TestGameBase.h"
#include "tests/script/OstrelTestMachine.h"

#include "actors/WindActor.h"
#include "core/Address32.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "framework/EditorTools.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "render/SkyBox.h"
#include "world/Breaker.h"
#include "world/NavMesh.h"
#include "world/PortalSet.h"
#include "world/PortalSetScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Rooms of 10 feet along x, each adjacent to the rooms the links name.
void buildSimulationRooms(const std::vector<CBoundingBox3D>& boxes, const std::vector<std::pair<int, int>>& links) {
  // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper; the
  // calling test carries on with its next line.
  DynamicString error;
  ASSERT_TRUE(gPortalSet.setupRooms(static_cast<int>(boxes.size()), 0, error));
  for (size_t r = 0; r < boxes.size(); ++r) {
    CRoom& room = *gPortalSet.getRoom(static_cast<int>(r));
    room.m_oBoundingBox = boxes[r];
    std::snprintf(room.m_szName, sizeof room.m_szName, "Room_%d", static_cast<int>(r));
  }
  // A link is entered in both rooms' lists, so name a pair once. The links {0,1}, {1,2} and {2,3}
  // give room 1 the neighbours 0 and 2, with a count of 2.
  for (const auto& link : links) {
    CRoom& a = *gPortalSet.getRoom(link.first);
    CRoom& b = *gPortalSet.getRoom(link.second);
    a.m_anAdjacentRooms[a.m_nAdjacentRoomCount++] = link.second;
    b.m_anAdjacentRooms[b.m_nAdjacentRoomCount++] = link.first;
  }
}

// The arguments run x and z of one corner, then x and z of the other; the height is fixed at 0 to
// 10, so a hero at y = 5 stands midway.
CBoundingBox3D simulationBox(float x0, float z0, float x1, float z1) {
  return CBoundingBox3D(CVector(x0, 0, z0), CVector(x1, 10, z1));
}

TEST(PortalSetUpdate, AFogRampAtThirtyFramesASecondTruncatesAndEndsExactlyOnItsTarget) {
  CTestGameBase game;
  game.m_fDt = 1.0f / 30.0f;
  // Starts the ramp from a known black: the last argument is the fade time, and 0 puts the fog in
  // place at once.
  gPortalSet.setFog(0, 0, 0, 0, 100, 1, 0);
  gPortalSet.setFog(200, -1, -1, -1, -1, -1, 2.0f);
  gPortalSet.process();
  // The fade lasts 2 seconds and a step is 1/30 of a second, so one step covers 1/60 of the way:
  // 200 / 60 = 3.33, stored as 3.
  EXPECT_EQ(gPortalSet.m_oFog.anColor[0], 3) << "200 / 60, truncated";
  int frames = 1;
  // The fade time counts down to 0. The limit of 100 frames stops the loop if the ramp never ends.
  while (gPortalSet.m_fFogFadeTime > 0.0f && frames < 100) {
    // Taken before process, which shortens the remaining time. A step that covers what is left is
    // the last one, and no earlier step may show the full 200.
    const bool last = !(game.m_fDt < gPortalSet.m_fFogFadeTime);
    gPortalSet.process();
    ++frames;
    if (!last) {
      EXPECT_LT(gPortalSet.m_oFog.anColor[0], 200) << frames;
    }
  }
  EXPECT_EQ(gPortalSet.m_oFog.anColor[0], 200);
  // Two seconds make 60 steps, but 1/30 has no exact float, so the countdown may end one frame
  // early or late.
  EXPECT_GE(frames, 59);
  EXPECT_LE(frames, 61);
  // The set is global and outlives the test, so the fog goes back to its starting values with no
  // fade left running.
  gPortalSet.setFog(0, 0, 0, 0, 100, 1, 0);
  gPortalSet.process();
}

TEST(PortalSetUpdate, TheWindAndTheSkyRunWithTheFramesStep) {
  CTestGameBase game;
  game.m_fDt = 0.5f;
  CWindActor wind;
  CWindActor* previousWind = gWind;
  // gWind now points at a local actor, so the old pointer has to return before the function ends.
  // The checks in between are EXPECTs, which don't leave early.
  gWind = &wind;
  wind.setMagnitudeMax(10.0f);
  wind.setMagnitudeMin(2.0f);
  // A fixed seed gives the same draw on each run, and a changed seed afterwards shows that process
  // reached the wind.
  gRandomNumber = 12345;
  const uint32_t before = gRandomNumber;
  gPortalSet.process();
  EXPECT_NE(gRandomNumber, before) << "the wind drew its magnitude";
  const float length = wind.m_vecWind.length();
  // The length is worked out again from the vector's components, so it may round slightly past
  // either limit.
  EXPECT_GE(length, 2.0f - 1e-4f);
  EXPECT_LE(length, 10.0f + 1e-4f);
  gWind = previousWind;
}

TEST(PortalSetUpdate, SimulationDistancesWalkThroughTheRoomsFromEachHero) {
  // An L: rooms 0, 1 and 2 along x, then room 3 north of room 2; room 4 apart.
  buildSimulationRooms({simulationBox(0, 0, 10, 10), simulationBox(10, 0, 20, 10), simulationBox(20, 0, 30, 10),
                        simulationBox(20, 10, 30, 20), simulationBox(100, 0, 110, 10)},
                       {{0, 1}, {1, 2}, {2, 3}});
  const float far = CPortalSet::kFarSimulationDistance;
  struct SCase {
    const char* szWhat;
    std::vector<CVector> oHeroes;
    float afDistance[5];
  };
  // The walk goes from room to room by the nearest point of the next box. From (2, 5, 8) it enters
  // room 1 at (10, 5, 8) after 8, room 2 at (20, 5, 8) after 18 and room 3 at (20, 5, 10) after
  // 20, where a straight line would be about 18.1. With two heroes, room 2 is 15 from the first
  // and 8 from the second, and keeps 8.
  const SCase cases[] = {
      {"one hero", {CVector(5, 5, 5)}, {0, 5, 15, 20, far}},
      // From (20, 5, 5) in room 2 the walk enters room 3 at (20, 5, 10): 5 more.
      {"walking, not flying", {CVector(2, 5, 8)}, {0, 8, 18, 20, far}},
      {"each room keeps the nearer hero", {CVector(5, 5, 5), CVector(25, 5, 18)}, {0, 5, 8, 0, far}},
      {"a hero in no room", {CVector(500, 5, 5)}, {far, far, far, far, far}},
      {"a hero in a room of its own", {CVector(105, 5, 5)}, {far, far, far, far, 0}},
  };
  for (const SCase& c : cases) {
    // Updates keep the smaller distance, so values left from the case before would win over larger
    // new ones.
    gPortalSet.resetSimDistances();
    for (const CVector& hero : c.oHeroes) gPortalSet.updateSimDistancesFromPoint(hero);
    for (int r = 0; r < 5; ++r)
      EXPECT_NEAR(gPortalSet.getRoom(r)->m_fSimulationDistance, c.afDistance[r], 1e-4f) << c.szWhat << ", room " << r;
  }
  // Walks the second case again to look at the entry point as well as the distance: room 2 was
  // entered at z = 8, and room 3 begins at z = 10.
  gPortalSet.resetSimDistances();
  gPortalSet.updateSimDistancesFromPoint(CVector(2, 5, 8));
  EXPECT_EQ(gPortalSet.getRoom(3)->m_vSimulationPoint, CVector(20, 5, 10)) << "where the walk entered";
  gPortalSet.unloadRooms();
}

// Runs the set's script functions through the virtual machine by their keys, with the fixture's
// own wind actor in gWind. Strings and floats travel as 32-bit words, and a function with a result
// writes it into the block's first word.
class CPortalGlobalsTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    PortalGlobals::initClass();
    // The message is static and could still hold text from an earlier test; the tests below
    // compare it with the empty string.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    m_poPreviousWind = gWind;
    gWind = &m_oWind;
  }
  void TearDown() override {
    // gWind must stop pointing at m_oWind before the fixture is destroyed, and the rooms belong to
    // the global set, which outlives it.
    gWind = m_poPreviousWind;
    gPortalSet.unloadRooms();
    OstrelTestMachine::TearDown();
  }
  // Calls the exported native with a block of exactly its declared size (a read past it
  // would be caught), filled with the words; returns the block afterwards.
  std::vector<uint32_t> call(const char* key, const std::vector<uint32_t>& words) {
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    // A fatal ASSERT can't be used in a function that returns a value, so the null record is
    // reported by EXPECT and then left by hand.
    if (record == nullptr) return {};
    int bytes = 0;
    OstrelNativeFunction native = OstrelVirtualMachine::findNative(record->value, &bytes);
    EXPECT_EQ(bytes, static_cast<int>(words.size()) * 4) << key;
    std::vector<uint32_t> block(words);
    // Should the caller's word count differ from the declared size, the native still gets a block
    // of the declared size, with added words set to 0.
    block.resize(static_cast<size_t>(bytes / 4));
    // A function with neither arguments nor result, such as resetBreakers, declares 0 bytes and
    // gets a null block.
    native(block.empty() ? nullptr : block.data());
    return block;
  }
  // Carries the float's bits, not its rounded value: 1.0f becomes 0x3F800000. The memcpy avoids
  // reading a float through an integer pointer.
  static uint32_t word(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }

  CWindActor m_oWind;
  CWindActor* m_poPreviousWind = nullptr;
  uint32_t m_nString = 0;
};

TEST_F(CPortalGlobalsTest, RoomsAreFoundByNameIgnoringCaseAndByPoint) {
  buildSimulationRooms({simulationBox(0, 0, 10, 10), simulationBox(10, 0, 20, 10)}, {});
  OstrelVirtualMachine::assignString(&m_nString, "ROOM_1");
  const uint32_t room1 = OstrelVirtualMachine::getScriptAddress(gPortalSet.getRoom(1));
  // The leading 0 is the place for the result; the arguments start at the second word.
  EXPECT_EQ(call("@CRoom findRoomByName(string)", {0, m_nString})[0], room1);
  OstrelVirtualMachine::assignString(&m_nString, "cellar");
  EXPECT_EQ(call("@CRoom findRoomByName(string)", {0, m_nString})[0], 0u);
  OstrelVirtualMachine::releaseString(&m_nString);
  EXPECT_EQ(call("@CRoom findRoomForPoint(vector)", {0, word(15), word(5), word(5)})[0], room1);
  // Neither the unknown name nor the point that was found left a message. The next call misses
  // both rooms, and that one does.
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "");
  EXPECT_EQ(call("@CRoom findRoomForPoint(vector)", {0, word(50), word(5), word(5)})[0], 0u);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "WARNING: findRoomForPoint - failed?  There aren't any rooms!");
}

TEST_F(CPortalGlobalsTest, TheSkyFogWindAndLightFunctionsPassTheirValuesOn) {
  CSkyBox* previousSky = gSkyBox;
  CSkyBox sky;
  gSkyBox = &sky;
  call("void setSkyboxAngle(float,float,float,bool)", {word(90), word(-45), word(180), 1});
  // The angles arrive in degrees, in the order pitch, bank, heading, and are kept in radians: 90
  // becomes about 1.5708. The last argument, 1, moves the current angles to the target at once.
  EXPECT_FLOAT_EQ(sky.getTargetAngles().pitch, 90 * 0.0174533f);
  EXPECT_FLOAT_EQ(sky.getTargetAngles().bank, -45 * 0.0174533f);
  EXPECT_FLOAT_EQ(sky.getTargetAngles().heading, 180 * 0.0174533f);
  EXPECT_FLOAT_EQ(sky.getAngles().heading, 180 * 0.0174533f) << "slammed";
  // Put back before the first ASSERT below, which could otherwise leave the function with gSkyBox
  // pointing at a dead local.
  gSkyBox = previousSky;

  // The seventh word is the fade time; with 0 the new values can be read back without a call to
  // process.
  call("void setFog(int,int,int,float,float,float,float)", {10, 20, 30, word(5), word(50), word(0.5f), 0});
  int rgb[3];
  float start, end, maximum;
  gPortalSet.getFog(&rgb[0], &rgb[1], &rgb[2], &start, &end, &maximum);
  EXPECT_EQ(rgb[2], 30);
  EXPECT_EQ(end, 50.0f);
  EXPECT_EQ(maximum, 0.5f);

  struct SWindCase {
    const char* szKey;
    float fValue;
    float CWindActor::*pfField;
    float fStored;
  };
  // The rows run in order on one wind actor and build on each other: the heading of 400 is checked
  // against the 90 left by the row before.
  const SWindCase winds[] = {
      {"void setGlobalWindHeading(float)", 90, &CWindActor::m_fHeading, 90},
      {"void setGlobalWindHeading(float)", 400, &CWindActor::m_fHeading, 90},  // out of range: ignored
      {"void setGlobalWindPitch(float)", -30, &CWindActor::m_fPitch, -30},
      {"void setGlobalWindMagnitudeMax(float)", 12, &CWindActor::m_fMagnitudeMax, 12},
      {"void setGlobalWindMagnitudeMin(float)", -1, &CWindActor::m_fMagnitudeMin, 0},
      {"void setGlobalWindMagnitudeMin(float)", 3, &CWindActor::m_fMagnitudeMin, 3},
  };
  for (const SWindCase& c : winds) {
    call(c.szKey, {word(c.fValue)});
    EXPECT_EQ(m_oWind.*c.pfField, c.fStored) << c.szKey << " " << c.fValue;
  }
  // Heading 90, pitch -30: along +x and up, 12 feet a second.
  EXPECT_NEAR(m_oWind.m_vecWind.x, 12 * std::cos(30 * 0.017453292f), 1e-3f);
  // No process call comes in between, so the setters themselves keep the vector up to date: 12 *
  // sin 30 = 6 upwards and 12 * cos 30 = 10.39 along x.
  EXPECT_NEAR(m_oWind.m_vecWind.y, 6.0f, 1e-3f);

  DynamicString error;
  ASSERT_TRUE(gPortalSet.setupLighting(2, 0, error));
  call("void enableAllLights(bool)", {0});
  // The last of the two lights is looked at, which shows that the switch goes past the first.
  EXPECT_FALSE(gPortalSet.getLight(1)->m_bEnabled);
  call("void enableAllLights(bool)", {1});
  EXPECT_TRUE(gPortalSet.getLight(1)->m_bEnabled);
  ASSERT_TRUE(gPortalSet.setupLighting(0, 0, error));

  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "");
}

TEST_F(CPortalGlobalsTest, BreakersAreFoundByNameAndResetWithTheDebris) {
  const char* names[] = {"Crate", "Gate"};
  ASSERT_TRUE(gPortalSet.setupBreakers(names, 2));
  OstrelVirtualMachine::assignString(&m_nString, "gATE");
  EXPECT_EQ(call("@CBreaker findBreakerByName(string)", {0, m_nString})[0], pointerToAddress32(gPortalSet.getBreaker(1)));
  OstrelVirtualMachine::assignString(&m_nString, "Barrel");
  EXPECT_EQ(call("@CBreaker findBreakerByName(string)", {0, m_nString})[0], 0u);
  OstrelVirtualMachine::releaseString(&m_nString);
  // Damage and debris index start away from 0, so the zeros checked after the reset must come from
  // it.
  gPortalSet.getBreaker(0)->m_fCurrentDamage = 5.0f;
  gPortalSet.nextChunk = 5;
  call("void resetBreakers()", {});
  EXPECT_EQ(gPortalSet.getBreaker(0)->m_fCurrentDamage, 0.0f);
  EXPECT_EQ(gPortalSet.nextChunk, 0) << "the debris starts again";
  // TearDown unloads only the rooms, so the breakers are cleared here.
  ASSERT_TRUE(gPortalSet.setupBreakers(nullptr, 0));
}

std::string approximateTestSize(double bytes) {
  char text[64];
  CEditorTools::formatMemorySizeStringApprox(bytes, text);
  return text;
}

TEST(PortalSetUpdate, TheMemoryReportListsEachRoomAndTheSummary) {
  DynamicString error;
  ASSERT_TRUE(gPortalSet.setupRooms(1, 1, error));
  ASSERT_TRUE(gPortalSet.setupLighting(2, 1, error));
  CRoom& room = *gPortalSet.getRoom(0);
  std::snprintf(room.m_szName, sizeof room.m_szName, "%s", "Hall");
  // One render part and two collision parts, the 3 parts the summary counts. The sizes and face
  // counts that follow are chosen to be recognisable in the report.
  room.allocGeometryMemory(1, 2);
  room.m_aoRenderParts[0].m_nDataLength = 2048;
  room.m_aoRenderParts[0].m_nFaceCount = 40;
  room.m_nStreamDataSize = 4096;
  room.addProbe(0);
  CLightingProbe& probe = *gPortalSet.getProbe(0);
  probe.m_oAmbientCube.m_oTexture.setName("hall_ambient");
  probe.m_oAmbientCube.m_oFormat = SAPITextureFormat{eTexTypeWiiCubeMap8888, 4, 4, 0, 0, 0.0f, 0};
  const int cubeBytes = probe.m_oAmbientCube.m_oFormat.getMemorySizeInBytes();
  CRoom::SStats stats;
  room.getMemoryUsage(stats, -1);
  // The expected overhead is built with sizeof, so it follows the platform's pointer size. The
  // mesh inside a render part is left out of it.
  const int overhead = static_cast<int>(sizeof(CRoom)) + 24 + static_cast<int>(sizeof(CRenderPart) - sizeof(CMesh)) +
                       2 * static_cast<int>(sizeof(CCollisionPart));
  EXPECT_EQ(stats.nRenderPolygons, 40);
  EXPECT_EQ(stats.nRenderBytes, 2048);
  EXPECT_EQ(stats.nCollisionPolygons, 0);
  EXPECT_EQ(stats.nProbeBytes, cubeBytes);
  EXPECT_EQ(stats.nOverhead, overhead);
  const int collisionBytes = stats.nCollisionBytes;

  COutStreamMemory out;
  gPortalSet.getMemoryUsageReport(out, true);
  const std::string report(out.getBuffer(), static_cast<size_t>(out.getLength()));
  char header[256], line[256];
  std::snprintf(header, sizeof header, "%-40s  %9s %9s %13s %20s %10s %20s %9s %9s %11s\n", "Room", "Static", "Streamed",
                "PVS Streamed", "Col #/poly/sz", "Overhead", "Ren #/poly/sz", "Lightmap", "Probes", "Stream tex");
  auto kb = [](double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%7.1fK", bytes / 1024.0);
    return std::string(text);
  };
  char collision[48], render[48];
  std::snprintf(collision, sizeof collision, "%3d/%6d/%7.1fK", 2, 0, collisionBytes / 1024.0);
  std::snprintf(render, sizeof render, "%3d/%6d/%7.1fK", 1, 40, 2.0);
  std::string expected = header;
  // With a single room the total row repeats that room's numbers, so one loop builds both. Static
  // is overhead plus collision, and streamed is the 2048 render bytes plus the probe's cube.
  for (const char* name : {"Hall", "TOTAL"}) {
    std::snprintf(line, sizeof line, "%-40s  %9s %9s %13s %20s %10s %20s %9s %9s %11s\n", name,
                  kb(overhead + collisionBytes).c_str(), kb(2048 + cubeBytes).c_str(), kb(4096).c_str(), collision,
                  kb(overhead).c_str(), render, kb(0).c_str(), kb(cubeBytes).c_str(), kb(0).c_str());
    expected += line;
  }
  expected += "\n";
  const int lights = 2 * static_cast<int>(sizeof(CPortalLight));
  const int doorways = static_cast<int>(sizeof(SDoorway));
  const int navMesh = theNavMesh.getMemoryUsage();
  // Lights, doorways and the navigation mesh belong to no room, so they appear in this sum but not
  // in the table's static column.
  expected += "Non-streamed data: " + approximateTestSize(overhead + collisionBytes + lights + doorways + navMesh) + "\n";
  expected += "\tPart overhead for 1 rooms and 3 parts: " + approximateTestSize(overhead) + "\n";
  expected += "\tCollision geometry: 2 parts, 0 polys, " + approximateTestSize(collisionBytes) + "\n";
  expected += "\t2 lights: " + approximateTestSize(lights) + "\n";
  expected += "\t1 doorways: " + approximateTestSize(doorways) + "\n";
  expected += "\tNavMesh: " + approximateTestSize(navMesh) + "\n";
  expected += "\t0 breakers: 0 parts, 0.0K overhead\n";
  expected += "\t0 materials: 0\n";
  // The 4096 bytes of stream data stay out of this sum; they show only in the table's PVS column.
  expected += "Streamed data: " + approximateTestSize(2048 + cubeBytes) + "\n";
  expected += "\tRender geometry: 1 parts, 40 polys, 2.00KB\n";
  expected += "\tLightmaps: 0\n";
  expected += "\tLight probes: " + approximateTestSize(cubeBytes) + "\n";
  expected += "Streaming geometry heap: " + approximateTestSize(gPortalSet.getStreamingHeapSize()) + "\n";
  EXPECT_EQ(report, expected);

  // Without detail the heading, the room rows and the blank line are missing, and the rest must
  // match to the letter.
  COutStreamMemory summary;
  gPortalSet.getMemoryUsageReport(summary, false);
  EXPECT_EQ(std::string(summary.getBuffer(), static_cast<size_t>(summary.getLength())),
            expected.substr(expected.find("Non-streamed")))
      << "without detail only the summary";
  gPortalSet.unloadRooms();
}

}  // namespace
