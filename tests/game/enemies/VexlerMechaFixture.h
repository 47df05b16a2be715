// The giant robot boss in the first fight's world: its classes, beams, areas and fists
// registered top-down, and a disc with its character info (a standard and a damage
// variant) on a model of four parts ("body", "ARM_L", "arm_r", "Head") with the tags
// "laser" (ten feet up), "l_shoulder_laser" and "r_shoulder_laser", whose skeleton holds
// the animations "idle" (loops), "punch" (signals 400 at frame 5 and 401 at 15) and
// "beam" (range "d" over frames 10 to 20), each 31 frames at 30 a second.
#pragma once

#include "actors/Emitter.h"
#include "anim/CharacterInfoManager.h"
#include "game/actors/LinePath.h"
#include "game/enemies/VexlerMecha.h"
#include "game/hero/Shield.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/WeaponBase.h"
#include "tests/game/ai/AIFightFixture.h"
#include "tests/game/enemies/VexlerMechaPages.h"
#include "tools/CharacterInfoWriter.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

const float kMechaFrame = 1.0f / 30.0f;

class CVexlerMechaFixture : public CAIFightFixture {
 protected:
  void SetUp() override {
    CAIFightFixture::SetUp();
    CProjectile_Base::initClass(gActorClassRegistry);
    CBeamBase::initClass(gActorClassRegistry);
    CBeamVexlerMecha::initClass(gActorClassRegistry);
    CBeamVexlerSpotlight::initClass(gActorClassRegistry);
    CAreaOfEffect::initClass(gActorClassRegistry);
    CAreaOfEffect_VexlerArtillery::initClass(gActorClassRegistry);
    CAreaOfEffect_VexlerCavalry::initClass(gActorClassRegistry);
    CAreaOfEffect_VexlerSpotlight::initClass(gActorClassRegistry);
    CWeaponBase::initClass(gActorClassRegistry);
    CMeleeVexlerMecha::initClass(gActorClassRegistry);
    CLinePath::initClass(gActorClassRegistry);
    CEmitter::initClass(gActorClassRegistry);
    CShield::registryEntry().registerClass(gActorClassRegistry);
    CVexlerMechaBase::initClass(gActorClassRegistry);
    CVexlerMecha::initClass(gActorClassRegistry);
    m_oPages = CVexlerMechaPages();
    writeBody();
    writeInfo(true);
    placeHero(CVector(500.0f, 0.0f, 500.0f));
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    CCharacterInfoManager::kill();
    m_oPages.restore();
    CAIFightFixture::TearDown();
  }

  void writeBody() {
    SSkeletonFileDesc file = skeletonOfBones({"root", "spine", "arm", "leg"}, {-1, 0, 1, 0});
    file.ranges = {{"d", 3}};
    file.variables = {{"pitch", 0.0f, -1.0f, 1.0f}, {"heading", 0.0f, -1.0f, 1.0f}};
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    file.animations.push_back(gameModelNode("idle", "walk.ani", -3));
    SAnimNodeDesc punch = gameModelNode("punch", "walk.ani", -2);
    punch.events = {{5, 0, CVexlerMecha::kSignalFistLeft, {}}, {15, 0, CVexlerMecha::kSignalFistRight, {}}};
    file.animations.push_back(punch);
    SAnimNodeDesc beam = gameModelNode("beam", "walk.ani", -2);
    beam.ranges = {{3, 10.0f, 20.0f, {}}};
    file.animations.push_back(beam);
    m_disc.write("skeletal/mecha.skb", writeSkeletonFile(file));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = "mecha.skl";
    model.parts = {{"body", 1, {{-2, 0, -2, 2, 8, 2}}},
                   {"ARM_L", 2, {{-1, -4, -1, 1, 0, 1}}},
                   {"arm_r", 2, {{-1, -4, -1, 1, 0, 1}}},
                   {"Head", 1, {{-1, 8, -1, 1, 10, 1}}}};
    model.lods[0].packets[0].parts = {0, 1, 2, 3};
    const struct {
      const char* szName;
      float fX, fY;
    } tags[] = {{"laser", 0.0f, 10.0f}, {"l_shoulder_laser", -3.0f, 9.0f}, {"r_shoulder_laser", 3.0f, 9.0f}};
    model.tags.clear();
    for (const auto& t : tags) {
      SDeformableModelTagDesc tag;
      tag.name = t.szName;
      tag.bone = -1;
      tag.tagToBone[12] = t.fX;
      tag.tagToBone[13] = t.fY;
      model.tags.push_back(tag);
    }
    m_disc.write("skeletal/mecha.bfm", writeDeformableModel(model));
  }
  // The robot's character info: its standard variant and, when asked, its damage one.
  void writeInfo(bool bWithDamage, const char* szStandard = "standard") {
    SCharacterInfoDesc info;
    info.name = "vexlerMecha";
    for (const char* name : {szStandard, "dmg_mtrl_swap"}) {
      if (!bWithDamage && std::string(name) == "dmg_mtrl_swap") continue;
      SCharacterVariantDesc variant;
      variant.name = name;
      variant.modelName = "mecha.bfm";
      variant.parts.resize(1);
      variant.parts[0].name = "body";
      info.variants.push_back(variant);
    }
    CCharacterInfoManager::kill();
    m_disc.write("data/vexlerMecha.cib", writeCharacterInfo(info));
  }

  // A listed robot at the origin facing +z, not yet set up.
  CVexlerMecha* robot(const char* szName = "Mecha") {
    CVexlerMecha* m = static_cast<CVexlerMecha*>(CVexlerMecha::CreateFunc());
    m->setName(szName);
    const CVector at(0.0f, 0.0f, 0.0f);
    const CEulerAngles facing(0.0f, 0.0f, 0.0f);
    m->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(m);
    m->setCreateStatus(CActorBase::kStateEnabled);
    return m;
  }
  // A robot set up (the set-up must pass).
  CVexlerMecha* fightingRobot(const char* szName = "Mecha") {
    CVexlerMecha* m = robot(szName);
    DynamicString error;
    CStrList setupWarnings;
    bool bSetUp = false;
    warnings([&] { bSetUp = m->setup(error, setupWarnings); });
    EXPECT_TRUE(bSetUp) << static_cast<const char*>(error);
    return m;
  }
  // A listed line path through the points (world = path space: it stands at the origin).
  CLinePath* path(const std::vector<CVector>& keys, const char* szName = "Path") {
    CLinePath* p = new CLinePath;
    p->setName(szName);
    m_poGame->addActorToList(p);
    p->setKeyCount(static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) p->getKey(static_cast<int>(i))->position = keys[i];
    return p;
  }
  // Every live actor of the class, in list order.
  std::vector<CActor*> actorsOf(const char* szClass) const {
    std::vector<CActor*> found;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (a->isOfType(szClass)) found.push_back(a);
    return found;
  }
  // The actors of the class made since the last call with the same set.
  std::vector<CActor*> newActorsOf(const char* szClass, std::set<CActor*>& seen) const {
    std::vector<CActor*> fresh;
    for (CActor* a : actorsOf(szClass))
      if (seen.insert(a).second) fresh.push_back(a);
    return fresh;
  }
  // Binds the event to a native of the test that counts (and may act on) its calls.
  void bindEvent(CEventCommand& event, const char* szKey, void (*pfn)(void*)) {
    if (!OstrelVirtualMachine::findExport(szKey)) OstrelVirtualMachine::exportNativeFunction(nullptr, szKey, pfn);
    event.setData(szKey);
    DynamicString error;
    EXPECT_TRUE(event.setup(error)) << static_cast<const char*>(error);
  }

  CVexlerMechaPages m_oPages;
};
