// The awareness on a fixed timeline: what a passive enemy sees and hears with the default
// pages, how it turns Active, Alert and Passive again, and the registry's limit.
#include "game/ai/Awareness.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Actor.h"
#include "io/MemoryStream.h"
#include "sdk/os/OSHost.h"
#include "tests/game/ai/AIWarnings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Half a second is exact in binary, so sums of frames meet limits such as 5.0 s without rounding.
const float kAwarenessFrame = 0.5f;

// Each test gets a listener at the origin, registered and set up, and a hero who stands alone in
// the global hero list. The tests move the hero or send a sound, call process() where time must
// pass, and read the level back.
class AwarenessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    // The hero list is global, so its first entry and count are kept here and put back in
    // TearDown, before the test's own hero is freed.
    m_poSavedHero = gHeroList[0];
    m_nSavedHeroCount = gHeroCount;
    m_poOwner = makeActor(CVector(0, 0, 0));
    m_poHero = makeActor(CVector(0, 0, 200));
    gHeroList[0] = m_poHero.get();
    gHeroCount = 1;
    s_poApproved = m_poHero.get();
    m_oEar.init(m_poOwner.get(), c_eAwarenessTweakPage_AI, true, nullptr, nullptr, bApproved, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    DynamicString error;
    CStrList warnings;
    // setup() returns false when there is no owner. Tests also call it again midway, to drop what
    // is tracked and start from Passive.
    ASSERT_TRUE(m_oEar.setup(error, warnings));
  }
  void TearDown() override {
    gHeroList[0] = m_poSavedHero;
    gHeroCount = m_nSavedHeroCount;
    OSHostSetOption("warnings", "0");
    killScratchMemory();
  }
  static std::unique_ptr<CActor> makeActor(const CVector& at) {
    std::unique_ptr<CActor> actor(new CActor);
    actor->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 6, 1)));
    actor->setPos(&at, nullptr);
    return actor;
  }
  // Only the hero may be tracked.
  static bool bApproved(CActor* owner, CActor* candidate) { return candidate == s_poApproved; }
  void heroAt(const CVector& at) { m_poHero->setPos(&at, nullptr); }
  // The hero at a distance, turned by the heading in degrees from the owner's facing.
  void heroAt(float distance, float degrees) {
    // 0 degrees is straight ahead along +z, 90 is +x and 180 is behind: 30 ft at 40 degrees gives
    // about (19.3, 0, 23.0).
    const float a = degrees * kPi / 180.0f;
    heroAt(CVector(distance * std::sin(a), 0, distance * std::cos(a)));
  }
  static std::string said(const std::function<void()>& call) { return aiWarningsOf(call); }

  static inline CActor* s_poApproved = nullptr;
  std::unique_ptr<CActor> m_poOwner;
  std::unique_ptr<CActor> m_poHero;
  // Declared after the actors, so it is destroyed before the owner and hero it refers to.
  CAwareness m_oEar;
  CActor* m_poSavedHero = nullptr;
  int m_nSavedHeroCount = 0;
};

TEST_F(AwarenessTest, APassiveEnemySeesAheadWithinFiftyFeetAndAnActiveOneAllAround) {
  struct SCase {
    float fDistance;
    float fDegrees;
    EAwareness eExpected;
  };
  // The cases bracket the limits: 49 ft is seen and 51 is not, 29 degrees is seen and 40 to either
  // side is not. The misses come first, while the listener is still Passive.
  const SCase passive[] = {
      {51.0f, 0.0f, c_eAwareness_Passive}, {30.0f, 40.0f, c_eAwareness_Passive}, {30.0f, -40.0f, c_eAwareness_Passive},
      {30.0f, 29.0f, c_eAwareness_Active}, {49.0f, 0.0f, c_eAwareness_Active},
  };
  for (const SCase& c : passive) {
    SCOPED_TRACE(testing::Message() << c.fDistance << " ft at " << c.fDegrees << " degrees");
    m_oEar.vClearAllTracking();
    // Clearing keeps a live actor, so after the case at 29 degrees the level is still Active.
    // Without setup() the next case would be judged by the wider Active ranges and would say
    // nothing about Passive.
    if (m_oEar.eGetAwareness() == c_eAwareness_Active) {
      DynamicString error;
      CStrList warnings;
      m_oEar.setup(error, warnings);
    }
    heroAt(c.fDistance, c.fDegrees);
    m_oEar.process(kAwarenessFrame);
    EXPECT_EQ(m_oEar.eGetAwareness(), c.eExpected);
  }
  EXPECT_EQ(m_oEar.eGetSenseTriggered(m_poHero.get()), CAwareness::eSense_Sight);
  // Active: 100 ft, any direction.
  heroAt(99.0f, 180.0f);
  // From 99 ft behind, a Passive listener would miss him on both distance and direction. He is
  // seen because the level is still Active from the last case.
  m_oEar.process(kAwarenessFrame);
  EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Active);
  EXPECT_EQ(m_oEar.oGetEntry().vecPosition, m_poHero->getWorldPosition()) << "the position follows the actor";
  // The setup() before the 49 ft case restarted the count, so it holds that frame and this one: 2
  // * 0.5 = 1 s.
  EXPECT_FLOAT_EQ(m_oEar.fGetTimeElapsed(m_poHero.get()), 2 * kAwarenessFrame);
}

// Out of sight the hero is lost at once (Alert), remembered for the alert time (5 s),
// then forgotten (Passive); seen again before that, he is tracked again.
TEST_F(AwarenessTest, ALostHeroIsRememberedForTheAlertTime) {
  heroAt(20.0f, 0.0f);
  m_oEar.process(kAwarenessFrame);
  ASSERT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Active);
  heroAt(150.0f, 0.0f);
  m_oEar.process(kAwarenessFrame);
  EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Alert);
  // The entry outlives the loss but no longer names an actor. What remains is the position, frozen
  // at 20 ft though he now stands at 150.
  EXPECT_EQ(m_oEar.poGetActor(0), nullptr);
  CVector remembered;
  ASSERT_TRUE(m_oEar.bGetMostRecentPos(remembered));
  EXPECT_EQ(remembered, CVector(0, 0, 20)) << "where he was last sensed";
  // The frame that lost him already counts as 0.5 s, so t starts there. Nine passes, from 0.5 to
  // 4.5, check for Alert before stepping, and the ninth step reaches 5.0 s.
  for (float t = kAwarenessFrame; t < 5.0f; t += kAwarenessFrame) {
    EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Alert) << t << " s";
    m_oEar.process(kAwarenessFrame);
  }
  EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Passive) << "after 5 s";
  EXPECT_FALSE(m_oEar.bGetMostRecentPos(remembered));

  // Again, but seen within the alert time: Active, with the wider alert cone on the way.
  heroAt(20.0f, 0.0f);
  m_oEar.process(kAwarenessFrame);
  heroAt(150.0f, 0.0f);
  m_oEar.process(kAwarenessFrame);
  m_oEar.process(2.0f);
  // 2.5 s of the 5 are used up, so the listener is still Alert. Passive would miss this spot,
  // which is past 50 ft and outside its cone, so turning Active shows the alert ranges at work.
  heroAt(60.0f, 80.0f);
  m_oEar.process(kAwarenessFrame);
  EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Active) << "Alert sees 75 ft and 90 degrees";
  EXPECT_FLOAT_EQ(m_oEar.oGetEntry().fTimeLeft, 5.0f) << "held at the alert time while sensed";
}

TEST_F(AwarenessTest, TouchAndForcedTrackingAndClearingKeepTheirRules) {
  heroAt(2.5f, 180.0f);
  m_oEar.process(kAwarenessFrame);
  EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Passive) << "behind, beyond the touch radius 2";
  heroAt(1.5f, 180.0f);
  m_oEar.process(kAwarenessFrame);
  EXPECT_EQ(m_oEar.eGetAwareness(), c_eAwareness_Active);
  EXPECT_EQ(m_oEar.eGetSenseTriggered(m_poHero.get()), CAwareness::eSense_Touch);
  m_oEar.vClearAllTracking();
  EXPECT_TRUE(m_oEar.bTracking(m_poHero.get())) << "clearing keeps a live actor";

  CAwareness other;
  other.init(m_poOwner.get(), c_eAwarenessTweakPage_AI, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr);
  EXPECT_TRUE(other.bTrackPosition(CVector(1, 2, 3), CAwareness::eSense_Hearing));
  EXPECT_TRUE(other.bForceTrack(m_poHero.get(), CAwareness::eSense_None)) << "an actor displaces a position";
  EXPECT_EQ(other.eGetAwareness(), c_eAwareness_Active) << "forced tracking sets the level at once";
  // The rule does not work the other way round: a position cannot displace an actor.
  EXPECT_FALSE(other.bTrackPosition(CVector(1, 2, 3), CAwareness::eSense_Hearing));
  // This listener has no approval callback, so the owner is turned down for lack of room and not
  // by a rule about who may be tracked.
  const std::string full = said([&] { EXPECT_FALSE(other.bTrackActor(m_poOwner.get(), CAwareness::eSense_Sight)); });
  EXPECT_NE(full.find("CAwareness::bTrackActor: AWARENESS_MAX_ENTRIES exceeded\n"), std::string::npos);
  EXPECT_EQ(CAwareness::poGetAwareness(m_poOwner.get()), &m_oEar) << "only the registered one";
  const std::string oob = said([&] { EXPECT_EQ(other.poGetActor(1), nullptr); });
  EXPECT_NE(oob.find("CAwareness::poGetActor: nEntry 1 OOB\n"), std::string::npos);

  CAwareness badPage;
  // A bad page is replaced with a warning and init() goes on. The null owner passes here and is
  // refused later by setup().
  const std::string page = said([&] {
    badPage.init(nullptr, 7, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_NE(page.find("CAwareness::init: eTweakPage 7 OOB.  Defaulting to page 0.\n"), std::string::npos);
  EXPECT_EQ(badPage.nGetTweakPage(), 0);
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(badPage.setup(error, warnings));
  EXPECT_STREQ(error, "CAwareness::setup: m_hActor_Owner NULL");
}

// A sound of radius 30 reaches a passive listener (hearing 20) within sqrt(20² + 30²).
TEST_F(AwarenessTest, HearingAddsTheSquaresOfTheTwoRadii) {
  struct SCase {
    float fDistance;
    bool bHeard;
  };
  // sqrt(400 + 900) is about 36.06, so 36 is heard and 45 is not. As 45 is less than 20 + 30,
  // adding the plain radii would let it through.
  const SCase cases[] = {{36.0f, true}, {45.0f, false}};
  const CVector ear = m_poOwner->getBoundsCenter();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.fDistance);
    DynamicString error;
    CStrList warnings;
    m_oEar.setup(error, warnings);
    CAwareness::vSoundBroadcast("Test", ear + CVector(c.fDistance, 0, 0), 30.0f, nullptr);
    EXPECT_EQ(m_oEar.oGetEntry().bActive, c.bHeard) << "a position remembered";
    // The source is an approved actor, so it takes over the entry that the first sound filled.
    CAwareness::vSoundBroadcast("Test", ear + CVector(c.fDistance, 0, 0), 30.0f, m_poHero.get());
    EXPECT_EQ(m_oEar.bTracking(m_poHero.get()), c.bHeard) << "the source tracked";
    EXPECT_EQ(m_oEar.eGetSenseTriggered(m_poHero.get()), c.bHeard ? CAwareness::eSense_Hearing : CAwareness::eSense_None);
  }

  // A source that may not be tracked is ignored; a sound without one changes nothing while
  // an actor is tracked.
  DynamicString error;
  CStrList warnings;
  m_oEar.setup(error, warnings);
  // The sound is at the listener's own centre, so range cannot be the cause: bApproved accepts the
  // hero alone.
  CAwareness::vSoundBroadcast("Test", ear, 30.0f, m_poOwner.get());
  EXPECT_FALSE(m_oEar.oGetEntry().bActive);
  CAwareness::vSoundBroadcast("Test", ear, 30.0f, m_poHero.get());
  CAwareness::vSoundBroadcast("Test", ear + CVector(1, 0, 0), 30.0f, nullptr);
  EXPECT_TRUE(m_oEar.bTracking(m_poHero.get()));
}

TEST_F(AwarenessTest, TheFiftyFirstListenerIsDeaf) {
  const int before = CAwareness::nGetAwarenessInstances();
  std::vector<std::unique_ptr<CAwareness>> ears;
  std::string text;
  // The loop includes the limit, so it makes one listener more than fits. With the fixture's own
  // registered and a limit of 50, that is 50 new ones, the last being the fifty-first.
  for (int i = before; i <= CAwareness::AWARENESS_MAX_REGISTERED_INSTANCES; ++i) {
    ears.emplace_back(new CAwareness);
    text += said([&] {
      ears.back()->init(m_poOwner.get(), c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
    });
  }
  EXPECT_EQ(CAwareness::nGetAwarenessInstances(), CAwareness::AWARENESS_MAX_REGISTERED_INSTANCES);
  EXPECT_NE(text.find("CAwareness::CAwareness: AWARENESS_MAX_REGISTERED_INSTANCES exceeded\n"), std::string::npos);
  // These listeners share one owner and are all at distance 0, so the deafness of the last is due
  // to the registry alone.
  CAwareness::vSoundBroadcast("Test", m_poOwner->getBoundsCenter(), 10.0f, nullptr);
  EXPECT_TRUE(ears[ears.size() - 2]->oGetEntry().bActive) << "the fiftieth hears";
  EXPECT_FALSE(ears.back()->oGetEntry().bActive) << "the fifty-first is deaf";
  const std::string oob = said([&] { EXPECT_EQ(CAwareness::poGetAwareness(50), nullptr); });
  EXPECT_NE(oob.find("CAwareness::poGetAwareness: nAwareness 50 OOB (0-49)\n"), std::string::npos);
  // The listener that got no place is destroyed here too, and it must not lower the count.
  ears.clear();
  EXPECT_EQ(CAwareness::nGetAwarenessInstances(), before);
}

TEST_F(AwarenessTest, ThePagesAreRegisteredAndTheTweakFileIsKeptInRange) {
  CAwareness::vSetupTweaks();
  CGlobalVariable* distance = gGVars->findMember("Awareness_POW", "SightDistancePassive");
  ASSERT_NE(distance, nullptr);
  // The registered variable points straight into the tweak table, where index 0 is Passive and 1
  // is Alert, so loading a file changes the live values. That is why the page is saved below and
  // written back.
  EXPECT_EQ(distance->poVariable, &CAwareness::sGVar_aoTweaks[c_eAwarenessTweakPage_POW].afSightDistance[0]);
  EXPECT_NE(gGVars->findMember("Awareness_AI", "SoundRadiusPhysicsObjectHit"), nullptr);
  EXPECT_NE(gGVars->findMember("Awareness_Debug", "DebugTextLineSpacing"), nullptr);
  const CAwareness::STweaks saved = CAwareness::sGVar_aoTweaks[c_eAwarenessTweakPage_POW];
  const char text[] = "[Awareness_POW]\nSightDistancePassive = 9999\nHearingRadiusAlert = -4\n";
  CInStreamMemory stream(text, static_cast<int>(sizeof text - 1));
  said([&] { gGVars->loadIni(stream); });
  EXPECT_EQ(CAwareness::sGVar_aoTweaks[c_eAwarenessTweakPage_POW].afSightDistance[0], 500.0f);
  EXPECT_EQ(CAwareness::sGVar_aoTweaks[c_eAwarenessTweakPage_POW].afHearingRadius[1], 0.0f);
  CAwareness::sGVar_aoTweaks[c_eAwarenessTweakPage_POW] = saved;
  // Removal goes by address range. The sound radii are separate statics outside this table, so
  // each is removed by its own address; otherwise the registry would keep them for later tests.
  gGVars->removeByOwner(CAwareness::sGVar_aoTweaks, sizeof CAwareness::sGVar_aoTweaks);
  gGVars->removeByOwner(&CAwareness::sGVar_oDebug, sizeof CAwareness::sGVar_oDebug);
  for (float* radius : {&CAwarenessDefs::sGVar_fSoundRadiusExplosion, &CAwarenessDefs::sGVar_fSoundRadiusMeleeHit,
                        &CAwarenessDefs::sGVar_fSoundRadiusPhysicsObjectDie,
                        &CAwarenessDefs::sGVar_fSoundRadiusPhysicsObjectHit, &CAwarenessDefs::sGVar_fSoundRadiusShotHit,
                        &CAwarenessDefs::sGVar_fSoundRadiusShotSpawn})
    gGVars->removeByOwner(radius, sizeof(float));
  EXPECT_EQ(gGVars->findMember("Awareness_AI", "AlertTime"), nullptr);
}

}  // namespace
