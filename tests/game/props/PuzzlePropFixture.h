// The puzzle props on the test lever: its model grows the receiver's damage part and the
// pylon's two mounts, its skeleton the receiver's "glow_fill"; the map has a model of its
// own; the classes are registered, and queries come from a shot, an energy shot
// or a beam made here.
#pragma once

#include "actors/Barrier.h"
#include "actors/Prop.h"
#include "collision/CollisionInfo.h"
#include "game/hero/Shield.h"
#include "game/props/LaserReceiver.h"
#include "game/props/MegaMap.h"
#include "game/props/OrvantaBarrier.h"
#include "game/props/ProtectiveBars.h"
#include "game/props/SonicPylon.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/ShotBase.h"
#include "tests/game/props/PropFixture.h"

#include <string>
#include <vector>

// The lever's extra parts, after its five (ESwitchTestPart).
enum EPuzzleTestPart { kPartLens = 5, kPartFloorMount = 6, kPartWallMount = 7 };

// The map's parts, alone on a model of their own ("map.bfm"): a bone packet holds at
// most twelve parts.
enum EMapTestPart {
  kMapRoom1Bulb = 0,
  kMapRoom1,
  kMapRoom2Bulb,
  kMapRoom2,
  kMapRoom3Bulb,
  kMapRoom3,
  kMapRoom4Bulb,
  kMapRoom4,
  kMapMegaRoom,
  kMapPartCount
};

inline SDeformableModelDesc mapModelFile() {
  SDeformableModelDesc model =
      switchModelFile({"part_ass1_bulb_on", "part_ass1_on", "part_weap_bulb_on", "part_weap_on", "part_ass2_bulb_on",
                       "part_ass2_on", "part_range_bulb_on", "part_range_on", "part_megaroom_on"});
  model.parts.erase(model.parts.begin(), model.parts.begin() + kPartConst + 1);
  model.lods[0].packets[0].parts.clear();
  for (size_t i = 0; i < model.parts.size(); ++i) model.lods[0].packets[0].parts.push_back(static_cast<int16_t>(i));
  return model;
}

// The hero's shield as the weapons know it: an actor of the class "CShield".
class CPuzzleTestShield : public CShield {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShield", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                                 sizeof(CPuzzleTestShield), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
inline int CPuzzleTestShield::fileVersion = 1;

class CPuzzlePropFixture : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    std::vector<std::string> animations = kEverySwitchAnimation;
    animations.push_back("glow_fill");
    m_disc.write("skeletal/switch.skb", writeSkeletonFile(switchSkeletonFile(animations)));
    m_disc.write("skeletal/switch.bfm", writeDeformableModel(switchModelFile({"lens_dmg", "mnt_g_foot", "mnt_w_bracket"})));
    m_disc.write("skeletal/map.bfm", writeDeformableModel(mapModelFile()));
    m_disc.write("animations/second.ani", writeAnimationFile(gameModelFrames(31, false)));
    CBarrier::initClass(gActorClassRegistry);
    COrvantaBarrier::initClass(gActorClassRegistry);
    CAnimatedActor::initClass(gActorClassRegistry);
    CMultiStateSwitch::initClass(gActorClassRegistry);
    CLaserReceiver::initClass(gActorClassRegistry);
    CSonicPylon::initClass(gActorClassRegistry);
    CProtectiveBars::initClass(gActorClassRegistry);
    CMegaMap::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    for (CActor* a : m_owned) a->deleteThis();
    m_owned.clear();
    CPropFixture::TearDown();
  }

  // A kind made by its factory on the test lever, its activate event recorded, in the
  // game's list.
  template <class T>
  T* make(const char* name = "Puzzle") {
    T* s = static_cast<T*>(T::create());
    s->setName(name);
    s->modelFileName = "switch.bfm";
    s->ActivateEvent.setData("void switchRecord0(int,int)");
    m_poGame->addActorToList(s);
    return s;
  }
  template <class T>
  T* started(T* s) {
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
    s->process(0.0f);
    return s;
  }
  template <class T>
  static void run(T* s, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame) s->process(kFrame);
  }

  static std::vector<int> raised() {
    std::vector<int> out;
    for (const SSwitchEvent& e : switchEvents()) out.push_back(e.recorder);
    return out;
  }

  // Actors that only send queries; the fixture deletes them.
  CShotBase* shot(int type) {
    CShotBase* s = new CShotBase;
    s->m_nShotType = type;
    m_owned.push_back(s);
    return s;
  }
  CBeamBase* beam() {
    CBeamBase* b = new CBeamBase;
    m_owned.push_back(b);
    return b;
  }
  CShield* shield() {
    CShield* s = new CPuzzleTestShield;
    m_poGame->addActorToList(s);
    return s;
  }

  // A ray straight down through the actor's origin from 5 feet above, of that purpose and
  // sender.
  static void downRay(CCollisionInfo& query, const CActor* target, int purpose, CActor* source) {
    const CVector at = target->getWorldPosition();
    query.setupRay(at + CVector(0, 5, 0), at + CVector(0, -5, 0));
    query.m_nPurpose = purpose;
    query.m_poSourceActor = source;
  }

  std::vector<CActor*> m_owned;
};
