// A small level to fight in: a floor, the game's hero on his disc body standing at the
// origin facing +z with his shield on his arm, holding the pad and hittable, the game's
// brains built from the sample disc's readable sources (with the test brains of this
// folder's beside them), and frames stepped at 30 a second the way the game steps the hero
// and one enemy. Every enemy class of the soldiers' and the heavies' fixtures is
// registered; an enemy placed here is set up as the level sets it up, on a body that holds
// every animation its tables name (the disc grunt's own where his model is the grunt's).
#pragma once

#include "core/math/MathUtil.h"
#include "game/ai/EnemyQueue.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/enemies/AdvancedGrunt.h"
#include "game/enemies/BatonGrunt.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Commander.h"
#include "game/enemies/ScriptedCharacter.h"
#include "game/enemies/SkorvaAssassin.h"
#include "game/enemies/StrongGrunt.h"
#include "game/enemies/TrumboltZododi.h"
#include "game/enemies/VexlerBot.h"
#include "game/enemies/VexlerMecha.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/WeaponBase.h"
#include "io/MemoryStream.h"
#include "render/ParticleFx.h"
#include "anim/CharacterInfoManager.h"
#include "game/actors/LinePath.h"
#include "tests/game/actors/TestActors.h"
#include "tests/game/enemies/ArenaFloor.h"
#include "tests/game/enemies/EnemyClassTweaks.h"
#include "tests/game/enemies/GruntDiscFixture.h"
#include "tools/BrainFileWriter.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/UserDataWriter.h"

#include <memory>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

// The ground they stand on: a slab whose top is the plane y = 0, answering every query with
// its box.
class CEnemyArenaFixture : public CGruntDiscFixture {
 protected:
  void SetUp() override {
    CGruntDiscFixture::SetUp();
    registerEnemies();
    copyFromDisc("skeletal/characters/Harvik/harvik.bfm");
    copyFromDisc("skeletal/characters/Harvik/harvik.skb");
    copyFolderFromDisc("animations/characters/Harvik/");
    writeMaterialFile("harvik", SMaterialWriterDesc());
    copyFolderFromDisc("fx/Weapon/Status/Rage/");
    copyFolderFromDisc("fx/Enemy/Stun/");
    copyFolderFromDisc("fx/Hits/Block/");
    m_disc.write("animations/walk.ani", writeAnimationFile(gameModelFrames(31, false)));
    // The punch as the sample disc tunes it.
    CWeaponBase::STweaks& punch = page(eWeaponTweakPage_MeleeDirerEreduze);
    punch.m_bMelee = true;
    punch.m_fMelee_Damage = 40.0f;
    punch.m_fMelee_Radius = 1.5f;
    // The game's brains from the sample disc's readable sources, built by the brain writer
    // and read as the game reads a brain file.
    m_poPreviousManager = gMeridaneAIManager;
    gMeridaneAIManager = new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount);
    const std::string sample = std::string(GAME_SOURCE_DIR) + "/sample/disc/data/Ai/Meridane/";
    const std::vector<std::string> brains = {
        sample + "passive",       sample + "alert",         sample + "active",         sample + "skorvaalert",
        sample + "skorvaactive",  sample + "trumboltpassive", sample + "trumboltalert", sample + "trumboltactive",
        sample + "vexlerbot"};
    gMeridaneAIManager->vSetCapacity(static_cast<int>(brains.size()));
    for (const std::string& path : brains) readBrain(path);
    CMeridaneAIBrain::vAllocateStaticData(gMeridaneAIManager->getConditionCount());
    m_nPreviousFrame = gFrameNumber;
    // The fights draw their choices from the game's random numbers: start them from one
    // seed, whatever a game run earlier in the process drew on the host's clock.
    m_nPreviousRandom = gRandomNumber;
    gRandomNumber = 1;
    m_nPreviousDifficulty = gSlotOptions->m_eDifficulty;
    gSlotOptions->m_eDifficulty = eDifficulty_Normal;
    placeArenaFloor(*m_poGame);
    placeHero();
  }
  void TearDown() override {
    gSlotOptions->m_eDifficulty = m_nPreviousDifficulty;
    gFrameNumber = m_nPreviousFrame;
    gRandomNumber = m_nPreviousRandom;
    gHeroList[0] = nullptr;
    gHeroCount = 0;
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poGame->unloadLevel();
    m_poShield.reset();
    CCharacterInfoManager::kill();
    delete gMeridaneAIManager;
    gMeridaneAIManager = m_poPreviousManager;
    CMeridaneAIBrain::vDeallocateStaticData();
    unregisterEnemies();
    CGruntDiscFixture::TearDown();
  }

  // The classes top-down on the basic soldier's, each with its page.
  void registerEnemies() {
    // A game run earlier in the process may have tuned the pages from the disc's tweak file.
    resetEnemyPages({&CStrongGrunt::sGVar_oTweaks, &CAdvancedGrunt::sGVar_oTweaks, &CBatonGrunt::sGVar_oTweaks,
                     &CCommander::sGVar_oTweaks, &CSkorvaAssassin::sGVar_oTweaks, &CScriptedCharacter::sGVar_oTweaks,
                     &CBerserker::sGVar_oTweaks, &CTrumboltZododi::sGVar_oTweaks, &CVexlerBot::sGVar_oTweaks});
    CBatonGrunt::sGVar_fBlock_Damage = 100.0f;
    CSkorvaAssassin::sGVar_oDodge = CSkorvaAssassin::SDodgeTweaks();
    CAreaOfEffect_AdvancedGrunt::registryEntry().registerClass(gActorClassRegistry);
    CLinePath::initClass(gActorClassRegistry);
    for (void (*init)(CEntityClassTypeRegistry*) :
         {&CStrongGrunt::initClass, &CAdvancedGrunt::initClass, &CBatonGrunt::initClass, &CCommander::initClass,
          &CSkorvaAssassin::initClass, &CScriptedCharacter::initClass, &CBerserkerNodeGroup::initClass,
          &CBerserker::initClass, &CTrumboltZododi::initClass, &CVexlerBot::initClass})
      init(gActorClassRegistry);
    m_oSavedPage = CAICharacter::sGVar_oPage;
    m_fSavedCheat = CTrumboltZododi::sGVar_fGrenadeShot_CheatHeading;
  }
  // Every page and class variable back at its default and out of the tweak table.
  void unregisterEnemies() {
    CAICharacter::sGVar_oPage = m_oSavedPage;
    resetEnemyPages({&CStrongGrunt::sGVar_oTweaks, &CAdvancedGrunt::sGVar_oTweaks, &CBatonGrunt::sGVar_oTweaks,
                     &CCommander::sGVar_oTweaks, &CSkorvaAssassin::sGVar_oTweaks, &CScriptedCharacter::sGVar_oTweaks,
                     &CBerserker::sGVar_oTweaks, &CTrumboltZododi::sGVar_oTweaks, &CVexlerBot::sGVar_oTweaks});
    gGVars->removeByOwner(&CBatonGrunt::sGVar_fBlock_Damage, sizeof(float));
    CBatonGrunt::sGVar_fBlock_Damage = 100.0f;
    gGVars->removeByOwner(&CSkorvaAssassin::sGVar_oDodge, sizeof(CSkorvaAssassin::sGVar_oDodge));
    CSkorvaAssassin::sGVar_oDodge = CSkorvaAssassin::SDodgeTweaks();
    resetHeavyEnemyVariables(m_fSavedCheat);
  }

  // A brain of a readable source ("<path>.aib.txt"), as the brain writer builds it.
  void readBrain(const std::string& path) {
    SBrainFileDesc desc;
    ASSERT_TRUE(readBrainDescription(path + ".aib.txt", desc)) << path;
    const Bytes bytes = writeBrainFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_TRUE(gMeridaneAIManager->bReadStream_Binary(stream, name.c_str())) << name;
  }
  // A character info of this folder's readable sources, built by the character info
  // writer into the disc's data folder.
  void writeTestCharacterInfo(const std::string& name) {
    SCharacterInfoDesc desc;
    const std::string source = std::string(GAME_SOURCE_DIR) + "/tests/game/enemies/data/" + name + ".cib.txt";
    ASSERT_TRUE(readCharacterInfoDescription(source, desc)) << source;
    m_disc.write("data/" + name + ".cib", writeCharacterInfo(desc));
  }

  // The hero on his disc body at the origin facing +z, standing, his shield on his arm,
  // holding the pad, and hittable.
  void placeHero() {
    m_poHero = new CHarvik;
    m_poHero->setName("Harvik");
    const CVector at(0.0f, 0.0f, 0.0f);
    const CEulerAngles facing(0.0f, 0.0f, 0.0f);
    m_poHero->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(m_poHero);
    m_poHero->m_modelInstance.setModelName("characters\\Harvik\\harvik.dfm");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poHero->m_modelInstance.setup(m_poHero, error, warnings)) << static_cast<const char*>(error);
    m_poHero->m_poSM->setup(error, warnings);
    m_poHero->m_poSM->m_pOwner = m_poHero;
    m_poHero->m_poSM->vUpdate(0.0f);
    m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poShield.reset(new CShield);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield.get());
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    ASSERT_TRUE(m_poHero->m_poEnemyQueue->setup(error, warnings)) << static_cast<const char*>(error);
    // The block's spark, as his set-up caches it.
    ASSERT_TRUE(gFx.cacheEffect("Hits\\Block\\Block_impact.lxa", error, warnings)) << static_cast<const char*>(error);
    m_poHero->setActorFlags(m_poHero->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(m_poHero, true);
    m_poHero->insertIntoBsp();
    gHeroList[0] = m_poHero;
    gHeroCount = 1;
    // The player's pad is the hero's: no enemy takes it over.
    m_poHero->m_nLocalPlayerIndex = 0;
    m_poHero->bGamepadTakeControl();
  }
  // The hero guards toward the heading (radians in the level), or stops guarding.
  void guard(bool bBlock, float fHeading = 0.0f) {
    m_poHero->m_bBlockHeld = bBlock;
    m_poHero->m_fBlockHeading = fHeading;
    m_poHero->m_poSM->s(bBlock ? S_IDLEBLOCK : S_IDLE);
  }
  EState heroState() const { return m_poHero->m_poSM->m_eCurrentState; }

  // An enemy set up as the level sets it up, at the point, facing the heading (radians).
  // Its machine starts on its first frame.
  template <class T>
  T* place(const char* szName, const CVector& at, float fHeading) {
    return static_cast<T*>(setUpInLevel(static_cast<T*>(T::CreateFunc()), szName, at, fHeading));
  }
  CAICharacter* setUpInLevel(CAICharacter* e, const char* szName, const CVector& at, float fHeading) {
    e->setName(szName);
    const CEulerAngles facing(0.0f, fHeading, 0.0f);
    e->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(e);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(e->setup(error, warnings)) << static_cast<const char*>(error);
    m_poGame->enableActor(e, true);
    e->insertIntoBsp();
    return e;
  }
  // The enemy out of the fight, so that the next one is alone with the hero.
  void withdraw(CAICharacter* e) {
    e->vEnemyQueueLeave();
    m_poGame->enableActor(e, false);
    e->removeFromBsp();
  }
  // One frame at 1/30 s as the game runs it for the hero and the enemy: the hero's queue
  // and machine, then the enemy's own steps, his frame and his body's pose, then his
  // weapons.
  void frame(CAICharacter* e) {
    ++gFrameNumber;
    m_poHero->m_poEnemyQueue->process(kGruntDiscDt);
    m_poHero->m_modelInstance.vAnimation_Process(kGruntDiscDt);
    m_poHero->m_poSM->vUpdate(kGruntDiscDt);
    m_poHero->m_poEnemyQueue->vSetOwnerBusy(m_poHero, m_poHero->bBusyForEnemies());
    e->processAutonomy(kGruntDiscDt);
    e->process(kGruntDiscDt);
    e->processPresentationPostPose(kGruntDiscDt);
    for (int slot = 0; slot < CBCCharacter::kWeaponSlotCount; ++slot)
      if (CWeaponBase* weapon = e->poGetWeapon(slot)) weapon->process(kGruntDiscDt);
  }
  // Frames until the test holds (at most the seconds given); whether it came to hold.
  template <class F>
  bool runUntil(CAICharacter* e, float fSeconds, F test) {
    for (int i = 0; i < static_cast<int>(fSeconds * 30.0f); ++i) {
      if (test()) return true;
      frame(e);
    }
    return test();
  }
  // A blow of the hero's of the kind and strength.
  SDamageInfo heroBlow(EDamageType eType, float fStrength) const {
    SDamageInfo blow;
    blow.reset();
    blow.damageType = eType;
    blow.strength = fStrength;
    blow.setWhoFired(m_poHero);
    return blow;
  }

  // A body for the model (its ".dfm" name): a skeleton of the bones the enemies' weapons
  // and effects name, the hands two feet ahead of the chest, and a model
  // with the tags they name; every animation the tables name plays the figure's walk (31
  // frames). The attack (value 90) strikes with either hand from frame 10 to 20 and
  // signals its blow at 12; the dodges (34 to 37) can be dodged out of from 5 to 12 and
  // are open to a blow from 20 to 30; the shield throws (5 and 6) let go at 15; with
  // m_fAlertShoutRadius above 0 the alert (value 1) shouts that far at frame 5.
  struct STable {
    const CGameModelInstance::SAnimationLookup* paoRows;
    int nCount;
  };
  void writeArenaBody(const std::string& dfm, const std::vector<STable>& tables) {
    std::string path = dfm.substr(0, dfm.rfind('.'));
    const std::string skeletonName = path + ".skl";
    for (char& c : path)
      if (c == '\\') c = '/';
    const std::vector<std::string> bones = {"d_root",   "spine",      "d_r_hand",  "d_l_hand", "d_head",
                                            "d_gun_roll", "d_spine02", "d_baton",  "d_r_forearm"};
    SSkeletonFileDesc file = skeletonOfBones(bones, {-1, 0, 1, 1, 1, 1, 1, 1, 1});
    file.ranges = {{"punchR", 1}, {"punchL", 2}, {"ACTION", 3}, {"vulnerable", 4}};
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    // Each name once, in the order first met, striking or dodging when any of its rows is
    // the attack or a dodge.
    std::vector<std::string> names;
    std::set<std::string> attacks, dodges, throws, alerts;
    for (const STable& table : tables)
      for (int i = 0; i < table.nCount; ++i) {
        const std::string name = table.paoRows[i].szAnimation;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        if (table.paoRows[i].eAnimation == 1) alerts.insert(name);
        if (table.paoRows[i].eAnimation == 90) attacks.insert(name);
        if (table.paoRows[i].eAnimation >= 34 && table.paoRows[i].eAnimation <= 37) dodges.insert(name);
        if (table.paoRows[i].eAnimation == 5 || table.paoRows[i].eAnimation == 6) throws.insert(name);
      }
    for (const std::string& name : names) {
      SAnimNodeDesc node = gameModelNode(name, "walk.ani", -2);
      if (attacks.count(name)) {
        node.ranges = {{1, 10.0f, 20.0f, {}}, {2, 10.0f, 20.0f, {}}};
        node.events = {{12, 0, 816, {}}};
      } else if (dodges.count(name)) {
        node.ranges = {{3, 5.0f, 12.0f, {}}, {4, 20.0f, 30.0f, {}}};
      } else if (throws.count(name)) {
        node.events = {{15, 0, 816, {}}};
      } else if (alerts.count(name) && m_fAlertShoutRadius > 0.0f) {
        node.events = {{5, 0, 818, {userDataFloat("radius", m_fAlertShoutRadius)}}};
      }
      file.animations.push_back(node);
    }
    m_disc.write("skeletal/" + path + ".skb", writeSkeletonFile(file));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = skeletonName;
    model.boneOffsets = {{{0, 0, 0}},     {{0, 3, 0}},      {{0.5f, 0, 2}}, {{-0.5f, 0, 2}}, {{0, 2, 0}},
                         {{-0.5f, 0, 2}}, {{0, 1, -0.5f}}, {{0.5f, 0, 2}}, {{0.5f, 0, 1}}};
    model.palettes = {{0, 1, 2, 3, 4, 5, 6, 7, 8}};
    model.parts.push_back({"part_green", 1, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
    model.parts.push_back({"part_yellow", 1, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
    model.parts.push_back({"part_mortar", 1, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
    for (const auto& tag : std::vector<std::pair<const char*, int>>{
             {"r_hand", 2}, {"dmg_r", 2}, {"dmg_l", 3}, {"muzzle", 3}, {"red_button", 1}}) {
      SDeformableModelTagDesc t;
      t.name = tag.first;
      t.bone = tag.second;
      model.tags.push_back(t);
    }
    m_disc.write("skeletal/" + path + ".bfm", writeDeformableModel(model));
  }

  float m_fAlertShoutRadius = 0.0f;
  CMeridaneAIManager* m_poPreviousManager = nullptr;
  int m_nPreviousFrame = 0;
  uint32_t m_nPreviousRandom = 0;
  int32_t m_nPreviousDifficulty = eDifficulty_Normal;
  CHarvik* m_poHero = nullptr;
  std::unique_ptr<CShield> m_poShield;
  SAICharacterPage m_oSavedPage;
  float m_fSavedCheat = 30.0f;
};
