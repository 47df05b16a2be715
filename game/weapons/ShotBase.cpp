#include "game/weapons/ShotBase.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "script/OstrelVirtualMachine.h"

int CShotBase::fileVersion = 1;

namespace {

const uint32_t kShotActorFlags =
    CActorBase::kFlagListedForRendering | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess |
    CActorBase::kFlagDynamic;

}  // namespace

SShotInfo::SShotInfo()
    : poWeapon(nullptr),
      poShooter(nullptr),
      hTarget(gHeroList[0]),
      vecTargetOffset(0.0f, 3.0f, 0.0f),
      xfMuzzle(kXFormIdentity),
      vecDirection(0.0f, 0.0f, 0.0f),
      nShotType(0),
      eDamageType(eDamageBullet),
      nMaxReflections(0),
      fDamage(20.0f),
      fSpeed(2.0f),
      fAcceleration(0.0f),
      fTimeTillAccel(0.0f),
      fLifeTime(10.0f),
      fTurnSpeedInitial(100.0f),
      fTurnSpeedMid(20.0f),
      fTurnSpeedFinal(0.0f),
      fTurnTimeInitial(3.0f),
      fTurnTimeMid(5.0f),
      fTurnTimeFinal(7.0f),
      fTurnWaitTime(0.5f),
      fLaunchSpread(5.0f),
      fMaxSpeed(500.0f),
      fPushTime(0.0f),
      fPushVelocity(0.0f),
      bCollide(true) {}

CEntityClassType& CShotBase::registryEntry() {
  static CEntityClassType type("CShotBase", &CShotBase::CreateFunc, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CShotBase), nullptr);
  return type;
}

void CShotBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CShotBase", "CActor", sizeof(CShotBase));
}

CShotBase::CShotBase() { vInit(); }

void CShotBase::vInit() {
  m_poWeapon = nullptr;
  m_poShooter = nullptr;
  m_hTarget = CEntityHandle<CActor>(gHeroList[0]);
  m_vecTargetOffset = CVector(0.0f, 3.0f, 0.0f);
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecLaunchPos = getWorldPosition();
  m_fDamage = 0.0f;
  m_fLifeRemaining = 10.0f;
  m_fLifeTime = 10.0f;
  m_fSpeed = 200.0f;
  m_fMaxSpeed = 500.0f;
  m_nMaxReflections = 0;
  m_nShotType = 0;
  m_bCollide = true;
  m_eDamageType = eDamageBullet;
}

void CShotBase::vInit(SShotInfo info) {
  vInit();
  m_poWeapon = info.poWeapon;
  m_poShooter = info.poShooter;
  m_hTarget = info.hTarget;
  m_vecTargetOffset = info.vecTargetOffset;
  m_fDamage = info.fDamage;
  m_fSpeed = info.fSpeed;
  m_fMaxSpeed = info.fMaxSpeed;
  m_fLifeTime = info.fLifeTime;
  m_fLifeRemaining = info.fLifeTime;
  m_nMaxReflections = info.nMaxReflections;
  m_nShotType = info.nShotType;
  m_bCollide = info.bCollide;
  m_eDamageType = info.eDamageType;
  CVector direction = info.vecDirection;
  direction.normalize();
  m_vecVelocity = direction * m_fSpeed;
}

void CShotBase::process(float dt) {
  setWorldPosition(getWorldPosition() + m_vecVelocity * dt);
  m_fLifeRemaining -= dt;
  if (m_fLifeRemaining <= 0.0f) vDie();
}

void CShotBase::vDie() {
  if (!gGameBase) return;
  if (getActorFlags() & kFlagDynamic)
    gGameBase->addActorToTransientRecycler(this);
  else
    gGameBase->enableActor(this, false);
}

CShotBase* CShotBase::takeOrCreate(String& error, CStrList& warnings, const char* className) {
  if (!gGameBase || !gActorClassRegistry) {
    error = "CShotBase::poCreate: no game";
    return nullptr;
  }
  CShotBase* shot = dynamic_cast<CShotBase*>(gGameBase->getActorFromTransientRecycler(className));
  if (shot) return shot;
  CEntity* entity = gActorClassRegistry->createByClassName(className, error);
  shot = dynamic_cast<CShotBase*>(entity);
  if (!shot) {
    if (entity) {
      error.printf("%s is not a shot class", className);
      delete entity;
    }
    REDTEXT("General", "CShotBase::poCreate: %s\n", static_cast<const char*>(error));
    return nullptr;
  }
  shot->setActorFlags(shot->getActorFlags() | kShotActorFlags);
  gGameBase->addActorToList(shot);
  if (!shot->setupGracefully(error, warnings)) {
    shot->deleteThis();
    return nullptr;
  }
  shot->setActorFlags(shot->getActorFlags() | kShotActorFlags);
  return shot;
}

CShotBase* CShotBase::poCreate(String& error, CStrList& warnings, const char* className, const SShotInfo& info) {
  CShotBase* shot = takeOrCreate(error, warnings, className);
  if (!shot) return nullptr;
  CMatrix rotation;
  info.xfMuzzle.extractDirMatrix_L2P(rotation);
  const CVector position = info.xfMuzzle.extractTrans();
  shot->setPos(&position, &rotation);
  gGameBase->enableActor(shot, true);
  shot->vInit(info);
  return shot;
}

bool CShotBase::bCreateTempAndCache(String& error, CStrList& warnings, const char* className) {
  if (gGameBase) {
    if (CActor* cached = gGameBase->getActorFromTransientRecycler(className)) {
      gGameBase->addActorToTransientRecycler(cached);
      return true;
    }
  }
  CShotBase* shot = takeOrCreate(error, warnings, className);
  if (!shot) return false;
  gGameBase->enableActor(shot, false);
  gGameBase->addActorToTransientRecycler(shot);
  return true;
}
