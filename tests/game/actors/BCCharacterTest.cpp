// The combat character's damage road from the world's damage query on: the hurt and death
// events its machine gets, health kept within [0, max], the fallbacks of a machine that
// lacks the events, the refusal of a character without a machine, the report to the
// weapon; the melee team rule; the opacity chain around a node; the one-byte saved state;
// the body sphere's radius; the blob shadow laid on the ground under the body; and a
// character's collision damage above 10 ft/s.
#include "game/actors/BCCharacter.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/SMTables.h"
#include "io/MemoryStream.h"
#include "physics/core/CollisionKernel.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "tests/TestGameBase.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern bool sGVarAllowPhysicsCollisionDamage;

namespace {

// A machine with the hurt event but no death event: in S_IDLE, E_HURT leads to S_HURT.
class SM_HurtOnly : public SM_Tabled {
 public:
  static const SSM_Table& tables() {
    static const SSM_TableSource source = {"SM_HurtOnly",
                                           "S_START S_END S_IDLE S_HURT",
                                           "0 to S_IDLE; 1 to S_HURT",
                                           "E_INIT: S_START 0\n"
                                           "E_HURT: S_IDLE, S_HURT 1\n",
                                           4,
                                           2,
                                           5,
                                           2};
    static const SSM_Table built = SM_MakeTable(source);
    return built;
  }

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// A fighter of 100 health on a machine of the test's choice; it counts the hits reported
// back to it, and can be told to post no event at all.
class CTestFighter : public CBCCharacter {
 public:
  explicit CTestFighter(SM* machine) {
    m_poSM = machine;
    if (m_poSM) {
      DynamicString error;
      CStrList warnings;
      m_poSM->setup(error, warnings);
      m_poSM->m_pOwner = this;
      m_poSM->vUpdate(0.0f);
    }
    m_fHealthMax = 100.0f;
    m_fHealth = 100.0f;
    m_nCreateStatus = kStateEnabled;
    setActorFlags(getActorFlags() | kFlagCollides);
    setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 6, 1)));
  }
  float fGetTweak_HealthMax() override { return 100.0f; }
  void vAdjustHurtValues(float& fStrength, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                         const SDamageInfo& damage, bool bFlag) override {
    CBCCharacter::vAdjustHurtValues(fStrength, eType, eEvent, bNotify, damage, bFlag);
    if (m_bPostNothing) eEvent = static_cast<EEvent>(-1);
  }
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override {
    ++m_nReports;
    m_poLastVictim = victim;
    CBCCharacter::notifyYouHurtMe(victim, damage);
  }
  bool getHurt(SDamageInfo& damage) override {
    m_lastDamage = damage;
    return CBCCharacter::getHurt(damage);
  }
  void setEnabledState(bool bEnabled) { m_nCreateStatus = bEnabled ? kStateEnabled : kStateDisabled; }

  bool m_bPostNothing = false;
  int m_nReports = 0;
  CActor* m_poLastVictim = nullptr;
  SDamageInfo m_lastDamage;
};

class BCCharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    std::vector<SBvtTriDesc> tris;
    addAvoidanceLevelQuad(tris, CVector(0, 0, 0), CVector(80, 0, 0), CVector(80, 0, 80), CVector(0, 0, 80));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    for (auto& fighter : m_fighters) gPortalSet.removeActorFromBsp(fighter.get());
    m_fighters.clear();
    unloadAvoidanceLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    OSHostSetOption("warnings", "0");
    killScratchMemory();
  }
  // A fighter standing at the point, filed in the level; the machine in state S_AI (where
  // the combat machine takes both events) when it is the combat machine.
  CTestFighter* fighter(const CVector& at, SM* machine) {
    m_fighters.emplace_back(new CTestFighter(machine));
    CTestFighter* f = m_fighters.back().get();
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    f->setPosEulerAngles(&at, &angles);
    gPortalSet.putActorIntoBsp(f);
    return f;
  }
  CTestFighter* combatFighter(const CVector& at) {
    CTestFighter* f = fighter(at, new SM_Character);
    f->poGetSM()->s(S_AI);
    return f;
  }
  // One hit of the strength through the world's damage query: a weapon-purpose sphere at
  // chest height over the point (a physics sphere: the test figures have no model, so
  // they answer it with their box). The number of actors that took it.
  int strike(const CVector& at, float strength, CActor* attacker, CActor* weapon = nullptr) {
    CCollisionInfo query;
    const CVector centre = at + CVector(0, 3, 0);
    query.setupSphereODE(&centre.x, 1.5f);
    query.m_nPurpose = 2;
    query.m_bActorsOnly = true;
    if (attacker) query.ignoreActor(attacker);
    SDamageInfo damage;
    damage.strength = strength;
    damage.damageType = eDamageBlunt;
    damage.setWhoFired(attacker);
    damage.setWeapon(weapon);
    return gPortalSet.damageWorld(query, damage, nullptr, nullptr);
  }
  // The warnings the call printed.
  template <class F>
  static std::string warningsOf(F call) {
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    call();
    std::string out = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    return out;
  }

  CGameBase* m_poPrevious = nullptr;
  std::unique_ptr<CTestGameBase> m_poGame;
  std::vector<std::unique_ptr<CTestFighter>> m_fighters;
};

// ---- The damage road ---------------------------------------------------------------------------

TEST_F(BCCharacterTest, WorldDamageHurtsThroughTheMachineAndKillsAtZero) {
  CTestFighter* attacker = combatFighter(CVector(20, 0, 20));
  CTestFighter* victim = combatFighter(CVector(30, 0, 20));
  EXPECT_EQ(strike(CVector(30, 0, 20), 30.0f, attacker), 1);
  EXPECT_FLOAT_EQ(victim->m_fHealth, 70.0f);
  EXPECT_TRUE(victim->bInState(S_HURT)) << "the hurt event 28";
  EXPECT_EQ(victim->m_eLastHurtType, eDamageBlunt);
  EXPECT_EQ(victim->m_hLastAttacker.ptr(), attacker);
  EXPECT_EQ(victim->m_hLastHurtWeapon.ptr(), nullptr);
  EXPECT_FLOAT_EQ(attacker->m_fHealth, 100.0f) << "the attacker is left out of its own strike";

  // Damage equal to what is left: the death event 32, health 0.
  EXPECT_EQ(strike(CVector(30, 0, 20), 70.0f, attacker), 1);
  EXPECT_FLOAT_EQ(victim->m_fHealth, 0.0f);
  EXPECT_TRUE(victim->bInState(S_DIE));
  EXPECT_FALSE(victim->bAlive());

  // Dead: no further hit is taken and nothing is posted.
  victim->poGetSM()->s(S_AI);
  EXPECT_EQ(strike(CVector(30, 0, 20), 10.0f, attacker), 0);
  EXPECT_TRUE(victim->bInState(S_AI));
}

TEST_F(BCCharacterTest, HealthStaysWithinZeroAndTheMaximum) {
  CTestFighter* victim = combatFighter(CVector(30, 0, 20));
  const struct {
    float fStart, fStrength, fHealth;
    EState eState;
  } cases[] = {
      {50.0f, 500.0f, 0.0f, S_DIE},     // overkill stops at 0
      {50.0f, -30.0f, 80.0f, S_HURT},   // negative strength heals
      {90.0f, -30.0f, 100.0f, S_HURT},  // but never above the maximum
      {50.0f, 0.0f, 50.0f, S_HURT},     // a zero-strength hit is still a hurt
  };
  for (const auto& c : cases) {
    victim->m_fHealth = c.fStart;
    victim->poGetSM()->s(S_AI);
    SDamageInfo damage;
    damage.strength = c.fStrength;
    EXPECT_TRUE(victim->getHurt(damage)) << c.fStart << " " << c.fStrength;
    EXPECT_TRUE(damage.damageTaken);
    EXPECT_FLOAT_EQ(victim->m_fHealth, c.fHealth) << c.fStart << " " << c.fStrength;
    EXPECT_TRUE(victim->bInState(c.eState)) << c.fStart << " " << c.fStrength;
  }
}

TEST_F(BCCharacterTest, AMachineWithoutTheEventsTakesTheFallback) {
  // Without the death event the hurt event stands in for it.
  CTestFighter* hurtOnly = fighter(CVector(30, 0, 20), new SM_HurtOnly);
  hurtOnly->poGetSM()->s(S_IDLE);
  SDamageInfo lethal;
  lethal.strength = 150.0f;
  bool taken = false;
  std::string out = warningsOf([&] { taken = hurtOnly->getHurt(lethal); });
  EXPECT_TRUE(taken);
  EXPECT_NE(out.find("CBCCharacter::getHurt: SM missing event: 32"), std::string::npos) << out;
  EXPECT_TRUE(hurtOnly->bInState(S_HURT));
  EXPECT_FLOAT_EQ(hurtOnly->m_fHealth, 0.0f);

  // Without either: the health changes all the same, nothing is posted, and the answer is
  // whether the strength was above 0.
  CTestFighter* weaponMachine = fighter(CVector(50, 0, 20), new SM_Weapon);
  const EState before = weaponMachine->poGetSM()->m_eCurrentState;
  const struct {
    float fStrength;
    bool bResult;
    const char* szWarning;
  } cases[] = {
      {20.0f, true, "SM missing event: 28"},
      {-5.0f, false, "SM missing event: 28"},
      {85.0f, true, "SM missing event: E_HURT"},
  };
  for (const auto& c : cases) {
    SDamageInfo damage;
    damage.strength = c.fStrength;
    out = warningsOf([&] { taken = weaponMachine->getHurt(damage); });
    EXPECT_EQ(taken, c.bResult) << c.fStrength;
    EXPECT_NE(out.find(c.szWarning), std::string::npos) << out;
  }
  EXPECT_FLOAT_EQ(weaponMachine->m_fHealth, 0.0f) << "100 - 20 + 5 - 85";
  EXPECT_EQ(weaponMachine->poGetSM()->m_eCurrentState, before);
}

TEST_F(BCCharacterTest, ANegativeEventChangesHealthAndPostsNothing) {
  CTestFighter* victim = combatFighter(CVector(30, 0, 20));
  victim->m_bPostNothing = true;
  SDamageInfo damage;
  damage.strength = 25.0f;
  EXPECT_TRUE(victim->getHurt(damage));
  EXPECT_FLOAT_EQ(victim->m_fHealth, 75.0f);
  EXPECT_TRUE(victim->bInState(S_AI));
  damage.strength = 0.0f;
  EXPECT_FALSE(victim->getHurt(damage)) << "the answer is whether the strength was above 0";
}

TEST_F(BCCharacterTest, ACharacterWithoutAMachineRefusesDamageWithAWarning) {
  CTestFighter* loner = fighter(CVector(30, 0, 20), nullptr);
  SDamageInfo damage;
  damage.strength = 10.0f;
  damage.damageTaken = true;
  bool taken = true;
  const std::string out = warningsOf([&] { taken = loner->getHurt(damage); });
  EXPECT_FALSE(taken);
  EXPECT_FALSE(damage.damageTaken);
  EXPECT_FLOAT_EQ(loner->m_fHealth, 100.0f);
  EXPECT_NE(out.find("CBCCharacter::getHurt:"), std::string::npos) << out;
  EXPECT_NE(out.find("no state machine"), std::string::npos) << out;
  EXPECT_FALSE(loner->bInState(S_START));
  EXPECT_FALSE(loner->bBeingCountered());
}

TEST_F(BCCharacterTest, TheHitIsReportedToTheWeaponElseNotToAPlainAttacker) {
  CTestFighter* attacker = combatFighter(CVector(20, 0, 20));
  CTestFighter* weapon = combatFighter(CVector(20, 0, 60));  // any actor can be a weapon
  CTestFighter* victim = combatFighter(CVector(30, 0, 20));
  EXPECT_EQ(strike(CVector(30, 0, 20), 10.0f, attacker, weapon), 1);
  EXPECT_EQ(weapon->m_nReports, 1);
  EXPECT_EQ(weapon->m_poLastVictim, victim);
  EXPECT_EQ(attacker->m_nReports, 0) << "the weapon passes it on, not the victim";
  EXPECT_EQ(victim->m_hLastHurtWeapon.ptr(), weapon);
  // Without a weapon only an AI character hears of it; this attacker is none.
  EXPECT_EQ(strike(CVector(30, 0, 20), 10.0f, attacker), 1);
  EXPECT_EQ(attacker->m_nReports, 0);
}

TEST_F(BCCharacterTest, AForcedTargetIsHurtDirectlyEveryTimeWithTheWindowsAttackId) {
  // A window deals its record straight to its forced target each frame, outside the
  // world query and with the window's one attack id: every frame hurts.
  CTestFighter* target = combatFighter(CVector(30, 0, 20));
  SDamageInfo window;
  window.strength = 10.0f;
  for (int frame = 0; frame < 3; ++frame) {
    target->poGetSM()->s(S_AI);
    SDamageInfo dealt(window);
    EXPECT_TRUE(target->getHurt(dealt)) << frame;
    EXPECT_EQ(dealt.attackId, window.attackId);
    EXPECT_TRUE(target->bInState(S_HURT)) << frame;
  }
  EXPECT_FLOAT_EQ(target->m_fHealth, 70.0f);
}

// A box that keeps the last record it was dealt.
class CRecordingBox : public CWorldBoxActor {
 public:
  bool getHurt(SDamageInfo& damage) override {
    m_lastDamage = damage;
    return CWorldBoxActor::getHurt(damage);
  }
  SDamageInfo m_lastDamage;
};

TEST_F(BCCharacterTest, AMeleeStrikeHurtsWhatItsSphereTouchesWithABluntRecord) {
  CTestFighter* striker = combatFighter(CVector(20, 0, 20));
  striker->m_fMeleeDamage = 12.0f;
  // The object carries no body: the strike is centred on it. It and the striker are spared.
  CTestFighter* club = combatFighter(CVector(40, 0, 40));
  std::unique_ptr<CRecordingBox> near(new CRecordingBox);
  std::unique_ptr<CRecordingBox> far(new CRecordingBox);
  const CEulerAngles level(0.0f, 0.0f, 0.0f);
  const CVector nearAt(42.0f, 0.0f, 40.0f), farAt(60.0f, 0.0f, 40.0f);
  for (CRecordingBox* box : {near.get(), far.get()}) {
    box->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    box->setPosEulerAngles(box == near.get() ? &nearAt : &farAt, &level);
    box->setActorFlags(box->getActorFlags() | CActorBase::kFlagCollides);
    gPortalSet.putActorIntoBsp(box);
  }
  for (bool bImpact : {false, true}) {
    near->m_nHurt = 0;
    striker->vDoMeleeDamage(0, club, 3.0f, bImpact);
    EXPECT_EQ(near->m_nHurt, 1) << bImpact;
    EXPECT_EQ(far->m_nHurt, 0);
    EXPECT_FLOAT_EQ(club->m_fHealth, 100.0f);
    EXPECT_FLOAT_EQ(striker->m_fHealth, 100.0f);
    const SDamageInfo& d = near->m_lastDamage;
    EXPECT_EQ(d.damageType, eDamageBlunt);
    EXPECT_FLOAT_EQ(d.strength, 12.0f);
    EXPECT_FLOAT_EQ(d.continuousStrength, 12.0f);
    EXPECT_EQ(d.getWhoFired(), striker);
    EXPECT_EQ(d.getWeapon(), club);
    EXPECT_FLOAT_EQ(d.wSourceOfDamage.x, 40.0f);
    EXPECT_FLOAT_EQ(d.collisionNotify.m_fInvEffectiveMass, 1.0f / striker->fGetMass());
    EXPECT_EQ(d.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue], bImpact ? 1 : 0);
    // With impact the victim is pushed away from the strike's centre, 50 strong.
    EXPECT_FLOAT_EQ(d.collisionNotify.m_vecImpulse.x, bImpact ? 50.0f : 0.0f);
  }
  gPortalSet.removeActorFromBsp(near.get());
  gPortalSet.removeActorFromBsp(far.get());
}

// ---- Team rule ---------------------------------------------------------------------------------

TEST(BCCharacterTeams, TheMeleeTeamRule) {
  const uint32_t A = c_mGameActorFlag_TeamA, B = c_mGameActorFlag_TeamB, none = 0;
  const uint32_t other = c_mGameActorFlag_Targetable | c_mGameActorFlag_EnemyA;  // no team bits
  const struct {
    uint32_t victim, attacker;
    bool bFriendlyFire, bOnly, bHurt;
  } cases[] = {
      {none, A, false, false, true},   // a victim on no team is always hurt
      {other, A, false, true, true},   // other flags do not make a team
      {B, A, false, false, true},      // the other team
      {A, A, false, false, false},     // not its own
      {A, A, true, false, true},       // friendly fire: its own team too
      {B, A, true, false, true},       // and still the other team
      {A, A, false, true, true},       // friendly fire only: its own team
      {B, A, false, true, false},      // and no other
      {B, A, true, true, false},       // friendly fire only wins
      {A, none, false, false, true},   // an attacker on no team hurts every team
      {B, none, false, false, true},
      {A | B, A, false, false, true},  // a victim on both teams shares the other one
      {A, A | B, false, false, false}, // an attacker on both teams hurts no team
      {A, A | B, true, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bDamageTeamRuleAllows(c.victim, c.attacker, c.bFriendlyFire, c.bOnly), c.bHurt)
        << c.victim << " " << c.attacker << " " << c.bFriendlyFire << " " << c.bOnly;
}

// ---- Drawing and saved state -------------------------------------------------------------------

float gChainedOpacity = -1.0f;
void* gChainedUserData = nullptr;

void recordChainedDraw(SDisplayListCallbackInfo* info) {
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  gChainedOpacity = a;
  gChainedUserData = info->poNode->m_pUserData;
}

TEST(BCCharacterDrawing, TheOpacityChainDrawsAtTheOpacityAndRestoresTheDeviceAlpha) {
  CDisplayList list;
  CDisplayListNode node{};
  int ownData = 0;
  node.m_pfnCallback = recordChainedDraw;
  node.m_pUserData = &ownData;
  CBCCharacter::vChainOpacity(list, &node, 0.5f);
  EXPECT_EQ(node.m_pfnCallback, &CBCCharacter::vChainDataCallBack);
  EXPECT_NE(node.m_pUserData, &ownData);
  CMini3D::setOpacity(0.75f);
  SDisplayListCallbackInfo info{};
  info.poNode = &node;
  node.m_pfnCallback(&info);
  EXPECT_FLOAT_EQ(gChainedOpacity, 0.5f);
  EXPECT_EQ(gChainedUserData, &ownData) << "the chained callback sees its own data";
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  EXPECT_FLOAT_EQ(a, 0.75f);
  CMini3D::setOpacity(1.0f);
}

TEST_F(BCCharacterTest, TheFrameAfterSetUpDrawsNothing) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  f->m_bSkipDisplayOnce = true;
  CDisplayList list;
  EXPECT_EQ(f->addToDisplayList(list), nullptr);
  EXPECT_FALSE(f->m_bSkipDisplayOnce);
}

TEST_F(BCCharacterTest, TheSavedByteRoundTripsAndBadBytesFailTheLoad) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  EXPECT_EQ(f->getSaveStateSize(), 1);
  for (bool bEnabled : {true, false}) {
    f->setEnabledState(bEnabled);
    COutStreamMemory out;
    f->saveState(out);
    ASSERT_EQ(out.getLength(), 1);
    EXPECT_EQ(static_cast<uint8_t>(out.getBuffer()[0]), bEnabled ? 1 : 0);
    f->setEnabledState(!bEnabled);
    CInStreamMemory in(out.getBuffer(), out.getLength());
    DynamicString error;
    EXPECT_TRUE(f->loadState(in, error)) << static_cast<const char*>(error);
    EXPECT_EQ(f->isEnabled(), bEnabled);
  }
  const struct {
    std::vector<uint8_t> bytes;
    const char* szError;
  } bad[] = {
      {{}, "CBCCharacter::loadState - error reading bCreated"},
      {{2}, "CBCCharacter::loadState - bad bCreated 2"},
      {{0xff}, "CBCCharacter::loadState - bad bCreated 255"},
  };
  for (const auto& c : bad) {
    f->setEnabledState(true);
    CInStreamMemory in(c.bytes.data(), static_cast<int>(c.bytes.size()));
    DynamicString error;
    EXPECT_FALSE(f->loadState(in, error));
    EXPECT_STREQ(static_cast<const char*>(error), c.szError);
    EXPECT_TRUE(f->isEnabled()) << "a failed load changes nothing";
  }
}

// ---- Blob shadow -------------------------------------------------------------------------------

// The shadow lies flat on the level's floor (y = 0) under the body, whatever the floor probe
// met: the side of the gun the hero mans leaves a steep normal and a floor above his centre,
// which would stand the square upright through him at full opacity.
TEST_F(BCCharacterTest, TheBlobShadowLiesOnTheGroundUnderTheBody) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  const CVector centre = f->getBoundsCenter();
  ASSERT_FLOAT_EQ(centre.y, 3.0f);
  const float kSlope = 0.5f;  // sin 30 degrees
  const struct {
    const char* szWhat;
    float fFloor;
    CVector vecNormal;
    float fShadowY;
    CVector vecAxis;  // the square's third axis
  } cases[] = {
      {"the level's floor", 0.0f, CVector(0, 1, 0), 0.1f, CVector(0, 1, 0)},
      {"a slope of 30 degrees", 0.0f, CVector(kSlope, std::sqrt(1.0f - kSlope * kSlope), 0), 0.1f,
       CVector(kSlope, std::sqrt(1.0f - kSlope * kSlope), 0)},
      {"the side of a gun, above his centre", 3.4f, CVector(0.9f, 0.44f, 0), 0.1f, CVector(0, 1, 0)},
      {"a wall's face at his knees", 1.0f, CVector(1, 0, 0), 0.1f, CVector(0, 1, 0)},
      {"a top above his centre", 3.5f, CVector(0, 1, 0), 0.1f, CVector(0, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szWhat);
    f->m_fFloorHeight = c.fFloor;
    f->m_vecFloorNormal = c.vecNormal;
    f->m_fOpacity = 0.8f;
    f->vPlaceShadow();
    const CCircleShadow& shadow = f->m_oShadow;
    ASSERT_TRUE(shadow.isPlaced());
    EXPECT_NEAR(shadow.getPosition().x, centre.x, 1e-4f);
    EXPECT_NEAR(shadow.getPosition().z, centre.z, 1e-4f);
    EXPECT_NEAR(shadow.getPosition().y, c.fShadowY, 1e-4f);
    const CMatrix& o = shadow.getOrientation();
    EXPECT_NEAR(o.m[0][2], c.vecAxis.x, 1e-4f);
    EXPECT_NEAR(o.m[1][2], c.vecAxis.y, 1e-4f);
    EXPECT_NEAR(o.m[2][2], c.vecAxis.z, 1e-4f);
    EXPECT_NEAR(shadow.getOpacity(), 1.0f - 2.9f / 8.0f, 1e-4f) << "faded by the centre's height above it";
    EXPECT_FLOAT_EQ(shadow.m_fMaxOpacity, 0.8f);
  }
}

// ---- Body sphere -------------------------------------------------------------------------------

TEST_F(BCCharacterTest, TheBodySphereMovesTowardItsRadiusAndNeverBelowTheSmallest) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  dxGeom* sphere = CreateSphere(nullptr, 2.0f);
  f->vGeom_Process(sphere, 4.0f, 0.25f, 6.0f);
  EXPECT_FLOAT_EQ(GeomSphereGetRadius(sphere), 2.5f) << "a quarter of the way";
  for (int i = 0; i < 200; ++i) f->vGeom_Process(sphere, 0.0f, 0.5f, 6.0f);
  EXPECT_FLOAT_EQ(GeomSphereGetRadius(sphere), CBCCharacter::kBodyGeomMinRadius);
  f->vGeom_Process(sphere, -3.0f, 1.0f, 6.0f);
  EXPECT_FLOAT_EQ(GeomSphereGetRadius(sphere), CBCCharacter::kBodyGeomMinRadius);
  GeomDestroy(sphere);
  dxGeom* box = CreateBox(nullptr, 1, 1, 1);
  const std::string out = warningsOf([&] { f->vGeom_Process(box, 1.0f, 0.5f, 6.0f); });
  EXPECT_NE(out.find("CBCCharacter::vGeom_Process: unsupported geom type: 1"), std::string::npos) << out;
  GeomDestroy(box);
}

TEST_F(BCCharacterTest, TheKnockBackAnimationNameOutlivesTheCallersString) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  char name[16] = "flyBack";
  f->vSetKnockBackAnim(name);
  std::snprintf(name, sizeof name, "%s", "overwritten");
  EXPECT_STREQ(f->m_szKnockBackAnim, "flyBack");
  f->vSetKnockBackAnim(nullptr);
  EXPECT_EQ(f->m_szKnockBackAnim, nullptr);
}

TEST_F(BCCharacterTest, PushAccumulates) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  const CVector d(1, 0, 2);
  f->vPush(d, 4.0f);
  f->vPush(d, 4.0f);
  EXPECT_FLOAT_EQ(f->m_vecPush.x, 1.75f);
  EXPECT_FLOAT_EQ(f->m_vecPush.z, 3.5f);
  EXPECT_FLOAT_EQ(f->m_fPush, 5.2f);
}

TEST_F(BCCharacterTest, ItReadsItsBodyBackAndOnALinePathFallsOnlyInTheStatesThatLeaveIt) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  EXPECT_TRUE(f->shouldUpdateSimFromLastFrame()) << "single player: the body's motion is read back";
  const bool bFreeRule = f->CCharacter::shouldAddGravity();
  EXPECT_EQ(f->shouldAddGravity(), bFreeRule);
  f->m_bOnTightrope = true;
  EXPECT_FALSE(f->shouldAddGravity());
  f->poGetSM()->s(S_FALL);
  EXPECT_EQ(f->shouldAddGravity(), bFreeRule);
}

// ---- Collision to damage -----------------------------------------------------------------------

class BCCharacterCollisionTest : public BCCharacterTest {
 protected:
  void SetUp() override {
    BCCharacterTest::SetUp();
    sGVarAllowPhysicsCollisionDamage = true;
  }
  void TearDown() override {
    sGVarAllowPhysicsCollisionDamage = false;
    BCCharacterTest::TearDown();
  }
  // A partner closing at the speed along -normal, of the inverse mass, hitting at the point.
  static SCollisionNotify hit(float speed, float invMass, const CVector& point, bool bCounts = true) {
    SCollisionNotify n;
    n.m_result.m_vecPoint = point;
    n.m_result.m_vecNormal = CVector(1, 0, 0);
    n.m_vecPointVelocity = CVector(-speed, 0, 0);
    n.m_fInvEffectiveMass = invMass;
    n.m_nFlags[SCollisionNotify::kFlagQueue] = bCounts ? 1 : 0;
    return n;
  }
};

TEST_F(BCCharacterCollisionTest, OnlyClosingSpeedsAbove10FeetPerSecondHurt) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  const struct {
    float fSpeed, fInvMass, fDamage;
  } cases[] = {
      {10.0f, 0.5f, 0.0f},  // exactly 10: harmless
      {9.0f, 0.5f, 0.0f},
      {12.0f, 0.5f, 4.0f},  // (12 - 10) / 0.5
      {20.0f, 2.0f, 5.0f},
      {30.0f, 0.0f, 0.0f},  // nothing can move: no impulse
  };
  for (const auto& c : cases) {
    f->m_fHealth = 100.0f;
    f->poGetSM()->s(S_AI);
    SCollisionNotify n = hit(c.fSpeed, c.fInvMass, CVector(31, 3, 20));
    EXPECT_EQ(f->convertCollisionToDamage(1, &n), c.fDamage > 0.0f ? 1 : 0) << c.fSpeed;
    EXPECT_FLOAT_EQ(f->m_fHealth, 100.0f - c.fDamage) << c.fSpeed;
  }
}

TEST_F(BCCharacterCollisionTest, HitsOfOneGroupMakeOneEventAtTheirMeanPoint) {
  CTestFighter* f = combatFighter(CVector(30, 0, 20));
  SCollisionNotify group[3] = {hit(12.0f, 0.5f, CVector(31, 2, 20)), hit(14.0f, 1.0f, CVector(31, 4, 22)),
                               hit(50.0f, 1.0f, CVector(0, 0, 0), false)};
  EXPECT_EQ(f->convertCollisionToDamage(3, group), 1);
  EXPECT_FLOAT_EQ(f->m_fHealth, 100.0f - 4.0f - 4.0f) << "the sum of both impulses; the third does not count";
  EXPECT_TRUE(f->bInState(S_HURT));
  const SDamageInfo& d = f->m_lastDamage;
  EXPECT_EQ(d.damageType, eDamageGeneric);
  EXPECT_FLOAT_EQ(d.wSourceOfDamage.y, 3.0f);
  EXPECT_FLOAT_EQ(d.wSourceOfDamage.z, 21.0f);
  EXPECT_FLOAT_EQ(d.collisionNotify.m_result.m_vecPoint.z, 21.0f);
  EXPECT_FLOAT_EQ(d.collisionNotify.m_result.m_vecNormal.x, 1.0f);
  EXPECT_FLOAT_EQ(d.collisionNotify.m_vecPointVelocity.x, -12.0f) << "a copy of the first hit";
  EXPECT_EQ(d.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue], 0);
  EXPECT_EQ(d.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse], 0);

  SCollisionNotify none[2] = {hit(50.0f, 1.0f, CVector(31, 2, 20), false), hit(50.0f, 1.0f, CVector(31, 2, 20), false)};
  EXPECT_EQ(f->convertCollisionToDamage(2, none), 0);
  sGVarAllowPhysicsCollisionDamage = false;
  SCollisionNotify hard = hit(50.0f, 1.0f, CVector(31, 2, 20));
  EXPECT_EQ(f->convertCollisionToDamage(1, &hard), 0) << "the tweak is off by default";
  EXPECT_FLOAT_EQ(f->m_fHealth, 92.0f);
}

}  // namespace
