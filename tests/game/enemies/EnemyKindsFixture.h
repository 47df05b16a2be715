// The soldiers beyond the basic one, the assassin and the scripted character, registered
// top-down on the weapon classes, with the brains of the game's brain files (the soldiers'
// from the sample disc's descriptions, the assassin's from this folder's) read into a
// manager of the game's conditions, a stand-in hero who owns an enemy queue, and a body of
// a few animations on each class's model. Every class's page is back at its defaults and
// out of the tweak table after each test.
#pragma once

#include "anim/CharacterInfoManager.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/EnemyQueue.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/enemies/AdvancedGrunt.h"
#include "game/enemies/BatonGrunt.h"
#include "game/enemies/Commander.h"
#include "game/enemies/ScriptedCharacter.h"
#include "game/enemies/SkorvaAssassin.h"
#include "game/enemies/StrongGrunt.h"
#include "game/flow/GameGlobals.h"
#include "game/hero/Harvik.h"
#include "io/MemoryStream.h"
#include "tests/TestPaths.h"
#include "tests/game/enemies/EnemyClassTweaks.h"
#include "tests/game/enemies/GruntFixture.h"
#include "tools/BrainFileWriter.h"
#include "tools/CharacterInfoWriter.h"

#include <memory>
#include <string>
#include <vector>

class CEnemyKindsFixture : public CGruntFixture {
 protected:
  void SetUp() override {
    CGruntFixture::SetUp();
    CAreaOfEffect_AdvancedGrunt::registryEntry().registerClass(gActorClassRegistry);
    for (void (*init)(CEntityClassTypeRegistry*) :
         {&CStrongGrunt::initClass, &CAdvancedGrunt::initClass, &CBatonGrunt::initClass, &CCommander::initClass,
          &CSkorvaAssassin::initClass, &CScriptedCharacter::initClass})
      init(gActorClassRegistry);
    m_oSavedPage = CAICharacter::sGVar_oPage;
    // The brains bind to their records when a character is made: the manager comes first.
    m_poPreviousManager = gMeridaneAIManager;
    m_poManager.reset(new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount));
    gMeridaneAIManager = m_poManager.get();
    m_poManager->vSetCapacity(5);
    const std::string sample = std::string(GAME_SOURCE_DIR) + "/sample/disc/data/Ai/Meridane/";
    for (const std::string& path : {sample + "passive.aib.txt", sample + "alert.aib.txt", sample + "active.aib.txt",
                                    sample + "skorvaalert.aib.txt", sample + "skorvaactive.aib.txt"})
      readBrain(path);
    CMeridaneAIBrain::vAllocateStaticData(m_poManager->getConditionCount());
    // The hero, as far as the enemies ask: the game's hero, with an enemy queue.
    m_poHero = new CHarvik;
    m_poHero->setName("Harvik");
    m_poHero->setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 2.0f, 0.5f)));
    m_poGame->addActorToList(m_poHero);
    gHeroList[0] = m_poHero;
    gHeroCount = 1;
    DynamicString error;
    CStrList warnings;
    m_poHero->m_poEnemyQueue->setup(error, warnings);
    writeBodies();
  }
  // Each class's body with the moves its tests play; the scripted character's from the
  // character info it names by default.
  void writeBodies() {
    m_disc.write("animations/walk.ani", writeAnimationFile(gameModelFrames(31, false)));
    writeBody(CDirerEreduze::kModelName,
              {"idle_combat_01", "idle_combat_vrh_01", "idle_combat_2hgun_01", "react_enraged_01"});
    writeBody(CAdvancedGrunt::kModelName,
              {"idle_combat_01", "idle_combat_2hgun_01", "ground_stomp_start_01", "ground_stomp_loop_01",
               "ground_stomp_death_01", "getup_2hgun_01"},
              {}, {"ground_stomp_loop_01"});
    writeBody(CBatonGrunt::kModelName,
              {"idle_combat_01", "idle_casual_01", "block_01", "atk_baton_01", "dmg_light_head_01",
               "atk_counter_front_baton_01", "dmg_stunned_body_01"});
    writeBody(CCommander::kModelName, {"idle_combat_01", "idle_combat_vrh_01", "idle_combat_2hgun_01",
                                       "atk_counter_front_vrh_01", "idle_enrage_vrh_01", "react_enraged_01"});
    writeBody(CSkorvaAssassin::kModelName,
              {"idle_combat_02", "idle_combat_01", "run_forward_01", "run_forward_02", "run_forward_03",
               "dodge_back_01", "dodge_forward_01", "dodge_left_01", "dodge_right_01", "atk_swords_01",
               "dmg_stunned_head_01"},
              {{"dodge_back_01", "ACTION", 5, 12}, {"dodge_back_01", "vulnerable", 20, 30},
               {"dodge_left_01", "ACTION", 5, 12}, {"dodge_right_01", "ACTION", 5, 12}},
              {"idle_combat_02", "idle_combat_01"});
    m_disc.write("data/Ardenmoor.cib", writeCharacterInfo(ardenmoorCharacterInfo()));
  }
  void TearDown() override {
    gHeroCount = 0;
    m_poGame->unloadLevel();
    CCharacterInfoManager::kill();
    gMeridaneAIManager = m_poPreviousManager;
    m_poManager.reset();
    CMeridaneAIBrain::vDeallocateStaticData();
    CAICharacter::sGVar_oPage = m_oSavedPage;
    resetEnemyPages({&CStrongGrunt::sGVar_oTweaks, &CAdvancedGrunt::sGVar_oTweaks, &CBatonGrunt::sGVar_oTweaks,
                     &CCommander::sGVar_oTweaks, &CSkorvaAssassin::sGVar_oTweaks, &CScriptedCharacter::sGVar_oTweaks});
    gGVars->removeByOwner(&CBatonGrunt::sGVar_fBlock_Damage, sizeof(float));
    CBatonGrunt::sGVar_fBlock_Damage = 100.0f;
    gGVars->removeByOwner(&CSkorvaAssassin::sGVar_oDodge, sizeof(CSkorvaAssassin::sGVar_oDodge));
    CSkorvaAssassin::sGVar_oDodge = CSkorvaAssassin::SDodgeTweaks();
    CGruntFixture::TearDown();
  }
  void readBrain(const std::string& path) {
    SBrainFileDesc desc;
    ASSERT_TRUE(readBrainDescription(path, desc)) << path;
    const Bytes bytes = writeBrainFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    const std::string name = path.substr(path.rfind('/') + 1, path.find(".aib") - path.rfind('/') - 1);
    EXPECT_TRUE(m_poManager->bReadStream_Binary(stream, name.c_str())) << name;
  }

  // A body for the model: the figure's shape on a skeleton of the bones given and the
  // animations named (31 frames; each holds its last frame unless listed to loop), each
  // with the ranges given by name and frames.
  struct SRange {
    const char* szAnimation;
    const char* szRange;
    float fStart, fEnd;
  };
  void writeBody(const std::string& dfm, const std::vector<std::string>& animations,
                 const std::vector<SRange>& ranges = {}, const std::vector<std::string>& loops = {}) {
    std::string path = dfm.substr(0, dfm.rfind('.'));
    std::string skeletonName = path + ".skl";
    for (char& c : path)
      if (c == '\\') c = '/';
    SSkeletonFileDesc file = skeletonOfBones({"d_root", "spine", "d_r_forearm", "d_r_hand"}, {-1, 0, 1, 0});
    for (const SRange& r : ranges) {
      bool bKnown = false;
      for (const auto& known : file.ranges) bKnown = bKnown || known.name == r.szRange;
      if (!bKnown) file.ranges.push_back({r.szRange, static_cast<int>(file.ranges.size()) + 1});
    }
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    for (const std::string& name : animations) {
      bool bLoops = false;
      for (const std::string& loop : loops) bLoops = bLoops || loop == name;
      SAnimNodeDesc node = gameModelNode(name, "walk.ani", bLoops ? -3 : -2);
      for (const SRange& r : ranges) {
        if (name != r.szAnimation) continue;
        for (const auto& known : file.ranges)
          if (known.name == r.szRange) node.ranges.push_back({known.id, r.fStart, r.fEnd, {}});
      }
      file.animations.push_back(node);
    }
    m_disc.write("skeletal/" + path + ".skb", writeSkeletonFile(file));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = skeletonName;
    model.parts.push_back({"part_green", 2, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
    model.parts.push_back({"part_yellow", 2, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
    m_disc.write("skeletal/" + path + ".bfm", writeDeformableModel(model));
  }

  // A listed character of the class on its model, its table installed and its machine
  // running in the state given, with 100 health of 100, before its first frame.
  template <class T>
  T* enemy(const char* szName, EState eState = S_AI_IDLE, const CVector& at = CVector(0, 0, 0)) {
    T* e = static_cast<T*>(T::CreateFunc());
    e->setName(szName);
    e->setWorldPosition(at);
    m_poGame->addActorToList(e);
    DynamicString error;
    CStrList warnings;
    if (e->m_modelInstance.getModelName()[0] != 0) {
      EXPECT_TRUE(e->m_modelInstance.setup(e, error, warnings)) << static_cast<const char*>(error);
      e->m_modelInstance.vAnimation_SetLookupArray(e->m_paoAnimationLookup, e->m_nAnimationLookupCount);
    }
    e->m_poSM->setup(error, warnings);
    e->m_poSM->m_pOwner = e;
    e->m_poSM->vUpdate(0.0f);
    e->m_poSM->s(eState);
    e->m_fHealth = e->m_fHealthMax = 100.0f;
    return e;
  }
  static EState state(CAICharacter* c) { return c->m_poSM->m_eCurrentState; }
  static const char* animationOf(CAICharacter* c, int eAnimation) {
    const char* name = c->m_modelInstance.szAnimation_GetByEnum(eAnimation);
    return name ? name : "";
  }
  static const char* weaponClass(CBCCharacter* c, int nSlot) {
    CWeaponBase* weapon = c->poGetWeapon(nSlot);
    return weapon ? weapon->getClassType()->getName() : "";
  }
  // A hit of the kind and strength from the attacker with the weapon (none: nobody).
  static SDamageInfo hit(EDamageType eType, float fStrength, CActor* poAttacker, CActor* poWeapon = nullptr) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eType;
    damage.strength = damage.continuousStrength = fStrength;
    damage.setWhoFired(poAttacker);
    damage.setWeapon(poWeapon);
    return damage;
  }
  // What the class's hit rules make of a hit: damage, event and notify flag.
  struct SAdjusted {
    float fDamage;
    EEvent eEvent;
    bool bNotify;
  };
  static SAdjusted adjust(CAICharacter* c, const SDamageInfo& damage, bool bQuery = false) {
    SAdjusted out = {damage.strength, E_HURT, true};
    EDamageType eType = damage.damageType;
    c->vAdjustHurtValues(out.fDamage, eType, out.eEvent, out.bNotify, damage, bQuery);
    return out;
  }

  CHarvik* m_poHero = nullptr;
  std::unique_ptr<CMeridaneAIManager> m_poManager;
  CMeridaneAIManager* m_poPreviousManager = nullptr;
  SAICharacterPage m_oSavedPage;
};
