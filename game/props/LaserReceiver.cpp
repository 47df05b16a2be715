/*
 * Turns damage on certain model parts into a charge that drains, triggers and refills. getHurt
 * filters each hit and lowers m_fHitPoints; at 0 it calls activate, which raises the event and
 * swaps the look. Each frame, process poses the glow from the hit points, advances the time since
 * the last hit, then runs processRecovery, processTurn and the switch's own frame. m_fTimeSinceHit
 * and m_bRecovering link hits to recovery, since an accepted hit resets both.
 */
#include "game/props/LaserReceiver.h"

#include "anim/SkeletalAnimation.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/props/PropSupport.h"
#include "physics/core/CollisionKernel.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

int CLaserReceiver::fileVersion = 1;

namespace {

const char* const kReceiverClassName = "CLaserReceiver";
const char* const kReceiverFillAnimation = "glow_fill";
const char* const kReceiverDamageParts = "*_dmg*";
const uint32_t kReceiverLasersOnly = 0x10;
const int kReceiverQueryMelee = 2;
const int kReceiverQueryShot = 5;
const int kReceiverPartNameSize = 32;
const float kQuarterTurn = kPi * 0.5f;
const float kReceiverRadiansToDegrees = 180.0f / kPi;

CLaserReceiver* receiverThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CLaserReceiver>(offset, kReceiverClassName, method);
}

// A method without a result has its object at offset 0 of the block; isActive returns a value,
// which takes offset 0 and moves the object to 4.
void CLaserReceiver_turnRight_proxy(void* block) {
  COstrelArguments args(block);
  if (CLaserReceiver* r = receiverThis(args, 0, "turnRight")) r->turnRight();
}
void CLaserReceiver_turnLeft_proxy(void* block) {
  COstrelArguments args(block);
  if (CLaserReceiver* r = receiverThis(args, 0, "turnLeft")) r->turnLeft();
}
// Block: result, object.
void CLaserReceiver_isActive_proxy(void* block) {
  COstrelArguments args(block);
  if (CLaserReceiver* r = receiverThis(args, 4, "isActive")) args.setBool(0, r->isActive());
}

}  // namespace

CEntityClassType& CLaserReceiver::registryEntry() {
  static CEntityClassType type(kReceiverClassName, &CLaserReceiver::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CLaserReceiver), nullptr);
  return type;
}

void CLaserReceiver::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  typedef CLaserReceiver R;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeFloat, "Time till we begin to return to full HP", "fTimeTillStartReceed",
             ENTITY_MEMBER_OFFSET(R, fTimeTillStartReceed), true, 4);
    type.add(P::kTypeFloat, "How quickly we turn", "m_fTurnSpeed", ENTITY_MEMBER_OFFSET(R, m_fTurnSpeed), true, 4);
  }
  OstrelVirtualMachine::exportClass(kReceiverClassName, "CMultiStateSwitch", -1);
  static const SOstrelNativeExport natives[] = {
      {"void turnRight()", CLaserReceiver_turnRight_proxy},
      {"void turnLeft()", CLaserReceiver_turnLeft_proxy},
      {"bool isActive()", CLaserReceiver_isActive_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kReceiverClassName, natives);
}

CEntity* CLaserReceiver::create() {
  CLaserReceiver* receiver = new CLaserReceiver;
  receiver->modelFileName = "objects\\l_receiver\\l_receiver.dfm";
  receiver->activationType = eActivationDamage;
  receiver->m_nInitialState = 1;
  receiver->damageTypes = kReceiverLasersOnly;
  receiver->oneShot = true;
  receiver->m_szEffectState1 = "Objects\\l_receiver\\GlowA.lxa";
  receiver->m_szEffectState2 = "Objects\\l_receiver\\GlowB.lxa";
  return receiver;
}

bool CLaserReceiver::setup(String& error, CStrList& warnings) {
  damageTypes = kReceiverLasersOnly;
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  // The target starts at the present heading; left at its default of 0, it would make processTurn
  // swing the receiver round from the first frame.
  m_fTargetHeading = m_oOrientation.heading;
  m_bActive = false;
  m_fHitPoints = static_cast<float>(maxHitPoints);
  showInactive();
  return true;
}

// Undoes what activate shows. The numbering runs crosswise: effect 1 is the active glow and effect
// 2 the inactive one, so each side kills the other's handle before starting its own.
void CLaserReceiver::showInactive() {
  swapMaterials("active", "inactive");
  swapMaterials("on", "off");
  vVFXKill(m_nEffectState1);
  startHeldEffect(m_nEffectState2, m_szEffectState2);
}

// ---- Charge -------------------------------------------------------------------------------

bool CLaserReceiver::getHurt(SDamageInfo& damage) {
  if (m_bInvulnerable) return false;
  damage.damageTaken = false;
  if (activationType != eActivationDamage) return false;
  if (damageTypes != 0xFFFFFFFFu && (damageTypes & propDamageTriggerFlag(damage.damageType)) == 0) return false;
  const int part = damage.collisionNotify.m_result.m_context.m_entity.m_nIndex2;
  const int count = m_oModelInstance.getModelPtr() ? m_oModelInstance.getPartCount() : 0;
  // The part index comes from the collision result, so it is checked against the model before its
  // name is looked up; without a model the count is 0 and the hit is refused.
  if (part < 0 || part >= count) return false;
  char name[kReceiverPartNameSize];
  propPartName(m_oModelInstance, part, name, sizeof name);
  if (!simplePatternMatch(kReceiverDamageParts, name, false)) return false;
  m_fTimeSinceHit = 0.0f;
  m_bRecovering = false;
  m_fHitPoints -= damage.strength + damage.continuousStrength;
  if (m_fHitPoints <= 0.0f) {
    // Clamped so that overkill is not owed during the recharge: 10 points hit for 25 leave 0, not
    // -15.
    m_fHitPoints = 0.0f;
    activate();
  }
  damage.damageTaken = true;
  return true;
}

void CLaserReceiver::activate() {
  // A receiver that is not one-shot passes this test while active, so a further hit at 0 hit
  // points raises the event again.
  if (oneShot && m_bActive) return;
  m_bActive = true;
  vNoteAct(eActTriggered);
  callEventCommandPassingThisAndTriggerActor(ActivateEvent, nullptr);
  swapMaterials("inactive", "active");
  swapMaterials("off", "on");
  vVFXKill(m_nEffectState2);
  startHeldEffect(m_nEffectState1, m_szEffectState1);
}

// ---- Frame --------------------------------------------------------------------------------

void CLaserReceiver::process(float dt) {
  if (bHasAnimation(kReceiverFillAnimation)) {
    const CSkeletalAnimation* fill = m_oModelInstance.poAnimation_GetAnimationByName(kReceiverFillAnimation);
    // The share of the charge gone, or 0 when maxHitPoints is 0, to avoid the division. With 25 of
    // 100 points left it is 0.75, which picks frame 30 of an animation ending at 40.
    const float drained = maxHitPoints != 0 ? 1.0f - m_fHitPoints / static_cast<float>(maxHitPoints) : 0.0f;
    const float frame = fill ? fill->getEndFrame() * drained : 0.0f;
    // Held at the frame: the glow follows the charge, not the clock.
    m_oModelInstance.bAnimation_PlayByName(kReceiverFillAnimation, m_nAnimChannel, true, 0.0f, frame, false, 0.0f, -2);
  }
  m_fTimeSinceHit += dt;
  processRecovery(dt);
  processTurn(dt);
  CMultiStateSwitch::process(dt);
}

void CLaserReceiver::processRecovery(float dt) {
  // m_bRecovering stays set after the charge is full, so this block runs once per lull, until
  // getHurt clears the flag.
  if (!(oneShot && m_bActive) && !m_bRecovering && m_fTimeSinceHit > fTimeTillStartReceed) {
    m_bRecovering = true;
    m_bActive = false;
    // The rate is based on the full charge, not the missing part: with 100 points and a reset time
    // of 4, a frame of 0.1 s restores 2.5, and a half-drained receiver is full after about 2 s.
    m_fRecoverAmount = static_cast<float>(maxHitPoints);
    showInactive();
  }
  if (!m_bRecovering) return;
  // A reset time of 0 recharges at once; dividing by it would leave the hit points NaN
  // once the recharge had finished, and the receiver could never be charged again.
  if (m_fResetTime > 0.0f) m_fHitPoints += dt * m_fRecoverAmount / m_fResetTime;
  if (m_fResetTime <= 0.0f || m_fHitPoints > static_cast<float>(maxHitPoints)) {
    m_fRecoverAmount = 0.0f;
    m_fHitPoints = static_cast<float>(maxHitPoints);
  }
}

void CLaserReceiver::processTurn(float dt) {
  // Runs even when no turn is pending, so a heading changed by other code is steered back to
  // m_fTargetHeading.
  const float heading = wrapPi(fGoTowardsAngle(m_oOrientation.heading, m_fTargetHeading, m_fTurnSpeed * dt));
  const CEulerAngles angles(m_oOrientation.pitch, heading, m_oOrientation.bank);
  setPosEulerAngles(nullptr, &angles);
}

bool CLaserReceiver::bReportState(String& state) const {
  state.printf("%s %s heading %.0f", szStateName(eGetCurrentState()), m_bActive ? "active" : "inactive",
               static_cast<double>(m_oOrientation.heading * kReceiverRadiansToDegrees));
  return true;
}

// At the default 0.2 radians a second a quarter turn takes about 7.9 s. A second call 1 s into the
// first, begun at heading 0, aims at 0.2 + 1.57 = 1.77, not 3.14.
void CLaserReceiver::turnRight() { m_fTargetHeading = m_oOrientation.heading + kQuarterTurn; }

void CLaserReceiver::turnLeft() { m_fTargetHeading = m_oOrientation.heading - kQuarterTurn; }

// ---- Queries ------------------------------------------------------------------------------

bool CLaserReceiver::collideWithMe(CCollisionInfo& info) {
  bool bHit;
  if (info.m_nPurpose == kReceiverQueryMelee || info.m_nPurpose == kReceiverQueryShot) {
    for (dxGeom* geom : m_apoGeom)
      if (geom) GeomDisable(geom);
    bHit = collideWithMySkeletalModel(info, m_oModelInstance);
  } else {
    bHit = collideWithMyBoundingBox(info);
  }
  info.m_context.m_nSurface = 0;
  return bHit;
}
