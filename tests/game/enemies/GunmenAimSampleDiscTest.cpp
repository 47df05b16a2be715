// The sample disc's gunmen aim where they face: each, on his disc body with the gun his
// level hands him, at the frame his shooting move gives its shot signal, fires a shot that
// leaves the gun's muzzle at the end of the barrel, the way the muzzle's flash goes, and
// flies at a man standing ahead of him, whichever way he faces. A gun hangs from the hand
// with its barrel down the arm: a gun whose muzzle does not look down the barrel fires into
// the sky or the ground, and a body turned across its aim fires past the man.
#include "game/enemies/AdvancedGrunt.h"
#include "game/enemies/Commander.h"
#include "game/enemies/Pelko.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponBase.h"
#include "tests/game/enemies/EnemyClassTweaks.h"
#include "tests/game/enemies/GruntDiscFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The man shot at: his middle this far ahead of the gunman's feet and this high, and
// as wide and tall as the hero's body either side of it.
const float kTargetAhead = 15.0f;
const float kTargetMiddle = 3.0f;
const float kTargetHalfWidth = 1.0f;
const float kTargetHalfHeight = 3.0f;

struct SGunmanRow {
  const char* szName;
  CEntity* (*create)();
  int nWeaponPreset;  // 0: the one his class arms him with
  const char* szGunClass;
  float fBarrel;        // the gun's length from the grip to the muzzle
  const char* szShoot;  // his shooting move (the loop of the shooting state, or the sniper's shot)
  float fHeading;       // degrees
};

void PrintTo(const SGunmanRow& row, std::ostream* os) { *os << row.szName << " facing " << row.fHeading; }

const SGunmanRow kGunmen[] = {
    {"rifleman", &CAdvancedGrunt::CreateFunc, 0, "CAdvancedRifle", 1.4f, "dev_shoot_2hgun", 0.0f},
    {"pistoleer", &CAdvancedGrunt::CreateFunc, eWeaponPreset_Luger, "CLuger", 0.5f, "dev_shoot_2hgun", 0.0f},
    {"officer", &CCommander::CreateFunc, 0, "CMP40", 1.0f, "dev_shoot_2hgun", 0.0f},
    {"sniper", &CPelko::CreateFunc, 0, "CGaussRifle", 2.0f, "pelko_idle_sniper_shoot", 0.0f},
    {"officer turned", &CCommander::CreateFunc, 0, "CMP40", 1.0f, "dev_shoot_2hgun", 120.0f},
    {"rifleman turned", &CAdvancedGrunt::CreateFunc, 0, "CAdvancedRifle", 1.4f, "dev_shoot_2hgun", -75.0f},
};

class GunmenAimSampleDiscTest : public CGruntDiscFixture, public ::testing::WithParamInterface<SGunmanRow> {
 protected:
  void SetUp() override {
    CGruntDiscFixture::SetUp();
    for (void (*init)(CEntityClassTypeRegistry*) :
         {&CAdvancedGrunt::initClass, &CCommander::initClass, &CPelko::initClass})
      init(gActorClassRegistry);
    copyFromDisc("skeletal/characters/arena/figure.skb");
    copyFolderFromDisc("animations/characters/arena/");
    for (const char* body : {"enemies/Direrereduze/advanced_ranged/advanced_ranged.bfm",
                             "enemies/Direrereduze/commander/commander.bfm", "npcs/pelko/pelko.bfm"})
      copyFromDisc(std::string("skeletal/characters/") + body);
    copyFromDisc("skeletal/Weapons/gun.skb");
    for (const char* gun : {"adv_ranged_rifle", "luger", "mp40", "gauss_rifle"})
      copyFromDisc(std::string("skeletal/Weapons/") + gun + "/" + gun + ".bfm");
    copyFromDisc("animations/Weapons/still.ani");
    for (const char* material : {"advanced_ranged", "commander", "pelko", "gunmetal"})
      writeMaterialFile(material, SMaterialWriterDesc());
    // The guns fire, as the disc tunes them; the aim is the page's own.
    for (EWeaponTweakPage gun : {eWeaponTweakPage_AdvancedRifle, eWeaponTweakPage_MP40, eWeaponTweakPage_GaussRifle}) {
      page(gun).m_bShoot = true;
      page(gun).m_fShoot_Speed = 60.0f;
    }
  }
  void TearDown() override {
    resetEnemyPages({&CAdvancedGrunt::sGVar_oTweaks, &CCommander::sGVar_oTweaks});
    CGruntDiscFixture::TearDown();
  }

  // The gunman of the row at the origin facing its heading, on his disc body, holding his gun.
  CBCCharacter* gunman(const SGunmanRow& row) {
    CBCCharacter* g = static_cast<CBCCharacter*>(row.create());
    g->setName(row.szName);
    const CVector at(0.0f, 0.0f, 0.0f);
    const CEulerAngles facing(0.0f, row.fHeading * 3.14159265f / 180.0f, 0.0f);
    g->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(g);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(g->m_modelInstance.setup(g, error, warnings)) << static_cast<const char*>(error);
    if (CAICharacter* ai = dynamic_cast<CAICharacter*>(g)) {
      if (row.nWeaponPreset != 0) ai->m_eWeaponPreset = row.nWeaponPreset;
    }
    g->vWeaponSetup();
    return g;
  }
};

TEST_P(GunmenAimSampleDiscTest, TheShotLeavesTheMuzzleAtTheManAhead) {
  const SGunmanRow& row = GetParam();
  CBCCharacter* g = gunman(row);
  CWeaponBase* gun = g->poGetWeapon(0);
  ASSERT_NE(gun, nullptr);
  ASSERT_STREQ(gun->getClassType()->getName(), row.szGunClass);

  // His pose at the shot: the move at the frame of its shot signal, and the gun in his hand.
  const float signal = g->m_modelInstance.fAnimation_GetSignalFrameByName(row.szShoot, CAICharacter::kSignalShootLocation2, 0);
  ASSERT_GE(signal, 0.0f) << row.szShoot << " gives no shot signal";
  ASSERT_TRUE(g->m_modelInstance.bAnimation_PlayByName(row.szShoot, 0, true, 0.0f, signal, true, 1.0f, -2));
  g->m_modelInstance.vAnimation_Process(0.0f);
  g->vMoveWeaponsToBones();
  CVector hand;
  ASSERT_TRUE(g->m_modelInstance.bTag_GetWorldPos("r_hand", hand));

  CVector start;
  CVector direction;
  fireOnce(*gun, g, start, direction);
  if (HasFatalFailure()) return;

  // From the muzzle: the barrel's length from the hand that holds the grip.
  EXPECT_NEAR((start - hand).length(), row.fBarrel, 0.05f) << "the shot leaves from the grip, not the muzzle";

  // The muzzle's bone, which the rifle's flash leaves from, looks the same way.
  const CGameModelInstance* model = gun->poGetGameModelInstance();
  const int muzzle = model->nBone_GetIndex("d_muzzle");
  ASSERT_GE(muzzle, 0);
  EXPECT_GT(orient2Delta(model->oBone_GetOrient(muzzle, CGameModelInstance::eAxisPBH)).dotProduct(direction), 0.999f)
      << "the flash leaves the muzzle another way than the shot";

  // In the gunman's own frame (x his right, z ahead), where the shot crosses the man's plane.
  const CMatrix& facing = g->getOrientationMatrix();
  const CVector from = facing.xformI2B(start - g->getWorldPosition());
  const CVector along = facing.xformI2B(direction);
  ASSERT_GT(along.z, 0.0f) << "the shot flies away from the man ahead (" << along.x << ", " << along.y << ", "
                           << along.z << ")";
  const float t = (kTargetAhead - from.z) / along.z;
  const float x = from.x + along.x * t;
  const float y = from.y + along.y * t;
  EXPECT_LE(std::fabs(x), kTargetHalfWidth) << "passes the man's side at " << x;
  EXPECT_LE(std::fabs(y - kTargetMiddle), kTargetHalfHeight) << "passes the man's height at " << y;
}

INSTANTIATE_TEST_SUITE_P(Table, GunmenAimSampleDiscTest, ::testing::ValuesIn(kGunmen));

}  // namespace
