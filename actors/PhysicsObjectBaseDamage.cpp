// Damage of physics objects: attacks and collisions spread over the components from the hit
// point, the part status that follows from the components, and death.
#include "actors/PhysicsObjectBase.h"

#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/core/CollisionKernel.h"
#include "render/ParticleFx.h"

#include <cmath>

namespace {

// Compared with a squared length, so it stands for a relative speed of 5.
const float kDamageFastSpeedSq = 25.0f;
// A sine, taken from the cross product of two unit vectors: 0.95 is about 72 degrees away from the
// normal.
const float kDamageSlideCross = 0.95f;
const float kDamageSlideMaxSpin = 5.0f;
const float kDamageImpactHold = 0.5f;
const float kDamageRemainderTolerance = 0.001f;

// One coordinate at or beyond the limit is enough. damageComponents then measures distances from
// the body origin instead.
bool damagePointUnknown(const CVector& p) {
  return std::fabs(p.x) >= CPhysicsObjectBase::kNoPointCoordinate ||
         std::fabs(p.y) >= CPhysicsObjectBase::kNoPointCoordinate ||
         std::fabs(p.z) >= CPhysicsObjectBase::kNoPointCoordinate;
}

CVector damageBoxCentre(const CBoundingBox3D& box) { return (box.min + box.max) * 0.5f; }

}  // namespace

// ---- The spreading queue ---------------------------------------------------------------------

bool CDamageSpreadQueue::push(int component, float key) {
  // A full queue refuses the entry and leaves it to the caller to test full() or the result.
  if (full()) return false;
  m_anComponents[m_nCount] = component;
  m_afKeys[m_nCount] = key;
  ++m_nCount;
  return true;
}

// Returns the component with the smallest key, the earlier slot winning a tie, or -1 when empty.
// The last entry fills the gap, so slots do not keep insertion order: keys 4, 1, 9 become 4, 9.
int CDamageSpreadQueue::pop() {
  if (m_nCount == 0) return -1;
  int best = 0;
  for (int i = 1; i < m_nCount; ++i)
    if (m_afKeys[i] < m_afKeys[best]) best = i;
  const int component = m_anComponents[best];
  --m_nCount;
  m_anComponents[best] = m_anComponents[m_nCount];
  m_afKeys[best] = m_afKeys[m_nCount];
  return component;
}

// ---- Records -----------------------------------------------------------------------------------

const CPhysicsObjectProperties* CPhysicsObjectBase::componentRecord(int component) const {
  const CPhysicsObjectComponent& c = m_poDefinition->components[component];
  const CPhysicsObjectDefinition* owner = m_poDefinition;
  int index = c.componentPropertiesIndex;
  // For kinds 2 and 3 the record is that of the sub-definition, looked up in the sub-definition's
  // own file. Any index that fails the range check falls back to the object's record, which may be
  // null.
  if ((c.kind == 2 || c.kind == 3) && c.subDefinition) {
    owner = c.subDefinition;
    index = owner->propertiesIndex;
  }
  if (!owner->file || index < 0 || index >= owner->file->getPropertiesCount()) return getProperties();
  return &owner->file->getProperties(index);
}

// ---- Attacks ---------------------------------------------------------------------------------

bool CPhysicsObjectBase::getHurt(SDamageInfo& damage) {
  // The strength this object takes is its own: a repeated attack does nothing here, but the
  // caller's record (which other victims may still read) keeps its strength.
  float strength = damage.strength;
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) strength = 0.0f;
  if (!CActor::getHurt(damage)) return false;
  // Kept from before the damage, so the tests below can tell an object broken by this attack from
  // one that was already broken.
  const float hp0 = m_fHitPoints;
  bool bChanged = false;
  const CPhysicsObjectProperties* r = getProperties();
  const float gibChance = r ? SPhysicsObjectRecordView::gibChance(*r) : 0.0f;
  if (hp0 > 0.0f && m_poDefinition) {
    bChanged = damageComponents(damage, strength);
    // m_fHitPoints is the sum over enabled components, so it is only up to date for the tests
    // below after this call.
    updatePartStatus();
    if (bChanged) onDamageChangedGeometry(&damage);
    // With no gib chance, the components still enabled burst here and updatePartStatus handles the
    // death. A nonzero chance takes the later branch, which calls die() itself.
    if (m_fHitPoints <= 0.0f && gibChance == 0.0f) {
      bool bGibbed = false;
      for (int i = 0; i < m_aComponentStatus.n(); ++i) {
        if (!m_aComponentStatus[i].enabled) continue;
        gibComponent(m_poDefinition, i, &damage);
        m_aComponentStatus[i].enabled = 0;
        bGibbed = true;
      }
      // The parts of the components just gibbed go too: with none left the object dies
      // (an explosive one explodes), where it would otherwise stand on, whole and drawn.
      if (bGibbed) updatePartStatus();
    }
  }
  SCollisionContext& context = damage.collisionNotify.m_result.m_context;
  const int part = context.m_entity.m_nIndex2;
  if (part >= 0 && part < m_apoChildGeoms.n()) context.m_poGeom = m_apoChildGeoms[part];
  if (hp0 > 0.0f && m_fHitPoints <= 0.0f && gibChance != 0.0f && isEnabled()) {
    for (int i = 0; i < m_aComponentStatus.n(); ++i) {
      if (!m_aComponentStatus[i].enabled) continue;
      gibComponent(m_poDefinition, i, &damage);
      m_aComponentStatus[i].enabled = 0;
    }
    // updatePartStatus may already have called die() when no part was left, so the flag is tested
    // first.
    if (!m_bDieCalled) die();
    return true;
  }
  // An attack that broke nothing pushes the whole object. When pieces came off, onChunkCreated has
  // passed the push to them.
  if (!bChanged && isEnabled()) convertDamageToCollision(damage);
  return true;
}

bool CPhysicsObjectBase::damageComponents(const SDamageInfo& damage) {
  return damageComponents(damage, damage.strength);
}

bool CPhysicsObjectBase::damageComponents(const SDamageInfo& damage, float strength) {
  if (!m_poDefinition) return false;
  CPhysicsObjectDefinition& def = *m_poDefinition;
  // Each exit from here on has to call flushWakeUps, as both returns below do.
  wakeUpNow = false;
  bool bChanged = false;
  const CPhysicsObjectProperties* r = getProperties();
  const int32_t flags = r ? SPhysicsObjectRecordView::flags(*r) : 0;
  const int nComponents = def.components.n();

  // These objects keep their components untouched until the damage adds up. With 100 hit points, a
  // hit of 60 does nothing visible, and a further 50 makes 110 and breaks every kind 2 and 3
  // component at once.
  if (flags & (SPhysicsObjectRecordView::kFlagExplosive | SPhysicsObjectRecordView::kFlagAccumulate)) {
    m_fAccumulatedDamage += strength;
    if (m_fAccumulatedDamage >= m_fHitPoints) {
      for (int i = 0; i < nComponents; ++i) {
        SComponentStatus& s = m_aComponentStatus[i];
        if (!s.enabled) continue;
        const int kind = def.components[i].kind;
        if (kind == 2 || kind == 3) {
          tossComponent(i, &damage);
          s.enabled = 0;
          bChanged = true;
        } else if (kind == 1) {
          // Kind 1 stays enabled with no hit points left, so it adds nothing to the total in
          // updatePartStatus.
          s.hitPoints = 0.0f;
        }
      }
    }
    flushWakeUps();
    return bChanged;
  }

  CVector hit = kZeroVector;
  const CVector& worldHit = damage.collisionNotify.m_result.m_vecPoint;
  if (!damagePointUnknown(worldHit)) hit = m_orientationMatrix.xformI2B(worldHit - m_vecWorldPosition);
  // Damage beyond the object's remaining hit points is dropped.
  float L = strength < m_fHitPoints ? strength : m_fHitPoints;
  int nBreakable = 0;
  for (int i = 0; i < nComponents; ++i)
    if (m_aComponentStatus[i].enabled && (def.components[i].kind == 2 || def.components[i].kind == 3)) ++nBreakable;
  const bool bSilent = damage.damageType == eDamageSilent;
  bool bBreakSoundPlayed = false;

  // Every pass ends with at least one component consumed, broken or excluded, so there are
  // never more passes than components.
  for (int pass = 0; L > 0.0f && pass <= nComponents; ++pass) {
    int seed = -1;
    float seedKey = 0.0f;
    for (int i = 0; i < nComponents; ++i) {
      const SComponentStatus& s = m_aComponentStatus[i];
      // An enabled component with no hit points has nothing left to absorb, so it can neither
      // start nor continue the spread.
      const bool bExcluded = !s.enabled || s.hitPoints <= 0.0f;
      def.components[i].status = bExcluded ? kMarkExcluded : kMarkCandidate;
      if (bExcluded) continue;
      const float key = damageBoxCentre(def.components[i].bounds).distanceSqTo(hit);
      if (seed < 0 || key < seedKey) {
        seed = i;
        seedKey = key;
      }
    }
    if (seed < 0) break;
    CDamageSpreadQueue queue;
    queue.push(seed, seedKey);
    // Marking on entry keeps a component from being queued again by a neighbour.
    def.components[seed].status = kMarkQueued;
    float consumed = 0.0f;
    int broken = 0;
    int gibbed = 0;
    while (consumed < L && !queue.empty()) {
      const int c = queue.pop();
      const float left = L - consumed;
      const CPhysicsObjectComponent& comp = def.components[c];
      SComponentStatus& s = m_aComponentStatus[c];
      const CPhysicsObjectProperties* cr = componentRecord(c);
      const bool bNoSpread = cr && (SPhysicsObjectRecordView::flags(*cr) & SPhysicsObjectRecordView::kFlagNoSpread);
      if (comp.kind == 2 || comp.kind == 3) {
        // A breakable component gives way once damage taken, damage left and accumulated damage
        // reach half its full hit points. At 100 hit points, with 30 left and 10 accumulated, 100
        // > 80 holds and the accumulator becomes 40. Another 30 gives 140, and it breaks.
        if (comp.hitPoints > 2.0f * ((comp.hitPoints - s.hitPoints) + left + m_fAccumulatedDamage)) {
          consumed = L;
          if (!bNoSpread) {
            // The component's own hit points stay as they are; the damage waits in the object-wide
            // accumulator, where later hits on other components can draw on it.
            m_fAccumulatedDamage += left;
          } else {
            // The test above guarantees that more than half the full hit points remain after this.
            s.hitPoints -= left + m_fAccumulatedDamage;
            m_fAccumulatedDamage = 0.0f;
          }
          break;
        }
        // Only marked here. tossMarkedComponents detaches everything broken in this pass together,
        // after the queue loop.
        def.components[c].status = kMarkBroken;
        // Charges all remaining hit points, which may exceed what was left. L then drops to zero
        // or below and the outer loop ends.
        consumed += s.hitPoints;
        // With no spreading and nothing else queued, the rest of the damage is discarded.
        if (bNoSpread && queue.empty()) consumed = L;
        ++broken;
        m_fAccumulatedDamage = m_fAccumulatedDamage - s.hitPoints > 0.0f ? m_fAccumulatedDamage - s.hitPoints : 0.0f;
      } else if (comp.kind == 1) {
        // Kind 1 absorbs what it can and passes on the rest: with 20 hit points and 50 left it
        // takes 20, and 30 goes to the next component.
        const float take = s.hitPoints < left ? s.hitPoints : left;
        consumed += take;
        if (bNoSpread && queue.empty()) consumed = L;
        s.hitPoints = s.hitPoints - take > 0.0f ? s.hitPoints - take : 0.0f;
        // A rounding remainder counts as zero, so a component is not kept alive by a sliver of hit
        // points.
        if (std::fabs(s.hitPoints) <= kDamageRemainderTolerance) {
          consumed += s.hitPoints;
          s.hitPoints = 0.0f;
        }
        if (s.hitPoints <= 0.0f) {
          const float chance = cr ? SPhysicsObjectRecordView::gibChance(*cr) : 0.0f;
          if (fRandUnit() < chance) {
            gibComponent(m_poDefinition, c, &damage);
            s.enabled = 0;
            ++gibbed;
          }
        }
      }
      // Spreading stops once half the breakable components, rounded down, have broken in this
      // pass. With 6 that is after the third; the test for zero lets it start when only one is
      // breakable.
      if ((broken < nBreakable / 2 || broken == 0) && !bNoSpread) {
        for (int n = 0; n < comp.neighbourCount && !queue.full(); ++n) {
          const int neighbour = comp.neighbours[n];
          if (neighbour < 0 || neighbour >= nComponents || def.components[neighbour].status != kMarkCandidate) continue;
          queue.push(neighbour, damageBoxCentre(def.components[neighbour].bounds).distanceSqTo(hit));
          def.components[neighbour].status = kMarkQueued;
        }
      }
    }
    if (broken > 0 || gibbed > 1) {
      tossMarkedComponents(&damage);
      nBreakable -= broken;
      bChanged = true;
      if (!bBreakSoundPlayed && !bSilent && r) {
        const CVector at = m_vecWorldPosition + m_orientationMatrix.xformB2I(hit);
        startSoundAt(SPhysicsObjectRecordView::breakSound(*r), at, nullptr);
      }
      // Set even when no sound was played, so later passes of the same call stay quiet.
      bBreakSoundPlayed = true;
    }
    L -= consumed;
  }
  // Breaking pieces off can cut others loose, so connections are checked once all passes are done.
  if (bChanged) isolationCheck();
  flushWakeUps();
  return bChanged;
}

// ---- Part status -----------------------------------------------------------------------------

void CPhysicsObjectBase::updatePartStatus() {
  if (!m_poDefinition) return;
  const CPhysicsObjectDefinition& def = *m_poDefinition;
  // Cleared here and set again below if an enabled component still holds an anchor.
  m_nLockFlags &= ~kLockAnchored;
  const float hp0 = m_fHitPoints;
  float total = 0.0f;
  for (int i = 0; i < m_aComponentStatus.n(); ++i) {
    SComponentStatus& s = m_aComponentStatus[i];
    if (!s.enabled) continue;
    total += s.hitPoints;
    const CPhysicsObjectComponent& c = def.components[i];
    const int N = c.extraValue2 > 0 ? c.extraValue2 : 0;
    // Damage states run from 0 (whole) to N (spent). With N = 4 and 100 full hit points, 100 gives
    // 0, 60 gives 4 - ceil(2.4) = 1, and 20 gives 3. The first test also avoids dividing by zero.
    if (s.hitPoints <= 0.0f || c.hitPoints <= 0.0f)
      s.damageState = static_cast<uint16_t>(N);
    else
      s.damageState = static_cast<uint16_t>(N - static_cast<int>(std::ceil(N * s.hitPoints / c.hitPoints)));
  }
  m_fHitPoints = total > 0.0f ? total : 0.0f;
  // True only on the drop from above zero, so the break event does not fire again on later
  // updates.
  if (hp0 > 0.0f && m_fHitPoints <= 0.0f) {
    // Broken: nothing aims at it, throws the shield at it or counts it as a secret any more.
    vSetGameActorFlagTargetable(false);
    vSetGameActorFlagShieldTarget(false);
    vSetGameActorFlagSecret(false);
    callEventCommandPassingThis(m_oBreakEvent);
  }

  const bool bIntact = m_fHitPoints >= def.defValue;
  for (int i = 0; i < m_aLogicalPartStatus.n(); ++i) {
    const CPhysicsObjectLogicalPart& part = def.logicalParts[i];
    // The hidden bit is stripped from the authored flags so that it appears in the status only
    // when decided below.
    const uint32_t own = static_cast<uint32_t>(part.partFlags) & ~kPartHidden;
    const bool bHasComponent = part.componentIndex >= 0 && part.componentIndex < m_aComponentStatus.n();
    const SComponentStatus* s = bHasComponent ? &m_aComponentStatus[part.componentIndex] : nullptr;
    const bool bIntactVariant = bHasComponent && def.components[part.componentIndex].extraValue1 >= 0;
    uint32_t status;
    // Removal is permanent: a removed part stays removed on later updates. This branch also
    // catches a missing component, which is why the branches for kinds 1 to 4 can use s without a
    // null test.
    if ((m_aLogicalPartStatus[i] & kPartRemoved) ||
        (part.kind != CPhysicsObjectLogicalPart::kNoComponent && (!s || !s->enabled))) {
      status = kPartRemoved;
    } else if (part.kind == 3 || part.kind == 4) {
      // One part per damage state: it shows only while its partValue equals the component's state.
      status = part.partValue == s->damageState ? own : kPartHidden;
    } else if (part.kind == 1 || part.kind == 2) {
      // A kind 2 part disappears at the first damage state above 0, whereas kind 1 remains as long
      // as its component is enabled.
      if (part.kind == 2 && s->damageState != 0) status = 0;
      else status = (bIntact && bIntactVariant) ? kPartHidden : own;
    } else if (part.kind == CPhysicsObjectLogicalPart::kNoComponent) {
      status = bIntact ? own : 0;
    } else {
      status = 0;
    }
    m_aLogicalPartStatus[i] = status;
  }

  for (int i = 0; i < m_aComponentStatus.n(); ++i) {
    if (!m_aComponentStatus[i].enabled) continue;
    const int anchor = def.components[i].getAnchorType();
    // Type 1 anchors as long as the component is enabled, type 2 while the object has hit points,
    // type 3 only while it is intact.
    if (anchor == 1 || (anchor == 2 && m_fHitPoints > 0.0f) || (anchor == 3 && bIntact)) m_nLockFlags |= kLockAnchored;
  }

  CBoundingBox3D box;
  box.setToEmpty();
  bool bAny = false;
  for (int i = 0; i < m_aLogicalPartStatus.n(); ++i) {
    if (!(m_aLogicalPartStatus[i] & (kPartDrawn | kPartCollides))) continue;
    box.add(def.logicalParts[i].bounds);
    bAny = true;
  }
  if (bAny) {
    setBoundingBox(box);
  } else {
    // With nothing drawn or colliding, a unit box stands in for the empty one, and the object dies
    // unless it already has.
    setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    if (!m_bDieCalled) die();
  }
  enableBodyAndGeoms();
}

// ---- Collisions ------------------------------------------------------------------------------

int CPhysicsObjectBase::convertCollisionToDamage(int count, SCollisionNotify* notifications) {
  const CPhysicsObjectProperties* r = getProperties();
  if (!r) return 0;
  // Static: the damage event hands the record's address to scripts as a 32-bit word, which
  // a stack address cannot be. Nothing below collides again while it is in use.
  static SDamageInfo damage;
  // Being static, the record still holds the last collision, so it is reset before use.
  damage.reset();
  damage.strength = 0.0f;
  damage.collisionNotify.reset();
  // Without a body the inverse mass is the same for all contacts and is computed once; with a body
  // it depends on the contact and is recomputed in the loop.
  float invSelf = 0.0f;
  if (!m_poBody) {
    const float mass = getMass();
    invSelf = mass > 0.0f ? 1.0f / mass : 0.0f;
  }
  const float spin = getAngularVelocity().length();
  bool bFast = false, bTouching = false, bSliding = false;
  int counted = 0;
  CVector pointSum = kZeroVector;
  CVector normalSum = kZeroVector;
  const float threshold = SPhysicsObjectRecordView::damageThreshold(*r);
  const float scale = SPhysicsObjectRecordView::damageScale(*r);
  for (int i = 0; i < count; ++i) {
    SCollisionNotify& n = notifications[i];
    m_nContactState = 1;
    if (!n.m_nFlags[SCollisionNotify::kFlagQueue]) continue;
    const CVector& point = n.m_result.m_vecPoint;
    const CVector own = getPointVelocity(point);
    const CVector v = n.m_vecPointVelocity - own;
    if (v.lengthSq() >= kDamageFastSpeedSq) bFast = true;
    CVector u = own;
    u.normalize();
    const CVector& N = n.m_result.m_vecNormal;
    // Sliding means the object moves nearly across the normal while hardly spinning. Each other
    // counted contact is a touch, and one batch can set both flags.
    if (N.crossProduct(u).length() > kDamageSlideCross && spin < kDamageSlideMaxSpin) bSliding = true;
    else bTouching = true;
    if (m_poBody) invSelf = computeInvEffectiveMass(m_poBody, n.m_result);
    const float m = invSelf + collisionToDamageGetColliderInvMass(n);
    // Written as a negation so that a NaN is skipped too; a sum of zero would make the division
    // below fail.
    if (!(m > 0.0f)) continue;
    const bool bZeroNormal = N.x == 0.0f && N.y == 0.0f && N.z == 0.0f;
    // Positive when the relative velocity runs against the normal. Without a usable normal the
    // full relative speed is taken.
    const float approach = bZeroNormal ? v.length() : -(v * N);
    // Approach speed times effective mass, less the threshold. An approach of 10 with a converted
    // mass of 50 and a threshold of 300 leaves 200, and a scale of 0.5 makes that 100 damage.
    const float excess = approach * CPhysics::convertMassToLbs(1.0f / m) - threshold;
    if (!(excess > 0.0f)) continue;
    const float amount = excess * scale;
    // The first contact above the threshold supplies the partner and the blame. Point and normal
    // are then combined from all such contacts, but strength is the largest single amount, not the
    // sum.
    if (counted == 0) {
      damage.collisionNotify = n;
      damage.setWhoFired(n.m_partner.m_poActor);
    }
    pointSum += point;
    normalSum += N;
    if (amount > damage.strength) damage.strength = amount;
    ++counted;
  }
  // Comes before the strength check, so a fast contact can be heard even if it does no damage.
  if (bFast) {
    const HSound& impact = SPhysicsObjectRecordView::impactSound(*r);
    if (bTouching && impact && m_fImpactTimer <= 0.0f) {
      startSoundAt(impact, m_vecWorldPosition, &m_oImpactSoundInstance);
      // Holds back further impact sounds until the timer has run down.
      m_fImpactTimer = kDamageImpactHold;
      m_actorFlags |= kFlagMayProcess;
    }
    if (bSliding && SPhysicsObjectRecordView::slideSound(*r)) {
      m_nContactState = 2;
      m_actorFlags |= kFlagMayProcess;
    }
  }
  if (!(damage.strength > 0.0f) || counted == 0) return 0;
  damage.collisionNotify.m_result.m_vecPoint = pointSum * (1.0f / static_cast<float>(counted));
  damage.damageType = eDamageGeneric;
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 0;
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse] = 0;
  normalSum.normalize();
  damage.collisionNotify.m_result.m_vecNormal = normalSum;
  return getHurt(damage) ? 1 : 0;
}

// ---- Death -----------------------------------------------------------------------------------

void CPhysicsObjectBase::die() {
  // Broken apart (an explosive's explosion among them): what a breakable object is for.
  vNoteAct(eActBlew);
  // Set early because updatePartStatus and getHurt test it before calling die().
  m_bDieCalled = true;
  if (getAttachParent()) CActor::detachMe();
  // An island is the set of bodies linked by joints, so it is activated before the joints are
  // destroyed.
  if (m_poBody && gPhysics) gPhysics->activateIsland(m_poBody);
  m_fHitPoints = 0.0f;
  for (int i = 0; i < kMaxJoints; ++i) destroyJoint(i);
  const CPhysicsObjectProperties* r = getProperties();
  if (r && SPhysicsObjectRecordView::gibChance(*r) != 0.0f) {
    const char* effect = SPhysicsObjectRecordView::gibEffectName(*r);
    if (effect && effect[0]) {
      const LumivexHandle h = gFx.startEffect(effect, 0, false);
      if (h) gFx.setEffectPositionAndOrientation(h, m_vecWorldPosition, m_oOrientation);
    }
  }
  if (gGameBase) gGameBase->enableActor(this, false);
  // Only dynamic objects are handed to the recycler; others just stay disabled.
  if (m_actorFlags & kFlagDynamic) addToTransientRecycler();
}
