// The submarine boss in the jet-boot boss's world: the hero with his shield, the boss's
// classes registered top-down with the launcher, missile, mortar area and panel classes,
// a disc with the submarine (its launcher, figure and panel tags) and the figure (every
// animation a second long, the idles looping), a panel definition that breaks in one hit,
// and recorders for the boss's three script events. The tests run at 32 frames a second,
// so that the boss's half seconds are whole frames.
#pragma once

#include "game/enemies/MorthaneSub.h"
#include "game/enemies/MorthaneSubPart.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/GunMorthaneSub.h"
#include "game/weapons/ShotKinds.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "io/MemoryStream.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/Sweep.h"
#include "tests/game/enemies/KolrathFixture.h"
#include "tests/game/weapons/WeaponAssets.h"
#include "tools/PhysicsDefWriter.h"

#include <memory>
#include <string>
#include <vector>

// The script events the boss called, in order.
inline std::vector<std::string>& morthaneSubEvents() {
  static std::vector<std::string> events;
  return events;
}
inline void morthaneSubDone_proxy(void*) { morthaneSubEvents().push_back("done"); }
inline void morthaneSubMissile_proxy(void*) { morthaneSubEvents().push_back("missile"); }
inline void morthaneSubMortar_proxy(void*) { morthaneSubEvents().push_back("mortar"); }

inline const std::vector<std::string>& morthaneFigureAnimationNames() {
  static const std::vector<std::string> names = {"call_mortar_01", "call_turret_01", "hatch_duck_01",
                                                 "hatch_rise_01",  "idle_01",        "idle_closed_01"};
  return names;
}

// A one-bone-chain skeleton with the named animations (a second each; idles loop).
inline SSkeletonFileDesc morthaneSubSkeletonFile(const std::vector<std::string>& names) {
  SSkeletonFileDesc file = skeletonOfBones({"d_root", "d_hull", "d_hatch", "d_tower"}, {-1, 0, 0, 0});
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  for (const std::string& name : names)
    file.animations.push_back(gameModelNode(name, "walk.ani", name.find("idle") != std::string::npos ? -3 : -2));
  return file;
}

// A tag on the root, at the point in the model's body.
inline SDeformableModelTagDesc morthaneSubTag(const char* name, const CVector& at) {
  SDeformableModelTagDesc tag;
  tag.name = name;
  tag.bone = 0;
  tag.tagToBone[12] = at.x;
  tag.tagToBone[13] = at.y;
  tag.tagToBone[14] = at.z;
  return tag;
}

class CMorthaneSubFixture : public CKolrathFixture {
 protected:
  static constexpr float kFrame = 1.0f / 32.0f;
  static constexpr const char* kPanelTags[2] = {"panel_a", "panel_b"};

  void SetUp() override {
    CKolrathFixture::SetUp();
    gSweepObjects->init();
    writeWeaponPlaceholders(m_disc);
    CWeaponBase::registryEntry().registerClass(gActorClassRegistry);
    CShotBase::initClass(gActorClassRegistry);
    CGunMorthaneSubShot::initClass(gActorClassRegistry);
    CGunMorthaneSub::initClass(gActorClassRegistry);
    CAreaOfEffect::registryEntry().registerClass(gActorClassRegistry);
    CAreaOfEffect_MorthaneSub::initClass(gActorClassRegistry);
    if (CPhysicsObjectBase::registryEntry().registerClass(gActorClassRegistry))
      CPhysicsObjectBase::initProperties(CPhysicsObjectBase::registryEntry());
    CPhysicsObject::initClass(gActorClassRegistry);
    CMorthaneSubBase::initClass(gActorClassRegistry);
    CMorthaneSub::initClass(gActorClassRegistry);
    CMorthaneSubPart::initClass(gActorClassRegistry);
    m_oSavedTweaks = CMorthaneSub::sGVar_oTweaks;
    m_oSavedLauncherPage = CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_GunMorthaneSub];
    CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_GunMorthaneSub].m_bShoot = true;
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void subDone()", morthaneSubDone_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void subMissile()", morthaneSubMissile_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void subMortar()", morthaneSubMortar_proxy);
    morthaneSubEvents().clear();

    m_disc.write("skeletal/vehicles/submarine/submarine.skb",
                 writeSkeletonFile(morthaneSubSkeletonFile({"dmg_light_01", "idle_01"})));
    SDeformableModelDesc sub = figureModelFile();
    sub.skeletonName = "vehicles\\submarine\\submarine.skl";
    sub.tags.push_back(morthaneSubTag("sync", CVector(0, 3, 0)));
    for (int i = 0; i < CMorthaneSub::c_nMissileLaunchers; ++i)
      sub.tags.push_back(morthaneSubTag(CMorthaneSub::c_aszMissileTag[i], CVector(-2.5f + i, 2, 1)));
    sub.tags.push_back(morthaneSubTag(kPanelTags[0], CVector(1, 1, 2)));
    sub.tags.push_back(morthaneSubTag(kPanelTags[1], CVector(-1, 1, 2)));
    m_disc.write("skeletal/vehicles/submarine/submarine.bfm", writeDeformableModel(sub));
    m_disc.write("skeletal/characters/enemies/mor_thane/mor_thane.skb",
                 writeSkeletonFile(morthaneSubSkeletonFile(morthaneFigureAnimationNames())));
    SDeformableModelDesc figure = figureModelFile();
    figure.skeletonName = "characters\\enemies\\mor_thane\\mor_thane.skl";
    m_disc.write("skeletal/characters/enemies/mor_thane/mor_thane.bfm", writeDeformableModel(figure));

    SPhysFileDesc panel = crateFileDesc();
    panel.records[0].components[0].kind = 1;
    panel.records[0].components[0].hitPoints = 10.0f;
    panel.records[0].logicalParts[0].kind = 1;
    panel.records[0].defValue = 10.0f;
    panel.properties[0].gibChance = 1.0f;
    m_panelBytes = writePhysicsDefFile(panel);
    CInStreamMemory stream(m_panelBytes.data(), static_cast<int>(m_panelBytes.size()));
    DynamicString error;
    m_poPanelFile.reset(new CPhysicsFile);
    ASSERT_TRUE(m_poPanelFile->loadBinary(stream, error)) << static_cast<const char*>(error);
    m_poPanelFile->computeBoundingBoxes();
    CStrList warnings;
    for (int i = 0; i < m_poPanelFile->getPropertiesCount(); ++i)
      m_poPanelFile->getProperties(i).CPhysicsObjectPropertiesBase::cache(error, warnings);

    m_poShield = new CShield;
    m_poGame->addActorToList(m_poShield);
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    gPhysics->killSet();
    killWeaponModels();
    m_poPanelFile.reset();
    m_records.clear();
    morthaneSubEvents().clear();
    CMorthaneSub::sGVar_oTweaks = m_oSavedTweaks;
    CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_GunMorthaneSub] = m_oSavedLauncherPage;
    gGVars->removeByOwner(&CMorthaneSub::sGVar_oTweaks, sizeof(CMorthaneSub::sGVar_oTweaks));
    for (const char* label : {"TelegraphMoveLerp", "TelegraphMoveTime"}) gGVars->remove("AreaOfEffect_MorthaneSub", label);
    CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveLerp = 0.5f;
    CAreaOfEffect_MorthaneSub::sGVar_fTelegraphMoveTime = 3.0f;
    CKolrathFixture::TearDown();
  }

  // A listed, set-up submarine whose events call the recorders; its machine has not yet
  // started (the first frame starts it).
  CMorthaneSub* submarine(const CVector& position = CVector(0, 0, 40)) {
    CMorthaneSub* s = static_cast<CMorthaneSub*>(CMorthaneSub::CreateFunc());
    s->setName("Submarine");
    const CEulerAngles level(0, 0, 0);
    s->setPosEulerAngles(&position, &level);
    m_poGame->addActorToList(s);
    s->setCreateStatus(CActorBase::kStateEnabled);
    s->m_oEventCommand_Done.setData("void subDone()");
    s->m_oEventCommand_StartedMissile.setData("void subMissile()");
    s->m_oEventCommand_StartedMortar.setData("void subMortar()");
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
    return s;
  }
  // A submarine after its first frame: the hatch open, the figure idle.
  CMorthaneSub* runningSubmarine() {
    CMorthaneSub* s = submarine();
    s->process(kFrame);
    return s;
  }
  // A listed, set-up panel riding at the tag (none: a free panel).
  CMorthaneSubPart* panel(const char* szTag, const CVector& position = CVector(0, 0, 30)) {
    CMorthaneSubPart* p = static_cast<CMorthaneSubPart*>(CMorthaneSubPart::CreateFunc());
    p->setName("Panel");
    p->setDefinitionName("");
    p->setDefinition(&m_poPanelFile->getDefinition(0));
    p->m_szTag = szTag ? szTag : "";
    p->setWorldPosition(position);
    m_poGame->addActorToList(p);
    p->setCreateStatus(CActorBase::kStateEnabled);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(p->setup(error, warnings)) << static_cast<const char*>(error);
    return p;
  }
  // The hero's shield strikes the panel hard; whether the panel took it.
  bool shieldStrike(CMorthaneSubPart* p) {
    m_records.emplace_back(new SDamageInfo);
    SDamageInfo& d = *m_records.back();
    d.reset();
    d.damageType = eDamageKnockdown;
    d.strength = d.continuousStrength = 1000.0f;
    d.attackId = SDamageInfo::getNextAttackId();
    d.setWhoFired(m_poHero);
    d.setWeapon(m_poShield);
    return p->getHurt(d);
  }
  // Frames of the boss and the panels, as the game runs them; the time in seconds.
  void frames(CMorthaneSub* s, int n, const std::vector<CMorthaneSubPart*>& panels = {}) {
    for (int i = 0; i < n; ++i) {
      s->process(kFrame);
      // The game processes only enabled actors: a destroyed panel rests.
      for (CMorthaneSubPart* p : panels)
        if (p->isEnabled()) p->process(kFrame);
    }
  }
  template <class T>
  int count() const {
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor()) n += dynamic_cast<T*>(a) && a->isEnabled() ? 1 : 0;
    return n;
  }
  static EState state(const CMorthaneSub* s) { return s->poGetSM()->m_eCurrentState; }
  static int figure(const CMorthaneSub* s) { return s->m_oModelMorthane.eAnimation_GetAnimationEnumCurrent(0); }

  CShield* m_poShield = nullptr;
  SMorthaneSubTweaks m_oSavedTweaks;
  CWeaponBase::STweaks m_oSavedLauncherPage;
  Bytes m_panelBytes;
  std::unique_ptr<CPhysicsFile> m_poPanelFile;
  std::vector<std::unique_ptr<SDamageInfo>> m_records;
};
