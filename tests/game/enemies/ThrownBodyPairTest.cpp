// The hero grabs the stunned assassin of the sample disc and throws him, both on their disc
// bodies: whichever way the hero faces, the body falls where it stood and the hero stands on
// its "sync" tag, three feet before it and facing it, so that the two never stand in one
// place and nothing pushes them apart afterwards. The body's blow, as it falls, reaches a
// villain close behind it and spares the hero before it.
#include "game/enemies/SkorvaAssassin.h"

#include "game/enemies/BatonGrunt.h"

#include "tests/game/enemies/EnemyArenaFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ThrownBodyPairTest : public CEnemyArenaFixture {
 protected:
  void SetUp() override {
    CEnemyArenaFixture::SetUp();
    copyFromDisc("skeletal/characters/enemies/skorva_assassin/skorva_assassin.bfm");
    copyFromDisc("skeletal/characters/arena/figure.skb");
    copyFolderFromDisc("animations/characters/arena/");
    writeMaterialFile("skorva_assassin", SMaterialWriterDesc());
  }
  // The fixture's frame, then the hero's step of the pair (the game's order: whichever of
  // the two follows steps after the other).
  void pairFrame(CAICharacter* e) {
    frame(e);
    m_poHero->m_modelInstance.process(kGruntDiscDt);
  }
  static float horizontalDistance(const CVector& a, const CVector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
  }
};

TEST_F(ThrownBodyPairTest, TheBodyFallsWhereItStoodAndTheHeroStandsBeforeItWhicheverWayHeFaces) {
  const float headings[] = {0.0f, 1.5708f, 2.6f, -2.0f};
  for (const float heading : headings) {
    SCOPED_TRACE(heading);
    const CVector hero(0.0f, 0.0f, 0.0f);
    const CEulerAngles heroFacing(0.0f, heading, 0.0f);
    m_poHero->setPosEulerAngles(&hero, &heroFacing);
    m_poHero->m_poSM->s(S_IDLE);
    // The assassin two and a half feet before him, facing him.
    const CVector ahead(2.5f * std::sin(heading), 0.0f, 2.5f * std::cos(heading));
    CSkorvaAssassin* a = place<CSkorvaAssassin>("Assassin", ahead, heading + 3.14159265f);
    frame(a);
    // Stunned, as the hero's shield leaves him.
    a->bProcessEvent(E_STUN, m_poHero);
    ASSERT_TRUE(a->bThrowable(m_poHero)) << "stunned, in state " << a->m_poSM->m_eCurrentState;
    const CVector stood = a->getWorldPosition();
    m_poHero->m_hWeaponizeTarget = CEntityHandle<CActor>(a);
    ASSERT_TRUE(a->bProcessEvent(E_WEAPONIZE_THROW, m_poHero));
    ASSERT_EQ(heroState(), S_WEAPONIZE_THROW);
    ASSERT_TRUE(m_poHero->m_modelInstance.bSync_IsSyncing());

    float closest = 100.0f;
    int frames = 0;
    while (heroState() == S_WEAPONIZE_THROW && frames < 90) {
      pairFrame(a);
      closest = std::fmin(closest, horizontalDistance(m_poHero->getWorldPosition(), a->getWorldPosition()));
      ++frames;
    }
    ASSERT_NE(heroState(), S_WEAPONIZE_THROW) << "the throw ends";
    // A second more: nothing pushes them apart once the pair is over.
    for (int i = 0; i < 30; ++i) pairFrame(a);

    const CVector body = a->getWorldPosition();
    const CVector at = m_poHero->getWorldPosition();
    EXPECT_LT(horizontalDistance(body, stood), 0.1f) << "the body falls where it stood";
    EXPECT_GT(closest, 2.5f) << "they never stood in one place";
    EXPECT_NEAR(horizontalDistance(at, body), 3.0f, 0.1f) << "the hero stands on the body's tag";
    // Before the body, on the side the hero came from, and facing it.
    const CVector toHero = at - body;
    EXPECT_GT(toHero.x * -std::sin(heading) + toHero.z * -std::cos(heading), 2.9f);
    const float facing = std::atan2(body.x - at.x, body.z - at.z);
    EXPECT_LT(std::fabs(wrapPi(m_poHero->getOrientation().heading - facing)), 0.2f) << "he faces the body";
    withdraw(a);
  }
}

TEST_F(ThrownBodyPairTest, TheFallingBodysBlowReachesAVillainBehindItAndSparesTheHero) {
  writeArenaBody(CBatonGrunt::kModelName, {{CBatonGrunt::s_aoAnimationLookup, CBatonGrunt::s_nAnimationLookupCount}});
  const float kPi = 3.14159265f;
  // The body's blow as the sample disc tunes it (heavy, 50, three feet), its page given back
  // after the test.
  CWeaponBase::STweaks& blow = page(eWeaponTweakPage_MeleeThrowBody);
  struct SRestore {
    CWeaponBase::STweaks& page;
    const CWeaponBase::STweaks saved;
    ~SRestore() { page = saved; }
  } restore{blow, blow};
  blow.m_bMelee = true;
  blow.m_fMelee_Damage = 50.0f;
  blow.m_fMelee_Radius = 3.0f;
  blow.m_eMelee_DamageType = eDamageHeavy;
  // The assassin two and a half feet before the hero, facing him; the baton grunt two feet
  // behind the assassin, his back to him, standing by.
  CSkorvaAssassin* a = place<CSkorvaAssassin>("Assassin", CVector(0.0f, 0.0f, 2.5f), kPi);
  CBatonGrunt* b = place<CBatonGrunt>("Baton", CVector(0.0f, 0.0f, 4.5f), kPi);
  frame(a);
  b->processAutonomy(kGruntDiscDt);
  b->process(kGruntDiscDt);
  const float baton = b->m_fHealth;
  const float hero = m_poHero->m_fHealth;
  a->bProcessEvent(E_STUN, m_poHero);
  m_poHero->m_hWeaponizeTarget = CEntityHandle<CActor>(a);
  ASSERT_TRUE(a->bProcessEvent(E_WEAPONIZE_THROW, m_poHero));
  ASSERT_EQ(heroState(), S_WEAPONIZE_THROW);
  for (int i = 0; i < 90 && heroState() == S_WEAPONIZE_THROW; ++i) pairFrame(a);
  ASSERT_NE(heroState(), S_WEAPONIZE_THROW) << "the throw ends";
  EXPECT_LT(b->m_fHealth, baton) << "the body's blow reached the villain behind it";
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, hero) << "and spared the hero";
}

}  // namespace
