// The soldier and the enemy class pattern: the class types, the constructor's brains and
// tables, the class's own tweak page, the animation table resolved by each model instance
// against its own skeleton and swapped with the weapon held, the weapons he is given once
// and the fists he gets back, the armband, and the finisher names matched without case.
#include "game/enemies/DirerEreduze.h"

#include "game/ai/MeridaneAIBrain.h"
#include "game/weapons/WeaponTweaks.h"
#include "tests/game/enemies/GruntFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The grunt's body in the fixture: the figure's shape with the soldier's forearm bone, the
// figure's parts with the two armbands, and a few of the soldier's animations; a second
// skeleton holds some of them in another order.
SSkeletonFileDesc gruntSkeletonFile(const std::vector<std::string>& names) {
  // The second list gives each bone's parent by index, with -1 for the root: spine and leg hang
  // from d_root, and d_r_forearm from spine (1).
  SSkeletonFileDesc file = skeletonOfBones({"d_root", "spine", "d_r_forearm", "leg"}, {-1, 0, 1, 0});
  // "rest" takes animation index 0, so the caller's names start at 1 in the order they are passed.
  // The index numbers expected by the table test rest on this, so another animation added ahead of
  // the loop would shift them all.
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  // The names share one clip, so the tests can tell these animations apart by name and index but
  // not by motion.
  for (const std::string& name : names) file.animations.push_back(gameModelNode(name, "walk.ani", -2));
  return file;
}

SDeformableModelDesc gruntModelFile(const std::string& skeleton) {
  SDeformableModelDesc model = figureModelFile();
  // The skeleton's name is the one thing that differs between the two soldier models, so any
  // difference in how a table resolves comes from the skeleton.
  model.skeletonName = skeleton;
  model.parts.push_back({"part_green", 2, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
  model.parts.push_back({"part_yellow", 2, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
  return model;
}

// Puts two soldier models on the test disc, one for each skeleton, and builds soldiers on either.
// The static helpers turn a missing weapon or animation into an empty string, so a test can
// compare the result as text and expect "" for "none".
class GruntTest : public CGruntFixture {
 protected:
  void SetUp() override {
    CGruntFixture::SetUp();
    m_disc.write("animations/walk.ani", writeAnimationFile(gameModelFrames(31, false)));
    // With "rest" at 0 the idles land at 1 (empty-handed), 2 (one-handed) and 3 (two-handed), and
    // the two finishers at 4 and 5.
    m_disc.write("skeletal/characters/enemies/Direrereduze/Grunt/grunt.skb",
                 writeSkeletonFile(gruntSkeletonFile({"idle_combat_01", "idle_combat_vrh_01", "idle_combat_2hgun_01",
                                                      "atk_finisher_grunt_05", "atk_finisher_2hgun_05"})));
    // The model names its skeleton the game's way, with backslashes and .skl, while the file
    // itself lies under skeletal/ with forward slashes and .skb.
    m_disc.write("skeletal/characters/enemies/Direrereduze/Grunt/grunt.bfm",
                 writeDeformableModel(gruntModelFile("characters\\enemies\\Direrereduze\\Grunt\\grunt.skl")));
    // The order is chosen so that shared names get other indices: the one-handed idle is 1 here
    // and not 2, the plain idle 3 and not 1. The two-handed idle is left out, to give a row that
    // can't be resolved.
    m_disc.write("skeletal/other.skb",
                 writeSkeletonFile(gruntSkeletonFile({"idle_combat_vrh_01", "run_forward_01", "idle_combat_01"})));
    m_disc.write("skeletal/other.bfm", writeDeformableModel(gruntModelFile("other.skl")));
  }
  // A listed soldier on his model (the grunt's own unless another is named), before his
  // first frame.
  CDirerEreduze* grunt(EWeaponPreset ePreset = eWeaponPreset_None, const char* szModel = nullptr) {
    CDirerEreduze* g = static_cast<CDirerEreduze*>(CDirerEreduze::CreateFunc());
    g->setName("Grunt");
    m_poGame->addActorToList(g);
    // The name has to be replaced before setup() runs, because setup() loads whatever model is
    // named at that moment.
    if (szModel) g->m_modelInstance.setModelName(szModel);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(g->m_modelInstance.setup(g, error, warnings)) << static_cast<const char*>(error);
    // The table can be resolved once setup() has given the instance its skeleton. It is the table
    // the constructor chose, which is the empty-handed one whatever the preset.
    g->m_modelInstance.vAnimation_SetLookupArray(g->m_paoAnimationLookup, g->m_nAnimationLookupCount);
    // The preset arms nobody yet: a test that wants the weapons, the matching table and the
    // armband calls vWeaponSetup() afterwards.
    g->m_eWeaponPreset = ePreset;
    return g;
  }
  static const char* weaponClass(CBCCharacter* c, int nSlot) {
    CWeaponBase* weapon = c->poGetWeapon(nSlot);
    return weapon ? weapon->getClassType()->getName() : "";
  }
  static bool shown(CDirerEreduze* g, const char* szPart) {
    return g->m_modelInstance.getPartStatus(g->m_modelInstance.findPartByName(szPart, nullptr));
  }
  static const char* animationOf(CDirerEreduze* g, int eAnimation) {
    const char* name = g->m_modelInstance.szAnimation_GetByEnum(eAnimation);
    return name ? name : "";
  }
};

// ---- The class pattern ---------------------------------------------------------------------------------

TEST_F(GruntTest, TheSoldierIsACreatableClassOnAnAbstractBaseBothOfVersionOne) {
  CEntityClassType& soldier = CDirerEreduze::registryEntry();
  CEntityClassType& base = CGrunt::registryEntry();
  EXPECT_STREQ(soldier.getName(), "CDirerEreduze");
  // The parent is compared by address: registryEntry() hands out the class's one shared record,
  // and not a copy of it.
  EXPECT_EQ(soldier.getParent(), &base);
  EXPECT_NE(soldier.getFactory(), nullptr);
  EXPECT_EQ(soldier.getLatestVersion(), 1);
  EXPECT_STREQ(base.getName(), "CGrunt");
  EXPECT_EQ(base.getParent(), &CAICharacter::registryEntry());
  EXPECT_EQ(base.getFactory(), nullptr) << "the soldiers' base is abstract";
  EXPECT_EQ(base.getLatestVersion(), 1);
  // The count is compared with the grandparent's, so a property added to either CGrunt or the
  // soldier breaks this check. The preset looked up below is therefore an inherited property.
  EXPECT_EQ(soldier.getNumProperties(), CAICharacter::registryEntry().getNumProperties())
      << "the soldier takes his parents' properties and adds none";
  EXPECT_NE(soldier.findPropertyByTag("m_eWeaponPreset"), nullptr);
}

TEST_F(GruntTest, TheConstructorGivesTheMachineTheModelThePassiveBrainFirstAndTheSoldiersTables) {
  CDirerEreduze* g = grunt();
  EXPECT_NE(dynamic_cast<SM_Character*>(g->m_poSM), nullptr);
  EXPECT_STREQ(g->m_modelInstance.getModelName(), "characters\\enemies\\Direrereduze\\Grunt\\grunt.dfm");
  // All three brains exist from the start; this slot records which of them he is to begin with.
  EXPECT_EQ(g->m_nBrainSlotAtSetup, CAICharacter::kBrainPassive);
  for (int slot : {CAICharacter::kBrainActive, CAICharacter::kBrainAlert, CAICharacter::kBrainPassive})
    EXPECT_NE(g->poGetBrain(slot), nullptr) << slot;
  EXPECT_EQ(g->poGetBrain(3), nullptr);
  EXPECT_EQ(g->m_paoAnimationLookup, CGrunt::s_aoAnimationLookup_Empty);
  // The empty-handed table has four rows more than the 62 of either armed table. The enraged run,
  // animation 40, is one that the armed tables lack.
  EXPECT_EQ(g->m_nAnimationLookupCount, 66);
  EXPECT_EQ(CGrunt::s_nAnimationLookupCount_OneHanded, 62);
  EXPECT_EQ(CGrunt::s_nAnimationLookupCount_TwoHanded, 62);
  EXPECT_EQ(g->m_nVoiceOverSourceCount, 7);
  // Greater than the size less one means at least the size of the object itself; anything the
  // class adds on top is allowed.
  EXPECT_GT(g->getMemorySizeInBytes(), static_cast<int>(sizeof(CDirerEreduze)) - 1);
}

TEST_F(GruntTest, TheSoldierIsTunedOnAPageOfHisOwn) {
  // The page is looked up before this test makes a soldier, so it can't depend on one having been
  // built.
  CGlobalVariable* health = gGVars->findMember("Enemy_DirerEreduze", "Health");
  ASSERT_NE(health, nullptr);
  EXPECT_NE(gGVars->findMember("Enemy_DirerEreduze", "StealthKill_DistanceMax"), nullptr);
  // The page lives as long as the process, and a game run tunes it from the disc's tweak
  // file: the test puts back what it found.
  const float fHealthBefore = health->getValue();
  const float fTurnBefore = gGVars->findMember("Enemy_DirerEreduze", "TurnSpeedMax")->getValue();
  CDirerEreduze* g = grunt();
  EXPECT_FLOAT_EQ(g->fGetTweak_HealthMax(), fHealthBefore);
  // The soldier already exists when the page changes, so the checks that follow show that his
  // getters read the live value and not one copied at construction.
  gGVars->set("Enemy_DirerEreduze", "Health", 250.0f, false);
  gGVars->set("Enemy_DirerEreduze", "TurnSpeedMax", 180.0f, false);
  EXPECT_FLOAT_EQ(g->fGetTweak_HealthMax(), 250.0f);
  EXPECT_NEAR(g->fGetTweak_TurnSpeedMax(), 3.14159f, 1e-3f) << "degrees on the page, radians to the game";
  // Another class's record of the same set keeps its defaults.
  SAICharacterTweaks other;
  // Ties a second page to a local record. Setting Health to 40 there must reach this record and
  // leave the soldier at 250, although both pages use the same variable names.
  vSetUpTweakValues_AICharacter("Enemy_Other", other);
  gGVars->set("Enemy_Other", "Health", 40.0f, false);
  EXPECT_FLOAT_EQ(other.fHealth, 40.0f);
  EXPECT_FLOAT_EQ(g->fGetTweak_HealthMax(), 250.0f);
  // The page's variables write into a record on this function's stack, so they have to leave the
  // registry before it goes out of scope, or they would point at dead memory.
  gGVars->removeByOwner(&other, sizeof(other));
  // The checks made since the values were changed are EXPECTs, which don't leave the function, so
  // a failed one still reaches these two lines.
  gGVars->set("Enemy_DirerEreduze", "Health", fHealthBefore, false);
  gGVars->set("Enemy_DirerEreduze", "TurnSpeedMax", fTurnBefore, false);
}

// ---- Animation tables -------------------------------------------------------------------------------------

TEST_F(GruntTest, EachModelInstanceResolvesTheTableAgainstItsOwnSkeleton) {
  CDirerEreduze* a = grunt();
  CDirerEreduze* b = grunt(eWeaponPreset_None, "other.bfm");
  // The last row passes a value outside the sets the test names (7) and expects the empty-handed
  // table as the fallback. An index of -1 means that the skeleton has no animation of the name in
  // the table.
  const struct {
    EWeaponAnimationSet eSet;
    int nIndexA;  // of the idle (0) in each skeleton
    int nIndexB;
    bool bEnragedRun;
  } cases[] = {
      {eWeaponAnimationSet_Empty, 1, 3, true},
      {eWeaponAnimationSet_OneHanded, 2, 1, false},
      {eWeaponAnimationSet_TwoHanded, 3, -1, false},
      {static_cast<EWeaponAnimationSet>(7), 1, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eSet);
    // Both soldiers take the same table in turn before either is checked. For the one-handed set,
    // idle_combat_vrh_01 must give 2 on the first and 1 on the second; an index kept in the shared
    // table would be the same for both.
    a->vUseGruntAnimationLookupArray(c.eSet);
    b->vUseGruntAnimationLookupArray(c.eSet);
    EXPECT_EQ(a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(0), c.nIndexA);
    EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(0), c.nIndexB);
    EXPECT_EQ(a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(77), c.nIndexA) << "77 is the idle too";
    // Row 40 (the enraged run) is in the empty-handed table only; neither skeleton has it.
    const CGameModelInstance::SAnimationLookup* table =
        c.eSet == eWeaponAnimationSet_OneHanded   ? CGrunt::s_aoAnimationLookup_OneHanded
        : c.eSet == eWeaponAnimationSet_TwoHanded ? CGrunt::s_aoAnimationLookup_TwoHanded
                                                  : CGrunt::s_aoAnimationLookup_Empty;
    const int count = c.eSet == eWeaponAnimationSet_OneHanded   ? CGrunt::s_nAnimationLookupCount_OneHanded
                      : c.eSet == eWeaponAnimationSet_TwoHanded ? CGrunt::s_nAnimationLookupCount_TwoHanded
                                                                : CGrunt::s_nAnimationLookupCount_Empty;
    bool bHasRun = false;
    // The row is searched for in the table itself, because an index of -1 from the model couldn't
    // tell a missing row from a missing animation.
    for (int i = 0; i < count; ++i) bHasRun = bHasRun || table[i].eAnimation == 40;
    EXPECT_EQ(bHasRun, c.bEnragedRun);
  }
  b->vUseGruntAnimationLookupArray(eWeaponAnimationSet_Empty);
  // Index 2 of the other skeleton is run_forward_01, so animation 16 is the run. With the
  // two-handed table the same number asks for a name this skeleton lacks, and the earlier index
  // must not linger.
  EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(16), 2);
  b->vUseGruntAnimationLookupArray(eWeaponAnimationSet_TwoHanded);
  EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(16), -1)
      << "the two-handed run is not in the other skeleton";
}

TEST_F(GruntTest, WithATwoHandedGunTheSoldiersFinisherPairsWithTheHerosOfTheSameNumberWhateverTheCase) {
  const struct {
    EWeaponPreset ePreset;
    const char* szMine;
    const char* szOther;
  } cases[] = {
      {eWeaponPreset_MP40, "atk_finisher_2hgun_05", "atk_finisher_grunt_05"},
      {eWeaponPreset_MP40, "ATK_FINISHER_2HGUN_01", "atk_finisher_grunt_01"},
      {eWeaponPreset_MP40, "Atk_Finisher_2hGun_08", "atk_finisher_grunt_08"},
      {eWeaponPreset_MP40, "atk_finisher_2hgun_09", "atk_finisher_2hgun_09"},
      {eWeaponPreset_MP40, "atk_finisher_grunt_03", "atk_finisher_grunt_03"},
      {eWeaponPreset_Luger, "atk_finisher_2hgun_05", "atk_finisher_2hgun_05"},
      {eWeaponPreset_None, "atk_finisher_2hgun_05", "atk_finisher_2hgun_05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szMine);
    CDirerEreduze* g = grunt(c.ePreset);
    // The exchange of names depends on the weapon held, so he must be armed first. With the MP40,
    // number 08 is exchanged but 09 comes back as given, while with the Luger or no gun even 05 is
    // left alone.
    g->vWeaponSetup();
    EXPECT_STREQ(g->szGetAnimation_OtherSync(c.szMine), c.szOther);
  }
  // A null name comes back as null, here on a soldier who hasn't been armed.
  EXPECT_EQ(grunt()->szGetAnimation_OtherSync(nullptr), nullptr);

  // The finisher itself: the two-handed table offers the soldier's "_2hgun_05" (the only
  // one his skeleton has) and hands the hero "_grunt_05".
  CDirerEreduze* gunman = grunt(eWeaponPreset_MP40);
  gunman->vWeaponSetup();
  const char* szOther = nullptr;
  const char* szMine = nullptr;
  // The hero's animation is the first output and the soldier's the second.
  ASSERT_TRUE(gunman->bGetAnimations_FinalSync(szOther, szMine));
  EXPECT_STREQ(szMine, "atk_finisher_2hgun_05");
  EXPECT_STREQ(szOther, "atk_finisher_grunt_05");
  CDirerEreduze* pistol = grunt(eWeaponPreset_Luger);
  pistol->vWeaponSetup();
  // The outputs still hold the gunman's names here, so szMine has to be written anew to match.
  // With a pistol both sides play a clip of the same name.
  ASSERT_TRUE(pistol->bGetAnimations_FinalSync(szOther, szMine));
  EXPECT_STREQ(szMine, "atk_finisher_grunt_05");
  EXPECT_STREQ(szOther, "atk_finisher_grunt_05");
}

// ---- Weapons ------------------------------------------------------------------------------------------------

TEST_F(GruntTest, ABrawlerGetsHisFistsTheBodyThrowAndBothEnragedRunsAndAYellowArmband) {
  CDirerEreduze* g = grunt();
  g->vWeaponSetup();
  // Slot 0 is for what he fights with, fists or a gun; the body throw and the two enraged runs
  // follow in 1 to 3, and slot 4 is the first left empty.
  EXPECT_STREQ(weaponClass(g, 0), "CMeleeDirerEreduze");
  EXPECT_STREQ(weaponClass(g, 1), "CMeleeThrowBody");
  EXPECT_STREQ(weaponClass(g, 2), "CMeleeEnraged");
  EXPECT_STREQ(weaponClass(g, 3), "CMeleeEnragedFriendly");
  EXPECT_STREQ(weaponClass(g, 4), "");
  CWeaponBase* fists = g->poGetWeapon(0);
  EXPECT_STREQ(fists->szGetTag(), "r_hand");
  EXPECT_STREQ(fists->szGetMeleeRange(), "punchR");
  EXPECT_EQ(fists->eGetLocation(), eWeaponLocation_RightHand);
  EXPECT_STREQ(g->poGetWeapon(2)->szGetBone(), "d_r_forearm");
  EXPECT_STREQ(g->poGetWeapon(2)->szGetMeleeRange(), "enrageRunDmg");
  EXPECT_TRUE(g->poGetWeapon(3)->poGetTweaks()->m_bMelee_FriendlyFireOnly);
  EXPECT_TRUE(shown(g, "part_yellow"));
  EXPECT_FALSE(shown(g, "part_green"));
  EXPECT_STREQ(animationOf(g, 0), "idle_combat_01");
}

TEST_F(GruntTest, AGunmanWearsGreenUsesHisGunsTableAndOnceDisarmedGetsFistsButKeepsTheArmband) {
  const struct {
    EWeaponPreset ePreset;
    const char* szGun;
    const char* szIdle;
  } cases[] = {
      {eWeaponPreset_Luger, "CLuger", "idle_combat_vrh_01"},
      {eWeaponPreset_MP40, "CMP40", "idle_combat_2hgun_01"},
  };
  // The guns shoot (the pages' switch is off until a tweak file turns it on).
  page(eWeaponTweakPage_AdvancedRifle).m_bShoot = true;
  page(eWeaponTweakPage_MP40).m_bShoot = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szGun);
    // A new soldier for each gun, since the armband and the weapons given once would otherwise
    // carry over from the case before.
    CDirerEreduze* g = grunt(c.ePreset);
    g->vWeaponSetup();
    EXPECT_STREQ(weaponClass(g, 0), c.szGun);
    EXPECT_STREQ(weaponClass(g, 1), "CMeleeThrowBody");
    EXPECT_TRUE(shown(g, "part_green"));
    EXPECT_FALSE(shown(g, "part_yellow"));
    EXPECT_STREQ(animationOf(g, 0), c.szIdle);

    // His first frame is over; then the gun goes.
    g->m_bProcessed = true;
    g->poGetWeapon(0)->process(0.1f);
    ASSERT_TRUE(g->bWeaponDrop(0, CVector(0, 0, 0)));
    // Checked before the next vWeaponSetup(), so it is the drop itself that changes the table.
    // Slot 0 is now empty, and the body throw in slot 1 calls for the empty-handed idle.
    EXPECT_STREQ(animationOf(g, 0), "idle_combat_01") << "the table of the first weapon he still holds";
    // The second call fills the emptied slot 0 and leaves the others as they were.
    g->vWeaponSetup();
    EXPECT_STREQ(weaponClass(g, 0), "CMeleeDirerEreduze") << "fists on the next frame";
    EXPECT_STREQ(weaponClass(g, 4), "") << "nothing else is given twice";
    // He now holds what a brawler holds, yet stays green: the colour is settled by the first
    // set-up and not worked out again from his weapons.
    EXPECT_TRUE(shown(g, "part_green")) << "the armband stays";
  }
}

TEST_F(GruntTest, ADroppedWeaponThatIsRefusedChangesNoTable) {
  CDirerEreduze* g = grunt(eWeaponPreset_MP40);
  g->vWeaponSetup();
  // Slot 7 lies beyond the four he is given, so the drop returns false and the two-handed table
  // must stay in use.
  EXPECT_FALSE(g->bWeaponDrop(7, CVector(0, 0, 0)));
  EXPECT_STREQ(animationOf(g, 0), "idle_combat_2hgun_01");
}

}  // namespace
