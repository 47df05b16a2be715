// The frame's default stages, the game-loop bracket and the frame time.
#include "framework/GameBase.h"

#include "core/String.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "io/FileInfo.h"
#include "physics/Physics.h"
#include "platform/Startup.h"
#include "platform/input/Controller.h"
#include "platform/input/Key.h"
#include "platform/input/MenuControls.h"
#include "render/Material.h"
#include "script/OstrelVirtualMachine.h"
#include "sdk/os/OS.h"

namespace {

const int kFrameTimeInitialDeltaT = 2184;  // 1/30 s in 1/65,536 s, rounded down
const float kFrameTimeInitialStep = 1.0f / 30.0f;
const int kFrameTimeCaptureDeltaT = 2186;
const int kFrameTimeClockTicksPerUnit = CGameBase::kFrameClockRate / 65536;  // 18
// The frame clock ticks once per this many time-base ticks (getTime's divisor).
const int64_t kFrameTimeBaseTicksPerClockTick = OS_TIMER_CLOCK / 1180000;
// Readings in a row that a running clock cannot return unchanged (each read takes longer
// than a thousandth of a tick): a clock that stands still that long is driven by hand
// (the host's manual clock), and only a sleep moves it.
const int kFrameTimeStillReadings = 4096;

}  // namespace

void CGameBase::simStepPostPhysics() { buildActiveSetActorList(); }

bool CGameBase::gameLoopStart(bool bFlag, String& error) {
  if (!scriptInitializeLevel(error)) return false;
  buildActiveSetActorList();
  m_bScriptExceptionReported = false;
  resetCollisionNotifyQueue();
  m_nQueuedVideoCount = 0;
  m_bGameLoopRunning = true;
  return true;
}

void CGameBase::gameLoopGo(bool bFlag1, bool bFlag2) {
  resetIdleControlTimers();
  setMenuControlMode(0);
}

void CGameBase::gameLoopStop(bool bFlag) {
  gPhysics->stop();
  stopStreamingCinemats();
  m_bGameLoopRunning = false;
  endActiveCinemats();
  gShouldNotHitTheDisk = 0;
  gKey.allowExtendedKeys(false);
  gKey.clear();
  setMenuControlMode(1);
  emptyNearCharacters();
}

void CGameBase::processScript() {
  OstrelVirtualMachine::beginTick(m_fDt);
  FastString error;
  if (OstrelVirtualMachine::processTick(error) < 0) OstrelVirtualMachine::killThread(OstrelVirtualMachine::currentThreadIndex);
}

void CGameBase::initFrameTime() {
  m_nLastClock = static_cast<int>(getTime());
  deltaT = kFrameTimeInitialDeltaT;
  videoDeltaT = m_fRealFrameTime = m_fVisualDt = m_fDt = kFrameTimeInitialStep;
}

void CGameBase::computeFrameTime(float maxRate) {
  const int limit = static_cast<int>(static_cast<float>(kFrameClockRate) / maxRate);
  int elapsed = 0;
  int reading = m_nLastClock;
  int previous = reading;
  int still = 0;
  for (;;) {
    reading = static_cast<int>(getTime());
    // The clock wraps at 2^32 ticks: the difference in 32 bits is the time passed, and
    // negative only when the clock went back.
    elapsed = static_cast<int>(static_cast<uint32_t>(reading) - static_cast<uint32_t>(m_nLastClock));
    if (elapsed < 0) {
      elapsed = 0;
      m_nLastClock = reading;
    }
    if (elapsed >= limit) break;
    still = reading == previous ? still + 1 : 0;
    previous = reading;
    if (still >= kFrameTimeStillReadings) {
      OSSleepTicks(static_cast<int64_t>(limit - elapsed) * kFrameTimeBaseTicksPerClockTick);
      still = 0;
    }
  }
  m_nLastClock = reading;
  m_fRealFrameTime = static_cast<float>(elapsed) * (1.0f / static_cast<float>(kFrameClockRate));
  deltaT = elapsed / kFrameTimeClockTicksPerUnit;
  if (deltaT > clipDeltaT) deltaT = clipDeltaT;
  if (m_bMovieCapture) deltaT = kFrameTimeCaptureDeltaT;
  const float dt = static_cast<float>(deltaT) / 65536.0f;
  m_fVisualDt = videoDeltaT = m_fDt = dt;
  CMaterial::currentTime += dt;
}
