#include "game/enemies/BossReport.h"

#include "entity/EntityClassType.h"
#include "game/enemies/Berserker.h"
#include "game/enemies/Drevlin.h"
#include "game/enemies/DrevlinSimple.h"
#include "game/enemies/Kolrath.h"
#include "game/enemies/MorthaneSub.h"
#include "game/enemies/SyrelleSkorva.h"
#include "game/enemies/VexlerMecha.h"
#include "io/OutStream.h"

#include <cstdio>
#include <cstring>

namespace {

const int kBossPhaseTextSize = 64;

// The disc boss's phases by number: three thirds of combat, set pieces and exhaustion, then
// the counter's own.
const char* szSyrellePhaseName(int nPhase) {
  static const char* const kNames[] = {"start",          "combat",  "disc attack", "combat",  "triple mortar",
                                       "exhausted",      "recover", "combat",      "disc attack", "combat",
                                       "triple mortar",  "exhausted", "recover",   "combat",  "disc attack",
                                       "combat",         "triple mortar", "waiting for the counter", "counter",
                                       "counter failed", "hero dead"};
  const int count = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  return nPhase >= 0 && nPhase < count ? kNames[nPhase] : "none";
}

const char* szDrevlinPhaseName(int nPhase) {
  static const char* const kNames[] = {"Basic", "Blocking", "Angry", "Exhausted", "Wounded"};
  return nPhase >= 0 && nPhase < 5 ? kNames[nPhase] : "none";
}

const char* szMorthaneSubModeName(int nMode) {
  switch (nMode) {
    case CMorthaneSub::eMode_Kolrath: return "attacking";
    case CMorthaneSub::eMode_Vulnerable: return "vulnerable";
    case CMorthaneSub::eMode_Finished: return "finished";
    default: return "none";
  }
}

// The brute's fight by the state it is in: its own moves on the hero's shield, its time on
// the ground and its charge, the hero's finishers (standing, or his ground game on it where it
// lies) and its end; anything else is its plain fight.
const char* szBerserkerStepName(int eState) {
  switch (eState) {
    case S_BERSERKERCATCH: return "shield caught";
    case S_BERSERKERGRAB: return "shield torn away";
    case S_BERSERKERTHROW: return "shield thrown";
    case S_GROUND: return "down";
    case S_ENRAGED: return "charging";
    case S_GROUNDGAME: return "ground game";
    case S_SYNCDAMAGE: return "finisher";
    case S_DIE:
    case S_DEAD:
    case S_DONE: return "dead";
    default: return nullptr;
  }
}

void vPrintBossLine(const CActor& boss, const char* szWhat, const char* szText) {
  gOutStreamDebug.printf("Boss %s %s %s%s\n", boss.getName(), boss.getClassType()->getName(), szWhat, szText);
}

}  // namespace

const char* szBossStruggleName(int eMiniGame) {
  switch (eMiniGame) {
    case CVexlerMecha::eMiniGame_LeftArm: return "left arm";
    case CVexlerMecha::eMiniGame_RightArm: return "right arm";
    case CVexlerMecha::eMiniGame_Head: return "head";
    default: return "none";
  }
}

bool bBossPhaseText(const CActor& actor, char* out, int size) {
  if (size <= 0) return false;
  out[0] = '\0';
  if (const CKolrath* kolrath = dynamic_cast<const CKolrath*>(&actor)) {
    snprintf(out, static_cast<size_t>(size), "%d", kolrath->nGetPhase());
  } else if (const CSyrelleSkorva* syrelle = dynamic_cast<const CSyrelleSkorva*>(&actor)) {
    // Her fakes are puppets of the real one: they have no phase of their own.
    if (syrelle->bIsFake()) return false;
    snprintf(out, static_cast<size_t>(size), "%d %s", syrelle->eGetPhase(), szSyrellePhaseName(syrelle->eGetPhase()));
  } else if (const CDrevlin* drevlin = dynamic_cast<const CDrevlin*>(&actor)) {
    snprintf(out, static_cast<size_t>(size), "%s", szDrevlinPhaseName(drevlin->eGetPhase()));
  } else if (dynamic_cast<const CDrevlinSimple*>(&actor)) {
    // The laser boss's double is not fought: its level's script ends it by taking it away.
    snprintf(out, static_cast<size_t>(size), "%s", actor.isEnabled() ? "present" : "gone");
  } else if (const CBerserker* brute = dynamic_cast<const CBerserker*>(&actor)) {
    const char* szStep = szBerserkerStepName(brute->m_poSM ? brute->m_poSM->m_eCurrentState : S_INVALID);
    snprintf(out, static_cast<size_t>(size), "%s", szStep ? szStep : "fighting");
  } else if (const CMorthaneSub* sub = dynamic_cast<const CMorthaneSub*>(&actor)) {
    snprintf(out, static_cast<size_t>(size), "%s, hatch %s", szMorthaneSubModeName(sub->eGetMode()),
             sub->eGetHatchPosition() == S_IDLECLOSED ? "closed" : "open");
  } else if (const CVexlerMecha* mecha = dynamic_cast<const CVexlerMecha*>(&actor)) {
    const char* szAnimation = mecha->m_oModelInstance.szAnimation_GetAnimationCurrent(0);
    snprintf(out, static_cast<size_t>(size), "struggle %s, playing %s", szBossStruggleName(mecha->m_eMiniGame),
             szAnimation ? szAnimation : "nothing");
  } else {
    return false;
  }
  return true;
}

void vBossReportPhase(const CActor& boss) {
  char text[kBossPhaseTextSize];
  if (bBossPhaseText(boss, text, sizeof text)) vPrintBossLine(boss, "phase ", text);
}

void vBossReportStep(const CActor& boss, int eState, int ePreviousState) {
  // Its death goes through more than one state: one line for it.
  const char* szStep = szBerserkerStepName(eState);
  const char* szBefore = szBerserkerStepName(ePreviousState);
  if (szStep != nullptr && (szBefore == nullptr || std::strcmp(szStep, szBefore) != 0)) vBossReportPhase(boss);
}

void vBossEvent(const CActor& boss, const char* szEvent) { vPrintBossLine(boss, "", szEvent ? szEvent : ""); }
