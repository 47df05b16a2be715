// Spawners under test: a game base for the actor lists and the recycler, the line path and
// spawner classes registered, two small actor classes to spawn, and the script machine
// with natives that record the spawner's events.
#pragma once

#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Actor.h"
#include "game/actors/LinePath.h"
#include "game/props/Spawner.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A plain actor a spawner can make by class name.
class CSpawnTestGrunt : public CActor {
 public:
  static CEntity* create() { return new CSpawnTestGrunt; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CSpawnTestGrunt", &CSpawnTestGrunt::create, &fileVersion, 1,
                                 &CActor::registryEntry(), sizeof(CSpawnTestGrunt), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
inline int CSpawnTestGrunt::fileVersion = 1;

// What the spawner's events and set-up events raised, as text: "one 0 1", "all", "setup".
inline std::vector<std::string>& spawnerEvents() {
  static std::vector<std::string> events;
  return events;
}
inline void spawnerTestOneDone_proxy(void* block) {
  int32_t words[2];
  std::memcpy(words, block, sizeof words);
  spawnerEvents().push_back("one " + std::to_string(words[0]) + " " + std::to_string(words[1]));
}
inline void spawnerTestAllDone_proxy(void*) { spawnerEvents().push_back("all"); }
inline void spawnerTestSetup_proxy(void*) { spawnerEvents().push_back("setup"); }

class SpawnerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CEntity::initClass(gActorClassRegistry);
    if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
      CActorBase::initProperties(CActorBase::registryEntry());
    if (CActor::registryEntry().registerClass(gActorClassRegistry)) CActor::initProperties(CActor::registryEntry());
    OstrelVirtualMachine::init();
    CLinePath::initClass(gActorClassRegistry);
    CSpawner::initClass(gActorClassRegistry);
    CSpawnTestGrunt::registryEntry().registerClass(gActorClassRegistry);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void spawnerOneDone(int nKey, int nTotal)",
                                               spawnerTestOneDone_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void spawnerAllDone()", spawnerTestAllDone_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void spawnerSetup(int oActor)", spawnerTestSetup_proxy);
    spawnerEvents().clear();
  }
  void TearDown() override {
    for (CActor** head : {&m_game.m_pFirstActor, &m_game.m_pFirstRecycled})
      while (*head) (*head)->deleteThis();
    spawnerEvents().clear();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
  }

  // Keys along x, each naming the grunt class, with the events bound to the recorders.
  template <class TSpawner = CSpawner>
  TSpawner* makeSpawner(int keys, const char* className = "CSpawnTestGrunt") {
    TSpawner* s = new TSpawner;
    s->setName("Spawner");
    s->setKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
      s->getSpawnerKey(i)->keyName = className;
      s->getSpawnerKey(i)->position = CVector(2.0f * static_cast<float>(i), 0.0f, 0.0f);
    }
    s->m_oEventCommand_OneDone.setData("void spawnerOneDone(int,int)");
    s->m_oEventCommand_AllDone.setData("void spawnerAllDone()");
    m_game.addActorToList(s);
    return s;
  }
  static bool setUp(CActor* a, std::string* message = nullptr) {
    DynamicString error;
    CStrList warnings;
    const bool ok = a->setup(error, warnings);
    if (message) *message = static_cast<const char*>(error);
    return ok;
  }
  int countListed(const char* className) const {
    int n = 0;
    for (CActor* a = m_game.m_pFirstActor; a; a = a->getNextActor())
      if (strcmp(a->getClassType()->getName(), className) == 0) ++n;
    return n;
  }
  int countRecycled() const {
    int n = 0;
    for (CActor* a = m_game.m_pFirstRecycled; a; a = a->getNextActor()) ++n;
    return n;
  }

  // Declared first: the game's lists hold the actors until TearDown deletes them.
  CTestGameBase m_game;
};
