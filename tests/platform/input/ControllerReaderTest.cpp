/*
 * Drives the emulated remote frame by frame and checks what polling makes of it in the controller
 * records, the rumble record and the idle timers. A frame comes either from poll() with raw button
 * bits or from script() with a line of text, which can also set sticks, acceleration, pointer,
 * device type and connection. The checks then read the record as the last frame left it. Earlier
 * frames matter too, because latches, previous values and motion deltas compare a frame with the
 * one before. The tests at the end start without a remote or without memory.
 */
#include "PadFixture.h"

#include "core/Heap.h"
#include "platform/input/ControlInstance.h"

#include <cfloat>
#include <vector>

namespace {

class ControllerReaderTest : public PadFixture {};

TEST_F(ControllerReaderTest, StartUpFindsRemoteZeroWithItsNunchuk) {
  EXPECT_EQ(pad().m_nKind, kControllerGame);
  EXPECT_EQ(pad().m_nDeviceType, kDeviceRemoteNunchuk);
  EXPECT_EQ(pad().m_nOrientation, kOrientationUpright);
  EXPECT_EQ(pad().m_nPresent, 1);
  // Axes 2 to 4 carry the remote's acceleration, 5 to 7 the nunchuk's, and 11 and 12 a second copy
  // of the stick.
  for (int axis : {2, 3, 4, 5, 6, 7, 11, 12, 13, 14}) EXPECT_EQ(pad().m_nAxisValid[axis], 1) << axis;
  // Axes 8 to 10 belong to the pointer and become valid only while it is on screen. Axes 0 and 1
  // receive the stick as well, but are not marked valid.
  for (int axis : {0, 1, 8, 9, 10, 15, 21}) EXPECT_EQ(pad().m_nAxisValid[axis], 0) << axis;
  EXPECT_EQ(gForceFeedback[0].m_nController, 0);
  EXPECT_EQ(gForceFeedback[0].m_nActive, 1);
  EXPECT_TRUE(PADHostDPDEnabled(0));
  for (int slot = 1; slot < kMaxControllers; ++slot) {
    EXPECT_EQ(gController[slot].m_nKind, kControllerNone);
    EXPECT_EQ(gController[slot].m_nOrientation, kOrientationUpright);
    EXPECT_EQ(gController[slot].m_nDeviceType, kDeviceUnknown);
    // FLT_MAX makes an empty slot compare as idle for longer than any slot in use.
    EXPECT_EQ(gController[slot].m_fIdleTimer, FLT_MAX);
  }
  // All four channels are set up, although only channel 0 holds a remote at this point.
  for (int channel = 0; channel < 4; ++channel) {
    float radius = 0, sensitivity = 0;
    ASSERT_TRUE(PADHostAccParam(channel, &radius, &sensitivity));
    EXPECT_EQ(radius, 0.3f);
    EXPECT_EQ(sensitivity, 0.85f);
    ASSERT_TRUE(PADHostPosParam(channel, &radius, &sensitivity));
    EXPECT_EQ(radius, 0.05f);
    EXPECT_EQ(sensitivity, 1.0f);
  }
  // The library's own memory comes out of the controller layer's block.
  char* work = static_cast<char*>(PADHostWorkMemory());
  char* block = static_cast<char*>(wpadHeapPtr);
  EXPECT_TRUE(work >= block && work < block + 0x20000);
}

TEST_F(ControllerReaderTest, ShutDownStopsRumbleAndReleasesTheMemory) {
  int before = PADHostMotorCommands(0);
  killControls();
  // A stop command goes out even though this test started no rumble, so shutting down does not
  // depend on the motor's state.
  EXPECT_EQ(PADHostMotorCommands(0), before + 1);
  EXPECT_FALSE(PADHostMotorOn(0));
  EXPECT_EQ(gController[0].m_nKind, kControllerNone);
  EXPECT_EQ(wpadHeapPtr, nullptr);
  initControls();  // for TearDown
}

// Each row presses one physical button for a frame; the listed bank buttons go down and
// latch, nothing else does, and all of them latch released on the frame after.
TEST_F(ControllerReaderTest, ButtonsReachTheirBankEntries) {
  // One physical bit can feed two bank entries: A, B, One and Two each have a second one, and both
  // must follow the same press.
  const struct {
    uint32_t nBit;
    std::vector<int> vecButtons;
  } cases[] = {
      {kWPADButtonA, {kButtonA, kButtonA2}},          {kWPADButtonB, {kButtonB, kButtonB2}},
      {kWPADButtonOne, {kButtonOne, kButtonOne2}},    {kWPADButtonTwo, {kButtonTwo, kButtonTwo2}},
      {kWPADButtonPlus, {kButtonPlus}},               {kWPADButtonMinus, {kButtonMinus}},
      {kWPADButtonHome, {kButtonHome}},               {kWPADButtonZ, {kButtonZ}},
      {kWPADButtonC, {kButtonC}},                     {kWPADButtonLeft, {kButtonDPadLeft}},
      {kWPADButtonRight, {kButtonDPadRight}},         {kWPADButtonUp, {kButtonDPadUp}},
      {kWPADButtonDown, {kButtonDPadDown}},
  };
  for (const auto& c : cases) {
    poll(c.nBit);
    // The whole bank is walked, not just the listed entries, so a bit that leaks into another
    // button fails as well.
    for (int button = 0; button < kControllerButtons; ++button) {
      bool listed = false;
      for (int expected : c.vecButtons) listed = listed || expected == button;
      EXPECT_EQ(pad().m_nButtons[button], listed ? 1 : 0) << "bit " << c.nBit << " button " << button;
      EXPECT_EQ(pad().m_nButtonLatch[button], listed ? 1 : 0) << "bit " << c.nBit << " button " << button;
    }
    poll(0u);
    for (int button : c.vecButtons) {
      EXPECT_EQ(pad().m_nButtons[button], 0);
      EXPECT_EQ(pad().m_nPrevButtons[button], 1);
      EXPECT_EQ(pad().m_nButtonLatch[button], 0);
    }
  }
}

TEST_F(ControllerReaderTest, DPadFollowsHowTheRemoteIsHeld) {
  // A row pairs the physical direction with the one the player means. Held as 2, the remote's Up
  // counts as Left and gives x = -1, while its Right counts as Up and gives y = -1, since y grows
  // downwards.
  const struct {
    int nOrientation;
    uint32_t nBit;
    int nButton;
    int nX, nY;
  } cases[] = {
      {1, kWPADButtonLeft, kButtonDPadLeft, -1, 0}, {1, kWPADButtonDown, kButtonDPadDown, 0, 1},
      {2, kWPADButtonUp, kButtonDPadLeft, -1, 0},   {2, kWPADButtonRight, kButtonDPadUp, 0, -1},
      {2, kWPADButtonLeft, kButtonDPadDown, 0, 1},  {3, kWPADButtonRight, kButtonDPadLeft, -1, 0},
      {3, kWPADButtonUp, kButtonDPadDown, 0, 1},    {4, kWPADButtonDown, kButtonDPadLeft, -1, 0},
      {4, kWPADButtonUp, kButtonDPadRight, 1, 0},   {5, kWPADButtonRight, kButtonDPadRight, 1, 0},
  };
  for (const auto& c : cases) {
    // The orientation is read from the record during the poll, so writing it here takes effect in
    // the next frame.
    pad().m_nOrientation = c.nOrientation;
    poll(c.nBit);
    EXPECT_EQ(pad().m_nButtons[c.nButton], 1) << "orientation " << c.nOrientation << " bit " << c.nBit;
    EXPECT_EQ(pad().m_nDPadX, c.nX);
    EXPECT_EQ(pad().m_nDPadY, c.nY);
    EXPECT_EQ(pad().m_nDPadXLatch, c.nX);
    EXPECT_EQ(pad().m_nDPadYLatch, c.nY);
    // The release gives the next row a fresh change to latch. The last two rows both end in Right,
    // so without this frame the second of them would find x already at 1.
    poll(0u);
    EXPECT_EQ(pad().m_nDPadXLatch, 0);
    EXPECT_EQ(pad().m_nDPadYLatch, 0);
  }
}

TEST_F(ControllerReaderTest, StickAndMotionReachTheAxes) {
  // The second frame supplies the current values; the first one only shows up in the previous axes
  // and in the deltas.
  script("stick=0.5,0.25 acc=0.1,0.2,0.3 nacc=0.4,0.5,0.6\nstick=-1,0 acc=0,0,1 nacc=0,1,0\n");
  const float* axes = pad().m_fAxes;
  EXPECT_EQ(axes[0], -1.0f);
  // The stick's y is stored negated, so 0 becomes -0.0, which compares equal to 0. The 0.25 of the
  // first frame appears as -0.25 in the previous axes below.
  EXPECT_EQ(axes[1], -0.0f);
  EXPECT_EQ(axes[11], -1.0f);
  EXPECT_EQ(axes[12], 0.0f);
  EXPECT_EQ(axes[2], 0.0f);
  EXPECT_EQ(axes[4], 1.0f);
  EXPECT_FLOAT_EQ(axes[15], 0.1f);  // previous minus new
  EXPECT_FLOAT_EQ(axes[17], 0.3f - 1.0f);
  EXPECT_EQ(axes[6], 1.0f);
  // The nunchuk's deltas follow the same rule: 0.4 - 0 on x and 0.5 - 1 = -0.5 on y.
  EXPECT_FLOAT_EQ(axes[18], 0.4f);
  EXPECT_FLOAT_EQ(axes[19], 0.5f - 1.0f);
  EXPECT_GT(axes[13], 0.0f);
  EXPECT_GT(axes[14], 0.0f);
  EXPECT_EQ(pad().m_fPrevAxes[0], 0.5f);
  EXPECT_EQ(pad().m_fPrevAxes[1], -0.25f);
  for (int axis = 21; axis < 25; ++axis) EXPECT_EQ(axes[axis], 0.0f);

  // A remote without its nunchuk: no stick and no nunchuk motion.
  script("remote stick=1,1 nacc=1,1,1 acc=0,1,0\n");
  EXPECT_EQ(pad().m_nDeviceType, kDeviceRemote);
  // The deltas 18 to 20 must be zero too. The nunchuk last read 0,1,0, and losing it must not look
  // like a jolt.
  for (int axis : {0, 1, 5, 6, 7, 11, 12, 13, 18, 19, 20}) EXPECT_EQ(axes[axis], 0.0f) << axis;
  EXPECT_EQ(axes[3], 1.0f);
}

TEST_F(ControllerReaderTest, DeviceTypesAndOrientation) {
  pad().m_nOrientation = kOrientationUpright;
  script("classic\n");
  EXPECT_EQ(pad().m_nDeviceType, kDeviceClassic);
  // A classic controller brings its own orientation, while the one in use before is remembered and
  // comes back with the next remote.
  EXPECT_EQ(pad().m_nOrientation, kOrientationClassic);
  // While the device is still being identified, the last known type stays in place.
  script("identifying\n");
  EXPECT_EQ(pad().m_nDeviceType, kDeviceClassic);
  script("remote\n");
  EXPECT_EQ(pad().m_nDeviceType, kDeviceRemote);
  EXPECT_EQ(pad().m_nOrientation, kOrientationUpright);
  // A value other than upright shows that the saved orientation is restored and not a default.
  pad().m_nOrientation = 3;
  script("classic\nnunchuk\n");
  EXPECT_EQ(pad().m_nDeviceType, kDeviceRemoteNunchuk);
  EXPECT_EQ(pad().m_nOrientation, 3);
}

TEST_F(ControllerReaderTest, PointerOnScreenAndOff) {
  script("pointer=0.5,-0.5 dist=1.5\n");
  EXPECT_EQ(pad().m_nPointerValid, 1);
  for (int axis = 8; axis <= 10; ++axis) EXPECT_EQ(pad().m_nAxisValid[axis], 1);
  EXPECT_EQ(pad().m_fAxes[8], 0.5f);
  EXPECT_EQ(pad().m_fAxes[9], -0.5f);
  EXPECT_EQ(pad().m_fAxes[10], 1.5f);
  float x = -1.0f, y = -1.0f;
  EXPECT_FALSE(pad().getPointerXY(x, y)) << "the pointer is not wanted yet";
  pad().setPointerOn(true);
  ASSERT_TRUE(pad().getPointerXY(x, y));
  // The range -1 to 1 is mapped to pixels: (0.5 + 1) x 320 = 480 across and (-0.5 + 1) x 240 = 120
  // down.
  EXPECT_EQ(x, 480.0f);
  EXPECT_EQ(y, 120.0f);

  script("-\n");
  EXPECT_EQ(pad().m_nPointerValid, 0);
  for (int axis = 8; axis <= 10; ++axis) {
    EXPECT_EQ(pad().m_nAxisValid[axis], 0);
    EXPECT_EQ(pad().m_fAxes[axis], 0.0f);
  }
  // Marker values: finding them again shows that a failed call leaves its outputs untouched.
  x = y = -7.0f;
  EXPECT_FALSE(pad().getPointerXY(x, y));
  EXPECT_EQ(x, -7.0f);
  EXPECT_EQ(y, -7.0f);
}

TEST_F(ControllerReaderTest, ResetChordFreezesButtonsAndCentresTheStick) {
  // Gives the freeze something to hold: One is down and the stick is off centre before the chord
  // begins.
  script("one stick=1,0\n");
  // One is no longer held in these frames, yet its entry stays at 1. A and B are held, but do not
  // reach the bank while all four chord buttons are down.
  script("a b plus minus stick=1,1\na b plus minus stick=1,1\n");
  EXPECT_EQ(pad().m_nButtons[kButtonOne], 1) << "frozen in its state";
  EXPECT_EQ(pad().m_nButtons[kButtonA], 0);
  EXPECT_EQ(pad().m_nPrevButtons[kButtonOne], 1) << "previous copies are still taken";
  EXPECT_EQ(pad().m_fAxes[0], 0.0f);
  EXPECT_EQ(pad().m_fAxes[1], 0.0f);
  EXPECT_EQ(pad().m_nButtonLatch[kButtonA], 0);
  // Letting go of Minus ends the freeze, and the true state arrives in the same frame: A goes down
  // and One is released.
  script("a b plus\n");
  EXPECT_EQ(pad().m_nButtons[kButtonA], 1);
  EXPECT_EQ(pad().m_nButtons[kButtonOne], 0);
}

TEST_F(ControllerReaderTest, MissingOrBadReportsLeaveTheRecordAlone) {
  script("a stick=0.5,0\n");
  // Both frames carry B, so a report that was used by mistake would show up.
  for (const char* frame : {"noreport b\n", "error=-2 b\n"}) {
    script(frame);
    EXPECT_EQ(pad().m_nButtons[kButtonA], 1) << frame;
    EXPECT_EQ(pad().m_nButtons[kButtonB], 0) << frame;
    // A went down in the last good frame, so its previous value is still 0; an ordinary poll would
    // have copied the 1.
    EXPECT_EQ(pad().m_nPrevButtons[kButtonA], 0) << frame << ": no previous values taken";
    EXPECT_EQ(pad().m_fAxes[0], 0.5f) << frame;
  }
}

TEST_F(ControllerReaderTest, ShakesAreAccelerationTimesMagnitude) {
  // The value tested is a component times the length of the whole vector. For 0,-1,0.3 the length
  // is about 1.04, so z gives 0.31 and counts, while y is negative and does not. 0.3 alone gives
  // 0.09 and still counts, so the threshold lies between 0.04 and 0.09.
  const struct {
    const char* szFrame;
    int nX, nY, nZ;
  } cases[] = {
      {"acc=1,0,0\n", 1, 0, 0},
      {"acc=0.2,0,0\n", 0, 0, 0},  // 0.2 x 0.2 = 0.04
      {"acc=0,-1,0.3\n", 0, 0, 1},
      {"acc=0,0.3,0\n", 0, 1, 0},
  };
  for (const auto& c : cases) {
    script(c.szFrame);
    EXPECT_EQ(pad().m_nButtons[kButtonShakeX], c.nX) << c.szFrame;
    EXPECT_EQ(pad().m_nButtons[kButtonShakeY], c.nY) << c.szFrame;
    EXPECT_EQ(pad().m_nButtons[kButtonShakeZ], c.nZ) << c.szFrame;
  }
}

TEST_F(ControllerReaderTest, IdleTimerCountsFramesWithoutInput) {
  gKeyboardIdleTimer = gMouseIdleTimer = 0.0f;  // earlier tests may have left them apart
  setStep(0.25f);
  script("a\n");
  EXPECT_EQ(pad().m_fIdleTimer, 0.0f);
  script("-\n-\nstick=0.04,0\n");
  // Three frames of 0.25 s add up, the one with the stick at 0.04 included.
  EXPECT_EQ(pad().m_fIdleTimer, 0.75f) << "a stick within 0.05 is no input";
  script("stick=0.06,0\n");
  EXPECT_EQ(pad().m_fIdleTimer, 0.0f);
  EXPECT_EQ(gKeyboardIdleTimer, gMouseIdleTimer);
}

TEST_F(ControllerReaderTest, PollingCanBeSwitchedOff) {
  // Taken before either switch is used, so that one comparison further down covers both ways of
  // stopping the reads.
  int reads = PADHostReads();
  disableControlPolling = 1;
  poll(kWPADButtonA);
  EXPECT_EQ(pad().m_nButtons[kButtonA], 0);
  disableControlPolling = 0;
  PADHostSetReady(false);
  pollControls();
  EXPECT_EQ(PADHostReads(), reads);
  PADHostSetReady(true);
  // The A set up while polling was disabled is still waiting in the emulation, and the first real
  // read delivers it.
  pollControls();
  EXPECT_EQ(pad().m_nButtons[kButtonA], 1);
}

TEST_F(ControllerReaderTest, RemoteThatDisappearsAndComesBack) {
  // The mapping and its instance show what a player of the controls sees while the record is
  // emptied and filled again.
  SControlMapping jump{kButtonA2, 0, 0, 0, 0, 1, 0};
  SControlInstance player;
  player.m_nMappings = 1;
  player.m_poMappings = &jump;

  pad().m_nOrientation = 2;
  pad().setPointerOn(true);
  setStep(0.5f);
  script("a\n");
  ASSERT_TRUE(player.debounce(0));
  script("-\n");
  // The counters are sampled after a quiet frame, so the differences below belong to the
  // disconnection alone.
  int listState = gControllerListState;
  int resets = PADHostResets();
  int motor = PADHostMotorCommands(0);

  script("disconnected a\n");
  EXPECT_EQ(gControllerListState, listState + 1);
  EXPECT_EQ(pad().m_nKind, kControllerNone);
  EXPECT_EQ(pad().m_nOrientation, 2);
  EXPECT_EQ(pad().m_nDeviceType, kDeviceRemoteNunchuk);
  EXPECT_TRUE(pad().isPointerOn());
  // The quiet frame and the frame of the loss add 0.5 s each.
  EXPECT_EQ(pad().m_fIdleTimer, 1.0f) << "kept, not reset";
  EXPECT_EQ(PADHostResets(), resets + 1);
  EXPECT_EQ(PADHostMotorCommands(0), motor + 1) << "rumble stopped";
  EXPECT_FALSE(PADHostMotorOn(0));
  // The frame scripts A along with the loss, so this also shows that input from a lost remote is
  // dropped.
  EXPECT_FALSE(player.isPressed(0));
  EXPECT_FALSE(player.debounce(0));

  script("disconnected a\ndisconnected\n");
  EXPECT_EQ(gControllerListState, listState + 1) << "an empty slot stays empty";

  script("a\n");
  EXPECT_EQ(gControllerListState, listState + 2);
  EXPECT_EQ(pad().m_nKind, kControllerGame);
  // Orientation is kept in the record while the slot is empty, so the player need not set it
  // again.
  EXPECT_EQ(pad().m_nOrientation, 2);
  EXPECT_TRUE(player.isPressed(0));
}

TEST_F(ControllerReaderTest, RemotesOnOtherChannelsAreDisconnected) {
  PADHostConnect(1, kWPADDevNunchuk);
  // A device whose type is not known yet is left connected, unlike the nunchuk on channel 1.
  PADHostConnect(3, kWPADDevIdentifying);
  script("-\n");
  EXPECT_EQ(PADHostDisconnects(1), 1);
  EXPECT_EQ(PADHostDisconnects(3), 0) << "still being identified";
  EXPECT_EQ(gController[1].m_nKind, kControllerNone);
  uint32_t type = 0;
  EXPECT_EQ(WPADProbe(1, &type), kWPADErrNoController);
}

// Starts the base fixture with nothing connected, so slot 0 goes through start-up empty.
class NoRemoteTest : public PadFixture {
 protected:
  bool connectedAtStart() const override { return false; }
};

TEST_F(NoRemoteTest, SlotZeroStaysEmptyAndIdle) {
  int listState = gControllerListState;
  // Buttons and a stick are scripted although no remote is there, to show that they do not bring
  // the slot to life.
  script("disconnected a\ndisconnected b stick=1,1\n");
  EXPECT_EQ(pad().m_nKind, kControllerNone);
  EXPECT_EQ(pad().m_nButtons[kButtonA], 0);
  EXPECT_EQ(pad().m_nPresent, 0);
  // Still the start-up value: an empty slot does not age.
  EXPECT_EQ(pad().m_fIdleTimer, FLT_MAX);
  EXPECT_EQ(gControllerListState, listState);
  // -1 means that the rumble record is bound to no controller.
  EXPECT_EQ(gForceFeedback[0].m_nController, -1);
}

TEST(ControllerMemoryDeathTest, NoMemoryForTheLibraryIsFatal) {
  // EXPECT_EXIT runs the block in a child process, so neither the filled heap nor the exit reaches
  // this one. The loop takes pieces of 0x10000 bytes until the allocator returns null, which
  // leaves no room for the larger block that initControls() needs.
  EXPECT_EXIT(
      {
        while (ourMalloc2(0x10000)) {
        }
        initControls();
      },
      ::testing::ExitedWithCode(1), "Msg: Can't allocate memory for the wpad, there's big trouble.");
}

}  // namespace
