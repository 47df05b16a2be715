// The villain's screen: its face follows the hero within the tweaked limits, one hit
// smashes it once, its one-byte save brings it back smashed, and the script functions
// play an animation on every live screen or on none.
#include "game/props/UlbrekVexlerTV.h"

#include "anim/DeformableModelInstance.h"
#include "collision/CollisionInfo.h"
#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "tests/game/props/PropFixture.h"

#include <cmath>

namespace {

// The recorder is a plain function given nothing but its argument block, so the count lives in a
// static rather than in the fixture; the reference lets SetUp and the save test zero it.
int& tvDeaths() {
  static int count = 0;
  return count;
}
void tvDeathRecorder_proxy(void*) { ++tvDeaths(); }

// The screen's parts, in model order.
enum ETVTestPart { kTVPartBroken = 0, kTVPartFace = 1 };

class UlbrekVexlerTVTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    SSkeletonFileDesc skeleton = switchSkeletonFile({CUlbrekVexlerTV::kIdleAnimation, "laugh"});
    // The face starts at the top of both ranges, so a frame's lerp shows.
    skeleton.variables = {{"pitch", 1.0f, -1.0f, 1.0f}, {"heading", 1.0f, -1.0f, 1.0f}};
    m_disc.write("skeletal/tv.skb", writeSkeletonFile(skeleton));
    SDeformableModelDesc model = switchModelFile();
    model.skeletonName = "tv.skl";
    // The lever model brings five parts and a packet listing five indexes. Cutting the parts to
    // two means the packet's list has to be cut to 0 and 1 as well, or it would refer to parts
    // that are gone.
    model.parts.resize(2);
    model.parts[kTVPartBroken].name = "part_smashed_dead_col";
    model.parts[kTVPartFace].name = "Object02";
    model.lods[0].packets[0].parts = {0, 1};
    m_disc.write("skeletal/tv.bfm", writeDeformableModel(model));
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
    CUlbrekVexlerTVBase::initClass(gActorClassRegistry);
    CUlbrekVexlerTV::initClass(gActorClassRegistry);
    UlbrekVexlerTVGlobalFunctions::initClass();
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void tvDeathRecord(int a)", tvDeathRecorder_proxy);
    tvDeaths() = 0;
  }
  void TearDown() override {
    // The tweaks are statics shared by the screens, so values set by the limits test would carry
    // over. The forty per cent test sets no lerp and relies on 0.4.
    CUlbrekVexlerTV::s_fPitchMin = -90.0f;
    CUlbrekVexlerTV::s_fPitchTotal = 180.0f;
    CUlbrekVexlerTV::s_fHeadingMin = -90.0f;
    CUlbrekVexlerTV::s_fHeadingTotal = 180.0f;
    CUlbrekVexlerTV::s_fLerp = 0.4f;
    CPropFixture::TearDown();
  }

  // A set-up screen at the origin facing +Z, its death event recorded.
  CUlbrekVexlerTV* makeTV(const char* name = "TV") {
    CUlbrekVexlerTV* tv = new CUlbrekVexlerTV;
    tv->setName(name);
    tv->poGetGameModelInstance()->setModelName("tv.bfm");
    // The key spells the exported signature without its parameter name: "int a" there, "int" here.
    tv->m_oEventCommand_Death.setData("void tvDeathRecord(int)");
    m_poGame->addActorToList(tv);
    DynamicString error;
    CStrList warnings;
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(tv->setup(error, warnings)) << static_cast<const char*>(error);
    return tv;
  }
  void placeHero(const CVector& position) {
    // With the box shrunk to a point, the hero's size cannot shift the angles the tests expect.
    m_poHero->setBoundingBox(CBoundingBox3D(CVector(0, 0, 0), CVector(0, 0, 0)));
    m_poHero->setPos(&position, nullptr);
  }
  static float var(CUlbrekVexlerTV* tv, const char* name) {
    return tv->poGetGameModelInstance()->fAnimation_GetValueByName(name);
  }
  static bool shown(CUlbrekVexlerTV* tv, int part) { return tv->poGetGameModelInstance()->getPartStatus(part); }
  static SDamageInfo hit() {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eDamageBullet;
    damage.strength = 1.0f;
    return damage;
  }
};

TEST_F(UlbrekVexlerTVTest, TheFaceTurnsToTheHeroWithinTheTweakedLimits) {
  // The expected values fit 2 * (angle - min) / total - 1, clamped to -1..1. 45 degrees right with
  // -45 and 90 gives 2 * 90 / 90 - 1 = 1; 135 degrees with -90 and 180 gives 1.5, clamped to 1.
  // Downward pitch is positive. The 0.0001 in z keeps a forward direction when the hero is
  // straight above or below, so the heading stays 0.
  const struct {
    const char* name;
    CVector hero;
    float headingMin, headingTotal;
    float pitch, heading;
  } cases[] = {
      {"straight ahead", CVector(0, 0, 10), -90.0f, 180.0f, 0.0f, 0.0f},
      {"90 degrees right", CVector(10, 0, 0), -90.0f, 180.0f, 0.0f, 1.0f},
      {"90 degrees left", CVector(-10, 0, 0), -90.0f, 180.0f, 0.0f, -1.0f},
      {"behind on the right: clamped", CVector(10, 0, -10), -90.0f, 180.0f, 0.0f, 1.0f},
      {"straight above", CVector(0, 10, 0.0001f), -90.0f, 180.0f, -1.0f, 0.0f},
      {"straight below", CVector(0, -10, 0.0001f), -90.0f, 180.0f, 1.0f, 0.0f},
      {"45 right with a 90 degree range from -45", CVector(10, 0, 10), -45.0f, 90.0f, 0.0f, 1.0f},
  };
  // A lerp of 1 closes the whole difference, so a single frame reaches the target that the row
  // names.
  CUlbrekVexlerTV::s_fLerp = 1.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUlbrekVexlerTV::s_fHeadingMin = c.headingMin;
    CUlbrekVexlerTV::s_fHeadingTotal = c.headingTotal;
    CUlbrekVexlerTV* tv = makeTV();
    placeHero(c.hero);
    tv->process(kFrame);
    EXPECT_NEAR(var(tv, "pitch"), c.pitch, 1e-3f);
    EXPECT_NEAR(var(tv, "heading"), c.heading, 1e-3f);
    m_poGame->removeActorFromList(tv);
    tv->deleteThis();
  }
}

TEST_F(UlbrekVexlerTVTest, TheFaceClosesFortyPercentOfTheDifferenceEachFrame) {
  CUlbrekVexlerTV* tv = makeTV();
  placeHero(CVector(0, 0, 10));
  // The skeleton starts both variables at 1 and a hero straight ahead pulls them to 0, so 0.6 of
  // the rest remains after each frame: 0.6, 0.36, 0.216.
  float expected = 1.0f;
  for (int frame = 0; frame < 3; ++frame) {
    tv->process(kFrame);
    expected *= 0.6f;
    EXPECT_NEAR(var(tv, "heading"), expected, 1e-4f) << frame;
    EXPECT_NEAR(var(tv, "pitch"), expected, 1e-4f) << frame;
  }
}

TEST_F(UlbrekVexlerTVTest, OneHitSmashesTheScreenOnceAndLaterHitsAreStillTaken) {
  CUlbrekVexlerTV* tv = makeTV();
  EXPECT_FALSE(shown(tv, kTVPartBroken));
  EXPECT_TRUE(shown(tv, kTVPartFace));
  EXPECT_TRUE(tv->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  // The second hit still returns true but must not raise the death event again, which the count of
  // 1 below shows.
  for (int i = 0; i < 2; ++i) {
    SDamageInfo damage = hit();
    EXPECT_TRUE(tv->getHurt(damage));
  }
  EXPECT_EQ(tvDeaths(), 1);
  EXPECT_TRUE(tv->bDestroyed());
  EXPECT_TRUE(shown(tv, kTVPartBroken));
  EXPECT_FALSE(shown(tv, kTVPartFace));
  EXPECT_FALSE(tv->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
}

TEST_F(UlbrekVexlerTVTest, TheOneByteSaveBringsASmashedScreenBackSmashed) {
  CUlbrekVexlerTV* original = makeTV("Original");
  // The qualified call asks for CActor's own size, bypassing the override, so the one extra byte
  // is measured against whatever the base writes.
  ASSERT_EQ(original->getSaveStateSize(), original->CActor::getSaveStateSize() + 1);
  SDamageInfo damage = hit();
  original->getHurt(damage);
  COutStreamMemory out;
  original->saveState(out);
  ASSERT_EQ(out.getLength(), original->getSaveStateSize());
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(out.getBuffer())[0], 1);

  // The first screen already counted one death; from zero, the 1 expected further down can come
  // from the restored screen alone.
  tvDeaths() = 0;
  CUlbrekVexlerTV* restored = makeTV("Restored");
  CInStreamMemory in(reinterpret_cast<const uint8_t*>(out.getBuffer()), out.getLength());
  DynamicString error;
  ASSERT_TRUE(restored->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_FALSE(restored->bDestroyed()) << "smashed on its first frame, not before";
  restored->process(kFrame);
  EXPECT_TRUE(restored->bDestroyed());
  EXPECT_TRUE(shown(restored, kTVPartBroken));
  EXPECT_FALSE(shown(restored, kTVPartFace));
  EXPECT_EQ(tvDeaths(), 1) << "the death event is raised again";

  // A stream of length 0 fails on the first read, so loadState returns false and names the field
  // in error.
  CInStreamMemory empty(reinterpret_cast<const uint8_t*>(""), 0);
  EXPECT_FALSE(makeTV("Short")->loadState(empty, error));
  EXPECT_STREQ(static_cast<const char*>(error), "CUlbrekVexlerTV::loadState: error reading m_bDieFromLoadState");
}

TEST_F(UlbrekVexlerTVTest, ScriptAnimationsPlayOnEveryLiveScreenOrOnNone) {
  CUlbrekVexlerTV* smashed = makeTV("Smashed");
  SDamageInfo damage = hit();
  smashed->getHurt(damage);
  CUlbrekVexlerTV* first = makeTV("First");
  CUlbrekVexlerTV* second = makeTV("Second");
  // The name is copied into a std::string because EXPECT_EQ on two char pointers would compare
  // addresses.
  auto playing = [](CUlbrekVexlerTV* tv) {
    return std::string(tv->poGetGameModelInstance()->szAnimation_GetAnimationCurrent(0));
  };
  vVexlerTVPlayAnimation("no_such_animation");
  EXPECT_EQ(playing(first), CUlbrekVexlerTV::kIdleAnimation);
  EXPECT_EQ(playing(second), CUlbrekVexlerTV::kIdleAnimation);

  const char* const key = "void vVexlerTVPlayAnimation(string)";
  ASSERT_NE(OstrelVirtualMachine::findExport(key), nullptr);
  vVexlerTVPlayAnimation("laugh");
  EXPECT_EQ(playing(first), "laugh");
  EXPECT_EQ(playing(second), "laugh");
  EXPECT_EQ(playing(smashed), CUlbrekVexlerTV::kIdleAnimation) << "a smashed screen is skipped";

  vVexlerTVPlayIdleAnimation();
  EXPECT_EQ(playing(first), CUlbrekVexlerTV::kIdleAnimation);
  EXPECT_EQ(playing(second), CUlbrekVexlerTV::kIdleAnimation);
}

TEST_F(UlbrekVexlerTVTest, OnlyTheListedQueryPurposesHitTheBox) {
  CUlbrekVexlerTV* tv = makeTV();
  // The sphere sits on the screen's own position, so the purpose alone decides the result: 0, 2,
  // 4, 5 and 7 hit, the other five do not.
  for (int purpose = 0; purpose < 10; ++purpose) {
    CCollisionInfo query;
    query.setupSphere(CVector(0, 0, 0), 1.0f);
    query.m_nPurpose = purpose;
    const bool expected = purpose == 0 || purpose == 2 || purpose == 4 || purpose == 5 || purpose == 7;
    EXPECT_EQ(tv->collideWithMe(query), expected) << purpose;
    query.setDefaults();
  }
}

}  // namespace
