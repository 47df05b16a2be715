// Actor classes for the actor tests: a game actor whose set-up can be made to fail and
// whose physics body can be given, and a game base that can be constructed.
#pragma once

#include <limits>

#include "core/String.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "physics/Body.h"
#include "tests/TestGameBase.h"

#include <vector>

// Registers the entity, the actor base and the game actor in the actor registry, each with
// its properties and without exporting script classes (no script machine needs to run). A
// class takes over its parent's properties once for the whole run, so a test registers
// these before any class of its own below them.
void registerActorAncestors();

class CTestActor : public CActor {
 public:
  static CEntity* create() { return new CTestActor; }
  static CEntityClassType& registryEntry();
  // Registers the actor ancestors (registerActorAncestors) and this class in the actor registry.
  static void initClass();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  bool setup(String& error, CStrList& warnings) override;
  dxBody* getODEBody(CVector* offset) override { return m_poBody; }
  void restingOnActorNotify(SRestingOnActorNotify& notify) override;
  void basicDisplayListCallback(SDisplayListCallbackInfo* info, void* userData) override {
    m_pCallbackData = userData;
  }

  // With a failure text, set-up fails with it.
  const char* m_szSetupFailure = nullptr;
  dxBody* m_poBody = nullptr;
  std::vector<int> m_vecNoticeKinds;
  void* m_pCallbackData = nullptr;
};

class CTestGame : public CTestGameBase {};

// Values no position or angle may take.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
