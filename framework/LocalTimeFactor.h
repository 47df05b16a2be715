// An object's own view of game time: its object type selects the time factor that scales
// the frame's step for it.
#pragma once

enum ETimeFactorObjectType {
  eTimeFactorObjectNone = -1,
  eTimeFactorObjectWorld = 5,
};

class CLocalTimeFactor {
 public:
  CLocalTimeFactor() { reset(); }
  virtual ~CLocalTimeFactor() {}

  // No object type, start time 0.
  void reset();
  void setObjType(ETimeFactorObjectType type) { m_eObjType = type; }
  ETimeFactorObjectType getObjType() const { return m_eObjType; }
  // The factor for this object's type. No type counts as the world's (and is stored so).
  // The game keeps no slow motion or time ramps yet, so every factor is 1.
  float getTimeFactor();
  // The frame's unscaled step in seconds times getTimeFactor.
  float getDt();

 private:
  ETimeFactorObjectType m_eObjType;
  float m_fStartTime;
};
