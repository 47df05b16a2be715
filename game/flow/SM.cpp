/*
 * Steps a state machine whose reactions to events come from constant tables. An event is turned
 * into an action index through the event's place and the current state's place in the tables, and
 * vCallFunction runs that action, which may change state and so come back in here. Owner hooks and
 * actions can delete the machine in the middle of a call, so code that uses members after one
 * first asks a stack guard. setup must attach the tables before events can find actions.
 */
#include "game/flow/SM.h"

SM::SM()
    : m_pOwner(nullptr),
      m_eCurrentState(S_INVALID),
      m_ePreviousState(S_INVALID),
      m_eNextState(S_INVALID),
      m_fTimeInState(0.0f),
      m_nUpdatesInState(0),
      m_nStateCount(0),
      m_paeState(nullptr),
      m_nEventCount(0),
      m_paeEvent(nullptr),
      m_nLastRun(0),
      m_panRunStart(nullptr),
      m_panRunLength(nullptr),
      m_panRunAction(nullptr) {}

SM::~SM() {
  // Only the innermost guard is told; each guard passes the news outward as its call returns.
  if (m_poLifeGuard) m_poLifeGuard->m_bGone = true;
}

// The machine holds the innermost guard's address only while the guard lives: the guard's
// destructor hands the place back to the guard around it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
SM::CLifeGuard::CLifeGuard(SM& machine) : m_poMachine(&machine), m_poOuter(machine.m_poLifeGuard) {
  machine.m_poLifeGuard = this;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

SM::CLifeGuard::~CLifeGuard() {
  // Once the machine is gone m_poMachine dangles, so only the outer guard, which lives on the
  // stack, is touched.
  if (!m_bGone)
    m_poMachine->m_poLifeGuard = m_poOuter;
  else if (m_poOuter)
    m_poOuter->m_bGone = true;
}

int SM::setup(String&, CStrList&) {
  vInitData();
  // The tables may be new ones in the old place.
  m_paeIndexedTable = nullptr;
  m_paeIndexedEvents = nullptr;
  m_eCurrentState = S_INVALID;
  m_ePreviousState = S_INVALID;
  return 1;
}

void SM::vUpdate(float dt) {
  CLifeGuard guard(*this);
  m_fTimeInState += dt;
  m_nUpdatesInState += 1;
  if (m_eCurrentState == S_INVALID) {
    // s restarts the time after entry, so the dt added above is dropped on the starting step.
    s(S_START);
    if (guard.bGone()) return;
  }
  if (m_pOwner) {
    m_pOwner->vProcessState(dt);
    if (guard.bGone()) return;
  }
  if (m_eCurrentState != S_INVALID) runEventAction(E_UPDATE);
}

void SM::s(EState state) {
  if (state == m_eCurrentState) return;
  CLifeGuard guard(*this);
  m_eNextState = state;
  if (m_pOwner) {
    m_pOwner->vExitState();
    if (guard.bGone()) return;
  }
  if (m_eCurrentState != S_INVALID && !runEventAction(E_EXIT)) return;
  m_ePreviousState = m_eCurrentState;
  // Read back: an exit hook may have retargeted the change.
  m_eCurrentState = m_eNextState;
  m_eNextState = S_INVALID;
  if (!enterCurrentState()) return;
  // Restarted only after entry, so the set-up hooks and the E_INIT action still read the old
  // state's time. After 0.3 s there, a timed change on E_INIT with limit 0.5 fires.
  m_fTimeInState = 0.0f;
  m_nUpdatesInState = 0;
}

void SM::vReloadState(EState state) {
  m_ePreviousState = state;
  m_eCurrentState = state;
  m_eNextState = S_INVALID;
  // Needs no guard, since no member is used afterwards.
  enterCurrentState();
}

void SM::vReSetupState() {
  if (!m_pOwner) return;
  CLifeGuard guard(*this);
  m_pOwner->vPreSetupState();
  // The first hook may also have detached the owner.
  if (guard.bGone() || !m_pOwner) return;
  m_pOwner->vSetupState();
}

bool SM::bProcessEvent(EEvent event) {
  if (m_eCurrentState == S_INVALID) return false;
  const int16_t n = nGetFunctionIndex(event);
  if (n < 0) return false;
  vCallFunction(n);
  return true;
}

int16_t SM::eventPlace(EEvent event) const {
  if (m_paeEvent != m_paeIndexedEvents) {
    // Empties the slots, since places found in another table mean nothing in this one.
    for (int n = 0; n < kEventSlots; ++n) m_aeIndexedEvent[n] = static_cast<EEvent>(-1);
    m_paeIndexedEvents = m_paeEvent;
  }
  // The unsigned remainder stays in 0..7. E_UNBLOCK (12) and E_HURT (28) share slot 4 and replace
  // each other.
  const int slot = static_cast<int>(static_cast<unsigned>(event) % kEventSlots);
  // A stored -1 passes this test too, so repeated misses skip the search.
  if (m_aeIndexedEvent[slot] == event && m_anIndexedEvent[slot] < m_nEventCount) return m_anIndexedEvent[slot];
  int16_t place = 0;
  while (place < m_nEventCount && m_paeEvent[place] != event) ++place;
  m_aeIndexedEvent[slot] = event;
  m_anIndexedEvent[slot] = place < m_nEventCount ? place : -1;
  return m_anIndexedEvent[slot];
}

int16_t SM::nGetFunctionIndex(EEvent event) const {
  const int16_t i = eventPlace(event);
  if (i < 0) return -1;
  if (m_eCurrentState != m_eIndexedState || m_paeState != m_paeIndexedTable || m_nIndexedState >= m_nStateCount) {
    int16_t place = 0;
    while (place < m_nStateCount && m_paeState[place] != m_eCurrentState) ++place;
    m_paeIndexedTable = m_paeState;
    m_eIndexedState = m_eCurrentState;
    m_nIndexedState = place < m_nStateCount ? place : -1;
  }
  const int16_t j = m_nIndexedState;
  if (j < 0) return -1;
  // The event's runs end where the next event's begin; the last event's include the
  // closing run, which its real runs never let the walk reach.
  const int16_t end = i + 1 < m_nEventCount ? m_panRunStart[i + 1] : static_cast<int16_t>(m_nLastRun + 1);
  int16_t covered = 0;
  for (int16_t k = m_panRunStart[i]; k < end; ++k) {
    // With run lengths 2 and 3, state place 3 fails the first run (0+2-1=1), then matches the
    // second (2+3-1=4).
    if (covered + m_panRunLength[k] - 1 >= j) return m_panRunAction[k];
    covered = static_cast<int16_t>(covered + m_panRunLength[k]);
  }
  return -1;
}

bool SM::bCustomEvent(EEvent event) { return m_pOwner ? m_pOwner->bCustomEvent(event) : true; }

bool SM::bHasEvent(EEvent event) const {
  for (int i = 0; i < m_nEventCount; ++i)
    if (m_paeEvent[i] == event) return true;
  return false;
}

void SM::vRunAction(const SSM_Action* aoActions, int nActions, int n) {
  if (n < 0 || n >= nActions) return;
  const SSM_Action& action = aoActions[n];
  switch (action.eKind) {
    case SSM_Action::eChange:
      s(static_cast<EState>(action.nTarget));
      break;
    case SSM_Action::eCustom:
      bCustomEvent(static_cast<EEvent>(action.nTarget));
      break;
    case SSM_Action::eReSetup:
      vReSetupState();
      break;
    case SSM_Action::eTimedChange:
      // Strictly below: at exactly the limit nothing changes, yet bProcessEvent still reports the
      // event as handled.
      if (m_fTimeInState < action.fLimit) s(static_cast<EState>(action.nTarget));
      break;
    case SSM_Action::eNothing:
      break;
  }
}

bool SM::enterCurrentState() {
  CLifeGuard guard(*this);
  vReSetupState();
  if (guard.bGone()) return false;
  // The state is read again because a set-up hook may have changed it; E_INIT is looked up for the
  // state current now.
  return m_eCurrentState == S_INVALID || runEventAction(E_INIT);
}

bool SM::runEventAction(EEvent event) {
  const int16_t n = nGetFunctionIndex(event);
  // Having no action counts as success, so a change goes on.
  if (n < 0) return true;
  CLifeGuard guard(*this);
  vCallFunction(n);
  return !guard.bGone();
}
