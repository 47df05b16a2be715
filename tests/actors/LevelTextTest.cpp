// The world actors as levels write them: their properties read from level text, the
// older tags, and the light bulb's own keys written back.
#include "io/text/Writer.h"
#include "io/MemoryStream.h"
#include "tests/actors/WorldActorFixture.h"
#include "tools/LevelWriter.h"

#include <string>

namespace {

// Checks both directions between level text and actor members. Reading goes the whole way: load
// turns a list of names, classes and key-value pairs into level text, puts it on the test disc and
// has the game load it, after which the test finds the actors by name. Writing skips the level: a
// placed bulb writes itself to a memory stream, and the test checks which keys appear and in what
// order.
class CWorldActorLevelTextTest : public CWorldActorFixture {
 protected:
  // Loads a level of the actors; a failure fails the test.
  void load(const std::vector<SLevelWriterActor>& actors) {
    SLevelWriterText level;
    level.actors = actors;
    // Stored under world/ but loaded by its bare name: the loader supplies the folder.
    m_disc.write("world/test.lvl", writeLevelText(level));
    DynamicString error;
    // A fatal assertion leaves only this helper, not the test that called it, so the caller goes
    // on and must check each actor before using it.
    ASSERT_TRUE(game().loadLevel("test.lvl", error)) << static_cast<const char*>(error);
  }
};

TEST_F(CWorldActorLevelTextTest, PropertiesAndOlderTagsAreRead) {
  // Values are given as they stand in the file, so strings carry their own quotes and a backslash
  // is doubled once for the level text and again for C++.
  load({{"Gate", "CTrigger", {{"triggerSize", "4, 3, 2"}, {"activationType", "4"}, {"filterBaseName", "\"K*\""},
                              {"actorEnterEvent", "\"void onEnter(int,int)\""}, {"oneShot", "1"}}},
        {"Wall", "CBarrier", {{"filterIgnoredClasses", "\"CTrigger\""}, {"pushCamera", "1"}}},
        {"Sparks", "CEmitter", {{"fxName", "\"spark\""}, {"WAVNAME", "\"crackle\""}, {"emitterActiveType", "1"}}},
        {"Lamp", "CLiteBulb", {{"goboCount", "2"}, {"goboList_1", "\"lights\\\\gobo2.tga\""}, {"lightInfo.fallOff", "30"},
                               {"lightInfo.lightMode", "0"}, {"onRGB", "255"}}},
        {"Fan", "CSpinner", {{"rpm", "45"}, {"axisOfRotationType", "2"}}},
        {"Grade", "CColorCurveHDR", {{"ccslot", "2"}, {"ccfilename", "\"night\""}}},
        {"Jump", "CWayPoint", {{"m_hAutojumpToWaypoint", "Gate"}}}});
  // The cast gives null both for a missing actor and for one of another class, so the check below
  // covers the two.
  CTrigger* trigger = dynamic_cast<CTrigger*>(game().findActorByName("Gate"));
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->m_vecTriggerSize.y, 3.0f);
  EXPECT_EQ(trigger->m_nActivationType, CTrigger::eActivationFlow);
  EXPECT_STREQ(trigger->m_szFilterBaseName, "K*");
  EXPECT_STREQ(trigger->m_aoEvents[CTrigger::eEventActorEnter].getData(), "void onEnter(int,int)");
  EXPECT_TRUE(trigger->m_bOneShot);
  CBarrier* wall = dynamic_cast<CBarrier*>(game().findActorByName("Wall"));
  ASSERT_NE(wall, nullptr);
  EXPECT_STREQ(wall->m_szIgnoredClasses, "CTrigger") << "the older tag";
  EXPECT_EQ(wall->m_nPushCamera, 1);
  CEmitter* sparks = dynamic_cast<CEmitter*>(game().findActorByName("Sparks"));
  ASSERT_NE(sparks, nullptr);
  EXPECT_STREQ(sparks->m_szSoundName, "crackle") << "the older sound key, in any case";
  EXPECT_EQ(sparks->m_nType, CEmitter::eTypeCycling);
  CLiteBulb* lamp = dynamic_cast<CLiteBulb*>(game().findActorByName("Lamp"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->m_nGoboCount, 2);
  // Frame keys count from 0: goboList_1 fills the second frame.
  EXPECT_STREQ(lamp->m_aoGoboFrames[1].getName(), "lights\\gobo2.tga");
  EXPECT_EQ(lamp->m_oLightInfo.m_fFallOff, 30.0f);
  EXPECT_EQ(lamp->m_oLightInfo.m_eLightType, eLightTypeSpot) << "the older light-mode key";
  EXPECT_EQ(lamp->m_nOnColor, 255u);
  CSpinner* fan = dynamic_cast<CSpinner*>(game().findActorByName("Fan"));
  ASSERT_NE(fan, nullptr);
  EXPECT_EQ(fan->m_fRPM, 45.0f);
  EXPECT_EQ(fan->m_nAxisOfRotationType, CSpinner::eAxisParentFrame);
  CColorCurveHDR* grade = dynamic_cast<CColorCurveHDR*>(game().findActorByName("Grade"));
  ASSERT_NE(grade, nullptr);
  EXPECT_EQ(grade->m_nSlot, 2);
  EXPECT_STREQ(grade->m_szFileName, "night");
  CWayPoint* jump = dynamic_cast<CWayPoint*>(game().findActorByName("Jump"));
  ASSERT_NE(jump, nullptr);
  // The level holds only the name "Gate"; after loading, the handle must lead to that very actor.
  EXPECT_EQ(jump->m_hAutojumpToWaypoint.ptr(), trigger);
}

TEST_F(CWorldActorLevelTextTest, TheBulbWritesItsOwnKeysAfterItsProperties) {
  CLiteBulb* lamp = place<CLiteBulb>("Lamp", CVector(0, 0, 0));
  lamp->m_nGoboCount = 2;
  lamp->m_aoGoboFrames[1].setName("lights\\gobo2.tga");
  COutStreamMemory out;
  CWriter writer(out);
  DynamicString error;
  ASSERT_TRUE(lamp->writeText(writer, error)) << static_cast<const char*>(error);
  // Built from the stream's length, so it does not rely on a terminating zero in the buffer.
  const std::string text(out.getBuffer(), static_cast<size_t>(out.getLength()));
  const size_t count = text.find("goboCount");
  ASSERT_NE(count, std::string::npos) << text;
  // Searching from the position of goboCount also proves the order: a frame key written before the
  // count would not be found.
  EXPECT_NE(text.find("goboList_1", count), std::string::npos);
  // A count of 2 covers frames 0 and 1, so index 2 must appear nowhere in the text.
  EXPECT_EQ(text.find("goboList_2"), std::string::npos) << "only the frames below the count";
  EXPECT_NE(text.find("lightInfo.nearClip", count), std::string::npos);
  // A missing key fails here as well, since npos is the largest size_t and so not below count.
  EXPECT_LT(text.find("hActor9"), count) << "the properties come first";
}

}  // namespace
