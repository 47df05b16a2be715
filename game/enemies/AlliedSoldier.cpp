// The allied soldier: registration, page and script methods, set-up and arming, and the
// states of its machine (idle, occasional idle, burst, run, slide into place, design pose,
// end).
#include "game/enemies/AlliedSoldier.h"

#include "anim/SkeletalAnimation.h"
#include "core/Fatal.h"
#include "core/math/Matrix.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/SMTables.h"
#include "game/weapons/WeaponBase.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/NavMeshPathQuery.h"

#include <initializer_list>
#include <new>
#include <strings.h>

// Drives a scripted soldier through a small state machine. Script calls either send an event at
// once or leave a request that the idle state picks up, and each state plays one animation and
// sends the event that ends it. A run goes from the stored actor handle through a path chase to a
// slide onto that actor's place and heading. A burst consists of a tracer and muzzle flashes
// placed on the gun's muzzle tag. The gun is added by the per-frame weapon check, so the effects
// depend on process having run.
int CAlliedSoldier::fileVersion = 1;
// Also a switch: bArmed compares the soldier's own character info with this name, so changing it
// changes who gets a gun.
const char* const CAlliedSoldier::kDefaultCharacterInfo = "AlliedSoldier.cit";
const char* const CAlliedSoldier::kVFX_Tracer = "Projectiles\\TracerFire\\TracerFire.lxa";
const char* const CAlliedSoldier::kVFX_Muzzle = "Weapon\\Muzzle\\Bullet\\Single1.lxa";

// Tables A and B carry the same eight animation values, so the state code plays by value and never
// needs to know which set is installed. A value added to one table must be added to the other, and
// to kAnimationLookupCount. Both use the same clip for the design pose.
const CGameModelInstance::SAnimationLookup CAlliedSoldier::s_aoAnimationLookup_A[kAnimationLookupCount] = {
    {eAnim_IdleCover, "idle_cover_us_01"},        {eAnim_DesignPose, "idle_standing_guard"},
    {eAnim_Occasional, "cover_occasional_us_01"}, {eAnim_Run, "run_combat_us_01"},
    {eAnim_RunEnd, "start_cover_us_01"},          {eAnim_ShootStart, "atk_shoot_us_start_01"},
    {eAnim_ShootLoop, "atk_shoot_us_01"},         {eAnim_ShootEnd, "atk_shoot_us_end_01"},
};
const CGameModelInstance::SAnimationLookup CAlliedSoldier::s_aoAnimationLookup_B[kAnimationLookupCount] = {
    {eAnim_IdleCover, "idle_cover_us_02"},        {eAnim_DesignPose, "idle_standing_guard"},
    {eAnim_Occasional, "cover_occasional_us_02"}, {eAnim_Run, "run_combat_us_02"},
    {eAnim_RunEnd, "start_cover_us_02"},          {eAnim_ShootStart, "atk_shoot_us_start_02"},
    {eAnim_ShootLoop, "atk_shoot_us_02"},         {eAnim_ShootEnd, "atk_shoot_us_end_02"},
};

// These hold zero until initClass writes the defaults from s_aoTweakRows.
float CAlliedSoldier::sGVar_fAwareness_TouchRadius;
float CAlliedSoldier::sGVar_fCollisionRadius;
float CAlliedSoldier::sGVar_fCylinderTop;
float CAlliedSoldier::sGVar_fGamepad_SpeedRun;
float CAlliedSoldier::sGVar_fGamepad_SpeedWalk;
float CAlliedSoldier::sGVar_fHealthMax;
float CAlliedSoldier::sGVar_fWeightLbs;
float CAlliedSoldier::sGVar_fAnimWeight_Occasional;
float CAlliedSoldier::sGVar_fAnimWeight_Shoot;
float CAlliedSoldier::sGVar_fIdle_TimeMin;
float CAlliedSoldier::sGVar_fIdle_TimeVariance;
float CAlliedSoldier::sGVar_fRun_DistanceNodeSuccess;
float CAlliedSoldier::sGVar_fRun_SpeedScalar;
float CAlliedSoldier::sGVar_fRun_TurnRateMax;
float CAlliedSoldier::sGVar_fShoot_TimeMin;
float CAlliedSoldier::sGVar_fShoot_TimeVariance;
float CAlliedSoldier::sGVar_fShoot_MuzzleVFXTimeMin;
float CAlliedSoldier::sGVar_fShoot_MuzzleVFXTimeVariance;

// The turn rate's default lies above the page's maximum: the page moves it only downward.
const CAlliedSoldier::STweakRow CAlliedSoldier::s_aoTweakRows[kTweakRowCount] = {
    {"Awareness_TouchRadius", &sGVar_fAwareness_TouchRadius, 5.0f, 0.0f, 10.0f, 0.1f},
    {"Collision Radius", &sGVar_fCollisionRadius, 1.0f, 0.25f, 5.0f, 0.1f},
    {"Cylinder Top", &sGVar_fCylinderTop, 6.0f, 0.25f, 10.0f, 0.25f},
    {"Gamepad_SpeedRun", &sGVar_fGamepad_SpeedRun, 24.0f, 0.0f, 100.0f, 0.1f},
    {"Gamepad_SpeedWalk", &sGVar_fGamepad_SpeedWalk, 8.0f, 0.0f, 100.0f, 0.1f},
    {"Health", &sGVar_fHealthMax, 1000.0f, 0.0f, 10000.0f, 100.0f},
    {"WeightLbs", &sGVar_fWeightLbs, 200.0f, 0.1f, 5000.0f, 25.0f},
    {"AnimWeight_Occasional", &sGVar_fAnimWeight_Occasional, 0.33f, 0.0f, 1.0f, 0.01f},
    {"AnimWeight_Shoot", &sGVar_fAnimWeight_Shoot, 0.33f, 0.0f, 1.0f, 0.01f},
    {"Idle_TimeMin", &sGVar_fIdle_TimeMin, 2.0f, 0.0f, 10.0f, 0.1f},
    {"Idle_TimeVariance", &sGVar_fIdle_TimeVariance, 2.0f, 0.0f, 10.0f, 0.1f},
    {"Run_DistanceNodeSuccess", &sGVar_fRun_DistanceNodeSuccess, 2.5f, 0.0f, 100.0f, 0.1f},
    {"Run_SpeedScalar", &sGVar_fRun_SpeedScalar, 1.0f, 0.0f, 5.0f, 0.05f},
    {"Run_TurnRateMax", &sGVar_fRun_TurnRateMax, 360.0f, 0.0f, 100.0f, 0.1f},
    {"Shoot_TimeMin", &sGVar_fShoot_TimeMin, 2.0f, 0.0f, 10.0f, 0.1f},
    {"Shoot_TimeVariance", &sGVar_fShoot_TimeVariance, 2.0f, 0.0f, 10.0f, 0.1f},
    {"Shoot_MuzzleVFXTimeMin", &sGVar_fShoot_MuzzleVFXTimeMin, 0.2f, 0.0f, 1.0f, 0.01f},
    {"Shoot_MuzzleVFXTimeVariance", &sGVar_fShoot_MuzzleVFXTimeVariance, 0.2f, 0.0f, 1.0f, 0.01f},
};

namespace {

const char kAlliedClass[] = "CAlliedSoldier";
const char kAlliedPage[] = "AlliedSoldier";
const char kAlliedAIChannel[] = "AI";
const char kAlliedMuzzleTag[] = "muzzle";
// The run-end clip carries this signal at the frame where the slide must be finished.
// vStateProcess_RunEnd asks for that frame directly, so the signal itself needs no handling when
// it fires.
const int kAlliedSignalSlideEnd = 816;
const float kAlliedDegreesToRadians = kPi / 180.0f;

// ---- Script methods ----

CAlliedSoldier* scriptSoldier(const COstrelArguments& a, const char* method) {
  // Fetches the soldier a script method was called on. Each proxy tests the result and drops the
  // call when it is null.
  return a.thisEntity<CAlliedSoldier>(0, kAlliedClass, method);
}

void CAlliedSoldier_vDisable_proxy(void* block) {
  COstrelArguments a(block);
  if (CAlliedSoldier* soldier = scriptSoldier(a, "vDisable")) soldier->vDisable();
}

void CAlliedSoldier_vGoToActor_proxy(void* block) {
  COstrelArguments a(block);
  // The soldier is read at 0 and the first argument at 4; the proxies must agree with the
  // signatures listed in initClass.
  if (CAlliedSoldier* soldier = scriptSoldier(a, "vGoToActor")) soldier->vGoToActor(a.entity<CActor>(4));
}

void CAlliedSoldier_vShootEnable_proxy(void* block) {
  COstrelArguments a(block);
  if (CAlliedSoldier* soldier = scriptSoldier(a, "vShootEnable")) soldier->vShootEnable(a.flag(4));
}

void CAlliedSoldier_vDesignModeEnable_proxy(void* block) {
  COstrelArguments a(block);
  if (CAlliedSoldier* soldier = scriptSoldier(a, "vDesignModeEnable")) soldier->vDesignModeEnable(a.flag(4));
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CAlliedSoldier::CreateFunc() { return new (std::nothrow) CAlliedSoldier; }

CEntityClassType& CAlliedSoldier::registryEntry() {
  // Being a local static, the entry is built on first use, and its argument list calls the
  // parent's registryEntry first. The parent entry therefore exists whatever order the classes are
  // registered in.
  static CEntityClassType type(kAlliedClass, &CAlliedSoldier::CreateFunc, &fileVersion, 1, &CBCCharacter::registryEntry(),
                               sizeof(CAlliedSoldier), nullptr);
  return type;
}

void CAlliedSoldier::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The two level properties are added only when registerClass returns true; the script export and
  // the tweak page below are set up either way.
  if (type.registerClass(registry)) {
    type.add(P::kTypeBool, "Give Weapon?", "m_bGiveWeapon", ENTITY_MEMBER_OFFSET(CAlliedSoldier, m_bGiveWeapon), true,
             sizeof(bool));
    type.add(P::kTypeInt, "Anim Set to use.", "m_nAnumSet", ENTITY_MEMBER_OFFSET(CAlliedSoldier, m_nAnumSet), true,
             sizeof(int32_t));
  }
  OstrelVirtualMachine::exportClass(kAlliedClass, "CBCCharacter", -1);
  // The default is written before the variable goes on the page, and also when there is no
  // variable table, so the tweaks are usable in both cases.
  for (const STweakRow& row : s_aoTweakRows) {
    *row.pfValue = row.fDefault;
    if (gGVars)
      gGVars->insertPersistentFloat(kAlliedPage, row.szLabel, row.pfValue, row.fMin, row.fMax, row.fStep, eUnitDimensionNone);
  }
  static const SOstrelNativeExport natives[] = {
      {"void vDisable()", CAlliedSoldier_vDisable_proxy},
      {"void vGoToActor(@CActor poActor)", CAlliedSoldier_vGoToActor_proxy},
      {"void vShootEnable(bool bEnable)", CAlliedSoldier_vShootEnable_proxy},
      {"void vDesignModeEnable(bool bEnable)", CAlliedSoldier_vDesignModeEnable_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kAlliedClass, natives);
}

// ---- Construction ----------------------------------------------------------------------------------

CAlliedSoldier::CAlliedSoldier() {
  charInfoFilename = kDefaultCharacterInfo;
  // The soldier's own machine; vSetupState, vProcessState and vExitState read its current state to
  // choose the handler.
  m_poSM = new (std::nothrow) SM_AlliedSoldier;
}

// Ends a tracer that is still playing, since the handle to it goes away with the soldier.
CAlliedSoldier::~CAlliedSoldier() { vVFXKill(m_nVFX_Shoot); }

int CAlliedSoldier::getMemorySizeInBytes() {
  // Only the bytes this class adds are counted here, because the base has already reported its
  // own.
  return CBCCharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CAlliedSoldier) - sizeof(CBCCharacter));
}

void CAlliedSoldier::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CBCCharacter::createNetworkEntity(mode, owner);
}

// ---- Set-up and frame ------------------------------------------------------------------------------

bool CAlliedSoldier::bArmed() const {
  // strcasecmp gives 0 for equal names, so letter case in the level's file name does not matter.
  return m_bGiveWeapon || strcasecmp(static_cast<const char*>(charInfoFilename), kDefaultCharacterInfo) == 0;
}

bool CAlliedSoldier::setup(String& error, CStrList& warnings) {
  // A destination left from before the set-up is dropped, so the soldier does not start by running
  // to it.
  m_hActor_GoTo = CEntityHandle<CActor>();
  // With -1 the low bit of a random draw picks the set: 0 gives A, 1 gives B. A level value of 0
  // gives A and any other value, 2 for example, gives B.
  const int nSet = m_nAnumSet != -1 ? m_nAnumSet : static_cast<int>(randomDraw() & 1u);
  m_paoAnimationLookup = nSet == 0 ? s_aoAnimationLookup_A : s_aoAnimationLookup_B;
  m_nAnimationLookupCount = kAnimationLookupCount;
  // Zero is eAnim_IdleCover. The table, its count and this value are all in place before the base
  // set-up runs.
  m_eInitialAnimation = 0;
  if (!CBCCharacter::setup(error, warnings)) return false;
  // The effects are cached only for a soldier who can hold a gun, as an unarmed one has no muzzle
  // to show flashes on. A failed cache fails the whole set-up.
  if (bArmed()) {
    for (const char* effect : {kVFX_Tracer, kVFX_Muzzle})
      if (!gFx.cacheEffect(effect, error, warnings)) return false;
  }
  // Shooting is allowed again after every set-up, so a script that wants a quiet soldier must call
  // vShootEnable(false) afterwards.
  m_bShootEnable = true;
  vVFXKill(m_nVFX_Shoot);
  vWeaponSetup();
  // The soldier leaves set-up with empty hands; the next process call finds slot 0 empty and adds
  // the gun.
  vWeaponDestroy();
  return true;
}

void CAlliedSoldier::process(float dt) {
  // Runs before the base frame, so a gun added now is already in slot 0 for whatever the base does
  // this frame.
  vWeaponSetup();
  CBCCharacter::process(dt);
}

void CAlliedSoldier::vWeaponSetup() {
  // Called every frame, so it must do nothing once slot 0 is filled; otherwise guns would pile up.
  if (!bArmed() || poGetWeapon(0)) return;
  poAddWeapon("CThompson", eWeaponLocation_RightHand, "r_hand", nullptr, nullptr, nullptr);
}

void CAlliedSoldier::processAnimationSignal(const SAnimationEvent* event) {
  // Null events, events of another kind and the slide signal stop here; the rest go on to the
  // combat character.
  if (!event || event->m_kind != 0 || event->m_index == kAlliedSignalSlideEnd) return;
  CBCCharacter::processAnimationSignal(event);
}

void CAlliedSoldier::onEnabled(bool bEnabled) {
  CBCCharacter::onEnabled(bEnabled);
  if (bEnabled) return;
  // The base handles the switch first, then the body, geoms and weapons go. Nothing is rebuilt
  // here on enabling; the gun comes back through vWeaponSetup in process.
  killBodyAndGeom();
  vWeaponDestroy();
}

// ---- Script methods --------------------------------------------------------------------------------

void CAlliedSoldier::vDisable() { vSend(E_DISABLE); }
// Only stores the request and sends no event. Idle and the end of a burst look at the handle, so a
// soldier in another state answers later, and a second call before then replaces the first actor.
void CAlliedSoldier::vGoToActor(CActor* poActor) { m_hActor_GoTo = CEntityHandle<CActor>(poActor); }
void CAlliedSoldier::vDesignModeEnable(bool bEnable) { vSend(bEnable ? E_DESIGNON : E_DESIGNOFF); }

// ---- States ----------------------------------------------------------------------------------------

void CAlliedSoldier::vPlay(int eAnimation, bool bLoop, float fBlend, bool bForce) {
  // Everything plays on channel 0, the one bAnimationComplete and the shoot state query. The last
  // argument is -3 for a looping clip and -2 for a single pass.
  m_modelInstance.bAnimation_PlayByEnum(eAnimation, 0, bForce, fBlend, 0.0f, true, 1.0f, bLoop ? -3 : -2);
}

void CAlliedSoldier::vSetupState() {
  // S_RUNSTART has no set-up, as it only passes through to the run on its first processed frame.
  switch (m_poSM->m_eCurrentState) {
    case S_DESIGN: vStateSetup_Design(); break;
    case S_IDLE: vStateSetup_Idle(); break;
    case S_OCCASIONAL: vStateSetup_Occasional(); break;
    case S_SHOOT: vStateSetup_Shoot(); break;
    case S_RUN: vStateSetup_Run(); break;
    case S_RUNEND: vStateSetup_RunEnd(); break;
    case S_END: vStateSetup_End(); break;
    default: break;
  }
}

void CAlliedSoldier::vProcessState(float dt) {
  // S_END has no frame work; its set-up does everything.
  switch (m_poSM->m_eCurrentState) {
    case S_DESIGN: vStateProcess_Design(dt); break;
    case S_IDLE: vStateProcess_Idle(dt); break;
    case S_OCCASIONAL: vStateProcess_Occasional(dt); break;
    case S_SHOOT: vStateProcess_Shoot(dt); break;
    case S_RUNSTART: vStateProcess_RunStart(dt); break;
    case S_RUN: vStateProcess_Run(dt); break;
    case S_RUNEND: vStateProcess_RunEnd(dt); break;
    default: break;
  }
}

void CAlliedSoldier::vExitState() {
  // Must run while the machine still names the state being left. It takes the tracer away when
  // something other than the end of the burst, such as the design pose, cuts the shooting short.
  if (m_poSM->m_eCurrentState == S_SHOOT) vStateExit_Shoot();
}

void CAlliedSoldier::vStateSetup_Design() { vPlay(eAnim_DesignPose, true); }

void CAlliedSoldier::vStateProcess_Design(float dt) {
  // Starts the pose again whenever the clip reports that it is complete, so the soldier holds it
  // until an event moves him on.
  if (bAnimationComplete()) vPlay(eAnim_DesignPose, true);
}

void CAlliedSoldier::vStateSetup_Idle() {
  // With the defaults the wait is 2 seconds plus up to 2 more, drawn afresh each time idle is
  // entered, so soldiers side by side drift out of step.
  m_fStateTimer = sGVar_fIdle_TimeMin + fRandUnit() * sGVar_fIdle_TimeVariance;
  vPlay(eAnim_IdleCover, true);
}

void CAlliedSoldier::vStateProcess_Idle(float dt) {
  // A waiting destination is tested before the timer, so it cuts the idle short.
  if (m_hActor_GoTo.ptr()) {
    vSend(E_GOTO);
    return;
  }
  m_fStateTimer -= dt;
  if (m_fStateTimer > 0.0f) return;
  // A weighted choice between two outcomes. With both weights at 0.33, x runs from 0 to 0.66 and a
  // value below 0.33 shoots, which is about half the time. With shooting off w is 0, x cannot be
  // below it, and the occasional idle is the outcome; the same happens when both weights are 0.
  const float w = m_bShootEnable ? sGVar_fAnimWeight_Shoot : 0.0f;
  const float x = fRandUnit() * (w + sGVar_fAnimWeight_Occasional);
  vSend(x < w ? E_SHOOT : E_OCCASIONAL);
}

void CAlliedSoldier::vStateSetup_Occasional() { vPlay(eAnim_Occasional, false); }

void CAlliedSoldier::vStateProcess_Occasional(float dt) {
  if (bAnimationComplete()) vSend(E_DONE);
}

void CAlliedSoldier::vStateSetup_Shoot() {
  // Forced, so the start clip plays from its beginning.
  vPlay(eAnim_ShootStart, false, 0.2f, true);
  // At zero the first flash comes on the first frame that has both a tracer and a muzzle.
  m_fMuzzleTimer = 0.0f;
  m_fStateTimer = sGVar_fShoot_TimeMin + fRandUnit() * sGVar_fShoot_TimeVariance;
}

void CAlliedSoldier::vStateProcess_Shoot(float dt) {
  // The burst goes from start clip to loop to end clip. The timer already runs during the start
  // clip, so the drawn time covers start and loop together.
  const bool bComplete = bAnimationComplete();
  if (bComplete) {
    const int eAnimation = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
    if (eAnimation == eAnim_ShootStart) {
      vPlay(eAnim_ShootLoop, true, 0.0f);
      // The tracer starts at the soldier's own position; vProcessMuzzle, called at the end of this
      // same frame, moves it to the muzzle.
      vVFXKillAndPlay(m_nVFX_Shoot, kVFX_Tracer, getWorldPosition(), getOrientation());
      // A burst of gunfire for the picture (it fires no shot).
      vNoteAct(eActShowed);
    } else if (eAnimation == eAnim_ShootEnd) {
      // A destination given during the burst is taken up directly, without going through idle.
      vSend(m_hActor_GoTo.ptr() ? E_GOTO : E_DONE);
      return;
    }
  } else if (m_fStateTimer >= 0.0f) {
    m_fStateTimer -= dt;
    if (m_fStateTimer <= 0.0f) {
      vPlay(eAnim_ShootEnd, false, 0.0f);
      vVFXKill(m_nVFX_Shoot);
    }
  }
  vProcessMuzzle(dt);
}

void CAlliedSoldier::vProcessMuzzle(float dt) {
  // A zero handle means no tracer is playing, so there are no flashes before the loop begins.
  if (m_nVFX_Shoot == 0) return;
  // The flashes and the tracer leave the gun's muzzle; a soldier who holds no gun (or a
  // gun without the tag) has no muzzle to place them on.
  CWeaponBase* gun = poGetWeapon(0);
  CGameModelInstance* model = gun ? gun->poGetGameModelInstance() : nullptr;
  CVector position;
  CEulerAngles orientation;
  if (!model || !model->bTag_GetWorldPos(kAlliedMuzzleTag, position) || !model->bTag_GetWorldOrient(kAlliedMuzzleTag, orientation))
    return;
  m_fMuzzleTimer -= dt;
  if (m_fMuzzleTimer <= 0.0f) {
    // Adding to the timer instead of setting it keeps the overshoot, so the flash rate does not
    // depend on the frame rate. From -0.03, an interval of 0.25 leaves 0.22 until the next flash.
    m_fMuzzleTimer += sGVar_fShoot_MuzzleVFXTimeMin + fRandUnit() * sGVar_fShoot_MuzzleVFXTimeVariance;
    vVFXPlayAndForget(kVFX_Muzzle, position, orientation);
  }
  // The tracer is moved every frame to follow the gun. Its direction is the muzzle's turned
  // around, by negating the direction vector.
  gFx.setEffectPositionAndOrientation(m_nVFX_Shoot, position, delta2Orient(-orient2Delta(orientation)));
}

void CAlliedSoldier::vStateExit_Shoot() { vVFXKill(m_nVFX_Shoot); }

void CAlliedSoldier::vStateProcess_RunStart(float dt) { vSend(E_DONE); }

void CAlliedSoldier::vStateSetup_Run() {
  SChaseInfo chase;
  chase.hTarget = m_hActor_GoTo;
  chase.fSpeedScale = sGVar_fRun_SpeedScalar;
  // The chase takes a squared radius: 2.5 becomes 6.25.
  chase.fArrivalRadiusSq = sGVar_fRun_DistanceNodeSuccess * sGVar_fRun_DistanceNodeSuccess;
  // The page holds degrees and the chase takes radians, so 360 becomes about 6.28 per second.
  chase.fTurnRate = sGVar_fRun_TurnRateMax * kAlliedDegreesToRadians;
  // The run's end slides into the place of the actor run to.
  m_hTargetActor = m_hActor_GoTo;
  // Cleared once the run has taken it over; otherwise idle would find it again and repeat the run.
  // An actor named during the run lands in the emptied handle and waits for the next idle.
  m_hActor_GoTo = CEntityHandle<CActor>();
  if (!bMotionSetup_Chase(chase)) {
    // Without a path query the soldier's own position stands in for both points of the message.
    const CVector start = m_poPathQuery ? m_poPathQuery->m_vecStart : getWorldPosition();
    const CVector goal = m_poPathQuery ? m_poPathQuery->m_vecGoal : getWorldPosition();
    REDTEXT(kAlliedAIChannel,
            "CAlliedSoldier::vStateSetup_Run:: Failed to path to start (%.2f, %.2f, %.2f) goal (%.2f, %.2f, %.2f)",
            start.x, start.y, start.z, goal.x, goal.y, goal.z);
    return;
  }
  // A soldier already within the arrival radius does not break into the run clip.
  if (!m_oChaseInfo.bArrived) vPlay(eAnim_Run, true);
}

void CAlliedSoldier::vStateProcess_Run(float dt) {
  if (bMotionProcess_Chase(dt)) vSend(E_DONE);
}

void CAlliedSoldier::vStateSetup_RunEnd() {
  // The slide is measured from this fixed start, so each frame's place depends only on the clip's
  // frame and not on the previous step.
  m_vecRunEndStart = getWorldPosition();
  m_oRunEndStart = getOrientation();
  vPlay(eAnim_RunEnd, false);
}

void CAlliedSoldier::vStateProcess_RunEnd(float dt) {
  if (CActor* target = m_hTargetActor.ptr()) {
    // The slide reaches the target's place and heading at the slide signal's frame; a
    // signal on the first frame (or none) puts the soldier there at once.
    float t = 1.0f;
    const float fSignal = m_modelInstance.fAnimation_GetSignalFrameCurrent(kAlliedSignalSlideEnd, 0);
    const CBlendChannel* channel = m_modelInstance.poAnimation_GetBlendChannel(0);
    // With the signal at frame 20, frame 10 gives 0.5, halfway. Past the signal t stays at 1 and
    // holds the soldier on the target until the clip ends.
    if (fSignal > 0.0f && channel) t = min(channel->m_frame / fSignal, 1.0f);
    const CEulerAngles& to = target->getOrientation();
    const CEulerAngles angles(fLerpAngle(m_oRunEndStart.pitch, to.pitch, t),
                              fLerpAngle(m_oRunEndStart.heading, to.heading, t),
                              fLerpAngle(m_oRunEndStart.bank, to.bank, t));
    // The target's place is read every frame, so the slide still ends on an actor that moves. If
    // the target is gone the soldier stays put and only finishes the clip.
    vWarpCharacter(vecLerp(m_vecRunEndStart, target->getWorldPosition(), t), angles);
  }
  if (bAnimationComplete()) vSend(E_DONE);
}

void CAlliedSoldier::vStateSetup_End() {
  // The gun goes before the soldier is disabled through the game base.
  vWeaponDestroy();
  if (gGameBase) gGameBase->enableActor(this, false);
}
