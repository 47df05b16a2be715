// The focus shards over the sample HUD movie: the hero's maximum shows shards and his usable
// focus fills them; a marked shard flies from its place to its target with the movie's
// report between, and empties when its target is released or the quick throw ends; events
// for shards that do not exist, or before the first load, change nothing.
#include "core/ScratchMemory.h"
#include "game/flow/GameView.h"
#include "game/ui/hud/controls/SerumShardsControl.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

namespace {

// The movie's shard frames.
const double kShardEmptyFrame = 1.0, kShardFullFrame = 2.0, kShardFillingFrame = 3.0, kShardSpawnedFrame = 7.0, kShardEmptyingFrame = 8.0;

// Tests put the hero's focus and, if flights need a stage, the main view in place before start(),
// because the control reads them from its first load on. After that they drive it through
// container events and vUpdate steps and read the shard states straight from the control.
// m_poShards is borrowed from the container and is valid just as long as the container lives.
class CSerumShardsControlTest : public CHudControlTest {
 protected:
  void SetUp() override {
    CHudControlTest::SetUp();
    m_poHero->m_nFocusMax = 4;
    m_poHero->m_nFocusUsable = 2;
  }
  // The container goes first, while the view and the hero its control refers to still exist. The
  // main view pointer is cleared before the view is deleted, so it never dangles. m_poView also
  // tells whether makeMainView() ran, and so whether there is scratch memory to release.
  void TearDown() override {
    m_poContainer.reset();
    if (m_poView) {
      CGameView::setMainView(nullptr);
      m_poView.reset();
      killScratchMemory();
    }
    CHudControlTest::TearDown();
  }
  // The main view through which flights find their targets on the stage.
  void makeMainView() {
    initScratchMemory();
    m_poView.reset(new CGameView);
    CGameView::setMainView(m_poView.get());
  }
  void start() {
    m_poContainer.reset(new CHudControlContainer({[] { return new SerumShardsControl(true); }}));
    m_poContainer->vOnGameLoopStart();
    m_poShards = m_poContainer->control<SerumShardsControl>(0);
  }
  // The event carries no values, so the hero's fields have to be written before it is sent.
  void focus(int maximum, int usable) {
    m_poHero->m_nFocusMax = maximum;
    m_poHero->m_nFocusUsable = usable;
    m_poContainer->send(eFlashEvent_FocusChanged);
  }
  // No shard is named here: the control takes the shard whose index is the hero's usable focus, so
  // a test sets m_nFocusUsable before it marks.
  void mark(int targetSlot, CActor* target) {
    FlashEvent event(eFlashEvent_ShieldTargetAdded);
    event.nValue1 = targetSlot;
    event.pObject1 = target;
    m_poContainer->vHandleEvent(event);
  }
  SSerumShard& shard(int i) { return m_poShards->m_aoShards[i]; }
  // Steps the HUD until the shard leaves the state, at most a second of frames.
  void runWhile(int i, int state) {
    // Thirty steps of 1/30 s. The loop ends quietly even if the state never changes, so the caller
    // has to check the state it expects next.
    for (int frame = 0; frame < 30 && shard(i).m_eState == state; ++frame) m_poContainer->vUpdate(1.0f / 30.0f);
  }

  std::unique_ptr<CHudControlContainer> m_poContainer;
  SerumShardsControl* m_poShards = nullptr;
  std::unique_ptr<CGameView> m_poView;
};

TEST_F(CSerumShardsControlTest, TheMaximumShowsShardsAndTheUsableFocusFillsThem) {
  start();
  ASSERT_TRUE(shard(6).m_oShard.IsObject());
  for (int i = 0; i < SerumShardsControl::kShardCount; ++i) {
    // SetUp gave a maximum of 4 and a usable focus of 2: shards 0 to 3 are visible, 0 and 1 are
    // full, and the rest stand on the empty frame, the hidden ones included.
    EXPECT_EQ(hudVisible(shard(i).m_oShard), i < 4) << i;
    EXPECT_EQ(hudFrame(shard(i).m_oShard), i < 2 ? kShardFullFrame : kShardEmptyFrame) << i;
  }
  focus(5, 2);
  EXPECT_TRUE(hudVisible(shard(4).m_oShard));
  EXPECT_FALSE(hudVisible(shard(5).m_oShard));
  // Usable focus rises from 2 to 4, so just shards 2 and 3 start to fill.
  focus(5, 4);
  EXPECT_EQ(hudFrame(shard(2).m_oShard), kShardFillingFrame);
  EXPECT_EQ(hudFrame(shard(3).m_oShard), kShardFillingFrame);
  EXPECT_EQ(hudFrame(shard(1).m_oShard), kShardFullFrame) << "full already";
  EXPECT_EQ(m_poShards->m_nFullShards, 4);
  // A second of updates carries the clips past the filling frame; otherwise the last check could
  // not tell a restarted fill from the old one.
  m_poContainer->vUpdate(1.0f);
  focus(5, 3);
  EXPECT_EQ(m_poShards->m_nFullShards, 3) << "a drop is only stored";
  EXPECT_NE(hudFrame(shard(3).m_oShard), kShardFillingFrame);
}

TEST_F(CSerumShardsControlTest, EachShardsHomeIsItsPlaceOnTheStage) {
  start();
  GFxValue holder, container;
  ASSERT_TRUE(m_poContainer->m_poMovieView->GetVariable(&holder, "_level1.serumShards"));
  holder.GetMember("serumShardsContainer", &container);
  // A shard's place is nested in two clips, so the offsets of holder and container are added to
  // its own. The sum is then scaled from the viewport to 640 by 448: in a viewport 1280 wide, a
  // sum of 200 gives a home x of 100.
  const double x0 = hudNumber(holder, "_x") + hudNumber(container, "_x");
  const double y0 = hudNumber(holder, "_y") + hudNumber(container, "_y");
  GViewport viewport;
  m_poContainer->m_poMovieView->GetViewport(&viewport);
  ASSERT_GT(viewport.Width, 0);
  for (int i = 0; i < SerumShardsControl::kShardCount; ++i) {
    const double x = x0 + hudNumber(shard(i).m_oShard, "_x");
    const double y = y0 + hudNumber(shard(i).m_oShard, "_y");
    EXPECT_NEAR(shard(i).m_vecHome.x, x * 640.0 / viewport.Width, 1e-3) << i;
    EXPECT_NEAR(shard(i).m_vecHome.y, y * 448.0 / viewport.Height, 1e-3) << i;
  }
  EXPECT_GT(shard(1).m_vecHome.x, shard(0).m_vecHome.x);
}

TEST_F(CSerumShardsControlTest, AMarkedShardFliesToItsTargetAndEmptiesWhenTheTargetIsReleased) {
  makeMainView();
  m_poHero->m_nFocusUsable = 3;
  start();
  CActor* target = new CActor;
  mark(12, target);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_Marked) << "the shard of the usable focus";
  EXPECT_EQ(shard(3).m_nTargetSlot, 12);
  // One update takes the marked shard on: the flying clip appears at the home position, and the
  // shard in the row goes to its spawned frame.
  m_poContainer->vUpdate(1.0f / 30.0f);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_WaitingForMovie);
  EXPECT_TRUE(hudVisible(shard(3).m_oFlying));
  EXPECT_EQ(hudNumber(shard(3).m_oFlying, "_x"), shard(3).m_vecHome.x);
  EXPECT_EQ(hudFrame(shard(3).m_oShard), kShardSpawnedFrame);
  // The flying clip's "spawn" ends with the movie's report, which the container turns
  // into event 22.
  runWhile(3, eSerumShard_WaitingForMovie);
  EXPECT_EQ(m_poContainer->m_poRecorder->count(eFlashEvent_ShardSpawned), 1);
  // The report alone does not start the flight; the shard passes through the reported state first,
  // hence a second wait.
  runWhile(3, eSerumShard_Reported);
  ASSERT_EQ(shard(3).m_eState, eSerumShard_Flying);
  // Half of the 0.2 s flight, so progress is 0.5 and the position is the midpoint: from x 100 to
  // an aim of 300 it would be 200.
  m_poContainer->vUpdate(0.1f);
  EXPECT_NEAR(shard(3).m_fProgress, 0.5f, 1e-4f);
  const GPoint<float>& home = shard(3).m_vecHome;
  const GPoint<float>& aim = shard(3).m_vecTarget;
  EXPECT_NEAR(shard(3).m_vecPos.x, home.x + 0.5f * (aim.x - home.x), 1e-3f);
  EXPECT_NEAR(shard(3).m_vecPos.y, home.y + 0.5f * (aim.y - home.y), 1e-3f);
  EXPECT_NEAR(hudNumber(shard(3).m_oFlying, "_x"), shard(3).m_vecPos.x, 1e-3);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_Arrived) << "about 0.2 s a flight";
  EXPECT_FALSE(hudVisible(shard(3).m_oFlying));
  // A release names the target slot; one that no shard holds changes nothing.
  FlashEvent release(eFlashEvent_ShieldTargetReleased);
  release.nValue1 = 40;
  m_poContainer->vHandleEvent(release);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_Arrived);
  release.nValue1 = 12;
  m_poContainer->vHandleEvent(release);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_Emptying);
  // The release just sets the emptying state. The next update plays the emptying frame, returns
  // the shard to idle and sets its slot to -1, so a later release of slot 12 no longer matches it.
  m_poContainer->vUpdate(1.0f / 30.0f);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_Idle);
  EXPECT_EQ(hudFrame(shard(3).m_oShard), kShardEmptyingFrame);
  EXPECT_EQ(shard(3).m_nTargetSlot, -1);
  delete target;
}

TEST_F(CSerumShardsControlTest, AFlightWhoseTargetIsDeletedGoesOnToWhereItWasLastSeen) {
  makeMainView();
  m_poHero->m_nFocusUsable = 1;
  start();
  CActor* target = new CActor;
  mark(3, target);
  // The flight is set up by hand, which skips the movie's report and gives a known aim.
  shard(1).m_eState = eSerumShard_Flying;
  shard(1).m_vecTarget = GPoint<float>(300.0f, 200.0f);
  // With the actor gone the aim cannot be refreshed, so the stored point has to carry the flight
  // through its two steps of 0.1 s.
  delete target;
  m_poContainer->vUpdate(0.1f);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(shard(1).m_eState, eSerumShard_Arrived);
  EXPECT_NEAR(shard(1).m_vecPos.x, 300.0f, 1e-3f);
}

TEST_F(CSerumShardsControlTest, TheEndOfTheQuickThrowEmptiesEveryShardThatIsNotIdle) {
  m_poHero->m_nFocusMax = 5;
  start();
  std::unique_ptr<CActor> target(new CActor);
  // Marks shards 1 and 3 with target slots 11 and 13.
  for (int usable : {1, 3}) {
    m_poHero->m_nFocusUsable = usable;
    mark(usable + 10, target.get());
  }
  m_poContainer->vUpdate(1.0f / 30.0f);
  // Puts the two shards in different states, so the event is tested on more than one.
  shard(3).m_eState = eSerumShard_Arrived;
  m_poContainer->send(eFlashEvent_QuickThrowEnd);
  EXPECT_EQ(shard(1).m_eState, eSerumShard_Emptying);
  EXPECT_EQ(shard(3).m_eState, eSerumShard_Emptying);
  EXPECT_EQ(shard(0).m_eState, eSerumShard_Idle);
  m_poContainer->vUpdate(1.0f / 30.0f);
  for (int i : {1, 3}) {
    EXPECT_EQ(shard(i).m_eState, eSerumShard_Idle) << i;
    EXPECT_EQ(hudFrame(shard(i).m_oShard), kShardEmptyingFrame) << i;
    EXPECT_FALSE(hudVisible(shard(i).m_oFlying)) << i;
  }
}

TEST_F(CSerumShardsControlTest, ShardsThatDoNotExistAreNeverTouched) {
  start();
  // The movie reports an index outside the seven; the hero has more usable focus than
  // there are shards.
  for (int index : {-1, 7, 1000}) m_poContainer->send(eFlashEvent_ShardSpawned, index);
  // The seven shards have indices 0 to 6, so a usable focus of 7 would select one past the end.
  m_poHero->m_nFocusUsable = 7;
  mark(1, nullptr);
  for (int i = 0; i < SerumShardsControl::kShardCount; ++i) EXPECT_EQ(shard(i).m_eState, eSerumShard_Idle) << i;
  // The movie's callback with such an index reaches the control the same way.
  GFxValue index(9.0);
  // This goes through the container's translation from callback name to event, with the index as a
  // movie number.
  m_poContainer->vFlashCallback(m_poContainer->m_poMovieView, "serum_shard_spawned", &index, 1);
  for (int i = 0; i < SerumShardsControl::kShardCount; ++i) EXPECT_EQ(shard(i).m_eState, eSerumShard_Idle) << i;
}

TEST_F(CSerumShardsControlTest, EventsBeforeTheFirstLoadAreIgnored) {
  // The control stands alone, without container or movie, so the hero is assigned by hand.
  SerumShardsControl shards(true);
  shards.m_poHero = m_poHero;
  m_poHero->m_nFocusUsable = 0;
  FlashEvent event(eFlashEvent_ShieldTargetAdded);
  shards.vHandleEvent(event);
  EXPECT_EQ(shards.m_aoShards[0].m_eState, eSerumShard_Idle);
  shards.vLoadControl();
  EXPECT_TRUE(shards.m_bLoaded) << "loaded without a movie too";
  EXPECT_EQ(shards.m_poHero, m_poHero) << "the hero stays as it was without a movie";
  // The same event that was ignored before loading now marks shard 0, the index given by a usable
  // focus of 0.
  shards.vHandleEvent(event);
  EXPECT_EQ(shards.m_aoShards[0].m_eState, eSerumShard_Marked);
}

TEST(SerumShardsScaleTest, TheScaleIsTheDistanceOverTheReferenceInPerCent) {
  // The offset (30, 40) has length 50, and 50 over a reference of 50 is 100 per cent. Below, a
  // distance of 25 over 100 gives 25.
  EXPECT_FLOAT_EQ(fCalculateScale(50.0f, GPoint<float>(0, 0), GPoint<float>(30, 40)), 100.0f);
  EXPECT_FLOAT_EQ(fCalculateScale(100.0f, GPoint<float>(10, 10), GPoint<float>(10, 35)), 25.0f);
  // A reference of 0 has to yield 0 instead of a division by zero.
  EXPECT_EQ(fCalculateScale(0.0f, GPoint<float>(0, 0), GPoint<float>(30, 40)), 0.0f) << "no image width";
  EXPECT_EQ(vecViewportToFlash(CVector(64.0f, 48.0f, 2.0f), nullptr).z, 2.0f);
}

}  // namespace
