/*
 * Scales game time: process advances one clock and one global ramp per frame, and
 * getRealTimeFactor multiplies the cheat factor, the global ramp and an object type's ramp. Type
 * ramps keep no running time of their own; a local factor remembers a start time, and the master's
 * clock measures from there. While a script ramp is active the type ramps are left out, so every
 * type gets the same factor.
 */
#include "framework/LocalTimeFactor.h"

#include "framework/GameBase.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

CTimeFactor the_time_factor_master;
CTimeFactor* gTimeFactor = &the_time_factor_master;

// ---- Ramps ----------------------------------------------------------------------------------

void STimeFactorRamp::set(float start, float end, float duration) {
  fStart = start;
  fEnd = end;
  fDuration = duration;
  fElapsed = 0.0f;
  // The logarithm of a factor that is not positive is not used (getValueAt), but kept
  // finite or minus infinity, never not a number.
  fLogStart = start > 0.0f ? std::log(start) : -INFINITY;
  fLogEnd = end > 0.0f ? std::log(end) : -INFINITY;
}

float STimeFactorRamp::getValueAt(float elapsed) const {
  // Written as a negation so that a NaN time also takes the end value. Passing it implies a
  // duration above 0, so the division cannot be by zero.
  if (!(elapsed >= 0.0f && elapsed < fDuration)) return fEnd;
  const float t = elapsed / fDuration;
  // Has to precede the logarithms: at t = 0 with an end of 0, zero times minus infinity would be
  // NaN.
  if (fStart == 0.0f || fEnd == 0.0f) return 0.0f;
  if (fStart < 0.0f || fEnd < 0.0f) return fStart + (fEnd - fStart) * t;
  // Equal times give equal ratios: from 1 to 0.25 over 2 s, the value after 1 s is exp(0.5 * ln
  // 0.25) = 0.5.
  const float value = std::exp((1.0f - t) * fLogStart + t * fLogEnd);
  // Factors too large for a float stay at the end they run to.
  return std::isfinite(value) ? value : fEnd;
}

// ---- The master -----------------------------------------------------------------------------

void CTimeFactor::reset() {
  for (int row = 0; row < kRampRows; ++row)
    for (int type = 0; type < kObjectTypes; ++type)
      m_typeRamps[row][type].set(1.0f, 1.0f, row == 0 && type == eTimeFactorObject3 ? 10.0f : 0.0f);
  m_fCheatFactor = 1.0f;
  m_globalRamp.set(1.0f, 1.0f, 0.0f);
  m_bScriptRampActive = false;
  m_fClock = 0.0f;
}

void CTimeFactor::process(float dt) {
  m_fClock += dt;
  // Tested before time advances, so an ended ramp is cleared on the following call; until then it
  // already reads 1.0. A ramp to another factor stays active, shutting out the type ramps, until a
  // new ramp or reset replaces it.
  if (m_bScriptRampActive && m_globalRamp.fEnd == 1.0f && m_globalRamp.fElapsed >= m_globalRamp.fDuration) {
    m_bScriptRampActive = false;
    m_globalRamp.set(1.0f, 1.0f, 0.0f);
  }
  m_globalRamp.fElapsed += dt;
}

float CTimeFactor::getRealTimeFactor(ETimeFactorObjectType type, float startTime) const {
  const float global = m_fCheatFactor * m_globalRamp.getValue();
  if (m_bScriptRampActive) return global;
  if (type < 0 || type >= kObjectTypes) type = eTimeFactorObjectWorld;
  return global * m_typeRamps[0][type].getValueAt(m_fClock - startTime);
}

void CTimeFactor::startScriptRamp(float factor, float rampTime) {
  m_bScriptRampActive = true;
  const float current = m_fCheatFactor * m_globalRamp.getValue();
  m_globalRamp.set(current, factor, rampTime);
}

// deltaT is 16.16 fixed point: 65536 is one second, 3277 about 0.05 s.
float CTimeFactor::getUnscaledDt() { return static_cast<float>(deltaT) / 65536.0f; }

// ---- Local time factors ---------------------------------------------------------------------

void CLocalTimeFactor::reset() {
  m_eObjType = eTimeFactorObjectNone;
  m_fStartTime = 0.0f;
}

void CLocalTimeFactor::resetStartTime() { m_fStartTime = gTimeFactor->getClock(); }

float CLocalTimeFactor::getTimeFactor() {
  // Type none (-1) turns into the world type here, so getObjType answers differently after the
  // first query.
  if (m_eObjType < 0 || m_eObjType > eTimeFactorObjectWorld) m_eObjType = eTimeFactorObjectWorld;
  return gTimeFactor->getRealTimeFactor(m_eObjType, m_fStartTime);
}

float CLocalTimeFactor::getDt() { return CTimeFactor::getUnscaledDt() * getTimeFactor(); }

// ---- Script functions -----------------------------------------------------------------------

namespace {

void timeFactorRampFromBlock(const void* block) {
  if (!block) return;
  float values[2];
  std::memcpy(values, block, sizeof values);
  gTimeFactor->startScriptRamp(values[0], values[1]);
}

}  // namespace

void TimefactGlobals_setTimeFactor_proxy(void* block) { timeFactorRampFromBlock(block); }
void TimefactGlobals_rampTimeFactor_proxy(void* block) { timeFactorRampFromBlock(block); }

void TimefactGlobals::initClass() {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void setTimeFactor(float timeFactor, float rampTime = 0.0f)",
                                             TimefactGlobals_setTimeFactor_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void rampTimeFactor(float timeFactor, float rampTime)",
                                             TimefactGlobals_rampTimeFactor_proxy);
}
