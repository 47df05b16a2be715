// Each enemy kind fights the hero in a small level: placed three feet in front of him, it
// notices him, takes its turn through its own brain and machine and hurts him, and is
// then beaten by the hero's blows until it dies, each as its kind dies: the soldiers and
// the brute from their hurts, the assassin only when a blow catches him open in his dodge,
// the armoured enemy only once an explosion has stunned it and the hero finishes it, the
// robot only by the finisher. The scripted character takes no part and no harm.
#include "tests/game/enemies/EnemyArenaFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const float kArenaPi = 3.14159265f;
// Three feet in front of the hero, facing him.
const CVector kArenaEnemyAt(0.0f, 0.0f, 3.0f);

class EnemyArenaTest : public CEnemyArenaFixture {
 protected:
  void SetUp() override {
    CEnemyArenaFixture::SetUp();
    // Every attack of these kinds as the sample would tune a punch: it reaches a man in
    // front and takes a fifth of his health.
    for (EWeaponTweakPage e :
         {eWeaponTweakPage_MeleeStrongGrunt, eWeaponTweakPage_AdvancedRifle, eWeaponTweakPage_MP40,
          eWeaponTweakPage_Baton, eWeaponTweakPage_AssassinSword, eWeaponTweakPage_MeleeBerserker,
          eWeaponTweakPage_MeleeTrumbolt, eWeaponTweakPage_MeleeVexlerBot}) {
      CWeaponBase::STweaks& attack = page(e);
      attack.m_bMelee = true;
      attack.m_fMelee_Damage = 20.0f;
      attack.m_fMelee_Radius = 2.5f;
    }
  }
  static const char* weaponName(CBCCharacter* c, int nSlot) {
    CWeaponBase* weapon = c->poGetWeapon(nSlot);
    return weapon ? weapon->getClassType()->getName() : "";
  }
  static bool dead(CAICharacter* e) {
    return !e->bAlive() && (state(e) == S_DIE || state(e) == S_DEAD || state(e) == S_DONE);
  }
  static STable grunt(int nSet) {
    if (nSet == 1) return {CGrunt::s_aoAnimationLookup_OneHanded, CGrunt::s_nAnimationLookupCount_OneHanded};
    if (nSet == 2) return {CGrunt::s_aoAnimationLookup_TwoHanded, CGrunt::s_nAnimationLookupCount_TwoHanded};
    return {CGrunt::s_aoAnimationLookup_Empty, CGrunt::s_nAnimationLookupCount_Empty};
  }

  // Frames until the hero has lost health (at most the seconds given): whether he did.
  bool hurtsHero(CAICharacter* e, float fSeconds = 8.0f) {
    const float before = m_poHero->m_fHealth;
    return runUntil(e, fSeconds, [&] { return m_poHero->m_fHealth < before; });
  }
  // The hero's blows, each when the enemy is back on its feet, until it is dead (at most
  // the blows given); the number of blows struck.
  int beat(CAICharacter* e, EDamageType eType, float fStrength, int nMaxBlows = 12) {
    int blows = 0;
    while (e->bAlive() && blows < nMaxBlows) {
      runUntil(e, 10.0f, [&] { return standing(e); });
      // The fight goes on: the hero is kept on his feet for the next blow.
      m_poHero->m_fHealth = m_poHero->m_fHealthMax;
      SDamageInfo blow = heroBlow(eType, fStrength);
      e->getHurt(blow);
      ++blows;
      for (int i = 0; i < 3; ++i) frame(e);
    }
    runUntil(e, 10.0f, [&] { return dead(e); });
    return blows;
  }
  static bool standing(CAICharacter* e) {
    const EState s = state(e);
    return s != S_HURT && s != S_KNOCKDOWN && s != S_GROUND && s != S_GETUP && s != S_STUN && s != S_STUNIDLE &&
           s != S_STUNEND && s != S_BLOCK && s != S_BLOCKANDATTACK && s != S_DODGE;
  }
  // The hero's attack on the enemy as his pad would start it.
  void heroAttacks(CAICharacter* e) {
    m_poHero->m_hComboTarget = CEntityHandle<CActor>(e);
    m_poHero->m_poSM->s(S_ATTACK);
  }
};

// The soldiers and the brute: each notices the hero, attacks him through the queue or its
// brain with its own weapon, and dies of the hero's blows; the baton grunt turns blunt
// blows on his baton and answers them, so heavy ones beat him.
TEST_F(EnemyArenaTest, EachSoldierAndTheBruteHurtsTheHeroAndFallsToHisBlows) {
  const struct {
    const char* szCase;
    const char* szWeapon;
    EDamageType eBlow;
  } cases[] = {
      {"strong grunt", "CMeleeStrongGrunt", eDamageBlunt}, {"advanced grunt", "CAdvancedRifle", eDamageBlunt},
      {"commander", "CMP40", eDamageBlunt},                {"baton grunt", "CBaton", eDamageHeavy},
      {"brute", "CMeleeBerserker", eDamageBlunt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    const std::string kind = c.szCase;
    CAICharacter* e = nullptr;
    if (kind == "strong grunt") {
      e = place<CStrongGrunt>("Strong", kArenaEnemyAt, kArenaPi);
    } else if (kind == "advanced grunt") {
      writeArenaBody(CAdvancedGrunt::kModelName,
                     {{CAdvancedGrunt::s_aoAnimationLookup, CAdvancedGrunt::s_nAnimationLookupCount}, grunt(0)});
      e = place<CAdvancedGrunt>("Advanced", kArenaEnemyAt, kArenaPi);
    } else if (kind == "commander") {
      writeArenaBody(CCommander::kModelName, {grunt(2), grunt(1), grunt(0)});
      e = place<CCommander>("Commander", kArenaEnemyAt, kArenaPi);
    } else if (kind == "baton grunt") {
      writeArenaBody(CBatonGrunt::kModelName, {{CBatonGrunt::s_aoAnimationLookup, CBatonGrunt::s_nAnimationLookupCount}});
      e = place<CBatonGrunt>("Baton", kArenaEnemyAt, kArenaPi);
    } else {
      writeArenaBody(CBerserker::kModelName, {{CBerserker::s_aoAnimationLookup, CBerserker::s_nAnimationLookupCount}});
      e = place<CBerserker>("Brute", kArenaEnemyAt, kArenaPi);
    }
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(hurtsHero(e)) << "never hurt the hero";
    EXPECT_STREQ(weaponName(e, 0), c.szWeapon) << "what he struck with";
    EXPECT_EQ(e->nGetActiveBrain(), CAICharacter::kBrainActive) << "he noticed the hero";
    EXPECT_EQ(m_poHero->m_hLastAttacker.ptr(), e);
    if (kind == "baton grunt") {
      // A blunt blow meets his baton and he swings back at once.
      runUntil(e, 5.0f, [&] { return standing(e); });
      m_poHero->m_fHealth = m_poHero->m_fHealthMax;
      const float health = e->m_fHealth;
      SDamageInfo blow = heroBlow(eDamageBlunt, 100.0f);
      e->getHurt(blow);
      EXPECT_FLOAT_EQ(e->m_fHealth, health);
      EXPECT_EQ(state(e), S_BLOCKANDATTACK);
      EXPECT_TRUE(hurtsHero(e, 3.0f)) << "the counter-swing";
    }
    const int blows = beat(e, c.eBlow, e->m_fHealthMax / 3.0f);
    EXPECT_TRUE(dead(e)) << "after " << blows << " blows, in state " << state(e);
    EXPECT_GE(blows, 3) << "each blow takes only its share";
    withdraw(e);
    m_poHero->m_fHealth = m_poHero->m_fHealthMax;
    guard(false);
  }
}


// The hero counters a soldier's swing as the pad would (his interact button on the
// counterable soldier): the paired counter plays out while the soldier is countered and
// ends with the hero's move.
TEST_F(EnemyArenaTest, TheHerosCounterPlaysOutWhileTheSoldierIsCountered) {
  writeArenaBody(CBatonGrunt::kModelName, {{CBatonGrunt::s_aoAnimationLookup, CBatonGrunt::s_nAnimationLookupCount}});
  CBatonGrunt* e = place<CBatonGrunt>("Baton", kArenaEnemyAt, kArenaPi);
  ASSERT_TRUE(runUntil(e, 8.0f, [&] { return e->bCounterable(m_poHero); })) << "never swung, in state " << state(e);
  ASSERT_TRUE(m_poHero->bActionTargetPressed(e));
  ASSERT_EQ(heroState(), S_COUNTERATTACK);
  ASSERT_EQ(state(e), S_COUNTERED);
  ASSERT_TRUE(m_poHero->m_modelInstance.bSync_IsSyncing()) << "the pair started";
  int frames = 0;
  while (heroState() == S_COUNTERATTACK && frames < 90) {
    frame(e);
    ++frames;
  }
  // His move is the combo's last blow, 24 frames; the soldier's lasts longer.
  EXPECT_GE(frames, 20) << "the counter is a move, not a frame";
  EXPECT_LT(frames, 30) << "and ends with his move";
}

// The assassin cuts at the hero with his swords through his own fighting brain; a blow
// while he stands or stalks finds him gone in a dodge, and only a blow that catches him in
// the open end of a dodge hurts him, until such blows have killed him.
TEST_F(EnemyArenaTest, TheAssassinCutsTheHeroAndFallsOnlyToBlowsThatCatchHimInADodge) {
  writeArenaBody(CSkorvaAssassin::kModelName,
                 {{CSkorvaAssassin::s_aoAnimationLookup_Calm, CSkorvaAssassin::s_nAnimationLookupCount_Calm},
                  {CSkorvaAssassin::s_paoAnimationLookup_Fighting, CSkorvaAssassin::s_nAnimationLookupCount_Fighting},
                  {CSkorvaAssassin::s_paoAnimationLookup_Deflect, CSkorvaAssassin::s_nAnimationLookupCount_Deflect}});
  CSkorvaAssassin* a = place<CSkorvaAssassin>("Assassin", kArenaEnemyAt, kArenaPi);
  ASSERT_TRUE(hurtsHero(a)) << "never cut the hero";
  EXPECT_EQ(a->nGetActiveBrain(), CAICharacter::kBrainActive);
  EXPECT_EQ(m_poHero->m_hLastAttacker.ptr(), a);
  EXPECT_STREQ(weaponName(a, 0), "CAssassinSword");
  // His cut over, he leaps back.
  ASSERT_TRUE(runUntil(a, 3.0f, [&] { return state(a) != S_MELEE; }));
  EXPECT_EQ(state(a), S_DODGE);
  EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "dodge_back_01");
  const auto dodging = [&] { return state(a) == S_DODGE; };
  const auto open = [&] { return dodging() && a->m_modelInstance.bAnimation_InRange("vulnerable", 0); };
  int caught = 0;
  while (a->bAlive() && caught < 8) {
    m_poHero->m_fHealth = m_poHero->m_fHealthMax;
    // He stands (or stalks, or closes in): the blow finds him leaping away.
    ASSERT_TRUE(runUntil(a, 10.0f, [&] { return standing(a) && state(a) != S_MELEE; })) << state(a);
    const float health = a->m_fHealth;
    SDamageInfo blow = heroBlow(eDamageBlunt, a->m_fHealthMax / 3.0f);
    a->getHurt(blow);
    ASSERT_TRUE(dodging()) << "in state " << state(a);
    EXPECT_FLOAT_EQ(a->m_fHealth, health);
    // Caught at the end of his leap he is hurt.
    ASSERT_TRUE(runUntil(a, 2.0f, open)) << "the dodge's open end";
    SDamageInfo catching = heroBlow(eDamageBlunt, a->m_fHealthMax / 3.0f);
    a->getHurt(catching);
    ++caught;
    EXPECT_LT(a->m_fHealth, health);
  }
  EXPECT_EQ(caught, 3) << "each catching blow takes its share";
  EXPECT_TRUE(runUntil(a, 10.0f, [&] { return dead(a); })) << "in state " << state(a);
}

// The scripted character stands among the fight as a level places it: no team, no enemy
// of the hero's, never in his queue, never attacking, and no blow of any kind hurts it.
TEST_F(EnemyArenaTest, TheScriptedCharacterTakesNoPartInTheFightAndNoHarm) {
  m_disc.write("data/Ardenmoor.cib", writeCharacterInfo(ardenmoorCharacterInfo()));
  CScriptedCharacter* s = place<CScriptedCharacter>("Scripted", kArenaEnemyAt, kArenaPi);
  EXPECT_EQ(s->getGameActorFlags() & (c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero |
                                      c_mGameActorFlag_ShieldTarget),
            0u);
  EXPECT_FALSE(hurtsHero(s, 3.0f));
  EXPECT_LT(m_poHero->m_poEnemyQueue->nGetQueueIndex(s), 0);
  for (EDamageType eType : {eDamageBlunt, eDamageHeavy, eDamageStun, eDamageBullet, eDamageExplosion,
                            eDamageKnockdownKill}) {
    SCOPED_TRACE(static_cast<int>(eType));
    SDamageInfo blow = heroBlow(eType, 10000.0f);
    EXPECT_FALSE(s->getHurt(blow));
    frame(s);
    EXPECT_FLOAT_EQ(s->m_fHealth, s->m_fHealthMax);
    EXPECT_TRUE(s->bAlive());
  }
  EXPECT_LT(m_poHero->m_poEnemyQueue->nGetQueueIndex(s), 0);
}

// The armoured enemy punches the hero through its own brain; standing, its armour turns
// every blow and bullet; the hero's finisher is refused; an explosion stuns it (it knows
// of him), then every blow makes it flinch and the hero's finisher ends it.
TEST_F(EnemyArenaTest, TheArmouredEnemyIsBeatenOnlyOnceAnExplosionHasStunnedIt) {
  writeArenaBody(CTrumboltZododi::kModelName,
                 {{CTrumboltZododi::s_aoAnimationLookup, CTrumboltZododi::s_nAnimationLookupCount}});
  CTrumboltZododi* t = place<CTrumboltZododi>("Armoured", kArenaEnemyAt, kArenaPi);
  ASSERT_TRUE(hurtsHero(t)) << "never punched the hero";
  EXPECT_EQ(t->nGetActiveBrain(), CAICharacter::kBrainActive);
  EXPECT_EQ(m_poHero->m_hLastAttacker.ptr(), t);
  // The hero's fists finish anything they reach.
  m_poHero->vWeaponSetup();
  page(eWeaponTweakPage_MeleeHarvik).m_fMelee_Damage = 100000.0f;
  ASSERT_TRUE(runUntil(t, 5.0f, [&] { return standing(t) && state(t) != S_MELEE; })) << state(t);
  const float health = t->m_fHealth;
  for (EDamageType eType : {eDamageBlunt, eDamageHeavy, eDamageBullet, eDamageStun}) {
    SCOPED_TRACE(static_cast<int>(eType));
    SDamageInfo blow = heroBlow(eType, 10000.0f);
    t->getHurt(blow);
    EXPECT_FLOAT_EQ(t->m_fHealth, health);
    EXPECT_NE(state(t), S_HURT);
    EXPECT_FALSE(t->bStunned());
  }
  heroAttacks(t);
  EXPECT_NE(state(t), S_SYNCKILL) << "no finisher while it stands";
  guard(false);
  // An explosion stuns it; left alone it comes out of the stun with a punch.
  SDamageInfo blast = heroBlow(eDamageExplosion, 10000.0f);
  t->getHurt(blast);
  ASSERT_EQ(state(t), S_STUN);
  EXPECT_FLOAT_EQ(t->m_fHealth, health);
  m_poHero->m_fHealth = m_poHero->m_fHealthMax;
  ASSERT_TRUE(runUntil(t, 15.0f, [&] { return state(t) == S_MELEE; })) << state(t);
  EXPECT_TRUE(hurtsHero(t, 1.0f)) << "the counter punch";
  EXPECT_FALSE(t->bStunned());
  // Stunned again, each blow makes it flinch and takes its share.
  ASSERT_TRUE(runUntil(t, 5.0f, [&] { return standing(t) && state(t) != S_MELEE; })) << state(t);
  t->getHurt(blast);
  ASSERT_EQ(state(t), S_STUN);
  frame(t);
  SDamageInfo blow = heroBlow(eDamageBlunt, t->m_fHealthMax / 4.0f);
  t->getHurt(blow);
  EXPECT_EQ(state(t), S_HURT);
  EXPECT_LT(t->m_fHealth, health);
  EXPECT_TRUE(t->bStunned());
  // The hero's finisher ends it.
  heroAttacks(t);
  ASSERT_EQ(state(t), S_SYNCKILL);
  EXPECT_TRUE(runUntil(t, 10.0f, [&] { return state(t) == S_DEAD || state(t) == S_DONE; })) << state(t);
  EXPECT_FALSE(t->bAlive());
}

// The robot walks up to the hero and punches him through its one brain, without any
// awareness; no blow takes its last point, each flashes its damage materials, and only the
// hero's finisher ends it, after which it rests where it fell.
TEST_F(EnemyArenaTest, TheRobotSoldierOutlastsEveryBlowAndFallsOnlyToTheFinisher) {
  writeTestCharacterInfo("vexlerbot");
  writeMaterialFile("vexlerbot", SMaterialWriterDesc());
  writeMaterialFile("vexlerbot_damage", SMaterialWriterDesc());
  writeArenaBody("vexlerbot.dfm", {{CVexlerBot::s_aoAnimationLookup, CVexlerBot::s_nAnimationLookupCount}});
  CVexlerBot* r = place<CVexlerBot>("Robot", kArenaEnemyAt, kArenaPi);
  ASSERT_NE(r->m_poVariant_Damage, nullptr) << "both variants from its character info";
  ASSERT_NE(r->m_poVariant_Standard, r->m_poVariant_Damage);
  ASSERT_TRUE(hurtsHero(r)) << "never punched the hero";
  EXPECT_EQ(m_poHero->m_hLastAttacker.ptr(), r);
  EXPECT_STREQ(weaponName(r, 0), "CMeleeVexlerBot");
  m_poHero->vWeaponSetup();
  page(eWeaponTweakPage_MeleeHarvik).m_fMelee_Damage = 100000.0f;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    m_poHero->m_fHealth = m_poHero->m_fHealthMax;
    // The last flash is over.
    ASSERT_TRUE(runUntil(r, 1.5f, [&] { return r->m_fMtrlFlashTimer <= 0.0f; }));
    SDamageInfo blow = heroBlow(eDamageBlunt, r->m_fHealthMax / 2.0f);
    r->getHurt(blow);
    EXPECT_TRUE(r->bAlive());
    EXPECT_GE(r->m_fHealth, 1.0f);
    // The two blows that take something flash it; once at its last point nothing does.
    const bool bFlashed = runUntil(r, 0.5f, [&] { return r->m_poVariant_Current == r->m_poVariant_Damage; });
    EXPECT_EQ(bFlashed, i < 2);
  }
  EXPECT_FLOAT_EQ(r->m_fHealth, 1.0f);
  // The finisher, on the heels of a blow: it dies and rests in the cinema state.
  SDamageInfo blow = heroBlow(eDamageBlunt, 10.0f);
  r->getHurt(blow);
  ASSERT_EQ(state(r), S_HURT);
  heroAttacks(r);
  ASSERT_EQ(state(r), S_SYNCKILL);
  EXPECT_TRUE(runUntil(r, 10.0f, [&] { return state(r) == S_CINEMA; })) << state(r);
  EXPECT_FALSE(r->bAlive());
  runUntil(r, 1.0f, [] { return false; });
  EXPECT_EQ(state(r), S_CINEMA);
  EXPECT_EQ(r->m_poVariant_Current, r->m_poVariant_Standard);
}

// The brute, aware of the hero, takes his thrown shield out of the air, holds it through
// its catch and then throws it away (no throw nodes in this level: down where it stands),
// where the shield lies until the hero calls it back.
TEST_F(EnemyArenaTest, TheBruteCatchesTheThrownShieldAndThrowsItAway) {
  writeArenaBody(CBerserker::kModelName, {{CBerserker::s_aoAnimationLookup, CBerserker::s_nAnimationLookupCount}});
  CBerserker* b = place<CBerserker>("Brute", kArenaEnemyAt, kArenaPi);
  ASSERT_TRUE(runUntil(b, 3.0f, [&] {
    return b->nGetActiveBrain() == CAICharacter::kBrainActive && b->m_poSM->bStateHasEvent(E_BERSERKERCATCH);
  }));
  // Thrown from the hero's chest straight at the brute.
  const CVector chest(0.0f, 3.0f, 0.5f);
  m_poShield->detachMe();
  m_poShield->setPos(&chest, nullptr);
  m_poShield->vThrow(CVector(0.0f, 0.0f, 1.0f));
  ASSERT_EQ(m_poShield->eGetState(), c_eShieldState_Thrown);
  // The shield flies as the game moves it, frame by frame with the brute.
  const auto step = [&] {
    frame(b);
    m_poShield->process(kGruntDiscDt);
  };
  for (int i = 0; i < 30 && state(b) != S_BERSERKERCATCH; ++i) step();
  ASSERT_EQ(state(b), S_BERSERKERCATCH);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Held);
  for (int i = 0; i < 90 && state(b) != S_BERSERKERTHROW; ++i) step();
  ASSERT_EQ(state(b), S_BERSERKERTHROW);
  EXPECT_STREQ(b->m_modelInstance.szAnimation_GetAnimationCurrent(0), "shield_throw_02") << "thrown in place";
  for (int i = 0; i < 60 && state(b) == S_BERSERKERTHROW; ++i) step();
  EXPECT_NE(state(b), S_BERSERKERTHROW);
  EXPECT_NE(m_poShield->eGetState(), c_eShieldState_Held) << "let go";
  for (int i = 0; i < 90 && m_poShield->eGetState() == c_eShieldState_HolderThrown; ++i) step();
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Lying);
  const CVector lying = m_poShield->getWorldPosition();
  EXPECT_NEAR(lying.x, kArenaEnemyAt.x, 0.01f);
  EXPECT_NEAR(lying.z, kArenaEnemyAt.z, 0.01f);
}

}  // namespace
