// The giant robot boss: its class, page and script methods (each refusing a null robot),
// its set-up from the character info, the fists its animation signals swing, the part hits
// by name and the flash they start, and the laser that burns with the animation's range.
#include "tests/game/enemies/VexlerMechaFixture.h"

#include "core/Address32.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "game/flow/DamageInfo.h"
#include "render/ParticleFx.h"
#include "render/DisplayList.h"
#include "tests/script/OstrelTestMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each test puts its own robot on the fixture's small disc, drives it with time steps, part hits
// or script natives, and then reads its members. Steps of zero length run the robot's logic
// without moving its animation on, which lets a test compare a pose with what the robot makes of
// it. The five counters are raised by natives bound to the robot's events; those are plain
// function pointers and can reach only file-level state, so every test starts by clearing it.
// Tests that change shared settings, such as the difficulty or the enemies' page, put them back at
// their end.
int s_nMechaLeft = 0;
int s_nMechaRight = 0;
int s_nMechaHead = 0;
int s_nMechaFistLeft = 0;
int s_nMechaFistRight = 0;

class VexlerMechaTest : public CVexlerMechaFixture {
 protected:
  void SetUp() override {
    CVexlerMechaFixture::SetUp();
    s_nMechaLeft = s_nMechaRight = s_nMechaHead = s_nMechaFistLeft = s_nMechaFistRight = 0;
  }
  // A robot whose three part events count their calls.
  CVexlerMecha* countingRobot() {
    // The robot is set up first with its events unset; bindEvent then sets up each event by
    // itself, so the natives need not exist before the robot does.
    CVexlerMecha* m = fightingRobot();
    bindEvent(m->m_oEventCommand_ArmLaseredLeft, "void mechaTestLeft()", [](void*) { ++s_nMechaLeft; });
    bindEvent(m->m_oEventCommand_ArmLaseredRight, "void mechaTestRight()", [](void*) { ++s_nMechaRight; });
    bindEvent(m->m_oEventCommand_HeadLasered, "void mechaTestHead()", [](void*) { ++s_nMechaHead; });
    // All three names differ in case from the model's ARM_L, arm_r and Head, so every hit counted
    // through this robot also proves that case is ignored.
    m->m_szLeftArmVulnerablePart = "arm_l";
    m->m_szRightArmVulnerablePart = "ARM_R";
    m->m_szHeadVulnerablePart = "head";
    return m;
  }
  // A hit on the model part of that index.
  static SDamageInfo partHit(int nPart) {
    SDamageInfo damage;
    damage.reset();
    damage.strength = 10.0f;
    // Passed on unchecked, so that callers can also name an index outside the model's parts.
    damage.collisionNotify.m_result.m_context.m_entity.m_nIndex2 = nPart;
    return damage;
  }
  // The message a call of the method's native on a null robot raised ("" for none).
  static std::string nullCall(const char* szKey) {
    // Code and message are cleared first, so what is read afterwards was raised by this call and
    // not by the one before it.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    // Only the object's word is given, and it is zero, even for methods that take more arguments:
    // the refusal has to come from the object alone.
    callExportedNative(szKey, {0u});
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10) << szKey;
    return static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage);
  }
};

// The order in which the fixture's writeBody lists the model's parts, which is what the index in a
// hit refers to.
const int kPartBody = 0, kPartArmLeft = 1, kPartArmRight = 2, kPartHead = 3;

// ---- The class -----------------------------------------------------------------------------------

TEST_F(VexlerMechaTest, TheRobotIsACreatableClassUnderAnAbstractBaseWithItsFourteenProperties) {
  CEntityClassType& base = CVexlerMechaBase::registryEntry();
  EXPECT_STREQ(base.getName(), "CVexlerMechaBase");
  EXPECT_EQ(base.getParent(), &CActor::registryEntry());
  // Without a factory the base cannot be created by its class name; it also adds no property of
  // its own to the actor's.
  EXPECT_EQ(base.getFactory(), nullptr);
  EXPECT_EQ(base.getNumProperties(), CActor::registryEntry().getNumProperties());
  CEntityClassType& type = CVexlerMecha::registryEntry();
  EXPECT_STREQ(type.getName(), "CVexlerMecha");
  EXPECT_EQ(type.getParent(), &base);
  EXPECT_NE(type.getFactory(), nullptr);
  EXPECT_EQ(type.getLatestVersion(), 1);
  // Counted against the base, so properties added to the actor class do not disturb it. Together
  // with the fourteen names looked up below, it catches an extra property as well as a lost one.
  EXPECT_EQ(type.getNumProperties(), base.getNumProperties() + 14);
  for (const char* tag :
       {"m_hActor_ArtilleryTrigger", "m_oEventCommand_FistLeft", "m_oEventCommand_FistRight",
        "m_oEventCommand_ArmLaseredLeft", "m_oEventCommand_ArmLaseredRight", "m_oEventCommand_HeadLasered",
        "m_oEventCommand_MiniGameEndLeft", "m_oEventCommand_MiniGameEndRight", "m_oEventCommand_MiniGameEndHead",
        "m_oEventCommand_SpotlightHit", "m_szLeftArmVulnerablePart", "m_szRightArmVulnerablePart",
        "m_szHeadVulnerablePart", "charInfoFilename"})
    EXPECT_NE(type.findPropertyByTag(tag), nullptr) << tag;

  CVexlerMecha* m = robot();
  // The property holds the .cit name although the disc carries data/vexlerMecha.cib; set-up gets
  // from the one to the other by itself.
  EXPECT_STREQ(m->charInfoFilename, "vexlerMecha.cit");
  EXPECT_TRUE(m->m_oEventCommand_SpotlightHit.getData().isEmpty());
  // Four bytes are one script word.
  EXPECT_EQ(m->m_oEventCommand_MiniGameEndHead.getArgumentSize(), 4) << "the end events pass the outcome";
  EXPECT_EQ(m->m_oEventCommand_HeadLasered.getArgumentSize(), 0);
  EXPECT_EQ(m->nGetSpotlightCount(), 0);
}

TEST_F(VexlerMechaTest, ItsPagesHoldTheirDefaultsAndTuningReachesTheRobot) {
  CVexlerMecha::sGVar_oTweaks = SVexlerMechaTweaks();
  const struct {
    const char* szPage;
    const char* szLabel;
    float fDefault;
  } cases[] = {
      {"Enemy_VexlerMecha", "Artillery_TimeBetween", 5.0f},   {"Enemy_VexlerMecha", "Cavalry_AOEPerAttack", 3.0f},
      {"Enemy_VexlerMecha", "Cavalry_TimeBetween", 8.0f},     {"Enemy_VexlerMecha", "Cavalry_TimeBetweenAOE", 0.4f},
      {"Enemy_VexlerMecha", "Cavalry_MaxDistanceForward", 40.0f}, {"Enemy_VexlerMecha", "Laser_TargetOffsetY", 1.5f},
      {"Enemy_VexlerMecha", "Spotlight_DetectRadius", 5.0f},  {"Enemy_VexlerMecha", "Mtrl Swap Time", 0.1f},
      {"Enemy_VexlerMecha", "Mtrl Flash Time", 1.0f},         {"Enemy_VexlerMecha", "Spotlight_ShrinkTime", 0.2f},
      {"VexlerMechaBeam_Damage", "Damage_Easy", 4000.0f},     {"VexlerMechaBeam_Damage", "Damage_Hard", 6000.0f},
  };
  // The two material times are separate variables outside the tweak record, yet are found on the
  // same page as the record's values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    CGlobalVariable* v = gGVars->findMember(c.szPage, c.szLabel);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->getValue(), c.fDefault);
  }
  EXPECT_NE(gGVars->findMember("Enemy_VexlerMecha", "MiniGame_Debug"), nullptr);
  for (const char* page : {"VexlerMechaLaser", "VexlerMechaSpotlight", "VexlerMechaSpotlightHit"})
    EXPECT_NE(gGVars->findMember(page, "Beam - Max Length"), nullptr) << page;
  EXPECT_EQ(CVexlerMecha::sGVar_aoLight[2].nRed, 255);
  EXPECT_FLOAT_EQ(CVexlerMecha::sGVar_aoLight[2].fValue1, 20.0f);
  // Written through the table and read back from the C++ record: the page's entry refers to the
  // record's own memory, so tuning needs no copying step. The fixture puts the record back at
  // tear-down.
  gGVars->set("Enemy_VexlerMecha", "Cavalry_MinDistanceForward", 4.0f, false);
  EXPECT_FLOAT_EQ(CVexlerMecha::sGVar_oTweaks.fCavalry_MinDistanceForward, 4.0f);
}

TEST_F(VexlerMechaTest, EveryScriptMethodCalledOnANullRobotRaisesItsOwnMessage) {
  const struct {
    const char* szMethod;
    const char* szKey;
  } methods[] = {
      {"vPlayAnimationLoop", "void CVexlerMecha::vPlayAnimationLoop{@CVexlerMecha}(string)"},
      {"vPlayAnimationOnce", "void CVexlerMecha::vPlayAnimationOnce{@CVexlerMecha}(string)"},
      {"vSetLaserStartTarget", "void CVexlerMecha::vSetLaserStartTarget{@CVexlerMecha}(@CActor)"},
      {"vSetLaserChaseTarget", "void CVexlerMecha::vSetLaserChaseTarget{@CVexlerMecha}(@CActor)"},
      {"vArtilleryEnable", "void CVexlerMecha::vArtilleryEnable{@CVexlerMecha}(bool)"},
      {"vCavalryEnable", "void CVexlerMecha::vCavalryEnable{@CVexlerMecha}(bool)"},
      {"vLaserForceEnable", "void CVexlerMecha::vLaserForceEnable{@CVexlerMecha}()"},
      {"vLaserForceDisable", "void CVexlerMecha::vLaserForceDisable{@CVexlerMecha}()"},
      {"vLaserReset", "void CVexlerMecha::vLaserReset{@CVexlerMecha}()"},
      {"vLaserSetSpeed", "void CVexlerMecha::vLaserSetSpeed{@CVexlerMecha}(float)"},
      {"vSetLeftArmVulnerable", "void CVexlerMecha::vSetLeftArmVulnerable{@CVexlerMecha}(bool)"},
      {"vSetRightArmVulnerable", "void CVexlerMecha::vSetRightArmVulnerable{@CVexlerMecha}(bool)"},
      {"vSetHeadVulnerable", "void CVexlerMecha::vSetHeadVulnerable{@CVexlerMecha}(bool)"},
      {"vVFXAttachToBone", "void CVexlerMecha::vVFXAttachToBone{@CVexlerMecha}(@CEmitter,string)"},
      {"vSpotlightAdd", "void CVexlerMecha::vSpotlightAdd{@CVexlerMecha}(@CActor,float,int,bool)"},
      {"vSpotlightDisable", "void CVexlerMecha::vSpotlightDisable{@CVexlerMecha}()"},
      {"vStartFlashing", "void CVexlerMecha::vStartFlashing{@CVexlerMecha}()"},
      {"vStopFlashing", "void CVexlerMecha::vStopFlashing{@CVexlerMecha}()"},
  };
  for (const auto& c : methods) {
    SCOPED_TRACE(c.szMethod);
    // For vLaserReset, for example, the text is "CVexlerMecha::vLaserReset - called on NULL
    // object"; a message copied from another method would not match its row.
    EXPECT_EQ(nullCall(c.szKey), std::string("CVexlerMecha::") + c.szMethod + " - called on NULL object");
  }
  // On a live robot the same natives act.
  CVexlerMecha* m = fightingRobot();
  // The calls above left -10 behind. It is cleared once here, so the last check covers all three
  // calls on the live robot.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  // A native takes its arguments as 32-bit words, so the robot's pointer is passed in its 32-bit
  // form.
  const uint32_t self = pointerToAddress32(m);
  callExportedNative("void CVexlerMecha::vSetHeadVulnerable{@CVexlerMecha}(bool)", {self, 1u});
  EXPECT_TRUE(m->m_bVulnerableHead);
  const float speed = -3.0f;
  uint32_t word;
  // Copies the float's bits unchanged into the word; a cast would convert the number instead, and
  // -3 has no unsigned value.
  std::memcpy(&word, &speed, 4);
  callExportedNative("void CVexlerMecha::vLaserSetSpeed{@CVexlerMecha}(float)", {self, word});
  EXPECT_FLOAT_EQ(m->m_fLaserSpeed, 0.0f) << "the chase speed is never negative";
  callExportedNative("void CVexlerMecha::vLaserForceDisable{@CVexlerMecha}()", {self});
  EXPECT_EQ(m->m_eLaserMode, CVexlerMecha::eLaser_Off);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
}

// ---- Set-up --------------------------------------------------------------------------------------

TEST_F(VexlerMechaTest, SetUpTakesItsModelFromTheInfoMakesBothFistsAndResetsEveryAttack) {
  CVexlerMecha* m = robot();
  // A wrong file name, an open arm and a forced laser are put in beforehand, so the checks below
  // show that set-up overwrites them and does not merely find its defaults.
  m->charInfoFilename = "somethingElse.cit";
  m->m_bVulnerableLeftArm = true;
  m->m_eLaserMode = CVexlerMecha::eLaser_On;
  DynamicString error;
  CStrList setupWarnings;
  bool bSetUp = false;
  warnings([&] { bSetUp = m->setup(error, setupWarnings); });
  ASSERT_TRUE(bSetUp) << static_cast<const char*>(error);
  EXPECT_STREQ(m->charInfoFilename, "vexlerMecha.cit") << "set-up always names its own info";
  EXPECT_STREQ(m->m_oModelInstance.getModelName(), "mecha.bfm");
  EXPECT_NE(m->m_poVariant_Damage, nullptr);
  EXPECT_EQ(m->m_poVariant_Current, m->m_poVariant_Standard);
  EXPECT_FALSE(m->m_bVulnerableLeftArm);
  EXPECT_EQ(m->m_eLaserMode, CVexlerMecha::eLaser_Animation);
  EXPECT_FALSE(m->m_bArtilleryOn);
  EXPECT_FALSE(m->m_bCavalryOn);
  EXPECT_NEAR(m->m_vecLaserAim.z, 50.0f, 1e-4f) << "the laser first aims 50 feet ahead";
  const uint32_t flags = CActorBase::kFlagListedForRendering | CActorBase::kFlagCollides | CActorBase::kFlagMayProcess;
  // Masked and compared with the whole mask: all three flags must be set, and any others are
  // ignored.
  EXPECT_EQ(m->getActorFlags() & flags, flags);
  CWeaponBase* left = m->m_hFistLeft.ptr();
  CWeaponBase* right = m->m_hFistRight.ptr();
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_NE(dynamic_cast<CMeleeVexlerMecha*>(left), nullptr);
  EXPECT_NE(left, right);
  // A second set-up keeps the fists it has.
  warnings([&] { bSetUp = m->setup(error, setupWarnings); });
  // The same pointers as before: running set-up again must neither replace the fists nor add a
  // second pair.
  EXPECT_EQ(m->m_hFistLeft.ptr(), left);
  EXPECT_EQ(m->m_hFistRight.ptr(), right);
}

TEST_F(VexlerMechaTest, SetUpFailsWithItsReasonWithoutTheInfoItsStandardVariantOrABindableEvent) {
  const struct {
    const char* szCase;
    bool bInfo;
    const char* szStandard;
    const char* szEvent;
    const char* szNamed;
  } cases[] = {
      {"no character info", false, "standard", "", "vexlerMecha.cib"},
      {"no standard variant", true, "other", "", "Error finding variant 'standard' in cit file 'vexlerMecha.cit'"},
      {"an event bound to a constant", true, "standard", "true", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    if (c.bInfo)
      writeInfo(false, c.szStandard);
    else {
      // The manager is emptied before the file goes, so that an info it already holds cannot stand
      // in for the file. writeInfo does the same for the other rows.
      CCharacterInfoManager::kill();
      m_disc.remove("data/vexlerMecha.cib");
    }
    CVexlerMecha* m = robot();
    m->m_oEventCommand_FistLeft.setData(c.szEvent);
    DynamicString error;
    CStrList setupWarnings;
    // Starts as true, so only a set-up that ran and reported failure passes.
    bool bSetUp = true;
    warnings([&] { bSetUp = m->setup(error, setupWarnings); });
    EXPECT_FALSE(bSetUp);
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szNamed), std::string::npos)
        << static_cast<const char*>(error);
    EXPECT_FALSE(error.isEmpty());
    // The next row adds a robot of the same name, so this one leaves the world first.
    deleteActor(m);
  }
}

// ---- Fists and the laser -----------------------------------------------------------------------------

TEST_F(VexlerMechaTest, ThePunchsSignalsCallTheFistEventsAndBadEventsAreReported) {
  CVexlerMecha* m = fightingRobot();
  bindEvent(m->m_oEventCommand_FistLeft, "void mechaTestFistLeft()", [](void*) { ++s_nMechaFistLeft; });
  bindEvent(m->m_oEventCommand_FistRight, "void mechaTestFistRight()", [](void*) { ++s_nMechaFistRight; });
  m->vPlayAnimation("punch", false);
  // Left and right counts after the frames listed below. The punch signals left at frame 5 and
  // right at 15, so frame 3 has neither, 8 the left and 18 both. Frame 40 is past the 31 frames of
  // the animation: had it looped, it would have passed frame 5 again and the left count would be
  // 2.
  const int counts[][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}};
  const int frames[] = {3, 8, 18, 40};
  int frame = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(frames[i]);
    // The frame number carries over from row to row, so one punch runs through all four checks.
    for (; frame < frames[i]; ++frame) m->process(kMechaFrame);
    EXPECT_EQ(s_nMechaFistLeft, counts[i][0]);
    EXPECT_EQ(s_nMechaFistRight, counts[i][1]);
  }
  SAnimationEvent other{};
  other.m_kind = 0;
  // One past the right fist's 401, and of the kind the robot accepts, so it is the index alone
  // that makes it do nothing.
  other.m_index = 402;
  m->processAnimationSignal(&other);
  EXPECT_EQ(s_nMechaFistLeft + s_nMechaFistRight, 2) << "other signals do nothing";
  EXPECT_NE(warnings([&] { m->processAnimationSignal(nullptr); }).find("processAnimationSignal: event NULL"),
            std::string::npos);
  // The same event with its kind changed is now reported, where the unknown index was passed over.
  other.m_kind = 1;
  EXPECT_NE(warnings([&] { m->processAnimationSignal(&other); }).find("wrong event type: 1"), std::string::npos);
}

TEST_F(VexlerMechaTest, InAnimationModeTheLaserBurnsExactlyWhileTheAnimationIsInsideRangeD) {
  CVexlerMecha* m = fightingRobot();
  m->vPlayAnimation("beam", false);
  for (int frame = 1; frame <= 30; ++frame) {
    // Each round moves the animation one frame, notes whether its pose is inside the range, and
    // then steps by zero time. The zero step lets the laser act on the pose just noted without
    // moving it, so both sides of the comparison speak of the same frame.
    m->process(kMechaFrame);
    // The beam follows what the model showed when the laser step ran.
    const bool bInRange = m->m_oModelInstance.bAnimation_InRange("d", 0);
    m->process(0.0f);
    EXPECT_EQ(m->poGetLaserBeam() != nullptr, bInRange) << frame;
  }
  // The loop ended at frame 30, well past the range's last frame, 20.
  EXPECT_EQ(m->poGetLaserBeam(), nullptr) << "the animation has left its range";
  // Forced on and off it ignores the animation.
  m->vLaserSetMode(CVexlerMecha::eLaser_On);
  m->process(kMechaFrame);
  CBeamBase* beam = m->poGetLaserBeam();
  ASSERT_NE(beam, nullptr);
  // The expected damage is looked up by the current difficulty, so the check holds whichever one
  // is set.
  EXPECT_FLOAT_EQ(beam->m_fDamage, CVexlerMecha::sGVar_oTweaks.afBeamDamage[gPersistentData->nGetDifficulty()]);
  EXPECT_NEAR(beam->getStart().y, 10.0f, 1e-3f) << "from the tag \"laser\"";
  m->vLaserSetMode(CVexlerMecha::eLaser_Off);
  m->process(kMechaFrame);
  EXPECT_EQ(m->poGetLaserBeam(), nullptr);
}

TEST_F(VexlerMechaTest, TheAimPointChasesItsTargetAtTheLaserSpeedAndAimsAboveTheHero) {
  CVexlerMecha* m = fightingRobot();
  placeHero(CVector(0.0f, 0.0f, 20.0f));
  m->vSetLaserStartTarget(m_poHero);
  // The hero stands at height 0, so the 1.5 is entirely Laser_TargetOffsetY.
  EXPECT_NEAR(m->m_vecLaserAim.y, 1.5f, 1e-5f);
  m->vSetLaserStartTarget(nullptr);
  EXPECT_NEAR(m->m_vecLaserAim.z, 20.0f, 1e-5f) << "a null actor changes nothing";
  m->vSetLaserChaseTarget(m_poHero);
  m->vLaserSetSpeed(3.0f);
  // Moved after the chase was set: the laser follows the actor to where it now stands, not to
  // where it stood at the call.
  placeHero(CVector(10.0f, 0.0f, 20.0f));
  m->process(1.0f);
  // The aim starts at x 0 and the target is ten feet aside; at 3 feet a second, one second brings
  // it to x 3.
  EXPECT_NEAR(m->m_vecLaserAim.x, 3.0f, 1e-4f);
  m->vSetLaserChaseTarget(nullptr);
  m->process(1.0f);
  // A chase still running would have reached 6. A null chase target is therefore acted on, unlike
  // the null start target above, which is ignored.
  EXPECT_NEAR(m->m_vecLaserAim.x, 3.0f, 1e-4f) << "an empty handle stops the chase";
}

// ---- Part hits and the flash -------------------------------------------------------------------------

TEST_F(VexlerMechaTest, APartHitCountsOnlyOnAVulnerablePartNamedWithoutRegardToCase) {
  // The three flags say which parts are open, then come the expected result and the count of each
  // event. With everything open a head hit must raise the head's event alone, and the indexes -1
  // and 9 lie outside the model's 0 to 3 and must be refused before a part is looked up.
  const struct {
    const char* szCase;
    int nPart;
    bool bLeft, bRight, bHead;
    bool bHit;
    int nLeft, nRight, nHead;
  } cases[] = {
      {"nothing vulnerable", kPartArmLeft, false, false, false, false, 0, 0, 0},
      {"the left arm, any case", kPartArmLeft, true, false, false, true, 1, 0, 0},
      {"the right arm, any case", kPartArmRight, false, true, false, true, 0, 1, 0},
      {"the head", kPartHead, true, true, true, true, 0, 0, 1},
      {"the head while only the arms are", kPartHead, true, true, false, false, 0, 0, 0},
      {"the body", kPartBody, true, true, true, false, 0, 0, 0},
      {"no part", -1, true, true, true, false, 0, 0, 0},
      {"a part past the model's", 9, true, true, true, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // A fresh robot for each row, since a hit leaves its flash timer running and would spoil the
    // zero expected of the next miss.
    CVexlerMecha* m = countingRobot();
    // The counters outlive the robot, and SetUp clears them only once for the whole table.
    s_nMechaLeft = s_nMechaRight = s_nMechaHead = 0;
    m->m_bVulnerableLeftArm = c.bLeft;
    m->m_bVulnerableRightArm = c.bRight;
    m->m_bVulnerableHead = c.bHead;
    SDamageInfo damage = partHit(c.nPart);
    EXPECT_EQ(m->getHurt(damage), c.bHit);
    EXPECT_EQ(s_nMechaLeft, c.nLeft);
    EXPECT_EQ(s_nMechaRight, c.nRight);
    EXPECT_EQ(s_nMechaHead, c.nHead);
    // No frame has run since the hit, so the timer still holds the full Mtrl Flash Time of one
    // second.
    EXPECT_FLOAT_EQ(m->m_fMtrlFlashTimer, c.bHit ? 1.0f : 0.0f) << "a hit flashes, a miss does not";
    deleteActor(m);
  }
}

TEST_F(VexlerMechaTest, AnEmptyPartNameOrAnUnsetEventIsNoHitAndTheTestGoesOnToTheNextPart) {
  CVexlerMecha* m = countingRobot();
  // Both arms are open throughout, so whatever is refused or passed over below is decided by the
  // name or the event and not by a closed part.
  m->m_bVulnerableLeftArm = m->m_bVulnerableRightArm = true;
  m->m_szLeftArmVulnerablePart = "";
  SDamageInfo damage = partHit(kPartArmLeft);
  EXPECT_FALSE(m->getHurt(damage)) << "an empty name never matches";
  // Both arms named alike: an unset left event passes the hit on to the right arm.
  m->m_szLeftArmVulnerablePart = "arm_r";
  m->m_oEventCommand_ArmLaseredLeft.setData("");
  damage = partHit(kPartArmRight);
  EXPECT_TRUE(m->getHurt(damage));
  EXPECT_EQ(s_nMechaLeft, 0);
  // The left arm is open and its name fits as well, yet it does not use up the hit: the one count
  // arrives on the right.
  EXPECT_EQ(s_nMechaRight, 1);
}

TEST_F(VexlerMechaTest, TheFlashSwapsTheMaterialsEveryTenthForASecondAndStopFlashingEndsItNextFrame) {
  CVexlerMecha* m = fightingRobot();
  const CCharacterInfoVariant* standard = m->m_poVariant_Standard;
  const CCharacterInfoVariant* damage = m->m_poVariant_Damage;
  // Without a damage variant there would be nothing to swap to; the fixture writes both for this
  // test.
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(damage, nullptr);
  m->vStartFlashing();
  // Frames of 0.05 s from the start: the variant shown after each.
  const struct {
    int nFrame;
    // With steps of 0.05 and a swap time of 0.1 the materials change on every second frame: the
    // first swap, at frame 2, shows damage, the second, at 4, standard, the third, at 6, damage.
    // The ninth, at 18, holds through 19, and frame 20 completes the second and ends on standard.
    bool bDamage;
  } timeline[] = {{1, false}, {2, true}, {3, true}, {4, false}, {6, true}, {8, false}, {18, true}, {19, true}, {20, false}};
  int frame = 0;
  for (const auto& t : timeline) {
    SCOPED_TRACE(t.nFrame);
    for (; frame < t.nFrame; ++frame) m->process(0.05f);
    EXPECT_EQ(m->m_poVariant_Current, t.bDamage ? damage : standard);
  }
  // Ten more frames lead to frame 30, where a flash still swapping would make its fifteenth change
  // and show damage, so finding standard proves that it stopped.
  for (int i = 0; i < 10; ++i) m->process(0.05f);
  EXPECT_EQ(m->m_poVariant_Current, standard);

  m->vStartFlashing();
  // Three frames in, the damage materials are showing, so the stop below comes at a moment when
  // there is something to undo.
  for (int i = 0; i < 3; ++i) m->process(0.05f);
  ASSERT_EQ(m->m_poVariant_Current, damage);
  m->vStopFlashing();
  // Stopping does not have to change the materials by itself; the next frame does it, well before
  // the second is up.
  m->process(0.05f);
  EXPECT_EQ(m->m_poVariant_Current, standard) << "the next frame shows the standard materials";
  EXPECT_LE(m->m_fMtrlFlashTimer, 0.0f);
}

TEST_F(VexlerMechaTest, OnlyItsOwnLaserShotsAndTheShieldCanTouchItsBody) {
  CVexlerMecha* m = fightingRobot();
  m->process(0.0f);
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  CAIFightGrunt* other = grunt();
  const struct {
    const char* szCase;
    CActor* poSource;
    bool bHit;
  } cases[] = {{"the hero's shield", shield, true}, {"a grunt", other, false}, {"nobody", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CCollisionInfo info;
    info.m_poSourceActor = c.poSource;
    info.m_nPurpose = 5;
    // The ray runs along z at height 5 through the middle of the body's box, which reaches from -2
    // to 2 across and from 0 to 8 up. It is the same in every row, so only the source actor can
    // decide the result.
    info.setupRay(CVector(0.0f, 5.0f, -20.0f), CVector(0.0f, 5.0f, 20.0f));
    EXPECT_EQ(m->collideWithMe(info), c.bHit);
  }
}


TEST_F(VexlerMechaTest, TheNewLasersDamageIsTheDifficultysAndAnUnknownDifficultyKeepsTheTweakedOne) {
  // The difficulty belongs to the slot options, which are shared beyond this test, so it is put
  // back at the end.
  const int saved = gSlotOptions->m_eDifficulty;
  const struct {
    int nDifficulty;
    float fDamage;
    bool bReported;
  } cases[] = {{0, 4000.0f, false}, {1, 5000.0f, false}, {2, 6000.0f, false}, {7, 100.0f, true}};
  // Difficulties 0 to 2 each have a damage of their own. 7 has none, so the beam keeps the 100
  // from its own tweaks and a warning says so.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nDifficulty);
    // Set before the robot's first frame, because the damage is chosen when the beam is made.
    gSlotOptions->m_eDifficulty = c.nDifficulty;
    CVexlerMecha* m = fightingRobot();
    m->vLaserSetMode(CVexlerMecha::eLaser_On);
    // Switching the mode makes no beam yet; this frame does, so the warning about the difficulty
    // is caught around it.
    const std::string text = warnings([&] { m->process(kMechaFrame); });
    ASSERT_NE(m->poGetLaserBeam(), nullptr);
    EXPECT_FLOAT_EQ(m->poGetLaserBeam()->m_fDamage, c.fDamage);
    EXPECT_EQ(text.find("CVexlerMecha::vBeamCreate() Unknown Difficulty") != std::string::npos, c.bReported) << text;
    deleteActor(m);
  }
  gSlotOptions->m_eDifficulty = saved;
}

TEST_F(VexlerMechaTest, TheLaserPoseRunsFromMinusOneToOneAcrossEachSpanAndHoldsAtItsEnds) {
  CVexlerMecha* m = fightingRobot();
  // The laser leaves its tag ten feet up; the aim's angles against the robot's facing.
  const struct {
    const char* szCase;
    // At height 10 the aim is level with the laser's tag, which leaves only the heading. An aim at
    // (50, 10, 50) is 45 degrees aside and gives 0.5, and 90 degrees gives 1, so the span is 90
    // degrees to each side; the 135 degrees of (50, 10, -50) stay at 1. An aim at (0, 60, 50) is
    // 50 up over 50 ahead, again 45 degrees.
    CVector vecAim;
    float fPitch, fHeading;  // magnitudes
  } cases[] = {
      {"straight ahead", CVector(0, 10, 50), 0.0f, 0.0f},
      {"45 degrees aside", CVector(50, 10, 50), 0.0f, 0.5f},
      {"square aside", CVector(50, 10, 0), 0.0f, 1.0f},
      {"behind, held at the end", CVector(50, 10, -50), 0.0f, 1.0f},
      {"45 degrees up", CVector(0, 60, 50), 0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // No chase target is set and the step has no length, so the aim is still this point when the
    // pose is worked out.
    m->m_vecLaserAim = c.vecAim;
    m->process(0.0f);
    // Only the size is compared; which side or direction is positive is left open.
    EXPECT_NEAR(std::fabs(m->m_oModelInstance.fAnimation_GetValueByName("pitch")), c.fPitch, 1e-3f);
    EXPECT_NEAR(std::fabs(m->m_oModelInstance.fAnimation_GetValueByName("heading")), c.fHeading, 1e-3f);
  }
}

TEST_F(VexlerMechaTest, DuringABeamStruggleTheLaserMeetsTheSecondBeamAheadOfTheHerosShield) {
  CVexlerMecha* m = fightingRobot();
  placeHero(CVector(0.0f, 0.0f, 20.0f));
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  shield->setWorldPosition(CVector(0.0f, 3.0f, 20.0f));
  m_poHero->m_hShield = CEntityHandle<CShield>(shield);
  CBeamBase* second = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile("CBeamVexlerMecha"));
  ASSERT_NE(second, nullptr);
  second->setupProjectile();
  second->init(m, m, CVector(0.0f, 0.0f, 1.0f), 1.0f, 0.0f, 0, false, false);
  // The struggle is put together by hand: the robot takes it as running from this handle to the
  // second beam and the mode set next.
  m->m_hBeam_MiniGame = CEntityHandle<CActor>(second);
  m->m_eMiniGame = CVexlerMecha::eMiniGame_RightArm;
  m->vLaserSetMode(CVexlerMecha::eLaser_On);
  m->process(kMechaFrame);
  // Half a foot ahead of the shield along the hero's facing (+z).
  const CVector meet(0.0f, 3.0f, 20.5f);
  // The shield stands at (0, 3, 20) and the hero faces +z, so half a foot ahead of it is z 20.5.
  // Both beams meet there: the laser aims at the point and the second beam starts from it.
  EXPECT_NEAR((m->m_vecLaserAim - meet).length(), 0.0f, 1e-4f);
  CBeamBase* laser = m->poGetLaserBeam();
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->m_vfxStart.getName(), nullptr) << "the struggle shows its own effect";
  EXPECT_NEAR((second->getStart() - meet).length(), 0.0f, 1e-3f);
  // The mode names the right arm, so the beam ends at the tag r_shoulder_laser, which the fixture
  // put at x 3 and height 9.
  EXPECT_NEAR((second->getEnd() - CVector(3.0f, 9.0f, 0.0f)).length(), 0.0f, 1e-3f) << "to the right shoulder";
  EXPECT_TRUE(m->m_oVFX_MiniGame.bIsActive());
  EXPECT_FLOAT_EQ(second->m_fLife, 9999.0f) << "both beams live on while the struggle runs";
  // Without the hero's shield the laser keeps to its own aim.
  m_poHero->m_hShield = CEntityHandle<CShield>();
  m->m_vecLaserAim = CVector(0.0f, 0.0f, 50.0f);
  m->process(kMechaFrame);
  // The aim is set anew before this frame; had the struggle still steered it, it would be back at
  // the meeting point near z 20.5.
  EXPECT_NEAR(m->m_vecLaserAim.z, 50.0f, 1e-4f);
  // The mode was set by hand and is taken back by hand, so that the robot is not torn down in the
  // middle of a struggle.
  m->m_eMiniGame = CVexlerMecha::eMiniGame_None;
}


TEST_F(VexlerMechaTest, ItIsDrawnUnlessTheEnemiesAreSwitchedOffForRendering) {
  CVexlerMecha* m = fightingRobot();
  m->process(0.0f);
  CDisplayList list;
  // The return value tells whether the robot was drawn: null means that it added nothing.
  EXPECT_NE(m->addToDisplayList(list), nullptr);
  // This page belongs to the enemy characters in general, but the robot obeys it too. It is
  // shared, so it is switched on again before the test ends.
  CAICharacter::sGVar_oPage.bRenderEnemies = false;
  CDisplayList hidden;
  EXPECT_EQ(m->addToDisplayList(hidden), nullptr);
  CAICharacter::sGVar_oPage.bRenderEnemies = true;
}


TEST_F(VexlerMechaTest, AnEmittersRunningEffectIsAttachedToTheNamedBoneOfTheRobot) {
  CVexlerMecha* m = fightingRobot();
  // Far from the world's origin, so an effect placed by the bone's position within the model alone
  // would be told apart from one placed in the world.
  const CVector at(40.0f, 0.0f, 10.0f);
  const CEulerAngles facing(0.0f, 0.0f, 0.0f);
  m->setPosEulerAngles(&at, &facing);
  m->process(0.0f);
  CEmitter* emitter = new CEmitter;
  m_poGame->addActorToList(emitter);
  m->vVFXAttachToBone(emitter, "arm");  // no effect running: nothing to attach
  DynamicString error;
  CStrList cached;
  // The effect is cached before it is started; the handle is then checked, because zero stands for
  // no effect.
  ASSERT_TRUE(gFx.cacheEffect("Test\\Glow.lxa", error, cached)) << static_cast<const char*>(error);
  emitter->m_nFxHandle = gFx.startEffect("Test\\Glow.lxa", 0, false);
  ASSERT_NE(emitter->m_nFxHandle, 0);
  // A place that neither the robot nor its arm is near, so any attachment that should not have
  // happened shows as a move away from it.
  gFx.setEffectPosition(emitter->m_nFxHandle, CVector(-5.0f, -5.0f, -5.0f));
  // The cast gives the null the same type as the text beside it, which the loop's braced list
  // needs.
  for (const char* bone : {"no such bone", static_cast<const char*>(nullptr)}) m->vVFXAttachToBone(emitter, bone);
  m->vVFXAttachToBone(nullptr, "arm");
  // The effects are stepped before each reading, so the position read is the one they settled on
  // after the calls above.
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(gLumivex.getEffectInstanceFromHandle(emitter->m_nFxHandle)->m_position, CVector(-5.0f, -5.0f, -5.0f))
      << "an unknown bone leaves the effect where it was";
  m->vVFXAttachToBone(emitter, "arm");
  gLumivex.process(0.1f, 0);
  const CVector placed = gLumivex.getEffectInstanceFromHandle(emitter->m_nFxHandle)->m_position;
  // The arm sits a little off the robot's own position, hence the wide margin; 40 is still far
  // from the -5 where the effect was left.
  EXPECT_NEAR(placed.x, 40.0f, 2.0f) << "it follows the robot's arm";
  EXPECT_NEAR(placed.z, 10.0f, 2.0f);
  gFx.killEffect(emitter->m_nFxHandle);
  // The handle is cleared along with the effect, so the emitter does not go on naming one that has
  // been killed.
  emitter->m_nFxHandle = 0;
}

}  // namespace
