// The game's physics props under test: definitions from the physics definition writer (as
// the engine's physics-object tests make them), the game's prop classes registered, the
// script machine with recorders for their events, and a floor level for the world's
// damage and ray queries (80 feet each way from the origin at height 0).
#pragma once

#include "entity/ActorBase.h"
#include "game/ai/AICharacter.h"
#include "game/props/ExplosivePhysicsObject.h"
#include "game/props/FallingPhysicsObject.h"
#include "game/props/PhysicsObject.h"
#include "game/props/Spawner.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tests/actors/PhysicsObjectFixture.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <string>
#include <vector>

// Events the props raised, by recorder name.
inline std::vector<std::string>& physicsPropEvents() {
  static std::vector<std::string> events;
  return events;
}
inline void physicsPropBurn_proxy(void*) { physicsPropEvents().push_back("burn"); }
inline void physicsPropChunk_proxy(void*) { physicsPropEvents().push_back("chunk"); }
inline void physicsPropOneDone_proxy(void*) { physicsPropEvents().push_back("one"); }

// An AI character, as far as class tests go.
class CPhysicsPropTestEnemy : public CAICharacter {};

// A bullseye made on the fixture's definition, so that a spawner can make it by name.
class CPhysicsPropTestBullseye : public CVexlerTarget {
 public:
  static CEntity* create() {
    CPhysicsPropTestBullseye* b = new CPhysicsPropTestBullseye;
    b->setDefinitionName("");
    b->setDefinition(s_poDefinition);
    return b;
  }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CPhysicsPropTestBullseye", &CPhysicsPropTestBullseye::create, &fileVersion, 1,
                                 &CVexlerTarget::registryEntry(), sizeof(CPhysicsPropTestBullseye), nullptr);
    return type;
  }
  static int fileVersion;
  static CPhysicsObjectDefinition* s_poDefinition;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
inline int CPhysicsPropTestBullseye::fileVersion = 1;
inline CPhysicsObjectDefinition* CPhysicsPropTestBullseye::s_poDefinition = nullptr;

class PhysicsPropTest : public PhysicsObjectTest {
 protected:
  // The props' files are made in memory: an empty disc keeps the sample disc's effects,
  // which would want a drawing device, out of reach of the falling object's setup.
  CTempDisc m_oEmptyDisc;
  void SetUp() override {
    PhysicsObjectTest::SetUp();
    OstrelVirtualMachine::init();
    CPhysicsObject::initClass(gActorClassRegistry);
    CExplosivePhysicsObject::initClass(gActorClassRegistry);
    CFallingPhysicsObject::initClass(gActorClassRegistry);
    CVexlerTarget::initClass(gActorClassRegistry);
    CLinePath::initClass(gActorClassRegistry);
    CSpawner::initClass(gActorClassRegistry);
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    CBCCharacter::initClass(gActorClassRegistry);
    CAICharacter::initClass(gActorClassRegistry);
    CPhysicsPropTestBullseye::registryEntry().registerClass(gActorClassRegistry);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void propBurn(int obj)", physicsPropBurn_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void propChunk(int a, int b)", physicsPropChunk_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void propOneDone(int a, int b)", physicsPropOneDone_proxy);
    physicsPropEvents().clear();
    std::vector<SBvtTriDesc> tris;
    addAvoidanceLevelQuad(tris, CVector(0, 0, 0), CVector(80, 0, 0), CVector(80, 0, 80), CVector(0, 0, 80));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    for (CActor** head : {&m_game.m_pFirstActor, &m_game.m_pFirstRecycled})
      for (CActor* a = *head; a; a = a->getNextActor()) gPortalSet.removeActorFromBsp(a);
    for (CWorldBoxActor* box : m_boxes) gPortalSet.removeActorFromBsp(box);
    unloadAvoidanceLevel();
    for (CWorldBoxActor* box : m_boxes) delete box;
    m_boxes.clear();
    CPhysicsPropTestBullseye::s_poDefinition = nullptr;
    physicsPropEvents().clear();
    m_game.m_bRestartInPlace = false;
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    PhysicsObjectTest::TearDown();
  }

  // A placed prop of the class on the definition, set up, in the game's list.
  template <class T>
  T* placeProp(CPhysicsObjectDefinition* def, const CVector& at = CVector(0, 0, 0)) {
    T* o = new T;
    o->setName("prop");
    o->setDefinitionName("");
    o->setDefinition(def);
    o->setWorldPosition(at);
    m_game.addActorToList(o);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(o->setup(error, warnings)) << static_cast<const char*>(error);
    return o;
  }
  // A one-foot box at the point, filed in the level, that records what it is dealt.
  CWorldBoxActor* box(const CVector& at) {
    m_boxes.push_back(new CWorldBoxActor);
    CWorldBoxActor* b = m_boxes.back();
    const CEulerAngles level(0.0f, 0.0f, 0.0f);
    b->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    b->setPosEulerAngles(&at, &level);
    b->setActorFlags(b->getActorFlags() | CActorBase::kFlagCollides);
    gPortalSet.putActorIntoBsp(b);
    return b;
  }

  std::vector<CWorldBoxActor*> m_boxes;
};
