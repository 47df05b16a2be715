// The laser boss's set-piece attacks and his moves: the charged beam the hero must block
// back at him, the paired attack he must counter, the hand blast he must evade, and the
// walk to one of the nearest keys of his line path.
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/enemies/Drevlin.h"
#include "game/hero/Harvik.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/ProjectileTweaks.h"
#include "world/NavMeshPathQuery.h"

#include <initializer_list>

namespace {

const char kDrevlinAttackChannel[] = "AI";
// What the beam is handed: it never runs out by itself; the boss ends it.
const float kDrevlinBeamVector = 9999.0f;
const float kDrevlinBeamLife = 9999.0f;
const int kDrevlinBeamReflections = 1;

// The state code compares these numbers with the animation playing on channel 0 to tell how far an
// attack has got, so they steer the attack as well as its look.
enum EDrevlinAttackAnimation {
  eDrevlinAnim_BeamStart = 13,
  eDrevlinAnim_BeamLoop = 14,
  eDrevlinAnim_BeamEnd = 15,
  eDrevlinAnim_CounterSuccess = 26,
  eDrevlinAnim_BeamReflected = 71,
  eDrevlinAnim_Blast = 89,
  eDrevlinAnim_Run = 96,
};

float fBeamMaxLength() { return CDrevlin::sGVar_oLaserBeam.fMaxLength; }

}  // namespace

// ---- The beam --------------------------------------------------------------------------------------

CVector CDrevlin::vecGetBeamDirection(const CVector& vecStart) {
  CActor* target = m_hTargetActor.ptr();
  if (!target) {
    REDTEXT(kDrevlinAttackChannel, "CDrevlin::vecGetBeamDirection: m_hActor_Target NULL\n");
    return vecGetForwardXZ();
  }
  CVector direction =
      target->getWorldPosition() + CVector(0.0f, sGVar_oDrevlin.fBlockOnly_TargetOffsetY, 0.0f) - vecStart;
  const float length = direction.length();
  // A start exactly on the aimed point has no direction. The zero vector returned then avoids a
  // division by zero and gives a beam whose two ends coincide.
  return length > 0.0f ? direction * (1.0f / length) : CVector(0.0f, 0.0f, 0.0f);
}

void CDrevlin::vBeamCreate() {
  // One beam at a time: a second call leaves the burning beam alone, and vKillBeam must empty the
  // handle before another can be made.
  if (m_hBeam.ptr()) return;
  CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile(kBeamClass));
  m_hBeam = CEntityHandle<CActor>(beam);
  if (!beam) return;
  CVector start;
  // The result is not checked because a missing bone still yields a usable start, his own
  // position.
  bBoneWorldPosition(kHandBone, start);
  const CVector direction = vecGetBeamDirection(start);
  const CVector end = start + direction * fBeamMaxLength();
  beam->SetBeamMtrl(0, kBeamCoreMaterial);
  beam->SetBeamMtrlStartCap(0, kBeamCapMaterialA);
  beam->SetBeamMtrlStartCap(1, kBeamCapMaterialB);
  beam->setupProjectile();
  beam->setPos(&start, nullptr);
  beam->setLightTweaks(&sGVar_oLaserLight);
  beam->setProjectileTweaks(&sGVar_oLaserProjectile);
  beam->setProjectileBeamTweaks(&sGVar_oLaserBeam);
  beam->setCreator(this);
  beam->setProcessPriority(getProcessPriority() + 1);
  // It may not hurt its owner: starting inside his own body, it would burn him with every
  // interval, and a hit by his own weapon passes him its full damage.
  beam->init(this, this, direction * kDrevlinBeamVector, kDrevlinBeamLife, sGVar_oDrevlin.fBlockOnly_Damage,
             kDrevlinBeamReflections, false, false);
  // The scaled direction given to init does not set the visible reach. The ends do, and they stay
  // within the tweaked maximum length.
  beam->SetStartEndPoints(start, end);
  beam->startProcessing();
}

void CDrevlin::vKillBeam() {
  if (CBeamBase* beam = dynamic_cast<CBeamBase*>(m_hBeam.ptr())) beam->die();
  m_hBeam = CEntityHandle<CActor>();
}

// This does not finish the state. It starts a closing animation, and vStateProcess_BlockOnly picks
// the next phase from which one completes. The handle is empty afterwards, so the beam branch
// there stays idle meanwhile.
void CDrevlin::vBeamEnd(bool bReflected) {
  vKillBeam();
  vVFXRelease(m_anVFX[eVFX_ArmShock]);
  vVFXRelease(m_anVFX[eVFX_HandCoil]);
  vVFXRelease(m_anVFX[eVFX_ShockOrb]);
  bPlay(bReflected ? eDrevlinAnim_BeamReflected : eDrevlinAnim_BeamEnd);
}

// ---- Block-only: the beam --------------------------------------------------------------------------

void CDrevlin::vStateSetup_BlockOnly() {
  m_mBehaviour &= ~kBehaviourLandedHit;
  bPlay(eDrevlinAnim_BeamStart);
  // Neither timer runs during the start animation. The charge counts down only in the loop
  // animation, and the state timer only once a beam exists, so the default values give 2 seconds
  // of charging followed by up to 2 seconds of beam.
  m_fChargeTimer = sGVar_oDrevlin.fBlockOnly_ChargeTime;
  m_fStateTimer = sGVar_oDrevlin.fBlockOnly_LoopTime;
  m_nReflectedHits = 0;
  m_fTimeSinceReflectedHit = 0.0f;
  vPlaceShockOrb(true);
  for (int i = 0; i < kChargeArcCount; ++i)
    vVFXPlay_Bone(m_anVFX[eVFX_ChargeArcFirst + i], kVFX_ChargeArc, kChargeArcBones[i]);
  vVFXPlay_Bone(m_anVFX[eVFX_BodyCharge], kVFX_BodyCharge, kBodyChargeBone);
  CAreaOfEffect::poCreate(kAreaWounded, this, getWorldPosition(), getOrientation());
}

void CDrevlin::vStateProcess_BlockOnly(float dt) {
  const int playing = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  if (playing == eDrevlinAnim_BeamStart || playing == eDrevlinAnim_BeamLoop) vPlaceShockOrb(false);
  if (playing == eDrevlinAnim_BeamLoop) {
    // Passes below zero once per attack, which makes the launch inside a one-time step; the timer
    // then stays negative until the next set-up.
    if (m_fChargeTimer >= 0.0f) {
      m_fChargeTimer -= dt;
      if (m_fChargeTimer < 0.0f) {
        vBeamCreate();
        vVFXRelease(m_anVFX[eVFX_BeamCharge]);
        vVFXPlay_Bone(m_anVFX[eVFX_ArmShock], kVFX_ArmShock, kHandBone);
        vVFXPlay_Bone(m_anVFX[eVFX_HandCoil], kVFX_HandCoil, kHandBone);
        vSoundKillAndPlay(m_hBossSound, m_hBeamSound);
        vReleaseChargeEffects();
        // Without a beam the attack would loop for ever: it ends as one never reflected.
        if (!m_hBeam.ptr()) vBeamEnd(false);
      }
    }
    if (m_hBeam.ptr()) {
      const float fInterval = sGVar_oLaserBeam.fDamageInterval;
      bool bReflected = false;
      // A run of n hits spans n - 1 intervals. With an interval of 0.25 and a reflected time of
      // 1.0, the fifth hit succeeds, as 4 * 0.25 = 1.0. With no hits the product is not positive,
      // so a positive reflected time is not met.
      if (static_cast<float>(m_nReflectedHits - 1) * fInterval >= sGVar_oDrevlin.fBlockOnly_ReflectedTime) {
        bReflected = true;
        // Forces the expiry branch below in this same frame, so a reflected beam ends at once
        // instead of burning out its remaining time.
        m_fStateTimer = 0.0f;
      } else {
        // A gap longer than one damage interval throws the run away, so the hero has to hold the
        // block without a break. The test uses the time gathered up to the previous frame.
        if (m_fTimeSinceReflectedHit > fInterval) m_nReflectedHits = 0;
        m_fTimeSinceReflectedHit += dt;
      }
      m_fStateTimer -= dt;
      if (m_fStateTimer > 0.0f) {
        // Both ends are recomputed every frame, so the beam stays attached to the moving hand and
        // follows the target.
        CBeamBase* beam = dynamic_cast<CBeamBase*>(m_hBeam.ptr());
        CVector start;
        bBoneWorldPosition(kHandBone, start);
        if (beam) beam->SetStartEndPoints(start, start + vecGetBeamDirection(start) * fBeamMaxLength());
      } else {
        vBeamEnd(bReflected);
      }
    }
  }
  if (!bAnimationComplete()) return;
  // Read again instead of reusing the earlier value, because vBeamEnd may have started another
  // animation in this frame.
  switch (m_modelInstance.eAnimation_GetAnimationEnumCurrent(0)) {
    case eDrevlinAnim_BeamEnd:
      vPhaseSetup(ePhase_Basic);
      vStateComplete();
      return;
    case eDrevlinAnim_BeamStart:
      m_modelInstance.bAnimation_PlayByEnum(eDrevlinAnim_BeamLoop, 0, true, 0.2f, 0.0f, true, 1.0f, -3);
      // The charge glow begins with the loop, not with the attack, and is released when the charge
      // runs out or the state is left.
      vVFXPlay_Bone(m_anVFX[eVFX_BeamCharge], kVFX_BeamCharge, kHandBone);
      return;
    // The reflected animation ends up here, and so the hero's successful block is what opens the
    // Exhausted phase.
    default:
      vPhaseSetup(ePhase_Exhausted);
      vStateComplete();
      return;
  }
}

// The state can be left at any stage, so this clears everything the attack may have started,
// including what vBeamEnd normally releases earlier.
void CDrevlin::vStateExit_BlockOnly() {
  vKillBeam();
  vVFXRelease(m_anVFX[eVFX_BeamCharge]);
  vReleaseChargeEffects();
  for (int effect : {eVFX_ArmShock, eVFX_HandCoil, eVFX_ShockOrb}) vVFXRelease(m_anVFX[effect]);
  vSoundKill(m_hBossSound);
}

// ---- Counter-only ------------------------------------------------------------------------------------

void CDrevlin::vSetHeroPendingEventNone() {
  // Only the first hero in the list is affected; an empty entry or another kind of actor fails the
  // cast and is passed over.
  if (CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0])) hero->m_eQueuedEvent = -1;
}

void CDrevlin::vStateSetup_CounterOnly() {
  // vStateExit_CounterOnly judges the attack by this flag, so one left from an earlier hit would
  // count as a success for the boss.
  m_mBehaviour &= ~kBehaviourLandedHit;
  vStateSetup_BossSyncCombo();
}

void CDrevlin::vStateProcess_CounterOnly(float dt) {
  vStateProcess_BossSyncCombo(dt);
  // The hero answers the attack with the counter alone: nothing he queued may follow it.
  vSetHeroPendingEventNone();
}

void CDrevlin::vStateExit_CounterOnly() {
  vSetHeroPendingEventNone();
  // A landed hit returns him to Basic, anything else leaves him Exhausted. The flag is read before
  // the shared combo exit runs, so nothing done there can alter the choice.
  vPhaseSetup((m_mBehaviour & kBehaviourLandedHit) ? ePhase_Basic : ePhase_Exhausted);
  vStateExit_BossSyncCombo();
}

// ---- Maneuver-only: the blast --------------------------------------------------------------------

void CDrevlin::vStateSetup_ManeuverOnly() {
  // A leftover signal would set off the blast on the first frame, before the animation has reached
  // it.
  m_bShout = false;
  m_mBehaviour &= ~kBehaviourLandedHit;
  bPlay(eDrevlinAnim_Blast);
}

void CDrevlin::vStateProcess_ManeuverOnly(float /*dt*/) {
  if (m_bShout) {
    // Lowering the signal at once gives one blast each time it is raised, not one per frame.
    m_bShout = false;
    CVector hand;
    if (bBoneWorldPosition(kHandBone, hand))
      CAreaOfEffect::poCreate(kAreaBlast, this, hand, delta2Orient(CVector(0.0f, 1.0f, 0.0f)));
    else
      REDTEXT(kDrevlinAttackChannel, "CDrevlin::vStateProcess_ManeuverOnly: can't find bone %s\n", kHandBone);
  }
  if (!bAnimationComplete()) return;
  // Exhausted follows however the blast turned out; unlike the counter attack, the landed-hit flag
  // is not consulted.
  vPhaseSetup(ePhase_Exhausted);
  vStateComplete();
}

// ---- The move to a node ----------------------------------------------------------------------------

int CDrevlin::nFillNodeCandidates(const CLinePath* poPath, const CVector& point) {
  const int capacity = m_nNodeCandidateCapacity;
  // Slots that stay unfilled keep -1, which nGetNodeCandidate passes on as no key.
  std::fill(m_panNodeCandidate, m_panNodeCandidate + capacity, -1);
  std::fill(m_pafNodeCandidateDistanceSq, m_pafNodeCandidateDistanceSq + capacity, -1.0f);
  int count = 0;
  for (int key = 0; key < poPath->getKeyCount(); ++key) {
    const float d = (poPath->getWKeyPos(key) - point).lengthSq();
    // In front of the first candidate strictly further away; equal distances keep path order.
    int at = 0;
    while (at < count && m_pafNodeCandidateDistanceSq[at] <= d) ++at;
    // The list is full and this key is no nearer than any held.
    if (at >= capacity) continue;
    // When the list is full, the shift overwrites its furthest entry. With capacity 3 and squared
    // distances 9, 4, 16, 1 for keys 0 to 3, the list reaches 4, 9, 16; the last key then goes in
    // front, leaving 1, 4, 9, which are keys 3, 1, 0.
    const int last = count < capacity ? count : capacity - 1;
    for (int i = last; i > at; --i) {
      m_panNodeCandidate[i] = m_panNodeCandidate[i - 1];
      m_pafNodeCandidateDistanceSq[i] = m_pafNodeCandidateDistanceSq[i - 1];
    }
    m_panNodeCandidate[at] = key;
    m_pafNodeCandidateDistanceSq[at] = d;
    if (count < capacity) ++count;
  }
  return count;
}

void CDrevlin::vStateSetup_Move() {
  // Cleared first, so that each early return below reports no chosen node.
  m_nMoveNode = -1;
  const CLinePath* path = dynamic_cast<const CLinePath*>(m_hActor_LinePath.ptr());
  if (!path || path->getKeyCount() < 1) {
    vStateComplete();
    return;
  }
  const int count = nFillNodeCandidates(path, getWorldPosition());
  if (count < 1) {
    vStateComplete();
    return;
  }
  const float radius = sGVar_oDrevlin.fMove_NodeSelectRadius;
  // The candidates are sorted, so those within the radius form an unbroken run at the front and a
  // count is enough to draw from. Distances are squared, so a radius of 100 is compared as 10000.
  int nNear = 0;
  while (nNear < count && m_pafNodeCandidateDistanceSq[nNear] <= radius * radius) ++nNear;
  // With no key inside the radius he takes the nearest one, however far, rather than staying put.
  const int choice =
      nNear > 0 ? m_panNodeCandidate[randomDraw() % static_cast<uint32_t>(nNear)] : m_panNodeCandidate[0];
  if (choice < 0) {
    vStateComplete();
    return;
  }
  m_nMoveNode = choice;
  SChaseInfo chase;
  chase.vecGoal = path->getWKeyPos(choice);
  chase.bUseGoal = true;
  chase.fSpeedScale = sGVar_oDrevlin.fMove_SpeedScalar;
  const float reach = fGetTweak_Stalk_DistanceNodeSuccess();
  chase.fArrivalRadiusSq = reach * reach;
  chase.fTurnRate = fGetTweak_TurnSpeedMax();
  chase.fTimeout = sGVar_oDrevlin.fMove_FailTime;
  if (!bMotionSetup_Chase(chase)) {
    const CVector from = m_poPathQuery ? m_poPathQuery->m_vecStart : getWorldPosition();
    const CVector to = m_poPathQuery ? m_poPathQuery->m_vecGoal : chase.vecGoal;
    REDTEXT(kDrevlinAttackChannel,
            "CDrevlin::vStateSetup_Move:: Failed to path to start (%.2f, %.2f, %.2f) goal (%.2f, %.2f, %.2f)", from.x,
            from.y, from.z, to.x, to.y, to.z);
  } else if (!m_oChaseInfo.bArrived) {
    // Not reached when the chase already counts as arrived, so he does not break into a run on the
    // spot.
    bLoop(eDrevlinAnim_Run);
  }
}
