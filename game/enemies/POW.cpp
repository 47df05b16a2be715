// The rescuable prisoner: registration and its page, set-up, the frame, the rescue and the
// states of SM_POW.
#include "game/enemies/POW.h"

#include "core/Address32.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/props/Pickup.h"
#include "script/OstrelVirtualMachine.h"
#include "world/NavMeshPathQuery.h"

#include <new>

// Runs a captive character from sitting, through noticing the hero and being freed, to a run that
// ends in a fade. The hooks at the end share one state machine: vProcessState turns the awareness
// level, finished animations and timers into events, bProcessEvent screens E_RESCUE before the
// machine gets it, and vSetupState and vExitState do the work of entering and leaving. Leaving the
// get-up pays the experience and records the rescue; the run after it only has to move, fade and
// call the script. m_fStateTimer paces the fidgets, m_fFadeTimer ends the run. The tweak values
// are one static set shared by every prisoner.
int CPOW::fileVersion = 1;
const char* const CPOW::kModelName = "characters\\npcs\\us_soldier\\us_soldier.dfm";
const char* const CPOW::kPage = "POW";
const char* const CPOW::kAnimation_GetUp = "getup_casual_pow_01";
SPOWTweaks CPOW::sGVar_oTweaks;

namespace {

const char kPOWChannel[] = "AI";

// The rows do not follow the enumeration's order: eAnim_IdleSitting is 2 but stands at index 1, so
// an enumeration value must not be used as an index here. The get-up has no row because
// bSync_Start is given its name directly.
const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[] = {
    {CPOW::eAnim_Alerted, "alerted_pow_01"},          {CPOW::eAnim_IdleSitting, "idle_sitting_pow_01"},
    {CPOW::eAnim_IdleAlerted, "idle_alerted_pow_01"},   {CPOW::eAnim_IdleCombat, "idle_combat_pow_01"},
    {CPOW::eAnim_SitOccasional, "sit_occasional_pow_01"}, {CPOW::eAnim_Run, "run_casual_pow_01"},
};
// Computed from the array, so a new row is counted without a change here.
const int kAnimationLookupCount = static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// Next-animation codes of a play: hold the last frame, or loop.
const int kHold = -2;
const int kLoop = -3;

// The pointer to member names a field of SPOWTweaks without tying the row to an object; insertRows
// joins it to sGVar_oTweaks.
struct SFloatRow {
  const char* szLabel;
  float SPOWTweaks::*pMember;
  float fMin, fMax, fStep;
};

// The page's rows in its order; "Experience" (an integer) stands after "WeightLbs".
const SFloatRow kRowsBeforeExperience[] = {
    {"Awareness_TouchRadius", &SPOWTweaks::fAwareness_TouchRadius, 0, 10, 0.1f},
    {"Collision Radius", &SPOWTweaks::fCollisionRadius, 0.25f, 5, 0.1f},
    {"Cylinder Top", &SPOWTweaks::fCylinderTop, 0.25f, 10, 0.25f},
    {"Gamepad_SpeedRun", &SPOWTweaks::fGamepad_SpeedRun, 0, 100, 0.1f},
    {"Gamepad_SpeedWalk", &SPOWTweaks::fGamepad_SpeedWalk, 0, 100, 0.1f},
    {"Health", &SPOWTweaks::fHealthMax, 0, 10000, 100},
    {"WeightLbs", &SPOWTweaks::fWeightLbs, 0.1f, 5000, 25},
};
// A separate table because the integer between the two groups cannot be reached through a float
// member pointer and needs insertPersistentInt.
const SFloatRow kRowsAfterExperience[] = {
    {"Fade_StartTime", &SPOWTweaks::fFade_StartTime, 0, 10, 0.1f},
    {"Fade_Time", &SPOWTweaks::fFade_Time, 0, 5, 0.1f},
    {"Occasional_TimeMin", &SPOWTweaks::fOccasional_TimeMin, 0, 20, 0.1f},
    {"Occasional_TimeVariance", &SPOWTweaks::fOccasional_TimeVariance, 0, 20, 0.1f},
    {"Pickup_HeadingOffset", &SPOWTweaks::fPickup_HeadingOffset, -180, 180, 5},
    {"Pickup_HeadingSpread", &SPOWTweaks::fPickup_HeadingSpread, 0, 360, 5},
    {"Pickup_Pitch", &SPOWTweaks::fPickup_Pitch, -90, 90, 2},
    {"Pickup_Speed", &SPOWTweaks::fPickup_Speed, 0, 100, 1},
    {"Rescue_Radius", &SPOWTweaks::fRescue_Radius, 0, 20, 1},
    {"Run_DistanceNodeSuccess", &SPOWTweaks::fRun_DistanceNodeSuccess, 0, 100, 0.1f},
    {"Run_SpeedScalar", &SPOWTweaks::fRun_SpeedScalar, 0, 5, 0.05f},
    {"Run_TurnRateMax", &SPOWTweaks::fRun_TurnRateMax, 0, 100, 0.1f},
};

// Each row's address is taken inside the static sGVar_oTweaks, so it stays valid for the whole run
// of the program, whichever prisoners exist.
void insertRows(const SFloatRow* rows, int count) {
  for (int i = 0; i < count; ++i)
    gGVars->insertPersistentFloat(CPOW::kPage, rows[i].szLabel, &(CPOW::sGVar_oTweaks.*rows[i].pMember), rows[i].fMin,
                                  rows[i].fMax, rows[i].fStep, eUnitDimensionNone);
}

// The hero that may free a prisoner: the sender must be a live hero.
CHarvik* poLiveHero(CActor* poActor) {
  // dynamic_cast gives null for a null pointer as well as for an actor of another class, so
  // callers may pass either.
  CHarvik* hero = dynamic_cast<CHarvik*>(poActor);
  return hero && hero->bAlive() ? hero : nullptr;
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

CEntity* CPOW::CreateFunc() { return new (std::nothrow) CPOW; }

// The local static is built on the first call, and its arguments call the parent's registryEntry,
// so the parent's entry is built first whatever order the classes register in.
CEntityClassType& CPOW::registryEntry() {
  static CEntityClassType type("CPOW", &CPOW::CreateFunc, &fileVersion, 1, &CBCCharacter::registryEntry(),
                               sizeof(CPOW), nullptr);
  return type;
}

void CPOW::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only when registerClass returns true; the script export and the tweak
  // pages below are set up in either case.
  if (type.registerClass(registry)) {
    type.add(P::kTypeHActor, "GoTo Actor", "m_poGoToActor", ENTITY_MEMBER_OFFSET(CPOW, m_poGoToActor), true,
             sizeof(CEntityHandle<CActor>));
    type.add(P::kTypeInt, "ID", "m_nID", ENTITY_MEMBER_OFFSET(CPOW, m_nID), true, 4);
    type.add(P::kTypeEventCommand, "Rescued Event", "m_oEventCommand_Rescued",
             ENTITY_MEMBER_OFFSET(CPOW, m_oEventCommand_Rescued), true, sizeof(CEventCommand));
  }
  OstrelVirtualMachine::exportClass("CPOW", "CBCCharacter", -1);
  CAwareness::vSetupTweaks();
  insertRows(kRowsBeforeExperience, static_cast<int>(sizeof(kRowsBeforeExperience) / sizeof(kRowsBeforeExperience[0])));
  gGVars->insertPersistentInt(kPage, "Experience", &sGVar_oTweaks.nExperience, 0, 10, 1);
  insertRows(kRowsAfterExperience, static_cast<int>(sizeof(kRowsAfterExperience) / sizeof(kRowsAfterExperience[0])));
}

// ---- Construction ------------------------------------------------------------------------------

CPOW::CPOW() : m_oEventCommand_Rescued("void POW_onRescued(@CActor poActor, int nID)", 8) {
  m_modelInstance.setModelName(kModelName);
  m_poSM = new SM_POW;
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = kAnimationLookupCount;
  // The same animation that S_PASSIVE loops.
  m_eInitialAnimation = eAnim_IdleSitting;
}

// Deleting null does nothing, so a prisoner that never reached setup needs no check.
CPOW::~CPOW() {
  delete m_poAwareness;
  m_poAwareness = nullptr;
}

// Adds only the bytes this class puts on top of CBCCharacter, since the base call answers for its
// own part. The awareness object behind the pointer is not added here.
int CPOW::getMemorySizeInBytes() {
  return CBCCharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CPOW) - sizeof(CBCCharacter));
}

// ---- Set-up and the frame ----------------------------------------------------------------------

bool CPOW::setup(String& error, CStrList& warnings) {
  if (!CBCCharacter::setup(error, warnings)) return false;
  // An empty event is allowed and skips its set-up; one that has data but fails to set up fails
  // the whole prisoner.
  if (!m_oEventCommand_Rescued.getData().isEmpty() && !m_oEventCommand_Rescued.setup(error)) return false;
  // These are the two flags vStateSetup_Done clears.
  m_actorFlags |= kFlagListedForRendering | kFlagMayProcess;
  // The object and its hooks are made on the first set-up only, while its own setup and vRegister
  // below run on each call.
  if (!m_poAwareness) {
    m_poAwareness = new CAwareness;
    m_poAwareness->init(this, c_eAwarenessTweakPage_POW, false, "CHarvik", "d_head", &bAwareness_Trackable,
                        &CBCCharacter::vecAwareness_GetSightTargetPos, &CBCCharacter::vecAwareness_GetTouchPos,
                        &CBCCharacter::fAwareness_GetTouchRadius, &CBCCharacter::vecAwareness_GetHearingPos,
                        &vAwareness_PostProcess, nullptr);
  }
  if (!m_poAwareness->setup(error, warnings)) return false;
  m_poAwareness->vRegister();
  // The progress data keeps one flag per ID: a second prisoner of the ID would share it.
  if (const CPOW* other = poDuplicate()) {
    // Set-up still succeeds after this. m_nID starts at 0, so two prisoners placed without an ID
    // end up here too.
    REDTEXT(kPOWChannel, "CPOW: duplicate ID: %d (%s and %s)\n", m_nID, getName(), other->getName());
    warnings.addf("CPOW: duplicate ID: %d (%s and %s)", m_nID, getName(), other->getName());
  }
  return true;
}

void CPOW::process(float dt) {
  // Updated before the base's frame, so that state code run from there reads this frame's
  // awareness level and not the last one's.
  if (m_poAwareness) m_poAwareness->process(dt);
  CBCCharacter::process(dt);
}

// The prisoner notices the hero through his shield as the enemies do.
void CPOW::vAwareness_PostProcess(CAwareness* poAwareness, float dt) {
  CAICharacter::vAwareness_PostProcess(poAwareness, dt);
}

// Walks the level's actor list and stops at the first match, so with three prisoners of one ID the
// report names just one of the others.
CPOW* CPOW::poDuplicate() const {
  if (!gGameBase) return nullptr;
  for (CActor* a = gGameBase->m_pFirstActor; a; a = a->getNextActor()) {
    CPOW* other = dynamic_cast<CPOW*>(a);
    if (other && other != this && other->m_nID == m_nID) return other;
  }
  return nullptr;
}

bool CPOW::loadState(CInStream& stream, String& error) {
  // The flag is looked up by the current level and m_nID, so both must be set before the state is
  // loaded. The base reads the stream whether or not the prisoner was rescued, which keeps the
  // stream's position right.
  if (m_poSM && gPersistentData && gPersistentData->bPOWRescued(gPersistentData->m_eCurrentLevel, m_nID))
    m_poSM->s(S_DONE);
  return CBCCharacter::loadState(stream, error);
}

bool CPOW::bRescuable() {
  if (!m_poSM) return false;
  // Keep this list in step with the states in which the machine takes E_RESCUE. From S_GETUP on
  // the answer is false, so a prisoner already being freed is not offered again.
  const EState state = m_poSM->m_eCurrentState;
  return state == S_PASSIVE || state == S_ALERTED || state == S_ALERT || state == S_OCCASIONAL;
}

bool CPOW::bProcessEvent(EEvent eEvent, CActor* poActor) {
  // The rescue pairs the prisoner with its rescuer: only a live hero can play that half.
  if (eEvent == E_RESCUE && !poLiveHero(poActor)) {
    REDTEXT(kPOWChannel, "CPOW::bProcessEvent: %s: E_RESCUE needs a live hero as sender\n", getName());
    // The machine does not see the refused event, so the prisoner stays in its state.
    // vStateSetup_GetUp counts on this check for its rescuer.
    return false;
  }
  return CBCCharacter::bProcessEvent(eEvent, poActor);
}

// ---- States ------------------------------------------------------------------------------------

void CPOW::vPlay(int eAnimation, int nNext) {
  m_modelInstance.bAnimation_PlayByEnum(eAnimation, 0, true, 0.2f, 0.0f, true, 1.0f, nNext);
}

void CPOW::vSetupState() {
  switch (m_poSM->m_eCurrentState) {
    case S_PASSIVE:
      vPlay(eAnim_IdleSitting, kLoop);
      break;
    case S_ALERTED:
      // Held and not looped, because vProcessState leaves this state when the animation is
      // complete.
      vPlay(eAnim_Alerted, kHold);
      break;
    case S_ALERT:
      // Drawn anew at each entry. With the default values a random unit of 0.4 gives 5 + 0.4 * 5 =
      // 7 seconds until the next fidget.
      m_fStateTimer = sGVar_oTweaks.fOccasional_TimeMin + fRandUnit() * sGVar_oTweaks.fOccasional_TimeVariance;
      vPlay(eAnim_IdleAlerted, kLoop);
      break;
    case S_OCCASIONAL:
      vPlay(eAnim_SitOccasional, kHold);
      break;
    case S_GETUP:
      vStateSetup_GetUp();
      break;
    case S_GOTO:
      vStateSetup_GoTo();
      break;
    case S_DONE:
      vStateSetup_Done();
      break;
    default:
      break;
  }
}

void CPOW::vProcessState(float dt) {
  // Without an awareness object the level counts as passive, so a sitting prisoner simply stays
  // seated.
  const int level = m_poAwareness ? m_poAwareness->eGetAwareness() : c_eAwareness_Passive;
  switch (m_poSM->m_eCurrentState) {
    case S_PASSIVE:
      if (level != c_eAwareness_Passive) bProcessEvent(E_ALERT, this);
      break;
    case S_ALERTED:
    case S_OCCASIONAL:
      // Neither state looks at the level, so the animation plays out even if the hero is lost
      // meanwhile, unless another event ends it.
      if (m_modelInstance.bAnimation_Complete(0, false)) bProcessEvent(E_DONE, this);
      break;
    case S_ALERT:
      // Checked before the timer, and the break skips the countdown, so one frame cannot send both
      // E_PASSIVE and E_OCCASIONAL.
      if (level == c_eAwareness_Passive) {
        bProcessEvent(E_PASSIVE, this);
        break;
      }
      m_fStateTimer -= dt;
      if (m_fStateTimer <= 0.0f) bProcessEvent(E_OCCASIONAL, this);
      break;
    case S_GETUP:
      vStateProcess_GetUp();
      break;
    case S_GOTO:
      vStateProcess_GoTo(dt);
      break;
    default:
      break;
  }
}

void CPOW::vExitState() {
  // Relies on m_eCurrentState still naming the state being left when this hook runs.
  if (m_poSM->m_eCurrentState == S_GETUP) vStateExit_GetUp();
}

// ---- The rescue --------------------------------------------------------------------------------

void CPOW::vStateSetup_GetUp() {
  // The event door let only a live hero in.
  CHarvik* rescuer = poLiveHero(m_hEventActor.ptr());
  if (!rescuer) return;
  // The hero hears of the rescue first, with the prisoner as sender, so his machine can react
  // before bSync_Start pairs the two models.
  rescuer->bProcessEvent(E_SYNC, this);
  rescuer->bCustomEvent(E_RESCUE);
  CGameModelInstance::bSync_Start(this, rescuer, kAnimation_GetUp, kAnimation_GetUp, false);
}

void CPOW::vStateProcess_GetUp() {
  if (m_modelInstance.bAnimation_Complete(0, false)) {
    bProcessEvent(E_DONE, this);
    // Needed because E_DONE may already have left the state and run vStateExit_GetUp; no get-up
    // work may follow it.
    return;
  }
  // If the pairing has broken off while the animation still plays, the prisoner finishes the
  // get-up alone with this correction on each frame.
  if (!m_modelInstance.bSync_IsSyncing()) vApplyCanceledRotation();
}

// Runs whichever event ends S_GETUP, so a get-up cut short still pays the experience and counts as
// a rescue.
void CPOW::vStateExit_GetUp() {
  if (m_modelInstance.bSync_IsSyncing()) m_modelInstance.vSync_Stop();
  const SPOWTweaks& t = sGVar_oTweaks;
  // The page holds degrees and the conversion yields radians: the default offset of 180 becomes
  // about 3.14 and the spread of 30 about 0.52. An experience of 0 throws nothing.
  if (t.nExperience > 0)
    CPickup::vCreateMultipleFromActor(c_ePickup_Experience, t.nExperience, t.fPickup_HeadingSpread * kDegreesToRadians,
                                      this, t.fPickup_HeadingOffset * kDegreesToRadians,
                                      t.fPickup_Pitch * kDegreesToRadians, t.fPickup_Speed, false,
                                      CVector(0.0f, 0.0f, 0.0f));
  // Freed: what a prisoner is there for.
  vNoteAct(eActTriggered);
  // Written here and not after the fade, so the rescue counts even if the run never finishes.
  // loadState reads it back by the same level and ID.
  if (gPersistentData) gPersistentData->vSetPOWRescued(gPersistentData->m_eCurrentLevel, m_nID);
}

void CPOW::vStateSetup_GoTo() {
  const SPOWTweaks& t = sGVar_oTweaks;
  // The fade runs from its own start whether or not the run can begin: a prisoner with no
  // way to its go-to actor fades where it stands.
  m_fFadeTimer = t.fFade_StartTime + t.fFade_Time;
  SChaseInfo chase;
  chase.hTarget = m_poGoToActor;
  chase.fSpeedScale = t.fRun_SpeedScalar;
  // The chase compares squared distances: the default 2.5 is passed as 6.25. The turn rate below
  // goes from 360 degrees to about 6.28 radians.
  chase.fArrivalRadiusSq = t.fRun_DistanceNodeSuccess * t.fRun_DistanceNodeSuccess;
  chase.fTurnRate = t.fRun_TurnRateMax * kDegreesToRadians;
  // A failed set-up returns before the target handle is assigned and the run animation started;
  // the fade timer is already set by then.
  if (!bMotionSetup_Chase(chase)) {
    // Without a path query both points fall back to the prisoner's own position, so equal points
    // in the message can mean that no query existed.
    const CVector start = m_poPathQuery ? m_poPathQuery->m_vecStart : getWorldPosition();
    const CVector goal = m_poPathQuery ? m_poPathQuery->m_vecGoal : getWorldPosition();
    REDTEXT(kPOWChannel,
            "CPOW::vStateSetup_GoTo:: Failed to path to start (%.2f, %.2f, %.2f) goal (%.2f, %.2f, %.2f)\n",
            static_cast<double>(start.x), static_cast<double>(start.y), static_cast<double>(start.z),
            static_cast<double>(goal.x), static_cast<double>(goal.y), static_cast<double>(goal.z));
    return;
  }
  m_hTargetActor = m_poGoToActor;
  // The chase can begin already arrived, and then the run animation is left out.
  if (!m_oChaseInfo.bArrived) vPlay(eAnim_Run, kLoop);
}

void CPOW::vStateProcess_GoTo(float dt) {
  // With the defaults the timer starts at 3 + 1 = 4 seconds. Opacity is left alone until less than
  // 1 second remains, then follows the timer: 0.25 seconds left gives 0.25. The division is
  // reached only with a timer above 0 and below the fade time, so a fade time of 0 never divides.
  const float fadeTime = sGVar_oTweaks.fFade_Time;
  m_fFadeTimer = max(m_fFadeTimer - dt, 0.0f);
  // A fade of no length ends as the timer does.
  if (m_fFadeTimer < fadeTime || m_fFadeTimer <= 0.0f)
    m_fOpacity = m_fFadeTimer > 0.0f ? m_fFadeTimer / fadeTime : 0.0f;
  if (m_fOpacity <= 0.0f) {
    if (!m_oEventCommand_Rescued.bindsNoFunction()) {
      // The script may take the prisoner out of the level: asked through a handle after.
      CEntityHandle<CActor> hSelf(this);
      // The block mirrors the declared signature: the actor's 32-bit address at byte 0 and the ID
      // at byte 4, together the 8 bytes given to the event's constructor.
      uint32_t block[2] = {pointerToAddress32(this), static_cast<uint32_t>(m_nID)};
      m_oEventCommand_Rescued.call(block, sizeof block, nullptr);
      if (!hSelf.ptr()) return;
    }
    // Sent with or without a bound script function, so a prisoner with no event still leaves the
    // level.
    bProcessEvent(E_DONE, this);
    return;
  }
  if (m_hTargetActor.ptr() && bMotionProcess_Chase(dt)) {
    // Emptying the handle keeps this branch from running again while the fade goes on.
    m_hTargetActor = CEntityHandle<CActor>();
    m_modelInstance.bAnimation_PlayByEnum(eAnim_IdleCombat, 0, true, 0.2f, 0.0f, false, 1.0f, kLoop);
    // Brings the fade forward but never lengthens it: with 2.5 seconds left and a fade time of 1
    // the timer drops to 1, while 0.4 stays 0.4.
    m_fFadeTimer = min(m_fFadeTimer, fadeTime);
  }
}

void CPOW::vStateSetup_Done() {
  // Set here as well because loadState can send a prisoner to S_DONE that never ran or faded.
  m_fOpacity = 0.0f;
  killBodyAndGeom();
  if (gGameBase) gGameBase->enableActor(this, false);
  m_actorFlags &= ~(kFlagListedForRendering | kFlagMayProcess);
  // Only a dynamic prisoner is handed to the recycler; without that flag it is just disabled.
  if ((m_actorFlags & kFlagDynamic) && gGameBase) gGameBase->addActorToTransientRecycler(this);
  // Unregistered but not deleted: the destructor still owns it, and a later setup registers it
  // again.
  if (m_poAwareness) m_poAwareness->vUnregister();
}
