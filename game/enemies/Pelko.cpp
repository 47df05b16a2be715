// The allied sniper: registration and its script method, set-up and arming, and its two
// states, idle and the shot.
#include "game/enemies/Pelko.h"

#include "anim/SkeletalAnimation.h"
#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponBase.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Keeps a stationary rifleman who fires on a script's order. vSnipe stores the order in the snipe
// target and offset and sends E_SHOOT; entering S_SHOOT moves them to the shot target and offset,
// and vTakeShot uses those up, at the animation's signal or at the latest when the state is left.
// Two pairs are needed because a new order can arrive while the last shot is still pending. Each
// frame, process removes the body and fills an empty weapon slot before the base class runs.
int CPelko::fileVersion = 1;
const char* const CPelko::kModelName = "characters\\npcs\\pelko\\pelko.dfm";

// The header's constant sizes the array, so a third row does not compile until that constant is
// raised.
const CGameModelInstance::SAnimationLookup CPelko::s_aoAnimationLookup[kAnimationLookupCount] = {
    {eAnim_Idle, "pelko_idle_sniper_rifle"},
    {eAnim_Shoot, "pelko_idle_sniper_shoot"},
};

namespace {

const char kPelkoClass[] = "CPelko";
const char kPelkoAIChannel[] = "AI";
const char kPelkoCharacterChannel[] = "character";

// Arguments sit in 4-byte slots: the sniper at 0, the target at 4, the offset at 8. A call whose
// sniper does not resolve is dropped, while a null target goes on to vSnipe, which reports it.
void CPelko_vSnipe_proxy(void* block) {
  COstrelArguments a(block);
  if (CPelko* sniper = a.thisEntity<CPelko>(0, kPelkoClass, "vSnipe")) sniper->vSnipe(a.entity<CActor>(4), a.number(8));
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CPelko::CreateFunc() { return new (std::nothrow) CPelko; }

CEntityClassType& CPelko::registryEntry() {
  static CEntityClassType type(kPelkoClass, &CPelko::CreateFunc, &fileVersion, 1, &CBCCharacter::registryEntry(),
                               sizeof(CPelko), nullptr);
  return type;
}

void CPelko::initClass(CEntityClassTypeRegistry* registry) {
  // The result is not needed, as no properties depend on it.
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass(kPelkoClass, "CBCCharacter", -1);
  static const SOstrelNativeExport natives[] = {
      {"void vSnipe(@CActor poTargetActor, float fOffsetY = 0.0f)", CPelko_vSnipe_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kPelkoClass, natives);
}

// ---- Construction ----------------------------------------------------------------------------------

CPelko::CPelko() {
  m_modelInstance.setModelName(kModelName);
  m_poSM = new (std::nothrow) SM_Pelko;
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = kAnimationLookupCount;
  // 0 is eAnim_Idle, the animation S_IDLE plays.
  m_eInitialAnimation = 0;
}

CPelko::~CPelko() {}

int CPelko::getMemorySizeInBytes() {
  return CBCCharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CPelko) - sizeof(CBCCharacter));
}

void CPelko::createNetworkEntity(ENetCreateMode mode, CEntity* owner) { CBCCharacter::createNetworkEntity(mode, owner); }

// ---- Set-up and frame ------------------------------------------------------------------------------

bool CPelko::setup(String& error, CStrList& warnings) {
  if (!CBCCharacter::setup(error, warnings)) return false;
  // The rifle is made and taken away again, so set-up ends unarmed and the first process call does
  // the arming.
  vWeaponSetup();
  vWeaponDestroy();
  // Both pairs are cleared, so an order given before a repeated set-up is not carried over.
  m_hActor_SnipeTarget = CEntityHandle<CActor>();
  m_hActor_ShotTarget = CEntityHandle<CActor>();
  m_fSnipeOffsetY = 0.0f;
  m_fShotOffsetY = 0.0f;
  return true;
}

void CPelko::process(float dt) {
  // Done ahead of the base's frame, so that frame starts without a body and with a rifle even if
  // either has changed since the last one.
  killBodyAndGeom();
  vWeaponSetup();
  CBCCharacter::process(dt);
}

void CPelko::vWeaponSetup() {
  // The check makes repeated calls cheap and keeps one rifle in the slot; vTakeShot fires from
  // this same slot 0.
  if (!poGetWeapon(0)) poAddWeapon("CGaussRifle", eWeaponLocation_RightHand, "r_hand", nullptr, nullptr, nullptr);
}

void CPelko::onEnabled(bool bEnabled) {
  CBCCharacter::onEnabled(bEnabled);
  // Nothing is re-armed here on enabling, because the next process call finds the slot empty and
  // fills it.
  if (!bEnabled) vWeaponDestroy();
}

void CPelko::processAnimationSignal(const SAnimationEvent* event) {
  if (!event) {
    REDTEXT(kPelkoAIChannel, "CPelko::processAnimationSignal: event NULL\n");
    return;
  }
  // A null event or one of another kind is logged and dropped without reaching the base class; so
  // is the shot signal once handled, though without a message. Other signals of kind 0 are passed
  // on.
  if (event->m_kind != 0) {
    REDTEXT(kPelkoAIChannel, "CPelko::processAnimationSignal: wrong event type: %d\n", static_cast<int>(event->m_kind));
    return;
  }
  if (event->m_index == kSignalShot) {
    vTakeShot();
    return;
  }
  CBCCharacter::processAnimationSignal(event);
}

// ---- The shot --------------------------------------------------------------------------------------

void CPelko::vSnipe(CActor* poTargetActor, float fOffsetY) {
  if (!poTargetActor) {
    REDTEXT(kPelkoCharacterChannel, "CPelko::vSnipe: poTargetActor NULL\n");
    return;
  }
  // A dead target is turned away silently, and an order already waiting is left as it was.
  if (!poTargetActor->isLive()) return;
  // Target and offset must be stored before E_SHOOT is sent, since vStateSetup_Shoot reads them
  // and may run inside that call. A later order overwrites one not yet picked up.
  m_hActor_SnipeTarget = CEntityHandle<CActor>(poTargetActor);
  m_fSnipeOffsetY = fOffsetY;
  bProcessEvent(E_SHOOT, nullptr);
}

void CPelko::vTakeShot() {
  CActor* target = m_hActor_ShotTarget.ptr();
  // Dropped before the checks, so each order fires at most once: after the signal has taken the
  // shot, the call made on leaving the state finds no target and returns.
  m_hActor_ShotTarget = CEntityHandle<CActor>();
  if (!target || !target->isLive()) return;
  CWeaponBase* rifle = poGetWeapon(0);
  if (!rifle) return;
  if (CShotBase* shot = rifle->poAttackOnce_Shoot(this)) shot->vSetGuaranteedTarget(target, m_fShotOffsetY);
}

// ---- States ----------------------------------------------------------------------------------------

void CPelko::vSetupState() {
  switch (m_poSM->m_eCurrentState) {
    case S_IDLE: vStateSetup_Idle(); break;
    case S_SHOOT: vStateSetup_Shoot(); break;
    default: break;
  }
}

void CPelko::vProcessState(float dt) {
  switch (m_poSM->m_eCurrentState) {
    case S_IDLE: vStateProcess_Idle(dt); break;
    case S_SHOOT: vStateProcess_Shoot(dt); break;
    default: break;
  }
}

void CPelko::vExitState() {
  if (m_poSM->m_eCurrentState == S_SHOOT) vStateExit_Shoot();
}

void CPelko::vStateSetup_Idle() {
  m_modelInstance.bAnimation_PlayByEnum(eAnim_Idle, 0, true, 0.2f, 0.0f, true, 1.0f, -3);
}

void CPelko::vStateProcess_Idle(float dt) {
  // Starts the idle again through its own set-up should the animation ever report its end.
  if (m_modelInstance.bAnimation_Complete(0, false)) vStateSetup_Idle();
}

void CPelko::vStateSetup_Shoot() {
  // A shot still pending when a new target comes goes off first, at its own target.
  vTakeShot();
  m_hActor_ShotTarget = m_hActor_SnipeTarget;
  m_fShotOffsetY = m_fSnipeOffsetY;
  // The waiting pair is emptied once moved, so entering S_SHOOT without a new order leaves
  // vTakeShot nothing to fire at.
  m_fSnipeOffsetY = 0.0f;
  m_hActor_SnipeTarget = CEntityHandle<CActor>();
  m_modelInstance.bAnimation_PlayByEnum(eAnim_Shoot, 0, true, 0.2f, 0.0f, true, 1.0f, -2);
}

void CPelko::vStateProcess_Shoot(float dt) {
  // The shoot animation is played once and not looped, so its end is what closes the state.
  if (m_modelInstance.bAnimation_Complete(0, false)) bProcessEvent(E_DONE, nullptr);
}

// A shot animation without the signal still fires as the state is left.
void CPelko::vStateExit_Shoot() { vTakeShot(); }
