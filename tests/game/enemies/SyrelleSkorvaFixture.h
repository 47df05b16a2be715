// The disc boss in the first fight's world (the hero with his enemy queue): her classes and
// the disc shot registered top-down, her six brains read from this folder's descriptions
// into a manager of the game's conditions, a body of her animations (each a second long;
// the idles and the fall loop) with the ranges and signals her set pieces read, and her
// arena of line paths loaded from this folder's level text ("syrelle_arena.lvl"). Her page,
// the disc's tweaks and the brain manager are given back after each test.
#pragma once

#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/actors/LinePath.h"
#include "game/enemies/SyrelleSkorva.h"
#include "game/flow/GameGlobals.h"
#include "game/hero/Shield.h"
#include "game/weapons/ShotSyrelleDisc.h"
#include "io/MemoryStream.h"
#include "tests/TestPaths.h"
#include "tests/game/ai/AIFightFixture.h"
#include "tools/BrainFileWriter.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class CSyrelleSkorvaFixture : public CAIFightFixture {
 protected:
  static constexpr int kRangeDodge = 1, kRangeVulnerable = 2, kRangeDiscs = 3, kRangeLeap = 4;
  static constexpr float kDt = 1.0f / 30.0f;

  void SetUp() override {
    CAIFightFixture::SetUp();
    ASSERT_EQ(CSyrelleSkorva::s_nInstanceCount, 0) << "a boss left over from another test";
    CShield::registryEntry().registerClass(gActorClassRegistry);
    CLinePath::initClass(gActorClassRegistry);
    CShotBase::initClass(gActorClassRegistry);
    for (float* tweak : discTweaks()) m_afSavedDisc.push_back(*tweak);
    CShotSyrelleDisc::initClass(gActorClassRegistry);
    CSyrelleSkorva::initClass(gActorClassRegistry);
    m_oSavedSyrelle = CSyrelleSkorva::sGVar_oSyrelle;
    m_oSavedTweaks = CSyrelleSkorva::sGVar_oTweaks;
    // A game run earlier in the process read the disc's tweak file into these records.
    CSyrelleSkorva::sGVar_oSyrelle = SSyrelleSkorvaTweaks();
    CSyrelleSkorva::sGVar_oTweaks = SAICharacterTweaks();
    m_poPreviousManager = gMeridaneAIManager;
    m_poManager = new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount);
    gMeridaneAIManager = m_poManager;
    m_poManager->vSetCapacity(CSyrelleSkorva::kBrainCount);
    for (const char* name : {"syrelle", "syrelleb", "syrellec", "syrelled", "syrellee", "syrellef"}) readBrain(name);
    CMeridaneAIBrain::vAllocateStaticData(m_poManager->getConditionCount());
    writeBody();
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    gMeridaneAIManager = m_poPreviousManager;
    delete m_poManager;
    CMeridaneAIBrain::vDeallocateStaticData();
    CSyrelleSkorva::sGVar_oSyrelle = m_oSavedSyrelle;
    CSyrelleSkorva::sGVar_oTweaks = m_oSavedTweaks;
    gGVars->removeByOwner(&CSyrelleSkorva::sGVar_oSyrelle, sizeof(CSyrelleSkorva::sGVar_oSyrelle));
    gGVars->removeByOwner(&CSyrelleSkorva::sGVar_oTweaks, sizeof(CSyrelleSkorva::sGVar_oTweaks));
    const std::vector<float*> tweaks = discTweaks();
    for (size_t i = 0; i < tweaks.size(); ++i) {
      gGVars->removeByOwner(tweaks[i], sizeof(float));
      *tweaks[i] = m_afSavedDisc[i];
    }
    CAIFightFixture::TearDown();
  }

  static std::vector<float*> discTweaks() {
    return {&CShotSyrelleDisc::sGVar_fDamageToHarvik,   &CShotSyrelleDisc::sGVar_fTeleportDistance,
            &CShotSyrelleDisc::sGVar_fThrowDeceleration, &CShotSyrelleDisc::sGVar_fThrowSpeed,
            &CShotSyrelleDisc::sGVar_fThrowDistance,     &CShotSyrelleDisc::sGVar_fShootWaitTime,
            &CShotSyrelleDisc::sGVar_fLifeTime,          &CShotSyrelleDisc::sGVar_fSpeed,
            &CShotSyrelleDisc::sGVar_fAcceleration,      &CShotSyrelleDisc::sGVar_fTimeTillAccel,
            &CShotSyrelleDisc::sGVar_fTurnSpeedInitial,  &CShotSyrelleDisc::sGVar_fTurnSpeedMid,
            &CShotSyrelleDisc::sGVar_fTurnSpeedFinal,    &CShotSyrelleDisc::sGVar_fTurnWaitTime,
            &CShotSyrelleDisc::sGVar_fTurnTimeInitial,   &CShotSyrelleDisc::sGVar_fTurnTimeMid,
            &CShotSyrelleDisc::sGVar_fTurnTimeFinal};
  }
  static std::string dataPath(const std::string& name) {
    return std::string(GAME_SOURCE_DIR) + "/tests/game/enemies/data/" + name;
  }
  void readBrain(const std::string& name) {
    SBrainFileDesc desc;
    // Her brains are the sample disc's.
    const std::string path = std::string(GAME_SOURCE_DIR) + "/sample/disc/data/Ai/Meridane/" + name + ".aib.txt";
    ASSERT_TRUE(readBrainDescription(path, desc)) << name;
    const Bytes bytes = writeBrainFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(m_poManager->bReadStream_Binary(stream, name.c_str())) << name;
  }

  // Her body: the bones her weapons and effects use, each animation of her table with the
  // ranges and signals below.
  void writeBody() {
    SSkeletonFileDesc file = skeletonOfBones({"d_root", "D_L_borchardt", "D_r_borchardt", "d_r_hand", "d_head"},
                                             {-1, 0, 0, 0, 0});
    file.ranges = {{"dodge", kRangeDodge}, {"vulnerable", kRangeVulnerable}, {"discs", kRangeDiscs}, {"h", kRangeLeap}};
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    for (int row = 0; row < CSyrelleSkorva::kAnimationLookupCount; ++row) {
      const std::string name = CSyrelleSkorva::s_aoAnimationLookup[row].szAnimation;
      bool bKnown = false;
      for (const SAnimNodeDesc& node : file.animations) bKnown = bKnown || node.name == name;
      if (bKnown) continue;
      const bool bLoops = name.find("idle") != std::string::npos || name == "falling_01";
      SAnimNodeDesc node = gameModelNode(name, "walk.ani", bLoops ? -3 : -2);
      if (name == "dodge_left_01" || name == "dodge_right_01")
        node.ranges = {{kRangeDodge, 0.0f, 15.0f, {}}, {kRangeVulnerable, 16.0f, 30.0f, {}}};
      if (name == "idle_triplemortar_wall_01") node.ranges = {{kRangeVulnerable, 0.0f, 30.0f, {}}};
      if (name == "atk_triplemortar_01") {
        node.ranges = {{kRangeVulnerable, 0.0f, 30.0f, {}}, {kRangeLeap, 5.0f, 20.0f, {}}};
        node.events = {{20, 0, 819, {}}};
      }
      if (name == "throw_electricdiscs_01") node.ranges = {{kRangeDiscs, 10.0f, 20.0f, {}}};
      if (name == "throw_grenade_01" || name == "run_left_grenade" || name == "run_right_grenade")
        node.events = {{10, 0, CAICharacter::kSignalShout, {}}};
      file.animations.push_back(node);
    }
    m_disc.write("skeletal/characters/enemies/syrelle_skorva/syrelle_skorva.skb", writeSkeletonFile(file));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = "characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl";
    m_disc.write("skeletal/characters/enemies/syrelle_skorva/syrelle_skorva.bfm", writeDeformableModel(model));
  }

  // The arena level text read into the running world (the hero stays); its paths set up.
  // The text names no class versions: reading it leaves the registry's versions as they are.
  void loadArena() {
    std::ifstream in(dataPath("syrelle_arena.lvl"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string level = text.str();
    ASSERT_FALSE(level.empty());
    CInStreamMemory stream(level.data(), static_cast<int>(level.size()));
    DynamicString error;
    ASSERT_TRUE(m_poGame->loadLevelFromStream(stream, error)) << static_cast<const char*>(error);
    EXPECT_EQ(CActorBase::registryEntry().getFileVersion(), CActorBase::registryEntry().getLatestVersion());
    for (const char* name : {"TeleportPath", "ReturnPath", "EscapePath", "DiscPath", "IdlePath", "TargetPath"}) {
      CLinePath* p = path(name);
      ASSERT_NE(p, nullptr) << name;
      p->setupUngracefully();
    }
    m_poArenaBoss = dynamic_cast<CSyrelleSkorva*>(m_poGame->findActorByName("Syrelle"));
    ASSERT_NE(m_poArenaBoss, nullptr);
  }
  CLinePath* path(const char* szName) { return dynamic_cast<CLinePath*>(m_poGame->findActorByName(szName)); }

  // The boss on her model, her table installed, set up with the health given and her
  // machine running in the state given: the arena's boss first when it is loaded, then new
  // ones (without brains while she lives: only the first object of the class thinks).
  CSyrelleSkorva* boss(EState eState = S_CONTROLMETHOD, float fHealth = 2000.0f) {
    CSyrelleSkorva::sGVar_oTweaks.fHealth = fHealth;
    CSyrelleSkorva* s = m_poArenaBoss;
    m_poArenaBoss = nullptr;
    if (!s) {
      s = static_cast<CSyrelleSkorva*>(CSyrelleSkorva::CreateFunc());
      s->setWorldPosition(CVector(0, 0, 20));
      m_poGame->addActorToList(s);
    }
    s->setCreateStatus(CActorBase::kStateEnabled);
    DynamicString error;
    CStrList setupWarnings;
    EXPECT_TRUE(s->m_modelInstance.setup(s, error, setupWarnings)) << static_cast<const char*>(error);
    s->m_modelInstance.vAnimation_SetLookupArray(s->m_paoAnimationLookup, s->m_nAnimationLookupCount);
    bool bSetUp = false;
    warnings([&] { bSetUp = s->setup(error, setupWarnings); });
    EXPECT_TRUE(bSetUp) << static_cast<const char*>(error);
    s->m_poSM->setup(error, setupWarnings);
    s->m_poSM->m_pOwner = s;
    s->m_poSM->m_eCurrentState = eState;
    return s;
  }
  static void stepBoss(CSyrelleSkorva* s, float dt = kDt) {
    s->m_modelInstance.vAnimation_Process(dt);
    s->m_poSM->vUpdate(dt);
  }
  // Frames of the machine until the state is left (at most the frames given).
  static void runState(CSyrelleSkorva* s, EState eState, int nFrames = 300) {
    for (int i = 0; i < nFrames && s->bInState(eState); ++i) stepBoss(s);
  }
  static int playing(CSyrelleSkorva* s) { return s->m_modelInstance.eAnimation_GetAnimationEnumCurrent(0); }
  // The fakes in the level list.
  std::vector<CSyrelleSkorva*> fakes() const {
    std::vector<CSyrelleSkorva*> out;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (CSyrelleSkorva* s = dynamic_cast<CSyrelleSkorva*>(a))
        if (s->bIsFake()) out.push_back(s);
    return out;
  }
  // A bullet sent back at her (her own pistol's shot, deflected).
  SDamageInfo deflectedBullet() { return hit(eDamageBullet, 25.0f, m_poHero, m_poHero); }

  SSyrelleSkorvaTweaks m_oSavedSyrelle;
  SAICharacterTweaks m_oSavedTweaks;
  std::vector<float> m_afSavedDisc;
  CSyrelleSkorva* m_poArenaBoss = nullptr;
  CMeridaneAIManager* m_poManager = nullptr;
  CMeridaneAIManager* m_poPreviousManager = nullptr;
};
