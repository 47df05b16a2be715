// The boss levels played as their checks play them, the boss watched frame by frame once the
// hero has beaten him: he must stay down where the last blow left him. Dead, a boss loops an
// idle of his dead state to the run's end, and the idle he fought in would stand him back up
// (or keep him on his feet) a moment after the blow.
#include "framework/GameBase.h"
#include "game/ai/AICharacter.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

struct SBeatenBossLevel {
  const char* szName;
  const char* szLevel;
  const char* szPad;
  int nFrames;  // the check's whole run
  const char* szBoss;
};

void PrintTo(const SBeatenBossLevel& level, std::ostream* os) { *os << level.szLevel << " (" << level.szBoss << ")"; }

// His head over his feet: standing, each boss's is near five feet or more (the disc boss 4.7,
// the laser boss 5.5, and 4.95 bent over exhausted); down on the floor, under two (the disc
// boss 1.7 as the counter's last blow leaves her, the laser boss 0.9).
const float kDownHeadHeight = 2.5f;
// The frames after his death in which he may still be going down.
const int kSettleFrames = 30;
// Fewer frames than this watched after he settled and the run ended too soon to tell.
const int kLeastWatchedFrames = 60;

struct SBeatenBossWatch {
  const char* szBoss = nullptr;
  int nFrame = 0;
  int nDiedAt = 0;  // 0 while he lives
  int nWatched = 0;  // frames seen after he settled
  float fHighestHead = -1.0e9f;
};
SBeatenBossWatch* s_poBossWatch = nullptr;

void watchBeatenBoss() {
  SBeatenBossWatch& watch = *s_poBossWatch;
  ++watch.nFrame;
  CAICharacter* boss = dynamic_cast<CAICharacter*>(findActorByName(watch.szBoss));
  if (boss == nullptr) return;
  if (watch.nDiedAt == 0) {
    if (boss->bAlive()) return;
    watch.nDiedAt = watch.nFrame;
  }
  if (watch.nFrame < watch.nDiedAt + kSettleFrames) return;
  const float fHead = boss->m_modelInstance.vecBone_GetPos("d_head").y - boss->getWorldPosition().y;
  watch.fHighestHead = std::max(watch.fHighestHead, fHead);
  ++watch.nWatched;
}

class BeatenBossRunTest : public CGameRunTest, public ::testing::WithParamInterface<SBeatenBossLevel> {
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

TEST_P(BeatenBossRunTest, TheBeatenBossStaysDownToTheRunsEnd) {
  const SBeatenBossLevel& level = GetParam();
  m_oWatch.szBoss = level.szBoss;
  CMini3D::toggleCallback = watchBeatenBoss;
  const std::string output = runLevelAsItsCheck(level.szLevel, level.szPad, level.nFrames);

  ASSERT_NE(m_oWatch.nDiedAt, 0) << level.szBoss << " was never beaten\n" << output;
  ASSERT_GE(m_oWatch.nWatched, kLeastWatchedFrames)
      << level.szBoss << " died at frame " << m_oWatch.nDiedAt << ", too late to watch";
  EXPECT_LT(m_oWatch.fHighestHead, kDownHeadHeight)
      << level.szBoss << " dead since frame " << m_oWatch.nDiedAt << ", the head rose this high over the feet";
}

// The submarine pens' jet-boot boss is not here: the blow that kills him leaves him in his
// exhaustion, from which he gets up when it cools down, and no event of his tells the level's
// script of his death.
const SBeatenBossLevel kBeatenBossLevels[] = {
    // The counter is won some thirty seconds before the run's end.
    {"DiscHall", "Level8.lvl", "disc_hall.pad", 4500, "Syrelle"},
    // The last blow lands two seconds before the run's end, and the Victory cinematic starts on it.
    {"LaserWorks", "Level9.lvl", "laser_works.pad", 2298, "Drevlin"},
};

INSTANTIATE_TEST_SUITE_P(BossLevels, BeatenBossRunTest, ::testing::ValuesIn(kBeatenBossLevels),
                         [](const ::testing::TestParamInfo<SBeatenBossLevel>& info) {
                           return std::string(info.param.szName);
                         });

}  // namespace
