// Game time scaling. One master, gTimeFactor, combines three multipliers: a cheat factor
// that game code sets directly, a global ramp that scripts start, and a ramp per object
// type. Objects that keep their own clock carry a CLocalTimeFactor and ask it for their
// factor or their scaled step. Main thread only.
#pragma once

// The object type selecting a row-0 type ramp: 1 debris pieces as they are created or
// destroyed, 2 debris set flying and soft bodies, 5 the world frame and everything that
// follows it.
enum ETimeFactorObjectType {
  eTimeFactorObjectNone = -1,
  eTimeFactorObject0 = 0,
  eTimeFactorObjectDebris = 1,
  eTimeFactorObjectFlying = 2,
  eTimeFactorObject3 = 3,
  eTimeFactorObject4 = 4,
  eTimeFactorObjectWorld = 5,
};

// A geometric ramp from start to end over a duration.
struct STimeFactorRamp {
  float fStart;
  float fEnd;
  float fDuration;  // seconds
  float fElapsed;   // seconds
  float fLogStart;  // ln(fStart), kept with it
  float fLogEnd;    // ln(fEnd), kept with it

  // Sets start, end and duration with elapsed 0, and both logarithms.
  void set(float start, float end, float duration);
  // exp((1 - t) ln start + t ln end) with t = elapsed / duration while 0 <= elapsed <
  // duration; the end value otherwise. A ramp touching 0 is 0 until it ends; one through
  // a negative factor runs linearly, so no value is ever not a number.
  float getValue() const { return getValueAt(fElapsed); }
  float getValueAt(float elapsed) const;
};

class CTimeFactor {
 public:
  static constexpr int kObjectTypes = 6;
  static constexpr int kRampRows = 5;

  CTimeFactor() { reset(); }
  // Every type ramp 1.0 (type 3 over 10 s, the others over 0), cheat factor 1, the global
  // ramp 1.0, no script ramp, the clock at 0.
  void reset();
  // Advances the clock and the global ramp by the unscaled step; a script ramp that ended
  // at exactly 1.0 is over.
  void process(float dt);
  // The frame's step in seconds before any factor: what keeps running at its own pace
  // while the game is slowed.
  static float getUnscaledDt();
  void setCheatTimeFactor(float factor) { m_fCheatFactor = factor; }
  float getCheatTimeFactor() const { return m_fCheatFactor; }
  // The factor for an object type; a type outside 0 to 5 counts as 5.
  float getRealTimeFactor(ETimeFactorObjectType type) const { return getRealTimeFactor(type, 0.0f); }
  // The same, the type ramp's elapsed time taken as the clock minus startTime.
  float getRealTimeFactor(ETimeFactorObjectType type, float startTime) const;
  // Starts a global ramp from the current factor (cheat factor times the global ramp)
  // to factor over rampTime seconds; 0 switches at once.
  void startScriptRamp(float factor, float rampTime);

  bool isScriptRampActive() const { return m_bScriptRampActive; }
  float getClock() const { return m_fClock; }
  const STimeFactorRamp& getGlobalRamp() const { return m_globalRamp; }

 private:
  STimeFactorRamp m_typeRamps[kRampRows][kObjectTypes];
  float m_fCheatFactor;
  STimeFactorRamp m_globalRamp;
  bool m_bScriptRampActive;
  float m_fClock;
};

extern CTimeFactor the_time_factor_master;
extern CTimeFactor* gTimeFactor;

class CLocalTimeFactor {
 public:
  CLocalTimeFactor() { reset(); }
  virtual ~CLocalTimeFactor() {}

  // No object type, start time 0.
  void reset();
  void setObjType(ETimeFactorObjectType type) { m_eObjType = type; }
  ETimeFactorObjectType getObjType() const { return m_eObjType; }
  // The start time becomes the master's clock.
  void resetStartTime();
  float getStartTime() const { return m_fStartTime; }
  // The master's factor for this object's type. A type outside 0 to 5 counts as the
  // world's and is stored so.
  float getTimeFactor();
  // The frame's unscaled step in seconds times getTimeFactor.
  float getDt();

 private:
  ETimeFactorObjectType m_eObjType;
  float m_fStartTime;
};

// The script functions "setTimeFactor" and "rampTimeFactor".
class TimefactGlobals {
 public:
  static void initClass();
};
// Block: factor, ramp time.
void TimefactGlobals_setTimeFactor_proxy(void* block);
void TimefactGlobals_rampTimeFactor_proxy(void* block);
