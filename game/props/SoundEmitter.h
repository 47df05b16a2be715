// A placed sound that never ends: it plays its sound event at its position and starts it
// again the frame after it stops, optionally with a set volume and 3-D distances. It draws
// nothing.
#pragma once

#include "core/String.h"
#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class CSoundEmitter : public CActor {
 public:
  static CEntity* CreateFunc() { return new CSoundEmitter; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  ~CSoundEmitter() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // An empty or unknown "Sound" sets up and stays silent.
  bool setup(String& error, CStrList& warnings) override;
  // Starts the sound again whenever it is not playing.
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override { return nullptr; }

  bool bPlaying() const { return m_oInstance.isPlaying(); }

  DynamicString soundName;
  int overrideSoundVolume = 0;
  float soundVolume = 0.0f;
  int overrideSoundMinMaxDist = 0;
  float soundMinDist = 0.0f;
  float soundMaxDist = 0.0f;

 private:
  // Told when its sound ends: it lives as long as the emitter and never moves.
  HSoundInstance m_oInstance;
  HSound m_hSound;
};
