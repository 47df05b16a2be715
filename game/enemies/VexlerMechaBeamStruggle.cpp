// The robot's side of the beam struggle: the level script starts one for an arm or the head,
// the robot turns its laser on the hero's raised shield while a second beam runs from the
// shield back to the part, and the hero's struggle state pushes until he wins or loses.
// Either way the robot ends it and tells the script through the part's end event.
#include "game/enemies/VexlerMecha.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/hero/Harvik.h"
#include "game/weapons/BeamKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const char kMiniGameChannel[] = "AI";
const float kMiniGameBeamLife = 9999.0f;

float fClamp01(float f) { return std::min(std::max(f, 0.0f), 1.0f); }

// The hero and his shield while he carries it; null otherwise.
CShield* poCarriedHeroShield(CHarvik*& hero) {
  hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  CShield* shield = hero ? hero->poGetShield() : nullptr;
  return shield && shield->eGetState() == c_eShieldState_Carried ? shield : nullptr;
}

// A beam that does no harm: no damage and no bends.
void vDisarmBeam(CBeamBase* beam) {
  beam->m_fDamage = 0.0f;
  beam->m_nReflectionsLeft = 0;
}

}  // namespace

float CVexlerMecha::sGVar_fMiniGame_ShieldOffset = 0.5f;
const char* const CVexlerMecha::c_aszMiniGameTags[3] = {"l_shoulder_laser", "r_shoulder_laser", "laser"};

void CVexlerMecha::vMiniGameReset() {
  m_eMiniGame = c_eMiniGame_None;
  m_fMiniGameStartSpeed = 0.0f;
  m_hMiniGameKnockbackWaypoint = CEntityHandle<CActor>();
  m_oMiniGameNormal = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  m_oMiniGameSurge = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

bool CVexlerMecha::bMiniGameShieldPoint(CVector& out) {
  CHarvik* hero = nullptr;
  CShield* shield = poCarriedHeroShield(hero);
  if (shield == nullptr) return false;
  out = shield->getWorldPosition() + hero->vecGetForward() * sGVar_fMiniGame_ShieldOffset;
  return true;
}

CBeamVexlerMecha* CVexlerMecha::poGetMiniGameBeam() const {
  return dynamic_cast<CBeamVexlerMecha*>(m_hMiniGameBeam.ptr());
}

void CVexlerMecha::vMiniGameKillBeam() {
  if (CBeamVexlerMecha* beam = poGetMiniGameBeam()) beam->die();
  m_hMiniGameBeam = CEntityHandle<CActor>();
}

void CVexlerMecha::vMiniGameTakeOverBeamEffects(CBeamVexlerMecha* poBeam) {
  m_vfxMiniGame.setEffectName(poBeam->m_vfxStart.getName());
  poBeam->m_vfxStart.setEffectName(nullptr);
  poBeam->m_vfxEnd.setEffectName(nullptr);
}

// ---- Starting -----------------------------------------------------------------------------------

void CVexlerMecha::vMiniGameSetup(EMiniGame eMiniGame) {
  CHarvik* hero = nullptr;
  CShield* shield = poCarriedHeroShield(hero);
  if (shield == nullptr) return;
  vSetLeftArmVulnerable(false);
  vSetRightArmVulnerable(false);
  vSetHeadVulnerable(false);
  vMiniGameReset();
  m_eMiniGame = eMiniGame;
  vLaserForceEnable();

  vBeamCreate();
  if (CBeamVexlerMecha* laser = poGetLaserBeam()) vDisarmBeam(laser);
  vSetLaserStartTarget(shield);
  vSetLaserChaseTarget(shield);

  // A struggle started over keeps no beam of the old one.
  vMiniGameKillBeam();
  const CVector start = vecTagPosition("laser");
  if (CBeamVexlerMecha* beam = poBeamVexlerMechaCreate(start, m_vecLaserAimPoint - start)) {
    m_hMiniGameBeam = CEntityHandle<CActor>(beam);
    vSetMiniGameBeamStartEndPoints(true);
    if (gGameBase) gGameBase->enableActor(beam, true);
    beam->setActorFlags(beam->getActorFlags() & ~CActorBase::kFlagListedForRendering);
    vDisarmBeam(beam);
    beam->m_bMiniGame = true;
  }
  hero->bProcessEvent(E_VEXLERGAME, this);
}

void CVexlerMecha::vMiniGameBegin(float fStartSpeed, float fStartPercentA, float fSpeedMinA, float fSpeedMaxA,
                                  float fSpeedIncrementA, float fAccelerationA, float fStartPercentB,
                                  float fSpeedMinB, float fSpeedMaxB, float fSpeedIncrementB, float fAccelerationB,
                                  float fDurationB, CActor* poKnockbackWaypoint) {
  // The raw bounds, before their own limits: a start speed is kept inside what the script
  // gave even where that range does not hold 0.
  m_fMiniGameStartSpeed = std::min(std::max(fStartSpeed, fSpeedMinA), fSpeedMaxA);
  m_hMiniGameKnockbackWaypoint = CEntityHandle<CActor>(poKnockbackWaypoint);
  m_oMiniGameNormal = {fClamp01(fStartPercentA),       std::min(fSpeedMinA, 0.0f), std::max(fSpeedMaxA, 0.0f),
                       std::max(fSpeedIncrementA, 0.0f), std::fabs(fAccelerationA), 0.0f};
  m_oMiniGameSurge = {fClamp01(fStartPercentB),       std::min(fSpeedMinB, 0.0f), std::max(fSpeedMaxB, 0.0f),
                      std::max(fSpeedIncrementB, 0.0f), std::fabs(fAccelerationB), std::fabs(fDurationB)};
}

// ---- During the struggle ------------------------------------------------------------------------

void CVexlerMecha::vSetMiniGameBeamStartEndPoints(bool) {
  CBeamVexlerMecha* beam = poGetMiniGameBeam();
  CVector start;
  if (beam == nullptr || !bMiniGameShieldPoint(start)) return;
  const bool bKnown = m_eMiniGame >= c_eMiniGame_LeftArm && m_eMiniGame <= c_eMiniGame_Head;
  const CVector end = bKnown ? vecTagPosition(c_aszMiniGameTags[m_eMiniGame]) : beam->getEnd();
  beam->SetStartEndPoints(start, end);
}

void CVexlerMecha::vMiniGameProcessBeams() {
  CBeamVexlerMecha* laser = poGetLaserBeam();
  CBeamVexlerMecha* beam = poGetMiniGameBeam();
  if (laser != nullptr) {
    if (beam != nullptr) {
      if (!m_vfxMiniGame.bIsActive()) m_vfxMiniGame.start();
      CEulerAngles angles = delta2Orient(beam->getEnd() - beam->getStart());
      angles.pitch += kPi / 2.0f;
      m_vfxMiniGame.setPosOrient(beam->getStart(), angles);
    }
    laser->m_fLife = kMiniGameBeamLife;
  }
  if (beam != nullptr) {
    vSetMiniGameBeamStartEndPoints(true);
    beam->m_fLife = kMiniGameBeamLife;
  }
}

// ---- The end ------------------------------------------------------------------------------------

void CVexlerMecha::vMiniGameDone(bool bSuccess) {
  vLaserReset();
  vSetLaserChaseTarget(nullptr);
  vBeamKill();
  vMiniGameKillBeam();
  m_vfxMiniGame.kill();
  vSetLeftArmVulnerable(false);
  vSetRightArmVulnerable(false);
  vSetHeadVulnerable(false);

  CEventCommand* const events[] = {&m_oEventCommand_MiniGameEndLeft, &m_oEventCommand_MiniGameEndRight,
                                   &m_oEventCommand_MiniGameEndHead};
  if (m_eMiniGame >= c_eMiniGame_LeftArm && m_eMiniGame <= c_eMiniGame_Head) {
    const CEventCommand& event = *events[m_eMiniGame];
    if (!event.bindsNoFunction()) {
      uint32_t block = bSuccess ? 1u : 0u;
      event.call(&block, sizeof block, nullptr);
    }
  } else {
    REDTEXT(kMiniGameChannel, "CVexlerMecha::vMiniGameDone: m_eMiniGame invalid\n");
  }
  m_eMiniGame = c_eMiniGame_None;
}
