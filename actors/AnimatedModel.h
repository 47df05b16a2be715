// A prop whose model carries a baked animation that scripts play: once forward or
// backward, or repeating in a saw, triangle or sine pattern, with speed changes and stops
// that may ramp, and jumps to a frame. The animation position is a fraction (0 the first
// frame, 1 the last); the prop's collision geoms follow it.
#pragma once

#include "actors/Prop.h"
#include "render/WaveformControl.h"

enum EAnimatedModelPlayPattern : int {
  eAnimatedModelPlayPattern_None = 0,  // once to the end (the start backward), then stop
  eAnimatedModelPlayPattern_Saw = 1,
  eAnimatedModelPlayPattern_Triangle = 2,
  eAnimatedModelPlayPattern_Sine = 3,
  eAnimatedModelPlayPattern_Max = 4,  // keeps the waveform of the pattern before
};

namespace AnimatedModelGlobals {
// Declares "EAnimatedModelPlayPattern" with its values to the script machine.
void initClass();
}  // namespace AnimatedModelGlobals

class CAnimatedModel : public CProp {
 public:
  static CEntity* create() { return new CAnimatedModel; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CProp) with its properties and exports its methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CAnimatedModel();

  // The prop's set-up, then processed every frame with the waveform set up afresh.
  bool setup(String& error, CStrList& warnings) override;
  // Ramps the speed, advances the animation, moves the geoms; the attached actors follow.
  void process(float dt) override;

  void play(bool bForward, int pattern, float newSpeed, float rampTime);
  void stop(float rampTime);
  void setFrame(float frame);
  float getFrame() const { return m_oModelInstance.getCurrentFrame(); }
  float getLastFrame() const;
  bool isPlaying() const { return m_bPlaying; }
  // The animation position, 0 to 1.
  float getFraction() const;
  // Derives the waveform and the wave time from the pattern, the speed and the position.
  void setupWaveform();

  // Properties.
  int m_ePlayPattern;
  bool m_bPlaying;
  float m_fSpeed;
  bool m_bPlaysForward;

  float m_fTargetSpeed;
  float m_fSpeedRamp;  // speed per second
  CWaveformControl m_oWaveform;
  float m_fWaveTime;

 private:
  void advanceAnimation(float dt);
  // Frames and frame rate of the model's animation (1 and 30 without a model).
  int frameCount() const;
  float frameRate() const;
  void setFraction(float fraction);
};
