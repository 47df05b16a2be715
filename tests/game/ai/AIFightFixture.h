// The first fight from the AI's side: the pickup world with its hero (who owns the enemy
// queue), the character classes registered top-down, and grunts on the standard machine
// with the small figure as their model. The hero counts as the hero of the game; the
// AI pages and the queue's page are given back after each test.
#pragma once

#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/SMTables.h"
#include "tests/game/ai/AITestGrunt.h"
#include "tests/game/ai/AIWarnings.h"
#include "tests/game/props/PickupFixture.h"

#include <vector>

// The figure's animations under the enumeration values the fight's states ask for.
inline const CGameModelInstance::SAnimationLookup kAIFightLookup[] = {
    {16, "walk"}, {29, "hold"}, {55, "hold"}, {61, "walk"}, {67, "hold"},
    {77, "walk"}, {87, "walk"}, {88, "hold"}, {90, "throw"},
};

// A grunt of the standard machine that reaches 10 feet for the queue and notes the events
// sent through its own door.
class CAIFightGrunt : public CAICharacter {
 public:
  static CEntity* create() { return new CAIFightGrunt; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CAIFightGrunt", &CAIFightGrunt::create, &fileVersion, 1,
                                 &CAICharacter::registryEntry(), sizeof(CAIFightGrunt), nullptr);
    return type;
  }
  static inline int fileVersion = 1;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  CAIFightGrunt() {
    m_poSM = new SM_Character;
    m_paoAnimationLookup = kAIFightLookup;
    m_nAnimationLookupCount = static_cast<int>(sizeof(kAIFightLookup) / sizeof(kAIFightLookup[0]));
  }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &m_oTweaks; }
  float fGetTweak_EnemyQueue_DistanceQueueMeleeMax() const override { return m_fQueueReach; }
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override {
    m_vecEvents.push_back(eEvent);
    return CAICharacter::bProcessEvent(eEvent, poActor);
  }
  SAICharacterTweaks m_oTweaks;
  float m_fQueueReach = 10.0f;
  std::vector<EEvent> m_vecEvents;
};

class CAIFightFixture : public CPickupFixture {
 protected:
  void SetUp() override {
    CPickupFixture::SetUp();
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    CBCCharacter::initClass(gActorClassRegistry);
    CAICharacter::initClass(gActorClassRegistry);
    CAIFightGrunt::registryEntry().registerClass(gActorClassRegistry);
    m_oSavedPage = CAICharacter::sGVar_oPage;
    m_oSavedQueuePage = CEnemyQueue::sGVar_oPage;
    gHeroCount = 1;
    DynamicString error;
    CStrList warnings;
    m_poHero->m_poEnemyQueue->setup(error, warnings);
    placeHero(CVector(0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    gHeroCount = 0;
    CAICharacter::sGVar_oPage = m_oSavedPage;
    CEnemyQueue::sGVar_oPage = m_oSavedQueuePage;
    gGVars->removeByOwner(&CAICharacter::sGVar_oPage, sizeof(CAICharacter::sGVar_oPage));
    gGVars->removeByOwner(&CEnemyQueue::sGVar_oPage, sizeof(CEnemyQueue::sGVar_oPage));
    OSHostSetOption("warnings", "0");
    CPickupFixture::TearDown();
  }
  CEnemyQueue& queue() { return *m_poHero->m_poEnemyQueue; }
  // A listed, enabled grunt with its model and a running machine in the state given,
  // with 100 health of 100.
  CAIFightGrunt* grunt(EState eState = S_AI_IDLE, CVector position = CVector(0, 0, 5)) {
    CAIFightGrunt* g = placeTestGrunt(*m_poGame, new CAIFightGrunt, eState, position);
    g->setCreateStatus(CActorBase::kStateEnabled);
    g->m_fHealthMax = g->m_fHealth = 100.0f;
    return g;
  }
  // One frame of the model and the machine.
  static void step(CAIFightGrunt* g, float dt = 1.0f / 30.0f) { stepTestGrunt(g, dt); }
  static EState state(CAICharacter* g) { return g->m_poSM->m_eCurrentState; }
  // A hit of the kind and strength from the attacker (none: nobody).
  static SDamageInfo hit(EDamageType eType, float fStrength, CActor* poAttacker = nullptr, CActor* poWeapon = nullptr) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eType;
    damage.strength = damage.continuousStrength = fStrength;
    damage.setWhoFired(poAttacker);
    damage.setWeapon(poWeapon);
    return damage;
  }
  // A fresh awareness of the grunt (owned by it), optionally tracking the hero by touch.
  static CAwareness* awareness(CAIFightGrunt* g, CActor* poTracked) {
    delete g->m_poAwareness;
    g->m_poAwareness = new CAwareness;
    g->m_poAwareness->init(g, c_eAwarenessTweakPage_AI, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(g->m_poAwareness->setup(error, warnings)) << static_cast<const char*>(error);
    if (poTracked) {
      EXPECT_TRUE(g->m_poAwareness->bForceTrack(poTracked, CAwareness::eSense_Touch));
    }
    return g->m_poAwareness;
  }
  // The live pickups of the kind.
  int pickupsOf(EPickup eKind) const {
    int count = 0;
    for (CPickup* p : livePickups()) count += p->getPickupKind() == eKind ? 1 : 0;
    return count;
  }

  SAICharacterPage m_oSavedPage;
  CEnemyQueue::SPage m_oSavedQueuePage;
};
