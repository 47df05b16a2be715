#include "game/enemies/VexlerMecha.h"

#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/hero/Harvik.h"
#include "game/weapons/BeamKinds.h"
#include "script/OstrelVirtualMachine.h"

namespace {

const float kMechaForever = 9999.0f;
const char kMechaLaserCore[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaser";
const char kMechaLaserCap[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaserCap";
const char* const kMechaMiniGameTags[3] = {"l_shoulder_laser", "r_shoulder_laser", "laser"};
const int kMechaRecordsLaser = 0;

CVector vecMechaUnit(const CVector& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : CVector(0.0f, 0.0f, 0.0f);
}

CBeamBase* poMechaBeamOf(const CEntityHandle<CActor>& handle) { return dynamic_cast<CBeamBase*>(handle.ptr()); }

}  // namespace

int CVexlerMechaBase::fileVersion = 1;
int CVexlerMecha::fileVersion = 1;
const char* const CVexlerMecha::kLaserTag = "laser";
SVexlerMechaTweaks CVexlerMecha::sGVar_oTweaks;
SProjectileLightTweaks CVexlerMecha::sGVar_aoLight[3];
SProjectileTweaks CVexlerMecha::sGVar_aoProjectile[3];
SProjectileBeamTweaks CVexlerMecha::sGVar_aoBeam[3];
float CVexlerMecha::sGvar_fDamageMtrlSwapTime = 0.1f;
float CVexlerMecha::sGvar_fDamageMtrlFlashTime = 1.0f;

CEntityClassType& CVexlerMechaBase::registryEntry() {
  static CEntityClassType type("CVexlerMechaBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CVexlerMechaBase), nullptr);
  return type;
}

void CVexlerMechaBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CVexlerMechaBase", "CActor", -1);
}

CEntityClassType& CVexlerMecha::registryEntry() {
  static CEntityClassType type("CVexlerMecha", &CreateFunc, &fileVersion, 1, &CVexlerMechaBase::registryEntry(),
                               sizeof(CVexlerMecha), nullptr);
  return type;
}

void CVexlerMecha::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CVexlerMecha", "CVexlerMechaBase", -1);
  for (int i = 0; i < 3; ++i) {
    sGVar_aoLight[i] = {255, 0, 255, 0.0f, 20.0f, 20.0f, 1.0f, {}};
    vDefaultProjectileTweaks(sGVar_aoProjectile[i]);
    vDefaultBeamTweaks(sGVar_aoBeam[i]);
  }
  initClass_IMPL_MiniGame();
}

void CVexlerMecha::vSetUpTweakValues_DamageMtrl() {
  if (!gGVars) return;
  gGVars->insertPersistentFloat("Enemy_VexlerMecha", "Mtrl Swap Time", &sGvar_fDamageMtrlSwapTime, 0.0f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("Enemy_VexlerMecha", "Mtrl Flash Time", &sGvar_fDamageMtrlFlashTime, 0.0f, 5.0f, 0.1f,
                                eUnitDimensionNone);
}

CVexlerMecha::CVexlerMecha()
    : m_oEventCommand_MiniGameEndLeft("void VexlerMecha_onMiniGameEndLeft(bool bSuccess)", 4),
      m_oEventCommand_MiniGameEndRight("void VexlerMecha_onMiniGameEndRight(bool bSuccess)", 4),
      m_oEventCommand_MiniGameEndHead("void VexlerMecha_onMiniGameEndHead(bool bSuccess)", 4) {}

CVexlerMecha::~CVexlerMecha() {
  vBeamKill(m_hBeam_Laser);
  vBeamKill(m_hBeam_MiniGame);
}

// ---- Least form of the laser ----------------------------------------------------------------------

CVector CVexlerMecha::vecTagPos(const char* szTag) const {
  CVector at = getWorldPosition();
  m_oModelInstance.bTag_GetWorldPos(szTag, at);
  return at;
}

CVector CVexlerMecha::vecLaserEnd(const CVector& vecStart) const {
  return vecStart + vecMechaUnit(m_vecLaserAim - vecStart) * sGVar_aoBeam[kMechaRecordsLaser].fMaxLength;
}

CBeamBase* CVexlerMecha::poGetLaserBeam() const { return poMechaBeamOf(m_hBeam_Laser); }

void CVexlerMecha::vBeamKill(CEntityHandle<CActor>& hBeam) {
  if (CBeamBase* beam = poMechaBeamOf(hBeam)) beam->die();
  hBeam = CEntityHandle<CActor>();
}

void CVexlerMecha::vSetLaserStartTarget(CActor* poActor) {
  if (poActor) m_vecLaserAim = poActor->getWorldPosition();
}

void CVexlerMecha::vSetLaserChaseTarget(CActor* poActor) { m_hActor_LaserChase = CEntityHandle<CActor>(poActor); }

CBeamBase* CVexlerMecha::poBeamCreate() {
  if (CBeamBase* existing = poGetLaserBeam()) return existing;
  CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile("CBeamVexlerMecha"));
  if (!beam) return nullptr;
  m_hBeam_Laser = CEntityHandle<CActor>(beam);
  m_oVFX_MiniGame.kill();
  const CVector start = vecTagPos(kLaserTag);
  const CVector end = vecLaserEnd(start);
  beam->SetBeamMtrl(0, kMechaLaserCore);
  beam->SetBeamMtrlEndCap(0, kMechaLaserCap);
  beam->setupProjectile();
  beam->setPos(&start, nullptr);
  beam->setLightTweaks(&sGVar_aoLight[kMechaRecordsLaser]);
  beam->setProjectileTweaks(&sGVar_aoProjectile[kMechaRecordsLaser]);
  beam->setProjectileBeamTweaks(&sGVar_aoBeam[kMechaRecordsLaser]);
  beam->setCreator(this);
  beam->init(this, this, vecMechaUnit(end - start) * kMechaForever, kMechaForever, sGVar_oTweaks.fLaser_Damage, 1,
             false, false);
  if (m_eMiniGame != eMiniGame_None) {
    m_oVFX_MiniGame.setEffectName(beam->m_vfxStart.getName());
    beam->m_vfxStart.setEffectName(nullptr);
    beam->m_vfxEnd.setEffectName(nullptr);
  }
  beam->SetStartEndPoints(start, end);
  if (gGameBase) gGameBase->enableActor(beam, true);
  beam->setActorFlags(beam->getActorFlags() & ~CActorBase::kFlagListedForRendering);
  return beam;
}

bool CVexlerMecha::bMiniGameShieldPoint(CVector& out) const {
  if (m_eMiniGame == eMiniGame_None) return false;
  const CHarvik* hero = dynamic_cast<const CHarvik*>(gHeroList[0]);
  const CShield* shield = hero ? hero->poGetShield() : nullptr;
  if (!shield) return false;
  out = shield->getWorldPosition() + hero->vecGetForward() * sGVar_oTweaks.fMiniGame_ShieldOffset;
  return true;
}

bool CVexlerMecha::bMiniGameTagPos(CVector& out) const {
  if (m_eMiniGame < eMiniGame_LeftArm || m_eMiniGame > eMiniGame_Head) return false;
  out = vecTagPos(kMechaMiniGameTags[m_eMiniGame]);
  return true;
}
