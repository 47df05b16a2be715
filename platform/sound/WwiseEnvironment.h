// A placed sound environment volume: a box standing on the actor's origin (or the upright
// elliptic cylinder inside it) that gives the sounds inside it up to four environments.
// Only what the sound engine asks of a volume is here; the volume registers itself with
// gSound and leaves the table when it is destroyed.
#pragma once

#include "core/math/Vector.h"
#include "game/actors/Actor.h"
#include "platform/sound/SoundEngine.h"

class CWwiseEnvironment : public CActor {
 public:
  static constexpr int kNameLength = 64;

  CWwiseEnvironment();
  ~CWwiseEnvironment() override;

  // 0 when the point lies inside; otherwise -1 or 1 by the side of the volume's local x.
  int codePoint(const CVector& point) const;
  // The four (name, ratio, 0.0) records; the names are the volume's own members.
  void vGetEnvironmentSettings(CSoundEngine::SoundEnvironmentValue& value1, CSoundEngine::SoundEnvironmentValue& value2,
                               CSoundEngine::SoundEnvironmentValue& value3,
                               CSoundEngine::SoundEnvironmentValue& value4) const;

  int shape;
  CVector triggerSize;
  char m_szEnvironment1Name[kNameLength];
  float m_nEnvironment1Ratio;
  char m_szEnvironment2Name[kNameLength];
  float m_nEnvironment2Ratio;
  char m_szEnvironment3Name[kNameLength];
  float m_nEnvironment3Ratio;
  char m_szEnvironment4Name[kNameLength];
  float m_nEnvironment4Ratio;
};
