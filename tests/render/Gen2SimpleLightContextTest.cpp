// The simple light context: the ranking of lights, the moon, the ambient with and without
// probes, the room and dynamic lights, what reaches the device's light slots (rim light,
// clamped colours, a light at the centre), the lighting modes that opt out, and a node
// outside every room.
#include "render/Gen2SimpleLightContext.h"

#include "RecordingBackEnd.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "sdk/os/OSHost.h"
#include "tests/world/ProbeCubeFixture.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts from the same small world: an indoor room and an outdoor room, eight set
// lights, two probes and a moon, with a recording back end in place of the device. A test lists
// lights in a room, calls setup for a point, and reads back which lights were chosen and with what
// priority.
class CGen2SimpleLightContextTest : public ::testing::Test {
 protected:
  static CDisplayList& list() {
    // One display list serves the whole suite, made on first use and kept until the process ends.
    // What a test changes in it would carry over, which is why SetUp resets it.
    static std::unique_ptr<CDisplayList> s_poList(new CDisplayList);
    return *s_poList;
  }
  void SetUp() override {
    CMini3D::init();
    CRecordingBackEnd::install();
    // The probes' cubes are streamed textures, which the device registers by their data.
    CRecordingBackEnd::acceptTextures();
    gBackEnd.pAPIDLLregisterTexture = [](int, uint8_t*) { return 1; };
    gBackEnd.pAPIDLLunregisterTexture = [](int) { return 1; };
    // TearDown leaves the texture table up, so it is made only when no earlier test has done so.
    if (slotList == nullptr) initTexture(768);
    initScratchMemory();  // the moon ray's query lives there
    CMini3D::setValidStates();
    CMini3D::setViewOrientation(kZeroEulerAngles);
    list().reset();
    gPortalSet.unloadRooms();
    gDynamicLightQueue->clear();
    DynamicString error;
    // Room 0 indoor, room 1 outdoor; eight set lights.
    ASSERT_TRUE(gPortalSet.setupRooms(2, 0, error));
    // Two probes to go with the eight lights; ProbesAverageTheAmbientWithTheRoomsOwn uses both.
    ASSERT_TRUE(gPortalSet.setupLighting(8, 2, error));
    // The two boxes leave a gap between x = 100 and x = 200. A point in it belongs to no room,
    // which the last test relies on.
    gPortalSet.getRoom(0)->m_oBoundingBox = CBoundingBox3D(CVector(-100, -100, -100), CVector(100, 100, 100));
    gPortalSet.getRoom(1)->m_oBoundingBox = CBoundingBox3D(CVector(200, -100, -100), CVector(400, 100, 100));
    gPortalSet.getRoom(1)->m_bOutdoor = true;
    gPortalSet.setAmbientLight(0.1f, 0.2f, 0.3f, 0.0f);
    gPortalSet.setMoonAmbient(0.5f, 0.5f, 0.5f);
    gPortalSet.setMoonDir(CVector(0, -2, 0));
    gPortalSet.setMoonColor(255, 255, 128);
    gPortalSet.setMoonLightsActors(false);
    // getMoon carries the moon's settings over into the list, so it comes after the setters. A
    // test that changes a moon setting later has to call it again before setup sees the change.
    gPortalSet.getMoon(list());
    // Without this flag setup leaves the moon out, even outdoors.
    list().m_bGlobalLights = true;
    m_oContext = SGen2SimpleLightContext();
  }
  // The back end goes last, so that whatever the steps before it send to the device still has
  // somewhere to go.
  void TearDown() override {
    killScratchMemory();
    gPortalSet.unloadRooms();
    gDynamicLightQueue->clear();
    CMini3D::setValidStates();
    CRecordingBackEnd::remove();
  }

  // Set light i at the position with the radius, lighting both the set and the actors;
  // listed in the room.
  static CBasicLightInfo* roomLight(int i, int room, const CVector& position, float radius) {
    // The light belongs to the portal set and the room only lists its index, so a test may go on
    // changing the light through the returned pointer; the next setup sees the change.
    CBasicLightInfo* light = gPortalSet.getLight(i);
    light->m_vPosition = position;
    light->m_fFallOff = radius;
    light->m_nLightSetFlag = 1;
    light->m_nLightActorFlag = 1;
    gPortalSet.getRoom(room)->addLight(i);
    return light;
  }

  SGen2SimpleLightContext m_oContext;
  // Lights in no room, handed straight to insert. The context keeps pointers to them, not copies,
  // so they have to live as long as it uses them.
  CBasicLightInfo m_aoLights[8];
};

TEST_F(CGen2SimpleLightContextTest, InsertionKeepsTheFiveStrongestInOrder) {
  m_oContext.m_nLightCount = 0;
  // Traced: 200 enters at 0, 100 at 1, 150 goes between them at 1, the second 100 goes behind its
  // equal at 3, and 250 takes the front. The list is then full with 250, 200, 150, 100, 100, so 50
  // finds no place and gets -1.
  const int priorities[6] = {200, 100, 150, 100, 250, 50};
  const int places[6] = {0, 1, 1, 3, 0, -1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m_oContext.insert(&m_aoLights[i], static_cast<uint8_t>(priorities[i]), false), places[i]) << i;
  EXPECT_EQ(m_oContext.m_nLightCount, 5);
  const int expected[5] = {250, 200, 150, 100, 100};
  const CBasicLightInfo* order[5] = {&m_aoLights[4], &m_aoLights[0], &m_aoLights[2], &m_aoLights[1],
                                     &m_aoLights[3]};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(m_oContext.m_anLightPriorities[i], expected[i]);
    EXPECT_EQ(m_oContext.m_apoLights[i], order[i]) << "equal priorities keep their order of arrival";
  }
  // Forcing overrides the ranking: 10 is weaker than all five held, yet it goes in front and
  // pushes out the last, the second light of priority 100.
  EXPECT_EQ(m_oContext.insert(&m_aoLights[5], 10, true), 0) << "forced: the front";
  EXPECT_EQ(m_oContext.m_apoLights[0], &m_aoLights[5]);
  EXPECT_EQ(m_oContext.m_apoLights[4], &m_aoLights[1]) << "the last one fell off";
  EXPECT_EQ(m_oContext.m_nLightCount, 5);
}

TEST_F(CGen2SimpleLightContextTest, RoomLightsRankByFalloffAndTheMoonComesFirstOutdoors) {
  roomLight(0, 0, CVector(10, 0, 0), 100);  // strength 0.9 at the origin
  roomLight(1, 0, CVector(0, 50, 0), 100);  // 0.5
  roomLight(2, 0, CVector(0, 0, 500), 100);  // out of reach: priority 0
  CBasicLightInfo* actorsOnly = roomLight(3, 0, CVector(0, 0, 20), 100);
  actorsOnly->m_nLightSetFlag = 0;
  // The last two arguments tell whether the point is on set geometry and whether only shadow
  // casters count. Set geometry takes lights with the set flag, actors those with the actor flag.
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), true, false);
  ASSERT_EQ(m_oContext.m_nLightCount, 3) << "no moon indoors; the actors' light skipped for set geometry";
  EXPECT_EQ(m_oContext.m_apoLights[0], gPortalSet.getLight(0));
  // Priority is 1 - distance / falloff, scaled to 255 and cut to a whole number: 0.9 * 255 = 229.5
  // gives 229 and 0.5 * 255 = 127.5 gives 127. Beyond the falloff it stops at 0, but the light
  // still takes a place in the list.
  EXPECT_EQ(m_oContext.m_anLightPriorities[0], 229);
  EXPECT_EQ(m_oContext.m_anLightPriorities[1], 127);
  EXPECT_EQ(m_oContext.m_anLightPriorities[2], 0);
  EXPECT_FLOAT_EQ(m_oContext.m_fAmbientBlue, 0.3f);
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  // Light 3 joins for an actor, so the four are the three from before and this one.
  ASSERT_EQ(m_oContext.m_nLightCount, 4);
  gPortalSet.getLight(1)->m_bEnabled = false;
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  EXPECT_EQ(m_oContext.m_nLightCount, 3) << "a disabled light is skipped";
  gPortalSet.getLight(1)->m_bEnabled = true;
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  EXPECT_EQ(m_oContext.m_apoLights[1], actorsOnly) << "0.8 for an actor, behind 0.9";

  // Outdoors the moon is forced to the front for set geometry; for actors only when the set
  // lets the moon light them.
  roomLight(4, 1, CVector(300, 0, 0), 100);
  // Room 1 lists only light 4, so the second place in the count can only be the moon's.
  m_oContext.setup(CVector(300, 0, 0), 1, 1, list(), true, false);
  ASSERT_EQ(m_oContext.m_nLightCount, 2);
  EXPECT_EQ(m_oContext.m_apoLights[0], &list().m_oGlobalLight1.m_oLight);
  EXPECT_STREQ(m_oContext.m_apoLights[0]->m_szName, "moon");
  // Light 4 sits at the point itself: 1 - 0 / 100 gives the full 255. The moon still stands ahead
  // of it because it is forced in, not ranked.
  EXPECT_EQ(m_oContext.m_anLightPriorities[1], 255);
  EXPECT_FLOAT_EQ(m_oContext.m_fAmbientRed, 0.5f) << "the outdoor ambient";
  m_oContext.setup(CVector(300, 0, 0), 1, 1, list(), false, false);
  EXPECT_EQ(m_oContext.m_nLightCount, 1) << "the moon does not light actors here";
  gPortalSet.setMoonLightsActors(true);
  // The flag was changed in the portal set; this brings it into the list that setup reads.
  gPortalSet.getMoon(list());
  m_oContext.setup(CVector(300, 0, 0), 1, 1, list(), false, false);
  EXPECT_EQ(m_oContext.m_nLightCount, 2) << "nothing of the set is between the actor and the moon";
  // The ray takes its query from the scratch stack, so the stack pointer has to be back at the
  // base afterwards, or each setup outdoors would use up a little more.
  EXPECT_EQ(gScratchMemoryStackPtr, gScratchMemory) << "the moon ray gave its scratch memory back";
  list().m_bGlobalLights = false;
  m_oContext.setup(CVector(300, 0, 0), 1, 1, list(), true, false);
  EXPECT_EQ(m_oContext.m_nLightCount, 1) << "a display list without its moon";
}

// The flash is flagged for both the set and the actors, so its absence from set geometry comes
// from the kind of light and not from its flags.
TEST_F(CGen2SimpleLightContextTest, DynamicLightsLightActorsOnly) {
  CDynamicLightInfo flash;
  flash.m_fFallOff = 10;
  flash.m_nLightActorFlag = 1;
  flash.m_nLightSetFlag = 1;
  gDynamicLightQueue->addDynamicLightNextFrame(flash);
  // Despite the method's name, the light counts in the queue at once, with no frame step between.
  ASSERT_EQ(gDynamicLightQueue->getCount(), 1);
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), true, false);
  EXPECT_EQ(m_oContext.m_nLightCount, 0);
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  ASSERT_EQ(m_oContext.m_nLightCount, 1);
  EXPECT_EQ(m_oContext.m_anLightPriorities[0], 255);
  // With shadow casters only, a light must also cast actor shadows; the ambient is the
  // caller's.
  m_oContext.m_fAmbientRed = 7;
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, true);
  EXPECT_EQ(m_oContext.m_nLightCount, 0);
  EXPECT_EQ(m_oContext.m_fAmbientRed, 7);
}

TEST_F(CGen2SimpleLightContextTest, ProbesAverageTheAmbientWithTheRoomsOwn) {
  SRenderOptions options;
  options.setDefaults();
  options.setLightingMode(eLightingProbeAmbient);
  list().m_oRenderOptions = options;
  // The probe colours in red, green and blue are 0.2, 0.4, 0.6 for 0x336699 and 0.6, 0.4, 0.2 for
  // 0x996633, as 0x33 / 255 = 0.2.
  for (int p = 0; p < 2; ++p) {
    CLightingProbe* probe = gPortalSet.getProbe(p);
    probe->m_vPosition = CVector(0, 0, 10.0f * (p + 1));
    giveProbeCubeColour(probe->m_oAmbientCube, p == 0 ? "light_context_probe_0" : "light_context_probe_1",
                        p == 0 ? 0x336699u : 0x996633u);
    gPortalSet.getRoom(0)->addProbe(p);
  }
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  // Red is 0.1 from the room plus 0.2 and 0.6 from the probes, 0.9 in sum, halved to 0.45.
  EXPECT_NEAR(m_oContext.m_fAmbientRed, (0.1f + 0.2f + 0.6f) / 2, 1e-6);
  EXPECT_NEAR(m_oContext.m_fAmbientGreen, (0.2f + 0.4f + 0.4f) / 2, 1e-6);
  EXPECT_NEAR(m_oContext.m_fAmbientBlue, (0.3f + 0.6f + 0.2f) / 2, 1e-6);
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), true, false);
  EXPECT_FLOAT_EQ(m_oContext.m_fAmbientRed, 0.1f) << "set geometry keeps the room ambient";
  // TearDown does not take the cubes out, so it is done here while the probes can still be
  // reached.
  for (int p = 0; p < 2; ++p) removeProbeCube(gPortalSet.getProbe(p)->m_oAmbientCube);
}

TEST_F(CGen2SimpleLightContextTest, BasicAndUnlitModesOptOut) {
  SRenderOptions options;
  options.setDefaults();
  options.setLightingMode(eLightingBasicDirectional);
  list().m_oRenderOptions = options;
  roomLight(0, 0, CVector(10, 0, 0), 100);
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  // In these modes m_nLightCount holds a marker in place of a count. Code that loops up to it has
  // to test for kBasicLighting and kUnlit first.
  EXPECT_EQ(m_oContext.m_nLightCount, SGen2SimpleLightContext::kBasicLighting);
  CRecordingBackEnd::calls().clear();
  m_oContext.setRenderState(CVector(0, 0, 0), true);
  EXPECT_TRUE(CRecordingBackEnd::calls().empty()) << "basic lighting stays as the pass set it";
  // Mode 2 implies basic lighting, which wins; a scene that drops the basic lights while
  // unlit gets no lights at all.
  options.setLightingMode(eLightingUnlit);
  // The list holds its own copy of the options, so a changed mode has to be assigned again.
  list().m_oRenderOptions = options;
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  EXPECT_EQ(m_oContext.m_nLightCount, SGen2SimpleLightContext::kBasicLighting);
  list().m_oRenderOptions.m_bBasicLighting = false;
  m_oContext.setup(CVector(0, 0, 0), 1, 0, list(), false, false);
  EXPECT_EQ(m_oContext.m_nLightCount, SGen2SimpleLightContext::kUnlit);
  // Lighting is switched on first so that switching it off is a real change, and the record is
  // cleared afterwards so that the one call left in it is setRenderState's.
  CMini3D::setLightEnable(1);
  CRecordingBackEnd::calls().clear();
  m_oContext.setRenderState(CVector(0, 0, 0), false);
  ASSERT_EQ(CRecordingBackEnd::calls().size(), 1u);
  EXPECT_EQ(CRecordingBackEnd::calls()[0].szName, "enableLighting");
  EXPECT_EQ(CRecordingBackEnd::calls()[0].afArgs[0], 0);
}

TEST_F(CGen2SimpleLightContextTest, TheDeviceSlotsGetDirectionsColoursAndTheRimLight) {
  m_oContext.m_nLightCount = 0;
  for (int i = 0; i < 5; ++i) {
    m_aoLights[i].setDefaults();
    m_aoLights[i].m_vPosition = CVector(static_cast<float>(i + 1), 0, 0);
    m_aoLights[i].m_nColor = 0x804020;
    m_aoLights[i].m_fIntensity = 4;
    // Falling priorities from 250 to 246 put light i in place i, so slot and light numbers agree
    // below.
    m_oContext.insert(&m_aoLights[i], static_cast<uint8_t>(250 - i), false);
  }
  // The context holds pointers, so changes made after the insertion still reach setRenderState. A
  // light at the point itself has no direction of its own, and the fallback is (0, -1, 0).
  m_aoLights[1].m_vPosition = CVector(0, 0, 0);  // at the centre: straight down
  m_aoLights[2].m_eLightType = eLightTypeDirectional;
  // A directional light shines along its matrix and its position does not matter, so the matrix
  // has to be computed before the slots are filled.
  m_aoLights[2].computeWorldToLightMatrix(nullptr);  // unturned: it shines along +z
  m_oContext.m_fAmbientRed = 0.25f;
  m_oContext.setRenderState(CVector(0, 0, 0), true);
  EXPECT_NEAR(CMini3D::iLightDir[0].x, -1, 1e-6) << "from the light toward the point";
  EXPECT_EQ(CMini3D::iLightDir[1].y, -1);
  EXPECT_EQ(CMini3D::iLightDir[2].z, 1);
  // 0x80 / 255 * 4 * 250 / 255 > 1: clamped; 0x20 / 255 * 4 * 250 / 255 is not.
  EXPECT_EQ(CMini3D::lightRed[0], 1.0f);
  // 32 / 255 * 4 * 250 / 255 is about 0.49: colour times intensity times priority as a fraction of
  // 255. Red comes to about 1.97 by the same sum and is cut to 1.
  EXPECT_NEAR(CMini3D::lightBlue[0], 32.0f / 255 * 4 * 250 / 255, 1e-6);
  // Slot 4 holds the rim light, not the fifth light.
  EXPECT_EQ(CMini3D::lightRed[4], 1.0f);
  EXPECT_FLOAT_EQ(CMini3D::lightBlue[4], 200.0f / 255);
  // The angles are 27 and 112.5 degrees relative to the camera. They can be compared in world axes
  // only because SetUp left the camera unturned.
  const CVector rim = orient2Delta(CEulerAngles(0.15f * 3.14159265f, 0.625f * 3.14159265f, 0));
  EXPECT_NEAR(CMini3D::iLightDir[4].x, rim.x, 1e-5) << "the camera looks down +z unturned";
  EXPECT_NEAR(CMini3D::iLightDir[4].y, rim.y, 1e-5);
  EXPECT_EQ(CMini3D::ambientRed, 0.25f);
  EXPECT_EQ(CMini3D::useLighting, 1);
  // Without the rim light every chosen light has its slot; fewer lights leave the others
  // dark.
  m_oContext.setRenderState(CVector(0, 0, 0), false);
  EXPECT_NEAR(CMini3D::iLightDir[4].x, -1, 1e-6);
  // Only the count is lowered; the pointers behind it stay in the array. Slots 2 and up have to be
  // put out, or they would go on shining with the lights of the call before.
  m_oContext.m_nLightCount = 2;
  m_oContext.setRenderState(CVector(0, 0, 0), false);
  EXPECT_FALSE(CMini3D::isLightActive(2));
  EXPECT_EQ(CMini3D::lightGreen[4], 0.0f);
}

TEST_F(CGen2SimpleLightContextTest, ANodeOutsideEveryRoomGetsTheAmbientAndAWarning) {
  roomLight(0, 0, CVector(10, 0, 0), 1000);
  CDisplayListNode node;
  node.m_vCentre = CVector(150, 0, 0);  // between the two rooms
  node.m_fRadius = 2;
  SDisplayListCallbackInfo info;
  info.poNode = &node;
  info.poDisplayList = &list();
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  // setupForNode looks up the room from the node's centre. When there is none, the index is -1: it
  // warns, chooses no lights and still fills in the ambient, so the node is not drawn black.
  m_oContext.setupForNode(info);
  const std::string out = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  EXPECT_NE(out.find("SGen2SimpleLightContext::setupForPoint - invalid room index -1"), std::string::npos) << out;
  EXPECT_EQ(m_oContext.m_nLightCount, 0);
  EXPECT_FLOAT_EQ(m_oContext.m_fAmbientGreen, 0.2f);
  // info points at the node, so moving the node is enough for the second call.
  node.m_vCentre = CVector(5, 0, 0);
  m_oContext.setupForNode(info);
  EXPECT_EQ(m_oContext.m_nLightCount, 1) << "inside room 0";
}

}  // namespace
