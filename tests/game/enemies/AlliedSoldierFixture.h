// The two scripted allies on the weapon classes: their classes registered top-down, the
// soldier's character info and body (both animation tables, the run end's slide signal),
// the sniper's body (its shot's signal), a tommy gun with a muzzle, and a way to step them
// as the game does. The soldier's page, the generator's seed and the caches are back after
// each test.
#pragma once

#include "anim/CharacterInfoManager.h"
#include "core/math/MathUtil.h"
#include "framework/GlobalVarTable.h"
#include "game/enemies/AlliedSoldier.h"
#include "game/enemies/Pelko.h"
#include "game/weapons/ShotBase.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/weapons/WeaponClassFixture.h"
#include "tools/CharacterInfoWriter.h"

#include <string>
#include <vector>

class CAlliedFixture : public CWeaponClassFixture {
 protected:
  void SetUp() override {
    CWeaponClassFixture::SetUp();
    CAlliedSoldier::initClass(gActorClassRegistry);
    CPelko::initClass(gActorClassRegistry);
    m_nSavedSeed = gRandomNumber;
    m_disc.write("animations/walk.ani", writeAnimationFile(gameModelFrames(31, false)));
    writeSoldierBody(15);
    writeInfo("AlliedSoldier");
    writeInfo("Medic");
    writePelko(true);
    // The tommy gun's muzzle: a tag on the gun's root.
    SDeformableModelDesc gun = figureModelFile();
    SDeformableModelTagDesc muzzle;
    muzzle.name = "muzzle";
    muzzle.bone = 0;
    gun.tags.push_back(muzzle);
    m_disc.write("skeletal/Weapons/tommy_gun/tommy_gun.bfm", writeDeformableModel(gun));
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    CCharacterInfoManager::kill();
    sweepSkeletalCaches();
    for (const CAlliedSoldier::STweakRow& row : CAlliedSoldier::s_aoTweakRows) {
      gGVars->removeByOwner(row.pfValue, sizeof(float));
      *row.pfValue = row.fDefault;
    }
    gRandomNumber = m_nSavedSeed;
    CWeaponClassFixture::TearDown();
  }

  // One move of a body: its name, whether it loops, and a signal (-1 none) at a frame.
  struct SBodyMove {
    std::string szName;
    bool bLoops;
    int nSignal;
    int nSignalFrame = 15;
  };
  // The soldier's body: both tables' moves, the run end's slide signal at the frame given.
  void writeSoldierBody(int nSlideFrame) {
    std::vector<SBodyMove> moves;
    for (const CGameModelInstance::SAnimationLookup* table :
         {CAlliedSoldier::s_aoAnimationLookup_A, CAlliedSoldier::s_aoAnimationLookup_B})
      for (int row = 0; row < CAlliedSoldier::kAnimationLookupCount; ++row) {
        const int e = table[row].eAnimation;
        const bool bLoops = e == CAlliedSoldier::eAnim_IdleCover || e == CAlliedSoldier::eAnim_DesignPose ||
                            e == CAlliedSoldier::eAnim_Run || e == CAlliedSoldier::eAnim_ShootLoop;
        moves.push_back({table[row].szAnimation, bLoops, e == CAlliedSoldier::eAnim_RunEnd ? 816 : -1, nSlideFrame});
      }
    writeBody("alliedsoldier", moves);
  }
  // A skeleton of a few bones with the moves (31 frames each), and its model.
  void writeBody(const std::string& path, const std::vector<SBodyMove>& moves) {
    SSkeletonFileDesc file = skeletonOfBones({"d_root", "spine", "d_r_forearm", "d_r_hand"}, {-1, 0, 1, 0});
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    for (const SBodyMove& move : moves) {
      SAnimNodeDesc node = gameModelNode(move.szName, "walk.ani", move.bLoops ? -3 : -2);
      if (move.nSignal >= 0) node.events = {{move.nSignalFrame, 0, move.nSignal, {}}};
      file.animations.push_back(node);
    }
    std::string skeleton = path + ".skl";
    for (char& c : skeleton)
      if (c == '/') c = '\\';
    m_disc.write("skeletal/" + path + ".skb", writeSkeletonFile(file));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = skeleton;
    m_disc.write("skeletal/" + path + ".bfm", writeDeformableModel(model));
  }
  // The sniper's body; its shot with or without the shot's signal.
  void writePelko(bool bSignal) {
    writeBody("characters/npcs/pelko/pelko",
              {{"pelko_idle_sniper_rifle", true, -1}, {"pelko_idle_sniper_shoot", false, bSignal ? 831 : -1}});
  }
  // A character info of the name with one variant on the soldier's body.
  void writeInfo(const std::string& name) {
    SCharacterInfoDesc info;
    info.name = name;
    SCharacterVariantDesc variant;
    variant.name = "standard";
    variant.modelName = "alliedsoldier.bfm";
    variant.parts.resize(1);
    variant.parts[0].name = "body";
    info.variants.push_back(variant);
    m_disc.write("data/" + name + ".cib", writeCharacterInfo(info));
  }

  // A listed, set-up and enabled soldier at the point, on the table given (-1: drawn), on
  // the character info given (empty: its own).
  CAlliedSoldier* soldier(int nAnimSet = 0, const CVector& at = CVector(0, 0, 0), const char* szInfo = nullptr,
                          bool bGiveWeapon = false) {
    CAlliedSoldier* s = static_cast<CAlliedSoldier*>(CAlliedSoldier::CreateFunc());
    s->setName("Ally");
    s->m_nAnumSet = nAnimSet;
    s->m_bGiveWeapon = bGiveWeapon;
    if (szInfo) s->charInfoFilename = szInfo;
    return placed(s, at);
  }
  CPelko* sniper(const CVector& at = CVector(0, 0, 0)) {
    CPelko* p = static_cast<CPelko*>(CPelko::CreateFunc());
    p->setName("Pelko");
    return placed(p, at);
  }
  template <class T>
  T* placed(T* c, const CVector& at) {
    m_poGame->addActorToList(c);
    const CEulerAngles level(0, 0, 0);
    c->setPosEulerAngles(&at, &level);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(c->setup(error, warnings)) << static_cast<const char*>(error);
    m_poGame->enableActor(c, true);
    return c;
  }
  // A plain actor to run to, shoot at or name.
  CActor* node(const CVector& at, float fHeading = 0.0f) {
    CWeaponClassHolder* n = holder(at);
    const CEulerAngles angles(0.0f, fHeading, 0.0f);
    n->setPosEulerAngles(&at, &angles);
    return n;
  }
  // Frames as the game runs them: the pose (and its signals), then the actor's frame.
  static void step(CBCCharacter* c, int nFrames = 1, float dt = 1.0f / 30.0f) {
    for (int i = 0; i < nFrames; ++i) {
      c->m_modelInstance.vAnimation_Process(dt);
      c->process(dt);
    }
  }
  static EState state(CBCCharacter* c) { return c->m_poSM->m_eCurrentState; }
  static const char* playing(CBCCharacter* c) { return c->m_modelInstance.szAnimation_GetAnimationCurrent(0); }
  static const char* weaponClass(CBCCharacter* c, int nSlot) {
    CWeaponBase* weapon = c->poGetWeapon(nSlot);
    return weapon ? weapon->getClassType()->getName() : "";
  }

  uint32_t m_nSavedSeed = 0;
};
