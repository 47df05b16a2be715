// The level set's lighting environment: fog and ambient light and their fades, the moon,
// the probe for a point, room-to-room visibility and the volumetric fog sprites.
#include "world/PortalSet.h"

#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "render/Water.h"
#include "tests/render/RecordingDeviceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The second argument of setupRooms is the number of doorways, none here. EXPECT is used because
// gtest's ASSERT macros return without a value and so do not compile in a function that returns
// one.
std::unique_ptr<CPortalSet> makeEnvironmentSet(int rooms) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  EXPECT_TRUE(set->setupRooms(rooms, 0, error));
  return set;
}

// Colour channels run from 0 to 255, start and end are distances, and the maximum is a share from
// 0 to 1. As input to setFog, a negative value means that the target is kept.
struct SFogValues {
  int r, g, b;
  float start, end, maximum;
};

// The colour is compared exactly because it is held in integers; the distances and the maximum
// allow for float rounding.
void expectFog(const CPortalSet& set, const SFogValues& want, const char* what) {
  SFogValues got;
  set.getFog(&got.r, &got.g, &got.b, &got.start, &got.end, &got.maximum);
  EXPECT_EQ(got.r, want.r) << what;
  EXPECT_EQ(got.g, want.g) << what;
  EXPECT_EQ(got.b, want.b) << what;
  EXPECT_FLOAT_EQ(got.start, want.start) << what;
  EXPECT_FLOAT_EQ(got.end, want.end) << what;
  EXPECT_FLOAT_EQ(got.maximum, want.maximum) << what;
}

struct SSetFogCase {
  const char* what;
  SFogValues given;
  float time;
  SFogValues inForce;  // at once
  float fadeTime;
};

TEST(PortalSetEnvironment, SetFogTakesWhatIsNotNegativeAndFadesOnlyOverATime) {
  const SSetFogCase cases[] = {
      {"everything at once", {10, 20, 30, 5, 50, 0.5f}, 0, {10, 20, 30, 5, 50, 0.5f}, 0},
      {"-1 keeps every target", {-1, -1, -1, -1, -1, -1}, 0, {10, 20, 30, 5, 50, 0.5f}, 0},
      {"one channel and the end", {-1, 99, -1, -1, 80, -1}, 0, {10, 99, 30, 5, 80, 0.5f}, 0},
      {"a maximum above 1 counts as 1", {-1, -1, -1, -1, -1, 3}, 0, {10, 99, 30, 5, 80, 1}, 0},
      {"a fade leaves the fog in force", {0, 0, 0, 0, 10, 0}, 2, {10, 99, 30, 5, 80, 1}, 2},
  };
  // One set serves all the cases, so each row starts from the fog the row before it left. The 99
  // set in the third row is still expected in the last, and reordering the rows would break the
  // table.
  std::unique_ptr<CPortalSet> set = makeEnvironmentSet(0);
  for (const SSetFogCase& c : cases) {
    set->setFog(c.given.r, c.given.g, c.given.b, c.given.start, c.given.end, c.given.maximum, c.time);
    expectFog(*set, c.inForce, c.what);
    // The time left to fade is checked apart from the fog itself: the last case still reports the
    // old fog, and the 2 seconds stored here are the sign that a change is pending.
    EXPECT_EQ(set->m_fFogFadeTime, c.fadeTime) << c.what;
  }
}

TEST(PortalSetEnvironment, FogAndAmbientFadeByTheFrameTimeAndTruncateTheColour) {
  std::unique_ptr<CPortalSet> set = makeEnvironmentSet(0);
  // A time of zero puts these values in force at once, which gives the two fades started below a
  // known beginning. The fog then fades over 1 second and the ambient light over 0.5.
  set->setFog(255, 100, 0, 0, 100, 1, 0);
  set->setAmbientLight(0.2f, 0.2f, 0.2f, 0);
  set->setFog(0, 200, 0, 40, 100, 0, 1.0f);
  set->setAmbientLight(0.6f, -1, 1.0f, 0.5f);
  // The truncation falls on the change, not on the result: red changes by -63.75, cut to -63,
  // which gives 192. Cutting the result 191.25 would give 191. The start moves a quarter of the
  // way from 0 to 40, to 10.
  set->processFades(0.25f);
  // A quarter of the way: 255 - 63.75 truncates toward zero to 192; 100 + 25 is 125.
  expectFog(*set, {192, 125, 0, 10, 100, 0.75f}, "after a quarter");
  EXPECT_FLOAT_EQ(set->m_fFogFadeTime, 0.75f);
  EXPECT_NEAR(set->m_afAmbient[0], 0.4f, 1e-6) << "half of the ambient's fade";
  EXPECT_FLOAT_EQ(set->m_afAmbient[1], 0.2f) << "a negative channel kept its target";
  // Each step covers the frame time's share of the time left, starting from the present values.
  // Here 0.25 of 0.75 is a third, so the start goes from 10 to 20 and the maximum from 0.75 to
  // 0.5.
  set->processFades(0.25f);
  // A third of what is left: 192 - 64 and 125 + 25.
  expectFog(*set, {128, 150, 0, 20, 100, 0.5f}, "after a half");
  EXPECT_FLOAT_EQ(set->m_afAmbient[2], 1.0f) << "the ambient's fade is over";
  EXPECT_EQ(set->m_fAmbientFadeTime, 0.0f);
  set->processFades(0.5f);
  expectFog(*set, {0, 200, 0, 40, 100, 0}, "a step as long as the time left ends the fade");
  EXPECT_EQ(set->m_fFogFadeTime, 0.0f);

  // Out of range targets come out clamped.
  set->setAmbientLight(3.0f, 0, 0, 0);
  // The end of 10 lies before the start of 50 and comes out raised to 50, so the fog's range is
  // not reversed. Green and the maximum are passed as -1 and keep 200 and 0.
  set->setFog(400, -1, -1, 50, 10, -1, 0);
  set->processFades(0.1f);
  EXPECT_EQ(set->m_afAmbient[0], 1.0f);
  expectFog(*set, {255, 200, 0, 50, 50, 0}, "clamped");
}

TEST(PortalSetEnvironment, MoonLitRoomsTakeTheMoonAmbient) {
  std::unique_ptr<CPortalSet> set = makeEnvironmentSet(2);
  // Being outdoors is what makes a room take the moon's ambient. Room 0 is left as it is and gets
  // the ordinary one.
  set->getRoom(1)->m_bOutdoor = true;
  set->setAmbientLight(0.1f, 0.2f, 0.3f, 0);
  // The six channel values all differ, so reading a single channel is enough to tell which of the
  // two lights was returned and whether channels were swapped.
  set->setMoonAmbient(0.7f, 0.8f, 0.9f);
  float r, g, b;
  set->getAmbientForRoom(1, &r, &g, &b);
  EXPECT_EQ(b, 0.9f);
  set->getAmbientForRoom(0, &r, &g, &b);
  EXPECT_EQ(r, 0.1f);
  set->getAmbientForRoom(99, &r, &g, &b);
  EXPECT_EQ(g, 0.2f) << "an index that is no room: the ambient in force";
  set->getAmbientForRoom(-1, &r, &g, &b);
  EXPECT_EQ(g, 0.2f);
}

// The colour is clamped to 0..255 and split into its length, which becomes the intensity, and its
// unit direction, which becomes the packed colour. For (300, 128, -5), clamped to (255, 128, 0),
// the length is about 285.3; 255 / 285.3 * 255 is 227.9, cut to 0xE3, and 128 gives 114, or 0x72.
struct SMoonCase {
  const char* what;
  int colour[3];
  CVector direction;
  float intensity;
  uint32_t packed;
};

TEST(PortalSetEnvironment, TheMoonIsADirectionalLightOfTheUnitColourFromOutsideTheLevel) {
  const SMoonCase cases[] = {
      {"dark", {0, 0, 0}, CVector(0, -1, 0), 0, 0},
      {"white", {255, 255, 255}, CVector(0, -3, 4), std::sqrt(3.0f), 0x939393},
      {"red", {200, 0, 0}, CVector(1, 0, 0), 200.0f / 255, 0xFF0000},
      {"out of range", {300, 128, -5}, CVector(0, 1, 0), std::sqrt(255.0f * 255 + 128 * 128) / 255, 0xE37200},
      {"yellow", {255, 255, 0}, CVector(0, 0, 0), std::sqrt(2.0f), 0xB4B400},
  };
  std::unique_ptr<CPortalSet> set = makeEnvironmentSet(0);
  // The box is off centre in height, from 0 to 50, so an axis without direction gives 25 for y but
  // 0 for x and z, and a mix-up of axes would show.
  set->m_oBoundingBox = CBoundingBox3D(CVector(-100, 0, -100), CVector(100, 50, 100));
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  for (const SMoonCase& c : cases) {
    set->setMoonColor(c.colour[0], c.colour[1], c.colour[2]);
    set->setMoonDir(c.direction);
    set->setMoonLightsActors(true);
    // Fills the list's first global light from the colour, direction and flag set just before, so
    // the setters have to run first.
    set->getMoon(*list);
    const CBasicLightInfo& moon = list->m_oGlobalLight1.m_oLight;
    EXPECT_STREQ(moon.m_szName, "moon") << c.what;
    EXPECT_EQ(moon.m_eLightType, eLightTypeDirectional) << c.what;
    EXPECT_NEAR(moon.m_fIntensity, c.intensity, 1e-5) << c.what;
    EXPECT_EQ(moon.m_nColor, c.packed) << c.what;
    // The moon lights the actors but not the level's own geometry, and the shadow flags below
    // follow the same split.
    EXPECT_EQ(moon.m_nLightSetFlag, 0) << c.what;
    EXPECT_EQ(moon.m_nLightActorFlag, 1) << c.what;
    EXPECT_EQ(moon.m_nCastActorShadows, 1) << c.what;
    EXPECT_EQ(moon.m_nCastSetShadows, 0) << c.what;
    EXPECT_EQ(moon.m_fFallOff, 32767.0f) << c.what;
    EXPECT_EQ(moon.m_fFocalLength, 18.0f) << c.what;
    const CVector dir = set->getMoonDir();
    // The last case has a zero direction, which gives no axis to compare. Its position is still
    // checked below and falls on the centre of the box.
    if (dir.length() > 0) {
      const CVector shines = moon.m_oMatrix.getBodyZAxisInInertialSpace();
      EXPECT_NEAR(shines.x, dir.x, 1e-5) << c.what;
      EXPECT_NEAR(shines.y, dir.y, 1e-5) << c.what;
      EXPECT_NEAR(shines.z, dir.z, 1e-5) << c.what;
    }
    // Far against the direction, clamped into the level's box.
    const CVector expected(dir.x > 0 ? -100.0f : (dir.x < 0 ? 100.0f : 0.0f), dir.y < 0 ? 50.0f : (dir.y > 0 ? 0.0f : 25.0f),
                           dir.z > 0 ? -100.0f : (dir.z < 0 ? 100.0f : 0.0f));
    EXPECT_FLOAT_EQ(moon.m_vPosition.x, expected.x) << c.what;
    EXPECT_FLOAT_EQ(moon.m_vPosition.y, expected.y) << c.what;
    EXPECT_FLOAT_EQ(moon.m_vPosition.z, expected.z) << c.what;
  }
  // Reads what the last row of the table left, so that row has to stay the one with the zero
  // direction.
  EXPECT_EQ(set->getMoonDir().length(), 0.0f) << "a zero direction stays zero";
  // The length is 5, so y becomes -4 / 5.
  set->setMoonDir(CVector(3, -4, 0));
  EXPECT_NEAR(set->getMoonDir().y, -0.8f, 1e-6);
  EXPECT_NEAR(set->getMoonDir().length(), 1.0f, 1e-6);
}

// Room 0 (no probes) joins room 1 through doorway 0, room 2 touches room 0 directly, room 3
// is joined to nothing; the probes sit at x = 10 * index.
class CProbeSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DynamicString error;
    m_poSet.reset(new CPortalSet);
    ASSERT_TRUE(m_poSet->setupRooms(4, 1, error));
    // Six probes, so the valid indices are 0 to 5. The tests below use 6 as the first index
    // outside the table.
    ASSERT_TRUE(m_poSet->setupLighting(0, 6, error));
    for (int i = 0; i < 6; ++i) m_poSet->getProbe(i)->m_vPosition = CVector(10.0f * i, 0, 0);
    for (int r = 0; r < 4; ++r) {
      // Rooms are 50 wide and start 100 apart, which leaves gaps between them. An x of 301 is
      // inside room 3 alone and 999 is in no room.
      const float x = 100.0f * r;
      m_poSet->getRoom(r)->m_oBoundingBox = CBoundingBox3D(CVector(x, 0, 0), CVector(x + 50, 10, 10));
    }
    SDoorway* door = m_poSet->getDoorway(0);
    door->m_anRooms[0] = 0;
    door->m_anRooms[1] = 1;
    // Needs the doorway's two rooms to be set already, since the links between rooms are derived
    // from them.
    m_poSet->computeSceneGraph();
    m_poSet->getRoom(0)->addLink(roomLink(2));
  }
  CPortalSet& set() { return *m_poSet; }
  std::unique_ptr<CPortalSet> m_poSet;
};

TEST_F(CProbeSearchTest, TheRoomsOwnProbesThenItsNeighboursThenEveryRoom) {
  CRoom& room0 = *set().getRoom(0);
  CRoom& room1 = *set().getRoom(1);
  CRoom& room2 = *set().getRoom(2);
  CRoom& room3 = *set().getRoom(3);
  room1.addProbe(5);
  room2.addProbe(1);
  room3.addProbe(0);
  // From room 0: its neighbours' probes 5 (x 50) and 1 (x 10); the point is at x 20.
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(20, 5, 5), -1), set().getProbe(1));
  // Here the room is named by the caller, while -1 above has it found from the point. At x 45
  // probe 5 is 5 away along x and probe 1 is 35 away, so the other neighbour wins this time.
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(45, 5, 5), 0), set().getProbe(5));
  // Its own probe wins over any nearer neighbour.
  room0.addProbe(4);
  // Probe 1 sits at the very x of the point and probe 4 is 30 away, yet probe 4 is chosen because
  // the room's own list is searched first and ends the search.
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(10, 5, 5), 0), set().getProbe(4));
  // Room 3 has no neighbours: its own probe, else every room's.
  room3.m_nProbeCount = 0;
  // With its list emptied and no neighbours, room 3 falls back to the probes of all rooms. Those
  // listed are 4, 5 and 1, at x 40, 50 and 10, so 5 is the nearest to 301.
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(301, 5, 5), -1), set().getProbe(5));
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(999, 5, 5), -1), nullptr) << "a point in no room";
}

TEST_F(CProbeSearchTest, ProbeIndicesOutsideTheTableAreSkipped) {
  CRoom& room0 = *set().getRoom(0);
  room0.addProbe(6);
  room0.addProbe(-3);
  room0.addProbe(2);
  // Of the three listed indices, 6 and -3 name no probe. Probe 2 is found although the bad entries
  // come before it, so they are passed over and do not end the search.
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(40, 5, 5), 0), set().getProbe(2));
  // A count beyond the list reads no further than the list's room, whose unused entries
  // name no probe here (the room's memory may hold anything a test before left there).
  for (int i = 3; i < CRoom::kMaxProbes; ++i) room0.m_anProbes[i] = 6;
  room0.m_nProbeCount = 1000;
  EXPECT_EQ(set().findLightingProbeForPoint(CVector(40, 5, 5), 0), set().getProbe(2));
}

TEST_F(CProbeSearchTest, ARoomSeesItselfAndTheRoomsOfItsVisibleList) {
  set().getRoom(0)->addPvsLink(roomLink(3));
  set().getRoom(0)->addPvsLink(doorwayLink(1));
  // Seeing works one way: room 0 lists room 3, but room 3 does not list room 0. Link 1 in the list
  // is a doorway, so it does not make room 1 visible. An index outside the table does not even see
  // itself.
  struct {
    int from, to;
    bool sees;
  } const cases[] = {{0, 0, true}, {0, 3, true}, {0, 1, false}, {3, 0, false}, {-1, -1, false},
                     {4, 4, false}, {0, -1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(set().canPossiblySeeRoomFromOtherRoom(c.from, c.to), c.sees) << c.from << " -> " << c.to;
}

// The fog on the device, and the fog sprites drawn over the frame.
class CLevelFogTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    m_poSet = makeEnvironmentSet(0);
    m_poSet->m_oBoundingBox = CBoundingBox3D(CVector(-100, -100, -100), CVector(100, 100, 100));
    DynamicString error;
    CStrList warnings;
    // The name has to be set before the texture is cached, as caching loads it by that name. The
    // texture belongs to the class, not to this one set.
    CPortalSet::fogTex.setName("VOLFOG.tga");
    ASSERT_TRUE(CMini3D::cacheTexture(&CPortalSet::fogTex, error, warnings));
    // The camera stands at the origin looking along +z, so a particle's z in the tests is its
    // distance along the view.
    CMini3D::setViewPosition(CVector(0, 0, 0));
    CMini3D::setViewOrientation(CEulerAngles(0, 0, 0));
  }
  void TearDown() override {
    // The set goes first, while the device fixture it was used with is still up.
    m_poSet.reset();
    CRecordingDeviceFixture::TearDown();
  }
  // Fog on, ending at 100, and n particles.
  void fogWithParticles(int n) {
    m_poSet->m_nFogFlag = 1;
    m_poSet->setFog(255, 255, 255, 0, 100, 1, 0);
    m_poSet->applyFog();
    m_poSet->m_oVolFog.nEnabled = 1;
    m_poSet->m_oVolFog.nParticleCount = n;
    m_poSet->m_oVolFog.fSpriteSize = 2;
    m_poSet->m_oVolFog.fOpacity = 1;
    // Runs after the count is set, because the particle positions are allocated for that number.
    m_poSet->initVolFog();
    // Drops the calls made while setting up, so the log holds what the test itself draws.
    CRecordingBackEnd::calls().clear();
  }
  std::vector<double> spriteBatches() const {
    // One entry for each draw call, holding its number of triangles. A sprite is two triangles, so
    // half the entry is the number of sprites in the batch.
    std::vector<double> triangles;
    for (const SBackEndCall& call : CRecordingBackEnd::calls())
      if (call.szName == "polyListD3DL") triangles.push_back(call.afArgs[1]);
    return triangles;
  }
  static uint32_t spriteAlpha(int sprite) {
    // A sprite takes four vertices and the alpha is the top byte of the packed colour. The buffer
    // is reused from batch to batch, so after a render the index counts within the last batch.
    return reinterpret_cast<const SD3DLVertex*>(CMini3D::tempVertexBuffer)[sprite * 4].m_nDiffuse >> 24;
  }
  std::unique_ptr<CPortalSet> m_poSet;
};

TEST_F(CLevelFogTest, TheLevelsFogGoesToTheDeviceOrAFogThatNeverStarts) {
  m_poSet->setFog(255, 0, 51, 10, 20, 0.5f, 0);
  m_poSet->m_nFogFlag = 1;
  m_poSet->applyFog();
  EXPECT_EQ(CMini3D::fogFlag, 1);
  EXPECT_EQ(CMini3D::fogMax, 20.0f);
  // Switching the fog off still sends distances, but so far out that nothing drawn reaches them,
  // together with a maximum of zero.
  m_poSet->m_nFogFlag = 0;
  m_poSet->applyFog();
  EXPECT_EQ(CMini3D::fogFlag, 0);
  EXPECT_EQ(CMini3D::fogMin, 1e20f);
  EXPECT_EQ(CMini3D::fogMax, 1e30f);
  EXPECT_EQ(CMini3D::fogMaxValue, 0.0f);
}

TEST_F(CLevelFogTest, ParticlesAreClampedTo4000AndDriftAroundTheBox) {
  m_poSet->m_oVolFog.nEnabled = 0;
  m_poSet->m_oVolFog.nParticleCount = 10;
  m_poSet->initVolFog();
  EXPECT_EQ(m_poSet->m_oFogParticles.pvPositions, nullptr) << "no particles without the volumetric fog";
  // The random state is shared by the whole program. It is saved here and put back once the draws
  // have been checked, so other tests are not affected by the fixed seed.
  const uint32_t savedRandom = gRandomNumber;
  gRandomNumber = 1;
  m_poSet->m_oVolFog.nEnabled = 1;
  m_poSet->m_oVolFog.nParticleCount = 5000;
  m_poSet->initVolFog();
  EXPECT_EQ(m_poSet->m_oVolFog.nParticleCount, 4000);
  const CBoundingBox3D& box = m_poSet->m_oBoundingBox;
  // A code of 0 means that the point is outside none of the box's faces.
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(box.codePoint(m_poSet->m_oFogParticles.pvPositions[i]), 0) << i;
  // The first particle from the shared random state, one draw per axis in order.
  gRandomNumber = 1;
  // Replays the first draw from the same seed. The box runs from -100 to 100, so a unit draw of
  // 0.25 would put x at -50.
  const float ux = fRandUnit();
  EXPECT_FLOAT_EQ(m_poSet->m_oFogParticles.pvPositions[0].x, -100 + 200 * ux);
  gRandomNumber = savedRandom;

  m_poSet->m_oFogParticles.pvPositions[0] = CVector(95, -95, 0);
  m_poSet->m_oVolFog.vDrift = CVector(10, -10, 0);
  // One second of drift takes x from 95 to 105, and less the box's size of 200 that is -95. In the
  // same way y goes from -95 to -105 and comes back in at 95.
  m_poSet->processVolFog(1.0f);
  EXPECT_FLOAT_EQ(m_poSet->m_oFogParticles.pvPositions[0].x, -95) << "past the top: the box's size back";
  EXPECT_FLOAT_EQ(m_poSet->m_oFogParticles.pvPositions[0].y, 95) << "past the bottom: the box's size on";
  m_poSet->killVolFog();
  EXPECT_EQ(m_poSet->m_oFogParticles.pvPositions, nullptr);
}

TEST_F(CLevelFogTest, SpritesFadeInAndOutOverTheFogAndAreDrawnInBatchesOf100) {
  fogWithParticles(150);
  CVector* p = m_poSet->m_oFogParticles.pvPositions;
  for (int i = 0; i < 150; ++i) p[i] = CVector(0, 0, 50);  // half the fog end: full opacity
  p[0] = CVector(0, 0, 100);   // at the fog end: not drawn
  p[1] = CVector(0, 0, -50);   // behind the camera
  p[2] = CVector(0, 0, 0.5f);  // nearer than 1 along the view
  p[3] = CVector(0, 300, 50);  // beyond the reach on one axis
  p[149] = CVector(0, 0, 25);  // a quarter: half opacity
  // Four of the 150 particles are left out, so 146 are drawn: a full batch of 100 and then 46.
  m_poSet->renderFog();
  const std::vector<double> batches = spriteBatches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0], 200) << "100 sprites of two triangles";
  EXPECT_EQ(batches[1], 2 * 46);
  EXPECT_EQ(spriteAlpha(0), 255u);
  // Sprite 45 is the last of the second batch, which is particle 149. Its distance of 25 is half
  // way up the ramp that reaches full opacity at 50, and 127.5 is cut to 127.
  EXPECT_EQ(spriteAlpha(45), 127u);
  EXPECT_EQ(reinterpret_cast<const SD3DLVertex*>(CMini3D::tempVertexBuffer)[0].m_nDiffuse & 0xFFFFFF, 0xFFFFFFu);
  // Drawing the sprites changes the render state, so these check that the fog is on and blending
  // is off again for whatever is drawn next.
  EXPECT_EQ(CMini3D::fogFlag, 1);
  EXPECT_EQ(CMini3D::blendFlag, 0);
  EXPECT_EQ(CMini3D::polyFlag, 0xC0);
}

TEST_F(CLevelFogTest, NoSpritesWithoutFogOrWhileSuppressed) {
  fogWithParticles(4);
  for (int i = 0; i < 4; ++i) m_poSet->m_oFogParticles.pvPositions[i] = CVector(0, 0, 50);
  m_poSet->m_nFogSpriteSuppression = 1;
  m_poSet->renderFog();
  EXPECT_TRUE(spriteBatches().empty());
  m_poSet->m_nFogSpriteSuppression = 0;
  m_poSet->m_nFogFlag = 0;
  m_poSet->renderFog();
  EXPECT_TRUE(spriteBatches().empty());
  m_poSet->m_nFogFlag = 1;
  // The same particles are drawn once both switches allow it, which shows that the empty results
  // above came from the switches and not from the particles' places.
  m_poSet->renderFog();
  EXPECT_EQ(spriteBatches().size(), 1u);
}

// A lambda without captures is needed for a plain function pointer, so the texture number has to
// be passed out through a global.
int s_nWaterCopyTexture = -1;

TEST_F(CLevelFogTest, TheBackBufferIsCopiedForTheWaterOnlyWhenTheLevelHasWater) {
  gBackEnd.pAPIDLLcopyBackBufferToRenderTexture = [](int number, float, float, float, float, int) {
    s_nWaterCopyTexture = number;
    // The copy goes into the same log as the device's own calls, which is what lets the test
    // compare their order.
    CRecordingBackEnd::calls().push_back({"copyBackBuffer", {double(number)}});
    return 1;
  };
  // The water object is shared, so its switch is saved and put back at the end. It is turned on
  // here so that the level's own flag alone decides whether a copy is made.
  const uint8_t savedEnabled = gWater->m_bEnabled;
  gWater->m_bEnabled = 1;
  m_poSet->m_oWater.bHasWater = false;
  s_nWaterCopyTexture = -1;
  CRecordingBackEnd::calls().clear();
  m_poSet->saveBackBufferForWaterRender();
  EXPECT_TRUE(CRecordingBackEnd::calls().empty());
  m_poSet->m_oWater.bHasWater = true;
  m_poSet->saveBackBufferForWaterRender();
  EXPECT_EQ(s_nWaterCopyTexture, 2);
  std::vector<std::string> order;
  // Other device calls may lie between these three, so the log is filtered before comparing. The
  // copy has to fall between the end of one scene and the start of the next.
  for (const SBackEndCall& call : CRecordingBackEnd::calls())
    if (call.szName == "endScene" || call.szName == "copyBackBuffer" || call.szName == "beginScene")
      order.push_back(call.szName);
  EXPECT_EQ(order, (std::vector<std::string>{"endScene", "copyBackBuffer", "beginScene"}));
  gWater->m_bEnabled = savedEnabled;
}

}  // namespace
