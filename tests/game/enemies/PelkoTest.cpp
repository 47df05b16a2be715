// The allied sniper: its class and machine, no page and no body, its rifle, and the one
// sure shot each order gives: at the shot's signal, or on leaving the shot without one; a
// second order while a shot is pending; a target gone before the shot; bad orders.
#include "game/enemies/Pelko.h"

#include "core/Address32.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/enemies/AlliedSoldierFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives a sniper with script-style orders and judges it by the shots left in the actor list.
// snipe() gives the order, step() runs the machine and shots() reads back what is in flight, so a
// test finds the moment of firing by comparing counts between steps.
class PelkoTest : public CAlliedFixture {
 protected:
  // The rifle shoots, at the page's slow default speed: the shots stay in flight while a
  // test counts them (the page is back at its defaults after each test).
  void SetUp() override {
    // The base set-up goes first, so nothing it does can overwrite the shoot flag set after it.
    CAlliedFixture::SetUp();
    CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_GaussRifle].m_bShoot = true;
  }
  // The live shots the sniper fired, each with its sure target and height.
  struct SShot {
    // A raw pointer read from the shot; the tests compare it and never follow it.
    CActor* poTarget;
    float fHeight;
  };
  // Takes a snapshot of the whole actor list, in list order. A shot that has been disabled drops
  // out, so a count that stays at 1 also means the shot is still flying.
  std::vector<SShot> shots(CPelko* sniper) const {
    std::vector<SShot> out;
    for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor()) {
      CShotBase* shot = dynamic_cast<CShotBase*>(a);
      // The cast gives null for actors that are not shots, so it has to be tested before the two
      // calls on the shot.
      if (shot && shot->isEnabled() && shot->poGetShooter() == sniper)
        out.push_back({shot->poGetGuaranteedTarget(), shot->m_fGuaranteedTargetHeight});
    }
    return out;
  }
  // The order as the level script gives it.
  static void snipe(CPelko* sniper, CActor* target, float fOffsetY) {
    // The export is looked up by its full signature text, so a changed parameter list stops the
    // helper at the assert. That assert leaves only this helper, and the test goes on without the
    // order.
    const OstrelExport* record = OstrelVirtualMachine::findExport("void CPelko::vSnipe{@CPelko}(@CActor,float)");
    ASSERT_NE(record, nullptr);
    // The argument block holds the sniper, the target, the height and a spare zero. A zero word is
    // how a null sniper or target reaches the native.
    uint32_t words[4] = {sniper ? pointerToAddress32(sniper) : 0u, target ? pointerToAddress32(target) : 0u, 0, 0};
    // Copies the float's bits and does not convert the value: 2.5f goes in as 0x40200000, where an
    // assignment would store the integer 2.
    std::memcpy(&words[2], &fOffsetY, 4);
    OstrelVirtualMachine::findNative(record->value, nullptr)(words);
  }
  // Returns what the call prints to stderr with warnings switched on, and leaves them off
  // afterwards. Google Test allows one stderr capture at a time, so the call must not use this
  // helper itself.
  static std::string warnings(const std::function<void()>& call) {
    OSHostSetOption("warnings", "1");
    testing::internal::CaptureStderr();
    call();
    std::string out = testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    return out;
  }
};

TEST_F(PelkoTest, TheSniperHasItsMachineAndTableButNoPageAndNoBody) {
  CEntityClassType& type = CPelko::registryEntry();
  EXPECT_STREQ(type.getName(), "CPelko");
  EXPECT_EQ(type.getParent(), &CBCCharacter::registryEntry());
  EXPECT_NE(type.getFactory(), nullptr);
  EXPECT_EQ(type.getLatestVersion(), 1);
  EXPECT_EQ(type.getNumProperties(), CBCCharacter::registryEntry().getNumProperties());
  // Both spellings of the page name are tried, so a page registered under either one would be
  // found.
  EXPECT_EQ(gGVars->findMember("Pelko", "Health"), nullptr);
  EXPECT_EQ(gGVars->findMember("CPelko", "Cylinder Top"), nullptr);

  CPelko* p = sniper();
  EXPECT_NE(dynamic_cast<SM_Pelko*>(p->m_poSM), nullptr);
  EXPECT_STREQ(p->m_modelInstance.getModelName(), "characters\\npcs\\pelko\\pelko.dfm");
  EXPECT_EQ(p->m_nAnimationLookupCount, 2);
  EXPECT_STREQ(p->m_modelInstance.szAnimation_GetByEnum(0), "pelko_idle_sniper_rifle");
  EXPECT_STREQ(p->m_modelInstance.szAnimation_GetByEnum(1), "pelko_idle_sniper_shoot");
  EXPECT_FLOAT_EQ(p->fGetTweak_CylinderTop(), 1.0f);
  EXPECT_FLOAT_EQ(p->fGetTweak_CollisionRadius(), 0.49f);
  EXPECT_FLOAT_EQ(p->m_fCapsuleRadius, 0.49f) << "the capsule takes the constants as they are";
  // Slot 0 stays empty until the first step takes the machine from its start to the idle; by then
  // the rifle is in hand.
  EXPECT_STREQ(weaponClass(p, 0), "") << "set-up gives the rifle back";
  step(p);
  EXPECT_EQ(state(p), S_IDLE);
  EXPECT_STREQ(playing(p), "pelko_idle_sniper_rifle");
  EXPECT_STREQ(weaponClass(p, 0), "CGaussRifle");
  EXPECT_STREQ(p->poGetWeapon(0)->szGetTag(), "r_hand");
  EXPECT_EQ(p->m_poBody, nullptr) << "nothing collides with the sniper";
  EXPECT_EQ(p->m_apGeom[0], nullptr);
  step(p, 40);
  EXPECT_STREQ(playing(p), "pelko_idle_sniper_rifle") << "the idle goes on";

  // Disabled, it holds nothing.
  m_poGame->enableActor(p, false);
  EXPECT_STREQ(weaponClass(p, 0), "");
}

// Checks the transition table alone, on a machine with no owner. Rows follow states and columns
// follow events: "-" is refused and keeps the state, "again" is accepted and stays in it. S_SHOOT
// with E_SHOOT is the "again" cell, the one a second order relies on while a shot is pending.
TEST_F(PelkoTest, TheMachineShootsFromTheIdleAgainFromTheShotAndIsDoneBackToTheIdle) {
  const EState states[] = {S_START, S_END, S_IDLE, S_SHOOT};
  const EEvent events[] = {E_INIT, E_DONE, E_SHOOT};
  const char* const expected[4][3] = {
      {"S_IDLE", "-", "-"}, {"-", "-", "-"}, {"-", "-", "S_SHOOT"}, {"-", "S_IDLE", "again"}};
  SM_Pelko machine;
  DynamicString error;
  CStrList warnings;
  machine.setup(error, warnings);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(std::string(g_aszStateNames[states[i]]) + " " + g_aszEEventNames[events[j]]);
      // Written directly, so each cell starts from its own state whatever the cell before it did.
      machine.m_eCurrentState = states[i];
      const std::string want = expected[i][j];
      EXPECT_EQ(machine.bProcessEvent(events[j]), want != "-");
      const std::string now = g_aszStateNames[machine.m_eCurrentState];
      EXPECT_EQ(now, want == "-" || want == "again" ? g_aszStateNames[states[i]] : want);
    }
}

TEST_F(PelkoTest, EachOrderGivesOneSureShotAtTheSignalAndNoneLater) {
  CPelko* p = sniper();
  step(p);
  CActor* target = node(CVector(0, 0, 60));
  snipe(p, target, 2.5f);
  EXPECT_EQ(state(p), S_SHOOT);
  EXPECT_STREQ(playing(p), "pelko_idle_sniper_shoot");
  EXPECT_EQ(p->m_hActor_SnipeTarget.ptr(), nullptr) << "the order moved to the shot";
  EXPECT_EQ(p->m_hActor_ShotTarget.ptr(), target);
  EXPECT_FLOAT_EQ(p->m_fShotOffsetY, 2.5f);
  step(p, 12);
  EXPECT_TRUE(shots(p).empty()) << "nothing before the signal";
  // The signal falls after step 12 and no later than step 18 of the shot.
  step(p, 6);
  const std::vector<SShot> fired = shots(p);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].poTarget, target);
  EXPECT_FLOAT_EQ(fired[0].fHeight, 2.5f);
  // The target is cleared once the shot is given, so nothing is left pending when the state ends.
  EXPECT_EQ(p->m_hActor_ShotTarget.ptr(), nullptr);
  step(p, 20);
  EXPECT_EQ(state(p), S_IDLE);
  EXPECT_EQ(shots(p).size(), 1u) << "leaving the shot fires nothing more";

  // An order without a height aims at the target's position.
  p = sniper(CVector(5, 0, 0));
  step(p);
  p->vSnipe(target, 0.0f);
  // The code is global and keeps its value between calls, so it is cleared before the order whose
  // result is read.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  snipe(p, target, 0.0f);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
  EXPECT_FLOAT_EQ(p->m_fShotOffsetY, 0.0f);
}

// The second order comes 5 steps in, before the signal, and enters the shot state again. Leaving
// it the first time fires the pending shot at the first target with height 1; only then do the
// second target and its height 3 become the pending shot.
TEST_F(PelkoTest, ASecondOrderFiresThePendingShotAtOnceAndAimsTheNextAtItsOwnTarget) {
  CPelko* p = sniper();
  step(p);
  CActor* first = node(CVector(0, 0, 60));
  CActor* second = node(CVector(10, 0, 60));
  snipe(p, first, 1.0f);
  step(p, 5);
  snipe(p, second, 3.0f);
  std::vector<SShot> fired = shots(p);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].poTarget, first);
  EXPECT_FLOAT_EQ(fired[0].fHeight, 1.0f);
  EXPECT_EQ(p->m_hActor_ShotTarget.ptr(), second);
  EXPECT_FLOAT_EQ(p->m_fShotOffsetY, 3.0f);
  // The order's own height goes back to 0 once it has moved to the shot.
  EXPECT_FLOAT_EQ(p->m_fSnipeOffsetY, 0.0f);
  step(p, 40);
  fired = shots(p);
  ASSERT_EQ(fired.size(), 2u);
  bool bSecond = false;
  // Searched and not indexed, because the order of the two shots in the actor list is not part of
  // the rule. The height is passed on unchanged, so an exact comparison holds.
  for (const SShot& s : fired) bSecond = bSecond || (s.poTarget == second && s.fHeight == 3.0f);
  EXPECT_TRUE(bSecond);
}

TEST_F(PelkoTest, AShotWithoutItsSignalFiresAsTheStateIsLeft) {
  // Has to come before sniper(), whose set-up reads the body written here.
  writePelko(false);
  CPelko* p = sniper();
  step(p);
  CActor* target = node(CVector(0, 0, 60));
  snipe(p, target, 0.5f);
  // By step 18 a body with the signal would have fired, so 25 steps show that nothing else sets
  // the shot off; the next 10 steps end the move.
  step(p, 25);
  EXPECT_TRUE(shots(p).empty());
  step(p, 10);
  EXPECT_EQ(state(p), S_IDLE);
  const std::vector<SShot> fired = shots(p);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].poTarget, target);
}

TEST_F(PelkoTest, AGoneTargetGetsNoShotAndBadOrdersAreRefused) {
  CPelko* p = sniper();
  step(p);
  CActor* target = node(CVector(0, 0, 60));
  snipe(p, target, 1.0f);
  // Taken out of the list before it is deleted, so the game never walks over a freed actor.
  m_poGame->removeActorFromList(target);
  delete target;
  // Long enough to pass both the signal and the end of the state, so neither way of firing gives a
  // shot.
  step(p, 40);
  EXPECT_TRUE(shots(p).empty());
  EXPECT_EQ(state(p), S_IDLE);
  EXPECT_EQ(p->m_hActor_ShotTarget.ptr(), nullptr);

  // A null target is reported and changes nothing.
  std::string out = warnings([&] { p->vSnipe(nullptr, 1.0f); });
  EXPECT_NE(out.find("CPelko::vSnipe: poTargetActor NULL"), std::string::npos) << out;
  EXPECT_EQ(state(p), S_IDLE);
  // A script reference that names no live actor reads as none.
  snipe(p, nullptr, 1.0f);
  EXPECT_EQ(state(p), S_IDLE);

  // On nothing: the script error.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  // The target is a good one, so the error can only come from the missing sniper.
  snipe(nullptr, node(CVector(0, 0, 9)), 1.0f);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "CPelko::vSnipe - called on NULL object");

  // Signals that are not plain ones are reported.
  out = warnings([&] {
    p->processAnimationSignal(nullptr);
    SAnimationEvent sound;
    // The warning prints the kind as a number, and this one reads 1.
    sound.m_kind = SAnimationEvent::kKindSound;
    p->processAnimationSignal(&sound);
  });
  EXPECT_NE(out.find("CPelko::processAnimationSignal: event NULL"), std::string::npos) << out;
  EXPECT_NE(out.find("CPelko::processAnimationSignal: wrong event type: 1"), std::string::npos) << out;
}

}  // namespace
