// The hero's shield: its attach modes and states (carried, thrown, recalled, turned back,
// caught, held, lying, pulled), the hits of its sweep (once per actor per throw, at most
// five ricochets, the marked target's knockdown), the marked list under the owner's focus
// with its stars and the HUD's word of a lost mark, the upgrades that sharpen a quick throw
// and draw pickups in, the grenade that rides it, and its drawing at an opacity.
#include "effects/Lumivex.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/props/Pickup.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/TrumboltGrenade.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "tests/game/hero/ShieldFixture.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"
#include "tests/game/weapons/WeaponFixture.h"
#include "tools/EffectWriter.h"

#include <memory>
#include <vector>

namespace {

// The same thirtieth of a second that fly() steps by, so tests that call process directly and
// tests that count frames agree on time: 30 frames are one second.
const float kFrame = kShieldFrame;

using CHudRecorder = CFlashEventRecorder;

// ---- Attach modes and states --------------------------------------------------------------------

TEST_F(ShieldFixture, ACarriedShieldHangsOnTheTagOfItsModeAndOnlyMovesWhenCarried) {
  // The fixture starts with the shield on the left arm, and setting the current mode again does
  // nothing, so the rows are ordered to make each one a real change. A left-arm row placed first
  // would pass without attaching anything.
  const struct {
    CShield::EAttachMode eMode;
    const char* szTag;
  } cases[] = {
      {CShield::c_eAttachMode_RightArm, "r_shield"},
      {CShield::c_eAttachMode_Back, "back_shield"},
      {CShield::c_eAttachMode_LeftArm, "l_shield"},
      {CShield::c_eAttachMode_None, "(detached)"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(m_poShield->bSetAttachMode(c.eMode));
    EXPECT_STREQ(tagOf(m_poShield), c.szTag);
    if (c.eMode != CShield::c_eAttachMode_None) {
      EXPECT_EQ(m_poShield->getAttachParent(), m_poHero);
    }
  }
  // The mode already current is not attached again.
  m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
  // detachMe takes the shield off its tag but leaves the recorded mode at LeftArm. The repeated
  // request below therefore compares equal and returns with the shield still loose; code that
  // detaches it by hand can't put it back by asking for the same mode.
  m_poShield->detachMe();
  m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
  EXPECT_STREQ(tagOf(m_poShield), "(detached)");
  // While it flies a new mode is only recorded: the catch attaches by it.
  m_poShield->vThrow(CVector(0, 0, 1));
  m_poShield->bSetAttachMode(CShield::c_eAttachMode_Back);
  EXPECT_STREQ(tagOf(m_poShield), "(detached)");
  EXPECT_EQ(m_poShield->nGetAttachMode(), CShield::c_eAttachMode_Back);
}

// The recall is asked for on both sides of the quarter second: after 6 frames (0.2 s) it is
// dropped and not remembered, since the shield is still flying out two frames later; after 9
// frames (0.3 s) it takes effect on the next frame.
TEST_F(ShieldFixture, AThrowFliesOutAndARecallTurnsItOnlyAfterAQuarterSecond) {
  m_poShield->vThrow(CVector(0, 0, 1));
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Thrown);
  EXPECT_EQ(m_poShield->nGetAttachMode(), CShield::c_eAttachMode_LeftArm);
  EXPECT_STREQ(tagOf(m_poShield), "(detached)");
  EXPECT_FLOAT_EQ(m_poShield->m_vecVelocity.z, CShield::sGVar_fThrow_SpeedHarvik);
  fly(6);  // 0.2 s
  m_poShield->vReturn();
  fly(1);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Thrown) << "too early to recall";
  // Seven frames are 0.233 s, so passing 10 feet takes an average of about 43 feet per second: the
  // refused recall neither stopped the shield nor turned it.
  EXPECT_GT(m_poShield->getWorldPosition().z, 10.0f);
  fly(2);  // 0.3 s
  m_poShield->vReturn();
  fly(1);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Returning);
  // Left alone, a throw turns back after MaxThrownTime.
  m_poShield->vRestoreToNormal();
  m_poShield->vThrow(CVector(1, 0, 0));
  // 89 frames are 2.97 s and 91 are 3.03 s, which brackets a limit of three seconds. The two-frame
  // step over the boundary leaves room for rounding in the summed frame times. The clock must also
  // start afresh with this second throw, or the 0.33 s of the first would end it early.
  fly(89);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Thrown);
  fly(2);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Returning);
}

TEST_F(ShieldFixture, AStraightThrowTurnsBackFiftyFeetAboveOrBelowWhereItWasThrown) {
  // Far beyond what one frame of flight can cover, so the marked row shows that a marked throw is
  // exempt from the height limit and not that it arrived somewhere.
  CShieldTestVictim* target = victim(CVector(0, 200, 400));
  target->m_nGround = -1;
  // The rise is counted from the height of the throw, y = 4, and not from the ground: 51 puts the
  // shield at y = 55 and turns it back, 49 puts it at 53 and lets it fly on, and -51 puts it at
  // -47. With a mark even 60 is allowed.
  const struct {
    float fRise;
    bool bTargeted;
    EShieldState eAfter;
  } cases[] = {
      {51.0f, false, c_eShieldState_Returning},
      {-51.0f, false, c_eShieldState_Returning},
      {49.0f, false, c_eShieldState_Thrown},
      {60.0f, true, c_eShieldState_Thrown},
  };
  // Marking needs both a focus maximum and usable focus; with either at zero nAddTarget would
  // answer -1 and the targeted row would stop at its assertion.
  m_poHero->m_nFocusMax = m_poHero->m_nFocusUsable = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fRise);
    m_poShield->vRestoreToNormal();
    m_poShield->detachMe();
    const CVector start(0.0f, 4.0f, 0.0f);
    m_poShield->setPosEulerAngles(&start, nullptr);
    if (c.bTargeted) {
      ASSERT_EQ(m_poShield->nAddTarget(target), 0);
    }
    // The throw has to come after the shield is set at y = 4 and before it is lifted, because the
    // height at the moment of the throw is the one the limit is measured from.
    m_poShield->vThrow(CVector(1, 0, 0));
    const CVector high(m_poShield->getWorldPosition().x, 4.0f + c.fRise, 0.0f);
    m_poShield->setPosEulerAngles(&high, nullptr);
    fly(1);
    EXPECT_EQ(m_poShield->eGetState(), c.eAfter);
  }
  // The targeted row is the last one, so its mark is not inherited by a straight throw; it is
  // dropped here before the level and the target go.
  m_poShield->vClearTargets();
}

TEST_F(ShieldFixture, TheReturningShieldCallsForTheCatchWithinTwoFeetAndHangsOnAtSevenTenths) {
  // The distances are those before the frame's move, and the checks see them after it. At 60 feet
  // per second a frame of 0.001 s covers 0.06 feet: 2.10 becomes 2.04 and stays silent, 1.95
  // becomes 1.89 and calls, 0.78 becomes 0.72 and is not yet caught, 0.74 becomes 0.68 and is.
  const struct {
    float fDistance;  // from the point 4 feet above the owner, before a frame of 0.06 feet
    bool bCatchCalled;
    bool bCaught;
  } cases[] = {
      {2.10f, false, false},
      {1.95f, true, false},
      {0.78f, true, false},
      {0.74f, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fDistance);
    m_poShield->vRestoreToNormal();
    m_poShield->detachMe();
    // The state is written directly, without a throw and a recall, so that the shield starts its
    // return at exactly the distance of the row.
    m_poShield->m_eShieldState = c_eShieldState_Returning;
    const CVector start(c.fDistance, 4.0f, 0.0f);
    m_poShield->setPosEulerAngles(&start, nullptr);
    // Only the events of the one frame that follows are to be counted.
    m_poHero->m_vecEvents.clear();
    fly(1, 0.001f);
    EXPECT_EQ(m_poHero->count(E_CATCH), c.bCatchCalled ? 1 : 0);
    EXPECT_EQ(m_poShield->eGetState(), c.bCaught ? c_eShieldState_Carried : c_eShieldState_Returning);
    EXPECT_STREQ(tagOf(m_poShield), c.bCaught ? "l_shield" : "(detached)");
  }
  // Already catching, he is not told again.
  m_poShield->detachMe();
  m_poShield->m_eShieldState = c_eShieldState_Returning;
  // One foot lies between the two limits: near enough that the catch would be called for, too far
  // for the shield to hang on and end the return before the check.
  const CVector near(1.0f, 4.0f, 0.0f);
  m_poShield->setPosEulerAngles(&near, nullptr);
  // The hero's machine is off in this fixture and merely records events, so E_CATCH would never
  // bring him into this state; it has to be set by hand.
  m_poHero->poGetSM()->m_eCurrentState = S_CATCH;
  m_poHero->m_vecEvents.clear();
  fly(1, 0.001f);
  EXPECT_EQ(m_poHero->count(E_CATCH), 0);
}

// The holder's path runs Held, HolderThrown, Lying and then Returning, with the pull as the
// owner's way to cut the lying short. The holder is forgotten by the time the shield lies, and the
// indicator effect exists for as long as that state lasts.
TEST_F(ShieldFixture, AHolderTakesItThrowsItThroughAnythingAndItLiesUntilItReturnsOrIsPulled) {
  CShieldTestVictim* holder = victim(CVector(0, 0, 20));
  CShieldTestVictim* between = victim(CVector(0, 4, 30));
  m_poShield->vBerserkerCatch(holder);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Held);
  EXPECT_EQ(m_poShield->getAttachParent(), holder);
  EXPECT_STREQ(tagOf(m_poShield), "r_hand");
  m_poShield->vBerserkerThrow(CVector(0, 4, 40), CEulerAngles(0, 0, 0));
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_HolderThrown);
  fly(30);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Lying);
  EXPECT_EQ(m_poShield->getWorldPosition().z, 40.0f) << "the drop point is reached exactly";
  EXPECT_TRUE(between->m_vecHits.empty()) << "the holder's throw passes through actors";
  EXPECT_EQ(m_poShield->poGetHolder(), nullptr);
  EXPECT_NE(m_poShield->m_nIndicatorEffect, 0);
  // It returns by itself after Throw_BerserkerReturnTime (it has lain half a second)...
  fly(120);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Lying);
  fly(20);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Returning);
  EXPECT_EQ(m_poShield->m_nIndicatorEffect, 0) << "the indicator lives only while it lies";
  // ...unless the owner pulls it from the wall first.
  m_poShield->vWarpToStuckPos(CVector(5, 9, 5), CEulerAngles(0, 0, 0));
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Lying);
  m_poHero->m_vecEvents.clear();
  m_poShield->vPullFromWall();
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Pulled);
  EXPECT_EQ(m_poShield->getWorldPosition().y, 0.0f) << "at the owner's height";
  EXPECT_EQ(m_poHero->count(E_SYNC), 1);
  fly(1);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried) << "no pull animation to wait for";
  EXPECT_STREQ(tagOf(m_poShield), "l_shield");
}

// A restore normally leaves the shield on the hero. When it was held and the holder no longer
// exists, it becomes Carried with the mode None and no parent, so a caller can't take Carried to
// mean that it hangs on an arm.
TEST_F(ShieldFixture, ARestoreWhileHeldByAHolderThatIsGoneDetachesIt) {
  CShieldTestVictim* holder = victim(CVector(0, 0, 20));
  m_poShield->vBerserkerCatch(holder);
  // The shield is taken off the holder before he is deleted, so that it is not left attached to a
  // dead actor while the restore still has to deal with the lost holder.
  m_poShield->detachMe();
  m_poGame->removeActorFromList(holder);
  holder->deleteThis();
  m_poShield->vRestoreToNormal();
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried);
  EXPECT_EQ(m_poShield->nGetAttachMode(), CShield::c_eAttachMode_None);
  EXPECT_STREQ(tagOf(m_poShield), "(detached)");
}

// ---- Hits ---------------------------------------------------------------------------------------

TEST_F(ShieldFixture, AnActorIsHurtOncePerThrowAndAgainByTheNextThrow) {
  CShieldTestVictim* v = victim(CVector(0, 4, 12));
  m_poShield->vThrow(CVector(0, 0, 1));
  fly(90);
  ASSERT_EQ(v->m_vecHits.size(), 1u) << "struck going out, not again coming back";
  EXPECT_EQ(v->m_vecHits[0].damageType, eDamageStun);
  EXPECT_FLOAT_EQ(v->m_vecHits[0].strength, CShield::sGVar_fDamage_NonCharacter);
  EXPECT_EQ(v->m_vecHits[0].getWeapon(), m_poShield);
  EXPECT_EQ(v->m_vecHits[0].getWhoFired(), m_poHero);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried) << "a straight throw turns back at its first hit";
  m_poShield->vThrow(CVector(0, 0, 1));
  fly(90);
  EXPECT_EQ(v->m_vecHits.size(), 2u);
}

TEST_F(ShieldFixture, TheMarkedTargetIsKnockedDownOnArrivalAndTheFlightGoesOnToTheNext) {
  m_poHero->m_nFocusMax = m_poHero->m_nFocusUsable = 3;
  // The marks stand on three corners of a square around the hero. The throw is aimed along z,
  // between the first two, so reaching the first shows that the mark steers the flight and not the
  // direction given. The way from the first to the last crosses the middle of the square, far from
  // the disabled one, which therefore can't be struck by chance.
  CShieldTestVictim* first = victim(CVector(20, 4, 20), -1);
  CShieldTestVictim* gone = victim(CVector(-20, 4, 20), -1);
  CShieldTestVictim* last = victim(CVector(-20, 4, -20), -1);
  ASSERT_EQ(m_poShield->nAddTarget(first), 0);
  ASSERT_EQ(m_poShield->nAddTarget(gone), 1);
  ASSERT_EQ(m_poShield->nAddTarget(last), 2);
  // Disabled after it was marked and before the throw, so it still holds its place in the list and
  // has to be passed over in flight.
  m_poGame->enableActor(gone, false);
  m_poShield->vThrow(CVector(0, 0, 1));
  EXPECT_EQ(m_poShield->poGetCurrentTarget(), first);
  fly(60);
  ASSERT_EQ(first->m_vecHits.size(), 1u);
  EXPECT_EQ(first->m_vecHits[0].damageType, eDamageKnockdown);
  EXPECT_TRUE(gone->m_vecHits.empty()) << "a disabled mark is skipped";
  ASSERT_EQ(last->m_vecHits.size(), 1u);
  EXPECT_EQ(m_poShield->poGetCurrentTarget(), nullptr);
  EXPECT_NE(m_poShield->eGetState(), c_eShieldState_Thrown) << "none left: it turns back";
}

TEST_F(ShieldFixture, AMarkDeletedInFlightIsSkippedForTheNextOne) {
  m_poHero->m_nFocusMax = m_poHero->m_nFocusUsable = 3;
  CShieldTestVictim* doomed = victim(CVector(0, 4, 40), -1);
  CShieldTestVictim* next = victim(CVector(30, 4, 0), -1);
  ASSERT_EQ(m_poShield->nAddTarget(doomed), 0);
  ASSERT_EQ(m_poShield->nAddTarget(next), 1);
  m_poShield->vThrow(CVector(0, 0, 1));
  // The mark is deleted after the flight has begun, while it is the one being flown to. The next
  // frame must notice that it is gone and take the second mark, instead of following a dead actor
  // or turning back.
  fly(2);
  m_poGame->removeActorFromList(doomed);
  doomed->deleteThis();
  fly(1);
  EXPECT_EQ(m_poShield->poGetCurrentTarget(), next);
  fly(30);
  EXPECT_EQ(next->m_vecHits.size(), 1u);
}

// The sweep is run directly, without flying. vPrepareSweep clears the record of actors already
// struck, which is why the wall is hurt in each of the seven passes, but it leaves the bounce
// count alone: the count climbs 1 to 5 and stays there in passes 6 and 7.
TEST_F(ShieldFixture, ShieldSurfacesReflectTheFlightAtMostFiveTimesInItsLife) {
  CShieldTestVictim* wall = victim(CVector(0, 4, 3), CShield::kGroundTypeShield);
  for (int throwNo = 1; throwNo <= 7; ++throwNo) {
    SCOPED_TRACE(throwNo);
    m_poShield->vPrepareSweep();
    // Set anew in each pass, because the previous reflection left the velocity pointing back.
    m_poShield->m_vecVelocity = CVector(0, 0, 80);
    m_poShield->bProcessCollision(CVector(0, 4, 0), CVector(0, 4, 6), kFrame);
    EXPECT_EQ(m_poShield->m_nBounceCount, throwNo < 5 ? throwNo : 5);
    // A head-on reflection of 80 is -80. The scatter takes very little off it: one degree leaves
    // about -79.99, well inside the margin of 1.
    if (throwNo <= 5)
      EXPECT_LT(m_poShield->m_vecVelocity.z, -79.0f) << "reflected, scattered below a degree";
    else
      EXPECT_EQ(m_poShield->m_vecVelocity.z, 80.0f) << "no more ricochets";
    EXPECT_EQ(wall->m_vecHits.size(), static_cast<size_t>(throwNo)) << "the surface's actor is hurt";
  }
}

TEST_F(ShieldFixture, QueriesSeeTheShieldAsAShieldSurfaceOrPassThrough) {
  m_poShield->detachMe();
  // Purpose and collision type decide together. With type 1, purpose 0 meets a shield surface,
  // purpose 5 is hit but sees plain ground 0, and purpose 4 passes through. With type 0, purpose 0
  // passes through as well, while purpose 7 still hits.
  const struct {
    int nPurpose;
    int nCollisionType;
    bool bHit;
    int nGround;
  } cases[] = {
      {0, 1, true, CShield::kGroundTypeShield}, {5, 1, true, 0}, {4, 1, false, 0},
      {0, 0, false, 0},                         {7, 0, true, CShield::kGroundTypeShield},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nPurpose);
    m_poShield->m_nCollisionType = c.nCollisionType;
    CCollisionInfo query;
    query.setDefaults();
    query.m_nPurpose = c.nPurpose;
    SCollisionResult result;
    query.setResultList(&result, 0, 1);
    query.setupRay(CVector(0, 4, -5), CVector(0, 4, 5));
    EXPECT_EQ(m_poShield->collideWithMe(query), c.bHit);
    if (c.bHit) {
      EXPECT_EQ(query.getResult()->m_context.m_nSurface, c.nGround);
    }
    // result is declared after query and so is destroyed before it; the query lets go of the list
    // first and never holds a pointer to a dead object.
    query.setResultList(nullptr, 0, 0);
  }
  m_poShield->m_nCollisionType = 1;
}

// std::sort requires a strict ordering. A comparison that answered true for equal times would
// break that rule, and the sort could then run past the ends of the array.
TEST(ShieldSortTest, TheHitOrderIsStrictSoAStandardSortMayUseIt) {
  SCollisionResult a, b;
  a.m_fT = b.m_fT = 0.5f;
  EXPECT_FALSE(CShield::collisionResultCmpFunc(a, a)) << "irreflexive";
  EXPECT_FALSE(CShield::collisionResultCmpFunc(a, b));
  EXPECT_FALSE(CShield::collisionResultCmpFunc(b, a)) << "equal T compares false both ways";
  b.m_fT = 0.25f;
  EXPECT_TRUE(CShield::collisionResultCmpFunc(b, a));
  // A full sweep of many equal times sorts nearest first without reading out of bounds.
  SCollisionResult results[CShield::kMaxSweepResults];
  // Two thirds of the entries share 0.5 and the rest 0.75, so nearly every comparison meets equal
  // values. The array is filled to its limit, leaving no spare entries to hide a step too far.
  for (int i = 0; i < CShield::kMaxSweepResults; ++i) results[i].m_fT = (i % 3 == 0) ? 0.75f : 0.5f;
  // The single smallest time starts inside the array, so it reaches the front only if the sort
  // really moves it.
  results[7].m_fT = 0.1f;
  CShield::vSortResults(results, CShield::kMaxSweepResults);
  EXPECT_EQ(results[0].m_fT, 0.1f);
  for (int i = 1; i < CShield::kMaxSweepResults; ++i) EXPECT_LE(results[i - 1].m_fT, results[i].m_fT);
}

// ---- Marks and stars ----------------------------------------------------------------------------

class ShieldMarksFixture : public ShieldFixture {
 protected:
  // Both globals are saved before the overlay is built, although only gOverlay is assigned here,
  // so that TearDown can put back gHud too. The recorder is handed to the HUD's container and not
  // deleted by this fixture; its pointer is good only while the overlay lives.
  void SetUp() override {
    ShieldFixture::SetUp();
    m_poPreviousOverlay = gOverlay;
    m_poPreviousHud = gHud;
    m_poOverlay.reset(new COverlay);
    gOverlay = m_poOverlay.get();
    m_poRecorder = new CHudRecorder;
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(m_poRecorder);
    for (int i = 0; i < 4; ++i) {
      m_apoTargets[i] = victim(CVector(10.0f * i, 0, 30), -1);
      // Without this flag an actor does not stay marked: clearing it is one of the ways a mark is
      // lost.
      m_apoTargets[i]->vSetGameActorFlagShieldTarget(true);
    }
  }
  // The order matters. Marks and focus are dropped first, then a frame of zero length lets the
  // shield remove its star effects while the overlay still exists. gOverlay is switched back
  // before the overlay is destroyed, so it never points at a dead one, and the base fixture
  // unloads the level and its targets last.
  void TearDown() override {
    m_poShield->vClearTargets();
    m_poHero->m_bShieldFocus = false;
    m_poShield->process(0.0f);  // the stars go
    gOverlay = m_poPreviousOverlay;
    m_poOverlay.reset();
    gHud = m_poPreviousHud;
    ShieldFixture::TearDown();
  }
  // The event's first value is the slot of the lost mark, which lets a test tell one lost mark
  // from another.
  int lostEvents(int slot) const {
    int n = 0;
    for (const FlashEvent& e : m_poRecorder->m_vecEvents)
      n += e.eType == eFlashEvent_ShieldTargetReleased && e.nValue1 == slot;
    return n;
  }
  COverlay* m_poPreviousOverlay = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  std::unique_ptr<COverlay> m_poOverlay;
  CHudRecorder* m_poRecorder = nullptr;
  CShieldTestVictim* m_apoTargets[4] = {};
};

// nAddTarget answers with the slot it filled, counting from 0, or -1 when it refuses; a refused
// call leaves the list as it was.
TEST_F(ShieldMarksFixture, MarksAreCappedByTheFocusMaximumAndNeedUsableFocus) {
  m_poHero->m_nFocusMax = 3;
  m_poHero->m_nFocusUsable = 3;
  EXPECT_EQ(m_poShield->nAddTarget(m_apoTargets[0]), 0);
  EXPECT_EQ(m_poShield->nAddTarget(m_apoTargets[0]), -1) << "the same actor twice";
  EXPECT_EQ(m_poShield->nAddTarget(m_apoTargets[1]), 1);
  EXPECT_EQ(m_poShield->nAddTarget(m_apoTargets[2]), 2);
  EXPECT_EQ(m_poShield->nAddTarget(m_apoTargets[3]), -1) << "beyond the focus maximum";
  // Emptied so that the last refusal can only come from the missing usable focus: the maximum is
  // still 3 and every slot is free.
  m_poShield->vClearTargets();
  m_poHero->m_nFocusUsable = 0;
  EXPECT_EQ(m_poShield->nAddTarget(m_apoTargets[0]), -1) << "no usable focus";
  EXPECT_EQ(m_poShield->nGetMarkedCount(), 0);
}

TEST_F(ShieldMarksFixture, ALostMarkIsReportedToTheHudUnlessTheThrowIsQuick) {
  m_poHero->m_nFocusMax = m_poHero->m_nFocusUsable = 3;
  m_poHero->m_bShieldFocus = true;  // the aimed list is open
  ASSERT_EQ(m_poShield->nAddTarget(m_apoTargets[0]), 0);
  ASSERT_EQ(m_poShield->nAddTarget(m_apoTargets[1]), 1);
  // This actor is already marked in slot 1 and now also stands first among the candidates. The
  // next frame removes it from that list, so slot 0 becomes empty while the second candidate keeps
  // slot 1.
  m_poShield->vAddPossibleTarget(m_apoTargets[1], false);
  m_poShield->vAddPossibleTarget(m_apoTargets[2], false);
  m_poShield->process(kFrame);
  EXPECT_NE(m_poShield->nGetMarkedIcon(0), 0);
  EXPECT_NE(m_poShield->nGetMarkedIcon(1), 0);
  EXPECT_EQ(m_poShield->poGetPossibleTarget(0), nullptr) << "a marked candidate shows only its activated star";
  EXPECT_EQ(m_poShield->nGetPossibleIcon(0), 0);
  EXPECT_NE(m_poShield->nGetPossibleIcon(1), 0);
  m_poGame->enableActor(m_apoTargets[0], false);
  m_poShield->process(kFrame);
  EXPECT_EQ(m_poShield->nGetMarkedIcon(0), 0);
  EXPECT_EQ(lostEvents(0), 1);
  m_poShield->process(kFrame);
  EXPECT_EQ(lostEvents(0), 1) << "once";
  // The other mark is lost in a different way, by its flag and not by being disabled, and under a
  // quick throw: the star still goes, only the HUD's event is held back.
  g_bQuickThrow = true;
  m_apoTargets[1]->vSetGameActorFlagShieldTarget(false);
  m_poShield->process(kFrame);
  EXPECT_EQ(m_poShield->nGetMarkedIcon(1), 0);
  EXPECT_EQ(lostEvents(1), 0) << "a quick throw reports nothing";
}

// The aimed list is open while the hero has shield focus. Closing it drops ordinary candidates at
// the shield's next frame, not at once, but refuses new ones immediately; forced entries pass
// both.
TEST_F(ShieldMarksFixture, ClosingTheAimedListKeepsOnlyForcedCandidatesAndTheirStars) {
  m_poHero->m_bShieldFocus = true;
  m_poShield->vAddPossibleTarget(m_apoTargets[0], false);
  m_poShield->vAddPossibleTarget(m_apoTargets[1], true);
  m_poShield->process(kFrame);
  ASSERT_NE(m_poShield->nGetPossibleIcon(0), 0);
  ASSERT_NE(m_poShield->nGetPossibleIcon(1), 0);
  m_poHero->m_bShieldFocus = false;
  m_poShield->vAddPossibleTarget(m_apoTargets[2], false);
  EXPECT_EQ(m_poShield->poGetPossibleTarget(2), nullptr) << "a closed list takes forced candidates only";
  m_poShield->process(kFrame);
  EXPECT_EQ(m_poShield->poGetPossibleTarget(0), nullptr);
  EXPECT_EQ(m_poShield->nGetPossibleIcon(0), 0);
  EXPECT_EQ(m_poShield->poGetPossibleTarget(1), m_apoTargets[1]);
  EXPECT_NE(m_poShield->nGetPossibleIcon(1), 0);
  // The count is 0 although slot 1 still holds the forced candidate, so it must not be used as the
  // bound when walking the occupied slots.
  EXPECT_EQ(m_poShield->nGetPossibleCount(), 0);
  // A new forced entry does not take the slot the old one still holds.
  m_poShield->vAddPossibleTarget(m_apoTargets[3], true);
  EXPECT_EQ(m_poShield->poGetPossibleTarget(1), m_apoTargets[1]);
  EXPECT_EQ(m_poShield->poGetPossibleTarget(0), m_apoTargets[3]);
}

// ---- Upgrades and the carried grenade -------------------------------------------------------------

// A combat character that keeps the strengths that hurt it.
class CShieldTestFighter : public CBCCharacter {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShieldTestFighter", nullptr, nullptr, 1, &CCharacter::registryEntry(),
                                 sizeof(CShieldTestFighter), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The base is not called, so no damage is carried out and the same fighter can be struck again
  // in every row.
  bool getHurt(SDamageInfo& damage) override {
    m_vecStrengths.push_back(damage.strength);
    return true;
  }
  std::vector<float> m_vecStrengths;
};

// A pickup that keeps who drew it in.
class CShieldTestPickup : public CPickup {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShieldTestPickup", nullptr, nullptr, 1, &CPickup::registryEntry(),
                                 sizeof(CShieldTestPickup), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The base is not called and the pickup stays where it is, so a later frame finds it in range
  // again and the count shows how often it was drawn.
  void vForceSuck(CEntityHandle<CHarvik> hHero) override {
    m_hSuckedBy = hHero;
    ++m_nSucks;
  }
  CEntityHandle<CHarvik> m_hSuckedBy;
  int m_nSucks = 0;
};

class ShieldUpgradesFixture : public ShieldFixture {
 protected:
  // The game's persistent data is replaced by the fixture's own, new for each test, so an upgrade
  // unlocked in one does not reach the next. The old pointer is put back before the base fixture
  // tears down.
  void SetUp() override {
    ShieldFixture::SetUp();
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
  }
  void TearDown() override {
    gPersistentData = m_poPreviousData;
    ShieldFixture::TearDown();
  }
  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
};

TEST_F(ShieldUpgradesFixture, OnlyAQuickThrowWithShieldUnstoppableCutsCharactersForAHundredBehindTheRazor) {
  // The fighter is never placed in the level. No frame is flown in this test; both victims are
  // struck by calling bHurtActor directly.
  CShieldTestFighter fighter;
  CShieldTestVictim* crate = victim(CVector(0, 4, 30));
  // Only the razor trail can start: a throw that draws the plain trail draws nothing.
  gFx.resetEffectCache();
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(gFx.cacheEffect(CShield::c_szVFX_MotionTrailRazor, error, warnings));
  const float fCharacter = CShield::sGVar_fDamage_Character;
  const struct {
    bool bQuick;
    bool bOwned;
    float fOnCharacter;
    bool bRazor;
    bool bComboRestarts;
  } cases[] = {
      {false, false, fCharacter, false, false},
      {true, false, fCharacter, false, true},
      {false, true, fCharacter, false, false},
      {true, true, 100.0f, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "quick " << c.bQuick << ", owned " << c.bOwned);
    // Upgrade and quick throw are set before the throw because the trail is chosen when it starts.
    // The timer begins at 0.7 so that a restart to 0 can be told from a timer left alone.
    m_oData.m_abUpgradeUnlocked[CShield::kUpgradeShieldUnstoppable] = c.bOwned;
    g_bQuickThrow = c.bQuick;
    m_poHero->m_fComboTimer = 0.7f;
    m_poShield->vRestoreToNormal();
    m_poShield->vThrow(CVector(0, 0, 1));
    EXPECT_EQ(m_poShield->m_nTrailEffect != 0, c.bRazor);
    m_poShield->bHurtActor(&fighter, CVector(0, 4, 5), nullptr);
    ASSERT_FALSE(fighter.m_vecStrengths.empty());
    EXPECT_FLOAT_EQ(fighter.m_vecStrengths.back(), c.fOnCharacter);
    EXPECT_FLOAT_EQ(m_poHero->m_fComboTimer, c.bComboRestarts ? 0.0f : 0.7f) << "a quick hit restarts the combo timer";
    m_poShield->bHurtActor(crate, CVector(0, 4, 30), nullptr);
    EXPECT_FLOAT_EQ(crate->m_vecHits.back().strength, CShield::sGVar_fDamage_NonCharacter) << "anything else: as ever";
  }
  m_poShield->vRestoreToNormal();
}

TEST_F(ShieldUpgradesFixture, WithShieldOrbCollectTheFlyingShieldDrawsNearbyPickupsToItsOwner) {
  CShieldTestPickup* near = place(new CShieldTestPickup, CVector(0, 4, 12), 0.25f);
  // Six feet beyond the radius, far more than the pickup's half size of 0.25, so no edge of its
  // box reaches in.
  CShieldTestPickup* far = place(new CShieldTestPickup, CVector(0, 4, 12 + CShield::sGVar_fPickup_SuckRadius + 6.0f),
                                 0.25f);
  const CVector at(0, 4, 12);
  m_poShield->setPosEulerAngles(&at, nullptr);
  // Called by hand while the shield is still carried, which tests the upgrade and the radius apart
  // from the flight.
  m_poShield->vDetectPickups();
  EXPECT_EQ(near->m_nSucks, 0) << "nothing without the upgrade";
  m_oData.m_abUpgradeUnlocked[CShield::kUpgradeShieldOrbCollect] = 1;
  m_poShield->vDetectPickups();
  EXPECT_EQ(near->m_nSucks, 1);
  EXPECT_EQ(near->m_hSuckedBy.ptr(), m_poHero) << "toward the shield's owner";
  EXPECT_EQ(far->m_nSucks, 0) << "beyond Pickup_SuckRadius";
  // In flight it draws them every frame.
  m_poShield->detachMe();
  m_poShield->setPosEulerAngles(&at, nullptr);
  m_poShield->vThrow(CVector(0, 0, 1));
  fly(1);
  EXPECT_EQ(near->m_nSucks, 2);
}

TEST_F(ShieldFixture, AGrenadeRidingTheShieldTurnsItsNextHitIntoAnExplosionThatSparesTheVictim) {
  CShieldTestVictim* v = victim(CVector(0, 4, 12));
  // The negative size makes place() skip the bounding box.
  CTrumboltGrenade* grenade = place(new CTrumboltGrenade, CVector(0, 4, 0), -1.0f);
  m_poShield->detachMe();
  m_poShield->attachActorToTag(grenade, "grenade", false);
  ASSERT_TRUE(m_poShield->bGrenadeAttached());
  m_poShield->vThrow(CVector(0, 0, 1));
  fly(10);
  // One record and not two: the shield's own hit takes on the grenade's damage type and strength,
  // and the blast that follows leaves this actor out.
  ASSERT_EQ(v->m_vecHits.size(), 1u);
  EXPECT_EQ(v->m_vecHits[0].damageType, eDamageExplosion);
  EXPECT_FLOAT_EQ(v->m_vecHits[0].strength,
                  CAreaOfEffect::sGVar_aoTweaks[eAreaOfEffectTweakPage_TrumboltGrenade].m_fDamage);
  EXPECT_EQ(grenade->m_hNoDamageActor.ptr(), v) << "the blast it leaves spares the one the shield struck";
  EXPECT_FALSE(m_poShield->bGrenadeAttached()) << "the hit set it off";
  EXPECT_FALSE(grenade->isEnabled());
  // Without the grenade the next throw stuns as before.
  m_poShield->vRestoreToNormal();
  m_poShield->vThrow(CVector(0, 0, 1));
  fly(10);
  ASSERT_EQ(v->m_vecHits.size(), 2u);
  EXPECT_EQ(v->m_vecHits[1].damageType, eDamageStun);
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST_F(ShieldFixture, ATranslucentShieldChainsAnOpacityRecordOfItsOwnSize) {
  CGameModelInstance* model = m_poShield->poGetGameModelInstance();
  model->setModelName("figure.bfm");
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(model->setup(m_poShield, error, warnings)) << static_cast<const char*>(error);
  CDisplayList list;
  m_poShield->m_fOpacity = 1.0f;
  EXPECT_EQ(m_poShield->addToDisplayList(list), nullptr);
  ASSERT_EQ(list.m_nNodeCount, 1);
  // What the model uses at full opacity is the baseline; the list is then reset so that the second
  // measure also starts from empty.
  const int opaqueBytes = list.m_nUserDataUsed;
  list.reset();
  m_poShield->m_fOpacity = 0.5f;
  m_poShield->addToDisplayList(list);
  ASSERT_EQ(list.m_nNodeCount, 1);
  EXPECT_EQ(list.m_aoNodes[0].m_pfnCallback, &CBCCharacter::vChainDataCallBack);
  // With 8-byte pointers the record needs at least 16 + 4 = 20 bytes more than the opaque drawing.
  // Room for the two pointers alone would let the opacity be written past its end; the comparison
  // is a minimum, so padding is allowed.
  EXPECT_GE(list.m_nUserDataUsed - opaqueBytes, static_cast<int>(sizeof(SDisplayListChainData) + sizeof(float)))
      << "the chain record holds two pointers and the opacity";
}

}  // namespace
