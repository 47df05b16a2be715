// AI characters for the AI tests: an enemy on the standard machine that notes the events
// it is sent, on the test figure (its animations under the enumeration values the states
// ask for), with its own copy of the standard tweak set; and the fixture that registers
// the class chain and makes such enemies with a running machine.
#pragma once

#include "game/ai/AICharacter.h"

#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tests/game/ai/AITestGrunt.h"

#include <gtest/gtest.h>

#include <vector>

// The figure's animations under the enumeration values the states ask for.
inline const CGameModelInstance::SAnimationLookup kAITestLookup[] = {
    {43, "throw"}, {44, "walk"}, {45, "thrown"}, {77, "walk"}, {87, "walk"},
    {113, "hold"}, {114, "walk"}, {115, "thrown"}, {27, "hold"},
};

inline SAICharacterTweaks s_oAITestTweaks;

// An enemy on the standard machine that notes the events it is sent.
class CAITestGrunt : public CAICharacter {
 public:
  static CEntity* create() { return new CAITestGrunt; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CAITestGrunt", &CAITestGrunt::create, &fileVersion, 1, &CAICharacter::registryEntry(),
                                 sizeof(CAITestGrunt), nullptr);
    return type;
  }
  static inline int fileVersion = 1;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  CAITestGrunt() {
    m_poSM = new SM_Character;
    m_paoAnimationLookup = kAITestLookup;
    m_nAnimationLookupCount = static_cast<int>(sizeof(kAITestLookup) / sizeof(kAITestLookup[0]));
  }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return m_poTweaks; }
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override {
    m_vecEvents.push_back(eEvent);
    return CAICharacter::bProcessEvent(eEvent, poActor);
  }
  const SAICharacterTweaks* m_poTweaks = &s_oAITestTweaks;
  std::vector<EEvent> m_vecEvents;
};

class CAICharacterFixture : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    OstrelVirtualMachine::init();
    registerActorAncestors();
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    CBCCharacter::initClass(gActorClassRegistry);
    CAICharacter::initClass(gActorClassRegistry);
    CAITestGrunt::registryEntry().registerClass(gActorClassRegistry);
    m_oSavedPage = CAICharacter::sGVar_oPage;
    s_oAITestTweaks = SAICharacterTweaks();
  }
  void TearDown() override {
    CAICharacter::sGVar_oPage = m_oSavedPage;
    gGVars->removeByOwner(&CAICharacter::sGVar_oPage, sizeof(CAICharacter::sGVar_oPage));
    gGVars->removeByOwner(&s_oAITestTweaks, sizeof(s_oAITestTweaks));
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    CGameModelFixture::TearDown();
  }
  // A listed grunt with its model and a running machine in the state given.
  CAITestGrunt* grunt(EState eState = S_AI_IDLE, CVector position = CVector(0, 0, 0)) {
    CAITestGrunt* g = placeTestGrunt(*m_poGame, new CAITestGrunt, eState, position);
    g->m_fHealth = 100.0f;
    return g;
  }
  // One frame of the model and the machine.
  static void step(CAITestGrunt* g, float dt = 1.0f / 30.0f) { stepTestGrunt(g, dt); }
  static EState state(CAITestGrunt* g) { return g->m_poSM->m_eCurrentState; }

  SAICharacterPage m_oSavedPage;
};
