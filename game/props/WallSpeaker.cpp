/*
 * Gives a wall speaker its class registration, its three operations and its death. Script proxies
 * and replicated calls lead to the same start, kill and release. start switches the linked emitter
 * on, hands the dialogue line to the subtitle system and keeps the handle of the talking effect in
 * m_nTalkEffect. That handle ties the paths together: kill, the subtitle's completion callback and
 * the dead state all let it go through vReleaseTalkEffect.
 */
#include "game/props/WallSpeaker.h"

#include "actors/Emitter.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/props/UlbrekVexlerTV.h"
#include "game/ui/hud/OverlayGlobals.h"
#include "platform/sound/SoundGlobals.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CWallSpeaker::fileVersion = 1;
const char* const CWallSpeaker::kTalkEffect = "Objects\\Speaker\\speakertalk.lxa";
const char* const CWallSpeaker::kBreakSound = "Play_Speaker_Break";

namespace {

const char* const kSpeakerDeathEffect = "Objects\\PowerBox\\PowerBoxExplode.lxa";

// Fetches the speaker from argument 0 for the proxies below, which drop the call when this gives
// null.
CWallSpeaker* speakerThis(const COstrelArguments& args, const char* method) {
  return args.thisEntity<CWallSpeaker>(0, "CWallSpeaker", method);
}
void CWallSpeaker_start_proxy(void* block) {
  if (CWallSpeaker* s = speakerThis(COstrelArguments(block), "start")) s->start();
}
void CWallSpeaker_kill_proxy(void* block) {
  if (CWallSpeaker* s = speakerThis(COstrelArguments(block), "kill")) s->kill();
}
void CWallSpeaker_release_proxy(void* block) {
  if (CWallSpeaker* s = speakerThis(COstrelArguments(block), "release")) s->release();
}

}  // namespace

CEntityClassType& CWallSpeaker::registryEntry() {
  static CEntityClassType type("CWallSpeaker", &CWallSpeaker::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CWallSpeaker), nullptr);
  return type;
}

void CWallSpeaker::initClass(CEntityClassTypeRegistry* registry) {
  // The properties are added only when registerClass succeeds; the script exports further down run
  // either way.
  if (registryEntry().registerClass(registry)) {
    typedef CEntityProperty P;
    CEntityClassType& t = registryEntry();
    t.add(P::kTypeHActor, "My Emitter", "emitter", ENTITY_MEMBER_OFFSET(CWallSpeaker, emitter), true,
          sizeof(CEntityHandle<CActor>));
    // Calls carry no data, so each is added with size 0. The loop gives all three the same two
    // flags.
    const struct {
      const char* tag;
      uintptr_t offset;
    } calls[] = {
        {"CWallSpeaker_CRPC_start", ENTITY_MEMBER_OFFSET(CWallSpeaker, CWallSpeaker_CRPC_start)},
        {"CWallSpeaker_CRPC_kill", ENTITY_MEMBER_OFFSET(CWallSpeaker, CWallSpeaker_CRPC_kill)},
        {"CWallSpeaker_CRPC_release", ENTITY_MEMBER_OFFSET(CWallSpeaker, CWallSpeaker_CRPC_release)},
    };
    for (const auto& call : calls)
      t.add(P::kTypeRemoteCall, "None", call.tag, call.offset, true, 0)
          ->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
    t.add(P::kTypeString, "Sound Name", "soundName", ENTITY_MEMBER_OFFSET(CWallSpeaker, soundName), true,
          sizeof(DynamicString));
    t.add(P::kTypeString, "Sound Stop Name", "soundStopName", ENTITY_MEMBER_OFFSET(CWallSpeaker, soundStopName), true,
          sizeof(DynamicString));
    t.add(P::kTypeInt, "Subtitle Icon", "m_eIcon", ENTITY_MEMBER_OFFSET(CWallSpeaker, m_eIcon), true, 4);
  }
  OstrelVirtualMachine::exportClass("CWallSpeaker", "CMultiStateSwitch", -1);
  static const SOstrelNativeExport natives[] = {
      {"void start()", CWallSpeaker_start_proxy},
      {"void kill()", CWallSpeaker_kill_proxy},
      {"void release()", CWallSpeaker_release_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CWallSpeaker", natives);
}

CEntity* CWallSpeaker::create() {
  CWallSpeaker* s = new CWallSpeaker;
  s->modelFileName = "objects\\wall_speaker\\wall_speaker.dfm";
  s->activationType = eActivationDamage;
  s->m_nInitialState = 1;
  s->oneShot = true;
  // Neither m_eIcon nor m_nTalkEffect has an initializer in the class, so they get their first
  // values here. bTalking depends on the handle starting at 0.
  s->m_eIcon = 0;
  s->m_nTalkEffect = 0;
  return s;
}

bool CWallSpeaker::setup(String& error, CStrList& warnings) {
  // Set before setupDestructible so that the name is already in place when the inherited set-up
  // runs. If that set-up fails, the talking effect is not cached and the failure is returned.
  m_szEffectDeath = kSpeakerDeathEffect;
  return setupDestructible(error, warnings) && gFx.cacheEffect(kTalkEffect, error, warnings);
}

// A handle that is not 0 may belong to an effect that has already ended, so gFx is asked as well.
bool CWallSpeaker::bTalking() const { return m_nTalkEffect != 0 && gFx.isEffectActive(m_nTalkEffect); }

void CWallSpeaker::vActivateEmitter(bool bOn) {
  if (CEmitter* e = dynamic_cast<CEmitter*>(emitter.ptr())) e->activate(bOn);
}

// The handle is zeroed even if the effect ended by itself, so a second call finds nothing to
// release.
void CWallSpeaker::vReleaseTalkEffect() {
  if (bTalking()) gFx.releaseEffect(m_nTalkEffect);
  m_nTalkEffect = 0;
}

void CWallSpeaker::start() {
  if (eGetCurrentState() == S_DEAD) return;
  // The emitter comes on before the line is looked up: with an empty sound name or an unknown tag
  // it still runs, but without subtitle or effect.
  vActivateEmitter(true);
  if (soundName.isEmpty()) return;
  const CDialogDatabaseEntry* entry = OstrelVirtualMachine::findDialogEntryByTag(soundName);
  if (!entry) return;
  // The last this comes back as the callback's data, which is how the static function finds the
  // speaker whose effect it must release.
  addSubtitleWithAudioCallback(m_eIcon, entry, this, true, 0.0f, &CWallSpeaker::OnSubtitleAudioCompleted, this, 0);
  vNoteAct(eActSounded);
  m_nTalkEffect = gFx.startEffect(kTalkEffect, 0, true);
  // Handle 0 means that no effect was started, so there is nothing to place.
  if (m_nTalkEffect) {
    gFx.setEffectPositionAndOrientation(m_nTalkEffect, m_vecWorldPosition, m_oOrientation);
    gFx.setEffectDuration(m_nTalkEffect, 0.0f);
  }
}

// The subtitle itself is not cancelled here. If its completion callback comes later, it finds
// handle 0 and releases nothing more.
void CWallSpeaker::kill() {
  vActivateEmitter(false);
  soundEventActor(soundStopName, this);
  vReleaseTalkEffect();
}

// Acts only on the linked emitter's effects; the talking effect and the sound stay as they are,
// unlike in kill.
void CWallSpeaker::release() {
  if (CEmitter* e = dynamic_cast<CEmitter*>(emitter.ptr())) e->releaseEffects();
}

// The completion flag is ignored, so a line cut short is treated like one that ended. The screens
// return to idle even when data is null.
void CWallSpeaker::OnSubtitleAudioCompleted(TSubtitle*, bool, void* data) {
  if (CWallSpeaker* speaker = static_cast<CWallSpeaker*>(data)) speaker->vReleaseTalkEffect();
  vVexlerTVPlayIdleAnimation();
}

void CWallSpeaker::setupStateDead() {
  // Runs first so that the stop sound is posted before the break sound. kill has no check for the
  // dead state, so it works here whatever the state already reads.
  kill();
  soundEventActor(kBreakSound, this);
  CMultiStateSwitch::setupStateDead();
}
