// The enemy class pattern on the strong, advanced and baton grunts, the commander, the
// assassin and the scripted character: class types of version 1 on the right parents, a page
// of each class's own that tunes it apart from every other, the constructor's machine,
// model, brains, preset and tables, the tables resolved by each model instance, and a
// set-up that refuses a character missing its model, a brain or an effect without leaving
// any of it in the game.
#include "game/ai/Awareness.h"
#include "tests/game/enemies/EnemyKindsFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares six enemy classes with tables of expected values written out by hand. Most tests loop
// over such a table, make a character through the class's own create function, put it in
// m_poGame's list and read back its type, tweak variables, tables or fields. All of them lean on
// state the fixture sets up and gives back: the class registry, the brain manager, the written
// disc and the global tweak table. Brains bind when a character is made, so whatever a case
// changes in the manager has to come before the create call. The last two tests go on to setup(),
// where models, brains and effects are looked for.
class EnemyKindsPatternTest : public CEnemyKindsFixture {};

// Holds the types as functions, so that registryEntry() is called while a test runs and not while
// kClasses is being initialised.
struct SClassCase {
  const char* szClass;
  CEntityClassType& (*pfnType)();
  CEntityClassType& (*pfnParent)();
  const char* szPage;
  CEntity* (*pfnCreate)();
};

// The order matters to the tuning test, which pairs enemies[i] with kClasses[i]. The parents
// differ on purpose: the strong grunt stands on CDirerEreduze, three others on CGrunt, and the
// last two directly on CAICharacter.
const SClassCase kClasses[] = {
    {"CStrongGrunt", &CStrongGrunt::registryEntry, &CDirerEreduze::registryEntry, "Enemy_StrongGrunt",
     &CStrongGrunt::CreateFunc},
    {"CAdvancedGrunt", &CAdvancedGrunt::registryEntry, &CGrunt::registryEntry, "Enemy_AdvancedGrunt",
     &CAdvancedGrunt::CreateFunc},
    {"CBatonGrunt", &CBatonGrunt::registryEntry, &CGrunt::registryEntry, "Enemy_BatonGrunt", &CBatonGrunt::CreateFunc},
    {"CCommander", &CCommander::registryEntry, &CGrunt::registryEntry, "Enemy_Commander", &CCommander::CreateFunc},
    {"CSkorvaAssassin", &CSkorvaAssassin::registryEntry, &CAICharacter::registryEntry, "Enemy_SkorvaAssassin",
     &CSkorvaAssassin::CreateFunc},
    {"CScriptedCharacter", &CScriptedCharacter::registryEntry, &CAICharacter::registryEntry, "ScriptedCharacter",
     &CScriptedCharacter::CreateFunc},
};

TEST_F(EnemyKindsPatternTest, EachClassIsACreatableTypeOfVersionOneOnItsParent) {
  for (const SClassCase& c : kClasses) {
    SCOPED_TRACE(c.szClass);
    CEntityClassType& type = c.pfnType();
    EXPECT_STREQ(type.getName(), c.szClass);
    EXPECT_EQ(type.getParent(), &c.pfnParent());
    EXPECT_EQ(type.getLatestVersion(), 1);
    EXPECT_EQ(type.getFactory(), c.pfnCreate);
    // Measured against the base character's count and not a fixed number, so a property added to
    // CAICharacter does not break this, while one added on a class in between or on the class
    // itself does.
    EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties()) << "no properties of its own";
    EXPECT_TRUE(gActorClassRegistry->findByClassName(c.szClass) != nullptr);
  }
}

TEST_F(EnemyKindsPatternTest, EachClassIsTunedOnItsOwnPageAloneAlthoughTheDefaultsAreEqual) {
  std::vector<CAICharacter*> enemies;
  for (const SClassCase& c : kClasses) {
    CAICharacter* e = static_cast<CAICharacter*>(c.pfnCreate());
    m_poGame->addActorToList(e);
    enemies.push_back(e);
    // An assertion, because the rest of the test tunes the classes through these very pages. One
    // label from the page is not enough to show the set is there, so a second one is looked up
    // too.
    ASSERT_NE(gGVars->findMember(c.szPage, "Health"), nullptr) << c.szPage;
    ASSERT_NE(gGVars->findMember(c.szPage, "StealthKill_DistanceMax"), nullptr) << c.szPage;
    // A game run earlier in the process may have tuned the page from the disc's tweak file.
    *const_cast<SAICharacterTweaks*>(e->poGetAICharacterTweaks()) = SAICharacterTweaks();
  }
  // A game run earlier in the process may have tuned the basic soldier from the disc.
  const float fSoldierHealth = CDirerEreduze::sGVar_oTweaks.fHealth;
  // The default is read from the first enemy after all six pages were reset, so the test follows a
  // changed default and only demands that the classes agree on it.
  const float fDefault = enemies[0]->fGetTweak_HealthMax();
  for (CAICharacter* e : enemies) EXPECT_FLOAT_EQ(e->fGetTweak_HealthMax(), fDefault);
  // Each page tuned in turn: only its own class follows.
  for (size_t i = 0; i < enemies.size(); ++i) {
    // The values set in earlier turns stay, and each class gets a different one. At i = 2 the
    // first three enemies must answer 500, 501 and 502 while the other three still give the
    // default; a page shared by two classes would show up as a wrong number at some j.
    SCOPED_TRACE(kClasses[i].szPage);
    gGVars->set(kClasses[i].szPage, "Health", 500.0f + static_cast<float>(i), false);
    gGVars->set(kClasses[i].szPage, "TurnSpeedMax", 90.0f, false);
    for (size_t j = 0; j < enemies.size(); ++j)
      EXPECT_FLOAT_EQ(enemies[j]->fGetTweak_HealthMax(), j <= i ? 500.0f + static_cast<float>(j) : fDefault) << j;
    // The page takes degrees and the getter answers in radians: 90 becomes pi / 2, about 1.5708.
    EXPECT_NEAR(enemies[i]->fGetTweak_TurnSpeedMax(), 1.5708f, 1e-3f);
  }
  // The strong grunt is the one class here whose parent is the basic soldier, so his page is
  // compared with the value read before any tuning.
  EXPECT_FLOAT_EQ(CDirerEreduze::sGVar_oTweaks.fHealth, fSoldierHealth)
      << "the strong grunt's page is not the basic soldier's";
}

TEST_F(EnemyKindsPatternTest, TheExtraVariablesStandOnTheirClassesPagesAfterTheStandardSet) {
  const CGlobalVariable* block = gGVars->findMember("Enemy_BatonGrunt", "Block_Damage");
  ASSERT_NE(block, nullptr);
  EXPECT_FLOAT_EQ(block->getValue(), 100.0f);
  EXPECT_FLOAT_EQ(block->fMaximum, 10000.0f);
  // Label, compiled default, maximum. The three Dodge_MinDistance rows have defaults of 14, 12 and
  // 13 over a maximum of 10, so they show that registering a variable does not clamp it.
  const struct {
    const char* szLabel;
    float fDefault;
    float fMaximum;
  } dodge[] = {
      {"Deflect_Time", 1, 10},          {"Dodge_MaxHeroDistance", 6, 20}, {"Dodge_MinDistanceBack", 14, 10},
      {"Dodge_MinDistanceForward", 12, 10}, {"Dodge_MinDistanceSide", 13, 10}, {"Dodge_RayHeight", 0.5f, 10},
      {"Dodge_WeightBack", 1, 1},       {"Dodge_WeightLeft", 1, 1},       {"Dodge_DebugFrames", 30, 100},
  };
  for (const auto& d : dodge) {
    SCOPED_TRACE(d.szLabel);
    const CGlobalVariable* v = gGVars->findMember("Enemy_SkorvaAssassin", d.szLabel);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->getValue(), d.fDefault) << "registered as compiled, above its maximum or not";
    EXPECT_FLOAT_EQ(v->fMaximum, d.fMaximum);
  }
  EXPECT_NE(gGVars->findMember("Enemy_SkorvaAssassin", "Dodge_Debug"), nullptr);
  // The block variable belongs to the baton grunt's page alone, so the same label must not turn up
  // on another soldier's.
  EXPECT_EQ(gGVars->findMember("Enemy_Commander", "Block_Damage"), nullptr);
}

}  // namespace

namespace {

// What a character must hold straight after its create function, before any setup().
struct SConstructedCase {
  const char* szClass;
  CEntity* (*pfnCreate)();
  const char* szModel;  // null: none (the character info names it)
  // Slot 2, the last of the three names below, for the classes with brains; -1 for the scripted
  // character, who has none.
  int nBrainSlotAtSetup;
  const char* aszBrains[3];  // slots 0, 1, 2; null for none
  int eWeaponPreset;
  bool bGroundStomp;
  // Compared by address: the strong grunt and the commander must start on CGrunt's own 66-row
  // table, not on a copy with equal rows.
  const CGameModelInstance::SAnimationLookup* paoTable;
  int nTableRows;
  int nVoiceRows;
};

TEST_F(EnemyKindsPatternTest, TheConstructorGivesTheMachineTheModelTheBrainsByNameThePresetAndTheTables) {
  const SConstructedCase cases[] = {
      {"strong grunt", &CStrongGrunt::CreateFunc, CDirerEreduze::kModelName, 2, {"Active", "Alert", "Passive"}, 0,
       false, CGrunt::s_aoAnimationLookup_Empty, 66, 7},
      {"advanced grunt", &CAdvancedGrunt::CreateFunc, CAdvancedGrunt::kModelName, 2, {"Active", "Alert", "Passive"},
       eWeaponPreset_AdvancedRifle, true, CAdvancedGrunt::s_aoAnimationLookup, 63, 7},
      {"baton grunt", &CBatonGrunt::CreateFunc, CBatonGrunt::kModelName, 2, {"Active", "Alert", "Passive"}, 0, true,
       CBatonGrunt::s_aoAnimationLookup, 55, 7},
      {"commander", &CCommander::CreateFunc, CCommander::kModelName, 2, {"Active", "Alert", "Passive"},
       eWeaponPreset_MP40, false, CGrunt::s_aoAnimationLookup_Empty, 66, 8},
      {"assassin", &CSkorvaAssassin::CreateFunc, CSkorvaAssassin::kModelName, 2,
       {"SkorvaActive", "SkorvaAlert", "Passive"}, 0, false, CSkorvaAssassin::s_aoAnimationLookup_Calm, 42, 7},
      {"scripted character", &CScriptedCharacter::CreateFunc, nullptr, -1, {nullptr, nullptr, nullptr}, 0, false,
       nullptr, 0, 0},
  };
  for (const SConstructedCase& c : cases) {
    SCOPED_TRACE(c.szClass);
    CAICharacter* e = static_cast<CAICharacter*>(c.pfnCreate());
    m_poGame->addActorToList(e);
    EXPECT_NE(dynamic_cast<SM_Character*>(e->m_poSM), nullptr);
    // EXPECT_STREQ tells a null pointer from an empty string, so a case without a model is
    // compared with "".
    EXPECT_STREQ(e->m_modelInstance.getModelName(), c.szModel ? c.szModel : "");
    EXPECT_EQ(e->m_nBrainSlotAtSetup, c.nBrainSlotAtSetup);
    for (int slot = 0; slot < 3; ++slot) {
      const CMeridaneAIBrain* brain = e->poGetBrain(slot);
      // A null name means the slot must be empty. Moving on here also keeps the null brain from
      // being dereferenced below.
      if (!c.aszBrains[slot]) {
        EXPECT_EQ(brain, nullptr) << slot;
        continue;
      }
      ASSERT_NE(brain, nullptr) << slot;
      // Both sides must give the same record, so a brain bound under another name, or put in
      // another slot, fails.
      EXPECT_EQ(brain->poGetBrainData(), m_poManager->poGetBrainData(c.aszBrains[slot])) << c.aszBrains[slot];
    }
    // One past the three named slots: none of the six classes fills it.
    EXPECT_EQ(e->poGetBrain(3), nullptr);
    EXPECT_EQ(e->m_eWeaponPreset, c.eWeaponPreset);
    EXPECT_EQ(e->m_bGroundStompEnabled, c.bGroundStomp);
    EXPECT_EQ(e->m_paoAnimationLookup, c.paoTable);
    EXPECT_EQ(e->m_nAnimationLookupCount, c.nTableRows);
    EXPECT_EQ(e->m_nVoiceOverSourceCount, c.nVoiceRows);
    // Only a lower bound, since the exact size depends on the class and the build.
    EXPECT_GE(e->getMemorySizeInBytes(), static_cast<int>(sizeof(CAICharacter)));
  }
}

TEST_F(EnemyKindsPatternTest, TheSecondaryTablesKeepTheSoldiersRowsButForTheirOwn) {
  // The commander's empty hands: the soldier's 66 rows with the "_vrh_" counters.
  ASSERT_EQ(CCommander::s_nAnimationLookupCount_Empty, CGrunt::s_nAnimationLookupCount_Empty);
  int nChanged = 0;
  // Rows are compared index by index, so the two tables must also keep the same order.
  for (int i = 0; i < CCommander::s_nAnimationLookupCount_Empty; ++i) {
    const auto& mine = CCommander::s_paoAnimationLookup_Empty[i];
    const auto& soldier = CGrunt::s_aoAnimationLookup_Empty[i];
    EXPECT_EQ(mine.eAnimation, soldier.eAnimation);
    // Compared as strings, because equal names in two tables need not share an address.
    if (std::string(mine.szAnimation) != soldier.szAnimation) {
      ++nChanged;
      EXPECT_GE(mine.eAnimation, 18);
      EXPECT_LE(mine.eAnimation, 22);
      EXPECT_NE(std::string(mine.szAnimation).find("_vrh_"), std::string::npos);
    }
  }
  // Together with the range 18 to 22 above, this pins the difference to five rows; a counter left
  // with the soldier's name would give 4.
  EXPECT_EQ(nChanged, 5);
  // The assassin's fighting table: the calm one with the fast run; the deflect table has
  // 37 rows, no stunned hurts 67-71 and the plain idle, run and walks.
  ASSERT_EQ(CSkorvaAssassin::s_nAnimationLookupCount_Fighting, 42);
  // Only move 16 may have a name other than the calm table's, and there it must be the fast run.
  for (int i = 0; i < 42; ++i) {
    const auto& fight = CSkorvaAssassin::s_paoAnimationLookup_Fighting[i];
    const auto& calm = CSkorvaAssassin::s_aoAnimationLookup_Calm[i];
    EXPECT_EQ(fight.eAnimation, calm.eAnimation);
    EXPECT_STREQ(fight.szAnimation, fight.eAnimation == 16 ? "run_forward_03" : calm.szAnimation);
  }
  ASSERT_EQ(CSkorvaAssassin::s_nAnimationLookupCount_Deflect, 37);
  // Samples and not the whole table: 67 and 71 are the ends of the missing stretch, and 72 is the
  // row just after it that must still be there.
  const struct {
    int eAnimation;
    const char* szDeflect;  // null: no row
  } deflect[] = {{0, "idle_combat_02"}, {16, "run_forward_01"}, {67, nullptr},         {71, nullptr},
                 {72, "dmg_stunned_head_01"}, {77, "idle_combat_01"}, {104, "walk_back_01"}, {106, "walk_left_01"},
                 {108, "walk_right_01"}, {127, "atk_weaponize_skorvass_01"}};
  // Looked up by move number and not by index, because the dropped rows shift all that follow
  // them. The search stops at the first match, and found stays null when the move has no row.
  for (const auto& d : deflect) {
    const char* found = nullptr;
    for (int i = 0; i < 37 && !found; ++i)
      if (CSkorvaAssassin::s_paoAnimationLookup_Deflect[i].eAnimation == d.eAnimation)
        found = CSkorvaAssassin::s_paoAnimationLookup_Deflect[i].szAnimation;
    if (d.szDeflect)
      EXPECT_STREQ(found, d.szDeflect) << d.eAnimation;
    else
      EXPECT_EQ(found, nullptr) << d.eAnimation;
  }
}

TEST_F(EnemyKindsPatternTest, EachModelInstanceResolvesItsClassesTableAgainstItsOwnSkeleton) {
  // A second assassin on another body whose skeleton orders the moves differently and
  // lacks the back dodge.
  writeBody("other\\assassin.dfm", {"dodge_left_01", "idle_combat_02"});
  CSkorvaAssassin* a = enemy<CSkorvaAssassin>("Assassin");
  // Made by hand, because enemy() would set the model up under the class's own name before it
  // could be changed.
  CSkorvaAssassin* b = static_cast<CSkorvaAssassin*>(CSkorvaAssassin::CreateFunc());
  m_poGame->addActorToList(b);
  // Must come before setup(), which loads the body under the name held at that time. The lookup
  // table is then given after setup(), the same order enemy() keeps.
  b->m_modelInstance.setModelName("other\\assassin.dfm");
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(b->m_modelInstance.setup(b, error, warnings)) << static_cast<const char*>(error);
  b->m_modelInstance.vAnimation_SetLookupArray(b->m_paoAnimationLookup, b->m_nAnimationLookupCount);
  // writeBody() puts "rest" at index 0 and the moves after it in the order given. Move 0 is
  // "idle_combat_02", first in the fixture's list and second in the other body's, hence 1 here and
  // 2 there. A result kept per class and not per model instance would give both the same number.
  EXPECT_EQ(a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(0), 1);
  EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(0), 2);
  EXPECT_EQ(a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(CSkorvaAssassin::kDodgeBack), 6);
  // A move that has a row in the table but no animation in the skeleton resolves to -1; it does
  // not stop the others from resolving.
  EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(CSkorvaAssassin::kDodgeBack), -1);
  EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(CSkorvaAssassin::kDodgeLeft), 1);
}

// ---- Set-up ------------------------------------------------------------------------------------------

struct SSetupCase {
  const char* szCase;
  CEntity* (*pfnCreate)();
  const char* szModelOverride;  // null: the class's own
  // The stem of the brain's file in lower case, such as "skorvaactive", while the error is
  // searched for the name the class asks for, "SkorvaActive".
  const char* szBrainMissing;   // read out of the manager before the character is made
  bool bNoEffects;              // the effect placeholder gone from the disc
  // Searched for anywhere in the error text. The quotes in the "Alert" case make it match the
  // whole name, so a longer name ending in Alert would not do.
  const char* szNamed;          // in the error; null: the set-up succeeds
  // Compared only when szNamed is null; the 0 in the refused cases is not read.
  uint32_t mBehaviour;          // the behaviour flags a set-up that succeeds leaves
};

TEST_F(EnemyKindsPatternTest, SetUpRefusesACharacterMissingItsModelABrainOrAnEffectAndLeavesNothingOfIt) {
  const SSetupCase cases[] = {
      {"advanced grunt, complete: disarmable, enrageable", &CAdvancedGrunt::CreateFunc, nullptr, nullptr, false,
       nullptr, 0xC},
      {"baton grunt, complete: neither", &CBatonGrunt::CreateFunc, nullptr, nullptr, false, nullptr, 0},
      {"commander, complete", &CCommander::CreateFunc, nullptr, nullptr, false, nullptr, 0xC},
      {"assassin, complete: no counter window", &CSkorvaAssassin::CreateFunc, nullptr, nullptr, false, nullptr, 0x20},
      {"scripted character, complete", &CScriptedCharacter::CreateFunc, nullptr, nullptr, false, nullptr, 0},
      {"advanced grunt without his model", &CAdvancedGrunt::CreateFunc, "nobody\\nobody.dfm", nullptr, false,
       "nobody", 0},
      {"assassin without his fighting brain", &CSkorvaAssassin::CreateFunc, nullptr, "skorvaactive", false,
       "SkorvaActive", 0},
      {"commander without the soldiers' alert brain", &CCommander::CreateFunc, nullptr, "alert", false, "\"Alert\"", 0},
      {"baton grunt without the shock effect", &CBatonGrunt::CreateFunc, nullptr, nullptr, true, "Baton_Shock", 0},
      {"assassin without the deflect effect", &CSkorvaAssassin::CreateFunc, nullptr, nullptr, true, "SwordHit1", 0},
  };
  for (const SSetupCase& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The brains as the case has them.
    m_poManager->vSetCapacity(5);
    // Each case fills the manager afresh, so a brain left out of one is there again for the next.
    // The slash put before the name matters: "/alert.aib" leaves out alert.aib.txt but still reads
    // skorvaalert.aib.txt.
    const std::string sample = std::string(GAME_SOURCE_DIR) + "/sample/disc/data/Ai/Meridane/";
    for (const std::string& path : {sample + "passive.aib.txt", sample + "alert.aib.txt", sample + "active.aib.txt",
                                    sample + "skorvaalert.aib.txt", sample + "skorvaactive.aib.txt"})
      if (!c.szBrainMissing || path.find(std::string("/") + c.szBrainMissing + ".aib") == std::string::npos)
        readBrain(path);
    // The effect system is shut down while its file on the disc is replaced or removed, and
    // started again before the character is made, so that it works from this case's disc and not
    // from what an earlier case loaded.
    gLumivex.kill();
    if (c.bNoEffects)
      m_disc.remove("fx/placeholder.lxb");
    else
      m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
    // A missing body would be drawn as the disc's placeholder, as while a disc is built.
    if (c.szModelOverride)
      m_disc.remove("skeletal/placeholder.bfm");
    else
      m_disc.write("skeletal/placeholder.bfm", writeDeformableModel(figureModelFile()));

    // Made only now, since the constructor binds the brains by name and needs the manager as this
    // case left it.
    CAICharacter* e = static_cast<CAICharacter*>(c.pfnCreate());
    e->setName("Enemy");
    m_poGame->addActorToList(e);
    if (c.szModelOverride) e->m_modelInstance.setModelName(c.szModelOverride);
    DynamicString error;
    CStrList setupWarnings;
    // Declared outside because setup() runs inside the lambda handed to warnings(), which fills it
    // by reference. The list is called setupWarnings here so that it does not hide that helper.
    bool bSetUp = false;
    warnings([&] { bSetUp = e->setup(error, setupWarnings); });
    const std::string said = static_cast<const char*>(error);
    // A complete character only has its flags checked; the checks after this block are for refused
    // ones.
    if (!c.szNamed) {
      EXPECT_TRUE(bSetUp) << said;
      EXPECT_EQ(e->m_mBehaviour, c.mBehaviour);
      continue;
    }
    EXPECT_FALSE(bSetUp);
    EXPECT_NE(said.find(c.szNamed), std::string::npos) << said;
    // The same three checks follow every refusal, whether the model, a brain or an effect was
    // missing, so setup() may not leave an awareness, a weapon in slot 0 or the hero's enemy flag
    // behind, however far it got.
    EXPECT_EQ(e->m_poAwareness, nullptr) << "no awareness left registered";
    EXPECT_EQ(e->poGetWeapon(0), nullptr);
    EXPECT_FALSE(e->bGetGameActorFlag(c_mGameActorFlag_EnemyHero)) << "not put among the hero's enemies";
  }
}

}  // namespace
