/*
 * Runs a gun that a character mounts, aims and fires, driven by a state machine it owns. vActivate
 * and vDeactivate send it events from outside, while vProcessState turns the player's controls
 * into events from inside. The machine acts on the gun through vSetupState, vProcessState and
 * vExitState, which handle animations, firing and dismounting. m_poMounter is set by vActivate and
 * cleared on entering S_INACTIVE; between the two it supplies the aim and is named as the shooter.
 * setup must succeed before the gun is used, since it finds the muzzle bone, the aim variable and
 * the collision parts.
 */
#include "game/props/MountableActor.h"

#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "anim/BlendChannel.h"
#include "render/ParticleFx.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/Game.h"
#include "game/hero/Harvik.h"
#include "game/weapons/ShotBase.h"
#include "game/props/PropSupport.h"
#include "physics/BodyRotation.h"
#include "physics/core/CollisionKernel.h"
#include "platform/input/ControlInstance.h"
#include "script/OstrelVirtualMachine.h"


int CMountableActor::fileVersion = 1;
float CMountableActor::s_fFireRate = 3.0f;
float CMountableActor::s_fShotSpeed = 20.0f;
const char* const CMountableActor::kMuzzleFlash = "MFlash\\Turret\\TurretLaserMFlash.lxa";
const char* const CMountableActor::kShotClass = "CMountableActorShot";

namespace {

const char* const kGunIdleAnimation = "idle_middle_50cal";
const char* const kGunMountedAnimation = "idle_blended_50cal";
const char* const kGunShootingAnimation = "shooting_blended_50cal";
// Block presses this soon after mounting or opening fire are taken as part of the
// mounting press, not a wish to get off.
const float kGunDismountDelay = 0.1f;
// cos of about 18 degrees: an aim target farther off the muzzle's line is not aimed at.
const float kGunAimCone = 0.95f;
// Damage, life time and reflections are fixed here, while fire rate and shot speed can be tuned.
// At the starting speed of 20, a life of 3 seconds allows a path of about 60 units.
const float kGunShotDamage = 900.0f;
const float kGunShotLifeTime = 3.0f;
// A gun shot bounces off up to this many shields and reflecting surfaces.
const int kGunShotMaxReflections = 5;
const unsigned kGunGeomCategory = 0x1;
const unsigned kGunGeomCollide = 0x210D7;

}  // namespace

CEntityClassType& CMountableActor::registryEntry() {
  static CEntityClassType type("CMountableActor", &CMountableActor::create, &fileVersion, 1,
                               &CAnimatedActor::registryEntry(), sizeof(CMountableActor), nullptr);
  return type;
}

void CMountableActor::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeString, "Synced Animation 0 -> 1", "syncedAnim0to1",
           ENTITY_MEMBER_OFFSET(CMountableActor, syncedAnim0to1), true, sizeof(DynamicString));
  type.add(P::kTypeString, "Synced Animation 1 -> 0", "syncedAnim1to0",
           ENTITY_MEMBER_OFFSET(CMountableActor, syncedAnim1to0), true, sizeof(DynamicString));
  type.add(P::kTypeEventCommand, "Zero State Event", "zeroStateEvent",
           ENTITY_MEMBER_OFFSET(CMountableActor, zeroStateEvent), true, sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "One State Event", "oneStateEvent",
           ENTITY_MEMBER_OFFSET(CMountableActor, oneStateEvent), true, sizeof(CEventCommand));
}

void CMountableActor::vSetupTweaks() {
  if (!gGVars) return;
  gGVars->insertPersistentFloat("MountableActor", "FireRate", &s_fFireRate, 0.1f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat("MountableActor", "ShotSpeed", &s_fShotSpeed, 0.0f, 50.0f, 0.5f, eUnitDimensionNone);
}

void CMountableActor::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only when registerClass returns true, while the tweak page and script
  // class are set up on every call.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  vSetupTweaks();
  OstrelVirtualMachine::exportClass("CMountableActor", "CAnimatedActor", -1);
}

CMountableActor::CMountableActor()
    : zeroStateEvent("void <actor>_zeroStateActivate(@CMountableActor trigger, @CActor triggerActor)", 8),
      oneStateEvent("void <actor>_oneStateActivate(@CMountableActor trigger, @CActor triggerActor)", 8),
      m_nMuzzleBone(-1),
      m_fFireCooldown(0.0f),
      m_poStateMachine(new SM_MountableActor),
      m_poMounter(nullptr),
      m_poAimVar(nullptr),
      m_nAnimChannel(0),
      m_fAnimProgress(-1.0f),
      m_fAnimEndFrame(-1.0f),
      m_nGeomCount(0),
      m_nMountings(0) {
  // The slots must be null before the first setup, because destroyGeoms destroys every slot that
  // is not.
  for (int i = 0; i < kMaxGeoms; ++i) m_apoGeom[i] = nullptr;
}

// The gun owns its collision geoms and its state machine, but not the mounter, which it only
// points to.
CMountableActor::~CMountableActor() {
  destroyGeoms();
  delete m_poStateMachine;
}

int CMountableActor::getMemorySizeInBytes() {
  // The machine is allocated apart from the gun, so its size has to be added by hand.
  return CAnimatedActor::getMemorySizeInBytes() + static_cast<int>(sizeof(SM_MountableActor));
}

bool CMountableActor::setup(String& error, CStrList& warnings) {
  // Cleared before anything can fail, so a gun set up again does not keep a pointer to an earlier
  // mounter.
  m_poMounter = nullptr;
  if (!CAnimatedActor::setup(error, warnings)) return false;
  // A negative index is not an error here: the gun can still be mounted, but fireProjectile does
  // nothing.
  m_nMuzzleBone = m_oModelInstance.nBone_GetIndex("d_muzzle");
  if (!m_poStateMachine->setup(error, warnings)) return false;
  m_poStateMachine->m_pOwner = this;

  m_actorFlags |= kFlagListedForRendering | kFlagCollides | kFlagMayProcess;
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);

  // The event names are cleaned first, because the set-up of the events below works on the result.
  cleanPropEventName(zeroStateEvent);
  cleanPropEventName(oneStateEvent);
  m_nAnimChannel = 0;
  m_fAnimProgress = -1.0f;
  m_fAnimEndFrame = -1.0f;
  if (!zeroStateEvent.setup(error) || !oneStateEvent.setup(error)) return false;

  if (!setupCollision()) {
    warnings.add("Collision setup problem...");
    return false;
  }
  if (!gFx.cacheEffect(kMuzzleFlash, error, warnings)) return false;
  if (!CShotBase::bCreateTempAndCache(error, warnings, kShotClass)) return false;

  const CSkeleton* skeleton = m_oModelInstance.getModelPtr() ? m_oModelInstance.getModelPtr()->getSkeletonPtr() : nullptr;
  // Without a skeleton or an "Aim" variable this stays null and processAnimationVariables leaves
  // the model alone.
  m_poAimVar = skeleton ? skeleton->getVariableDefByName("Aim") : nullptr;
  return true;
}

// Gives each part whose name matches the pattern a geom in the slot of its part number. If only
// part 1 of two matches, slot 0 stays null, slot 1 is filled and the count is 1. Parts from index
// 10 on get none, and a gun without a model succeeds with no geoms.
bool CMountableActor::setupCollision() {
  // Lets setup run again without leaking the geoms of the run before.
  destroyGeoms();
  const CDeformableModel* model = m_oModelInstance.getModelPtr();
  if (!model) return true;
  for (int part = 0; part < model->getPartCount() && part < kMaxGeoms; ++part) {
    char name[SDeformableModelPart::kNameSize + 1];
    propPartName(m_oModelInstance, part, name, sizeof name);
    if (!simplePatternMatch("*_col*", name, false)) continue;
    m_apoGeom[part] = createPropPartGeom(m_oModelInstance, part, this, kGunGeomCategory, kGunGeomCollide);
    // Geoms made before the failure stay in their slots until the next setup or the destructor
    // destroys them.
    if (!m_apoGeom[part]) return false;
    ++m_nGeomCount;
  }
  return true;
}

void CMountableActor::destroyGeoms() {
  for (int i = 0; i < kMaxGeoms; ++i) {
    if (m_apoGeom[i]) GeomDestroy(m_apoGeom[i]);
    // Nulling the slot keeps a second call from destroying the same geom twice.
    m_apoGeom[i] = nullptr;
  }
  m_nGeomCount = 0;
}

// Slot and part number are the same, so the index alone finds the part to follow. The rotation is
// the gun's own and is worked out once for all parts.
void CMountableActor::updateGeoms() {
  float rotation[12];
  matrixToBodyRotation(getOrientationMatrix(), rotation);
  for (int part = 0; part < kMaxGeoms; ++part)
    if (m_apoGeom[part]) placePropPartGeom(m_apoGeom[part], m_oModelInstance, part, *this, rotation);
}

void CMountableActor::process(float dt) {
  // The machine goes first, so a mount, dismount or shot decided this frame is settled before the
  // aim and the geoms are brought up to date.
  m_poStateMachine->vUpdate(dt);
  processAnimationVariables(dt);
  updateGeoms();
  m_fAnimEndFrame = m_oModelInstance.fAnimation_GetEndFrameCurrent(m_nAnimChannel);
  const CBlendChannel* channel = m_oModelInstance.poAnimation_GetBlendChannel(m_nAnimChannel);
  // Frame 15 of 60 gives 0.25. A missing channel or an end frame of 0 gives 0 and avoids the
  // division; the next line caps the result at 1.
  m_fAnimProgress = channel && m_fAnimEndFrame > 0.0f ? channel->m_frame / m_fAnimEndFrame : 0.0f;
  if (m_fAnimProgress > 1.0f) m_fAnimProgress = 1.0f;
  CAnimatedActor::process(dt);
}

void CMountableActor::processAnimationVariables(float dt) {
  // The cast gives null both for an unmounted gun and for a mounter that is not the hero, and the
  // aim variable then keeps its last value.
  CHarvik* hero = dynamic_cast<CHarvik*>(m_poMounter);
  if (!hero || !m_poAimVar) return;
  float aim = hero->fGetGunAim();
  if (aim < -1.0f) aim = -1.0f;
  if (aim > 1.0f) aim = 1.0f;
  m_oModelInstance.vAnimation_SetValueByName("Aim", aim);
}

bool CMountableActor::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose == CCollisionInfo::kQueryFloorRay) return false;
  return collidePropModel(*this, info, m_oModelInstance);
}

void CMountableActor::vActivate(CCharacter* character) {
  // Stored before the event, so the mounter is known to whatever the machine does in answer. It is
  // stored even if the machine refuses the event, so callers ask bCanSync first; only an accepted
  // event counts as a mounting.
  m_poMounter = character;
  if (m_poStateMachine->bProcessEvent(E_ACTIVATE)) ++m_nMountings;
}

// Only sends the event; m_poMounter is let go when the machine enters S_INACTIVE.
void CMountableActor::vDeactivate() { m_poStateMachine->bProcessEvent(E_DEACTIVATE); }

bool CMountableActor::bCanSync() const { return m_poStateMachine->m_eCurrentState == S_INACTIVE; }

void CMountableActor::vSetupState() {
  switch (m_poStateMachine->m_eCurrentState) {
    case S_INACTIVE:
      // Without a mounter nobody has to be released, and entering the state just starts the idle
      // animation.
      if (m_poMounter) {
        m_oModelInstance.vSync_Stop();
        // The hero is told while m_poMounter still points to him, so the pointer can be cleared
        // only afterwards.
        if (CHarvik* hero = dynamic_cast<CHarvik*>(m_poMounter)) hero->bProcessEvent(E_ANIM_OVER, this);
        m_poMounter = nullptr;
      }
      m_oModelInstance.bAnimation_PlayByName(kGunIdleAnimation, 0, true, 0.2f, 0.0f, true, 1.0f, -1);
      break;
    case S_IDLE:
      CGameModelInstance::bSync_Start(this, gHeroList[0], kGunMountedAnimation, kGunMountedAnimation, false);
      break;
    case S_SHOOT:
      CGameModelInstance::bSync_Start(this, gHeroList[0], kGunShootingAnimation, kGunShootingAnimation, false);
      break;
    default:
      break;
  }
}

void CMountableActor::vExitState() {
  const EState state = m_poStateMachine->m_eCurrentState;
  // Ends the paired animation that vSetupState began for these two states. It relies on
  // m_eCurrentState still naming the state being left.
  if (state == S_IDLE || state == S_SHOOT) m_oModelInstance.vSync_Stop();
}

void CMountableActor::vProcessState(float dt) {
  SM& machine = *m_poStateMachine;
  // Either button fires, and both must be up before shooting ends.
  const bool bFireHeld = bControlHeld(eControlAttack) || bControlHeld(eControlAction);
  switch (machine.m_eCurrentState) {
    case S_IDLE:
      if (bFireHeld) {
        machine.bProcessEvent(E_SHOOT);
        // The state has just changed, so the rest of the frame is skipped; a block press is looked
        // at only in frames without such a change.
        return;
      }
      break;
    case S_SHOOT:
      // The cooldown runs only while shooting. It starts at 0, so the first shooting frame fires
      // at once. If the button is let go with 0.2 s left, the next burst waits those 0.2 s, so
      // tapping cannot beat the fire rate.
      m_fFireCooldown -= dt;
      if (m_fFireCooldown < 0.0f) {
        fireProjectile();
        // At 3 shots a second this is a wait of a third of a second. The tweak page's lower limit
        // of 0.1 keeps the divisor off zero.
        m_fFireCooldown = 1.0f / s_fFireRate;
      }
      // Tested after the shot, so a shot that falls due in the frame of release still leaves the
      // gun.
      if (!bFireHeld) {
        machine.bProcessEvent(E_IDLE);
        return;
      }
      break;
    default:
      return;
  }
  if (machine.m_fTimeInState > kGunDismountDelay && bControlJustPressed(eControlBlock))
    machine.bProcessEvent(E_DEACTIVATE);
}

bool CMountableActor::bControlHeld(int control) {
  // Controls are read from instance 0; with no game or no instance the button counts as not
  // pressed.
  const SControlInstance* instance = gGameBase ? gGameBase->getControlInstance(0) : nullptr;
  return instance && instance->isPressed(control);
}

bool CMountableActor::bControlJustPressed(int control) {
  const SControlInstance* instance = gGameBase ? gGameBase->getControlInstance(0) : nullptr;
  return instance && instance->justPressed(control);
}

CVector CMountableActor::vecShotDirection(const CXForm& muzzle) const {
  CVector direction = -muzzle.row(0);
  CHarvik* hero = dynamic_cast<CHarvik*>(m_poMounter);
  CVector target;
  if (!hero || !hero->bGetAimTarget(target)) return direction;
  CVector aim = target - muzzle.extractTrans();
  // Height is dropped, so a shot turned towards the target flies level.
  aim.y = 0.0f;
  aim.normalize();
  direction.normalize();
  // With both vectors at unit length the dot product is the cosine of the angle between them. For
  // a level muzzle, a target 10 ahead and 2 aside gives 0.98 and is aimed at; 10 ahead and 4 aside
  // gives 0.93, so the shot goes straight.
  return aim.dotProduct(direction) > kGunAimCone ? aim : direction;
}

void CMountableActor::fireProjectile() {
  if (m_nMuzzleBone < 0) return;
  const CXForm* bone = m_oModelInstance.getOneMatrix(m_nMuzzleBone);
  if (!bone) return;
  CXForm bodyToWorld;
  getLocalToWorld(bodyToWorld);
  // The bone's matrix is relative to the gun, so it is multiplied by the gun's local-to-world
  // transform to place flash and shot in the world.
  const CXForm muzzle = *bone * bodyToWorld;
  const CVector direction = vecShotDirection(muzzle);
  vVFXPlayAndForget(kMuzzleFlash, muzzle.extractTrans(), muzzle.extractPBH_L2P());

  SShotInfo info;
  info.poWeapon = this;
  // The mounter is the shooter and the gun the weapon, so the shot can tell the two apart.
  info.poShooter = m_poMounter;
  info.xfMuzzle = muzzle;
  info.vecDirection = direction;
  info.fDamage = kGunShotDamage;
  info.fSpeed = s_fShotSpeed;
  info.fLifeTime = kGunShotLifeTime;
  info.nMaxReflections = kGunShotMaxReflections;
  DynamicString error;
  CStrList warnings;
  CShotBase::poCreate(error, warnings, kShotClass, info);
}

bool CMountableActor::bReportState(String& state) const {
  // A shot made is the gun's act of firing.
  state.printf("manned %d, shots %d", m_nMountings, nGetActs(eActFired));
  return true;
}
