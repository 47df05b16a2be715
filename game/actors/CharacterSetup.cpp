// Bringing a character up from its properties, putting its per-life values back, its
// parts, and its speech.
#include "game/actors/Character.h"

#include "anim/CharacterInfo.h"
#include "anim/CharacterInfoManager.h"
#include "anim/ClothSim.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/actors/LipSync.h"
#include "game/ai/AiControllerBase.h"
#include "io/Path.h"
#include "anim/DeformableModel.h"
#include "physics/Ground.h"
#include "physics/SoftBody.h"

#include <cstdio>
#include <initializer_list>

namespace {

// The voice situations' names and the chance (percent) and repeat interval (seconds) that
// init gives them.
struct SVoiceSituationDef {
  // Null for no row, since getVoiceSituationName hands this pointer straight to callers and
  // cacheSounds formats it into a sound name.
  const char* szName;
  int nChance;
  float fInterval;
};

// Indexed by situation number, so the rows have to stay in the order of those numbers. Adding a
// situation means raising kVoiceCount and adding its row at the same place: a missing row would be
// zero-filled and leave a null name.
const SVoiceSituationDef kVoiceSituations[CCharacter::kVoiceCount] = {
    {"unknownSituation", 0, 0.0f}, {"ambient", 75, 4.0f},          {"ambient_loop", 100, 0.0f},
    {"alerted", 25, 5.0f},         {"attack", 100, 1.0f},          {"attack_secondary", 100, 1.0f},
    {"combat_success", 100, 5.0f}, {"unknownSituation", 50, 30.0f}, {"unknownSituation", 100, 10.0f},
    {"environmental", 100, 0.0f},  {"taunt", 75, 8.0f},            {"acknowledge", 100, 4.0f},
    {"help_response", 100, 4.0f},  {"conversation", 100, 4.0f},    {"help", 30, 10.0f},
    {"winded", 75, 3.0f},          {"struggle", 100, 3.0f},        {"hurt", 100, 2.0f},
    {"hurt_ally", 75, 3.0f},       {"unknownSituation", 100, 5.0f}, {"unknownSituation", 100, 1.0f},
    {"die", 100, 1.0f},
};

const float kTalkProcessRadius = 250.0f;
// Tells a part set up without an effect from one still as initPartInfo left it (-1) and from one
// with an effect (0).
const int kEffectStateNoEffect = -666;

// The model's file name with its extension changed, for the files named after it.
void characterModelFileWithExtension(char* out, size_t size, const char* model, const char* extension) {
  // The copy comes first because changeExtension edits the name in place and the model's own name
  // must stay as it is.
  std::snprintf(out, size, "%s", model);
  changeExtension(out, extension);
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

bool CCharacter::setup(String& error, CStrList& warnings) {
  // All the early failures of setupCharacter return through here, so a new step there needs only
  // to return false to get the same clean-up.
  if (setupCharacter(error, warnings)) return true;
  // A half-built character stays out of the game: nothing of it is left in the world.
  killBodyAndGeom();
  releaseSounds();
  if (isEnabled()) enable(false);
  return false;
}

bool CCharacter::setupCharacter(String& error, CStrList& warnings) {
  // Cleared before anything can fail or be skipped: a character without an info file would
  // otherwise keep the variant of an earlier setup, and setupModel, cacheSounds and setupPartInfo
  // all go by this pointer.
  m_nControlWord = 0;
  m_nControlWord2 = 0;
  m_poVariant = nullptr;
  // Comes before the model name is tested below, because the variant supplies that name.
  if (charInfoFilename[0] != 0 && !setupCharacterInfo(error, warnings)) return false;
  if (!CActor::setup(error, warnings)) return false;
  if (m_modelInstance.getModelName()[0] != 0 && !setupModel(error, warnings)) return false;

  const char* monkey = nullptr;
  if (needsNatalMonkey(monkey) && !setupNatalMonkey(error, warnings, monkey)) return false;
  if (needsSoftBody() && !setupSoftBody(error, warnings)) return false;
  // A class that never set its capsule (a plain character placed by a level) stands as
  // tall as its bounding box rather than building a body of negative size.
  if (m_fCapsuleHeight == kCapsuleHeightUnset) m_fCapsuleHeight = kDefaultCapsuleHeight;
  // Runs once the unset height has been replaced, so the marker value itself is never judged as a
  // height.
  if (!verifyCollisionSetup(warnings)) {
    error.printf("CCharacter::setup - %s: capsule of radius %g and height %g is too small", getName(),
                 m_fCapsuleRadius, m_fCapsuleHeight);
    return false;
  }
  // Needs the final capsule height, since a character without a model takes its box from the
  // capsule.
  setCharacterBounds();
  if (m_modelInstance.getPoseArray()) m_modelInstance.poseToAnimation();
  m_actorFlags |= kFlagCollides;

  // Removing the old body and geoms first lets setup run again on the same character without
  // leaving a second set behind.
  killBodyAndGeom();
  computeCog();
  createBody();
  createGeom();
  createBallGeom();
  updateGeom();
  setSimPos();

  // The controller is optional. init, further down, still clears the AI node, its state and its
  // timers, so nothing stored in those fields here would last.
  if (m_poAiController) {
    m_poAiController->setup();
    m_poAiController->slamToIdleGoal("CCharacter::setup");
  }
  // These have to be ready before aiInitEvent is fired below. One that fails ends the whole setup.
  for (CEventCommand* event : {&m_walkEvent, &m_evReachedRallyPoint, &m_evCompletedAttack, &deathEvent, &aiInitEvent})
    if (!event->setup(error)) return false;
  init();
  // Fired after init, so that what the event changes on the character is not reset straight away.
  callEventCommandPassingThis(aiInitEvent);
  m_modelInstance.setPoser(this);
  cacheSounds(warnings);

  // A restart in place reads the start position and orientation that an ordinary setup recorded in
  // the other branch, so they must not be overwritten on this path. The character goes back to
  // where it began, not to where it stood at the restart.
  if (gGameBase && gGameBase->m_bRestartInPlace) {
    CMatrix orientation;
    orientation.genMatrix(m_oStartOrient);
    vWarpCharacter(m_vecStartPos, orientation, true);
  } else {
    m_vecStartPos = m_vecWorldPosition;
    m_oStartOrient = m_oOrientation;
  }
  m_hStandingOn = CEntityHandle<CActor>();
  return true;
}

bool CCharacter::setupCharacterInfo(String& error, CStrList& warnings) {
  // Success has to mean that m_poVariant is set, as it is read right after, and that m_poCharInfo
  // is too, as setupModel uses it whenever there is a variant.
  if (!bSetupCharacterInfoVariant(charInfoFilename, m_variantName, &m_poCharInfo, &m_poVariant, error, warnings))
    return false;
  m_modelInstance.setModelName(m_poVariant->getModelName());
  return true;
}

bool CCharacter::setupModel(String& error, CStrList& warnings) {
  // Has to come first: the skeleton and the bone numbers below are read from the instance it sets
  // up.
  if (!m_modelInstance.setup(this, error, warnings)) return false;
  const CSkeleton* skeleton = m_modelInstance.getSkeletonPtr();
  // With -1 here, getEyeWPos puts the eyes at a fixed height above the feet instead of at the
  // head.
  m_nHeadBone = skeleton ? skeleton->findBoneByName("bip01 head") : -1;
  if (m_poVariant) {
    if (!m_poCharInfo->setupVariantModelInstance(m_poVariant, &m_modelInstance, error)) return false;
    m_nVoiceBone = skeleton ? skeleton->findBoneByName(m_poVariant->getVoiceBone()) : -1;
    if (m_poVariant->hasCloth() && !setupCloth(error)) return false;
  }
  findAniRanges();
  m_lookatController.init(this);
  return true;
}

bool CCharacter::setupCloth(String& error) {
  // A simulation left from an earlier setup is used again, so a repeated setup does not allocate
  // another.
  if (!m_poClothSim) m_poClothSim = new CClothSim;
  if (!m_poClothSim) GTFO("CCinematicSkeletonModel::setup - Out of memory allocating cloth sim");
  char fileName[256];
  characterModelFileWithExtension(fileName, sizeof fileName, m_modelInstance.getModelName(), ".jug");
  // The simulation is attached to the model only if its file loaded; whichever step fails leaves
  // its reason in error.
  return m_poClothSim->load(fileName, error) && m_poClothSim->setup(&m_modelInstance, error);
}

void CCharacter::setCharacterBounds() {
  // A named model decides the box alone. If it has no good box to give, the current one is kept
  // and the capsule is not used.
  if (m_modelInstance.getModelName()[0] != 0) {
    if (const CBoundingBox3D* box = m_modelInstance.getGoodBoundingBox()) setBoundingBox(*box);
    return;
  }
  const float r = m_fCapsuleRadius;
  // The box stands on the character's origin, with the feet at y 0: radius 1 and height 6 give
  // (-1, 0, -1) to (1, 6, 1). A height of 0 or less takes the default, so the box cannot come out
  // flat or upside down.
  const float h = m_fCapsuleHeight > 0.0f ? m_fCapsuleHeight : kDefaultCapsuleHeight;
  setBoundingBox(CBoundingBox3D(CVector(-r, 0.0f, -r), CVector(r, h, r)));
}

void CCharacter::cacheSounds(CStrList& warnings) {
  const char* voice = m_poVariant ? m_poVariant->getVoiceName() : "none";
  // A variant without a voice speaks as one of voice "none".
  if (voice[0] != 0 && __qev_stricmp(voice, "none") != 0) {
    // Starts at 1 because row 0 stands for no real situation: its chance is 0, and its name is
    // what getVoiceSituationName returns for a bad number.
    for (int situation = 1; situation < kVoiceCount; ++situation) {
      if (!m_aVoiceSituation[situation].bEnabled) continue;
      char name[160];
      // Voice "guard" in situation 4 gives "character/guard/attack". Rows that share the name
      // "unknownSituation" all ask for the same sound.
      std::snprintf(name, sizeof name, "character/%s/%s", voice, getVoiceSituationName(situation));
      // Local and dropped after each pass: a voice sound that does not cache never fails the
      // setup.
      DynamicString error;
      m_ahVoice[situation].cache(name, error, warnings);
    }
  }
  for (int ground = 0; ground < kFootstepCount; ++ground) {
    char name[64];
    std::snprintf(name, sizeof name, "Play_footstep_%s", getGroundTypeCode(ground));
    // A ground type without a footstep of its own falls back to the "co" one, so each entry of the
    // array is asked to cache something.
    if (!m_ahFootstep[ground].find(name)) m_ahFootstep[ground].cache("Play_footstep_co");
    else m_ahFootstep[ground].cache(name);
  }
}

void CCharacter::releaseSounds() {
  // Every failing return of setupCharacter comes before cacheSounds, so after a failed setup this
  // lets go of sounds an earlier setup cached.
  for (HSound& voice : m_ahVoice) voice.release();
  for (HSound& footstep : m_ahFootstep) footstep.release();
  m_hTalkSound.stop();
}

// ---- Per-life values ---------------------------------------------------------------------------

void CCharacter::init() {
  initPartInfo();
  m_fFloorHeight = kFloorHeightUnknown;
  m_nFloorGroundType = 0;
  m_fContactNormalY = 0.0f;
  m_bTouchingFloor = false;
  m_bOnTopOfGeom = false;
  m_fDeltaHeading = 0.0f;
  m_fDeltaHeadingExtra = 0.0f;
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecWorldDisp = CVector(0.0f, 0.0f, 0.0f);
  m_fLastFloat = 0.25f;
  // Drawn anew on each init; fRandUnit returning 0.5 gives a scale of 0.9.
  m_fAnimSpeedScale = 0.8f + 0.2f * fRandUnit();
  m_bSkipVelocityUpdate = false;
  m_bCharacterCollisionOff = false;
  m_nOverlapCount = 0;
  for (CCharacter*& other : m_apOverlapping) other = nullptr;
  // Set to the present place, so the first comparison with the last position shows no movement
  // instead of a jump from the previous life.
  m_vecLastPos = m_vecWorldPosition;
  m_oLastOrient = m_oOrientation;
  m_fSoftBodyHurtThreshold = 4.0f;
  m_bRagdollRequest = false;
  m_vecRagdollImpulse = CVector(0.0f, 0.0f, 0.0f);
  m_vecRagdollPoint = CVector(0.0f, 0.0f, 0.0f);
  m_vecRagdollDir = CVector(0.0f, 0.0f, 0.0f);
  m_nRagdollBone = -1;
  m_fRagdollAnimTime = 0.0f;
  m_fRagdollStopValue = 0.0f;
  m_fRagdollStillTimer = 0.0f;
  m_nRagdollAttackId = 0;
  m_fRagdollStrength = 0.0f;
  m_nRagdollDamageType = 101;
  m_fRagdollHitCooldown = 0.0f;
  m_bRagdollHitPending = false;
  m_vecRagdollLastPos = CVector(0.0f, 0.0f, 0.0f);
  m_nRagdollDeadFlag = 0;
  m_fTurnAllowance = 0.0f;
  m_nScriptAnimation = -1;
  m_bScriptAnimUseSkelExit = false;
  m_bScriptAnimationControl = false;
  m_fFollowPathTolerance = 0.5f;
  m_fFollowPathTimer = -1.0f;
  m_eFollowPathState = 0;
  m_hLookAtTarget = CEntityHandle<CActor>();
  m_hFollowPath = CEntityHandle<CCameraPathActor>();
  m_pfnReachDest = 0;
  for (SScriptWalkInfo& walk : m_aWalkQueue) walk.reset();
  m_nLookAtBoneValue = 0;
  m_fLookAtTargetHeading = 0.0f;
  m_fLookAtTargetPitch = 0.0f;
  m_fLookAtWeight = 0.0f;
  m_nLookAtBone = -1;
  m_fLookatTimer = 0.0f;
  m_vecMoveWorld = CVector(0.0f, 0.0f, 0.0f);
  m_vecMoveInput = CVector(0.0f, 0.0f, 0.0f);
  for (float& value : m_afAnalog) value = 0.0f;
  m_vecMoveRequest = CVector(0.0f, 0.0f, 0.0f);
  m_nMoveState = 0;
  m_nPrevMoveState = 0;
  m_nLocalPlayerIndex = -1;
  m_poAINode = nullptr;
  m_nAINodeState = 0;
  m_fAINodeTimer = 0.0f;
  m_fNavTimer = 0.0f;
  m_nDeadState = 0;
  m_bDrawnThisFrame = false;
  // Chance, interval and timer go back to the table's values, undoing changes made during a life.
  // bEnabled is left alone, and cacheSounds reads it after init.
  for (int situation = 0; situation < kVoiceCount; ++situation) {
    m_aVoiceSituation[situation].nChance = kVoiceSituations[situation].nChance;
    m_aVoiceSituation[situation].fInterval = kVoiceSituations[situation].fInterval;
    m_aVoiceSituation[situation].fTimer = 0.0f;
  }
  m_fTalkTimeLeft = 0.0f;
  m_hTalkSound.release();
  m_hTalkSound.setIsPlaying(false);
  m_bAimMode = false;
  // Unit vectors along z rather than zero, so both are usable as directions before anything aims.
  m_vecViewDir = CVector(0.0f, 0.0f, 1.0f);
  m_vecAimDir = CVector(0.0f, 0.0f, 1.0f);
  setPhysicsMode(ePhysicsMotor);
}

// ---- Parts -------------------------------------------------------------------------------------

void CCharacter::initPartInfo() {
  // In these records -1 means no part, no effect, or not set up yet; setupPartInfo fills in single
  // parts afterwards.
  for (SPartInfo& part : m_aPartInfo) {
    part.nNubPart = -1;
    part.nParentPart = -1;
    part.fDamage = 0.0f;
    part.nEffect = -1;
    part.nEffect2 = -1;
    part.eBleedType = eBleedNone;
    part.nEffectState = -1;
    part.eEffectType = ePartFxNone;
  }
}

void CCharacter::setupPartInfo(int part, int parentPart, EBleedType bleedType, EPartFxType effectType) {
  // The records hold the model's part limit; a variant that names a part beyond it (or
  // none, -1) leaves every record alone.
  if (part < 0 || part >= kMaxParts) return;
  SPartInfo& info = m_aPartInfo[part];
  // Cleared first, so a part the variant does not describe, or a character without a model, ends
  // up with no nub instead of an old one.
  info.nNubPart = -1;
  const CCharacterInfoVariant::SPartInfo* variantPart = m_poVariant ? m_poVariant->getPart(part) : nullptr;
  if (variantPart && m_modelInstance.getModelPtr()) {
    char name[96];
    // A variant part named "arm" looks for a model part named "arm_nub".
    std::snprintf(name, sizeof name, "%s_nub", static_cast<const char*>(variantPart->m_name));
    info.nNubPart = m_modelInstance.findPartByName(name, nullptr);
  }
  info.nParentPart = parentPart;
  info.eBleedType = bleedType;
  info.eEffectType = effectType;
  info.fDamage = 0.0f;
  // Only parts with an effect start at 0; the others get the marker, whatever their state was
  // before.
  info.nEffectState = effectType != ePartFxNone ? 0 : kEffectStateNoEffect;
  info.nEffect = -1;
  info.nEffect2 = -1;
}

int CCharacter::boneForPart(int part) {
  // Checked against the model's real part count, which is a different limit from the kMaxParts of
  // the records.
  if (!m_modelInstance.getModelPtr() || part < 0 || part >= m_modelInstance.getPartCount()) return -1;
  return m_modelInstance.getModelPtr()->part(part)->m_bone;
}

// ---- Talking -----------------------------------------------------------------------------------

float CCharacter::startTalking(HSound sound, const char* name) {
  // A dead or disabled character stays silent, and the length of 0 tells the caller there is
  // nothing to wait for.
  if (m_nDeadState != 0 || !isEnabled()) return 0.0f;
  // Stopping has to precede the release, which gives up the handle to the old sound.
  if (!m_poLipSync) m_hTalkSound.stop();
  m_hTalkSound.release();
  m_fTalkTimeLeft = 0.0f;
  setProcessRadius(kTalkProcessRadius);
  // m_hTalkSound is passed along to stand for the playing sound; the lip sync and the length below
  // both work from it, so they have to follow the start.
  sound.startNotified(m_vecWorldPosition, m_hTalkSound, this);
  if (m_poLipSync) m_poLipSync->start(m_hTalkSound);
  return m_hTalkSound.getLengthInSeconds();
}

void CCharacter::shutUp(bool bNow) {
  if (!m_poLipSync) m_hTalkSound.stop();
  m_hTalkSound.release();
  m_fTalkTimeLeft = 0.0f;
  setProcessRadius(kTalkProcessRadius);
}

// startTalking leaves the time left at 0, so speech begun there counts through the sound handle
// alone.
bool CCharacter::isTalking() { return m_hTalkSound.isActive() || m_fTalkTimeLeft > 0.0f; }

const char* CCharacter::getVoiceSituationName(int situation) {
  if (situation < 0 || situation >= kVoiceCount) return "unknownSituation";
  return kVoiceSituations[situation].szName;
}

const char* CCharacter::getFootstepBaseName() { return m_poVariant ? m_poVariant->getVoiceName() : "none"; }

// ---- Memory, processing and enabling -----------------------------------------------------------

int CCharacter::getMemorySizeInBytes() {
  // The instance is a member, so its plain size is taken out before its full usage goes in, or it
  // would count twice: 1000 bytes with a 200 byte instance using 500 gives 1300.
  int nBytes = CEntity::getMemorySizeInBytes() - static_cast<int>(sizeof(CGameModelInstance)) +
               m_modelInstance.getMemoryUsage();
  // Only the simulation object itself is counted, not what it may have allocated.
  if (m_poClothSim) nBytes += static_cast<int>(sizeof(CClothSim));
  if (m_poSoftBodySim) nBytes += static_cast<int>(sizeof(CSoftBodySim));
  return nBytes;
}

void CCharacter::stopProcessing(EStopProcessingReason reason) {
  CActorBase::stopProcessing(reason);
  if (m_poSoftBodySim) m_poSoftBodySim->stopSBS();
  shutUp(false);
}

void CCharacter::onEnabled(bool bEnabled) {
  CActorBase::onEnabled(bEnabled);
  // Follows the base class call so that the geoms are updated against the new enabled state.
  updateGeom();
}
