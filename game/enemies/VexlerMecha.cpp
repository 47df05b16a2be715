#include "game/enemies/VexlerMecha.h"

#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/hero/Harvik.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/ProjectileTweaks.h"

namespace {

const float kLaserLife = 9999.0f;
const char kLaserCore[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaser";
const char kLaserCap[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaserCap";

// The laser's records ("VexlerMechaLaser"), at their defaults until the page registers them.
struct SLaserTweaks {
  SProjectileLightTweaks oLight = {255, 0, 255, 0.0f, 20.0f, 20.0f, 1.0f, {}};
  SProjectileTweaks oProjectile;
  SProjectileBeamTweaks oBeam;
  SLaserTweaks() {
    vDefaultProjectileTweaks(oProjectile);
    vDefaultBeamTweaks(oBeam);
  }
};

SLaserTweaks& laserTweaks() {
  static SLaserTweaks tweaks;
  return tweaks;
}

CVector unitOrZero(const CVector& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : CVector(0.0f, 0.0f, 0.0f);
}

}  // namespace

int CVexlerMechaBase::fileVersion = 1;
int CVexlerMecha::fileVersion = 1;

CEntityClassType& CVexlerMechaBase::registryEntry() {
  static CEntityClassType type("CVexlerMechaBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CVexlerMechaBase), nullptr);
  return type;
}

CEntityClassType& CVexlerMecha::registryEntry() {
  static CEntityClassType type("CVexlerMecha", &CreateFunc, &fileVersion, 1, &CVexlerMechaBase::registryEntry(),
                               sizeof(CVexlerMecha), nullptr);
  return type;
}

float CVexlerMecha::sGvar_fDamageMtrlSwapTime = 0.1f;
float CVexlerMecha::sGvar_fDamageMtrlFlashTime = 1.0f;
float CVexlerMecha::sGVar_fLaser_Damage = 100.0f;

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
  vBeamKill();
  vMiniGameKillBeam();
  m_vfxMiniGame.kill();
}

// ---- Least form of the laser --------------------------------------------------------------------

void CVexlerMecha::vSetLaserStartTarget(CActor* poActor) {
  if (poActor != nullptr) m_vecLaserAimPoint = poActor->getWorldPosition();
}

CVector CVexlerMecha::vecTagPosition(const char* szTag) const {
  CVector position;
  if (m_modelInstance.bTag_GetWorldPos(szTag, position)) return position;
  return getWorldPosition();
}

CBeamVexlerMecha* CVexlerMecha::poBeamVexlerMechaCreate(const CVector& vecStart, const CVector& vecDirection) {
  CBeamVexlerMecha* beam = dynamic_cast<CBeamVexlerMecha*>(CProjectile_Base::CreateProjectile("CBeamVexlerMecha"));
  if (beam == nullptr) return nullptr;
  SLaserTweaks& tweaks = laserTweaks();
  beam->SetBeamMtrl(0, kLaserCore);
  beam->SetBeamMtrlEndCap(0, kLaserCap);
  if (!beam->setupProjectile()) return nullptr;
  beam->setPos(&vecStart, nullptr);
  beam->setLightTweaks(&tweaks.oLight);
  beam->setProjectileTweaks(&tweaks.oProjectile);
  beam->setProjectileBeamTweaks(&tweaks.oBeam);
  beam->setCreator(this);
  const CVector direction = unitOrZero(vecDirection);
  beam->init(this, this, direction * kLaserLife, kLaserLife, sGVar_fLaser_Damage, 1, false, false);
  beam->SetStartEndPoints(vecStart, vecStart + direction * tweaks.oBeam.fMaxLength);
  return beam;
}

void CVexlerMecha::vBeamCreate() {
  if (m_hLaserBeam.ptr() != nullptr) return;
  m_vfxMiniGame.kill();
  const CVector start = vecTagPosition("laser");
  CBeamVexlerMecha* beam = poBeamVexlerMechaCreate(start, m_vecLaserAimPoint - start);
  if (beam == nullptr) return;
  m_hLaserBeam = CEntityHandle<CActor>(beam);
  if (m_eMiniGame != c_eMiniGame_None) vMiniGameTakeOverBeamEffects(beam);
  if (gGameBase) gGameBase->enableActor(beam, true);
  beam->setActorFlags(beam->getActorFlags() & ~CActorBase::kFlagListedForRendering);
}

void CVexlerMecha::vBeamKill() {
  if (CBeamVexlerMecha* beam = poGetLaserBeam()) beam->die();
  m_hLaserBeam = CEntityHandle<CActor>();
}

CBeamVexlerMecha* CVexlerMecha::poGetLaserBeam() const { return dynamic_cast<CBeamVexlerMecha*>(m_hLaserBeam.ptr()); }
