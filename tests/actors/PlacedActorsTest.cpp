// The small placed actors: the character base's defaults, barriers and way points,
// effect emitters, light bulbs and colour-curve volumes.
#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "effects/Lumivex.h"
#include "game/flow/Game.h"
#include "io/MemoryStream.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "render/DynamicLightQueue.h"
#include "render/ParticleFx.h"
#include "tests/actors/WorldActorFixture.h"
#include "tools/ColorCurvesWriter.h"
#include "tools/EffectWriter.h"

#include <memory>

namespace {

using CPlacedActorsTest = CWorldActorFixture;

TEST_F(CPlacedActorsTest, TheCharacterBaseAnswersItsDefaults) {
  CCharacter* character = place<CCharacter>("Someone", CVector(0, 0, 0));
  // The qualified call skips any override in CCharacter, so the base class's own default is what
  // gets tested.
  EXPECT_EQ(character->CCharacterBase::getCapsuleHeight(), 0.0f);
  EXPECT_EQ(character->CCharacterBase::getCapsuleRadius(), 0.0f);
  EXPECT_FALSE(character->isSoftBodyActive()) << "no soft-body simulation";
  EXPECT_EQ(character->m_poView, nullptr);
  EXPECT_EQ(character->m_fLastFloat, 0.25f);
  EXPECT_TRUE(character->isOfType("CCharacterBase"));
  DynamicString error;
  // An abstract class can be known by name and still has no instance to give, so creating it
  // returns null.
  EXPECT_EQ(gActorClassRegistry->createByClassName("CCharacterBase", error), nullptr) << "abstract";
}

// ---- Barriers and way points -------------------------------------------------------------

class CBarrierTest : public CWorldActorFixture {
 protected:
  // The sweep objects and physics must be running before a barrier is set up, because its setup
  // builds a geom.
  void SetUp() override {
    CWorldActorFixture::SetUp();
    gSweepObjects->init();
    gPhysics->init();
    // TearDown does not release the scratch memory, so a later test finds it in place and must not
    // start it again.
    if (!gScratchMemory) initScratchMemory();
  }
  void TearDown() override {
    CWorldActorFixture::TearDown();  // the barriers' geoms go with the level
    gPhysics->kill();
  }
  // A ray straight through the barrier's middle, of the purpose, asked by the actor.
  static bool blocks(CBarrier* barrier, int purpose, CActor* asker) {
    CCollisionInfo query;
    query.setupRay(CVector(-10, 1, 0), CVector(10, 1, 0));
    query.m_nPurpose = purpose;
    query.m_poSourceActor = asker;
    return barrier->collideWithMe(query);
  }
};

TEST_F(CBarrierTest, SetupShapesTheBoxAndBuildsTheGeom) {
  CBarrier* barrier = place<CBarrier>("Wall", CVector(0, 0, 0));
  // Size is width, height and depth. The box is centred in x and z but stands on its origin in y,
  // with 0.1 added below and above: 4 gives -2 to 2, and 3 gives -0.1 to 3.1.
  barrier->m_vecSize = CVector(4, 3, 2);
  setUp(barrier);
  const CBoundingBox3D& box = barrier->getBoundingBox();
  EXPECT_FLOAT_EQ(box.min.x, -2.0f);
  EXPECT_FLOAT_EQ(box.min.y, -0.1f);
  EXPECT_FLOAT_EQ(box.min.z, -1.0f);
  EXPECT_FLOAT_EQ(box.max.x, 2.0f);
  EXPECT_FLOAT_EQ(box.max.y, 3.1f);
  EXPECT_FLOAT_EQ(box.max.z, 1.0f);
  ASSERT_NE(barrier->m_poGeom, nullptr);
  EXPECT_TRUE(barrier->getActorFlags() & CActorBase::kFlagCollides);
  // A barrier only takes part in collision, so setup must leave it neither listed for rendering
  // nor processed.
  EXPECT_FALSE(barrier->getActorFlags() & (CActorBase::kFlagListedForRendering | CActorBase::kFlagMayProcess));
}

// The checks build on each other: every setting stays in force until a later line changes it, so
// their order matters.
TEST_F(CBarrierTest, WhoPassesDependsOnTheQueryPurposeAndTheAsker) {
  CActor* hero = place<CActor>("Hero", CVector(-10, 0, 0));
  game().setHero(hero, 0);
  CActor* guard = place<CActor>("Guard", CVector(-10, 0, 0));
  CBarrier* barrier = place<CBarrier>("Wall", CVector(0, 0, 0));
  setUp(barrier);
  struct SCase {
    int purpose;
    bool blocksGuard;
  };
  // 0 general, 1 sight, 2 weapon, 4 camera (pushCamera 0), 5 shot, 7 box, 8 floor, 12 further.
  const SCase cases[] = {{0, true}, {1, false}, {2, true}, {4, false}, {5, true}, {7, false}, {8, true}, {12, true}};
  for (const SCase& c : cases) EXPECT_EQ(blocks(barrier, c.purpose, guard), c.blocksGuard) << c.purpose;
  EXPECT_TRUE(blocks(barrier, 0, nullptr)) << "a query without an actor is blocked";
  // Purpose 4 passed in the table above, so this setting alone makes the barrier stop the camera.
  barrier->m_nPushCamera = 1;
  EXPECT_TRUE(blocks(barrier, 4, guard)) << "the camera is pushed";

  EXPECT_TRUE(blocks(barrier, 0, hero));
  barrier->m_bIgnoreHeroes = true;
  EXPECT_FALSE(blocks(barrier, 0, hero));
  EXPECT_TRUE(blocks(barrier, 0, guard));
  // The pattern matches "Hero" in spite of the small h, so case does not count. Only actors whose
  // name matches are blocked; the guard now goes through.
  barrier->m_szFilterBaseName = "h*";
  EXPECT_FALSE(blocks(barrier, 0, guard)) << "a name that does not match passes";
  // Ignoring heroes would let the hero pass whatever its name, so it is switched off before the
  // filter is tested on him.
  barrier->m_bIgnoreHeroes = false;
  EXPECT_TRUE(blocks(barrier, 0, hero)) << "a matching name is blocked";
  // With the filter emptied, the guard would be blocked again as before. It passes now only
  // because its class is on the ignore list.
  barrier->m_szFilterBaseName = "";
  barrier->m_szIgnoredClasses = "CActor";
  EXPECT_FALSE(blocks(barrier, 2, guard));
  EXPECT_TRUE(barrier->letsPass(guard));
  // No actor means no reason to pass, in line with the query without an asker above.
  EXPECT_FALSE(barrier->letsPass(nullptr));
}

TEST_F(CBarrierTest, ADisabledBarrierLoadsBackDisabled) {
  CBarrier* barrier = place<CBarrier>("Wall", CVector(0, 0, 0));
  setUp(barrier);
  game().enableActor(barrier, false);
  // The record is a single byte. It starts at 7 so that a saveState that writes nothing would not
  // look like a stored 0 or 1.
  uint8_t saved = 7;
  COutStreamMemory out(&saved, 1);
  barrier->saveState(out);
  // Enabled again before loading, so that the disabled state checked below must come from the
  // record.
  game().enableActor(barrier, true);
  CInStreamMemory in(&saved, 1);
  DynamicString error;
  ASSERT_TRUE(barrier->loadState(in, error));
  EXPECT_TRUE(barrier->isDisabled());
}

TEST_F(CPlacedActorsTest, AWayPointIsASmallInertMarker) {
  CWayPoint* point = place<CWayPoint>("Jump", CVector(0, 0, 0));
  // The flags are raised first, so the check shows that setup clears them and not merely that they
  // were never set.
  point->setActorFlags(point->getActorFlags() | 0x2 | CActorBase::kFlagCollides);
  setUp(point);
  EXPECT_EQ(point->getActorFlags() & (0x2u | CActorBase::kFlagCollides | CActorBase::kFlagMayProcess), 0u);
  EXPECT_FLOAT_EQ(point->getBoundingBox().min.y, 0.0f);
  EXPECT_FLOAT_EQ(point->getBoundingBox().max.y, 1.0f);
  EXPECT_FLOAT_EQ(point->getBoundingBox().max.x, 0.5f);
}

// ---- Effect emitters ---------------------------------------------------------------------

class CEmitterTest : public CWorldActorFixture {
 protected:
  // Both files hold the same default effect, and burst is the one the emitters here ask for. The
  // rendering flag and the light queue are global and outlive a test, so they are reset for each
  // one.
  void SetUp() override {
    CWorldActorFixture::SetUp();
    SLxbEffect effect;
    m_disc.write("fx/placeholder.lxb", writeEffectFile(effect));
    m_disc.write("fx/burst.lxb", writeEffectFile(effect));
    gLumivex.init();
    gGame.m_bRenderingDisplayList = false;
    gDynamicLightQueue->clear();
  }
  void TearDown() override {
    CWorldActorFixture::TearDown();  // the emitters kill their effects first
    gLumivex.kill();
    gDynamicLightQueue->clear();
  }
  // Fills in the properties before setUp, as a level would. The effect is given by its bare name,
  // which stands for fx/burst.lxb on the disc.
  CEmitter* makeEmitter(int type, float maxEmit = 0.0f) {
    CEmitter* emitter = place<CEmitter>("Sparks", CVector(0, 0, 0));
    emitter->m_szFxName = "burst";
    emitter->m_nType = type;
    emitter->m_fMaxEmitTime = maxEmit;
    setUp(emitter);
    return emitter;
  }
};

TEST_F(CEmitterTest, AOneShotStartsItsEffectOnceAndKillLeavesItRunning) {
  CEmitter* emitter = makeEmitter(CEmitter::eTypeOneShot);
  emitter->process(1.0f / 30.0f);
  const int handle = emitter->m_nFxHandle;
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(gFx.isEffectActive(handle));
  // Further frames must not start the effect again: the handle stays the same and the count of
  // shown acts stays at one.
  for (int i = 0; i < 5; ++i) emitter->process(1.0f / 30.0f);
  EXPECT_EQ(emitter->m_nFxHandle, handle) << "not started again";
  EXPECT_EQ(emitter->nGetActs(eActShowed), 1) << "one effect started";
  emitter->activate(false);
  // Switching off makes the emitter forget its handle, but a one-shot effect is not stopped with
  // it. That is why the handle was kept in a local variable.
  EXPECT_EQ(emitter->m_nFxHandle, 0);
  EXPECT_TRUE(gFx.isEffectActive(handle)) << "the one-shot effect finishes on its own";
}

// With no emit times set, each phase is over by the next frame, so the emitter changes state on
// every call. It begins with a pause, so six frames hold three bursts.
TEST_F(CEmitterTest, ACyclingEmitterWithoutTimesBurstsEverySecondFrame) {
  CEmitter* emitter = makeEmitter(CEmitter::eTypeCycling);
  std::vector<bool> emitting;
  for (int i = 0; i < 6; ++i) {
    emitter->process(1.0f / 30.0f);
    emitting.push_back(emitter->m_nFxHandle != 0);
  }
  EXPECT_EQ(emitting, (std::vector<bool>{false, true, false, true, false, true}));
  EXPECT_EQ(emitter->nGetActs(eActShowed), 3) << "a start for each burst";
}

TEST_F(CEmitterTest, KillStopsAContinuousEffectAtOnceAndReleaseLetsItGo) {
  CEmitter* emitter = makeEmitter(CEmitter::eTypeContinuous);
  emitter->process(1.0f / 30.0f);
  int handle = emitter->m_nFxHandle;
  ASSERT_NE(handle, 0);
  emitter->activate(false);
  // Unlike a one-shot, a continuous effect would never end by itself, so switching off has to stop
  // it within the same call.
  EXPECT_FALSE(gFx.isEffectActive(handle));
  for (int i = 0; i < 3; ++i) emitter->process(1.0f / 30.0f);
  EXPECT_EQ(emitter->m_nFxHandle, 0) << "the master switch is off";
  emitter->activate(true);
  // activate(true) starts the effect at once; no process call is needed in between.
  handle = emitter->m_nFxHandle;
  ASSERT_NE(handle, 0);
  emitter->releaseEffects();
  EXPECT_EQ(emitter->m_nFxHandle, 0);
  // Releasing also turns the emitter off, so a later process call does not simply start the effect
  // again.
  EXPECT_EQ(emitter->m_nActive, 0);
}

TEST_F(CEmitterTest, AnEmitterSwitchedOffInTheLevelWaitsForStart) {
  CEmitter* emitter = place<CEmitter>("Idle", CVector(0, 0, 0));
  emitter->m_szFxName = "burst";
  emitter->m_nActive = 0;
  // The glow is asked for as well, so the empty light queue below shows that it waits together
  // with the effect.
  emitter->m_nAddGlow = 1;
  emitter->m_fGlowRadius = 5.0f;
  setUp(emitter);
  for (int i = 0; i < 3; ++i) emitter->process(1.0f / 30.0f);
  EXPECT_EQ(emitter->m_nFxHandle, 0);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 0);
  EXPECT_FALSE(emitter->bHasActed()) << "nothing shown while it waits";
  emitter->activate(true);
  emitter->process(1.0f / 30.0f);
  EXPECT_NE(emitter->m_nFxHandle, 0);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 1) << "the glow";
}

TEST(EmitterFlicker, ChannelsAreClampedToTheStartAndEndColours) {
  struct SCase {
    uint32_t current, start, end, expected;
  };
  // With a last argument of 0 the current colour is only clamped. Red 0x50 lies below the start
  // 0x80 and becomes 0x80. Red 0x90 is not below it, so the end 0x40 caps it. Blue 0x15 lies
  // between both and stays. Alpha always comes out as 0xFF.
  const SCase cases[] = {
      {0x00500000u, 0x00800000u, 0x00400000u, 0xFF800000u},  // below the start takes the start
      {0x00900000u, 0x00800000u, 0x00400000u, 0xFF400000u},  // otherwise at most the end
      {0x00003000u, 0x00001000u, 0x00002000u, 0xFF002000u},
      {0x00000015u, 0x00000010u, 0x00000020u, 0xFF000015u},
  };
  for (const SCase& c : cases) EXPECT_EQ(CEmitter::flickerColor(c.current, c.start, c.end, 0), c.expected);
  // Runs many times because the flicker varies from call to call. Whatever it adds, each channel
  // must stay between 0x70 and 0x90.
  for (int i = 0; i < 50; ++i) {
    const uint32_t colour = CEmitter::flickerColor(0x00808080u, 0x00707070u, 0x00909090u, 40);
    for (int shift : {0, 8, 16}) {
      const int channel = static_cast<int>((colour >> shift) & 0xFF);
      EXPECT_GE(channel, 0x70);
      EXPECT_LE(channel, 0x90);
    }
  }
}

// ---- Light bulbs -------------------------------------------------------------------------

class CLiteBulbTest : public CWorldActorFixture {
 protected:
  // The queue is global and collects lights until it is cleared, so the counts checked below are
  // right only if it starts empty.
  void SetUp() override {
    CWorldActorFixture::SetUp();
    gDynamicLightQueue->clear();
  }
  void TearDown() override {
    gDynamicLightQueue->clear();
    CWorldActorFixture::TearDown();
  }
  // Leaves setUp to the caller, so a test can still change properties that setup reads.
  CLiteBulb* makeBulb() {
    CLiteBulb* bulb = place<CLiteBulb>("Lamp", CVector(0, 5, 0));
    bulb->m_oLightInfo.m_nLightActorFlag = 1;
    return bulb;
  }
};

TEST_F(CLiteBulbTest, TheGoboRunsThroughItsFramesAndWraps) {
  CLiteBulb* bulb = makeBulb();
  bulb->m_nGoboCount = 3;
  setUp(bulb);
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    // The gobo time is counted in frames, and 0.1 seconds moves it on by one. The small addition
    // keeps a sum such as 1.9999 from being cut down to frame 1. After the third step it wraps
    // from 3 to 0.
    frames.push_back(static_cast<int>(bulb->m_fGoboTime + 0.001f));
    bulb->process(0.1f);
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0}));
  // The fourth step has moved the time from 0 to 1, so the texture now points at the second frame
  // record.
  EXPECT_EQ(bulb->m_oLightInfo.m_poGoboTexture, &bulb->m_aoGoboFrames[1]) << "the frame of the gobo time";

  CLiteBulb* single = makeBulb();
  setUp(single);
  single->process(0.75f);
  EXPECT_EQ(single->m_fGoboTime, 0.0f) << "one frame never animates";
}

TEST_F(CLiteBulbTest, AGoboCountFromTheLevelStaysWithinTheFrameRecords) {
  CLiteBulb* bulb = makeBulb();
  // One value above the limit and one below zero. The count is used to step through a fixed array
  // of frame records, so the level's text must not take it outside that array.
  for (const char* text : {"40", "-3"}) {
    CInStreamMemory value(text, static_cast<int>(std::strlen(text)));
    DynamicString error;
    ASSERT_TRUE(bulb->readPropertyText("goboCount", value, error));
    EXPECT_GE(bulb->m_nGoboCount, 0);
    EXPECT_LE(bulb->m_nGoboCount, CLiteBulb::kMaxGoboFrames);
  }
}

TEST_F(CLiteBulbTest, ALitBulbIsQueuedAndAnOffOneIsNot) {
  CLiteBulb* bulb = makeBulb();
  setUp(bulb);
  bulb->process(0.1f);
  ASSERT_EQ(gDynamicLightQueue->getCount(), 1);
  EXPECT_EQ(gDynamicLightQueue->getLight(0)->m_nColor, 0x00808080u);
  // Processing a bulb only adds to the queue, so it has to be emptied for the next count to mean
  // anything.
  gDynamicLightQueue->clear();
  bulb->activate(false);
  bulb->process(0.1f);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 0);
  bulb->activate(true);
  // A bulb tied to the lightning stays dark without a flash even though it is active, so being
  // active is not enough to be queued.
  bulb->m_bConnectToLightning = true;
  bulb->process(0.1f);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 0) << "dark between flashes";
  EXPECT_FALSE(bulb->m_bIsOn);
  EXPECT_EQ(bulb->nGetActs(eActShowed), 1) << "only the frame it was lit";
}

TEST_F(CLiteBulbTest, FlickerBlendsOrDarkens) {
  // Each channel is blended by itself, alpha included, and the fraction is dropped: half of 0xFF
  // is 127.5, which gives 0x7F.
  EXPECT_EQ(CLiteBulb::lerpARGB(0x00000000u, 0xFF804020u, 0.5f), 0x7F402010u);
  // Blending a colour with itself must give it back exactly, with no rounding loss at any weight.
  EXPECT_EQ(CLiteBulb::lerpARGB(0x10203040u, 0x10203040u, 0.3f), 0x10203040u);
  CLiteBulb* bulb = makeBulb();
  bulb->m_bUseFlicker = true;
  bulb->m_bInterpolateFlicker = true;
  bulb->m_nOnColor = 0x00FF0000u;
  bulb->m_nOffColor = 0x00000080u;
  setUp(bulb);
  // The flicker state is set by hand after setUp, and updateLightInfo is called directly, so no
  // process call can move the timer on.
  bulb->m_bFlickerLit = true;
  bulb->m_fFlickerPhaseLength = 1.0f;
  bulb->m_fFlickerTimer = 0.5f;
  bulb->updateLightInfo();
  // The timer is at 0.5 of a phase of 1.0, so both colours count half: red 0xFF gives 0x7F and
  // blue 0x80 gives 0x40.
  EXPECT_EQ(bulb->m_oLightInfo.m_nColor, 0x007F0040u) << "halfway through an on phase";
  bulb->m_nOffColor = 0;
  bulb->m_bFlickerLit = false;
  bulb->updateLightInfo();
  EXPECT_EQ(bulb->m_oLightInfo.m_nColor, 0u) << "dark in the off phase";
}

TEST_F(CLiteBulbTest, ABulbSwingsWithItsInfluences) {
  CActor* rope = place<CActor>("Rope", CVector(0, 0, 0));
  CLiteBulb* still = makeBulb();
  setUp(still);
  still->process(0.1f);
  EXPECT_FLOAT_EQ(still->getWorldPosition().y, 5.0f) << "no influence, no swing";
  CLiteBulb* bulb = makeBulb();
  // The influence has to be in place before setUp, which counts the influences.
  bulb->m_ahInfluences[0] = CEntityHandle<CActor>(rope);
  bulb->m_fDeltaMultiplier = 2.0f;
  setUp(bulb);
  EXPECT_EQ(bulb->m_nInfluenceCount, 1);
  // Moved only after the bulb's setup, so the bulb sees a displacement of 1 from where the rope
  // was. Times the multiplier of 2, this carries it from x = 0 to x = 2.
  moveTo(rope, CVector(1, 0, 0));
  bulb->process(0.1f);
  EXPECT_FLOAT_EQ(bulb->getWorldPosition().x, 2.0f);
  EXPECT_LT(bulb->getOrientation().bank, 0.0f) << "tilted away from the rope's side";
}

// ---- Colour-curve volumes ----------------------------------------------------------------

class CColorCurveVolumeTest : public CWorldActorFixture {
 protected:
  void SetUp() override {
    CWorldActorFixture::SetUp();
    // Two ordinary slots and one HDR slot, so the valid slots here are 0 and 1 for the first kind
    // and 0 for the second.
    gColorCurvesManager->init(2);
    gColorCurvesHDRManager->init(1);
  }
  void TearDown() override {
    CWorldActorFixture::TearDown();
    gColorCurvesManager->kill();
    gColorCurvesHDRManager->kill();
    // The caches are static and are not emptied by killing the managers. Without this, a later
    // test could get a curve from memory whose file is no longer on its disc.
    CColorCurvesManager::clearCache();
    CColorCurvesHDRManager::clearCache();
  }
};

TEST_F(CColorCurveVolumeTest, VolumesLoadTheirCurveIntoTheirSlotOnce) {
  std::vector<uint8_t> entries(4096);
  // Entry i holds i * 3 cut to a byte, so entry 5 is 15, the value looked up in both slots below.
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i * 3);
  m_disc.write("colorcurves/dusk.ccb", writeColorCurveFile(entries));
  CColorCurve* first = place<CColorCurve>("DuskA", CVector(0, 0, 0));
  first->m_szFileName = "dusk";
  first->m_nSlot = 1;
  // Sets the low flag bits first, so the check shows that setup clears the three it must.
  first->setActorFlags(0xFF);
  setUp(first);
  EXPECT_EQ(first->getActorFlags() & 0xDu, 0u) << "neither drawn, collided with nor processed";
  EXPECT_EQ(gColorCurvesManager->getCCValue(1, 0, 0, 5), 15);
  // With the file gone, the second volume can fill its slot only from the curve already loaded.
  m_disc.remove("colorcurves/dusk.ccb");
  CColorCurve* second = place<CColorCurve>("DuskB", CVector(0, 0, 0));
  second->m_szFileName = "dusk";
  second->m_nSlot = 0;
  setUp(second);
  EXPECT_EQ(gColorCurvesManager->getCCValue(0, 0, 0, 5), 15) << "from the cache";
  CStrList files;
  first->getFilesNeeded(files);
  second->getFilesNeeded(files);
  // Both volumes name the same curve, and the list keeps one entry for it.
  ASSERT_EQ(files.getCount(), 1);
  EXPECT_STREQ(files.get(0), "colorcurves\\dusk");

  CColorCurve* none = place<CColorCurve>("None", CVector(0, 0, 0));
  none->m_szFileName = "nothing";
  // Passes although the file does not exist, because without a slot the name is never looked up.
  setUp(none);  // slot -1: nothing to load
  CColorCurveHDR* missing = place<CColorCurveHDR>("Missing", CVector(0, 0, 0));
  missing->m_szFileName = "nothing";
  missing->m_nSlot = 0;
  DynamicString error;
  CStrList warnings;
  // This one has a valid slot, so the absent file matters: setup returns false and fills the error
  // text. It is called directly so that its result can be read.
  EXPECT_FALSE(missing->setup(error, warnings));
  EXPECT_FALSE(error.isEmpty());
  // A volume that filled its slot showed its curve, once, whether read or cached.
  EXPECT_EQ(first->nGetActs(eActShowed), 1);
  EXPECT_EQ(second->nGetActs(eActShowed), 1);
  EXPECT_FALSE(none->bHasActed());
  EXPECT_FALSE(missing->bHasActed());
}

}  // namespace
