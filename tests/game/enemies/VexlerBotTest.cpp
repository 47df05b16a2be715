// The robot soldier: the class pattern on its own machine and page, the health floor of 1
// and the flash between its two variants, its fist, its two actions and its life ending
// only by the finisher, then resting in S_CINEMA; its set-up from the character info; and on
// its disc body, the punch thrown by the arm whose hand carries its fist.
#include "game/enemies/VexlerBot.h"

#include "anim/CharacterInfo.h"
#include "game/actors/CharacterInfoVariant.h"
#include "tests/game/enemies/BuiltDiscFiles.h"
#include "tests/game/enemies/HeavyEnemyFixture.h"
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class VexlerBotTest : public CHeavyEnemyFixture {
 protected:
  // A robot on its body whose flash runs between two bare variants of the test's own.
  CVexlerBot* robot(EState eState = S_AI_IDLE) {
    CVexlerBot* r = enemy<CVexlerBot>(eState, CVector(0, 0, 0), "vexlerbot.bfm");
    r->m_poVariant_Standard = r->m_poVariant_Current = &m_oStandard;
    r->m_poVariant_Damage = &m_oDamage;
    return r;
  }
  // The robot's character info: its two variants on its body, or only the standard one.
  void writeInfo(bool bWithDamage) {
    SCharacterInfoDesc info;
    info.name = "vexlerbot";
    for (const char* name : {"standard", "dmg_mtrl_swap"}) {
      if (!bWithDamage && std::string(name) == "dmg_mtrl_swap") continue;
      SCharacterVariantDesc variant;
      variant.name = name;
      variant.modelName = "vexlerbot.bfm";
      variant.parts.resize(1);
      variant.parts[0].name = "body";
      info.variants.push_back(variant);
    }
    m_disc.write("data/vexlerbot.cib", writeCharacterInfo(info));
  }
  CCharacterInfoVariant m_oStandard;
  CCharacterInfoVariant m_oDamage;
};

TEST_F(VexlerBotTest, TheRobotIsACreatableClassWithItsOwnMachineInfoBrainAndPage) {
  CEntityClassType& type = CVexlerBot::registryEntry();
  EXPECT_STREQ(type.getName(), "CVexlerBot");
  EXPECT_EQ(type.getParent(), &CAICharacter::registryEntry());
  EXPECT_NE(type.getFactory(), nullptr);
  EXPECT_EQ(type.getLatestVersion(), 1);
  EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties());

  CVexlerBot* r = robot();
  EXPECT_NE(dynamic_cast<SM_VexlerBot*>(r->m_poSM), nullptr);
  EXPECT_STREQ(r->charInfoFilename, "vexlerbot.cit");
  EXPECT_EQ(r->m_eAwarenessTweakPage, -1) << "no awareness: its brain alone drives it";
  EXPECT_EQ(r->m_nBrainSlotAtSetup, CAICharacter::kBrainActive);
  EXPECT_NE(r->poGetBrain(0), nullptr);
  for (int slot : {1, 2}) EXPECT_EQ(r->poGetBrain(slot), nullptr) << slot;
  EXPECT_EQ(r->m_nAnimationLookupCount, 18);
  EXPECT_STREQ(r->m_modelInstance.szAnimation_GetByEnum(46), "death") << "its only finisher";
  EXPECT_STREQ(r->szGetAnimation_OtherSync("DEATH"), "vexler_death");
  EXPECT_STREQ(r->szGetAnimation_OtherSync("atk_melee_01"), "atk_melee_01");
  EXPECT_EQ(r->szGetAnimation_OtherSync(nullptr), nullptr);

  // Its page is its own: tuning it leaves the armoured enemy's alone.
  ASSERT_NE(gGVars->findMember("Enemy_VexlerBot", "Health"), nullptr);
  gGVars->set("Enemy_VexlerBot", "Health", 321.0f, false);
  EXPECT_FLOAT_EQ(r->fGetTweak_HealthMax(), 321.0f);
  EXPECT_NE(enemy<CTrumboltZododi>()->fGetTweak_HealthMax(), 321.0f);
  // The flash is tuned on the robot boss's page.
  EXPECT_NE(gGVars->findMember("Enemy_VexlerMecha", "Mtrl Swap Time"), nullptr);
  EXPECT_NE(gGVars->findMember("Enemy_VexlerMecha", "Mtrl Flash Time"), nullptr);
}

TEST_F(VexlerBotTest, NoHitTakesTheLastPointAndOnlyARealHitThatDealsSomethingFlashes) {
  const struct {
    const char* szCase;
    float fHealth, fDamage;
    bool bTestOnly;
    float fDealt;
    bool bFlash;
  } cases[] = {
      {"an ordinary hit", 100.0f, 30.0f, false, 30.0f, true},
      {"exactly its health", 30.0f, 30.0f, false, 29.0f, true},
      {"more than its health", 30.0f, 80.0f, false, 29.0f, true},
      {"at its last point", 1.0f, 10.0f, false, 0.0f, false},
      {"below one point", 0.5f, 10.0f, false, 0.0f, false},
      {"nothing dealt", 100.0f, 0.0f, false, 0.0f, false},
      {"a test query", 30.0f, 80.0f, true, 80.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CVexlerBot* r = robot();
    r->m_fHealth = c.fHealth;
    const SAdjusted out = adjust(r, hit(eDamageHeavy, c.fDamage), c.bTestOnly);
    EXPECT_FLOAT_EQ(out.fDamage, c.fDealt);
    EXPECT_EQ(out.eType, eDamageHeavy) << "the type passes unchanged";
    EXPECT_EQ(out.eEvent, E_HURT) << "the event passes unchanged";
    EXPECT_FLOAT_EQ(r->m_fMtrlFlashTimer, c.bFlash ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(r->m_fMtrlSwapTimer, c.bFlash ? 0.1f : 0.0f);
  }
  // Through the whole hit: it flinches and keeps its last point.
  CVexlerBot* r = robot(S_AI_IDLE);
  r->m_fHealth = 5.0f;
  SDamageInfo damage = hit(eDamageHeavy, 50.0f);
  r->getHurt(damage);
  EXPECT_FLOAT_EQ(r->m_fHealth, 1.0f);
  EXPECT_EQ(state(r), S_HURT);
}

TEST_F(VexlerBotTest, AHitShowsTheDamageMaterialsAfterATenthAlternatesAndEndsOnTheStandardOnes) {
  CVexlerBot* r = robot();
  adjust(r, hit(eDamageHeavy, 10.0f));
  // Frames of 0.05 s from the hit: the variant shown after each.
  const struct {
    int nFrame;
    bool bDamage;
  } timeline[] = {{1, false}, {2, true}, {3, true}, {4, false}, {6, true}, {8, false}, {18, true}, {19, true}, {20, false}};
  int nFrame = 0;
  for (const auto& t : timeline) {
    SCOPED_TRACE(t.nFrame);
    for (; nFrame < t.nFrame; ++nFrame) r->vProcessDamageFlash(0.05f);
    EXPECT_EQ(r->m_poVariant_Current, t.bDamage ? &m_oDamage : &m_oStandard);
  }
  EXPECT_LE(r->m_fMtrlFlashTimer, 0.0f);
  for (int i = 0; i < 10; ++i) r->vProcessDamageFlash(0.05f);
  EXPECT_EQ(r->m_poVariant_Current, &m_oStandard);

  // A new hit restarts the flash; one that ends while the damage materials show still
  // ends on the standard ones.
  adjust(r, hit(eDamageHeavy, 10.0f));
  for (int i = 0; i < 18; ++i) r->vProcessDamageFlash(0.05f);
  EXPECT_EQ(r->m_poVariant_Current, &m_oDamage);
  adjust(r, hit(eDamageHeavy, 10.0f));
  EXPECT_FLOAT_EQ(r->m_fMtrlFlashTimer, 1.0f);
  r->m_fMtrlFlashTimer = 0.01f;
  r->vProcessDamageFlash(0.05f);
  EXPECT_EQ(r->m_poVariant_Current, &m_oStandard);

  // Without its variants the robot does not flash at all.
  CVexlerBot* bare = enemy<CVexlerBot>(S_AI_IDLE, CVector(0, 0, 0), "vexlerbot.bfm");
  adjust(bare, hit(eDamageHeavy, 10.0f));
  for (int i = 0; i < 5; ++i) bare->vProcessDamageFlash(0.05f);
  EXPECT_EQ(bare->m_poVariant_Current, nullptr);
}

TEST_F(VexlerBotTest, ItPunchesWithItsLeftFistWhichComesBackTheNextFrame) {
  CVexlerBot* r = robot();
  r->m_eWeaponPreset = eWeaponPreset_MP40;
  r->vWeaponSetup();
  EXPECT_STREQ(weaponClass(r, 0), "CMeleeVexlerBot") << "the preset is never armed";
  CWeaponBase* fist = r->poGetWeapon(0);
  EXPECT_EQ(fist->eGetLocation(), eWeaponLocation_LeftHand);
  EXPECT_STREQ(fist->szGetBone(), "d_l_hand");
  EXPECT_STREQ(fist->szGetMeleeRange(), "punchL");
  for (int slot = 1; slot < CBCCharacter::kWeaponSlotCount; ++slot) EXPECT_STREQ(weaponClass(r, slot), "") << slot;
  r->m_bProcessed = true;
  r->vWeaponDestroy();
  r->vWeaponSetup();
  EXPECT_STREQ(weaponClass(r, 0), "CMeleeVexlerBot");
}

TEST_F(VexlerBotTest, ChaseAndMeleeAreMatchedWithoutCaseAndTheRestIsTheAICharactersTable) {
  const struct {
    const char* szAction;
    EState eTo;
  } cases[] = {
      {"Chase", S_MELEECHASE}, {"CHASE", S_MELEECHASE}, {"melee", S_MELEE}, {"Idle", S_AI_IDLE}, {nullptr, S_AI_IDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szAction ? c.szAction : "null");
    CVexlerBot* r = robot(S_AI);
    r->vSetUpAIAction(c.szAction);
    EXPECT_EQ(state(r), c.eTo);
  }
  // A chase that reaches the hero hands back to the brain; the punch starts only from S_AI.
  CVexlerBot* r = robot(S_MELEECHASE);
  r->bProcessEvent(E_MELEE, nullptr);
  EXPECT_NE(state(r), S_MELEECHASE);
  EXPECT_NE(state(r), S_MELEE) << "back through S_CONTROLMETHOD to its brain";
}

TEST_F(VexlerBotTest, NoHitStunsOrKillsItOnlyTheFinisherDoesAndTheDeadRobotRestsInCinema) {
  CVexlerBot* r = robot(S_AI_IDLE);
  for (EEvent e : {E_STUN, E_KNOCKDOWN, E_DIE, E_DEAD}) {
    r->bProcessEvent(e, nullptr);
    EXPECT_EQ(state(r), S_AI_IDLE) << e;
  }
  r->bProcessEvent(E_SYNCKILL, nullptr);
  ASSERT_EQ(state(r), S_SYNCKILL);
  r->bProcessEvent(E_DONE, nullptr);
  EXPECT_TRUE(r->m_bKilled);
  EXPECT_FLOAT_EQ(r->m_fHealth, 0.0f);
  EXPECT_EQ(state(r), S_CINEMA);
  for (int i = 0; i < 10; ++i) step(r);
  EXPECT_EQ(state(r), S_CINEMA) << "where it stays";
}

TEST_F(VexlerBotTest, SetUpFindsBothVariantsWarnsWithoutTheDamageOneAndFailsWithoutTheInfo) {
  const struct {
    const char* szCase;
    bool bInfo, bDamage;
    bool bSetUp;
    const char* szWarning;  // part of a warning; null for none
  } cases[] = {
      {"both variants", true, true, true, nullptr},
      {"no damage variant", true, false, true, "dmg_mtrl_swap"},
      {"no character info", false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CCharacterInfoManager::kill();
    m_disc.remove("data/vexlerbot.cib");
    if (c.bInfo) writeInfo(c.bDamage);
    CVexlerBot* r = static_cast<CVexlerBot*>(CVexlerBot::CreateFunc());
    m_poGame->addActorToList(r);
    DynamicString error;
    CStrList warnings;
    EXPECT_EQ(r->setup(error, warnings), c.bSetUp) << static_cast<const char*>(error);
    if (!c.bSetUp) {
      EXPECT_NE(std::string(static_cast<const char*>(error)).find("vexlerbot"), std::string::npos)
          << static_cast<const char*>(error);
      EXPECT_FALSE(r->isEnabled()) << "nothing of it is left in the game";
      continue;
    }
    EXPECT_STREQ(r->m_modelInstance.getModelName(), "vexlerbot.bfm") << "the model comes from the info";
    bool bWarned = false;
    for (int i = 0; i < warnings.getCount(); ++i)
      bWarned = bWarned || (c.szWarning && std::string(warnings[i]).find(c.szWarning) != std::string::npos);
    EXPECT_EQ(bWarned, c.szWarning != nullptr);
    if (c.bDamage) {
      ASSERT_NE(r->m_poVariant_Standard, nullptr);
      EXPECT_STREQ(r->m_poVariant_Standard->getName(), "standard");
      EXPECT_STREQ(r->m_poVariant_Damage->getName(), "dmg_mtrl_swap");
      EXPECT_EQ(r->m_poVariant_Current, r->m_poVariant_Standard);
      EXPECT_EQ(r->nGetActiveBrainSlot(), CAICharacter::kBrainActive) << "its one brain from the start";
    } else {
      EXPECT_EQ(r->m_poVariant_Damage, nullptr);
      EXPECT_EQ(r->m_poVariant_Current, nullptr);
    }
  }
}

// The sample disc's robot as the build made it: its body, skeleton and the moves it plays.
class VexlerBotSampleDiscTest : public VexlerBotTest {
 protected:
  void SetUp() override {
    VexlerBotTest::SetUp();
    const std::string body = "skeletal/characters/enemies/vexlerbot/";
    for (const char* file : {"vexlerbot.bfm", "vexlerbot.skb"}) copyFromBuiltDisc(m_disc, body + file);
    copyFolderFromBuiltDisc(m_disc, "animations/characters/enemies/Direrereduze/Grunt/");
    copyFolderFromBuiltDisc(m_disc, "animations/characters/arena/");
    // Its steel as a plain material: what is drawn does not matter here.
    writeMaterialFile("vexlerbot", SMaterialWriterDesc());
  }
  // Where the bone is in the robot's body frame.
  static CVector bone(CVexlerBot* r, const char* szBone) {
    const CDeformableModelInstance* model = r->getDFMInstancePtr();
    const int index = model->getSkeletonPtr()->findBoneByName(szBone);
    EXPECT_GE(index, 0) << szBone;
    return index >= 0 ? model->getBoneOrgInBodySpace(index) : CVector(0, 0, 0);
  }
};

TEST_F(VexlerBotSampleDiscTest, ThePunchSwingsTheArmWhoseHandCarriesTheFistAndStrikesWhileItIsOut) {
  CVexlerBot* r = enemy<CVexlerBot>(S_AI_IDLE, CVector(0, 0, 0), "characters\\enemies\\vexlerbot\\vexlerbot.bfm");
  r->vWeaponSetup();
  CWeaponBase* fist = r->poGetWeapon(0);
  ASSERT_NE(fist, nullptr);
  // The other hand: the mirror of the fist's.
  const char* szOther = std::string(fist->szGetBone()) == "d_l_hand" ? "d_r_hand" : "d_l_hand";
  ASSERT_TRUE(r->m_modelInstance.bAnimation_PlayByName("idle_combat_01", 0, true, 0.0f));
  r->m_modelInstance.vAnimation_Process(1.0f / 30.0f);
  const CVector fistAtRest = bone(r, fist->szGetBone());
  const CVector otherAtRest = bone(r, szOther);

  ASSERT_TRUE(r->m_modelInstance.bAnimation_PlayByEnum(90, 0, true, 0.0f)) << "its punch";
  int nWindowFrames = 0;
  float fFistReach = 0.0f, fOtherReach = 0.0f;
  for (int frame = 0; frame < 30; ++frame) {
    r->m_modelInstance.vAnimation_Process(1.0f / 30.0f);
    if (!r->m_modelInstance.bAnimation_InRange(fist->szGetMeleeRange(), 0)) continue;
    ++nWindowFrames;
    // Out along the way it faces, from where each hand rests.
    const CVector fistNow = bone(r, fist->szGetBone());
    const CVector otherNow = bone(r, szOther);
    fFistReach = std::max(fFistReach, fistNow.z - fistAtRest.z);
    fOtherReach = std::max(fOtherReach, otherNow.z - otherAtRest.z);
  }
  EXPECT_GT(nWindowFrames, 0) << "the fist's window opens in the punch";
  EXPECT_GT(fFistReach, 1.0f) << "the fist is thrown out while its window is open";
  EXPECT_GT(fFistReach, fOtherReach + 1.0f) << "and it, not the other hand, is the one thrown";
}

}  // namespace
