// The sample disc's grunt as the build made it from its descriptions: his body, skeleton
// and moves copied from the built disc onto the test disc, and a grunt standing on them,
// armed as on his first frame, his machine running, stepped at 30 frames a second.
#pragma once

#include "game/enemies/DirerEreduze.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponBase.h"
#include "tests/game/enemies/BuiltDiscFiles.h"
#include "tests/game/enemies/GruntFixture.h"

#include <string>

const float kGruntDiscDt = 1.0f / 30.0f;

class CGruntDiscFixture : public CGruntFixture {
 protected:
  void SetUp() override {
    CGruntFixture::SetUp();
    const std::string grunt = "characters/enemies/Direrereduze/Grunt/";
    for (const char* file : {"grunt.bfm", "grunt.skb"}) copyFromDisc("skeletal/" + grunt + file);
    copyFolderFromDisc("animations/" + grunt);
    // His armour as a plain material: what is drawn does not matter here.
    writeMaterialFile("grunt", SMaterialWriterDesc());
  }
  void copyFromDisc(const std::string& file) { copyFromBuiltDisc(m_disc, file); }
  void copyFolderFromDisc(const std::string& folder) { copyFolderFromBuiltDisc(m_disc, folder); }
  // The grunt on his disc body, armed as on his first frame, his machine started in S_AI_IDLE
  // (another soldier class on the same body when given its factory).
  CDirerEreduze* grunt(CEntity* (*create)() = &CDirerEreduze::CreateFunc) {
    CDirerEreduze* g = static_cast<CDirerEreduze*>(create());
    g->setName("Grunt");
    m_poGame->addActorToList(g);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(g->m_modelInstance.setup(g, error, warnings)) << static_cast<const char*>(error);
    g->m_modelInstance.vAnimation_SetLookupArray(g->m_paoAnimationLookup, g->m_nAnimationLookupCount);
    g->vWeaponSetup();
    g->m_bProcessed = true;
    g->m_poSM->setup(error, warnings);
    g->m_poSM->m_pOwner = g;
    g->m_poSM->vUpdate(0.0f);
    g->m_poSM->s(S_AI_IDLE);
    g->m_fHealth = g->m_fHealthMax = 100.0f;
    return g;
  }
  static EState state(CAICharacter* g) { return g->m_poSM->m_eCurrentState; }
  // Frames at 1/30 s until the machine leaves the state (false when it never does).
  static bool runOut(CDirerEreduze* g, EState eState, float fSeconds) {
    for (int i = 0; i < static_cast<int>(fSeconds * 30.0f) && state(g) == eState; ++i) {
      g->m_modelInstance.vAnimation_Process(kGruntDiscDt);
      g->m_poSM->vUpdate(kGruntDiscDt);
    }
    return state(g) != eState;
  }
  // The gun fires one shot for its owner: where the shot starts and the way it flies.
  static void fireOnce(CWeaponBase& gun, const CActor* owner, CVector& start, CVector& direction) {
    CShotBase* shot = gun.poAttackOnce_Shoot(owner);
    ASSERT_NE(shot, nullptr);
    start = shot->getWorldPosition();
    direction = shot->m_vecVelocity;
    ASSERT_GT(direction.length(), 0.0f);
    direction.normalize();
  }
};
