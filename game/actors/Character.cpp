#include "game/actors/Character.h"

#include "anim/ClothSim.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/LipSync.h"
#include "game/ai/AiControllerBase.h"
#include "physics/SoftBody.h"
#include "game/flow/GameView.h"
#include "script/OstrelVirtualMachine.h"

int CCharacter::fileVersion = 32;

CEntityClassType& CCharacter::registryEntry() {
  static CEntityClassType type("CCharacter", nullptr, &fileVersion, 32, &CCharacterBase::registryEntry(),
                               sizeof(CCharacter), nullptr);
  return type;
}

void CCharacter::initProperties(CEntityClassType& type) {}

void CCharacter::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CCharacter", "CCharacterBase", sizeof(CCharacter));
  initClass_IMPL();
}

void CCharacter::initClass_IMPL() {}

void SScriptWalkInfo::initClass() {}

CCharacter::CCharacter()
    : deathEvent("void <actor>_onDeath(@CCharacter character)", 4),
      aiInitEvent("void <actor>_onAIInit(@CCharacter character)", 4),
      m_walkEvent("void <actor>_reachedRallyPoint(@CCharacter character, String destName)", 8),
      m_evReachedRallyPoint("void <actor>_reachedRallyPoint(@CCharacter character, @CPathPoint point)", 8),
      m_evCompletedAttack("void <actor>_completedAttack(@CCharacter character)", 4) {
  m_variantName = "standard";
  for (int& range : m_anAniRange) range = -1;
  init();
  m_vecExtraVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecShove = CVector(0.0f, 0.0f, 0.0f);
  m_ePhysicsMode = ePhysicsMotor;
  m_bBodyLocked = false;
  m_nOverlayChannel = 0;
  m_fOnPlatformTime = 0.0f;
  m_bOnPlatform = false;
  m_fNetPositionTimer = 0.0f;
  m_fNetOrientTimer = 0.0f;
  m_nLocalPlayerIndex = -1;
  m_networkPriority = 50.0f;
  m_vecFloorNormal = CVector(0.0f, 1.0f, 0.0f);
}

CCharacter::~CCharacter() {
  if (gHeroList[0] == this) gHeroList[0] = nullptr;
  if (m_poView) {
    m_poView->reset(nullptr);
    m_poView = nullptr;
  }
  delete m_poClothSim;
  m_poClothSim = nullptr;
  delete m_poSoftBodySim;
  m_poSoftBodySim = nullptr;
  killBodyAndGeom();
  delete m_poLipSync;
  m_poLipSync = nullptr;
  m_poAiController = nullptr;
}

// ---- Small operations ----

float CCharacter::getNetworkPriority(SNetViewerInfo& viewer) { return CEntity::getNetworkPriority(viewer); }
void CCharacter::sendJoinProgressUpdate() {}
void CCharacter::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {}
void CCharacter::onSyncFrameBegin(float time) {}
void CCharacter::onSyncFrameEnd() {}
int CCharacter::getLocalPlayerIndex() const { return m_nLocalPlayerIndex; }
void CCharacter::setLocalPlayerIndex(int index) { m_nLocalPlayerIndex = index; }

// ---- Script walking, commands and control override (least forms) ----

bool CCharacter::writeText(CWriter& writer, String& error) { return CEntity::writeText(writer, error); }
bool CCharacter::readPropertyText(const char* tag, CInStream& value, String& error) {
  return CEntity::readPropertyText(tag, value, error);
}
int CCharacter::getSaveStateSize() { return CActor::getSaveStateSize(); }
void CCharacter::saveState(COutStream& stream) { CActor::saveState(stream); }
bool CCharacter::loadState(CInStream& stream, String& error) { return CActor::loadState(stream, error); }
bool CCharacter::shouldIDieNow() { return false; }
void CCharacter::dieNow() {}
void CCharacter::processControlOverride(float dt) {}
bool CCharacter::shouldStrafe() { return false; }
void CCharacter::processCurrentAction(float dt) {}
void CCharacter::unspawn() {}
void CCharacter::setFollowSplineInfo(const SScriptWalkInfo& info, bool bShouldWalk) {}
void CCharacter::setCommandGoToPoint(const SScriptWalkInfo& info, int posture) {}

// ---- Collision to damage (least form) ----

int CCharacter::convertCollisionToDamage(int count, SCollisionNotify* notifications) { return 0; }

// ---- Sight and turning (least forms) ----

bool CCharacter::getHurt(SDamageInfo& damage) { return CActorBase::getHurt(damage); }
void CCharacter::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {}
int CCharacter::getAimPointList(CVector* points) { return CActorBase::getAimPointList(points); }
CVector CCharacter::getFocusPoint() { return CActorBase::getFocusPoint(); }
void CCharacter::vTurnTowardActor(const CActor* target, float rate, float dt) { CActor::vTurnTowardActor(target, rate, dt); }
void CCharacter::vTurnTowardPos(CVector pos, float rate, float dt) { CActor::vTurnTowardPos(pos, rate, dt); }
void CCharacter::vFaceActor(const CActor* target) {}
CVector CCharacter::getEyeWPos() { return getWTargetPos(); }
int CCharacter::canSeeActor(CActor* actor, float fieldOfView, float minimum) { return 0; }
bool CCharacter::canSeePoint(const CVector& point, float fieldOfView) { return false; }

// ---- Animation syncing (least form) ----

bool CCharacter::okToSyncMe() { return true; }
