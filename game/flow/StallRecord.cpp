/*
 * Measures how long play stands still, on a clock that is the sum of the frame times it is given.
 * vNoteGameFrame reads the game and runs the three steps in their needed order: vBeginFrame moves
 * the clock, vNoteInvalid matches each fighter with the list of the frame before, and vEndFrame
 * makes this frame's list the one to match next. The longest spells are updated while they run, so
 * vFormat can be called at any moment without closing them.
 */
#include "game/flow/StallRecord.h"

#include "framework/GameBase.h"
#include "game/actors/BCCharacter.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/SM.h"
#include "game/ui/menus/MenuWrapper.h"

#include <cstdio>

CStallRecord gStallRecord;

namespace {

const char* const kStallNames[CStallRecord::eStallCount] = {"hero dead", "a fighter in S_INVALID",
                                                            "paused with no menu up"};

int nFighterState(const CBCCharacter& fighter) {
  const SM* machine = fighter.poGetSM();
  // A fighter without a state machine counts as being in S_INVALID.
  return machine ? machine->m_eCurrentState : S_INVALID;
}

bool bHeroLiesDead() {
  const CBCCharacter* hero = gHeroCount > 0 ? dynamic_cast<const CBCCharacter*>(gHeroList[0]) : nullptr;
  if (hero == nullptr) return false;
  const int state = nFighterState(*hero);
  return state == S_DIE || state == S_DEAD;
}

}  // namespace

CStallRecord::CStallRecord() { vReset(); }

void CStallRecord::vReset() {
  m_fNow = m_fFrameStart = 0.0f;
  m_nFrame = 0;
  for (int e = 0; e < eStallCount; ++e) {
    m_afStart[e] = m_afLongest[e] = 0.0f;
    m_anFrom[e] = m_anLongestFrom[e] = -1;
    m_abHolding[e] = false;
  }
  m_szLongestInvalid[0] = '\0';
  m_nInvalid = m_nInvalidNow = 0;
}

bool CStallRecord::bTakeLongest(EStall e, float fStart, int nFrom) {
  const float length = m_fNow - fStart;
  // The test against -1 lets a first spell of zero length be taken; after that, an equal length
  // leaves the earlier spell in place.
  if (m_anLongestFrom[e] >= 0 && length <= m_afLongest[e]) return false;
  m_afLongest[e] = length;
  m_anLongestFrom[e] = nFrom;
  return true;
}

void CStallRecord::vFollow(EStall e, bool bHolds) {
  if (!bHolds) {
    m_abHolding[e] = false;
    return;
  }
  if (!m_abHolding[e]) {
    m_abHolding[e] = true;
    // The spell starts at the frame's start, not its end, so the frame that first shows it counts
    // whole: two frames of 0.5 s give 1.0 s.
    m_afStart[e] = m_fFrameStart;
    m_anFrom[e] = m_nFrame;
  }
  bTakeLongest(e, m_afStart[e], m_anFrom[e]);
}

void CStallRecord::vBeginFrame(int nFrame, float fSeconds, bool bHeroDead, bool bPausedWithoutMenu) {
  m_nFrame = nFrame;
  // Taken before the clock moves on, since a spell begun in this frame is measured from here.
  m_fFrameStart = m_fNow;
  m_fNow += fSeconds;
  vFollow(eHeroDead, bHeroDead);
  vFollow(ePausedWithoutMenu, bPausedWithoutMenu);
  m_nInvalidNow = 0;
}

void CStallRecord::vNoteInvalid(const void* poWho, const char* szName) {
  if (m_nInvalidNow >= kMaxInvalid) return;
  SInvalid seen = {poWho, m_fFrameStart, m_nFrame};
  // A fighter also seen in the frame before keeps his first start and frame; otherwise he begins a
  // new spell now.
  for (int i = 0; i < m_nInvalid; ++i)
    if (m_aoInvalid[i].poWho == poWho) seen = m_aoInvalid[i];
  m_aoInvalidNow[m_nInvalidNow++] = seen;
  if (bTakeLongest(eInvalid, seen.fStart, seen.nFrom))
    snprintf(m_szLongestInvalid, sizeof m_szLongestInvalid, "%s", szName != nullptr ? szName : "");
}

void CStallRecord::vEndFrame() {
  // A fighter not noted in this frame drops out, so his next spell starts from zero.
  for (int i = 0; i < m_nInvalidNow; ++i) m_aoInvalid[i] = m_aoInvalidNow[i];
  m_nInvalid = m_nInvalidNow;
}

void CStallRecord::vNoteGameFrame(int nFrame, float fSeconds) {
  const bool bMenuUp = (gMenuController != nullptr && gMenuController->isMenuActive()) || gDialogSystem.bIsActive();
  const bool bPaused = gGameBase != nullptr && gGameBase->bGamePaused();
  vBeginFrame(nFrame, fSeconds, bHeroLiesDead(), bPaused && !bMenuUp);
  if (gGameBase != nullptr) {
    for (int i = 0; i < gGameBase->getCharacterCount(); ++i) {
      const CBCCharacter* fighter = dynamic_cast<const CBCCharacter*>(gGameBase->getCharacter(i));
      if (fighter != nullptr && fighter->isEnabled() && nFighterState(*fighter) == S_INVALID)
        vNoteInvalid(fighter, fighter->getName());
    }
  }
  vEndFrame();
}

void CStallRecord::vFormat(char* szOut, int nSize) const {
  int used = snprintf(szOut, static_cast<size_t>(nSize), "Stood still longest:");
  // snprintf returns the length it wanted, so a full buffer makes used reach nSize and the loop
  // ends before the remaining size could turn negative.
  for (int e = 0; e < eStallCount && used >= 0 && used < nSize; ++e) {
    const EStall stall = static_cast<EStall>(e);
    char from[96] = "";
    if (m_anLongestFrom[e] >= 0 && stall == eInvalid)
      snprintf(from, sizeof from, " from frame %d (%s)", m_anLongestFrom[e], m_szLongestInvalid);
    else if (m_anLongestFrom[e] >= 0)
      snprintf(from, sizeof from, " from frame %d", m_anLongestFrom[e]);
    used += snprintf(szOut + used, static_cast<size_t>(nSize - used), "%s %s %.2f s%s", e == 0 ? "" : ";",
                     kStallNames[e], static_cast<double>(m_afLongest[e]), from);
  }
}
