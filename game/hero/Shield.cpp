/*
 * Moves the hero's shield through its states: it hangs on a tag of its owner or holder, flies out,
 * returns, lies at a drop point or is pulled back. Each frame process() brings the targets up to
 * date, copies the owner's opacity and runs the step of the current state, which may pick the
 * state for the next frame. A throw takes its target from the marked queue, and the sweep and the
 * damage record it prepares serve the whole flight. m_fThrownTime is shared: it times the flight
 * out, carries a recall and then counts how long the shield has lain. Leaving flight has to clear
 * the trail and the loop sound as well as the state, so state changes go through the methods that
 * do both.
 */
#include "game/hero/Shield.h"

#include "anim/DeformableModel.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/BCCharacter.h"
#include "game/enemies/SyrelleSkorva.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/props/VexlerChallenge.h"
#include "game/weapons/WeaponBase.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

int CShield::fileVersion = 1;

const char* const CShield::c_szModel = "Weapons\\shield\\shield.dfm";
const char* const CShield::c_szVFX_MotionTrail = "Projectiles\\ShieldTrail\\ShieldTrail.lxa";
const char* const CShield::c_szVFX_MotionTrailRazor = "Characters\\Harvik\\Powerups\\RazorShield.lxa";
const char* const CShield::c_szVFX_ImpactFlash = "Hits\\ImpactFlash\\ImpactFlash.lxa";
const char* const CShield::c_szVFX_ImpactFlashStun = "Hits\\ImpactFlash\\ImpactFlashStun.lxa";
const char* const CShield::c_szVFX_Selectable = "Characters\\Harvik\\Focus_Star\\FocusStar_Selectable.lxa";
const char* const CShield::c_szVFX_Targeted = "Characters\\Harvik\\Focus_Star\\FocusStar_Activated.lxa";
const char* const CShield::c_szVFX_ShieldLocationIndicator = "Characters\\Harvik\\Mission\\Mission_WayPoint.lxa";
const char* const CShield::c_szPullAnimation = "shield_retrieve_wall_01";
const char* const CShield::c_szAwareness_ReflectSound = "ShieldHit";

// Starting values of the tweak page, which holds their addresses. The flight code reads them at
// each use, so a changed value acts on a shield already in the air.
float CShield::sGVar_fDamage_Character = 0.0f;
float CShield::sGVar_fDamage_NonCharacter = 10.0f;
float CShield::sGVar_fPickup_SuckRadius = 4.0f;
float CShield::sGVar_fMaxThrownTime = 3.0f;
float CShield::sGVar_fMinThrowReturnTime = 0.25f;
float CShield::sGVar_fAwareness_HitSoundRadius = 10.0f;
float CShield::sGVar_fThrow_BerserkerReturnTime = 5.0f;
float CShield::sGVar_fThrow_SpeedBerserker = 80.0f;
float CShield::sGVar_fThrow_SpeedHarvik = 80.0f;
float CShield::sGVar_fThrow_SpeedReturn = 60.0f;
float CShield::sGVar_fLocationIndicatorOffsetY = 2.5f;
float CShield::sGVar_fLocationIndicatorOffsetZ = -2.0f;

namespace {

// Both boxes share the top at 0.2; blocking widens the sides from 2 to 3 units and lowers the
// bottom from -0.5 to -1.
const CBoundingBox3D kNormalBox(CVector(-1.0f, -0.5f, -1.0f), CVector(1.0f, 0.2f, 1.0f));
const CBoundingBox3D kBlockingBox(CVector(-1.5f, -1.0f, -1.5f), CVector(1.5f, 0.2f, 1.5f));

// The tags of the attach modes, by mode (0 has none).
const char* const kAttachTags[] = {nullptr, "l_shield", "r_shield", "back_shield", "r_hand"};

// The trail's effects, cached by set-up: any failure fails it.
const char* const kShieldEffects[] = {
    CShield::c_szVFX_MotionTrail, CShield::c_szVFX_MotionTrailRazor, CShield::c_szVFX_ImpactFlash,
    CShield::c_szVFX_ImpactFlashStun, CShield::c_szVFX_Selectable, CShield::c_szVFX_Targeted,
};

// One row of the tweak page. pfValue points at a static of the class, so the address stays good
// for the whole run.
struct SShieldTweak {
  const char* szLabel;
  float* pfValue;
  float fMinimum;
  float fMaximum;
  float fStep;
};

const SShieldTweak kShieldPage[] = {
    {"Damage_Character", &CShield::sGVar_fDamage_Character, 0.0f, 1000.0f, 10.0f},
    {"Damage_NonCharacter", &CShield::sGVar_fDamage_NonCharacter, 0.0f, 1000.0f, 10.0f},
    {"Pickup_SuckRadius", &CShield::sGVar_fPickup_SuckRadius, 0.1f, 10.0f, 0.1f},
    {"MaxThrownTime", &CShield::sGVar_fMaxThrownTime, 0.1f, 10.0f, 0.1f},
    {"MinThrowReturnTime", &CShield::sGVar_fMinThrowReturnTime, 0.25f, 2.0f, 0.05f},
    {"Awareness_HitSoundRadius", &CShield::sGVar_fAwareness_HitSoundRadius, 0.1f, 100.0f, 1.0f},
    {"Throw_BerserkerReturnTime", &CShield::sGVar_fThrow_BerserkerReturnTime, 0.0f, 100.0f, 1.0f},
    {"Throw_SpeedBerserker", &CShield::sGVar_fThrow_SpeedBerserker, 0.0f, 200.0f, 1.0f},
    {"Throw_SpeedHarvik", &CShield::sGVar_fThrow_SpeedHarvik, 0.0f, 200.0f, 1.0f},
    {"Throw_SpeedReturn", &CShield::sGVar_fThrow_SpeedReturn, 0.0f, 200.0f, 1.0f},
    {"LocationIndicatorOffsetY", &CShield::sGVar_fLocationIndicatorOffsetY, 0.0f, 5.0f, 0.05f},
    {"LocationIndicatorOffsetZ", &CShield::sGVar_fLocationIndicatorOffsetZ, -5.0f, 5.0f, 0.1f},
};

}  // namespace

// The index is not checked against the array, so callers pass one of the kUpgrade constants. With
// no persistent data loaded, no upgrade counts as owned.
bool CShield::bUpgradeOwned(int nUpgrade) {
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[nUpgrade] != 0;
}

bool CShield::bUnstoppableQuickThrow() { return g_bQuickThrow && bUpgradeOwned(kUpgradeShieldUnstoppable); }

// ---- Registration ------------------------------------------------------------------------------

CEntityClassType& CShield::registryEntry() {
  // Built on the first call, which first builds the parent's entry through
  // CActor::registryEntry(), so the order in which the sources' statics are initialised does not
  // matter.
  static CEntityClassType type("CShield", &CShield::CreateFunc, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CShield), nullptr);
  return type;
}

void CShield::vSetupTweaks() {
  // Without the variable table the statics simply keep the defaults above.
  if (!gGVars) return;
  for (const SShieldTweak& tweak : kShieldPage)
    gGVars->insertPersistentFloat("Shield", tweak.szLabel, tweak.pfValue, tweak.fMinimum, tweak.fMaximum,
                                  tweak.fStep, eUnitDimensionNone);
}

void CShield::initClass(CEntityClassTypeRegistry* registry) {
  // The properties are added just when registerClass reports true, so a call that gets false does
  // not add them again. The tweaks and the script export below run either way.
  if (registryEntry().registerClass(registry)) {
    typedef CEntityProperty P;
    registryEntry().add(P::kTypeInt, "Collision Type", "collisionType", ENTITY_MEMBER_OFFSET(CShield, m_nCollisionType),
                        true, 4);
    registryEntry().add(P::kTypeInt, "Ground Type", "groundType", ENTITY_MEMBER_OFFSET(CShield, m_nGroundType), true,
                        4);
  }
  vSetupTweaks();
  OstrelVirtualMachine::exportClass("CShield", "CActor", -1);
}

// ---- Life --------------------------------------------------------------------------------------

CShield::CShield() {
  setBoundingBox(kNormalBox);
  m_oModelInstance.setModelName(c_szModel);
  m_oSweep.setDefaults();
  m_oDamage.reset();
}

// Walks all kMaxTargets slots of both icon arrays rather than the counted ones, so a star left in
// a slot beyond the current count goes too.
CShield::~CShield() {
  vVFXKill(m_nTrailEffect);
  vVFXKill(m_nImpactEffect);
  vVFXKill(m_nIndicatorEffect);
  for (int& icon : m_anMarkedIcon) bKillIcon(icon);
  for (int& icon : m_anPossibleIcon) bKillIcon(icon);
  vSoundKill(m_hLoopSound);
}

// Held through a handle, so the owner may be gone later; callers of poGetOwner() test for null.
void CShield::vSetOwner(CHarvik* poOwner) { m_hOwner = CEntityHandle<CHarvik>(poOwner); }

CHarvik* CShield::poGetOwner() const { return m_hOwner.ptr(); }

bool CShield::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // An empty model name skips the model's set-up instead of failing it.
  if (*m_oModelInstance.getModelName() && !m_oModelInstance.setup(this, error, warnings)) return false;
  m_oModelInstance.setPoser(this);
  for (const char* effect : kShieldEffects)
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  m_hPaintSound.cache("Play_ShieldPaint");
  m_hThrowSound.cache("Play_ShieldThrow");
  m_hLoopSoundEvent.cache("Play_ShieldLoop");
  m_hCatchSound.cache("Play_ShieldCatch");
  m_hReturnSound.cache("Play_ShieldReturn");
  // kFlagDynamic is what makes die() hand the shield to the transient recycler.
  setActorFlags(getActorFlags() | kFlagListedForRendering | kFlagCollides | kFlagMayProcess | kFlagAlwaysProcess |
                kFlagDynamic);
  m_hHolder = CEntityHandle<CActor>();
  m_eShieldState = c_eShieldState_Carried;
  return true;
}

// Detaching comes first and happens even without a game base; disabling and recycling need one.
void CShield::die() {
  detachMe();
  if (!gGameBase) return;
  gGameBase->enableActor(this, false);
  if (getActorFlags() & kFlagDynamic) gGameBase->addActorToTransientRecycler(this);
}

void CShield::onEnabled(bool bEnabled) {
  // The restore attaches through vAttachShieldActor, which does not ask isEnabled(), so it works
  // before the base class has handled the switch. bSetAttachMode would depend on that flag.
  if (bEnabled) vRestoreToNormal();
  CActor::onEnabled(bEnabled);
}

bool CShield::bProcessingEnabled() const {
  // Without an owner the shield's own switch decides alone.
  const CHarvik* owner = poGetOwner();
  return (owner == nullptr || owner->bProcessingEnabled()) && CActor::bProcessingEnabled();
}

// ---- Attach modes ------------------------------------------------------------------------------

void CShield::vAttachShieldActor() {
  if (m_eAttachMode == c_eAttachMode_None) {
    detachMe();
    return;
  }
  // The hand mode hangs on the holder, the other modes on the owner.
  CActor* parent = m_eAttachMode == c_eAttachMode_HolderHand ? m_hHolder.ptr() : static_cast<CActor*>(poGetOwner());
  const int mode = static_cast<int>(m_eAttachMode);
  // The mode can come from a plain int through the overload, so it is checked before it indexes
  // kAttachTags. A missing parent or a bad mode leaves the shield attached as it was.
  if (parent == nullptr || mode < 0 || mode > c_eAttachMode_HolderHand) return;
  parent->attachActorToTag(this, kAttachTags[mode], false);
}

bool CShield::bSetAttachMode(EAttachMode eMode) {
  // Exempt from the carried test below, because vBerserkerCatch has already set the state to Held
  // when it calls here.
  if (eMode == c_eAttachMode_HolderHand) {
    m_eAttachMode = eMode;
    vAttachShieldActor();
    return true;
  }
  // Worked out before the new mode is stored, since afterwards the two modes would compare equal.
  // A shield in flight just records the mode, and vCaught applies it: setting the back mode in
  // mid-air makes the catch end on "back_shield".
  const bool bMove = m_eShieldState == c_eShieldState_Carried && isEnabled() && poGetOwner() != nullptr &&
                     eMode != m_eAttachMode;
  m_eAttachMode = eMode;
  if (bMove) vAttachShieldActor();
  return true;
}

void CShield::vSetBlockingBox() { setBoundingBox(kBlockingBox); }

void CShield::vSetNormalBox() { setBoundingBox(kNormalBox); }

// ---- Throw, recall and the holder --------------------------------------------------------------

void CShield::vThrow(const CVector& direction) {
  detachMe();
  // Recorded for the catch, not applied now: the shield flies detached and vCaught later hangs it
  // by this mode.
  m_eAttachMode = c_eAttachMode_LeftArm;
  m_eShieldState = c_eShieldState_Thrown;
  m_fThrownTime = 0.0f;
  m_vecThrowOrigin = getWorldPosition();
  // The disc boss sees the shield coming for her and answers it.
  for (int i = 0; i < m_nMarkedCount; ++i)
    if (CSyrelleSkorva* boss = dynamic_cast<CSyrelleSkorva*>(m_ahMarked[i].ptr())) boss->vTargetedForAttack(this, eAttackShield);
  // Comes after the loop over the marked targets, because taking the next target removes entries
  // from that queue.
  m_hCurrentTarget = CEntityHandle<CActor>(poGetNextTarget());
  CVector heading = direction;
  if (CActor* target = m_hCurrentTarget.ptr()) {
    heading = vecAimPoint(target, true) - getWorldPosition();
    // A shield already at the aim point gives a zero vector, which cannot be normalised.
    if (heading.lengthSq() > 0.0f) heading.normalize();
  }
  // Without a target the direction is used at its own length, so callers wanting exactly the
  // tweaked speed pass a unit vector. At 80, a vector of length 1 covers 80 units a second.
  m_vecVelocity = heading * sGVar_fThrow_SpeedHarvik;
  vVFXKillAndPlay_Bone(m_nTrailEffect, bUnstoppableQuickThrow() ? c_szVFX_MotionTrailRazor : c_szVFX_MotionTrail,
                       "d_root");
  m_hThrowSound.start(getWorldPosition(), this);
  vPrepareSweep();
  CVexlerChallenge::vPostEvent(c_eCombatModifier_ShieldThrow);
  m_bFirstSweepFromOwner = true;
}

// Turns back by moving the clock, not the state: after 0.4 s in the air the time jumps to 3.0, and
// the next frame's dt takes it past the limit in vProcessThrown. At 0.2 s, below the minimum of
// 0.25, the call is dropped and not remembered.
void CShield::vReturn() {
  if (m_eShieldState == c_eShieldState_Thrown && m_fThrownTime > sGVar_fMinThrowReturnTime)
    m_fThrownTime = sGVar_fMaxThrownTime;
}

void CShield::vRestoreToNormal() {
  m_fThrownTime = 0.0f;
  m_eShieldState = c_eShieldState_Carried;
  // A deleted holder would leave vAttachShieldActor without a parent, and it would return without
  // doing anything; mode None makes it detach instead.
  if (m_eAttachMode == c_eAttachMode_HolderHand && m_hHolder.ptr() == nullptr) m_eAttachMode = c_eAttachMode_None;
  vAttachShieldActor();
  vPlayGlobalSound("Stop_ShieldLoop");
  m_bLoopPlaying = false;
  vSoundKill(m_hLoopSound);
  vVFXKill(m_nTrailEffect);
}

void CShield::vBerserkerCatch(CActor* poHolder) {
  // Stored before the attach mode is set, because the hand mode attaches to this handle at once.
  m_hHolder = CEntityHandle<CActor>(poHolder);
  m_eShieldState = c_eShieldState_Held;
  bSetAttachMode(c_eAttachMode_HolderHand);
  vVFXKill(m_nTrailEffect);
}

void CShield::vBerserkerThrow(const CVector& dropPoint, const CEulerAngles& orientation) {
  m_vecDropPoint = dropPoint;
  // Empties the queue so that vThrow neither warns the boss nor picks one of the hero's targets.
  m_nMarkedCount = 0;
  setPosEulerAngles(nullptr, &orientation);
  const CActor* holder = m_hHolder.ptr();
  vThrow(dropPoint - (holder ? holder->getWorldPosition() : getWorldPosition()));
  // Must follow vThrow, which sets the state to Thrown. The velocity vThrow computed does not
  // steer this flight; vProcessHolderThrown heads for m_vecDropPoint at its own speed.
  m_eShieldState = c_eShieldState_HolderThrown;
}

void CShield::vWarpToStuckPos(const CVector& position, const CEulerAngles& orientation) {
  m_nMarkedCount = 0;
  bSetAttachMode(c_eAttachMode_None);
  warpToEulerAngles(position, orientation);
  // The lying state counts its wait on this same timer, so it has to start from zero.
  m_fThrownTime = 0.0f;
  m_hCurrentTarget = CEntityHandle<CActor>();
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  vVFXKill(m_nTrailEffect);
  // Played after the warp, as the indicator's place is worked out from the shield's new position
  // and heading.
  vVFXKillAndPlay(m_nIndicatorEffect, c_szVFX_ShieldLocationIndicator, vecGetIndicatorPos(), getOrientation());
  vSoundKill(m_hLoopSound);
  m_bLoopPlaying = false;
  m_hHolder = CEntityHandle<CActor>();
  m_eShieldState = c_eShieldState_Lying;
}

// Up by one offset and, the other being negative, back against the heading. At (10, 1, 20) facing
// (0, 0, 1) the defaults give (10, 3.5, 18).
CVector CShield::vecGetIndicatorPos() const {
  return getWorldPosition() + CVector(0.0f, sGVar_fLocationIndicatorOffsetY, 0.0f) +
         vecGetForwardXZ() * sGVar_fLocationIndicatorOffsetZ;
}

void CShield::vPullFromWall() {
  m_eShieldState = c_eShieldState_Pulled;
  CHarvik* owner = poGetOwner();
  if (owner == nullptr) return;
  const CVector here = getWorldPosition();
  // Brings the shield to the owner's height and keeps x and z, so the paired animation starts with
  // both on one level.
  const CVector level(here.x, owner->getWorldPosition().y, here.z);
  setPosEulerAngles(&level, nullptr);
  owner->bProcessEvent(E_SYNC, this);
  CGameModelInstance::bSync_Start(this, owner, c_szPullAnimation, c_szPullAnimation, false);
}

// ---- The frame ---------------------------------------------------------------------------------

void CShield::process(float dt) {
  processShieldTargets(dt);
  // The shield fades with its owner; without one the last value stays.
  if (const CHarvik* owner = poGetOwner()) m_fOpacity = owner->fGetOpacity();
  switch (m_eShieldState) {
    case c_eShieldState_Thrown:
      vProcessThrown(dt);
      break;
    case c_eShieldState_Returning:
      vProcessReturning(dt);
      break;
    case c_eShieldState_HolderThrown:
      vProcessHolderThrown(dt);
      break;
    case c_eShieldState_Lying:
      m_fThrownTime += dt;
      // Counted from the landing, since neither the throw's reset nor the holder's flight leaves
      // time on the clock. Past 5 s by default the shield sets off home by itself.
      if (m_fThrownTime > sGVar_fThrow_BerserkerReturnTime) m_eShieldState = c_eShieldState_Returning;
      break;
    case c_eShieldState_Pulled:
      vProcessPulled(dt);
      break;
    default:
      break;
  }
  // Tested after the switch, so a shield that left the lying state in this very frame loses its
  // indicator now and not a frame later.
  if (m_eShieldState != c_eShieldState_Lying) vVFXKill(m_nIndicatorEffect);
}

void CShield::vProcessThrown(float dt) {
  m_fThrownTime += dt;
  // Changing the state here does not end the step: the rest of this frame still flies outward, and
  // vProcessReturning takes over on the next.
  if (m_fThrownTime > sGVar_fMaxThrownTime) {
    m_eShieldState = c_eShieldState_Returning;
    m_fThrownTime = 0.0f;
  }
  // Measured both ways from the throw's height: thrown at y = 10, the shield turns back above 60
  // or below -40. One that homes on a target is exempt.
  if (std::fabs(getWorldPosition().y - m_vecThrowOrigin.y) > kMaxThrowHeightChange &&
      m_hCurrentTarget.ptr() == nullptr) {
    m_eShieldState = c_eShieldState_Returning;
    m_fThrownTime = 0.0f;
  }
  if (gGame.bCinemaActive()) {
    vRestoreToNormal();
    return;
  }
  CVector from = getWorldPosition();
  CVector to;
  // A target deleted in flight reads null: it is skipped as a disabled one is.
  if (m_hCurrentTarget.ptr() == nullptr && m_hCurrentTarget.getSlot() != 0)
    m_hCurrentTarget = CEntityHandle<CActor>(poGetNextTarget());
  if (CActor* target = m_hCurrentTarget.ptr()) {
    const CVector aim = vecAimPoint(target, false);
    bool bArrived = false;
    // The step is speed times dt, about 1.33 units at 80 and 60 frames a second. bArrived is what
    // turns the movement into a hit below.
    to = vecGoTowards(from, aim, m_vecVelocity.length() * dt, &bArrived);
    // The step toward the disabled target still stands for this frame; the new target is steered
    // for from the next.
    if (!target->isEnabled()) {
      m_hCurrentTarget = CEntityHandle<CActor>(poGetNextTarget());
    } else if (bArrived) {
      // The arrival is the hit: no contact to push the victim by.
      uint8_t& queue = m_oDamage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue];
      // The damage record is shared with the sweep's hits, so the flag is cleared for this one
      // call and then put back.
      const uint8_t saved = queue;
      queue = 0;
      bHurtActor(target, aim, nullptr);
      queue = saved;
    }
  } else {
    to = from + m_vecVelocity * dt;
  }
  // The first sweep starts at the owner's centre instead of the shield, so something standing
  // between the two is met as well.
  if (m_bFirstSweepFromOwner) {
    m_bFirstSweepFromOwner = false;
    if (const CHarvik* owner = poGetOwner()) from = owner->getBoundsCenter();
  }
  // Sweeps the path before the shield moves along it. The end point is passed as const, so the
  // shield is still placed at "to" whatever the sweep meets.
  bProcessCollision(from, to, dt);
  vLevelAndPlace(to, dt);
  if (!m_bLoopPlaying) {
    m_bLoopPlaying = true;
    vSoundKillAndPlay(m_hLoopSound, m_hLoopSoundEvent);
  }
  vDetectPickups();
}

void CShield::vProcessReturning(float dt) {
  if (gGame.bCinemaActive()) {
    vRestoreToNormal();
    return;
  }
  CHarvik* owner = poGetOwner();
  if (owner == nullptr) return;
  const CVector goal = owner->getWorldPosition() + CVector(0.0f, kCatchHeight, 0.0f);
  const CVector here = getWorldPosition();
  const CVector to = vecGoTowards(here, goal, sGVar_fThrow_SpeedReturn * dt, nullptr);
  CVector direction = to - here;
  // A step of no length keeps a zero direction rather than being normalised.
  if (direction.lengthSq() > 0.0f) direction.normalize();
  m_vecVelocity = direction * sGVar_fThrow_SpeedReturn;
  bProcessCollision(here, to, dt);
  // Measured from the end of this frame's step, so arrival is noticed in the same frame.
  const float fDistanceSq = (goal - to).lengthSq();
  // The state test keeps E_CATCH from being sent again while he is catching. At 60 units a second
  // and 60 frames a second, a shield 1.8 away (3.24 squared) calls him, at 0.8 (0.64) still flies,
  // and is caught on the next step.
  if (fDistanceSq < kCatchCallDistanceSq && !owner->bInState(S_CATCH)) owner->bProcessEvent(E_CATCH, this);
  if (fDistanceSq < kCaughtDistanceSq)
    vCaught();
  else
    vLevelAndPlace(to, dt);
  vDetectPickups();
}

void CShield::vCaught() {
  vVFXKill(m_nTrailEffect);
  vPlayGlobalSound("Stop_ShieldLoop");
  // The flag also gates the catch sound: a shield that lay on the ground had its loop ended by
  // vStartLying, so it comes home without one.
  if (m_bLoopPlaying) {
    m_bLoopPlaying = false;
    vSoundKill(m_hLoopSound);
    m_hCatchSound.start(getWorldPosition(), this);
  }
  m_eShieldState = c_eShieldState_Carried;
  vAttachShieldActor();
}

// Runs no sweep, so the shield strikes nothing on its way to the drop point, and it keeps the
// orientation it was released with.
void CShield::vProcessHolderThrown(float dt) {
  bool bArrived = false;
  const CVector to = vecGoTowards(getWorldPosition(), m_vecDropPoint, sGVar_fThrow_SpeedBerserker * dt, &bArrived);
  vPlaceAt(to, getOrientation());
  if (bArrived) vStartLying();
}

void CShield::vStartLying() {
  vVFXKill(m_nTrailEffect);
  vVFXKillAndPlay(m_nIndicatorEffect, c_szVFX_ShieldLocationIndicator, vecGetIndicatorPos(), getOrientation());
  vSoundKill(m_hLoopSound);
  vPlayGlobalSound("Stop_ShieldLoop");
  m_hCatchSound.start(getWorldPosition(), this);
  m_bLoopPlaying = false;
  // The holder has let go for good, so its handle must not serve a later attach.
  m_hHolder = CEntityHandle<CActor>();
  m_eShieldState = c_eShieldState_Lying;
}

void CShield::vProcessPulled(float dt) {
  m_oModelInstance.vAnimation_Process(dt);
  m_oModelInstance.process(dt);
  // Either end will do: the animation has played out or the paired range is over.
  if (!m_oModelInstance.bAnimation_Complete(0, false) && !m_oModelInstance.bSync_RangeOver()) return;
  m_oModelInstance.vSync_Stop();
  m_oModelInstance.bAnimation_PlayByName("root", 0, true, 0.0f, 0.0f, false, 1.0f);
  m_oModelInstance.vAnimation_Process(dt);
  // Set directly, because the state is still Pulled and bSetAttachMode attaches to the owner just
  // when the shield is carried.
  m_eAttachMode = c_eAttachMode_LeftArm;
  vAttachShieldActor();
  m_eShieldState = c_eShieldState_Carried;
}

void CShield::vLevelAndPlace(const CVector& to, float dt) {
  CEulerAngles orientation = getOrientation();
  // Heading is left alone. At 0.5 radians a second, a pitch of 1.0 takes two seconds to level out.
  orientation.pitch = fGoTowardsAngle(orientation.pitch, 0.0f, kLevelRate * dt);
  orientation.bank = fGoTowardsAngle(orientation.bank, 0.0f, kLevelRate * dt);
  vPlaceAt(to, orientation);
}

void CShield::vPlaceAt(const CVector& to, const CEulerAngles& orientation) {
  const float fLimit = kCoordinateLimit;
  // Written as a negated "within limits" test so that a NaN, which fails every comparison, is
  // refused too. A refused position drops the new orientation with it.
  if (!(std::fabs(to.x) <= fLimit && std::fabs(to.y) <= fLimit && std::fabs(to.z) <= fLimit)) return;
  setPosEulerAngles(&to, &orientation);
}

void CShield::vPlayGlobalSound(const char* szEvent) const {
  HSound sound;
  if (sound.find(szEvent)) sound.start();
}

// The two rules differ for a target that is neither a character nor a weapon: the throw (true)
// aims at its position, the flight (false) at its bounds centre. The target must not be null.
CVector CShield::vecAimPoint(CActor* poTarget, bool bCharacterCentre) {
  if (bCharacterCentre) return dynamic_cast<CBCCharacter*>(poTarget) ? poTarget->getBoundsCenter()
                                                                     : poTarget->getWorldPosition();
  return dynamic_cast<CWeaponBase*>(poTarget) ? poTarget->getWorldPosition() : poTarget->getBoundsCenter();
}

// ---- Drawing -----------------------------------------------------------------------------------

CDisplayListNode* CShield::addToDisplayList(CDisplayList& displayList) {
  // Returns before instance() is called, so the restore at the end stays paired with it.
  if (!CHarvik::sGVar_bRenderHarvik || !isEnabled()) return nullptr;
  instance(displayList);
  if (m_oModelInstance.getModelPtr()) {
    uint32_t flags = m_oModelInstance.getDisplayListFlags();
    // Set or cleared by the opacity of this frame, whatever the model's own flags say.
    if (m_fOpacity < 1.0f)
      flags |= kNodeTransparent;
    else
      flags &= ~kNodeTransparent;
    const SDeformableModelRenderOptions options;
    CDisplayListNode* node = m_oModelInstance.addToDisplayListNoTrivialReject(displayList, flags, this, options);
    // The chain record comes from the list's arena at the record's own size.
    if (node && m_fOpacity < 1.0f) CBCCharacter::vChainOpacity(displayList, node, m_fOpacity);
    if (node) setLastVisibleFrame(gFrameNumber);
  }
  // Outside the model test, because the instance was pushed even when there is no model to draw.
  displayList.instanceRestore();
  return nullptr;
}
