// The armoured enemy: the enemy class pattern on its own machine, the armour's hurt rules,
// the weak point and the alert rings, the mortar, the grenade gun and its aim help.
#include "game/enemies/TrumboltZododi.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/GunKinds.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/TrumboltGrenade.h"
#include "game/weapons/WeaponBase.h"
#include "anim/SkeletalAnimation.h"
#include "game/weapons/DisarmableGuns.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

// Builds an enemy that takes no damage until an explosion stuns it, then shows a glowing weak
// point. Registration publishes the class and its tweak values, the constructor picks the state
// machine and the brains, and setup caches the effects before the AI character's set-up. In play a
// brain action becomes a state machine event, the state plays an animation, and signals in it
// launch the mortar or let the grenade gun fire. Damage passes through vAdjustHurtValues, where
// being stunned decides between full damage and none. process, onEnabled, vDead and the destructor
// share the two effect handles.
int CTrumboltZododi::fileVersion = 1;
SAICharacterTweaks CTrumboltZododi::sGVar_oTweaks;
// Held in degrees and turned into radians where it is used. The comparison there is strict, so 0
// gives no aim help at all.
float CTrumboltZododi::sGVar_fGrenadeShot_CheatHeading = 30.0f;
const char* const CTrumboltZododi::kModelName = "characters\\enemies\\trumbolt_mench\\trumbolt_mench.dfm";
const char* const CTrumboltZododi::kVFX_WeakPoint = "Characters\\Trumbolt\\FlipLid_Glow.lxa";
const char* const CTrumboltZododi::kVFX_Ricochet = "Weapon\\Hits\\Bullet\\Ricochet.lxa";
const char* const CTrumboltZododi::kVFX_Rings = "Characters\\Trumbolt\\TrumboltRings.lxa";

namespace {

const char kArmouredChannel[] = "AI";
const int kAnim_Spawn = 1;
const int kAnim_Mortar = 92;
// Has to stay a key of the lookup table below, because bAIConditionGrenadeExists asks the model by
// this number whether a throw is under way.
const int kAnim_GrenadeWalk = 98;
const int kSignalMortar = 819;

}  // namespace

// 1 is the spawn (the AI character's alert), 46-48 its finishers on the weak point, 98 the
// walk that throws the grenade (the shoot state's start).
const CGameModelInstance::SAnimationLookup CTrumboltZododi::s_aoAnimationLookup[] = {
    {1, "spawn_01"},
    {16, "walk_forward_01"},
    {18, "atk_melee_01"},
    {19, "atk_melee_01"},
    {20, "atk_melee_01"},
    {21, "atk_melee_01"},
    {22, "atk_melee_01"},
    {46, "atk_trumboltbutton_01"},
    {47, "atk_trumboltbutton_02"},
    {48, "atk_trumboltbutton_03"},
    {54, "atk_trumboltbutton_back"},
    {67, "dmg_left_ground"},
    {68, "dmg_left_ground"},
    {69, "dmg_right_ground"},
    {70, "dmg_right_ground"},
    {71, "dmg_left_ground"},
    {72, "dmg_left_ground"},
    {73, "dmg_left_ground"},
    {74, "dmg_right_ground"},
    {75, "dmg_right_ground"},
    {76, "dmg_left_ground"},
    {77, "idle_combat_01"},
    {87, "sleep_01"},
    {90, "atk_melee_01"},
    {92, "atk_mortar"},
    {98, "walk_forward_grenade"},
    {113, "dmg_front_stunned_01"},
    {114, "idle_stunned_01"},
    {115, "getup_01"},
    {125, "walk_forward_01"},
};
// Derived from the array, so adding or removing a row needs no second edit here.
const int CTrumboltZododi::s_nAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CTrumboltZododi::CreateFunc() { return new (std::nothrow) CTrumboltZododi; }

// The type object is a local static, built on the first call. Its arguments call the parent's
// registryEntry, so the parent's type object exists first whatever order the source files are
// initialised in.
CEntityClassType& CTrumboltZododi::registryEntry() {
  static CEntityClassType type("CTrumboltZododi", &CTrumboltZododi::CreateFunc, &fileVersion, 1,
                               &CAICharacter::registryEntry(), sizeof(CTrumboltZododi), nullptr);
  return type;
}

void CTrumboltZododi::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  // The property is tied to the member by its offset, and it is added only when registerClass
  // returns true.
  if (type.registerClass(registry))
    type.add(CEntityProperty::kTypeBool, "Has Mortar", "m_bHasMortar", ENTITY_MEMBER_OFFSET(CTrumboltZododi, m_bHasMortar),
             true, sizeof(bool));
  OstrelVirtualMachine::exportClass("CTrumboltZododi", "CAICharacter", -1);
  vSetUpTweakValues_AICharacter("Enemy_TrumboltZododi", sGVar_oTweaks);
  // The table receives the address of the static float, which is the same one the aim help reads.
  // Without a table the built-in 30 degrees stays.
  if (gGVars)
    gGVars->insertPersistentFloat("Weapon_GunTrumboltGrenade", "CheatHeading", &sGVar_fGrenadeShot_CheatHeading, 0.0f,
                                  90.0f, 1.0f, eUnitDimensionNone);
}

// ---- Construction and set-up -----------------------------------------------------------------------

CTrumboltZododi::CTrumboltZododi() {
  m_poSM = new SM_Trumbolt;
  m_modelInstance.setModelName(kModelName);
  // Set-up starts in the passive slot, so that slot needs one of the brains spawned here.
  m_nBrainSlotAtSetup = kBrainPassive;
  vBrainSpawn(this, kBrainPassive, "TrumboltPassive");
  vBrainSpawn(this, kBrainAlert, "TrumboltAlert");
  vBrainSpawn(this, kBrainActive, "TrumboltActive");
  m_eAwarenessTweakPage = 2;  // "Awareness_Trumbolt"
  m_szBone_Sight = "d_head";
  // Just a pointer to the static table is kept, so the instances share it. Pointer and count have
  // to be changed together.
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = s_nAnimationLookupCount;
  // No stun stars, no weapon preset, and a hit does not make it track the hero.
  m_szVFX_Stun = nullptr;
  m_eWeaponPreset = 0;
  m_bAwareWhenHurt = false;
}

// The members are handles and not the effects themselves, so the effects are stopped here before
// the handles vanish with the object.
CTrumboltZododi::~CTrumboltZododi() {
  vVFXKill(m_nVFX_WeakPoint);
  vVFXKill(m_nVFX_Passive);
}

// Adds what this class has beyond its parent, since the parent's call counts its own part: with
// sizes of 1000 and 1012 bytes the extra is 12.
int CTrumboltZododi::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CTrumboltZododi) - sizeof(CAICharacter));
}

bool CTrumboltZododi::setup(String& error, CStrList& warnings) {
  // Its own effects first: a missing one refuses the enemy before anything of it is built.
  for (const char* effect : {kVFX_WeakPoint, kVFX_Ricochet, kVFX_Rings})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  if (!CAICharacter::setup(error, warnings)) return false;
  // A set-up that runs again must not inherit effects from before it; process starts them anew
  // when their conditions hold.
  vVFXKill(m_nVFX_WeakPoint);
  vVFXKill(m_nVFX_Passive);
  // The property is passed as the flag itself, so a later set-up can show the part again as well
  // as hide it. vOverrideBrainData switches the action by the same property, which keeps look and
  // behaviour in step.
  CGameModelInstance::vPart_Enable(&m_modelInstance, "part_mortar", m_bHasMortar);
  return true;
}

void CTrumboltZododi::onEnabled(bool bEnabled) {
  // Stopped here directly, because otherwise it is process that ends these effects, and that would
  // depend on another frame being run.
  if (!bEnabled) {
    vVFXKill(m_nVFX_WeakPoint);
    vVFXKill(m_nVFX_Passive);
  }
  CAICharacter::onEnabled(bEnabled);
}

void CTrumboltZododi::vDead(bool bSilent) {
  // A second call ends here, before the effects or the parent's death handling are touched again.
  if (m_bKilled) return;
  vVFXKill(m_nVFX_WeakPoint);
  vVFXRelease(m_nVFX_Passive);
  CAICharacter::vDead(bSilent);
}

// ---- The frame and the signals ---------------------------------------------------------------------

void CTrumboltZododi::process(float dt) {
  // The AI character's frame may end the enemy (a fall out of the world): asked after it.
  CEntityHandle<CActor> hSelf(this);
  CAICharacter::process(dt);
  // An empty handle means the object is gone, so nothing below may read a member.
  if (!hSelf.ptr()) return;
  if (bAlive() && m_modelInstance.bAnimation_PlayingByEnum(kAnim_Spawn, 0)) {
    // A handle of 0 means no rings are playing. The test starts the effect once instead of on
    // every frame of the spawn animation.
    if (m_nVFX_Passive == 0) vVFXPlay(m_nVFX_Passive, kVFX_Rings, getWorldPosition(), getOrientation());
  } else {
    vVFXRelease(m_nVFX_Passive);
  }
  // S_HURT is in the list because a hit on the stunned enemy raises E_HURT; without it the glow
  // would drop out at a flinch. Death stops the glow even if one of these states is still running.
  if (bInState(S_STUN) || bInState(S_STUNIDLE) || bInState(S_HURT) || bInState(S_SYNCKILL)) {
    if (!bAlive())
      vVFXKill(m_nVFX_WeakPoint);
    else if (m_nVFX_WeakPoint == 0)
      vVFXPlay_Tag(m_nVFX_WeakPoint, kVFX_WeakPoint, "red_button");
  } else {
    vVFXKill(m_nVFX_WeakPoint);
  }
}

void CTrumboltZododi::processAnimationSignal(const SAnimationEvent* event) {
  if (!event) {
    REDTEXT(kArmouredChannel, "CTrumboltZododi::processAnimationSignal: event NULL\n");
    return;
  }
  if (event->m_kind != 0) {
    REDTEXT(kArmouredChannel, "CTrumboltZododi::processAnimationSignal: wrong event type: %d\n",
            static_cast<int>(event->m_kind));
    return;
  }
  // The mortar signal ends here and does not reach the AI character. With no hero in the list
  // nothing is launched, but the signal still counts as handled.
  if (event->m_index == kSignalMortar) {
    if (CActor* hero = gHeroCount > 0 ? gHeroList[0] : nullptr)
      CAreaOfEffect::poCreate("CAreaOfEffect_TrumboltMortar", this, hero->getWorldPosition(), getOrientation());
    return;
  }
  // The grenade gun fires only while a grenade walk plays or a grenade is out.
  if (event->m_index == kSignalShootLocation1 && !bAIConditionGrenadeExists(this, nullptr)) return;
  CAICharacter::processAnimationSignal(event);
}

// Walks the actor list and stops at the first match. The answer holds for the level and not for
// one enemy: while one of two armoured enemies plays its grenade walk, processAnimationSignal lets
// the other's shoot signal through too. No game base, or an empty list, gives false.
bool CTrumboltZododi::bAIConditionGrenadeExists(CActor*, CActor*) {
  for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = actor->getNextActor()) {
    if (dynamic_cast<CTrumboltGrenade*>(actor)) return true;
    CTrumboltZododi* armoured = dynamic_cast<CTrumboltZododi*>(actor);
    if (armoured && armoured->m_modelInstance.bAnimation_PlayingByEnum(kAnim_GrenadeWalk, 0)) return true;
  }
  return false;
}

// ---- Weapons ---------------------------------------------------------------------------------------------

void CTrumboltZododi::vWeaponSetup() {
  // Each slot is tested before it is filled, so repeated calls ahead of the first frame add
  // nothing twice. After that frame a lost weapon is not replaced.
  if (m_bProcessed) return;
  if (!poGetWeapon(0)) poAddWeapon("CMeleeTrumbolt", eWeaponLocation_LeftHand, nullptr, "d_gun_roll", "punchL", nullptr);
  if (!poGetWeapon(1)) poAddWeapon("CMeleeTrumbolt", eWeaponLocation_RightHand, nullptr, "d_r_hand", "punchR", nullptr);
  if (!poGetWeapon(2)) {
    CWeaponBase* butt = poAddWeapon("CMeleeTrumbolt", eWeaponLocation_Body, nullptr, "d_head", "punchR", nullptr);
    // The radius can be set only on a weapon that was really made, hence the test.
    if (butt) butt->vOverrideSet_MeleeRadius(this, 4.0f);
  }
  // The slot number matters: vDetermineWeaponOverrides looks in slot 3 and casts what it finds, so
  // a different weapon there would end the aim help.
  if (!poGetWeapon(3)) poAddWeapon("CGunTrumboltGrenade", eWeaponLocation_LeftHand, "muzzle", nullptr, nullptr, nullptr);
}

void CTrumboltZododi::vDetermineWeaponOverrides() {
  // The parent's overrides come first, so the grenade direction is laid over them.
  CAICharacter::vDetermineWeaponOverrides();
  CWeaponBase* gun = dynamic_cast<CGunTrumboltGrenade*>(poGetWeapon(3));
  CActor* target = m_hTargetActor.ptr();
  if (!bInState(S_SHOOT) || !gun || !target) return;
  CVector muzzle;
  if (!m_modelInstance.bTag_GetWorldPos("muzzle", muzzle)) muzzle = getWorldPosition();
  const CVector& aim = target->getWorldPosition();
  // Height is dropped, so both the angle test and the direction given to the gun are level.
  const CVector toTarget(aim.x - muzzle.x, 0.0f, aim.z - muzzle.z);
  // The difference is wrapped so that headings on both sides of the half turn compare properly:
  // facing 170 degrees with the target at -175 gives 345, which wraps to 15 in size and lies
  // within the default 30.
  const float fOff = wrapPi(delta2Orient(toTarget).heading - delta2Orient(vecGetForwardXZ()).heading);
  if (std::fabs(fOff) < sGVar_fGrenadeShot_CheatHeading * kPi / 180.0f) gun->vOverrideSet_ShootDirection(this, toTarget);
}

// ---- The armour -----------------------------------------------------------------------------------------

float CTrumboltZododi::fStunTime() const {
  float fTime = fGetTweak_Stun_Time();
  // Without persistent data there is no difficulty to ask for, and the page's time is used
  // unscaled. A time of 6 with a scalar of 0.5 gives 3.
  if (gPersistentData) {
    // Hard is counted as normal here.
    const int nDifficulty = gPersistentData->nGetDifficulty() == 2 ? 1 : gPersistentData->nGetDifficulty();
    fTime *= gPersistentData->fGetTweak_Stun_Difficulty_Scalar(nDifficulty);
  }
  return fTime;
}

void CTrumboltZododi::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                        const SDamageInfo& damage, bool bTestOnly) {
  const bool bStunnedNow = bStunned();
  // Stun damage during a stun winds the timer back to its full length and does not add to what is
  // left. A test call leaves the timer alone.
  if (!bTestOnly && bStunnedNow && eType == eDamageStun) m_fStunTimer = fStunTime();
  if (bStunnedNow) {
    eEvent = E_HURT;
    return;
  }
  // The armour is up from here on. The amount is cleared before the type is looked at, so even the
  // explosion that stuns takes no health.
  fDamage = 0.0f;
  switch (eType) {
    case eDamageExplosion:
      eEvent = eAwareness_GetActingAwareness() != 0 ? E_STUN : kNoEvent;
      break;
    case eDamageBullet: {
      eEvent = kNoEvent;
      // The partner may be null or no shot at all, and the cast gives null for both. A shot from a
      // CAdvancedRifle keeps its own impact effect; one without a weapon gets the ricochet.
      CShotBase* shot = dynamic_cast<CShotBase*>(damage.collisionNotify.m_partner.m_poActor);
      if (shot && !dynamic_cast<CAdvancedRifle*>(shot->poGetWeapon())) shot->m_szImpactVFXOverride = kVFX_Ricochet;
      break;
    }
    default:
      eEvent = kNoEvent;
      break;
  }
}

void CTrumboltZododi::vDetermineTargetable() {
  CAICharacter::vDetermineTargetable();
  // An enemy that is dead and not stunned keeps the flags just as the parent set them.
  if (!bAlive() && !bStunned()) return;
  vSetGameActorFlag(c_mGameActorFlag_Targetable | c_mGameActorFlag_TraverseTarget, true);
  CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr;
  CShield* shield = hero ? hero->poGetShield() : nullptr;
  // Written as true or false on each pass that gets here, so the flag falls once the grenade is
  // off the shield, or when there is no hero or shield.
  vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, shield && shield->bGrenadeAttached());
}

// ---- Brains and actions ------------------------------------------------------------------------------------

void CTrumboltZododi::vDetermineBrain() {
  // Read before the parent chooses a brain. The pass that enters the alert brain therefore keeps
  // the flag, and the next pass clears it, whichever brain that one ends on.
  const int nBefore = nGetActiveBrain();
  CAICharacter::vDetermineBrain();
  if (m_bNewAlert && nBefore == kBrainAlert) m_bNewAlert = false;
}

void CTrumboltZododi::vOverrideBrainData() {
  CAICharacter::vOverrideBrainData();
  if (nGetActiveBrain() >= 0) vBrainSetActionEnabled("Mortar", m_bHasMortar);
}

void CTrumboltZododi::vSetUpAIAction(const char* szAction) {
  // The action just raises an event. Once the machine is in S_AI_MORTAR, vSetupState plays the
  // animation and vProcessState ends the state.
  if (szAction && __qev_stricmp(szAction, "Mortar") == 0) {
    bProcessEvent(E_AI_MORTAR, nullptr);
  } else if (szAction && strcmp(szAction, "TauntNoPath") == 0) {
    bProcessEvent(E_AI_IDLE, nullptr);
  } else {
    CAICharacter::vSetUpAIAction(szAction);
  }
}

// ---- States ---------------------------------------------------------------------------------------------------

void CTrumboltZododi::vSetupState() {
  if (m_poSM && m_poSM->m_eCurrentState == S_AI_MORTAR) {
    bPlay(kAnim_Mortar);
    return;
  }
  CAICharacter::vSetupState();
}

void CTrumboltZododi::vProcessState(float dt) {
  if (m_poSM && m_poSM->m_eCurrentState == S_AI_MORTAR) {
    // The state has no timer of its own; it lasts as long as its animation.
    if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
    return;
  }
  CAICharacter::vProcessState(dt);
}

void CTrumboltZododi::vExitState() {
  if (m_poSM && m_poSM->m_eCurrentState == S_AI_MORTAR) return;
  CAICharacter::vExitState();
}

void CTrumboltZododi::vStateSetup_ControlMethod() {
  // Done ahead of the parent so that it finds a living enemy: 3 health hit for 5 stands at -2 and
  // becomes 1.
  if (m_fHealth <= 0.0f) m_fHealth = 1.0f;
  CAICharacter::vStateSetup_ControlMethod();
}

void CTrumboltZododi::vStateSetup_Stun() {
  CAICharacter::vStateSetup_Stun();
  // Set after the parent's set-up, so the scaled time stands whatever the parent put in the timer.
  m_fStunTimer = fStunTime();
}

const char* CTrumboltZododi::szGetAnimation_OtherSync(const char* szMine) {
  if (szMine && __qev_stricmp(szMine, "atk_melee_01") == 0) return "atk_counter_trumbolt_melee_01";
  return szMine;
}

// bBeingCountered holds for the whole punch, while this also needs the animation to be inside its
// marked range, so the animation data decides the hero's timing.
bool CTrumboltZododi::bCounterable(CActor* poAttacker) {
  return bAlive() && bInState(S_MELEE) && poAttacker && poAttacker->bIsEnemy(this) &&
         m_modelInstance.bAnimation_InRange("counter", 0);
}

// The states named here are settled without the parent; other states, or a missing machine, are
// left to it.
int CTrumboltZododi::eDetermineImmovableState() const {
  if (m_poSM) {
    switch (m_poSM->m_eCurrentState) {
      case S_SHOOT:
        return 0;
      case S_HURT:
      case S_MELEE:
      case S_STUN:
        return 1;
      default:
        break;
    }
  }
  return CAICharacter::eDetermineImmovableState();
}
