/*
 * Tests the random input generator by polling with no real buttons held and reading what lands in
 * the controller record. The tests turn the generator on through its flags, seed gRandomNumber
 * where the outcome depends on the draws, and steer it by editing rates and intervals in the
 * global controlInfo table. The table and the flags outlive a test, so the fixture saves and
 * restores the one and clears the other.
 */
#include "platform/input/ControllerMonkey.h"

#include "core/math/MathUtil.h"
#include "framework/GlobalVarTable.h"
#include "tests/platform/input/PadFixture.h"

#include <cstring>

namespace {

const int kMonkeyButtons[] = {kButtonA,        kButtonB,         kButtonOne,    kButtonTwo,     kButtonPlus,
                              kButtonMinus,    kButtonC,         kButtonZ,      kButtonDPadLeft, kButtonDPadRight,
                              kButtonDPadUp,   kButtonDPadDown};

class ControllerMonkeyTest : public PadFixture {
 protected:
  void SetUp() override {
    // The copy comes first, so that it holds the table as it stood before the base set-up or
    // init() could change it.
    std::memcpy(m_aoSaved, controlInfo, sizeof m_aoSaved);
    PadFixture::SetUp();
    theControllerMonkey.init();
  }
  void TearDown() override {
    // A generator left active would go on pressing buttons in the polls of later tests.
    theControllerMonkey.m_bActive = theControllerMonkey.m_bDefaultAll = theControllerMonkey.m_bZeroAll = false;
    std::memcpy(controlInfo, m_aoSaved, sizeof m_aoSaved);
    PadFixture::TearDown();
  }

  static SMonkeyControl& control(int button) {
    for (SMonkeyControl& c : controlInfo)
      if (c.nFirst == button) return c;
    // A button that no record names yields the first record instead of an error, so callers must
    // pass one that is in the table.
    return controlInfo[0];
  }

  // A fingerprint of what the monkey pressed over a run from the seed.
  uint64_t runFrom(uint32_t seed, int frames) {
    gRandomNumber = seed;
    theControllerMonkey.m_bActive = true;
    uint64_t hash = 1469598103934665603ull;
    for (int frame = 0; frame < frames; ++frame) {
      poll(0u);
      // Xor followed by multiply makes the hash depend on order, so the same presses in other
      // frames give another fingerprint.
      for (int button : kMonkeyButtons) hash = (hash ^ static_cast<uint64_t>(pad().m_nButtons[button])) * 1099511628211ull;
      // The offset turns the range -1 to 1 into 1 to 3, so that no negative number is cast to
      // unsigned.
      hash = (hash ^ static_cast<uint64_t>(pad().m_nDPadX + 2)) * 1099511628211ull;
    }
    return hash;
  }

 private:
  SMonkeyControl m_aoSaved[kMonkeyControls];
};

TEST_F(ControllerMonkeyTest, ASeededRunIsReproducible) {
  uint64_t first = runFrom(1234, 300);
  // The second run starts from whatever state the first one left, so equal hashes mean that the
  // seed alone decides the presses.
  EXPECT_EQ(runFrom(1234, 300), first);
  EXPECT_NE(runFrom(1235, 300), first);
}

TEST_F(ControllerMonkeyTest, EachButtonIsDownInAbout10Of101FramesAndHomeNever) {
  gRandomNumber = 99;
  theControllerMonkey.m_bActive = true;
  int down[kControllerButtons] = {};
  // 10100 is 100 times 101, which makes the expected count a whole 1000. The tolerance of 150 is
  // five times the spread, so a fair seed hardly ever falls outside it.
  const int frames = 10100;
  for (int frame = 0; frame < frames; ++frame) {
    poll(0u);
    for (int button = 0; button < kControllerButtons; ++button) down[button] += pad().m_nButtons[button];
  }
  // 10 in 101 of 10100 frames is 1000, give or take 30.
  for (int button : kMonkeyButtons) EXPECT_NEAR(down[button], 1000, 150) << button;
  EXPECT_EQ(down[kButtonHome], 0);
  EXPECT_TRUE(theControllerMonkey.m_bActive);
}

TEST_F(ControllerMonkeyTest, OnlyThePlayerHoldingPlusAndMinusSwitchesItOff) {
  control(kButtonPlus).nRate = 100;
  control(kButtonMinus).nRate = 100;
  gRandomNumber = 5;
  theControllerMonkey.m_bActive = true;
  int bothDown = 0;
  for (int frame = 0; frame < 300; ++frame) {
    poll(0u);
    bothDown += pad().m_nButtons[kButtonPlus] && pad().m_nButtons[kButtonMinus];
  }
  // At the ratio of the test above, a rate of 100 leaves a button up in about 1 frame of 101, so
  // both are down in about 294 of 300 frames. The bound makes sure that the generated pair really
  // occurred before the next line claims it was ignored.
  EXPECT_GT(bothDown, 250);
  EXPECT_TRUE(theControllerMonkey.m_bActive);

  // This time the pair comes from the remote's own bits, and one poll is enough to end the run.
  poll(kWPADButtonPlus | kWPADButtonMinus);
  EXPECT_FALSE(theControllerMonkey.m_bActive);
  // From now on the buttons are the remote's.
  poll(kWPADButtonA);
  for (int button : kMonkeyButtons) EXPECT_EQ(pad().m_nButtons[button], button == kButtonA ? 1 : 0) << button;
}

TEST_F(ControllerMonkeyTest, ZeroAllSilencesEveryControlAndDefaultAllRestoresTheRates) {
  theControllerMonkey.m_bActive = true;
  // The flag is a one-shot request: a single poll applies it to the table and clears it.
  theControllerMonkey.m_bZeroAll = true;
  poll(0u);
  EXPECT_FALSE(theControllerMonkey.m_bZeroAll);
  for (const SMonkeyControl& c : controlInfo) {
    EXPECT_EQ(c.nRate, 0) << c.szName;
    EXPECT_EQ(c.fInterval, -0.1f) << c.szName;
  }
  // Set again so that the silence below comes from the zero rates and not from a generator that is
  // switched off.
  theControllerMonkey.m_bActive = true;
  for (int frame = 0; frame < 200; ++frame) {
    poll(0u);
    // ASSERT ends the test at the first press, where EXPECT could report 2400 failures (200 frames
    // of 12 buttons).
    for (int button : kMonkeyButtons) ASSERT_EQ(pad().m_nButtons[button], 0);
  }

  theControllerMonkey.m_bDefaultAll = true;
  poll(0u);
  EXPECT_FALSE(theControllerMonkey.m_bActive);
  EXPECT_FALSE(theControllerMonkey.m_bDefaultAll);
  for (const SMonkeyControl& c : controlInfo) EXPECT_EQ(c.nRate, c.nFirst == kButtonHome ? 0 : 10) << c.szName;
}

TEST_F(ControllerMonkeyTest, TweakVariablesArePublished) {
  CGlobalVariable* active = gGVars->findMember("CControllerMonkey", "00: Active");
  ASSERT_NE(active, nullptr);
  // The entry points at the live member, so an edit through the variable table acts on the
  // generator directly.
  EXPECT_EQ(active->poVariable, &theControllerMonkey.m_bActive);
  EXPECT_NE(gGVars->findMember("CControllerMonkey", "01: Default All"), nullptr);
  EXPECT_NE(gGVars->findMember("CControllerMonkey", "02: Zero All"), nullptr);
  for (SMonkeyControl& c : controlInfo) {
    CGlobalVariable* rate = gGVars->findMember("CControllerMonkey", c.szName);
    ASSERT_NE(rate, nullptr) << c.szName;
    EXPECT_EQ(rate->poVariable, &c.nRate);
    EXPECT_TRUE(rate->isPersistent());
    EXPECT_EQ(rate->fMinimum, 0.0f);
    EXPECT_EQ(rate->fMaximum, 100.0f);
    EXPECT_EQ(rate->fIncrement, 1.0f);
  }
}

TEST_F(ControllerMonkeyTest, DPadAxesFollowThePressedDirections) {
  // With every other rate at 0, just the two directions set below can move the axes.
  for (SMonkeyControl& c : controlInfo) c.nRate = 0;
  control(kButtonDPadLeft).nRate = 100;
  control(kButtonDPadDown).nRate = 100;
  // Even a rate of 100 can miss a draw, so the seed pins a first frame in which both directions go
  // down.
  gRandomNumber = 7;
  theControllerMonkey.m_bActive = true;
  poll(0u);
  EXPECT_EQ(pad().m_nDPadX, -1);
  EXPECT_EQ(pad().m_nDPadY, 1);
  EXPECT_EQ(pad().m_nDPadXLatch, -1);
  EXPECT_EQ(pad().m_nDPadYLatch, 1);
}

TEST_F(ControllerMonkeyTest, StickRecordsMoveTheAxesAtTheirInterval) {
  for (SMonkeyControl& c : controlInfo) c.nRate = 0;
  // The first record is turned into a stick record for this test; TearDown puts the original back.
  SMonkeyControl& stick = controlInfo[0];
  stick.nKind = SMonkeyControl::eKindAxes;
  stick.nFirst = kAxisStickX;
  stick.nSecond = kAxisStickY;
  struct SCase {
    float fInterval;
    int nMinMoves, nMaxMoves;
  };
  // The negative interval is the value that Zero All writes, and it must keep the stick still for
  // the whole run.
  for (const SCase& c : {SCase{0.05f, 12, 20}, SCase{-0.1f, 0, 0}}) {
    stick.fInterval = c.fInterval;
    // Cleared so that time gathered in the first case cannot trigger a move in the second.
    stick.fAccumulator = 0.0f;
    gRandomNumber = 11;
    theControllerMonkey.m_bActive = true;
    int moves = 0;
    for (int frame = 0; frame < 60; ++frame) {
      poll(0u);
      float x = pad().m_fAxes[kAxisStickX], y = pad().m_fAxes[kAxisStickY];
      // With at most 20 moves allowed in 60 frames, the stick has to be back at the centre in the
      // others.
      if (x != 0.0f || y != 0.0f) ++moves;
      EXPECT_LE(std::fabs(x), 1.0f);
      EXPECT_LE(std::fabs(y), 1.0f);
    }
    EXPECT_GE(moves, c.nMinMoves) << c.fInterval;
    EXPECT_LE(moves, c.nMaxMoves) << c.fInterval;
  }
}

}  // namespace
