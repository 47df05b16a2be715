// The shield-catching brute: the class pattern and its page, the order of its hurt rules,
// the catch of a thrown shield and its throw to the best node (or in place), the grab's
// exclusive bounds, sync damage in place of a stealth kill, and its time on the ground.
#include "game/enemies/Berserker.h"

#include "game/enemies/BossReport.h"

#include "tests/game/enemies/HeavyEnemyFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// These tests push the brute through its fight by hand instead of waiting for it to play out.
// adjust() gives the outcome of a hit, E_DONE ends the current state as if it had run its course,
// and m_bShout marks the moment of a strike or a release. The main path runs from bTryCatch() into
// the catch, through E_DONE into the throw, where a node is chosen, and on to the frame that lets
// the shield go. In the tables the brain slots are plain numbers: 0 fighting, 1 alert, 2 passive.
// The fixture's one shield is used again by several cases, so they must detach and place it anew.
class BerserkerTest : public CHeavyEnemyFixture {
 protected:
  CBerserker* brute(EState eState = S_AI_IDLE, int nBrain = CAICharacter::kBrainActive) {
    CBerserker* b = enemy<CBerserker>(eState);
    // A known box, two feet in each direction with its bottom at the brute's own height, replaces
    // the one set-up gave it.
    b->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 1)));
    b->vBrainSet(nBrain);
    return b;
  }
  // A node group of keys at the world points given.
  CBerserkerNodeGroup* nodes(const CVector& at, const std::vector<CVector>& keys) {
    CBerserkerNodeGroup* g = static_cast<CBerserkerNodeGroup*>(CBerserkerNodeGroup::CreateFunc());
    m_poGame->addActorToList(g);
    const CEulerAngles level(0, 0, 0);
    g->setPosEulerAngles(&at, &level);
    g->setKeyCount(static_cast<int>(keys.size()));
    // Keys are stored relative to their group, so its position is taken off. The group is level
    // and unturned, which makes subtraction enough: with the group at (0, 0, -20), the world point
    // (20, 0, -20) is stored as (20, 0, 0).
    for (size_t i = 0; i < keys.size(); ++i) g->getKey(static_cast<int>(i))->position = keys[i] - at;
    return g;
  }
};

TEST_F(BerserkerTest, TheBruteAndItsNodeGroupAreCreatableClassesAndTheBruteHasItsOwnPage) {
  for (CEntityClassType* type : {&CBerserker::registryEntry(), &CBerserkerNodeGroup::registryEntry()}) {
    EXPECT_NE(type->getFactory(), nullptr) << type->getName();
    EXPECT_EQ(type->getLatestVersion(), 1) << type->getName();
    // An equal count means that neither class adds a property to those of its parent.
    EXPECT_EQ(type->getNumProperties(), type->getParent()->getNumProperties()) << type->getName();
  }
  EXPECT_EQ(CBerserker::registryEntry().getParent(), &CAICharacter::registryEntry());
  EXPECT_EQ(CBerserkerNodeGroup::registryEntry().getParent(), &CLinePath::registryEntry());

  CBerserker* b = brute();
  EXPECT_NE(dynamic_cast<SM_Character*>(b->m_poSM), nullptr);
  EXPECT_STREQ(b->m_modelInstance.getModelName(), "characters\\enemies\\berserker\\berserker.dfm");
  EXPECT_EQ(b->m_nBrainSlotAtSetup, CAICharacter::kBrainPassive);
  EXPECT_EQ(b->m_eAwarenessTweakPage, 1);
  EXPECT_EQ(b->m_nAnimationLookupCount, 50);
  EXPECT_STREQ(b->m_szVFX_Rage, "Characters\\Berserker\\BackCharge.lxa");
  EXPECT_STREQ(b->m_szBone_Rage, "d_spine02");
  EXPECT_FALSE(b->bGroundGameTargeted());
  EXPECT_FALSE(b->bSonicBlast(nullptr));

  // These are the values the page holds before anything has set them. Other tests here count on
  // them, such as the 3 feet of the catch, the 10 feet and 90 degrees of the grab and the
  // multiplier of 4.
  const struct {
    const char* szLabel;
    float fDefault;
  } rows[] = {{"Catch_MaxDistance", 3.0f},         {"Debug_ShieldGrabLineRadius", 0.2f},
              {"Grab_MaxAngle", 90.0f},            {"Grab_MaxDistance", 10.0f},
              {"GroundGame_DamageMultiplier", 4.0f}, {"GroundGame_DisableTime", 0.0f}};
  for (const auto& r : rows) {
    CGlobalVariable* v = gGVars->findMember("Enemy_Berserker", r.szLabel);
    ASSERT_NE(v, nullptr) << r.szLabel;
    EXPECT_FLOAT_EQ(v->getValue(), r.fDefault) << r.szLabel;
  }
  EXPECT_NE(gGVars->findMember("Enemy_Berserker", "Debug_NodeGroup"), nullptr);
  // The brute was built before this change, so the new value shows that the page is read at the
  // time of the call. The other enemy must not see it, because it reads a page of its own.
  gGVars->set("Enemy_Berserker", "Health", 456.0f, false);
  EXPECT_FLOAT_EQ(b->fGetTweak_HealthMax(), 456.0f);
  EXPECT_NE(enemy<CVexlerBot>()->fGetTweak_HealthMax(), 456.0f);
}

TEST_F(BerserkerTest, ItsHurtRulesRunInTheirOrderAndStopWhereTheySay) {
  hero(CVector(0, 0, 5));
  CWeaponBase* body = create("CMeleeThrowBody");
  // Every hit here is 10 points from nobody. Damage 0 with no event means that the hit is
  // swallowed, as for the punch while getting up. The shield shows that order matters: an idle,
  // fighting brute catches it, while a charging one has refused it before the catch is considered.
  // The type may change on the way: an explosion goes out as heavy and knocks down, a stun goes
  // out as blunt and merely hurts.
  const struct {
    const char* szCase;
    EState eState;
    int nBrain;
    EDamageType eType;
    bool bShield;
    float fDamage;
    EDamageType eTypeOut;
    EEvent eEvent;
  } cases[] = {
      {"getting up, a punch", S_GETUP, 0, eDamageHeavy, false, 0.0f, eDamageHeavy, CAICharacter::kNoEvent},
      {"charging, the shield", S_ENRAGED, 0, eDamageBlunt, true, 0.0f, eDamageBlunt, CAICharacter::kNoEvent},
      {"the thrown shield, fighting", S_AI_IDLE, 0, eDamageBlunt, true, 0.0f, eDamageBlunt, E_BERSERKERCATCH},
      {"the thrown shield, alert", S_AI_IDLE, 1, eDamageBlunt, true, 10.0f, eDamageBlunt, E_HURT},
      {"a bullet", S_AI_IDLE, 0, eDamageBullet, false, 0.0f, eDamageBullet, CAICharacter::kNoEvent},
      {"an explosion", S_AI_IDLE, 0, eDamageExplosion, false, 10.0f, eDamageHeavy, E_KNOCKDOWN},
      {"a stun hit", S_AI_IDLE, 0, eDamageStun, false, 10.0f, eDamageBlunt, E_HURT},
      {"a blunt hit, passive", S_AI_IDLE, 2, eDamageBlunt, false, 10.0f, eDamageHeavy, E_KNOCKDOWN},
      {"a blunt hit while punching", S_MELEE, 0, eDamageBlunt, false, 10.0f, eDamageBlunt, CAICharacter::kNoEvent},
      {"a knock-down from nobody", S_AI_IDLE, 0, eDamageKnockdown, false, 10.0f, eDamageHeavy, E_KNOCKDOWN},
      {"heavy while countered", S_COUNTERED, 0, eDamageHeavy, false, 10.0f, eDamageHeavy, E_HURTB},
      {"the ground game, not targeted", S_GROUND, 0, eDamageGroundGame, false, 0.0f, eDamageGroundGame,
       CAICharacter::kNoEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CBerserker* b = brute(c.eState, c.nBrain);
    const SAdjusted out = adjust(b, hit(c.eType, 10.0f, nullptr, c.bShield ? m_poShield : nullptr));
    EXPECT_FLOAT_EQ(out.fDamage, c.fDamage);
    EXPECT_EQ(out.eType, c.eTypeOut);
    EXPECT_EQ(out.eEvent, c.eEvent);
  }
  // A thrown body always lands heavy; the ground game, when it was aimed at the brute,
  // hurts by the multiplier.
  EXPECT_EQ(adjust(brute(S_AI_IDLE, 0), hit(eDamageBlunt, 10.0f, nullptr, body)).eType, eDamageHeavy);
  CBerserker* down = brute(S_GROUND, 0);
  // This flag is all that separates the hit from the table's last row. Without it the damage is 0;
  // with it, 10 * 4 = 40.
  down->m_bGroundGameTargeted = true;
  const SAdjusted ground = adjust(down, hit(eDamageGroundGame, 10.0f));
  EXPECT_FLOAT_EQ(ground.fDamage, 40.0f);
  EXPECT_EQ(ground.eEvent, E_GROUNDGAME);
}

TEST_F(BerserkerTest, AKnockDownFromTheHeroIsHeavyOnlyForHisJumpSpinAndRollAttacks) {
  CHeavyTestHero* h = hero();
  // The hit is the same in all five rows; only the hero's current kind of attack differs. A
  // knock-down from nobody, in the test above, counts as heavy too, so the blunt result needs a
  // hero whose attack is not one of the three.
  const struct {
    int eKind;
    EDamageType eType;
  } cases[] = {{eAttackNormal, eDamageBlunt},   {eAttackJumpDown, eDamageHeavy}, {eAttackSpin, eDamageHeavy},
               {eAttackFromRoll, eDamageHeavy}, {eAttackTraversal, eDamageBlunt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eKind);
    h->m_eAttackType = c.eKind;
    EXPECT_EQ(adjust(brute(S_AI_IDLE, 0), hit(eDamageKnockdown, 10.0f, h)).eType, c.eType);
  }
}

TEST_F(BerserkerTest, ItCatchesAThrownShieldWithinThreeFeetWhileFightingAndThrowsItToTheBestNode) {
  hero(CVector(0, 0, 10));
  // The catch reaches 3 feet. The shield hangs one foot up, at 2.5 or 4.5 feet ahead, which is
  // about 2.69 or 4.61 in a straight line, so the rows fall clearly on either side of the limit
  // whether or not height counts.
  const struct {
    const char* szCase;
    int nBrain;
    CVector at;
    bool bGrenade;
    EShieldState eFlight;
    bool bCaught;
  } cases[] = {
      {"in reach, fighting", 0, CVector(0, 1, 2.5f), false, c_eShieldState_Thrown, true},
      {"coming back", 0, CVector(0, 1, 2.5f), false, c_eShieldState_Returning, true},
      {"out of reach", 0, CVector(0, 1, 4.5f), false, c_eShieldState_Thrown, false},
      {"alert", 1, CVector(0, 1, 2.5f), false, c_eShieldState_Thrown, false},
      {"carried", 0, CVector(0, 1, 2.5f), false, c_eShieldState_Carried, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CBerserker* b = brute(S_AI_IDLE, c.nBrain);
    // A catch in an earlier row may have left the shield attached to that row's brute, so it is
    // freed before it is moved.
    m_poShield->detachMe();
    m_poShield->setPosEulerAngles(&c.at, nullptr);
    m_poShield->m_eShieldState = c.eFlight;
    EXPECT_EQ(b->bTryCatch(), c.bCaught);
    EXPECT_EQ(state(b) == S_BERSERKERCATCH, c.bCaught);
    EXPECT_EQ(b->poGetHeldShield() == m_poShield, c.bCaught);
    if (c.bCaught) {
      EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Held);
      EXPECT_EQ(m_poShield->poGetHolder(), b);
    }
    b->m_bProcessed = true;
    b->bProcessEvent(E_DONE, nullptr);
    // The handle is emptied so that this row's brute keeps no claim on the shield the next row
    // uses.
    b->m_hHeldShield = CEntityHandle<CActor>();
  }

  // The catch played out, the throw aims at the node best lined up with the hero.
  nodes(CVector(0, 0, -20), {CVector(20, 0, -20), CVector(0, 0, -20), CVector(-20, 0, -20)});
  // The hero is at z = 10 and the brute at 0, so the line through them runs on to the middle key
  // at (0, 0, -20). The outer keys lie 45 degrees to either side of that line, as seen from the
  // brute.
  CBerserker* b = brute(S_AI_IDLE, 0);
  m_poShield->detachMe();
  const CVector near(0, 1, 1);
  m_poShield->setPosEulerAngles(&near, nullptr);
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  b->bTryCatch();
  ASSERT_EQ(state(b), S_BERSERKERCATCH);
  // The end of the catch is what starts the throw, and the node is chosen on the way in:
  // m_bThrowNode and m_vecThrowPos are already filled before any frame has run.
  b->bProcessEvent(E_DONE, nullptr);
  ASSERT_EQ(state(b), S_BERSERKERTHROW);
  EXPECT_TRUE(b->m_bThrowNode);
  EXPECT_FLOAT_EQ(b->m_vecThrowPos.x, 0.0f) << "the key on the line from the hero through the brute";
  EXPECT_FLOAT_EQ(b->m_vecThrowPos.z, -20.0f);
  // Animation 5 belongs to the throw at a node; without a node it is 6, as the next test shows.
  EXPECT_TRUE(b->m_modelInstance.bAnimation_PlayingByEnum(5, 0));
  // The release: the shield flies to the node and the brute holds nothing.
  b->m_bShout = true;
  // The shield leaves the hand in the processed frame that finds m_bShout set. Until then the
  // brute still holds it.
  b->vProcessState(1.0f / 30.0f);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_HolderThrown);
  EXPECT_EQ(b->poGetHeldShield(), nullptr);
}

TEST_F(BerserkerTest, WithoutANodeGroupItThrowsFromWhereItStandsAndAHeldShieldIsDroppedOnLeavingTheThrow) {
  hero(CVector(0, 0, 10));
  CBerserker* b = brute(S_BERSERKERCATCH, 0);
  // The shield is put straight into the brute's hand, without a catch, so the test starts from the
  // state that follows one.
  b->m_hHeldShield = CEntityHandle<CActor>(m_poShield);
  // The pointer starts as a value that is not null and is never followed. Only so can the test
  // tell that nGetBestThrowNode() clears it when there is no group, and does not just leave it
  // alone.
  CBerserkerNodeGroup* group = reinterpret_cast<CBerserkerNodeGroup*>(1);
  EXPECT_EQ(b->nGetBestThrowNode(group), -1);
  EXPECT_EQ(group, nullptr);
  b->bProcessEvent(E_DONE, nullptr);
  ASSERT_EQ(state(b), S_BERSERKERTHROW);
  EXPECT_FALSE(b->m_bThrowNode);
  EXPECT_TRUE(b->m_modelInstance.bAnimation_PlayingByEnum(6, 0));
  // The throw ends here without m_bShout ever being set. The brute must let go of the shield all
  // the same, and the shield must not count as thrown.
  b->bProcessEvent(E_DONE, nullptr);
  EXPECT_NE(state(b), S_BERSERKERTHROW);
  EXPECT_EQ(b->poGetHeldShield(), nullptr) << "a shield still held is not thrown";
  EXPECT_NE(m_poShield->eGetState(), c_eShieldState_HolderThrown);
}

TEST_F(BerserkerTest, TheNearestGroupWinsTheFirstOnATieAndItsKeyBestLinedUpWithTheHero) {
  hero(CVector(0, 0, 10));
  CBerserker* b = brute();
  // All three groups have a key at (0, 0, -10), exactly in line, so the keys cannot decide between
  // them. The groups lie 10, 10 and 50 feet away: distance rules out the third and order the
  // second. In the first group, key 0 is 90 degrees off the line and key 1 on it, hence the answer
  // 1.
  CBerserkerNodeGroup* first = nodes(CVector(10, 0, 0), {CVector(10, 0, 0), CVector(0, 0, -10)});
  nodes(CVector(-10, 0, 0), {CVector(0, 0, -10)});
  nodes(CVector(50, 0, 0), {CVector(0, 0, -10)});
  CBerserkerNodeGroup* group = nullptr;
  EXPECT_EQ(b->nGetBestThrowNode(group), 1) << "the key straight behind the brute from the hero";
  EXPECT_EQ(group, first) << "two groups at the same distance: the first met";
}

TEST_F(BerserkerTest, TheGrabsReachAndAngleAreBothExclusive) {
  CBerserker* b = brute();  // at the origin, facing +z
  // Each bound is tried while the other is met with room to spare. The distances are tested
  // straight ahead, and the angles at 5 feet or less, well inside the reach of 10. At 89 degrees
  // the hero is still about 0.09 feet in front of the brute; at 90 he is level with it and out.
  const struct {
    const char* szCase;
    CVector hero;
    bool bReached;
  } cases[] = {
      {"ahead, in reach", CVector(0, 0, 9.9f), true},
      {"exactly at the reach", CVector(0, 0, 10.0f), false},
      {"beyond", CVector(0, 0, 12.0f), false},
      {"89 degrees off", CVector(5.0f * std::sin(89.0f * kPi / 180.0f), 0, 5.0f * std::cos(89.0f * kPi / 180.0f)),
       true},
      {"exactly 90 degrees off", CVector(5.0f, 0, 0.0f), false},
      {"behind", CVector(0, 0, -3.0f), false},
  };
  for (const auto& c : cases) EXPECT_EQ(b->bGrabReaches(c.hero), c.bReached) << c.szCase;

  // A hero who blocks and can reflect it is grabbed from the strike of its punch.
  CHeavyTestHero* h = hero(CVector(0, 0, 3));
  CBerserker* g = brute(S_MELEE, 0);
  // The hero stands 3 feet straight ahead, within both bounds, so neither reach nor angle is what
  // prevents the grab.
  h->m_bBlockHeld = false;
  g->m_bShout = true;
  // The strike is used up even though no grab comes of it: m_bShout is false afterwards, so the
  // same strike is not tried again in the next frame.
  g->vStateProcess_Melee(1.0f / 30.0f);
  EXPECT_NE(state(g), S_BERSERKERGRAB) << "no grab without block";
  EXPECT_FALSE(g->m_bShout) << "the strike was spent";
}

TEST_F(BerserkerTest, AStealthKillBecomesSyncDamageThatEndsInControlAndAFinisherOnTheGround) {
  CHeavyTestHero* h = hero();
  CBerserker* b = brute(S_AI_IDLE, 2);
  EXPECT_TRUE(b->bAttemptSyncKill(h));
  EXPECT_EQ(state(b), S_SYNCDAMAGE);
  // The animation is chosen by hand because the way out of S_SYNCDAMAGE depends on it: after 110
  // the brute goes back to its fight, after 46 it ends on the ground.
  b->bPlay(110);
  for (int i = 0; i < 60 && state(b) == S_SYNCDAMAGE; ++i) step(b);
  EXPECT_NE(state(b), S_SYNCDAMAGE);
  EXPECT_NE(state(b), S_GROUND) << "the surprise survived, back through the control method";

  CBerserker* c = brute(S_AI_IDLE, 0);
  ASSERT_TRUE(c->bAttemptSyncKill(h));
  c->bPlay(46);
  // Sixty steps are only a limit; a state that never ended would fail the check below instead of
  // hanging the test.
  for (int i = 0; i < 60 && state(c) == S_SYNCDAMAGE; ++i) step(c);
  EXPECT_EQ(state(c), S_GROUND);
  EXPECT_TRUE(c->m_modelInstance.bAnimation_PlayingByEnum(61, 0)) << "a non-lethal finisher lies in the ground idle";
  EXPECT_FALSE(brute(S_GROUND, 0)->bAttemptSyncKill(h)) << "the machine refuses it on the ground";
}

TEST_F(BerserkerTest, TheLastPartOfItsTimeOnTheGroundRefusesTheGroundGameClampedToASecond) {
  const int nDifficulty = gPersistentData->nGetDifficulty();
  gPersistentData->setDifficulty(1);
  // The scale is read after the difficulty has been set, so that it is the one the brute will use.
  const float fScale = gPersistentData->fGetTweak_GroundTimeDifficultyScale();
  // The share is taken of the 3 seconds on the ground and cut at one second: 0.5 would give 1.5
  // and becomes 1.0, while 0.2 gives 0.6 and stays.
  const struct {
    float fDisableShare;
    float fDisable;  // of a ground time of 3 s at scale 1
  } cases[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.2f, 0.6f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fDisableShare);
    CBerserker::sGVar_fGroundGame_DisableTime = c.fDisableShare;
    // Dividing by the scale cancels the multiplication the brute does later, so the ground time is
    // 3 seconds whatever the scale. The variance of 0 takes chance out of it.
    gGVars->set("Enemy_Berserker", "Knockdown_GroundTimeMin", 3.0f / fScale, false);
    gGVars->set("Enemy_Berserker", "Knockdown_GroundTimeVariance", 0.0f, false);
    CBerserker* b = brute(S_KNOCKDOWN, 0);
    // Both times are worked out on entering S_GROUND, so the tweaks must be set before this event.
    b->bProcessEvent(E_DONE, nullptr);
    ASSERT_EQ(state(b), S_GROUND);
    EXPECT_NEAR(b->m_fStateTimer, 3.0f, 1e-4f);
    EXPECT_NEAR(b->m_fGroundGameDisableTime, c.fDisable, 1e-4f);
  }
  gPersistentData->setDifficulty(nDifficulty);
}

TEST_F(BerserkerTest, ItsSetUpNeedsItsEffectsBeforeAnythingIsBuilt) {
  writeOnlyEffects({"Characters\\Berserker\\BackCurrent.lxa"});
  // The brute is made bare by its factory and not by brute(), so that setup() is called here and
  // its failure can be looked at.
  CBerserker* b = static_cast<CBerserker*>(CBerserker::CreateFunc());
  m_poGame->addActorToList(b);
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(b->setup(error, warnings));
  // The error names an effect other than the one written above, so having just one of them is not
  // enough.
  EXPECT_NE(std::string(static_cast<const char*>(error)).find("Mission_WayPoint"), std::string::npos)
      << static_cast<const char*>(error);
  EXPECT_EQ(b->poGetWeapon(0), nullptr) << "nothing was built";
}

TEST_F(BerserkerTest, EachStepOfItsFightIsALineOfTheOutputAndItsDeathOneLine) {
  hero();
  // Each row is a single change of state. Death is reported when it comes straight from a
  // finisher, but the step from S_DIE to S_DEAD adds no line, which keeps one death from being
  // told twice.
  const struct {
    EState eFrom, eTo;
    const char* szLine;  // "" when no line is due
  } rows[] = {
      {S_AI_IDLE, S_BERSERKERCATCH, "Boss Brute CBerserker phase shield caught\n"},
      {S_MELEE, S_BERSERKERGRAB, "Boss Brute CBerserker phase shield torn away\n"},
      {S_BERSERKERCATCH, S_BERSERKERTHROW, "Boss Brute CBerserker phase shield thrown\n"},
      {S_KNOCKDOWN, S_GROUND, "Boss Brute CBerserker phase down\n"},
      {S_GETUP, S_ENRAGED, "Boss Brute CBerserker phase charging\n"},
      {S_MELEE, S_SYNCDAMAGE, "Boss Brute CBerserker phase finisher\n"},
      {S_GROUND, S_GROUNDGAME, "Boss Brute CBerserker phase ground game\n"},
      {S_SYNCDAMAGE, S_DEAD, "Boss Brute CBerserker phase dead\n"},
      {S_DIE, S_DEAD, ""},
      {S_AI_IDLE, S_MELEECHASE, ""},
      {S_MELEECHASE, S_MELEE, ""},
  };
  for (const auto& r : rows) {
    CBerserker* b = brute(r.eFrom);
    b->setName("Brute");
    // Capturing starts after the brute is built and named, so only what the change of state prints
    // is looked at.
    testing::internal::CaptureStdout();
    b->m_poSM->s(r.eTo);
    const std::string out = testing::internal::GetCapturedStdout();
    // Its one "Boss" line, whatever else the state's set-up printed.
    const size_t at = out.find("Boss ");
    // The cut runs from "Boss " through the end of its line, newline included. In "ab\nBoss X\n"
    // the start is 3 and the newline 9, so 9 + 1 - 3 = 7 characters are taken.
    const std::string got = at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) + 1 - at);
    EXPECT_EQ(got, r.szLine) << g_aszStateNames[r.eFrom] << " to " << g_aszStateNames[r.eTo] << ": " << out;
    // The search goes on one character past the first find, so a second line fails the row even
    // when the first was right.
    EXPECT_EQ(out.find("Boss ", at == std::string::npos ? 0 : at + 1), std::string::npos) << out;
  }
  char text[64];
  CBerserker* b = brute(S_ENRAGED);
  ASSERT_TRUE(bBossPhaseText(*b, text, sizeof text));
  EXPECT_STREQ(text, "charging");
  // The state is written directly, past the machine, so no set-up runs and nothing is printed. The
  // text follows from the current state alone, and a state that is no step of its own reads as
  // "fighting".
  b->m_poSM->m_eCurrentState = S_AI_STALKLEFT;
  ASSERT_TRUE(bBossPhaseText(*b, text, sizeof text));
  EXPECT_STREQ(text, "fighting") << "its plain fight between the steps";
}

}  // namespace
