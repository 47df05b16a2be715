// A placed effect: a particle effect, a sound event and a glow light at the actor, each
// optional. It fires once or for a timed burst (type 0), cycles between emitting and
// waiting for random times (type 1), or emits continuously and restarts its sound
// whenever it has ended (type 2). Scripts start, kill, release and camera-attach it.
#pragma once

#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class CEmitter : public CActor {
 public:
  static CEntity* create() { return new CEmitter; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties, exports the script class and
  // its natives.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  enum EType { eTypeOneShot = 0, eTypeCycling = 1, eTypeContinuous = 2 };

  ~CEmitter() override;

  // The older key "wavName" (any case) names the sound too.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  // Caches the effect (failing the set-up when it cannot) and the sound (a failure leaves
  // the emitter silent); a half-foot cube as bounds; a type 0 emitter is armed.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void stopProcessing(EStopProcessingReason reason) override;
  // Draws nothing; records the frame when the bounds are in view.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Box queries (kind 7) against the half-foot cube; nothing else hits.
  bool collideWithMe(CCollisionInfo& info) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  int getAimPointList(CVector* points) override { return 0; }
  void sendJoinProgressUpdate() override;

  // Starts a burst, or switches the emitter off (a type 0 effect already running is left to
  // finish). The actor's activation event stays reachable beside it.
  using CActor::activate;
  virtual void activate(bool bOn);
  // Switches off and lets the effect fade out by itself.
  void releaseEffects();

  DynamicString m_szFxName;
  int m_nFxHandle = 0;
  int m_nType = eTypeContinuous;
  int m_nState = 1;
  int m_nActive = 1;
  bool m_bAttachedToCamera = false;
  float m_fMinEmitTime = 0.0f;
  float m_fMaxEmitTime = 0.0f;
  float m_fEmitTimer = 0.0f;
  float m_fMinWaitTime = 0.0f;
  float m_fMaxWaitTime = 0.0f;
  float m_fWaitTimer = 0.0f;
  int m_nAddGlow = 0;
  float m_fGlowRadius = 0.0f;
  int m_nShouldFlicker = 0;
  int m_nFlickerAmount = 50;
  uint32_t m_nStartColor = 0x00FF8040u;
  uint32_t m_nEndColor = 0x00FF8040u;
  uint32_t m_nCurrentColor = 0x00FF8040u;
  DynamicString m_szSoundName;
  int m_nSetVolume = 0;
  float m_fVolume = 0.0f;
  int m_nSet3D = 0;
  float m_fMinDist = 0.0f;
  float m_fMaxDist = 0.0f;
  HSoundInstance m_oSoundInstance;
  HSound m_oSound;

  // The flicker's next colour: each of red, green and blue moved by a draw from
  // [-amount, amount], at least the start colour's channel and at most the end colour's;
  // alpha 0xFF.
  static uint32_t flickerColor(uint32_t current, uint32_t start, uint32_t end, int amount);

 private:
  void startSound();
  // Starts the effect at the emitter; false when there is none to start.
  void startEffect(bool bArmOneShot);
  void killEffect();
  void stopSound();
};
