// The laser boss in the first fight's world (the hero with his enemy queue): the boss's
// classes, his beam's and his areas' classes and the line path registered top-down; his
// brains read from this folder's descriptions into a manager of the game's conditions; and
// a disc with his body: a skeleton with the hand, spine and limb bones and his animations
// (each a second long, holding its end; the idles, the run and the beam loop loop), and the
// effects his set-up caches.
#pragma once

#include "game/actors/LinePath.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/enemies/Drevlin.h"
#include "game/enemies/DrevlinSimple.h"
#include "game/flow/GameGlobals.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/ProjectileTweaks.h"
#include "io/MemoryStream.h"
#include "tests/TestPaths.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/game/ai/AIFightFixture.h"
#include "tools/BrainFileWriter.h"

#include <memory>
#include <string>
#include <vector>

inline const std::vector<std::string>& drevlinAnimationNames() {
  static const std::vector<std::string> names = {
      "idle_combat_01",        "atk_blockable_start_01", "atk_blockable_01",     "atk_blockable_end_01",
      "atk_counter_fail",      "atk_counter_success",    "idle_enrage_01",       "dmg_combat_head_01",
      "dmg_combat_left_01",    "dmg_combat_right_01",    "dmg_combat_back_01",   "dmg_combat_body_01",
      "atk_evadeable_01",      "run_forward_01",         "idle_shielded_01",     "atk_shoot_start_01",
      "atk_shoot_01",          "atk_shoot_end_01",       "summon_01",            "taunt_01",
      "dmg_exhausted_head_01", "dmg_exhausted_left_01",  "dmg_exhausted_right_01", "dmg_exhausted_back_01",
      "dmg_exhausted_body_01", "idle_exhausted_01"};
  return names;
}

// His skeleton; the hand may be left out (named otherwise).
inline SSkeletonFileDesc drevlinSkeletonFile(const char* szHand = "d_r_hand") {
  SSkeletonFileDesc file = skeletonOfBones(
      {"d_root", "d_spine01", szHand, "d_l_forarm", "d_r_forarm", "d_r_calf", "d_l_calf"}, {-1, 0, 1, 1, 1, 0, 0});
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  for (const std::string& name : drevlinAnimationNames()) {
    const bool bLoops = name.find("idle") != std::string::npos || name.find("run") != std::string::npos ||
                        name == "atk_blockable_01" || name == "atk_shoot_01";
    file.animations.push_back(gameModelNode(name, "walk.ani", bLoops ? -3 : -2));
  }
  return file;
}

class CDrevlinFixture : public CAIFightFixture {
 protected:
  static constexpr const char* kEffects[] = {
      "fx/Characters/Zidiv/BeamCharge.lxb", "fx/Characters/Zidiv/Electrifyarmsleg.lxb",
      "fx/Characters/Zidiv/ElectrifyBody.lxb", "fx/Characters/Zidiv/Arm_Shock.lxb",
      "fx/Characters/Zidiv/TeslaHand.lxb",  "fx/Characters/Zidiv/ShockOrb.lxb",
      "fx/Characters/Zidiv/ShieldHand.lxb", "fx/Enemy/Stun/Stun_stars.lxb",
      "fx/Weapon/Status/Rage/Rage1.lxb",    "fx/Characters/Harvik/Splash.lxb"};
  void SetUp() override {
    CAIFightFixture::SetUp();
    // The player's pad is the hero's: the boss's frame never takes it over.
    m_poHero->m_nLocalPlayerIndex = 0;
    m_poHero->bGamepadTakeControl();
    CLinePath::initClass(gActorClassRegistry);
    CProjectile_Base::initClass(gActorClassRegistry);
    CBeamBase::initClass(gActorClassRegistry);
    CBeamDrevlin::initClass(gActorClassRegistry);
    CAreaOfEffect::initClass(gActorClassRegistry);
    CAreaOfEffect_Drevlin::initClass(gActorClassRegistry);
    CAreaOfEffect_DrevlinWounded::initClass(gActorClassRegistry);
    CDrevlin::initClass(gActorClassRegistry);
    CDrevlinSimple::initClass(gActorClassRegistry);
    m_oSavedDrevlin = CDrevlin::sGVar_oDrevlin;
    m_oSavedTweaks = CDrevlin::sGVar_oTweaks;
    m_oSavedBeam = CDrevlin::sGVar_oLaserBeam;
    m_oSavedProjectile = CDrevlin::sGVar_oLaserProjectile;
    // A game run earlier in the process read the disc's tweak file into these records.
    CDrevlin::sGVar_oDrevlin = SDrevlinTweaks();
    CDrevlin::sGVar_oTweaks = SAICharacterTweaks();
    m_fSavedLastV = CBeamBase::gfLastRandomMaterialV1;
    // The brains bind to their records when a boss is made: the manager comes first.
    m_poPreviousManager = gMeridaneAIManager;
    m_poManager.reset(new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount));
    gMeridaneAIManager = m_poManager.get();
    m_poManager->vSetCapacity(4);
    // The sample disc's brains of the laser boss and his double.
    const std::string folder = std::string(GAME_SOURCE_DIR) + "/sample/disc/data/Ai/Meridane/";
    for (const char* name : {"drevlin", "drevlinb", "drevlinc", "drevlinsimple"}) readBrain(folder, name);
    CMeridaneAIBrain::vAllocateStaticData(m_poManager->getConditionCount());
    for (const char* effect : kEffects) m_disc.write(effect, writeEffectFile(plainLxbEffect()));
    const std::string body = "skeletal/characters/enemies/zidiv_von_drevlin/zidiv_von_drevlin";
    m_disc.write(body + ".skb", writeSkeletonFile(drevlinSkeletonFile()));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = "characters\\enemies\\zidiv_von_drevlin\\zidiv_von_drevlin.skl";
    m_disc.write(body + ".bfm", writeDeformableModel(model));
    // A body without the right hand.
    m_disc.write("skeletal/handless.skb", writeSkeletonFile(drevlinSkeletonFile("d_r_thumb")));
    SDeformableModelDesc other = figureModelFile();
    other.skeletonName = "handless.skl";
    m_disc.write("skeletal/handless.bfm", writeDeformableModel(other));
  }
  void TearDown() override {
    m_vecWeapons.clear();
    m_poGame->unloadLevel();
    gMeridaneAIManager = m_poPreviousManager;
    m_poManager.reset();
    CMeridaneAIBrain::vDeallocateStaticData();
    CDrevlin::sGVar_oDrevlin = m_oSavedDrevlin;
    CDrevlin::sGVar_oTweaks = m_oSavedTweaks;
    CDrevlin::sGVar_oLaserBeam = m_oSavedBeam;
    CDrevlin::sGVar_oLaserProjectile = m_oSavedProjectile;
    CDrevlinSimple::sGVar_oTweaks = SAICharacterTweaks();
    CBeamBase::gfLastRandomMaterialV1 = m_fSavedLastV;
    gGVars->removeByOwner(&CDrevlin::sGVar_oDrevlin, sizeof(CDrevlin::sGVar_oDrevlin));
    gGVars->removeByOwner(&CDrevlin::sGVar_oTweaks, sizeof(CDrevlin::sGVar_oTweaks));
    gGVars->removeByOwner(&CDrevlin::sGVar_oLaserBeam, sizeof(CDrevlin::sGVar_oLaserBeam));
    gGVars->removeByOwner(&CDrevlin::sGVar_oLaserProjectile, sizeof(CDrevlin::sGVar_oLaserProjectile));
    gGVars->removeByOwner(&CDrevlinSimple::sGVar_oTweaks, sizeof(CDrevlinSimple::sGVar_oTweaks));
    gGVars->removeByOwner(CAreaOfEffect::sGVar_aoTweaks, sizeof(CAreaOfEffect::sGVar_aoTweaks));
    for (const char* label : {"Debug", "Debug_DamageA", "Debug_DamageR", "Debug_DamageG", "Debug_DamageB",
                              "Debug_DamageFrames", "Debug_TelegraphA", "Debug_TelegraphR", "Debug_TelegraphG",
                              "Debug_TelegraphB"})
      gGVars->remove("AreaOfEffect", label);
    for (CAreaOfEffect::STweaks& page : CAreaOfEffect::sGVar_aoTweaks) page.vInit();
    CAIFightFixture::TearDown();
  }
  void readBrain(const std::string& folder, const char* szName) {
    SBrainFileDesc desc;
    ASSERT_TRUE(readBrainDescription(folder + szName + ".aib.txt", desc)) << szName;
    const Bytes bytes = writeBrainFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(m_poManager->bReadStream_Binary(stream, szName)) << szName;
  }

  // A listed, enabled character of the class on its model, not yet set up.
  template <class T>
  T* figure(CVector position, const char* szModel = nullptr) {
    T* d = static_cast<T*>(T::CreateFunc());
    d->setName(T::registryEntry().getName());
    d->setWorldPosition(position);
    m_poGame->addActorToList(d);
    d->setCreateStatus(CActorBase::kStateEnabled);
    if (szModel) d->m_modelInstance.setModelName(szModel);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(d->m_modelInstance.setup(d, error, warnings)) << static_cast<const char*>(error);
    d->m_modelInstance.vAnimation_SetLookupArray(d->m_paoAnimationLookup, d->m_nAnimationLookupCount);
    return d;
  }
  CDrevlin* boss(CVector position = CVector(0, 0, 10)) { return figure<CDrevlin>(position); }
  // A boss set up (health 1000), his machine running in the state given.
  CDrevlin* fightingBoss(EState eState = S_CONTROLMETHOD, CVector position = CVector(0, 0, 10)) {
    CDrevlin::sGVar_oTweaks.fHealth = 1000.0f;
    CDrevlin* d = boss(position);
    setUp(d);
    d->m_poSM->m_eCurrentState = eState;
    return d;
  }
  template <class T>
  void setUp(T* d) {
    DynamicString error;
    CStrList setupWarnings;
    bool bSetUp = false;
    warnings([&] { bSetUp = d->setup(error, setupWarnings); });
    EXPECT_TRUE(bSetUp) << static_cast<const char*>(error);
    d->m_poSM->setup(error, setupWarnings);
    d->m_poSM->m_pOwner = d;
  }
  // A boss in the state, his target the hero; the state's set-up has run.
  CDrevlin* bossIn(EState eState, CDrevlin::EPhase ePhase = CDrevlin::ePhase_Angry, CLinePath* poPath = nullptr) {
    CDrevlin* d = fightingBoss(S_CONTROLMETHOD);
    d->vPhaseSetup(ePhase);
    d->m_hActor_LinePath = CEntityHandle<CActor>(poPath);
    d->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    d->m_poSM->m_eCurrentState = S_AI;
    // A move that cannot start says so.
    warnings([&] { d->m_poSM->s(eState); });
    EXPECT_EQ(state(d), eState);
    return d;
  }
  static void stepBoss(CDrevlin* d, float dt = 1.0f / 30.0f) {
    d->m_modelInstance.vAnimation_Process(dt);
    d->m_poSM->vUpdate(dt);
  }
  // One frame as the game runs it for him: his body's pose, then his frame.
  static void frame(CDrevlin* d, float dt = 1.0f / 30.0f) {
    d->m_modelInstance.vAnimation_Process(dt);
    d->process(dt);
  }
  // Frames until the animation playing on channel 0 is left or ends (at most 3 s).
  static void runAnimation(CDrevlin* d, int eAnimation) {
    for (int i = 0; i < 90 && d->m_modelInstance.bAnimation_PlayingByEnum(eAnimation, 0); ++i) stepBoss(d);
  }
  static int playing(CAICharacter* d) { return d->m_modelInstance.eAnimation_GetAnimationEnumCurrent(0); }
  // A hit of the strength by the hero with a weapon of the class (none: his bare hands).
  template <class TWeapon>
  SDamageInfo heroHit(float fStrength) {
    return hit(eDamageGeneric, fStrength, m_poHero, weapon<TWeapon>());
  }
  // A weapon of the class held by nobody (the fixture's; handles need it on the heap).
  template <class TWeapon>
  TWeapon* weapon() {
    TWeapon* w = new TWeapon;
    m_vecWeapons.emplace_back(w);
    return w;
  }
  // The live areas of the class.
  int areasOf(const char* szClass) const {
    int count = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (a->isEnabled() && std::string(a->getClassType()->getName()) == szClass) ++count;
    return count;
  }
  // A line path at the origin with keys at the points (world positions).
  CLinePath* path(const std::vector<CVector>& keys) {
    CLinePath* p = new CLinePath;
    p->setName("DrevlinPath");
    m_poGame->addActorToList(p);
    p->setKeyCount(static_cast<int>(keys.size()));
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) p->getKey(i)->position = keys[i];
    return p;
  }

  SDrevlinTweaks m_oSavedDrevlin;
  SAICharacterTweaks m_oSavedTweaks;
  SProjectileBeamTweaks m_oSavedBeam;
  SProjectileTweaks m_oSavedProjectile;
  float m_fSavedLastV = 0.0f;
  CMeridaneAIManager* m_poPreviousManager = nullptr;
  std::unique_ptr<CMeridaneAIManager> m_poManager;
  std::vector<std::unique_ptr<CWeaponBase>> m_vecWeapons;
};
