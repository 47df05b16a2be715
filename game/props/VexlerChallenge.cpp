#include "game/props/VexlerChallenge.h"

#include "entity/EntityClassType.h"

int CVexlerChallenge::fileVersion = 1;

CVexlerChallenge* gActiveChallenge = nullptr;
CVexlerChallenge* gPendingChallenge = nullptr;

CEntityClassType& CVexlerChallenge::registryEntry() {
  static CEntityClassType type("CVexlerChallenge", &CVexlerChallenge::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CVexlerChallenge), nullptr);
  return type;
}

void CVexlerChallenge::initProperties(CEntityClassType&) {}

void CVexlerChallenge::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
}

CVexlerChallenge::CVexlerChallenge()
    : m_nID(0),
      m_nTokensRequired(5),
      tokenSpawnTypes(0),
      combatModifers(0),
      autoCollect(false),
      m_nExpQuantity(10),
      m_fExpHeadingSpread(5.0f),
      m_fExpHeadingOffset(0.0f),
      m_fExpPitch(-1.5707964f),
      m_fExpSpeed(20.0f),
      m_fExpOffsetDistance(2.0f),
      m_bSucceeded(false),
      m_bShieldWasEnabled(true),
      m_bCompleted(false),
      m_bFadePending(false),
      m_bFailed(false),
      m_bOver(false),
      m_bChallengeOpen(false),
      m_fHeroHealthAtStart(100.0f),
      m_nTokensCollected(0) {
  objectiveDescription[0] = '\0';
  gActiveChallenge = nullptr;
  gPendingChallenge = nullptr;
}

CVexlerChallenge::~CVexlerChallenge() {
  if (gActiveChallenge == this) gActiveChallenge = nullptr;
  if (gPendingChallenge == this) gPendingChallenge = nullptr;
}

bool CVexlerChallenge::setup(String& error, CStrList& warnings) { return CMultiStateSwitch::setup(error, warnings); }
bool CVexlerChallenge::getHurt(SDamageInfo&) { return false; }
int CVexlerChallenge::getSaveStateSize() { return kSaveStateBytes; }
void CVexlerChallenge::saveState(COutStream&) {}
bool CVexlerChallenge::loadState(CInStream&, String&) { return true; }
void CVexlerChallenge::setupStateState2() { CMultiStateSwitch::setupStateState2(); }
void CVexlerChallenge::processStateState1(float dt) { CMultiStateSwitch::processStateState1(dt); }
void CVexlerChallenge::processStateState2(float dt) { CMultiStateSwitch::processStateState2(dt); }
void CVexlerChallenge::exitStateState2() { CMultiStateSwitch::exitStateState2(); }
float CVexlerChallenge::fGetRemainingTime() { return m_fResetTime - m_fTimer; }
void CVexlerChallenge::vStartChallenge() {}
void CVexlerChallenge::vAbortChallenge() {}
bool CVexlerChallenge::bChallengeActive() { return gActiveChallenge != nullptr; }
void CVexlerChallenge::vPostEvent(ETTokenSpawnTypes, CActor*) {}
void CVexlerChallenge::vPostEvent(ETCombatModifier) {}
void CVexlerChallenge::vTokenCollected() {}
void CVexlerChallenge::vKillActiveChallenge() { gActiveChallenge = nullptr; }
uint32_t CVexlerChallenge::tokenTypeToTokenTypeFlag(ETTokenSpawnTypes) { return 0; }
uint32_t CVexlerChallenge::modifierTypeToModifierTypeFlag(ETCombatModifier) { return 0; }
bool CVexlerChallenge::bIsCompleted() const { return false; }
void CVexlerChallenge::challengeOver(bool) {}
void CVexlerChallenge::vPostFailure() {}
