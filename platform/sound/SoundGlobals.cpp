/*
 * Binds the sound calls of level scripts to the sound engine. Registration pairs each script
 * declaration with a native function; when a script calls it, the native wraps the raw argument
 * block in CSoundArguments, decodes the strings and actors, and acts on the engine only if they
 * all proved valid. A returned value overwrites the first slot of the same block, so natives with
 * a result find their parameters from byte 4 on, and void ones from byte 0. The handles filled by
 * cacheSfx are shared state that lasts until releaseScriptHandles.
 */
#include "platform/sound/SoundGlobals.h"

#include "core/math/Vector.h"
#include "entity/ActorBase.h"
#include "platform/sound/HSound.h"
#include "platform/sound/SoundEngine.h"
#include "script/OstrelCast.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

namespace {

// Filled from the front: entries below scriptHandleCount have been handed out, including those
// whose cache call returned false. The same name cached twice takes two entries.
HSound scriptHandles[SoundGlobals::kScriptHandleCount];
int scriptHandleCount = 0;

// The script's argument block: 4-byte slots at byte offsets (a vector takes three).
class CSoundArguments {
 public:
  // Keeps both pointers without copying, so the block and the function name must outlive this
  // object.
  CSoundArguments(void* block, const char* function) : m_block(static_cast<uint8_t*>(block)), m_szFunction(function) {}

  // The offset counts bytes, not slots, so the second slot is offset 4. Copying with memcpy avoids
  // alignment and aliasing trouble in the raw block.
  int32_t word(int offset) const {
    int32_t value;
    std::memcpy(&value, m_block + offset, 4);
    return value;
  }
  // Reinterprets the slot's bits as a float rather than converting an integer, so it fits only
  // parameters declared float.
  float number(int offset) const {
    float value;
    std::memcpy(&value, m_block + offset, 4);
    return value;
  }
  // Takes 12 bytes: a vector at offset 8 fills bytes 8 to 19, and the next parameter starts at 20.
  CVector vector(int offset) const {
    float xyz[3];
    std::memcpy(xyz, m_block + offset, 12);
    return CVector(xyz[0], xyz[1], xyz[2]);
  }
  // A string parameter's text; a word that names no string fails the call.
  const char* text(int offset) {
    const char* value = OstrelVirtualMachine::getStringText(static_cast<uint32_t>(word(offset)));
    // Null is still returned after the failure, so a caller must test ok() before it uses the
    // text.
    if (!value) fail("invalid String parameter");
    return value;
  }
  // An actor parameter: null for 0; a word that names no live actor fails the call.
  CActorBase* actor(int offset) {
    uint32_t reference = static_cast<uint32_t>(word(offset));
    // The cast yields null both when nothing is found and when the entity is not a CActorBase, so
    // both cases end in the failure below.
    CActorBase* actor = dynamic_cast<CActorBase*>(findEntityByReference(reference));
    // Reference 0 is the script's NULL and is allowed; callers receive a null actor while ok()
    // stays true.
    if (reference != 0 && !actor) fail("invalid actor reference");
    return actor;
  }
  bool ok() const { return m_bOk; }
  // Overwrites the slot at offset 0, so call it only from natives whose declaration returns a
  // value; in a void native that slot holds the first parameter.
  void result(int32_t value) const { std::memcpy(m_block, &value, 4); }

 private:
  void fail(const char* reason) {
    // Only the first failure is reported. A native can thus read all its parameters in a row and
    // test ok() once, and the script still gets a single exception.
    if (!m_bOk) return;
    m_bOk = false;
    // Gives, for example, "startSfx - invalid actor reference".
    FastString message("%s - %s", m_szFunction, reason);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }

  uint8_t* m_block;
  const char* m_szFunction;
  bool m_bOk = true;
};

void SoundGlobals_cacheSfx_proxy(void* block) {
  CSoundArguments a(block, "cacheSfx");
  const char* name = a.text(4);
  if (!a.ok()) return;
  bool bCached = false;
  // The entry is used up whether or not cache succeeds. When the count reaches kScriptHandleCount
  // nothing more is cached and the script gets false.
  if (scriptHandleCount < SoundGlobals::kScriptHandleCount) bCached = scriptHandles[scriptHandleCount++].cache(name);
  a.result(bCached);
}

// Slots: result 0, name 4, actor 8, controller speakers 12. The script receives the playing id, or
// 0 when the name is not found.
void SoundGlobals_startSfx_proxy(void* block) {
  CSoundArguments a(block, "startSfx");
  const char* name = a.text(4);
  CActorBase* actor = a.actor(8);
  if (!a.ok()) return;
  // The handle is local and ends with this call; the script keeps only the integer id, from which
  // killSfx and isSfxActive build an HSoundInstance again.
  HSound sound;
  a.result(sound.find(name) ? static_cast<int32_t>(sound.start(actor, nullptr, a.word(12), false, 0.0f).getPlayingId()) : 0);
}

// Slots: result 0, name 4, position 8 to 19, actor 20, controller speakers 24. The position's
// three slots push the later parameters back.
void SoundGlobals_startSfxSpatialized_proxy(void* block) {
  CSoundArguments a(block, "startSfxSpatialized");
  const char* name = a.text(4);
  CActorBase* actor = a.actor(20);
  if (!a.ok()) return;
  HSound sound;
  a.result(sound.find(name) ? static_cast<int32_t>(sound.start(a.vector(8), actor, nullptr, a.word(24), 0.0f).getPlayingId())
                            : 0);
}

// Shared by five script functions that are accepted but have no effect. All five are declared
// void, so no result has to be written.
void SoundGlobals_nothing_proxy(void* block) {}

void SoundGlobals_killSfx_proxy(void* block) {
  CSoundArguments a(block, "killSfx");
  // killSfx is void, so the handle is in slot 0; isSfxActive returns a bool and finds its handle
  // at offset 4.
  HSoundInstance instance(a.word(0));
  instance.stop();
}

void SoundGlobals_isSfxActive_proxy(void* block) {
  CSoundArguments a(block, "isSfxActive");
  a.result(HSoundInstance(a.word(4)).isActive());
}

void SoundGlobals_setMusic_proxy(void* block) {
  CSoundArguments a(block, "setMusic");
  const char* name = a.text(4);
  // The assigned result is true for any valid string, because setMusic below returns true
  // unconditionally.
  if (a.ok()) a.result(setMusic(name));
}

void SoundGlobals_setAmbience_proxy(void* block) {
  CSoundArguments a(block, "setAmbience");
  const char* name = a.text(4);
  if (!a.ok()) return;
  gSoundBase->setAmbience(name);
  // Tells the script that the name was a valid string; it carries no answer from the engine.
  a.result(true);
}

void SoundGlobals_setReverb_proxy(void* block) {
  CSoundArguments a(block, "setReverb");
  const char* name = a.text(4);
  if (a.ok()) a.result(gSoundBase->setMasterReverb(name));
}

void SoundGlobals_loadBank_proxy(void* block) {
  CSoundArguments a(block, "loadBank");
  const char* name = a.text(0);
  if (a.ok()) gSound->loadBank(name);
}

void SoundGlobals_unloadBank_proxy(void* block) {
  CSoundArguments a(block, "unloadBank");
  const char* name = a.text(0);
  if (a.ok()) gSound->unloadBank(name);
}

void SoundGlobals_soundEventGlobal_proxy(void* block) {
  CSoundArguments a(block, "soundEventGlobal");
  const char* name = a.text(4);
  if (a.ok()) a.result(soundEventGlobal(name));
}

void SoundGlobals_soundEventActor_proxy(void* block) {
  CSoundArguments a(block, "soundEventActor");
  const char* name = a.text(4);
  CActorBase* actor = a.actor(8);
  if (a.ok()) a.result(soundEventActor(name, actor));
}

void SoundGlobals_soundSetRtpcValueGlobal_proxy(void* block) {
  CSoundArguments a(block, "soundSetRtpcValueGlobal");
  const char* name = a.text(0);
  if (a.ok()) gSound->setParameter(name, a.number(4), nullptr);
}

// The value sits between the name and the actor: name 0, value 4, actor 8. A NULL actor is passed
// on as null.
void SoundGlobals_soundSetRtpcValueActor_proxy(void* block) {
  CSoundArguments a(block, "soundSetRtpcValueActor");
  const char* name = a.text(0);
  CActorBase* actor = a.actor(8);
  if (a.ok()) gSound->setParameter(name, a.number(4), actor);
}

void SoundGlobals_soundSetState_proxy(void* block) {
  CSoundArguments a(block, "soundSetState");
  const char* group = a.text(0);
  const char* state = a.text(4);
  if (a.ok()) gSound->setState(group, state);
}

void SoundGlobals_soundSetSwitchActor_proxy(void* block) {
  CSoundArguments a(block, "soundSetSwitchActor");
  const char* group = a.text(0);
  const char* value = a.text(4);
  CActorBase* actor = a.actor(8);
  if (a.ok()) gSound->setSwitch(group, value, actor);
}

void SoundGlobals_setMusicSwitch_proxy(void* block) {
  CSoundArguments a(block, "setMusicSwitch");
  const char* group = a.text(0);
  const char* value = a.text(4);
  // The bool from setMusicSwitch is dropped because the script declaration is void; writing it
  // would overwrite the group slot.
  if (a.ok()) setMusicSwitch(group, value);
}

void SoundGlobals_setAmbienceSwitch_proxy(void* block) {
  CSoundArguments a(block, "setAmbienceSwitch");
  const char* group = a.text(0);
  const char* value = a.text(4);
  if (a.ok()) gSound->setAmbienceSwitch(group, value);
}

// soundSetEnvironmentValueActor with n names and ratios, the actor, then n debug values.
void setEnvironmentValues(void* block, int count, const char* function) {
  CSoundArguments a(block, function);
  CSoundEngine::SoundEnvironmentValue values[4];
  // Entries from count on stay null, which is how the engine call is told that fewer than four
  // environments are given.
  const CSoundEngine::SoundEnvironmentValue* pointers[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < count; ++i) {
    values[i].m_szName = a.text(8 * i);
    values[i].m_fRatio = a.number(8 * i + 4);
    // Debug values follow the actor: 8 * count skips the pairs, 4 more skips the actor, then each
    // takes one slot.
    values[i].m_fDebugValue = a.number(8 * count + 4 + 4 * i);
    pointers[i] = &values[i];
  }
  CActorBase* actor = a.actor(8 * count);
  // The pointers refer to the local array above and are valid only until this function returns.
  if (a.ok()) gSound->setEnvironmentsValues(actor, pointers[0], pointers[1], pointers[2], pointers[3]);
}

void SoundGlobals_soundSetEnvironmentValueActor_proxy(void* block) {
  setEnvironmentValues(block, 1, "soundSetEnvironmentValueActor");
}
void SoundGlobals_soundSetEnvironmentValueActor2_proxy(void* block) {
  setEnvironmentValues(block, 2, "soundSetEnvironmentValueActor2");
}
void SoundGlobals_soundSetEnvironmentValueActor3_proxy(void* block) {
  setEnvironmentValues(block, 3, "soundSetEnvironmentValueActor3");
}
void SoundGlobals_soundSetEnvironmentValueActor4_proxy(void* block) {
  setEnvironmentValues(block, 4, "soundSetEnvironmentValueActor4");
}

// With a count of 0 the loop is skipped, the actor is read from offset 0, and the engine gets four
// null pointers.
void SoundGlobals_soundClearEnvironmentActor_proxy(void* block) { setEnvironmentValues(block, 0, "soundClearEnvironmentActor"); }

void SoundGlobals_soundDryLevelActor_proxy(void* block) {
  CSoundArguments a(block, "soundDryLevelActor");
  // The dry level comes first in the declaration, so the actor is in the second slot.
  CActorBase* actor = a.actor(4);
  if (a.ok()) gSound->setDryLevelValue(actor, a.number(0));
}

void SoundGlobals_soundSetEnvironmentVolume_proxy(void* block) {
  CSoundArguments a(block, "soundSetEnvironmentVolume");
  const char* name = a.text(0);
  if (a.ok()) gSound->setEnvironmentVolume(name, a.number(4));
}

// The eight volumes are passed on in the order of the script declaration, at offsets 4 to 32;
// changing the order in one place means changing it in the other.
void SoundGlobals_soundSetEnvironmentSpeakerVolumes_proxy(void* block) {
  CSoundArguments a(block, "soundSetEnvironmentSpeakerVolumes");
  const char* name = a.text(0);
  if (a.ok())
    gSound->setEnvironmentIndividualSpeakerVolumes(name, a.number(4), a.number(8), a.number(12), a.number(16),
                                                    a.number(20), a.number(24), a.number(28), a.number(32));
}

void SoundGlobals_soundBypassEnvironment_proxy(void* block) {
  CSoundArguments a(block, "soundBypassEnvironment");
  const char* name = a.text(0);
  // The script's bool fills a whole slot, and any nonzero word counts as true.
  if (a.ok()) gSound->bypassEnvironment(name, a.word(4) != 0);
}

}  // namespace

void SoundGlobals::initClass() {
  OstrelVirtualMachine::forwardDeclareClass("CVector");
  initClass_IMPL();
}

void SoundGlobals::initClass_IMPL() {
  OstrelVirtualMachine::exportEnum("EControllerSpeaker");
  // Apart from None, each value is a separate bit, so several can share one int: speakers 1 and 3
  // give 2 + 8 = 10.
  const struct {
    const char* name;
    int value;
  } speakers[] = {{"eControllerSpeaker_None", 0}, {"eControllerSpeaker_1", 2},  {"eControllerSpeaker_2", 4},
                  {"eControllerSpeaker_3", 8},    {"eControllerSpeaker_4", 16}, {"eControllerSpeaker_Only", 32}};
  for (const auto& speaker : speakers)
    OstrelVirtualMachine::exportEnumValue("EControllerSpeaker", speaker.name, speaker.value);
  // The order and types in each declaration fix the byte offsets its native reads, so edit the two
  // together. An omitted actor defaults to NULL and reaches the native as reference 0.
  const struct {
    const char* declaration;
    OstrelNativeFunction function;
  } natives[] = {
      {"bool cacheSfx(string name)", SoundGlobals_cacheSfx_proxy},
      {"int startSfx(string name, @CActorBase actor = NULL, int controllerSpeakers = 0)", SoundGlobals_startSfx_proxy},
      {"int startSfxSpatialized(string name, vector pos, @CActorBase actor = NULL, int controllerSpeakers = 0)",
       SoundGlobals_startSfxSpatialized_proxy},
      {"void setSfxVolume(int handle, float volume)", SoundGlobals_nothing_proxy},
      {"void setSfxFrequency(int handle, float frequency)", SoundGlobals_nothing_proxy},
      {"void pauseSfx(int handle, bool flag)", SoundGlobals_nothing_proxy},
      {"void killSfx(int handle)", SoundGlobals_killSfx_proxy},
      {"bool isSfxActive(int handle)", SoundGlobals_isSfxActive_proxy},
      {"bool setMusic(string name)", SoundGlobals_setMusic_proxy},
      {"bool setAmbience(string name)", SoundGlobals_setAmbience_proxy},
      {"bool setReverb(string name)", SoundGlobals_setReverb_proxy},
      {"void loadMixSnapshot(string name)", SoundGlobals_nothing_proxy},
      {"void unloadMixSnapshot()", SoundGlobals_nothing_proxy},
      {"void loadBank(string name)", SoundGlobals_loadBank_proxy},
      {"void unloadBank(string name)", SoundGlobals_unloadBank_proxy},
      {"bool soundEventGlobal(string eventName)", SoundGlobals_soundEventGlobal_proxy},
      {"bool soundEventActor(string eventName, @CActor actor)", SoundGlobals_soundEventActor_proxy},
      {"void soundSetRtpcValueGlobal(string szRtpcName, float fValue)", SoundGlobals_soundSetRtpcValueGlobal_proxy},
      {"void soundSetRtpcValueActor(string szRtpcName, float fValue, @CActor actor)",
       SoundGlobals_soundSetRtpcValueActor_proxy},
      {"void soundSetState(string pszStateGroupName, string pszStateValue)", SoundGlobals_soundSetState_proxy},
      {"void soundSetSwitchActor(string pszSwitchGroupName, string pszSwitchValue, @CActor actor)",
       SoundGlobals_soundSetSwitchActor_proxy},
      {"void setMusicSwitch(string pszSwitchGroupName, string pszSwitchValue)", SoundGlobals_setMusicSwitch_proxy},
      {"void setAmbienceSwitch(string pszSwitchGroupName, string pszSwitchValue)", SoundGlobals_setAmbienceSwitch_proxy},
      {"void soundSetEnvironmentValueActor(string pszEnvironmentName1, float fEnvironmentRatio1, @CActor actor, float "
       "fOptionalDebugDataToDisplayInWwise1)",
       SoundGlobals_soundSetEnvironmentValueActor_proxy},
      {"void soundSetEnvironmentValueActor2(string pszEnvironmentName1, float fEnvironmentRatio1, string "
       "pszEnvironmentName2, float fEnvironmentRatio2, @CActor actor, float fOptionalDebugDataToDisplayInWwise1, float "
       "fOptionalDebugDataToDisplayInWwise2)",
       SoundGlobals_soundSetEnvironmentValueActor2_proxy},
      {"void soundSetEnvironmentValueActor3(string pszEnvironmentName1, float fEnvironmentRatio1, string "
       "pszEnvironmentName2, float fEnvironmentRatio2, string pszEnvironmentName3, float fEnvironmentRatio3, @CActor "
       "actor, float fOptionalDebugDataToDisplayInWwise1, float fOptionalDebugDataToDisplayInWwise2, float "
       "fOptionalDebugDataToDisplayInWwise3)",
       SoundGlobals_soundSetEnvironmentValueActor3_proxy},
      {"void soundSetEnvironmentValueActor4(string pszEnvironmentName1, float fEnvironmentRatio1, string "
       "pszEnvironmentName2, float fEnvironmentRatio2, string pszEnvironmentName3, float fEnvironmentRatio3, string "
       "pszEnvironmentName4, float fEnvironmentRatio4, @CActor actor, float fOptionalDebugDataToDisplayInWwise1, float "
       "fOptionalDebugDataToDisplayInWwise2, float fOptionalDebugDataToDisplayInWwise3, float "
       "fOptionalDebugDataToDisplayInWwise4)",
       SoundGlobals_soundSetEnvironmentValueActor4_proxy},
      {"void soundClearEnvironmentActor(@CActor actor)", SoundGlobals_soundClearEnvironmentActor_proxy},
      {"void soundDryLevelActor(float fDryLevel, @CActor actor)", SoundGlobals_soundDryLevelActor_proxy},
      {"void soundSetEnvironmentVolume(string pszEnvironmentName, float fEnvironmentVolume)",
       SoundGlobals_soundSetEnvironmentVolume_proxy},
      {"void soundSetEnvironmentSpeakerVolumes(string pszEnvironmentName, float fFrontLeftSpeakerVolume, float "
       "fFrontRightSpeakerVolume, float fCenterSpeakerVolume, float fRearLeftSpeakerVolume, float "
       "fRearRightSpeakerVolume, float fLFEVolume, float fExtraLeftSpeakerVolume, float fExtraRightSpeakerVolume)",
       SoundGlobals_soundSetEnvironmentSpeakerVolumes_proxy},
      {"void soundBypassEnvironment(string pszEnvironmentName, bool bBypass)", SoundGlobals_soundBypassEnvironment_proxy},
  };
  // The null first argument goes with every entry, as these are free functions rather than methods
  // of a script class.
  for (const auto& native : natives) OstrelVirtualMachine::exportNativeFunction(nullptr, native.declaration, native.function);
}

int SoundGlobals::getScriptHandleCount() { return scriptHandleCount; }

bool setMusic(const char* name) {
  gSoundBase->setMusic(name);
  return true;
}

bool soundEventActor(const char* name, CActorBase* actor) {
  HSound sound;
  // Null and empty names are rejected before the lookup, so find is reached only with real text.
  if (!name || !name[0] || !sound.find(name)) return false;
  // What start returns is ignored: true means the event was found, not that it is playing.
  sound.start(actor, nullptr, 0, false, 0.0f);
  return true;
}

bool soundEventGlobal(const char* name) { return soundEventActor(name, nullptr); }

bool setMusicSwitch(const char* group, const char* value) { return gSound->setMusicSwitch(group, value); }

// Resets the count, so the next cacheSfx begins at entry 0 again, and releases the whole array,
// including entries that were never filled.
void releaseScriptHandles() {
  scriptHandleCount = 0;
  for (HSound& handle : scriptHandles) handle.release();
}
