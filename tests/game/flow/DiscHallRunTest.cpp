// The disc hall played as its check plays it, the boss watched frame by frame once the
// counter has ended her: beaten, she must stay down where its last blow dropped her. Dead,
// she loops an idle of her dead state to the run's end, and the standing idle would lift her
// back to her feet a moment after she hit the floor.
#include "framework/GameBase.h"
#include "game/enemies/SyrelleSkorva.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The check's whole run: the counter is won some fifteen seconds before its end.
const int kDiscHallFrames = 4500;
// The frames after her death in which she may still be coming down from the last blow.
const int kDiscHallSettleFrames = 30;
// Her head over her feet: standing, near five feet (4.7 in her idle); down on her back,
// under half that (1.7 as the counter's last blow leaves her).
const float kDiscHallLyingHeadHeight = 2.5f;

struct SBeatenBossWatch {
  int nFrame = 0;
  int nDiedAt = 0;  // 0 while she lives
  int nWatched = 0;  // frames seen after she settled
  float fHighestHead = -1.0e9f;
};
SBeatenBossWatch* s_poBossWatch = nullptr;

void watchBeatenBoss() {
  SBeatenBossWatch& watch = *s_poBossWatch;
  ++watch.nFrame;
  CSyrelleSkorva* boss = dynamic_cast<CSyrelleSkorva*>(findActorByName("Syrelle"));
  if (boss == nullptr) return;
  if (watch.nDiedAt == 0) {
    if (boss->bAlive()) return;
    watch.nDiedAt = watch.nFrame;
  }
  if (watch.nFrame < watch.nDiedAt + kDiscHallSettleFrames) return;
  const float fHead = boss->m_modelInstance.vecBone_GetPos("d_head").y - boss->getWorldPosition().y;
  watch.fHighestHead = std::max(watch.fHighestHead, fHead);
  ++watch.nWatched;
}

class DiscHallRunTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    s_poBossWatch = &m_oWatch;
  }
  void TearDown() override {
    s_poBossWatch = nullptr;
    CGameRunTest::TearDown();
  }
  SBeatenBossWatch m_oWatch;
};

TEST_F(DiscHallRunTest, TheBeatenBossLiesWhereTheCounterDroppedHerToTheRunsEnd) {
  CMini3D::toggleCallback = watchBeatenBoss;
  const std::string output = runLevelAsItsCheck("Level8.lvl", "disc_hall.pad", kDiscHallFrames);

  ASSERT_NE(m_oWatch.nDiedAt, 0) << "the counter never ended her\n" << output;
  ASSERT_GT(m_oWatch.nWatched, 600) << "she died at frame " << m_oWatch.nDiedAt << ", too late to watch her";
  EXPECT_LT(m_oWatch.fHighestHead, kDiscHallLyingHeadHeight)
      << "dead since frame " << m_oWatch.nDiedAt << ", her head rose this high over her feet";
}

}  // namespace
