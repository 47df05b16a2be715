// The jet-boot boss in the first fight's world (the hero with his enemy queue), the boss's
// classes registered top-down, and a disc with the boss's body: a skeleton with the boot,
// head and cannon bones and the boss's animations (each a second long, holding its end;
// the flights and idles loop), the effects his set-up caches, and a second skeleton that
// holds a few of them in another order.
#pragma once

#include "game/enemies/Kolrath.h"
#include "game/enemies/ShieldTarget.h"
#include "game/hero/Shield.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/game/ai/AIFightFixture.h"

#include <string>
#include <vector>

inline SSkeletonFileDesc kolrathSkeletonFile(const std::vector<std::string>& names) {
  SSkeletonFileDesc file =
      skeletonOfBones({"d_root", "D_L_foot", "D_R_foot", "d_head", "D_sonic_cannon"}, {-1, 0, 0, 0, 0});
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  for (const std::string& name : names) {
    const bool bLoops = name.find("idle") != std::string::npos || name.find("air") != std::string::npos ||
                        name.find("run") != std::string::npos;
    file.animations.push_back(gameModelNode(name, "walk.ani", bLoops ? -3 : -2));
  }
  return file;
}

inline const std::vector<std::string>& kolrathAnimationNames() {
  static const std::vector<std::string> names = {
      "combat_idle_01",      "atk_counter_kolrath_success_01", "atk_counter_kolrath_fail_01",
      "dash_forward_01",     "atk_jetboot_start_01",           "atk_jetboot_air_01",
      "atk_jetboot_stomp_01", "dmg_jetboot_01",                "dmg_left_thruster",
      "dmg_left_thruster_idle", "dmg_right_thruster",          "dmg_right_thruster_idle",
      "atk_groundshoot_01",  "exhausted_recovery",             "run_forward_01",
      "atk_shoot_01",        "dmg_exhausted_start",            "idle_exhausted_01",
      "taunt_01"};
  return names;
}

class CKolrathFixture : public CAIFightFixture {
 protected:
  static constexpr const char* kEffects[] = {"fx/Characters/Kolrath/Jet2.lxb", "fx/Characters/Kolrath/Damaged1.lxb",
                                             "fx/Characters/Kolrath/Damaged2.lxb", "fx/Enemy/Stun/Stun_stars_Large.lxb",
                                             "fx/Weapon/Status/Rage/Rage1.lxb", "fx/Characters/Harvik/Splash.lxb"};
  void SetUp() override {
    CAIFightFixture::SetUp();
    CShield::registryEntry().registerClass(gActorClassRegistry);
    CShieldTarget::initClass(gActorClassRegistry);
    CKolrath::initClass(gActorClassRegistry);
    m_oSavedKolrath = CKolrath::sGVar_oKolrath;
    m_oSavedTweaks = CKolrath::sGVar_oTweaks;
    // A game run earlier in the process read the disc's tweak file into these records.
    CKolrath::sGVar_oKolrath = SKolrathTweaks();
    CKolrath::sGVar_oTweaks = SAICharacterTweaks();
    for (const char* effect : kEffects) m_disc.write(effect, writeEffectFile(plainLxbEffect()));
    m_disc.write("skeletal/characters/enemies/kolrath/kolrath.skb",
                 writeSkeletonFile(kolrathSkeletonFile(kolrathAnimationNames())));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = "characters\\enemies\\kolrath\\kolrath.skl";
    m_disc.write("skeletal/characters/enemies/kolrath/kolrath.bfm", writeDeformableModel(model));
    m_disc.write("skeletal/other.skb",
                 writeSkeletonFile(kolrathSkeletonFile({"taunt_01", "atk_counter_kolrath_success_01", "combat_idle_01"})));
    SDeformableModelDesc other = figureModelFile();
    other.skeletonName = "other.skl";
    m_disc.write("skeletal/other.bfm", writeDeformableModel(other));
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    CKolrath::sGVar_oKolrath = m_oSavedKolrath;
    CKolrath::sGVar_oTweaks = m_oSavedTweaks;
    gGVars->removeByOwner(&CKolrath::sGVar_oKolrath, sizeof(CKolrath::sGVar_oKolrath));
    gGVars->removeByOwner(&CKolrath::sGVar_oTweaks, sizeof(CKolrath::sGVar_oTweaks));
    CAIFightFixture::TearDown();
  }

  // A listed boss on his model (or another), not yet set up.
  CKolrath* boss(const char* szModel = nullptr, CVector position = CVector(0, 0, 20)) {
    CKolrath* k = static_cast<CKolrath*>(CKolrath::CreateFunc());
    k->setName("Kolrath");
    k->setWorldPosition(position);
    m_poGame->addActorToList(k);
    k->setCreateStatus(CActorBase::kStateEnabled);
    if (szModel) k->m_modelInstance.setModelName(szModel);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(k->m_modelInstance.setup(k, error, warnings)) << static_cast<const char*>(error);
    k->m_modelInstance.vAnimation_SetLookupArray(k->m_paoAnimationLookup, k->m_nAnimationLookupCount);
    return k;
  }
  // A boss set up (health 300), his machine running in the state given.
  CKolrath* fightingBoss(EState eState = S_CONTROLMETHOD) {
    CKolrath::sGVar_oTweaks.fHealth = 300.0f;
    CKolrath* k = boss();
    DynamicString error;
    CStrList setupWarnings;
    bool bSetUp = false;
    warnings([&] { bSetUp = k->setup(error, setupWarnings); });
    EXPECT_TRUE(bSetUp) << static_cast<const char*>(error);
    k->m_poSM->setup(error, setupWarnings);
    k->m_poSM->m_pOwner = k;
    k->m_poSM->m_eCurrentState = eState;
    return k;
  }
  static void stepBoss(CKolrath* k, float dt = 1.0f / 30.0f) {
    k->m_modelInstance.vAnimation_Process(dt);
    k->m_poSM->vUpdate(dt);
  }
  // Frames until the animation playing on channel 0 is left or ends (at most 3 s).
  static void runAnimation(CKolrath* k, int eAnimation) {
    for (int i = 0; i < 90 && k->m_modelInstance.bAnimation_PlayingByEnum(eAnimation, 0); ++i) stepBoss(k);
  }
  static int playing(CKolrath* k) { return k->m_modelInstance.eAnimation_GetAnimationEnumCurrent(0); }

  SKolrathTweaks m_oSavedKolrath;
  SAICharacterTweaks m_oSavedTweaks;
};
