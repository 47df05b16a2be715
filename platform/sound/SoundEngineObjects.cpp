// Game objects, events, the listener, environments, and the kit's reports on their way
// to the main thread.
#include "platform/sound/SoundEngine.h"

#include "core/Fatal.h"
#include "core/math/EulerAngles.h"
#include "entity/ActorBase.h"
#include "kits/sound/AkSoundEngine.h"
#include "platform/Thread.h"
#include "platform/sound/WwiseEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Has the same bits as kNoObject but is SetPosition's listener argument, not an object id.
const uint32_t kAllListeners = 0xFFFFFFFFu;
// With 640 actor slots this asks for at least 1280 buckets.
static_assert(CSoundEngine::kMaxActorObjects <= CGameObjectSlotIndex::kBuckets / 2,
              "the actor objects' index has room for half its buckets' count of slots");
// Tied to the four value parameters of setEnvironmentsValues, so the two have to change together.
const int kMaxEnvironmentValues = 4;

AkSoundPosition makeSoundPosition(const CVector& position, const CVector& orientation) {
  return {{position.x, position.y, position.z}, {orientation.x, orientation.y, orientation.z}};
}

// Runs on the kit's audio thread: nothing here may touch game objects. The report waits
// for the main thread, which delivers it only if its owner is still there.
void SoundInformationNotificationCallback(AkCallbackType type, AkCallbackInfo* info) {
  if (info) gSound->queueNotice(type, *info);
}

}  // namespace

// Game objects.

int CSoundEngine::findActorSlot(const void* key) const { return m_oActorObjectIndex.find(m_aActorObjects, key); }

// Turns a key of unknown type into an actor. The cast holds because the slot's pointer was stored
// from a CActorBase pointer; null means the key is not a registered actor.
const CActorBase* CSoundEngine::findRegisteredActor(const void* key) const {
  int nSlot = findActorSlot(key);
  return nSlot < 0 ? nullptr : static_cast<const CActorBase*>(m_aActorObjects[nSlot].m_poKey);
}

// Picks the object in a fixed order: the forced one, the actor's, the non-actor's, then one of the
// 32 shared objects 7 to 38. Each fall to a shared object moves the counter on, even for the same
// key.
uint32_t CSoundEngine::getGameObjectForKey(void* key) {
  if (m_nForcedGameObject != kNoObject) return m_nForcedGameObject;
  if (key) {
    int nSlot = findActorSlot(key);
    if (nSlot >= 0) return m_aActorObjects[nSlot].m_nId;
    CSoundEngineBase* poBase = this;
    uint32_t nId = static_cast<uint32_t>(poBase->getGameObjectIDForNonActor(key));
    if (nId != kNoObject) return nId;
  }
  // With the counter at 38 the answer is 38; the counter becomes 39 and wraps to 7, so it never
  // enters the actors' range.
  uint32_t nId = m_nRoundRobin++;
  if (m_nRoundRobin >= kRoundRobinEnd) m_nRoundRobin = kFirstRoundRobinObject;
  return nId;
}

namespace {

// Takes the first free slot of a table for the key (ids follow from the slot index).
// The slot index; -1 when the key holds a slot already, -2 when the table is full.
int takeGameObjectSlot(SGameObjectSlot* table, int count, const void* key, uint32_t firstId) {
  // The starting value doubles as the answer for a full table.
  int nFree = -2;
  for (int n = 0; n < count; ++n) {
    // The scan runs on past the first free slot, because the key may sit behind a gap left by an
    // earlier release. Stopping at the gap would register the key twice.
    if (table[n].m_poKey == key) return -1;
    if (nFree < 0 && !table[n].m_poKey) nFree = n;
  }
  if (nFree >= 0) {
    table[nFree].m_poKey = key;
    // Non-actor slot 0 gets id 679 and slot 255 gets 934; actor ids end at 678, so the two ranges
    // never meet.
    table[nFree].m_nId = firstId + static_cast<uint32_t>(nFree);
  }
  return nFree;
}

// Frees the key's slot, if it has one. The key is tested in the loop condition because free slots
// hold null, and a null key would match one of them.
void releaseGameObjectSlot(SGameObjectSlot* table, int count, const void* key) {
  for (int n = 0; key && n < count; ++n) {
    if (table[n].m_poKey != key) continue;
    // Has to come before the slot is cleared, as the id is lost after that.
    AK::SoundEngine::UnregisterGameObj(table[n].m_nId);
    table[n].m_poKey = nullptr;
    table[n].m_nId = CSoundEngine::kNoObject;
    return;
  }
}

}  // namespace

// Finds the actor and a free slot through the index instead of scanning the table, so each change
// to a slot's key must be matched by an add or remove on the index.
bool CSoundEngine::registerActorGameObject(const CActorBase* actor, const char* name) {
  if (!actor) return false;
  if (findActorSlot(actor) >= 0) return true;
  const int nSlot = m_oActorObjectIndex.firstFree(kMaxActorObjects);
  if (nSlot < 0) return false;
  m_aActorObjects[nSlot].m_poKey = actor;
  m_aActorObjects[nSlot].m_nId = kFirstActorObject + static_cast<uint32_t>(nSlot);
  // The index is given only the table and the slot number, so the key must already be in the slot.
  m_oActorObjectIndex.add(m_aActorObjects, nSlot);
  // The kit's answer is not looked at: the slot is the actor's either way.
  AK::SoundEngine::RegisterGameObj(m_aActorObjects[nSlot].m_nId, name);
  return true;
}

bool CSoundEngine::registerNonActorGameObject(const void* object, const char* name) {
  if (!object) return false;
  int nSlot = takeGameObjectSlot(m_aNonActorObjects, kMaxNonActorObjects, object, kFirstNonActorObject);
  // Here -1 (already registered) becomes true and -2 (table full) becomes false.
  if (nSlot < 0) return nSlot == -1;
  return AK::SoundEngine::RegisterGameObj(m_aNonActorObjects[nSlot].m_nId, name) == AK_Success;
}

void CSoundEngine::unregisterActorGameObject(const CActorBase* actor) {
  const int nSlot = findActorSlot(actor);
  if (nSlot < 0) return;
  AK::SoundEngine::UnregisterGameObj(m_aActorObjects[nSlot].m_nId);
  // The index must drop the slot while the slot still holds its key; clearing the key first would
  // leave the index nothing to look it up by.
  m_oActorObjectIndex.remove(m_aActorObjects, nSlot);
  m_aActorObjects[nSlot].m_poKey = nullptr;
  m_aActorObjects[nSlot].m_nId = kNoObject;
}

void CSoundEngine::unregisterNonActorGameObject(const void* object) {
  releaseGameObjectSlot(m_aNonActorObjects, kMaxNonActorObjects, object);
}

unsigned long CSoundEngine::getGameObjectIDForNonActor(const void* object) const {
  // Free slots hold a null key, so a null object would otherwise match one.
  if (!object) return kNoObject;
  for (const SGameObjectSlot& slot : m_aNonActorObjects) {
    if (slot.m_poKey == object) return slot.m_nId;
  }
  return kNoObject;
}

void CSoundEngine::setPositionAndOrientationForNonActorGameObject(const void* object, const CVector& position,
                                                                  const CVector& orientation) {
  uint32_t nId = static_cast<uint32_t>(getGameObjectIDForNonActor(object));
  if (nId != kNoObject) AK::SoundEngine::SetPosition(nId, makeSoundPosition(position, orientation), kAllListeners);
}

// StopAll takes kNoObject as every object, so only a null key may lead there. A key that is no
// registered actor stops nothing.
void CSoundEngine::stopAllInstances(void* key, bool flag) {
  if (!key) {
    AK::SoundEngine::StopAll(kNoObject);
    return;
  }
  int nSlot = findActorSlot(key);
  if (nSlot >= 0) AK::SoundEngine::StopAll(m_aActorObjects[nSlot].m_nId);
}

// Parameters, states, switches and the listener.

void CSoundEngine::setParameter(const char* name, float value, const CActorBase* actor) const {
  // Unlike in stopAllInstances, a failed lookup is meant to fall through to kNoObject, which gives
  // the parameter global scope.
  int nSlot = findActorSlot(actor);
  AK::SoundEngine::SetRTPCValue(name, value, nSlot >= 0 ? m_aActorObjects[nSlot].m_nId : kNoObject);
}

void CSoundEngine::setState(const char* group, const char* state) const {
  if (group && state) AK::SoundEngine::SetState(group, state);
}

// A switch belongs to one game object and has no global form, so an unregistered actor gives
// false.
bool CSoundEngine::setSwitch(const char* group, const char* value, const CActorBase* actor) const {
  int nSlot = findActorSlot(actor);
  if (!group || !value || nSlot < 0) return false;
  return AK::SoundEngine::SetSwitch(group, value, m_aActorObjects[nSlot].m_nId) == AK_Success;
}

bool CSoundEngine::setMusicSwitch(const char* group, const char* value) const {
  if (!group || !value) return false;
  return AK::SoundEngine::SetSwitch(group, value, kMusicObject) == AK_Success;
}

bool CSoundEngine::setAmbienceSwitch(const char* group, const char* value) const {
  if (!group || !value) return false;
  return AK::SoundEngine::SetSwitch(group, value, kAmbienceObject) == AK_Success;
}

// Builds the listener's front and top vectors from angles in radians. With all angles 0, front is
// (0, 0, 1) and top is (0, 1, 0); a pitch of a quarter turn gives front (0, -1, 0) and top (0, 0,
// 1), so positive pitch looks down. Velocity and index are not used.
void CSoundEngine::setListener(const CVector* position, const CVector* velocity, const CEulerAngles* orientation,
                               int index) {
  if (!position || !orientation) return;
  float sp = sinf(orientation->pitch), cp = cosf(orientation->pitch);
  float sh = sinf(orientation->heading), ch = cosf(orientation->heading);
  float sb = sinf(orientation->bank), cb = cosf(orientation->bank);
  AkListenerPosition oListener;
  oListener.OrientationFront = {sh * cp, -sp, ch * cp};
  oListener.OrientationTop = {sh * sp * cb - ch * sb, cp * cb, sh * sb + ch * sp * cb};
  oListener.Position = {position->x, position->y, position->z};
  AK::SoundEngine::SetListenerPosition(oListener, 0);
}

// Events.

HSoundInstance CSoundEngine::playSound(unsigned long eventId, void* key, const char* name, int controllerSpeakers,
                                       bool flag, float value) {
  // The object is chosen and its environments are set before the event is posted, so the sound
  // starts with them in place.
  uint32_t nObject = getGameObjectForKey(key);
  applyEnvironmentForActor(key, nullptr);
  // Asks for markers only and sends the key as the cookie. The key may be stale when a marker is
  // delivered, which is why deliverNotice looks it up again and does not use it directly.
  AkPlayingID nPlayingId = AK::SoundEngine::PostEvent(static_cast<AkUniqueID>(eventId), nObject, AK_Marker,
                                                      SoundInformationNotificationCallback, key, 0, nullptr);
  return HSoundInstance(static_cast<int>(nPlayingId));
}

HSoundInstance CSoundEngine::playPositionalSound(unsigned long eventId, const CVector& position, void* key,
                                                 const char* name, int controllerSpeakers, float value) {
  uint32_t nObject = getGameObjectForKey(key);
  applyEnvironmentForActor(key, &position);
  // Moves the object itself, so for a registered key other sounds playing on that object move too.
  // The orientation is a fixed upward vector.
  AK::SoundEngine::SetPosition(nObject, makeSoundPosition(position, CVector(0.0f, 1.0f, 0.0f)), kAllListeners);
  AkPlayingID nPlayingId =
      AK::SoundEngine::PostEvent(static_cast<AkUniqueID>(eventId), nObject, 0, nullptr, nullptr, 0, nullptr);
  return HSoundInstance(static_cast<int>(nPlayingId));
}

// Passes the instance's address as the cookie, so the instance must stay at that address until
// forgetNotifiedInstance is called for it. A report is matched by address and playing id together.
void CSoundEngine::playNotifiedPositionalSound(unsigned long eventId, const CVector& position,
                                               HSoundInstance& instance, int notifications, void* key) {
  uint32_t nObject = getGameObjectForKey(key);
  AK::SoundEngine::SetPosition(nObject, makeSoundPosition(position, CVector(0.0f, 1.0f, 0.0f)), kAllListeners);
  applyEnvironmentForActor(key, &position);
  // The instance forgets an earlier sound it was told about before it takes the new one.
  forgetNotifiedInstance(&instance);
  int nFree = -1;
  for (int n = 0; n < kMaxNotifiedInstances && nFree < 0; ++n) {
    if (!m_aNotifiedInstances[n].m_poInstance) nFree = n;
  }
  if (nFree < 0) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::playNotifiedPositionalSound - more than %d notified sounds",
            kMaxNotifiedInstances);
  }
  // With no table entry a report could not be delivered, so the kit is asked for none.
  uint32_t nFlags = nFree < 0 ? 0 : static_cast<uint32_t>(notifications);
  AkPlayingID nPlayingId = AK::SoundEngine::PostEvent(static_cast<AkUniqueID>(eventId), nObject, nFlags,
                                                      SoundInformationNotificationCallback, &instance, 0, nullptr);
  instance = static_cast<int>(nPlayingId);
  // A playing id of 0 means the kit did not start the event. In both cases the instance keeps the
  // id but gets no playing flag or event id here.
  if (nPlayingId == 0 || nFree < 0) return;
  // The kit's thread may report on this sound before the entry is written. Nothing is lost, since
  // reports wait in the queue until the main thread delivers them.
  m_aNotifiedInstances[nFree].m_poInstance = &instance;
  m_aNotifiedInstances[nFree].m_nPlayingId = nPlayingId;
  instance.setIsPlaying(true);
  instance.setEventId(static_cast<uint32_t>(eventId));
}

// Reports from the kit's thread.

void CSoundEngine::queueNotice(AkCallbackType type, const AkCallbackInfo& info) {
  // The casts below are valid only for these three types, whose info structures derive from the
  // event one.
  if (type != AK_EndOfEvent && type != AK_Duration && type != AK_Marker) return;
  const AkEventCallbackInfo& event = static_cast<const AkEventCallbackInfo&>(info);
  // Everything needed is copied here, since the kit's structure and its label last only as long as
  // the callback. Labels are cut to 63 characters.
  SNotice oNotice = {};
  oNotice.m_eType = type;
  oNotice.m_nPlayingId = event.playingID;
  oNotice.m_poCookie = info.pCookie;
  if (type == AK_Duration) oNotice.m_fDuration = static_cast<const AkDurationCallbackInfo&>(info).fDuration;
  if (type == AK_Marker) {
    const char* szLabel = static_cast<const AkMarkerCallbackInfo&>(info).strLabel;
    snprintf(oNotice.m_szLabel, sizeof(oNotice.m_szLabel), "%s", szLabel ? szLabel : "");
  }
  if (!lockMutex(m_poNoticeMutex)) return;
  // A full ring keeps the older reports and drops the new one.
  if (m_nNoticeCount == kMaxNotices) {
    ++m_nDroppedNotices;
  } else {
    // With head 1000 and 30 reports waiting, the new one goes to 1030 % 1024 = 6.
    m_aNotices[(m_nNoticeHead + m_nNoticeCount) % kMaxNotices] = oNotice;
    ++m_nNoticeCount;
  }
  unlockMutex(m_poNoticeMutex);
}

int CSoundEngine::getDroppedNoticeCount() const { return m_nDroppedNotices; }

void CSoundEngine::forgetNotifiedInstance(const HSoundInstance* instance) {
  for (SNotifiedInstance& entry : m_aNotifiedInstances) {
    // A default entry has a null instance, which marks it free for playNotifiedPositionalSound.
    if (entry.m_poInstance == instance) entry = SNotifiedInstance();
  }
}

void CSoundEngine::deliverNotice(const SNotice& notice) {
  // The cookie's meaning depends on the start: playSound sends a key, a notified start sends an
  // instance. A marker whose cookie is an instance finds no actor and is dropped.
  if (notice.m_eType == AK_Marker) {
    // Only a registered actor is known to be alive and to be an actor at all.
    const CActorBase* poActor = findRegisteredActor(notice.m_poCookie);
    if (poActor) const_cast<CActorBase*>(poActor)->soundMarkerCallback(notice.m_szLabel);
    return;
  }
  for (SNotifiedInstance& entry : m_aNotifiedInstances) {
    // The id is compared as well because an instance can be reused; a late report on its earlier
    // sound must not touch the new one.
    if (entry.m_poInstance != notice.m_poCookie || entry.m_nPlayingId != notice.m_nPlayingId) continue;
    HSoundInstance* poInstance = const_cast<HSoundInstance*>(entry.m_poInstance);
    if (poInstance->getPlayingId() != notice.m_nPlayingId) return;
    // The kit gives durations in milliseconds, so 2500 becomes 2.5 seconds.
    if (notice.m_eType == AK_EndOfEvent) poInstance->setIsPlaying(false);
    else poInstance->setLengthInSeconds(notice.m_fDuration / 1000.0f);
    return;
  }
}

// Takes one report at a time and delivers it with the mutex released, so the kit's thread can go
// on queueing while an actor's callback runs. Reports that arrive meanwhile are delivered in the
// same call.
void CSoundEngine::deliverNotices() {
  for (;;) {
    SNotice oNotice;
    if (!lockMutex(m_poNoticeMutex)) return;
    bool bAny = m_nNoticeCount > 0;
    if (bAny) {
      // Copied out under the lock, because the ring slot may be overwritten once it is released.
      oNotice = m_aNotices[m_nNoticeHead];
      m_nNoticeHead = (m_nNoticeHead + 1) % kMaxNotices;
      --m_nNoticeCount;
    }
    unlockMutex(m_poNoticeMutex);
    if (!bAny) return;
    deliverNotice(oNotice);
  }
}

// Environments.

void CSoundEngine::applyEnvironmentForActor(void* key, const CVector* position) {
  CVector oPoint;
  if (position) {
    oPoint = *position;
  } else {
    const CActorBase* poActor = findRegisteredActor(key);
    if (!poActor) return;
    oPoint = poActor->getWorldPosition();
  }
  if (!key) return;
  SoundEnvironmentValue aValues[kMaxEnvironmentValues];
  int nValues = 0;
  for (CWwiseEnvironment* poVolume : m_apoEnvironments) {
    // codePoint answering 0 counts as inside.
    if (!poVolume || poVolume->codePoint(oPoint) != 0) continue;
    // The volume puts its room's sound on a sound started inside it.
    poVolume->vNoteAct(eActSounded);
    SoundEnvironmentValue aSettings[4];
    poVolume->vGetEnvironmentSettings(aSettings[0], aSettings[1], aSettings[2], aSettings[3]);
    for (const SoundEnvironmentValue& setting : aSettings) {
      // Room for four: the first four named environments are kept.
      if (setting.m_szName && setting.m_szName[0] && nValues < kMaxEnvironmentValues) {
        aValues[nValues++] = {setting.m_szName, setting.m_fRatio, 0.0f};
      }
    }
  }
  // Also called when no volume matched: the four nulls become a count of 0, so the kit gets an
  // empty list.
  setEnvironmentsValues(key, nValues > 0 ? &aValues[0] : nullptr, nValues > 1 ? &aValues[1] : nullptr,
                        nValues > 2 ? &aValues[2] : nullptr, nValues > 3 ? &aValues[3] : nullptr);
}

// Packs the values that are not null to the front, so value1 and value3 alone are sent as two
// entries. Each value's name must not be null; the debug value is not sent.
void CSoundEngine::setEnvironmentsValues(void* key, const SoundEnvironmentValue* value1,
                                         const SoundEnvironmentValue* value2, const SoundEnvironmentValue* value3,
                                         const SoundEnvironmentValue* value4) {
  if (!key) return;
  uint32_t nObject = getGameObjectForKey(key);
  const SoundEnvironmentValue* apoValues[kMaxEnvironmentValues] = {value1, value2, value3, value4};
  AkEnvironmentValue aKitValues[kMaxEnvironmentValues];
  uint32_t nCount = 0;
  for (const SoundEnvironmentValue* poValue : apoValues) {
    if (!poValue) continue;
    aKitValues[nCount].EnvID = AK::SoundEngine::GetIDFromString(poValue->m_szName);
    aKitValues[nCount].fControlValue = poValue->m_fRatio;
    ++nCount;
  }
  AK::SoundEngine::SetGameObjectEnvironmentsValues(nObject, aKitValues, nCount);
}

void CSoundEngine::setDryLevelValue(void* key, float level) {
  if (key) AK::SoundEngine::SetGameObjectDryLevelValue(getGameObjectForKey(key), level);
}

void CSoundEngine::setEnvironmentVolume(const char* name, float volume) {
  if (name) AK::SoundEngine::SetEnvironmentVolume(AK::SoundEngine::GetIDFromString(name), volume);
}

void CSoundEngine::bypassEnvironment(const char* name, bool bypass) {
  if (name) AK::SoundEngine::BypassEnvironment(AK::SoundEngine::GetIDFromString(name), bypass);
}

// Looks through the whole table for the volume before taking a gap, since the gap may lie ahead of
// its existing entry.
bool CSoundEngine::registerEnvironmentObject(CWwiseEnvironment* environment) {
  for (CWwiseEnvironment* poVolume : m_apoEnvironments) {
    if (poVolume == environment) return true;
  }
  for (CWwiseEnvironment*& poVolume : m_apoEnvironments) {
    if (!poVolume) {
      poVolume = environment;
      return true;
    }
  }
  return false;
}

// Leaves a gap that applyEnvironmentForActor skips. The table holds plain pointers, so a volume
// must be taken out before it is destroyed.
void CSoundEngine::unregisterEnvironmentObject(CWwiseEnvironment* environment) {
  for (CWwiseEnvironment*& poVolume : m_apoEnvironments) {
    if (poVolume == environment) {
      poVolume = nullptr;
      return;
    }
  }
}
