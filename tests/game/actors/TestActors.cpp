/*
 * Registers the test actor class beneath its ancestors, and lets a test make its set-up fail or
 * see which notices reached it. Set-up and notices otherwise go on to CActorBase directly, past
 * CActor.
 */
#include "tests/game/actors/TestActors.h"

#include "entity/EntityClassTypeRegistry.h"

int CTestActor::fileVersion = 1;

CEntityClassType& CTestActor::registryEntry() {
  static CEntityClassType type("CTestActor", create, &fileVersion, 1, &CActorBase::registryEntry(), sizeof(CTestActor),
                               nullptr);
  return type;
}

void registerActorAncestors() {
  // Ancestors go first, and properties are initialised only when registerClass returns true.
  CEntity::registryEntry().registerClass(gActorClassRegistry);
  if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
    CActorBase::initProperties(CActorBase::registryEntry());
  if (CActor::registryEntry().registerClass(gActorClassRegistry)) CActor::initProperties(CActor::registryEntry());
}

void CTestActor::initClass() {
  registerActorAncestors();
  registryEntry().registerClass(gActorClassRegistry);
}

bool CTestActor::setup(String& error, CStrList& warnings) {
  if (m_szSetupFailure) {
    error.printf("%s", m_szSetupFailure);
    return false;
  }
  return CActorBase::setup(error, warnings);
}

void CTestActor::restingOnActorNotify(SRestingOnActorNotify& notify) {
  m_vecNoticeKinds.push_back(notify.m_nKind);
  CActorBase::restingOnActorNotify(notify);
}
