/*
 * Runs a placed source of a particle effect, a sound and a glow. setup caches the effect and the
 * sound; process then counts the timers each frame, decides by the emitter's type whether it is
 * emitting, and starts or stops the outputs to match. Scripts switch it through activate and
 * releaseEffects, and process uses activate for its own changes. m_nActive is the master switch
 * and m_nState tells whether it is emitting now. An effect handle of 0 means that no effect is
 * held.
 */
#include "actors/Emitter.h"

#include "actors/EnabledState.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/GameView.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/text/RWBase.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"

int CEmitter::fileVersion = 32;

namespace {

// Gives a box one unit wide, centred on the actor.
const float kEmitterHalfSize = 0.5f;
// The display list's answer bit for "in view".
const int kEmitterSceneBits = 0x807;

// A random fraction of 0.5 between 2 and 5 gives 3.5; equal bounds give that exact time.
float emitterRandomTime(float lo, float hi) { return lo + fRandUnit() * (hi - lo); }

// For 0xFF804020, shift 16 gives 0x80, shift 8 gives 0x40 and shift 0 gives 0x20.
int emitterChannel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFFu); }

void CEmitter_start_proxy(void* block) {
  COstrelArguments a(block);
  if (CEmitter* emitter = a.thisEntity<CEmitter>(0, "CEmitter", "start")) emitter->activate(true);
}

void CEmitter_kill_proxy(void* block) {
  COstrelArguments a(block);
  if (CEmitter* emitter = a.thisEntity<CEmitter>(0, "CEmitter", "kill")) emitter->activate(false);
}

void CEmitter_release_proxy(void* block) {
  COstrelArguments a(block);
  if (CEmitter* emitter = a.thisEntity<CEmitter>(0, "CEmitter", "release")) emitter->releaseEffects();
}

// Only stores the flag; process does the moving. After detaching, the emitter stays where the
// camera last put it.
void CEmitter_attachToCamera_proxy(void* block) {
  COstrelArguments a(block);
  if (CEmitter* emitter = a.thisEntity<CEmitter>(0, "CEmitter", "attachToCamera"))
    emitter->m_bAttachedToCamera = a.flag(4);
}

}  // namespace

CEntityClassType& CEmitter::registryEntry() {
  static CEntityClassType type("CEmitter", &CEmitter::create, &fileVersion, 32, &CActor::registryEntry(),
                               sizeof(CEmitter), nullptr);
  return type;
}

void CEmitter::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "Effect", "fxName", ENTITY_MEMBER_OFFSET(CEmitter, m_szFxName), true,
             sizeof(DynamicString));
    type.add(P::kTypeInt, "Type", "emitterActiveType", ENTITY_MEMBER_OFFSET(CEmitter, m_nType), true, 4);
    type.add(P::kTypeInt, "Current State", "emitterState", ENTITY_MEMBER_OFFSET(CEmitter, m_nState), true, 4);
    type.add(P::kTypeInt, "Active (Master on/off)", "emitterActive", ENTITY_MEMBER_OFFSET(CEmitter, m_nActive), true,
             4);
    type.add(P::kTypeFloat, "Min emit time", "minEmitTime", ENTITY_MEMBER_OFFSET(CEmitter, m_fMinEmitTime), true, 4);
    type.add(P::kTypeFloat, "Max emit time", "maxEmitTime", ENTITY_MEMBER_OFFSET(CEmitter, m_fMaxEmitTime), true, 4);
    type.add(P::kTypeFloat, "Min wait time", "minWaitTime", ENTITY_MEMBER_OFFSET(CEmitter, m_fMinWaitTime), true, 4);
    type.add(P::kTypeFloat, "Max wait time", "maxWaitTime", ENTITY_MEMBER_OFFSET(CEmitter, m_fMaxWaitTime), true, 4);
    type.add(P::kTypeInt, "Add Glow ?", "addGlow", ENTITY_MEMBER_OFFSET(CEmitter, m_nAddGlow), true, 4);
    type.add(P::kTypeFloat, "Glow radius", "glowRadius", ENTITY_MEMBER_OFFSET(CEmitter, m_fGlowRadius), true, 4);
    type.add(P::kTypeInt, "Should Flicker ?", "shouldFlicker", ENTITY_MEMBER_OFFSET(CEmitter, m_nShouldFlicker), true,
             4);
    type.add(P::kTypeInt, "Range to flicker", "flickerAmount", ENTITY_MEMBER_OFFSET(CEmitter, m_nFlickerAmount), true,
             4);
    type.add(P::kTypeUnsigned, "Start color", "startColor", ENTITY_MEMBER_OFFSET(CEmitter, m_nStartColor), true, 4);
    type.add(P::kTypeUnsigned, "End color", "endColor", ENTITY_MEMBER_OFFSET(CEmitter, m_nEndColor), true, 4);
    type.add(P::kTypeUnsigned, "Current color", "currentColor", ENTITY_MEMBER_OFFSET(CEmitter, m_nCurrentColor), true,
             4);
    type.add(P::kTypeString, "Sound", "soundName", ENTITY_MEMBER_OFFSET(CEmitter, m_szSoundName), true,
             sizeof(DynamicString));
    type.add(P::kTypeInt, "Set volume ?", "overrideSoundVolume", ENTITY_MEMBER_OFFSET(CEmitter, m_nSetVolume), true, 4);
    type.add(P::kTypeFloat, "Volume", "soundVolume", ENTITY_MEMBER_OFFSET(CEmitter, m_fVolume), true, 4);
    type.add(P::kTypeInt, "Set 3D properties ?", "overrideSoundMinMaxDist", ENTITY_MEMBER_OFFSET(CEmitter, m_nSet3D),
             true, 4);
    type.add(P::kTypeFloat, "Minimum distance", "soundMinDist", ENTITY_MEMBER_OFFSET(CEmitter, m_fMinDist), true, 4);
    type.add(P::kTypeFloat, "Maximum distance", "soundMaxDist", ENTITY_MEMBER_OFFSET(CEmitter, m_fMaxDist), true, 4);
  }
  OstrelVirtualMachine::exportClass("CEmitter", "CActor", sizeof(CEmitter));
  const SOstrelNativeExport natives[] = {
      {"void start()", CEmitter_start_proxy},
      {"void kill()", CEmitter_kill_proxy},
      {"void release()", CEmitter_release_proxy},
      {"void attachToCamera(bool bAttach)", CEmitter_attachToCamera_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CEmitter", natives);
}

// An effect that is not one-shot has no time limit, so it would go on after the emitter is gone.
CEmitter::~CEmitter() {
  killEffect();
  stopSound();
}

bool CEmitter::readPropertyText(const char* tag, CInStream& value, String& error) {
  // A second tag for the sound name, beside the registered "soundName"; both fill the same member.
  // A null tag goes straight to the base class.
  if (tag && __qev_stricmp(tag, "wavName") == 0) return CRWBase::readText_String(value, &m_szSoundName, error);
  return CActor::readPropertyText(tag, value, error);
}

bool CEmitter::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // An emitter that the level data starts as active uses the longest emit time for its first run;
  // activate draws a random one later.
  m_fEmitTimer = m_fMaxEmitTime;
  // An effect that cannot be cached fails the set-up, unlike a sound.
  if (!m_szFxName.isEmpty() && !gFx.cacheEffect(m_szFxName, error, warnings)) return false;
  setBoundingBox(CBoundingBox3D(CVector(-kEmitterHalfSize, -kEmitterHalfSize, -kEmitterHalfSize),
                                CVector(kEmitterHalfSize, kEmitterHalfSize, kEmitterHalfSize)));
  // Lets go of any effect and sound held from before, so a repeated set-up starts without them.
  killEffect();
  m_oSoundInstance.release();
  if (!m_szSoundName.isEmpty()) {
    // The sound's error and warnings go into locals and are dropped, so a missing sound does not
    // fail the set-up.
    FastString soundError;
    CStrList soundWarnings;
    m_oSound.cache(m_szSoundName, soundError, soundWarnings, true);
  }
  // A one-shot is armed whatever the level data says, so it goes off when processing begins.
  if (m_nType == eTypeOneShot) m_nState = m_nActive = 1;
  return true;
}

// Zeroing the handle makes a second call harmless, which matters because process calls this on
// every idle frame.
void CEmitter::killEffect() {
  if (m_nFxHandle) gFx.killEffect(m_nFxHandle);
  m_nFxHandle = 0;
}

void CEmitter::stopSound() {
  if (m_oSoundInstance.isActive()) m_oSoundInstance.stop();
}

void CEmitter::startSound() {
  // Returning while the sound plays lets process call this every frame; a sound that has ended is
  // started again.
  if (!m_oSound || m_oSoundInstance.isPlaying()) return;
  m_oSoundInstance = m_oSound.start(m_vecWorldPosition, this);
  if (m_oSoundInstance.isActive()) vNoteAct(eActSounded);
  // The overrides belong to the instance, so they are applied again after each start.
  if (m_nSetVolume) m_oSoundInstance.setVolume(m_fVolume);
  if (m_nSet3D) m_oSoundInstance.setMinMaxDist(m_fMinDist, m_fMaxDist);
}

// With bArmOneShot true, starting the effect also clears a one-shot's master switch, so it goes
// off once. activate passes true, while process passes false and leaves the switch to the timer.
void CEmitter::startEffect(bool bArmOneShot) {
  // A handle whose effect has finished does not count as running, so an emitter that is still
  // emitting starts the effect afresh.
  if (m_szFxName.isEmpty() || (m_nFxHandle && gFx.isEffectActive(m_nFxHandle))) return;
  m_nFxHandle = gFx.startEffect(m_szFxName, 0, true);
  if (!m_nFxHandle) return;
  vNoteAct(eActShowed);
  if (m_nType == eTypeOneShot) {
    if (bArmOneShot) m_nActive = 0;
  } else {
    // No time limit: it runs until the emitter kills or releases it.
    gFx.setEffectDuration(m_nFxHandle, 0.0f);
  }
  // The start call takes no position, so the new effect is placed here; setPos moves it from then
  // on.
  gFx.setEffectPositionAndOrientation(m_nFxHandle, m_vecWorldPosition, m_orientationMatrix);
}

void CEmitter::activate(bool bOn) {
  if (bOn) {
    m_nActive = 1;
    m_nState = 1;
    m_fEmitTimer = emitterRandomTime(m_fMinEmitTime, m_fMaxEmitTime);
    // The switch is cleared here as well as in startEffect, so that a one-shot with a sound but no
    // effect also goes off only once.
    if (m_oSound && !m_oSoundInstance.isPlaying()) {
      startSound();
      if (m_nType == eTypeOneShot) m_nActive = 0;
    }
    startEffect(true);
    return;
  }
  m_fEmitTimer = 0.0f;
  m_nState = 0;
  m_nActive = 0;
  // A one-shot's sound and effect are left to play out; the emitter only forgets the handle below,
  // and no longer moves or kills that effect.
  if (m_nType != eTypeOneShot) {
    stopSound();
    killEffect();
  }
  m_nFxHandle = 0;
}

// The same steps as activate(false), except that the effect is released instead of killed.
void CEmitter::releaseEffects() {
  m_fEmitTimer = 0.0f;
  m_nState = 0;
  m_nActive = 0;
  if (m_nType != eTypeOneShot) {
    stopSound();
    if (m_nFxHandle) gFx.releaseEffect(m_nFxHandle);
  }
  m_nFxHandle = 0;
}

// Moves each colour channel by its own random step and holds it between the start and end colours.
// With start 90, end 105 and a current value of 100, a step of +8 gives 108, held to 105. Each
// start channel should be no higher than its end channel. The top byte of the result is 0xFF.
uint32_t CEmitter::flickerColor(uint32_t current, uint32_t start, uint32_t end, int amount) {
  uint32_t result = 0xFF000000u;
  const int shifts[3] = {16, 8, 0};
  for (int shift : shifts) {
    int value = emitterChannel(current, shift) + iRand(-amount, amount);
    if (value < emitterChannel(start, shift))
      value = emitterChannel(start, shift);
    else if (value > emitterChannel(end, shift))
      value = emitterChannel(end, shift);
    result |= static_cast<uint32_t>(value & 0xFF) << shift;
  }
  return result;
}

void CEmitter::process(float dt) {
  // Done before anything else, so the glow, effect and sound below use this frame's camera
  // position.
  if (m_bAttachedToCamera && gMainView) setPosEulerAngles(&gMainView->m_vPosition, &gMainView->m_oAngles);
  bool bEmitting = false;
  // Only the value 1 counts as on.
  if (m_nActive != 1) {
    m_nState = 0;
  } else {
    m_fEmitTimer -= dt;
    switch (m_nType) {
      case eTypeOneShot:
        // With a longest time of 0 a one-shot emits for a single frame: state 1 is read and then
        // cleared, so later frames stay idle until activate sets it again.
        if (m_fMaxEmitTime == 0.0f) {
          bEmitting = m_nState == 1;
          m_nState = 0;
        } else if (m_fEmitTimer > 0.0f) {
          // With 0.05 seconds left and frames of 0.02, it emits at 0.03 and 0.01, and the third
          // frame switches it off.
          bEmitting = true;
          m_nState = 1;
        } else {
          activate(false);
        }
        break;
      case eTypeCycling:
        if (m_nState == 1) {
          if (m_fEmitTimer > 0.0f) {
            bEmitting = true;
          } else {
            // activate(false) clears the master switch too, so it must be set back to 1
            // afterwards; otherwise the wait below would never be counted.
            activate(false);
            m_nActive = 1;
            m_fWaitTimer = emitterRandomTime(m_fMinWaitTime, m_fMaxWaitTime);
          }
        } else {
          m_fWaitTimer -= dt;
          if (m_fWaitTimer <= 0.0f) {
            // Also draws the next emit time and starts the sound and the effect.
            activate(true);
            bEmitting = true;
          }
        }
        break;
      case eTypeContinuous:
        // Called every frame, which keeps a sound that ends by itself going.
        startSound();
        bEmitting = true;
        m_nState = 1;
        break;
      default:
        break;
    }
  }
  if (bEmitting) {
    if (m_nAddGlow) {
      // The new colour is stored back, so the next frame's flicker steps from it and not from the
      // start colour.
      if (m_nShouldFlicker)
        m_nCurrentColor = flickerColor(m_nCurrentColor, m_nStartColor, m_nEndColor, m_nFlickerAmount);
      gDynamicLightQueue->addGlowNextFrame(&m_vecWorldPosition, m_fGlowRadius, m_nCurrentColor, 0, 0, 0);
      // A glow-only emitter shows itself by its light alone.
      if (m_szFxName.isEmpty()) vNoteAct(eActShowed);
    }
    // False keeps a timed one-shot switched on until its emit time runs out.
    startEffect(false);
    m_oSoundInstance.setPosition(m_vecWorldPosition);
  } else if (m_nType != eTypeOneShot) {
    // One-shots are left out of this branch because their sound and effect may still be playing
    // out after the switch is off.
    stopSound();
    killEffect();
  }
}

// Unlike the idle branch of process, this stops one-shots too, as long as the emitter still holds
// their handle.
void CEmitter::stopProcessing(EStopProcessingReason reason) {
  CActor::stopProcessing(reason);
  killEffect();
  stopSound();
}

void CEmitter::setPos(const CVector* position, const CMatrix* rotation) {
  CActor::setPos(position, rotation);
  if (!m_szFxName.isEmpty() && m_nFxHandle && gFx.isEffectActive(m_nFxHandle))
    gFx.setEffectPositionAndOrientation(m_nFxHandle, m_vecWorldPosition, m_orientationMatrix);
}

// Adds no node of its own: it tests the box in the actor's space and notes the frame in which it
// was in view. instance and instanceRestore must stay paired.
CDisplayListNode* CEmitter::addToDisplayList(CDisplayList& displayList) {
  instance(displayList);
  if (displayList.checkBox(m_localBounds, kEmitterSceneBits) & kEmitterSceneBits) setLastVisibleFrame(gFrameNumber);
  displayList.instanceRestore();
  return nullptr;
}

bool CEmitter::collideWithMe(CCollisionInfo& info) {
  // Other kinds of query get false, so they pass through the emitter.
  return info.m_nPurpose == CCollisionInfo::kQueryActorBox && collideWithMyBoundingBox(info);
}

// Size, save and load all use the shared enabled-state helpers, so they must change together.
int CEmitter::getSaveStateSize() { return getEnabledStateSize(*this); }

void CEmitter::saveState(COutStream& stream) { saveEnabledState(*this, stream); }

bool CEmitter::loadState(CInStream& stream, String& error) {
  return loadEnabledState(*this, "CEmitter", stream, error);
}

void CEmitter::sendJoinProgressUpdate() {
  CActor::sendJoinProgressUpdate();
  // A one-shot that has already gone off has its switch at 0 and is not started again here.
  if (m_nActive == 1) activate(true);
}
