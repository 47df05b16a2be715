// The shield-catching brute, the armoured enemy and the robot soldier on the soldiers'
// fixture: their classes registered top-down, each on a small skeleton holding the moves
// the tests play, the effects their set-ups cache, and a hero (who answers every event
// and notes it) with his shield. Pages, class tweaks and the hero go back after each test.
#pragma once

#include "anim/CharacterInfoManager.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "game/actors/LinePath.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/TrumboltZododi.h"
#include "game/enemies/VexlerBot.h"
#include "game/enemies/VexlerMecha.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "render/ParticleFx.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/game/enemies/EnemyClassTweaks.h"
#include "tests/game/enemies/GruntFixture.h"

#include <string>
#include <vector>

// The hero of these tests: takes every event and notes it.
class CHeavyTestHero : public CHarvik {
 public:
  bool bProcessEvent(EEvent event, CActor* sender) override {
    m_vecEvents.push_back(event);
    return m_bAccepts;
  }
  bool m_bAccepts = true;
  std::vector<EEvent> m_vecEvents;
};

class CHeavyEnemyFixture : public CGruntFixture {
 protected:
  void SetUp() override {
    CGruntFixture::SetUp();
    CLinePath::initClass(gActorClassRegistry);
    CBerserkerNodeGroup::initClass(gActorClassRegistry);
    CBerserker::initClass(gActorClassRegistry);
    CTrumboltZododi::initClass(gActorClassRegistry);
    CVexlerBot::initClass(gActorClassRegistry);
    m_disc.write("animations/walk.ani", writeAnimationFile(gameModelFrames(31, false)));
    writeBody("characters/enemies/berserker/berserker", "characters\\enemies\\berserker\\berserker.skl",
              {"idle_combat_01", "shield_catch_01", "shield_throw_01", "shield_throw_02", "getup_01",
               "counter_getup", "atk_surprise_berserker_01", "atk_finisher_berserker_01", "atk_finisher_berserker_02",
               "atk_finisher_berserker_03", "atk_finisher_berserker_04", "ground_idle_01", "dmg_heavy_head_01",
               "atk_powersmash_01"});
    writeBody("characters/enemies/trumbolt_mench/trumbolt_mench",
              "characters\\enemies\\trumbolt_mench\\trumbolt_mench.skl",
              {"spawn_01", "idle_combat_01", "atk_melee_01", "atk_mortar", "walk_forward_grenade", "idle_stunned_01"});
    writeBody("vexlerbot", "vexlerbot.skl", {"idle_combat_01", "atk_melee_01", "death", "dmg_heavy", "dmg_light"});
    m_fSavedCheat = CTrumboltZododi::sGVar_fGrenadeShot_CheatHeading;
  }
  void TearDown() override {
    if (m_poShield) m_poShield->detachMe();
    if (m_poHero) m_poHero->m_hShield = CEntityHandle<CShield>();
    gHeroCount = 0;
    gHeroList[0] = nullptr;
    m_poGame->unloadLevel();
    CCharacterInfoManager::kill();
    resetEnemyPages({&CBerserker::sGVar_oTweaks, &CTrumboltZododi::sGVar_oTweaks, &CVexlerBot::sGVar_oTweaks});
    resetHeavyEnemyVariables(m_fSavedCheat);
    CGruntFixture::TearDown();
  }

  // A skeleton of the figure's shape with the named moves (31 frames each), and its model.
  void writeBody(const std::string& path, const std::string& skeleton, const std::vector<std::string>& moves) {
    SSkeletonFileDesc file = skeletonOfBones(
        {"d_root", "d_spine02", "d_r_hand", "d_r_forearm", "d_l_hand", "d_gun_roll", "d_head"}, {-1, 0, 1, 1, 1, 1, 1});
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    for (const std::string& move : moves) file.animations.push_back(gameModelNode(move, "walk.ani", -2));
    m_disc.write("skeletal/" + path + ".skb", writeSkeletonFile(file));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = skeleton;
    model.parts.push_back({"part_mortar", 2, {{-0.1f, -0.2f, -0.1f, 0.1f, 0, 0.1f}}});
    m_disc.write("skeletal/" + path + ".bfm", writeDeformableModel(model));
  }
  // Only the effects named (the game's names, "\" apart, ".lxa") are on the disc: the
  // placeholder that stands in for any other is taken away.
  void writeOnlyEffects(const std::vector<std::string>& names) {
    gLumivex.kill();
    m_disc.remove("fx/placeholder.lxb");
    for (std::string name : names) {
      for (char& c : name)
        if (c == '\\') c = '/';
      m_disc.write("fx/" + name.substr(0, name.size() - 4) + ".lxb", writeEffectFile(plainLxbEffect()));
    }
    gLumivex.init();
  }

  // A listed enemy on its own body with its table, its machine running in the state given,
  // 100 health of 100, before its first frame.
  template <class T>
  T* enemy(EState eState = S_AI_IDLE, const CVector& at = CVector(0, 0, 0), const char* szModel = nullptr) {
    T* e = static_cast<T*>(T::CreateFunc());
    m_poGame->addActorToList(e);
    const CEulerAngles level(0, 0, 0);
    e->setPosEulerAngles(&at, &level);
    if (szModel) e->m_modelInstance.setModelName(szModel);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(e->m_modelInstance.setup(e, error, warnings)) << static_cast<const char*>(error);
    e->m_modelInstance.vAnimation_SetLookupArray(e->m_paoAnimationLookup, e->m_nAnimationLookupCount);
    e->m_poSM->setup(error, warnings);
    e->m_poSM->m_pOwner = e;
    e->m_poSM->m_eCurrentState = eState;
    e->m_fHealth = e->m_fHealthMax = 100.0f;
    return e;
  }
  // The hero at the point, facing +z, the game's hero; with his shield carried.
  CHeavyTestHero* hero(const CVector& at = CVector(0, 0, 5)) {
    m_poHero = new CHeavyTestHero;
    m_poHero->setName("Hero");
    m_poGame->addActorToList(m_poHero);
    const CEulerAngles level(0, 0, 0);
    m_poHero->setPosEulerAngles(&at, &level);
    gHeroList[0] = m_poHero;
    gHeroCount = 1;
    m_poShield = new CShield;
    m_poShield->setName("Shield");
    m_poGame->addActorToList(m_poShield);
    m_poShield->vSetOwner(m_poHero);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
    return m_poHero;
  }
  static EState state(CAICharacter* e) { return e->m_poSM->m_eCurrentState; }
  // Frames of the model and the machine.
  static void step(CAICharacter* e, float dt = 1.0f / 30.0f) {
    e->m_modelInstance.vAnimation_Process(dt);
    e->m_poSM->vUpdate(dt);
  }
  static SDamageInfo hit(EDamageType eType, float fStrength, CActor* poAttacker = nullptr, CActor* poWeapon = nullptr) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eType;
    damage.strength = damage.continuousStrength = fStrength;
    damage.setWhoFired(poAttacker);
    damage.setWeapon(poWeapon);
    return damage;
  }
  // What the class's adjustment makes of a hit.
  struct SAdjusted {
    float fDamage;
    EDamageType eType;
    EEvent eEvent;
  };
  static SAdjusted adjust(CAICharacter* e, const SDamageInfo& damage, bool bTestOnly = false) {
    SAdjusted out = {damage.strength, damage.damageType, E_HURT};
    bool bNotify = true;
    e->vAdjustHurtValues(out.fDamage, out.eType, out.eEvent, bNotify, damage, bTestOnly);
    return out;
  }
  static const char* weaponClass(CBCCharacter* c, int nSlot) {
    CWeaponBase* weapon = c->poGetWeapon(nSlot);
    return weapon ? weapon->getClassType()->getName() : "";
  }

  CHeavyTestHero* m_poHero = nullptr;
  CShield* m_poShield = nullptr;
  float m_fSavedCheat = 30.0f;
};
