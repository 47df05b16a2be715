// The robot's side of the beam struggle: the level script starts one for an arm or the head,
// the robot turns its laser on the hero's raised shield while a second beam runs from the
// shield back to the part, and the hero's struggle state pushes until he wins or loses.
// Either way the robot ends it and tells the script through the part's end event. While it
// runs, the laser's frame keeps both beams and the tug effect on the shield.
#include "game/enemies/VexlerMecha.h"

#include "core/Fatal.h"
#include "framework/GameBase.h"
#include "game/enemies/BossReport.h"
#include "game/hero/Harvik.h"
#include "game/weapons/BeamKinds.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

const char kMiniGameChannel[] = "AI";
const char kMiniGameClass[] = "CVexlerMecha";

float fClamp01(float f) { return std::min(std::max(f, 0.0f), 1.0f); }

// The hero's shield while he carries it; null otherwise.
CShield* poCarriedHeroShield() {
  const CHarvik* hero = dynamic_cast<const CHarvik*>(gHeroList[0]);
  CShield* shield = hero ? hero->poGetShield() : nullptr;
  return shield && shield->eGetState() == c_eShieldState_Carried ? shield : nullptr;
}

// A beam that does no harm: no damage and no bends.
void vDisarmBeam(CBeamBase* beam) {
  beam->m_fDamage = 0.0f;
  beam->m_nReflectionsLeft = 0;
}

// ---- Script methods ----

CVexlerMecha* poScriptMiniGameMecha(const COstrelArguments& a, const char* method) {
  return a.thisEntity<CVexlerMecha>(0, kMiniGameClass, method);
}

void vMiniGameSetupCall(void* block, const char* method, CVexlerMecha::EMiniGame eMiniGame) {
  COstrelArguments a(block);
  if (CVexlerMecha* mecha = poScriptMiniGameMecha(a, method)) mecha->vMiniGameSetup(eMiniGame);
}

void CVexlerMecha_vMiniGameSetupLeftArm_proxy(void* block) {
  vMiniGameSetupCall(block, "vMiniGameSetupLeftArm", CVexlerMecha::eMiniGame_LeftArm);
}

void CVexlerMecha_vMiniGameSetupRightArm_proxy(void* block) {
  vMiniGameSetupCall(block, "vMiniGameSetupRightArm", CVexlerMecha::eMiniGame_RightArm);
}

void CVexlerMecha_vMiniGameSetupHead_proxy(void* block) {
  vMiniGameSetupCall(block, "vMiniGameSetupHead", CVexlerMecha::eMiniGame_Head);
}

void CVexlerMecha_vMiniGameBegin_proxy(void* block) {
  COstrelArguments a(block);
  CVexlerMecha* mecha = poScriptMiniGameMecha(a, "vMiniGameBegin");
  if (!mecha) return;
  float f[12];
  for (int i = 0; i < 12; ++i) f[i] = a.number(4 + 4 * i);
  mecha->vMiniGameBegin(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11],
                        a.entity<CActor>(52));
}

}  // namespace

void CVexlerMecha::initClass_IMPL_MiniGame() {
  static const SOstrelNativeExport natives[] = {
      {"void vMiniGameSetupLeftArm()", &CVexlerMecha_vMiniGameSetupLeftArm_proxy},
      {"void vMiniGameSetupRightArm()", &CVexlerMecha_vMiniGameSetupRightArm_proxy},
      {"void vMiniGameSetupHead()", &CVexlerMecha_vMiniGameSetupHead_proxy},
      {"void vMiniGameBegin(float fStartSpeed = 0.0f, float fStartPercentA = 0.5f, float fSpeedMinA = 0.0f, "
       "float fSpeedMaxA = 0.0f, float fSpeedIncrementA = 0.0f, float fAccelerationA = 0.0f, "
       "float fStartPercentB = 1.0f, float fSpeedMinB = 0.0f, float fSpeedMaxB = 0.0f, "
       "float fSpeedIncrementB = 0.0f, float fAccelerationB = 0.0f, float fDurationB = 0.0f, "
       "@CActor poKnockbackWaypoint = NULL)",
       &CVexlerMecha_vMiniGameBegin_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kMiniGameClass, natives);
}

void CVexlerMecha::vMiniGameReset() {
  m_eMiniGame = eMiniGame_None;
  m_fMiniGameStartSpeed = 0.0f;
  m_hMiniGameKnockbackWaypoint = CEntityHandle<CActor>();
  m_oMiniGameNormal = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  m_oMiniGameSurge = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

CBeamBase* CVexlerMecha::poGetMiniGameBeam() const { return dynamic_cast<CBeamBase*>(m_hBeam_MiniGame.ptr()); }

// ---- Starting -----------------------------------------------------------------------------------

void CVexlerMecha::vMiniGameSetup(EMiniGame eMiniGame) {
  CShield* shield = poCarriedHeroShield();
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  if (!shield || !hero) return;
  m_bVulnerableLeftArm = m_bVulnerableRightArm = m_bVulnerableHead = false;
  vMiniGameReset();
  m_eMiniGame = eMiniGame;
  vReportStruggle(eMiniGame, "begins");
  // Its beam is turned on the hero's shield.
  vNoteAct(eActAttacked);
  vLaserSetMode(eLaser_On);
  if (CBeamBase* laser = poBeamCreate()) vDisarmBeam(laser);
  vSetLaserStartTarget(shield);
  vSetLaserChaseTarget(shield);

  // The struggle beam is made just as the laser beam is: the laser's own creation runs
  // with the laser's slot empty, and the new beam moves to the struggle's slot.
  vBeamKill(m_hBeam_MiniGame);
  const CEntityHandle<CActor> hLaser = m_hBeam_Laser;
  m_hBeam_Laser = CEntityHandle<CActor>();
  CBeamBase* beam = poBeamCreate();
  m_hBeam_MiniGame = m_hBeam_Laser;
  m_hBeam_Laser = hLaser;
  if (beam) {
    vSetMiniGameBeamStartEndPoints(true);
    vDisarmBeam(beam);
    beam->m_bMiniGame = true;
  }
  hero->bProcessEvent(E_VEXLERGAME, this);
}

void CVexlerMecha::vMiniGameBegin(float fStartSpeed, float fStartPercentA, float fSpeedMinA, float fSpeedMaxA,
                                  float fSpeedIncrementA, float fAccelerationA, float fStartPercentB,
                                  float fSpeedMinB, float fSpeedMaxB, float fSpeedIncrementB, float fAccelerationB,
                                  float fDurationB, CActor* poKnockbackWaypoint) {
  // The bounds as the script gave them: a start speed keeps to them even where they do not
  // hold 0.
  m_fMiniGameStartSpeed = std::min(std::max(fStartSpeed, fSpeedMinA), fSpeedMaxA);
  m_hMiniGameKnockbackWaypoint = CEntityHandle<CActor>(poKnockbackWaypoint);
  m_oMiniGameNormal = {fClamp01(fStartPercentA),         std::min(fSpeedMinA, 0.0f), std::max(fSpeedMaxA, 0.0f),
                       std::max(fSpeedIncrementA, 0.0f), std::fabs(fAccelerationA),  0.0f};
  m_oMiniGameSurge = {fClamp01(fStartPercentB),         std::min(fSpeedMinB, 0.0f), std::max(fSpeedMaxB, 0.0f),
                      std::max(fSpeedIncrementB, 0.0f), std::fabs(fAccelerationB),  std::fabs(fDurationB)};
}

// ---- During the struggle ------------------------------------------------------------------------

void CVexlerMecha::vSetMiniGameBeamStartEndPoints(bool) {
  CBeamBase* beam = poGetMiniGameBeam();
  CVector start;
  if (!beam || !bMiniGameShieldPoint(start)) return;
  CVector end = beam->getEnd();
  bMiniGameTagPos(end);
  beam->SetStartEndPoints(start, end);
}

// ---- The end ------------------------------------------------------------------------------------

void CVexlerMecha::vReportStruggle(EMiniGame eMiniGame, const char* szOutcome) const {
  if (eMiniGame < eMiniGame_LeftArm || eMiniGame > eMiniGame_Head) return;
  char text[48];
  snprintf(text, sizeof text, "struggle %s %s", szBossStruggleName(eMiniGame), szOutcome);
  vBossEvent(*this, text);
}

void CVexlerMecha::vMiniGameDone(bool bSuccess) {
  vLaserSetMode(eLaser_Animation);
  vSetLaserChaseTarget(nullptr);
  vBeamKill(m_hBeam_Laser);
  vBeamKill(m_hBeam_MiniGame);
  m_oVFX_MiniGame.kill();
  m_bVulnerableLeftArm = m_bVulnerableRightArm = m_bVulnerableHead = false;

  vReportStruggle(m_eMiniGame, bSuccess ? "won" : "lost");
  const CEventCommand* const events[] = {&m_oEventCommand_MiniGameEndLeft, &m_oEventCommand_MiniGameEndRight,
                                         &m_oEventCommand_MiniGameEndHead};
  if (m_eMiniGame >= eMiniGame_LeftArm && m_eMiniGame <= eMiniGame_Head) {
    const CEventCommand& event = *events[m_eMiniGame];
    if (!event.getData().isEmpty()) {
      uint32_t block = bSuccess ? 1u : 0u;
      event.call(&block, sizeof block, nullptr);
    }
  } else {
    REDTEXT(kMiniGameChannel, "CVexlerMecha::vMiniGameDone: m_eMiniGame invalid\n");
  }
  m_eMiniGame = eMiniGame_None;
}
