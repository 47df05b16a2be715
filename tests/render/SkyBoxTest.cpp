// The sky: writer-made sky blocks of every layer kind read into their slots, groups and
// moon; bad counts, star counts, refused kinds, empty model names and every truncation
// refused with their reason; the angles' easing, the flash clock, the layer blocks' spin,
// orbit, drift with wrap-around, fade and star generation; materials and models held
// through their caches, and domes and model layers drawing their model.
#include "tests/render/RecordedDrawTest.h"
#include "tests/render/RecordingDeviceFixture.h"

#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "render/SkyBase.h"
#include "render/SkyBox.h"
#include "script/OstrelVirtualMachine.h"
#include "tools/ModelWriter.h"
#include "tools/SkyWriter.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Five layers whose kind is one more than their slot. Each gets the star count, size and wrap
// radius, although only some kinds carry those blocks, so a test can look up each value in the
// slot whose kind has it.
SSkyBlockDesc everyKindSky() {
  SSkyBlockDesc desc;
  for (int kind = 1; kind <= 5; ++kind) {
    SSkyLayerDesc layer;
    layer.kind = kind;
    layer.texture = "sky" + std::to_string(kind) + ".tga";
    layer.opacity = 0.5f;
    layer.stars = 17;
    layer.size[0] = 33.0f;
    // The seventh drift value is the wrap radius; the loading test finds it again as
    // m_fWrapRadius.
    layer.translating[6] = 250.0f;
    desc.layers.push_back(layer);
  }
  desc.moonDir[0] = 0.0f;
  desc.moonDir[1] = 0.0f;
  // Twice unit length on purpose: the loaded direction must come out as 1, which shows that
  // loading normalises it.
  desc.moonDir[2] = 2.0f;
  for (int i = 0; i < 50; ++i) desc.groups[i] = i % 3;
  return desc;
}

class CSkyBoxTest : public ::testing::Test {
 protected:
  void TearDown() override { m_poSky->reset(); }
  bool load(const Bytes& block) {
    CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
    // The error text outlives a load, so it is emptied first. The cases that expect a refusal
    // without any message depend on this.
    m_error = "";
    return m_poSky->LoadBinary(stream, m_error, m_warnings);
  }
  std::unique_ptr<CSkyBox> m_poSky{new CSkyBox};
  DynamicString m_error;
  CStrList m_warnings;
};

TEST_F(CSkyBoxTest, EveryKindLoadsIntoItsSlotWithGroupsAndMoon) {
  const Bytes block = writeSkyBlock(everyKindSky());
  // A count of 4 bytes, five layers each led by a 4-byte kind (3092 together), 24 bytes more, and
  // 50 groups of 4 bytes: 3320 in all.
  EXPECT_EQ(block.size(), 4u + (4 + 684) + (4 + 580) + (4 + 584) + (4 + 524) + (4 + 700) + 24 + 200);
  ASSERT_TRUE(load(block)) << static_cast<const char*>(m_error);
  EXPECT_FALSE(m_poSky->isEmpty());
  for (int kind = 1; kind <= 5; ++kind) {
    SkyBoxLayerInfo* layer = m_poSky->getLayer(kind - 1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_nKind, kind);
    EXPECT_TRUE(layer->m_bActive && layer->m_bShown);
    EXPECT_EQ(layer->GetCommon()->m_fOpacity, 0.5f);
    EXPECT_STREQ(layer->GetCommon()->GetTexture()->getName(), ("sky" + std::to_string(kind) + ".tga").c_str());
  }
  EXPECT_EQ(m_poSky->getLayer(3)->GetStars()->m_nCount, 17);
  EXPECT_EQ(m_poSky->getLayer(1)->GetSize()->m_fHalfWidth, 33.0f);
  EXPECT_EQ(m_poSky->getLayer(2)->GetTranslation()->m_fWrapRadius, 250.0f);
  EXPECT_STREQ(m_poSky->getLayer(4)->GetModel()->m_oInstance.getModelName(), "skydome01.smf");
  EXPECT_EQ(m_poSky->getLayer(5), nullptr);
  EXPECT_EQ(m_poSky->getSkyGroup(49), 49 % 3);
  // The moon's direction is handed to the portal set and not kept for reading in the sky, so it is
  // looked up there.
  EXPECT_FLOAT_EQ(gPortalSet.getMoonDir().z, 1.0f);

  // Reading again starts from empty slots; a count of 0 still reads the groups.
  SSkyBlockDesc none;
  // No layers and one group set. The layers of the first load must be gone, though this block says
  // nothing about them.
  none.groups[7] = 4;
  ASSERT_TRUE(load(writeSkyBlock(none)));
  EXPECT_TRUE(m_poSky->isEmpty());
  EXPECT_EQ(m_poSky->getSkyGroup(7), 4);
}

TEST_F(CSkyBoxTest, BadBlocksAreRefused) {
  struct SBadSky {
    const char* szWhat;
    SSkyBlockDesc desc;
    const char* szError;
  };
  std::vector<SBadSky> cases;
  SSkyBlockDesc tooMany;
  // Only the written count changes and no layer follows. The count has to be refused before any
  // layer is read, or the message would be that of a block cut short.
  tooMany.countOverride = 51;
  cases.push_back({"51 layers", tooMany, "CSkyBox::LoadBinary - layer count 51 is outside 0 to 50"});
  SSkyBlockDesc negative;
  negative.countOverride = -1;
  negative.countOverride = 0x7FFFFFFF;
  cases.push_back({"huge count", negative, "CSkyBox::LoadBinary - layer count 2147483647 is outside 0 to 50"});
  SSkyBlockDesc stars = everyKindSky();
  stars.layers[3].stars = 257;
  cases.push_back({"257 stars", stars, "CSkyBox::LoadBinary - star count 257 is outside 0 to 256"});
  // The case above holds its own copy of the description, so the same variable can be altered for
  // the next one.
  stars.layers[3].stars = -1;
  cases.push_back({"-1 stars", stars, "CSkyBox::LoadBinary - star count -1 is outside 0 to 256"});
  SSkyBlockDesc noModel = everyKindSky();
  // Slot 4 holds the kind that draws a model. Its empty name fails the load without a message, as
  // an unknown kind does.
  noModel.layers[4].model = "";
  cases.push_back({"model layer without a model", noModel, ""});
  SSkyBlockDesc kindZero = everyKindSky();
  kindZero.layers[1].kind = 0;
  // This case must stay last: the checks after the loop look at what its load left in the sky.
  cases.push_back({"kind 0", kindZero, ""});
  for (const SBadSky& c : cases) {
    EXPECT_FALSE(load(writeSkyBlock(c.desc))) << c.szWhat;
    EXPECT_STREQ(static_cast<const char*>(m_error), c.szError) << c.szWhat;
  }
  // A refused kind occupies only its 4 bytes: the rest of the block is still read.
  EXPECT_EQ(m_poSky->getLayer(1), nullptr);
  // The refused layer keeps its slot number, so the layers behind it don't move up.
  EXPECT_EQ(m_poSky->getLayer(2)->m_nKind, 3);
  EXPECT_EQ(m_poSky->getSkyGroup(49), 49 % 3);

  const Bytes whole = writeSkyBlock(everyKindSky());
  // The cuts fall before the count, inside it, right after it, inside the first layer, 8 bytes
  // into the second (which starts at 692), inside the last layer and one byte short of the end.
  for (size_t cut : {size_t(0), size_t(2), size_t(4), size_t(100), size_t(700), whole.size() - 250,
                     whole.size() - 1}) {
    const Bytes shortBlock(whole.begin(), whole.begin() + cut);
    EXPECT_FALSE(load(shortBlock)) << cut;
    EXPECT_STREQ(static_cast<const char*>(m_error), "CSkyBox::LoadBinary - the sky block is cut short") << cut;
  }
}

TEST_F(CSkyBoxTest, AnglesEaseFlashesRunAndLayersShowOnRequest) {
  const float quarter = 3.14159265f / 2.0f;
  m_poSky->setAngles(0.0f, 0.0f, quarter, false);
  m_poSky->process(1.0f / 30.0f);
  // The heading moves 0.2 radians a second whatever the distance left, so one frame of 1/30 second
  // covers about 0.0067.
  EXPECT_NEAR(m_poSky->getAngles().heading, 0.2f / 30.0f, 1e-6f);
  int frames = 1;
  // Stops within 1/30 radian of the target. That leaves 1.5375 radians at 0.0067 a frame, or 231
  // frames with the first one counted. The limit of 1000 ends the loop if the angle never arrives.
  while (quarter - m_poSky->getAngles().heading > 1.0f / 30.0f && frames < 1000) {
    m_poSky->process(1.0f / 30.0f);
    ++frames;
  }
  EXPECT_NEAR(frames, 231, 1);
  // With true the angles apply at once, with no process call in between.
  m_poSky->setAngles(0.5f, 0.25f, 0.0f, true);
  EXPECT_EQ(m_poSky->getAngles().pitch, 0.5f);
  EXPECT_EQ(m_poSky->getAngles().bank, 0.25f);

  m_poSky->setLightning(0.1f, 0.2f, 0.3f);
  // The flash lasts the sum of its three times. The first half second leaves 0.1 and the second
  // would go below zero, so the clock has to stop at 0.
  EXPECT_FLOAT_EQ(m_poSky->getFlashTimeLeft(), 0.6f);
  m_poSky->process(0.5f);
  m_poSky->process(0.5f);
  EXPECT_EQ(m_poSky->getFlashTimeLeft(), 0.0f);

  ASSERT_TRUE(m_poSky->SetLayerType(3, eSkyLayerCloud));
  EXPECT_TRUE(m_poSky->SetLayerType(3, eSkyLayerCloud)) << "the same kind is kept";
  EXPECT_FALSE(m_poSky->SetLayerType(50, eSkyLayerCloud));
  EXPECT_FALSE(m_poSky->SetLayerType(-1, eSkyLayerCloud));
  EXPECT_TRUE(m_poSky->showLayer(3, true));
  EXPECT_TRUE(m_poSky->getLayer(3)->m_bShown);
  // An empty slot, one past the end and one before the start all give the same script error. The
  // message is emptied each time so that an earlier one can't pass for it.
  for (int slot : {2, 50, -1}) {
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    EXPECT_FALSE(m_poSky->showLayer(slot, true));
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
                 "CSkyBox::showLayer called with invalid layer index.");
  }
  // The code is shared by the whole program and would otherwise still be set for the tests that
  // follow.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  // An unknown kind does more than fail: it also empties the slot, which held a cloud until now.
  EXPECT_FALSE(m_poSky->SetLayerType(3, 9));
  EXPECT_EQ(m_poSky->getLayer(3), nullptr);
}

TEST(SkyLayerBlocks, DriftWrapsFadeFollowsDistanceSpinWrapsAndStarsAreGenerated) {
  struct SWrapCase {
    // Re-entry lies 0.00001 inside the radius. At 10 that shows in the result; near 1000
    // neighbouring floats are about 0.00006 apart, so the margin is lost and the result is -1000.
    float fRadius, fExpectedX;
  } cases[] = {{1000.0f, -1000.0f}, {10.0f, -9.99999f}};
  for (const SWrapCase& c : cases) {
    SkyBoxLayerTranslating drift;
    drift.m_vStart = CVector(0.0f, 50.0f, 0.0f);
    drift.m_vVelocity = CVector(1.0f, 0.0f, 0.0f);
    drift.m_fWrapRadius = c.fRadius;
    drift.ReInit();
    int steps = 0;
    do {
      // Far above the smaller radius of 10, so a distance that counted height would wrap on the
      // first step. Only the horizontal distance may matter.
      drift.m_vPosition.y = 70.0f;
      drift.Process(1.0f);
      ++steps;
    } while (drift.m_vPosition.x >= 0.0f && steps < 5000);
    // At one unit a step the drift may stand exactly on the radius; it wraps on the step that goes
    // beyond, so a radius of 10 takes 11 steps.
    EXPECT_EQ(steps, static_cast<int>(c.fRadius) + 1);
    EXPECT_FLOAT_EQ(drift.m_vPosition.x, c.fExpectedX);
    EXPECT_EQ(drift.m_vPosition.y, 50.0f) << "re-enters at its start height";
  }
  SkyBoxLayerTranslating rising;
  rising.m_vVelocity = CVector(0.0f, 5.0f, 0.0f);
  rising.m_vPosition = CVector(2000.0f, 0.0f, 0.0f);
  rising.Process(1.0f);
  EXPECT_EQ(rising.m_vPosition.x, 2000.0f) << "a vertical drift has no re-entry side";

  SkyBoxLayerFading fade;
  // Opacity falls evenly with distance: half is left at 500 and nothing at 1000.
  fade.Fade(500.0f);
  EXPECT_EQ(fade.m_fOpacity, 0.5f);
  fade.Fade(1000.0f);
  EXPECT_EQ(fade.m_fOpacity, 0.0f);

  SkyBoxLayerSpinning spin;
  spin.m_oRate = CEulerAngles(0.0f, 3.14159265f, 0.0f);
  // Two steps of 0.75 seconds at pi a second make 1.5 pi, which is brought back by a full turn to
  // -0.5 pi.
  spin.Process(0.75f);
  spin.Process(0.75f);
  EXPECT_NEAR(spin.m_oCurrent.heading, -0.5f * 3.14159265f, 1e-5f);

  SkyBoxLayerWorldRotating orbit;
  orbit.m_oRate = CEulerAngles(0.0f, 3.0f, 0.0f);
  orbit.Process(2.0f);
  EXPECT_EQ(orbit.m_oCurrent.heading, 6.0f) << "no wrapping";
  // The position follows the heading on a circle of radius 100: sin(6) is about -0.279, so x is
  // about -27.9.
  EXPECT_NEAR(orbit.m_vPosition.x, 100.0f * std::sin(6.0f), 1e-3f);

  std::unique_ptr<SkyBoxLayerStars> stars(new SkyBoxLayerStars);
  // The count has to be set before ReInit, which generates that many stars; 256 is also the most
  // that loading accepts.
  stars->m_nCount = 256;
  // A fixed seed gives the same stars on each run.
  gRandomNumber = 12345;
  stars->ReInit(0.5f);
  const uint32_t first = stars->m_aVertices[0].m_nDiffuse;
  // Half opacity is 127.5 of 255, cut down to 127 in the top byte.
  EXPECT_EQ(first >> 24, 127u);
  EXPECT_EQ(first & 0xFF, (first >> 8) & 0xFF) << "grey";
  // Four vertices and six indices a star: the last index of star 255 (1535) names its last vertex
  // (1023).
  EXPECT_EQ(stars->m_anIndices[6 * 255 + 5], 4 * 255 + 3);
  for (int i = 0; i < 4 * 256; ++i) {
    const CVector& p = stars->m_aVertices[i].m_vPosition;
    // Stars stay at least pi/20, or 9 degrees, above the horizon on a sphere of radius 1000. The
    // 0.002 allows for the corners of a star's quad lying a little below its centre, so y must
    // pass about 154.5.
    ASSERT_GT(p.y, 1000.0f * std::sin(3.14159265f / 20.0f - 0.002f)) << i;
    ASSERT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1e6f, 10.0f) << i;
  }
}

}  // namespace

namespace {

class CSkyBoxDrawTest : public CRecordedDrawTest {
 protected:
  void TearDown() override {
    // The sky goes first, while the recording device that the base class takes down still exists.
    m_poSky->reset();
    CRecordedDrawTest::TearDown();
  }
  std::unique_ptr<CSkyBox> m_poSky{new CSkyBox};
};

TEST_F(CSkyBoxDrawTest, AGroupDrawsItsShownLayersAndClearsUnlessTheFirstIsOpaque) {
  SSkyBlockDesc desc;
  SSkyLayerDesc cloud;
  cloud.kind = eSkyLayerCloud;
  cloud.opacity = 0.5f;
  cloud.translating[1] = 100.0f;
  cloud.translating[6] = 1000.0f;
  SSkyLayerDesc stars;
  stars.kind = eSkyLayerStarField;
  stars.stars = 5;
  SSkyLayerDesc billboard;
  billboard.kind = eSkyLayerBillboard;
  desc.layers = {cloud, stars, billboard};
  // Cloud and stars share group 1 and the billboard sits alone in group 2, so the number of lists
  // tells which group was drawn.
  desc.groups[0] = desc.groups[1] = 1;
  desc.groups[2] = 2;
  const Bytes block = writeSkyBlock(desc);
  CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(m_poSky->LoadBinary(stream, error, warnings));
  m_poSky->getLayer(1)->GetCommon()->GetTexture()->setName("");

  m_poSky->draw(1);
  std::vector<SBackEndCall> clears = named("clear");
  ASSERT_EQ(clears.size(), 1u) << "a translucent first layer lets the fog colour show";
  EXPECT_EQ(clears[0].afArgs[0], 0x23);
  std::vector<SBackEndCall> lists = named("polyListD3DL");
  ASSERT_EQ(lists.size(), 2u) << "the cloud and the stars; the billboard is in another group";
  EXPECT_EQ(lists[0].afArgs[0], 4);
  EXPECT_EQ(lists[0].afArgs[1], 2);
  // Five stars of four vertices and two triangles each.
  EXPECT_EQ(lists[1].afArgs[0], 20);
  EXPECT_EQ(lists[1].afArgs[1], 10);
  EXPECT_EQ(m_poSky->getFlashIntensity(), 0.0f);

  // The recorder keeps adding calls, so it is emptied before each draw whose calls are counted.
  CRecordingBackEnd::calls().clear();
  m_poSky->getLayer(0)->GetCommon()->m_fOpacity = 1.0f;
  // Hidden after group 1 has been drawn once. Before that, the change of group would have shown
  // the layer again.
  m_poSky->showLayer(1, false);
  m_poSky->draw(1);
  EXPECT_TRUE(named("clear").empty()) << "an opaque first layer covers the frame";
  EXPECT_EQ(named("polyListD3DL").size(), 1u) << "the hidden stars stay hidden within the group";

  CRecordingBackEnd::calls().clear();
  m_poSky->draw(2);
  m_poSky->draw(1);
  // One list for the billboard, then the cloud and the stars that were hidden a moment ago.
  EXPECT_EQ(named("polyListD3DL").size(), 3u) << "a change of group shows every layer again";

  // All the time is in the second value, so the flash is running when drawn. Only the range of its
  // strength is checked, not a value.
  m_poSky->setLightning(0.0f, 1.0f, 0.0f);
  m_poSky->draw(1);
  EXPECT_GE(m_poSky->getFlashIntensity(), 0.0f);
  EXPECT_LT(m_poSky->getFlashIntensity(), 1.0f);
}

// A level of a game started again in the same process (as the tests' runs start it) must draw
// its sky as it would in a new program: the sky remembers the group it drew last across
// levels, and a new program's first draw prepares the layers again, taking back the drift of
// the frames between the level's preparation and its first picture.
class CSkyBoxRestartTest : public CRecordedDrawTest {
 protected:
  void TearDown() override {
    // the_SkyBox is shared by the whole program, so the group it remembers and its flash are
    // cleared for later tests.
    the_SkyBox.init();
    CRecordedDrawTest::TearDown();
  }
  // The level's life up to its first picture: the set's load and preparation, a second of
  // frames, then the first draw. Returns where the drifting cloud was drawn.
  static CVector playLevel(CSkyBox& sky) {
    SSkyBlockDesc desc;
    SSkyLayerDesc cloud;
    cloud.kind = eSkyLayerCloud;
    cloud.translating[1] = 200.0f;
    cloud.translating[3] = 10.0f;
    cloud.translating[6] = 1000.0f;
    desc.layers = {cloud};
    const Bytes block = writeSkyBlock(desc);
    CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(sky.LoadBinary(stream, error, warnings)) << error;
    EXPECT_TRUE(sky.reinit(error, warnings)) << error;
    // Moves the cloud away from its start. The draw after it puts the cloud back only if the sky
    // doesn't already remember group 0 as the last one drawn.
    sky.process(1.0f);
    sky.draw(0);
    return sky.getLayer(0)->GetTranslation()->m_vPosition;
  }
};

TEST_F(CSkyBoxRestartTest, TheGamesSetStartsItsSkyAsANewProgramFindsIt) {
  CSkyBox newProgram;
  const CVector fresh = playLevel(newProgram);

  ASSERT_EQ(gSkyBox, &the_SkyBox);
  playLevel(the_SkyBox);
  // Leaves a flash running when the level ends, so that the check after the restart has something
  // to find.
  the_SkyBox.setLightning(0.0f, 1.0f, 0.0f);
  the_SkyBox.draw(0);
  // Nothing here resets the sky directly: ending and starting the portal set is what has to bring
  // it back to its first state.
  gPortalSet.kill();
  gPortalSet.init();
  EXPECT_EQ(the_SkyBox.getFlashIntensity(), 0.0f) << "a light bulb reads no flash before the new sky is drawn";
  const CVector again = playLevel(the_SkyBox);
  EXPECT_EQ(again.x, fresh.x) << "the cloud drifted from where the last program left the sky";
  EXPECT_EQ(again.z, fresh.z);
}

}  // namespace

namespace {

TEST(SkyBoxScript, TheGlobalNamesTheSkyAndItsMethodsReachIt) {
  OstrelVirtualMachine::init();
  CSkyBox::initClass();
  const OstrelExport* global = OstrelVirtualMachine::findExport("@CSkyBox gSkyBox");
  ASSERT_NE(global, nullptr);
  // The export's value is an address in script memory. The word found there is what a script
  // passes as the sky object, and the calls below send it first.
  const uint32_t* word = static_cast<const uint32_t*>(OstrelVirtualMachine::resolveAddress(global->value, 4));
  ASSERT_NE(word, nullptr);
  ASSERT_TRUE(gSkyBox->SetLayerType(2, eSkyLayerCloud));
  auto call = [](const char* key, std::vector<uint32_t> words) {
    // Filled up with zeros to eight words, so a native that reads further than the arguments given
    // still stays inside the vector.
    words.resize(8, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    // An ASSERT inside a lambda leaves only the lambda. The test goes on, and the checks after the
    // call then fail on their own.
    ASSERT_NE(record, nullptr) << key;
    OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
  };
  call("void CSkyBox::showLayer{@CSkyBox}(int,bool)", {*word, 2, 1});
  EXPECT_TRUE(gSkyBox->getLayer(2)->m_bShown);
  float attack = 0.5f;
  uint32_t bits;
  // Script arguments are raw 32-bit words, so the float is passed by its bits and not converted to
  // a whole number.
  std::memcpy(&bits, &attack, 4);
  call("void CSkyBox::setLightning{@CSkyBox}(float,float,float)", {*word, bits, bits, bits});
  EXPECT_FLOAT_EQ(gSkyBox->getFlashTimeLeft(), 1.5f);
  // An object word of 0 is a script's null. The native has to report it and not reach for a sky.
  call("void CSkyBox::setLightning{@CSkyBox}(float,float,float)", {0, bits, bits, bits});
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "CSkyBox::setLightning - called on NULL object");
  // Only slot 2 was given a layer, so slot 3 is within range but empty, which is refused all the
  // same.
  call("void CSkyBox::showLayer{@CSkyBox}(int,bool)", {*word, 3, 1});
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CSkyBox::showLayer called with invalid layer index.");
  gSkyBox->reset();
  OstrelVirtualMachine::kill();
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
}

}  // namespace

namespace {

// Two render parts: 2 triangles first, 5 more after.
SModelWriterDesc skyTwoPartModel() {
  // Parts of 2 and 5 triangles make the polygon count tell what was drawn: 2 is the first mesh
  // alone, 7 the whole model.
  SModelWriterDesc desc = describeTriangleModel(2, "wall");
  SRenderPartWriterDesc second;
  second.name = "rest";
  second.mesh.vertexCount = 15;
  second.mesh.faceCount = 5;
  desc.renderParts.push_back(second);
  return desc;
}

class CSkyBoxCacheTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    CModelCache::init();
    writeMaterialFile("wall", SMaterialWriterDesc());
    writeMaterialFile("haze", SMaterialWriterDesc());
    m_disc.write("models/dome.smb", writeModel(skyTwoPartModel()));
  }
  void TearDown() override {
    // The layers hold references into the material and model caches, so they are let go before
    // either cache is taken down.
    m_poSky->reset();
    CModelCache::kill();
    CRecordingDeviceFixture::TearDown();
  }
  // Unlike the loader of CSkyBoxTest, this one doesn't empty m_error; a test that reads the text
  // after an earlier failure has to clear it first.
  bool loadSky(const std::vector<SSkyLayerDesc>& layers) {
    SSkyBlockDesc desc;
    desc.layers = layers;
    const Bytes block = writeSkyBlock(desc);
    CInStreamMemory stream(block.data(), static_cast<int>(block.size()));
    return m_poSky->LoadBinary(stream, m_error, m_warnings);
  }
  static SSkyLayerDesc skyModelLayer(int kind, const char* material, const char* model) {
    SSkyLayerDesc layer;
    layer.kind = kind;
    layer.material = material;
    layer.model = model;
    layer.opacity = 0.5f;
    return layer;
  }
  // Meshes go to the graphics chip directly: the device's statistics count their triangles.
  void skyDraw() {
    // The counter keeps growing from draw to draw, so the sky's share is the difference.
    const int before = CMini3D::stats.m_nPolygons;
    m_poSky->draw(0);
    m_nSkyPolygons = CMini3D::stats.m_nPolygons - before;
  }
  int m_nSkyPolygons = 0;
  static int skyMaterialReferences(CMaterial* material) {
    // The cast holds only for materials that came from the material cache, whose entries carry the
    // count.
    return static_cast<CMaterialCacheEntry*>(material)->referenceCount;
  }
  std::unique_ptr<CSkyBox> m_poSky{new CSkyBox};
  DynamicString m_error;
  CStrList m_warnings;
};

TEST_F(CSkyBoxCacheTest, LayersHoldTheirMaterialByBareNameAndTheirModelUntilReset) {
  SSkyLayerDesc cloud;
  cloud.kind = eSkyLayerCloud;
  cloud.material = "haze";
  ASSERT_TRUE(loadSky({skyModelLayer(eSkyLayerDome, "haze.tga", "dome"), skyModelLayer(eSkyLayerModel, "", "dome"),
                       cloud}));
  ASSERT_TRUE(m_poSky->cache(m_error, m_warnings)) << static_cast<const char*>(m_error);
  CMaterial* haze = m_poSky->getLayer(0)->GetCommon()->GetMaterial();
  ASSERT_NE(haze, nullptr);
  EXPECT_STREQ(haze->name, "haze") << "looked up without its extension";
  EXPECT_EQ(m_poSky->getLayer(2)->GetCommon()->GetMaterial(), haze);
  EXPECT_FALSE(m_poSky->getLayer(1)->GetCommon()->MaterialIsUsed());
  CModel* dome = m_poSky->getLayer(0)->GetModel()->m_oInstance.getModelPtr();
  ASSERT_NE(dome, nullptr);
  EXPECT_EQ(m_poSky->getLayer(1)->GetModel()->m_oInstance.getModelPtr(), dome);
  // Layers 0 and 2 spell the name differently but share one entry. Layer 1 names no material and
  // adds nothing, while the dome is counted for layers 0 and 1.
  EXPECT_EQ(skyMaterialReferences(haze), 2);
  EXPECT_EQ(dome->referenceCount, 2);

  // Caching again must find what the layers already hold; taking further references would leave
  // the counts above zero after the reset.
  ASSERT_TRUE(m_poSky->cache(m_error, m_warnings));
  EXPECT_EQ(m_poSky->getLayer(0)->GetCommon()->GetMaterial(), haze) << "a second cache finds the same entry";
  EXPECT_EQ(skyMaterialReferences(haze), 2);
  EXPECT_EQ(dome->referenceCount, 2);

  m_poSky->reset();
  // Reading the entry here relies on the cache keeping it after its last reference is gone.
  EXPECT_EQ(skyMaterialReferences(haze), 0) << "destroyed layers give their references back";
  EXPECT_EQ(dome->referenceCount, 0);
}

TEST_F(CSkyBoxCacheTest, AMissingMaterialOrModelFailsTheCacheWithTheCachesError) {
  ASSERT_TRUE(loadSky({skyModelLayer(eSkyLayerDome, "nowhere.mat", "dome")}));
  EXPECT_FALSE(m_poSky->cache(m_error, m_warnings));
  EXPECT_NE(std::strstr(m_error, "nowhere"), nullptr) << static_cast<const char*>(m_error);
  EXPECT_EQ(m_poSky->getLayer(0)->GetCommon()->m_szMaterialName[0], '\0') << "the name is emptied";
  m_error = "";
  // With the name emptied the layer counts as having no material, so the cache succeeds and the
  // error is reported just once.
  EXPECT_TRUE(m_poSky->cache(m_error, m_warnings)) << "and not tried again";

  ASSERT_TRUE(loadSky({skyModelLayer(eSkyLayerModel, "", "missing")}));
  m_error = "";
  EXPECT_FALSE(m_poSky->cache(m_error, m_warnings));
  EXPECT_NE(std::strstr(m_error, "missing"), nullptr) << static_cast<const char*>(m_error);
  EXPECT_EQ(m_poSky->getLayer(0)->GetModel()->m_oInstance.getModelPtr(), nullptr);
}

TEST_F(CSkyBoxCacheTest, DomesAndModelLayersDrawTheirModelOnceCached) {
  ASSERT_TRUE(loadSky({skyModelLayer(eSkyLayerDome, "", "dome"), skyModelLayer(eSkyLayerDome, "haze", "dome"),
                       skyModelLayer(eSkyLayerModel, "", "dome")}));
  // This draw also makes group 0 the last one drawn. Without it the next draw would count as a
  // change of group and show the layers hidden below.
  skyDraw();
  EXPECT_EQ(m_nSkyPolygons, 0) << "an uncached model draws nothing";

  ASSERT_TRUE(m_poSky->cache(m_error, m_warnings)) << static_cast<const char*>(m_error);
  m_poSky->showLayer(1, false);
  m_poSky->showLayer(2, false);
  CRecordingBackEnd::calls().clear();
  skyDraw();
  EXPECT_EQ(m_nSkyPolygons, 7) << "without material or texture the whole model draws with its own materials";
  EXPECT_EQ(CMini3D::iptr, 0) << "the instance level is popped";

  m_poSky->showLayer(0, false);
  m_poSky->showLayer(1, true);
  CRecordingBackEnd::calls().clear();
  skyDraw();
  // The haze material replaces the model's own, and just the first part's 2 triangles are drawn.
  EXPECT_EQ(m_nSkyPolygons, 2) << "the layer's material draws the first mesh only";

  m_poSky->showLayer(1, false);
  m_poSky->showLayer(2, true);
  CRecordingBackEnd::calls().clear();
  skyDraw();
  EXPECT_EQ(m_nSkyPolygons, 7);
  int depthClears = 0;
  // Each comparison adds 1 when it holds, so this counts the clears whose first argument is 2.
  for (const SBackEndCall& call : CRecordingBackEnd::calls()) depthClears += call.szName == "clear" && call.afArgs[0] == 2;
  EXPECT_EQ(depthClears, 1) << "a drawn model layer clears the depth after the sky";
}

}  // namespace
