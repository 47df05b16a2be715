/*
 * Keeps one sound event playing at an actor's position. Set-up caches the named sound, and process
 * starts it whenever the instance is found idle, so looping comes from polling each frame and not
 * from the sound itself. The instance and the sound handle are stopped and released together, in
 * that order, both on a new set-up and on destruction.
 */
#include "game/props/SoundEmitter.h"

#include "core/math/BoundingBox3D.h"
#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CSoundEmitter::fileVersion = 1;

CEntityClassType& CSoundEmitter::registryEntry() {
  static CEntityClassType type("CSoundEmitter", &CSoundEmitter::CreateFunc, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CSoundEmitter), nullptr);
  return type;
}

void CSoundEmitter::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "Sound", "soundName", ENTITY_MEMBER_OFFSET(CSoundEmitter, soundName), true,
             sizeof(DynamicString));
    type.add(P::kTypeInt, "Set volume ?", "overrideSoundVolume", ENTITY_MEMBER_OFFSET(CSoundEmitter, overrideSoundVolume),
             true, 4);
    type.add(P::kTypeFloat, "Volume", "soundVolume", ENTITY_MEMBER_OFFSET(CSoundEmitter, soundVolume), true, 4);
    type.add(P::kTypeInt, "Set 3D properties ?", "overrideSoundMinMaxDist",
             ENTITY_MEMBER_OFFSET(CSoundEmitter, overrideSoundMinMaxDist), true, 4);
    type.add(P::kTypeFloat, "Minimum distance", "soundMinDist", ENTITY_MEMBER_OFFSET(CSoundEmitter, soundMinDist), true,
             4);
    type.add(P::kTypeFloat, "Maximum distance", "soundMaxDist", ENTITY_MEMBER_OFFSET(CSoundEmitter, soundMaxDist), true,
             4);
  }
  OstrelVirtualMachine::exportClass("CSoundEmitter", "CActor", -1);
}

CSoundEmitter::~CSoundEmitter() {
  // The instance is stopped before the handle to its sound is released, so nothing is still
  // playing from it.
  m_oInstance.stop();
  m_hSound.release();
}

bool CSoundEmitter::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The box is one unit on each side and stands on the actor's origin: x and z run from -0.5 to
  // 0.5, y from 0 to 1.
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 1.0f, 0.5f)));
  // Set-up may run again with another name, so the old sound is dropped first; with an empty name
  // the handle then stays released.
  m_oInstance.stop();
  m_hSound.release();
  if (!soundName.isEmpty()) m_hSound.cache(soundName);
  return true;
}

void CSoundEmitter::process(float) {
  // A start that did not take leaves the instance idle, so it is tried again on the next frame.
  if (!m_hSound || m_oInstance.isPlaying()) return;
  m_hSound.startNotified(getWorldPosition(), m_oInstance, this);
  if (m_oInstance.isPlaying()) vNoteAct(eActSounded);
  // The sound layer takes these without applying them yet.
  if (overrideSoundVolume != 0) m_oInstance.setCueVolume(soundVolume);
  // Volume and distances are given after each start, since they go to the instance just started; a
  // zero switch leaves that setting alone.
  if (overrideSoundMinMaxDist != 0) m_oInstance.setMinMaxDist(soundMinDist, soundMaxDist);
}
