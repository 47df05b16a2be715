// The sound engine interface that the platform's screens pause, stop and step.
#pragma once

class CSoundEngineBase {
 public:
  virtual ~CSoundEngineBase() = default;
  // Stops every playing sound.
  virtual void stop() = 0;
};

// Null until the game brings the sound engine up.
extern CSoundEngineBase* gSoundBase;
