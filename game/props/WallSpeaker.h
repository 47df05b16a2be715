// A loudspeaker on a wall through which the villain talks. "start" plays its dialogue line
// as a subtitle with audio, with its emitter and a talking effect; when the line ends
// every live villain screen goes back to its idle animation. "kill" stops the emitter,
// the effect and plays the stop sound; a hit destroys it for good.
#pragma once

#include "entity/EntityHandle.h"
#include "entity/net/RPC.h"
#include "game/props/DestructibleSwitch.h"

struct TSubtitle;

class CWallSpeaker : public CDestructibleSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch), its properties and its script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static const char* const kTalkEffect;
  static const char* const kBreakSound;

  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
  void setupStateDead() override;

  // Nothing once dead.
  void start();
  void kill();
  void release();
  // The subtitle system's completion callback; data is the speaker or null.
  static void OnSubtitleAudioCompleted(TSubtitle* subtitle, bool bCompleted, void* data);

  bool bTalking() const;

  CEntityHandle<CActor> emitter;
  // The script calls as calls of the replication layer.
  CRPC_NoData<CWallSpeaker, &CWallSpeaker::start> CWallSpeaker_CRPC_start{*this};
  CRPC_NoData<CWallSpeaker, &CWallSpeaker::kill> CWallSpeaker_CRPC_kill{*this};
  CRPC_NoData<CWallSpeaker, &CWallSpeaker::release> CWallSpeaker_CRPC_release{*this};
  DynamicString soundName;
  DynamicString soundStopName;
  int m_eIcon;

 private:
  void vActivateEmitter(bool bOn);
  void vReleaseTalkEffect();

  int m_nTalkEffect;
};
