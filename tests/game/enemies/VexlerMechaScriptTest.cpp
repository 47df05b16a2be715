// A level script fights the robot boss to its end: it starts the attacks, opens the left
// arm, then the right arm, then the head, each after the robot's event for the part before,
// and stops everything when the head is hit, with the robot running its frames throughout.
#include "tests/game/enemies/VexlerMechaFixture.h"

#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "script/OstrelProgram.h"
#include "tools/LevelScriptWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The script text below is compiled in memory, its program is loaded with the test's robot and
// path as globals, and the robot's part events are given the names of its functions. The test runs
// only the first function itself; the other three run because the robot accepts a blow, and the
// first two of those close one part and open the next. The last one calls a native that raises
// this counter, which is how the test sees that the script got to its end. Loading, naming the
// events and setting the robot up happen in that order, since set-up binds the events.
int s_nMechaFightsOver = 0;

// The fight as the level's readable script.
const char kMechaFight[] = R"(# The robot boss, part by part.
function void startFight()
callactor void CVexlerMecha::vPlayAnimationLoop{@CVexlerMecha}(string) "CVexlerMecha Mecha" "idle"
callactor void CVexlerMecha::vArtilleryEnable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" true
callactor void CVexlerMecha::vCavalryEnable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" true
callactor void CVexlerMecha::vSpotlightAdd{@CVexlerMecha}(@CActor,float,int,bool) "CVexlerMecha Mecha" "CLinePath Sweep" 5 0 true
callactor void CVexlerMecha::vSpotlightAdd{@CVexlerMecha}(@CActor,float,int,bool) "CVexlerMecha Mecha" "CLinePath Sweep" -5 2 false
callactor void CVexlerMecha::vLaserForceEnable{@CVexlerMecha}() "CVexlerMecha Mecha"
callactor void CVexlerMecha::vSetLaserChaseTarget{@CVexlerMecha}(@CActor) "CVexlerMecha Mecha" "CLinePath Sweep"
callactor void CVexlerMecha::vLaserSetSpeed{@CVexlerMecha}(float) "CVexlerMecha Mecha" 20
callactor void CVexlerMecha::vSetLeftArmVulnerable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" true
function void VexlerMecha_onArmLaseredLeft()
callactor void CVexlerMecha::vSetLeftArmVulnerable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" false
callactor void CVexlerMecha::vSetRightArmVulnerable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" true
callactor void CVexlerMecha::vPlayAnimationOnce{@CVexlerMecha}(string) "CVexlerMecha Mecha" "punch"
function void VexlerMecha_onArmLaseredRight()
callactor void CVexlerMecha::vSetRightArmVulnerable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" false
callactor void CVexlerMecha::vSetHeadVulnerable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" true
callactor void CVexlerMecha::vLaserReset{@CVexlerMecha}() "CVexlerMecha Mecha"
callactor void CVexlerMecha::vPlayAnimationOnce{@CVexlerMecha}(string) "CVexlerMecha Mecha" "beam"
function void VexlerMecha_onHeadLasered()
callactor void CVexlerMecha::vSetHeadVulnerable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" false
callactor void CVexlerMecha::vArtilleryEnable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" false
callactor void CVexlerMecha::vCavalryEnable{@CVexlerMecha}(bool) "CVexlerMecha Mecha" false
callactor void CVexlerMecha::vSpotlightDisable{@CVexlerMecha}() "CVexlerMecha Mecha"
callactor void CVexlerMecha::vLaserForceDisable{@CVexlerMecha}() "CVexlerMecha Mecha"
callactor void CVexlerMecha::vStopFlashing{@CVexlerMecha}() "CVexlerMecha Mecha"
call void mechaTestFightOver()
)";

class VexlerMechaScriptTest : public CVexlerMechaFixture {
 protected:
  void SetUp() override {
    CVexlerMechaFixture::SetUp();
    s_nMechaFightsOver = 0;
    // The native may already be exported by an earlier test, so it is added only when its key is
    // unknown. Its lambda captures nothing, as it must to become a plain function pointer, and
    // therefore counts in a file-level variable.
    if (!OstrelVirtualMachine::findExport("void mechaTestFightOver()"))
      OstrelVirtualMachine::exportNativeFunction(nullptr, "void mechaTestFightOver()",
                                                 [](void*) { ++s_nMechaFightsOver; });
  }
  void TearDown() override {
    // The program goes first, while the actors its globals refer to still exist; the base
    // tear-down then unloads the level.
    OstrelVirtualMachine::unloadProgramByName("mechafight");
    CVexlerMechaFixture::TearDown();
  }
  // The level's program, with the level's actors as its globals.
  void loadFight(std::initializer_list<std::pair<const char*, CActor*>> globals) {
    std::string program, error;
    ASSERT_TRUE(writeLevelScript("mechafight", kMechaFight, program, error)) << error;
    DynamicString loadError;
    OstrelProgram* loaded = OstrelVirtualMachine::createProgram("mechafight", nullptr, loadError);
    ASSERT_NE(loaded, nullptr) << static_cast<const char*>(loadError);
    // The globals are exported into the program while it is still empty, under the same names the
    // script's calls quote, and only then is its code read from the stream.
    for (const auto& g : globals)
      ASSERT_NE(OstrelVirtualMachine::exportGlobalVariable(g.first, g.second, loaded, &loadError), nullptr)
          << static_cast<const char*>(loadError);
    CInStreamMemory stream(program.data(), static_cast<int>(program.size()));
    ASSERT_TRUE(loaded->loadFromStream(stream, loadError)) << static_cast<const char*>(loadError);
    // Set last, so a null here tells the caller that one of the steps above failed: an ASSERT
    // leaves only this helper, not the test.
    m_poProgram = loaded;
  }
  void runFunction(const char* szKey) {
    DynamicString error;
    const int slot = OstrelVirtualMachine::createThread(szKey, 0, m_poProgram, error);
    ASSERT_GE(slot, 0) << static_cast<const char*>(error);
    // The thread has to finish within this one call; a function that stopped to wait would fail
    // here.
    EXPECT_EQ(OstrelVirtualMachine::processThreadSynchronously(slot, error), eProcessTickFinished)
        << static_cast<const char*>(error);
  }
  static SDamageInfo partHit(int nPart) {
    SDamageInfo damage;
    damage.reset();
    // The index counts the model's parts as the fixture wrote them: 0 body, 1 ARM_L, 2 arm_r, 3
    // Head.
    damage.collisionNotify.m_result.m_context.m_entity.m_nIndex2 = nPart;
    return damage;
  }
  // Frames of the robot (the areas it drops are left where they fall).
  static void frames(CVexlerMecha* m, int n) {
    for (int i = 0; i < n; ++i) m->process(kMechaFrame);
  }

  OstrelProgram* m_poProgram = nullptr;
};

TEST_F(VexlerMechaScriptTest, TheLevelScriptFightsTheRobotPartByPartToItsEnd) {
  // Listed but not yet set up, so that the events and part names below are in place when set-up
  // runs.
  CVexlerMecha* m = robot();
  CLinePath* sweep = path({CVector(-20, 0, 40), CVector(0, 0, 40), CVector(20, 0, 40)}, "Sweep");
  loadFight({{"CVexlerMecha Mecha", m}, {"CLinePath Sweep", sweep}});
  ASSERT_NE(m_poProgram, nullptr);
  m->m_oEventCommand_ArmLaseredLeft.setData("void VexlerMecha_onArmLaseredLeft()");
  m->m_oEventCommand_ArmLaseredRight.setData("void VexlerMecha_onArmLaseredRight()");
  m->m_oEventCommand_HeadLasered.setData("void VexlerMecha_onHeadLasered()");
  m->m_szLeftArmVulnerablePart = "arm_l";
  m->m_szRightArmVulnerablePart = "arm_r";
  m->m_szHeadVulnerablePart = "head";
  DynamicString error;
  CStrList setupWarnings;
  bool bSetUp = false;
  warnings([&] { bSetUp = m->setup(error, setupWarnings); });
  ASSERT_TRUE(bSetUp) << static_cast<const char*>(error);

  runFunction("void startFight()");
  EXPECT_TRUE(m->m_bArtilleryOn);
  EXPECT_TRUE(m->m_bCavalryOn);
  EXPECT_EQ(m->nGetSpotlightCount(), 2);
  EXPECT_EQ(m->m_eLaserMode, CVexlerMecha::eLaser_On);
  EXPECT_TRUE(m->m_bVulnerableLeftArm);
  // Ninety frames are three seconds, less than the eight of Cavalry_TimeBetween, so the areas
  // found below come from a first attack that does not wait a full interval.
  warnings([&] { frames(m, 90); });
  EXPECT_NE(m->poGetLaserBeam(), nullptr);
  EXPECT_GT(actorsOf("CAreaOfEffect_VexlerCavalry").size(), 0u);

  // Each part, in the script's order: a part not yet open takes nothing.
  const struct {
    // The part struck, whether getHurt takes the blow, and which parts are open afterwards. The
    // rows share one robot, so each starts from the state the row before left: part 1 is taken in
    // the second row, its event closes the left arm, and the same blow is refused in the third.
    int nPart;
    bool bHit;
    bool bLeft, bRight, bHead;
  } blows[] = {
      {3, false, true, false, false},  // the head before its turn
      {1, true, false, true, false},   // the left arm: the right one opens
      {1, false, false, true, false},  // the left arm again: closed now
      {2, true, false, false, true},   // the right arm: the head opens
      {3, true, false, false, false},  // the head: the fight is over
  };
  for (const auto& b : blows) {
    SCOPED_TRACE(b.nPart);
    SDamageInfo damage = partHit(b.nPart);
    bool bTaken = false;
    warnings([&] {
      bTaken = m->getHurt(damage);
      // Thirty frames are one second, the length of the flash that an accepted blow starts.
      frames(m, 30);
    });
    EXPECT_EQ(bTaken, b.bHit);
    EXPECT_EQ(m->m_bVulnerableLeftArm, b.bLeft);
    EXPECT_EQ(m->m_bVulnerableRightArm, b.bRight);
    EXPECT_EQ(m->m_bVulnerableHead, b.bHead);
  }
  // Exactly one: the head's blow in the first row, refused while the head was closed, must not
  // have run the script's last function.
  EXPECT_EQ(s_nMechaFightsOver, 1);
  EXPECT_FALSE(m->m_bArtilleryOn);
  EXPECT_FALSE(m->m_bCavalryOn);
  EXPECT_EQ(m->nGetSpotlightCount(), 0);
  EXPECT_EQ(m->m_eLaserMode, CVexlerMecha::eLaser_Off);
  EXPECT_EQ(m->poGetLaserBeam(), nullptr);
  // Together with the thirty frames after the last blow this makes 1.33 seconds, past the
  // one-second flash even if rounding left a sliver of it.
  frames(m, 10);
  EXPECT_EQ(m->m_poVariant_Current, m->m_poVariant_Standard) << "the last flash is over";
}

}  // namespace
