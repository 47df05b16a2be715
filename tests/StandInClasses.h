// A test's stand-in classes that bear a game class's name ("CShield", an enemy a spawner
// makes by name) are found by that name only while the test runs. A lookup by name takes
// the first class of the name, so a stand-in left in the process's registry would be made
// in place of the game's class by every later game run in the process, and which one a run
// got would hang on the order the tests ran in.
//
// While an object of this class lives, gActorClassRegistry is a registry of its own that
// lists the stand-ins first and then every class the process had registered; the process's
// registry is back when it goes. A class first registered meanwhile lands in the test's
// registry only: every user of a class registers it again (the game does at each start).
#pragma once

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"

#include <initializer_list>

class CStandInClasses {
 public:
  explicit CStandInClasses(std::initializer_list<CEntityClassType*> standIns)
      : m_poProcess(gActorClassRegistry),
        m_oRegistry(m_poProcess->getCount() + static_cast<int>(standIns.size()) + kRoomForTheTest) {
    for (CEntityClassType* type : standIns) m_oRegistry.registerEntityClassType(type);
    for (int i = 0; i < m_poProcess->getCount(); ++i) m_oRegistry.registerEntityClassType(m_poProcess->findByIndex(i));
    gActorClassRegistry = &m_oRegistry;
  }
  ~CStandInClasses() { gActorClassRegistry = m_poProcess; }
  CStandInClasses(const CStandInClasses&) = delete;
  CStandInClasses& operator=(const CStandInClasses&) = delete;

 private:
  // Classes a test's set-up registers for the first time.
  static const int kRoomForTheTest = 64;
  CEntityClassTypeRegistry* m_poProcess;
  CEntityClassTypeRegistry m_oRegistry;
};
