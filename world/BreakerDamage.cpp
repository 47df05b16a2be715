// What a breaker does: the damage rule, the visibility rule over its room parts, chipping
// and breaking with their debris, sound and effect.
#include "world/Breaker.h"

#include "core/Address32.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "game/flow/DamageInfo.h"
#include "render/ParticleFx.h"
#include "platform/sound/HSoundInstance.h"
#include "world/BoundingVolumeTree.h"
#include "world/PortalSet.h"

#include <cmath>
#include <new>

namespace {

// An unresolved event counts as calling nothing only while its text is empty as well; an
// unresolved one that has text still goes through call.
bool breakerEventCallsNothing(const CEventBase& event) {
  const int binding = event.getBinding();
  if (binding == CEventBase::eBindingNothing || binding == CEventBase::eBindingFalse) return true;
  return binding == CEventBase::eBindingUnresolved && event.getData().isEmpty();
}

// Intact, damage-level and broken pieces follow the current level alone, while chips and loose
// pieces also carry history in m_nState. With 3 damage levels, level 0 shows the intact pieces,
// levels 1 to 3 the damage pieces of that level, and level 4 the broken pieces.
int breakerPieceState(const CBreaker& breaker, const SBreakerLogicalPart& piece) {
  const int level = breaker.m_nCurrentDamageLevel;
  switch (piece.m_nType) {
    case SBreakerLogicalPart::eIntact:
      return level == 0 ? SBreakerLogicalPart::eShown : SBreakerLogicalPart::eHidden;
    case SBreakerLogicalPart::eDamageLevel:
      return level == piece.m_nLevel ? SBreakerLogicalPart::eShown : SBreakerLogicalPart::eHidden;
    case SBreakerLogicalPart::eBroken:
      return level > breaker.m_nDamageLevelCount ? SBreakerLogicalPart::eShown : SBreakerLogicalPart::eHidden;
    case SBreakerLogicalPart::eChip:
      if (breaker.m_fCurrentDamage <= 0.0f)
        return breaker.m_bHasIntactPieces ? SBreakerLogicalPart::eHidden : SBreakerLogicalPart::eShown;
      // At the broken level a chip still standing in place disappears, while a carried one keeps
      // flying. Above zero damage the stored state is handed back, so running the rule again
      // changes nothing.
      if (piece.m_nState == SBreakerLogicalPart::eShown && level > breaker.m_nDamageLevelCount)
        return SBreakerLogicalPart::eHidden;
      return piece.m_nState;
    case SBreakerLogicalPart::eLoose:
      // Zero damage discards the history: even a carried piece returns to its starting state,
      // hidden when intact pieces stand in for it and shown otherwise.
      if (breaker.m_fCurrentDamage <= 0.0f)
        return breaker.m_bHasIntactPieces ? SBreakerLogicalPart::eHidden : SBreakerLogicalPart::eShown;
      return piece.m_nState;
    case SBreakerLogicalPart::eAlways:
      return SBreakerLogicalPart::eShown;
    default:
      return SBreakerLogicalPart::eHidden;
  }
}

// Bit 15 decides between this lookup and breakerRenderPart, so at most one of them answers for an
// entry. A part word of -1 has the bit set and reads as collision part 32767, which the count
// check refuses in any room with fewer parts.
CCollisionPart* breakerCollisionPart(const SBreakerPartEntry& entry) {
  CRoom* room = gPortalSet.getRoom(entry.m_nRoom);
  if (room == nullptr || !entry.isCollisionPart() || entry.partIndex() >= room->m_nCollisionPartCount) return nullptr;
  return &room->m_aoCollisionParts[entry.partIndex()];
}

CRenderPart* breakerRenderPart(const SBreakerPartEntry& entry) {
  CRoom* room = gPortalSet.getRoom(entry.m_nRoom);
  // With bit 15 clear the part word cannot be negative, so the upper bound is enough.
  if (room == nullptr || entry.isCollisionPart() || entry.m_nPart >= room->m_nRenderPartCount) return nullptr;
  return &room->m_aoRenderParts[entry.m_nPart];
}

}  // namespace

// Sets damage and level together but touches no piece, so setPartStatus has to follow. With 100
// hit points and 3 levels, damage 1 gives level 1, 34 gives ceil(1.02) = 2, 67 gives 3, and 100 or
// more is held at 100 with level 4.
void CBreaker::applyDamageLevel(float damage) {
  const float most = m_oProperties.m_fMaxHitPoints;
  // Tested first, so that a breaker with 0 hit points and no damage stays at level 0 instead of
  // taking the broken level.
  if (damage <= 0.0f) {
    m_fCurrentDamage = 0.0f;
    m_nCurrentDamageLevel = 0;
  } else if (damage >= most) {
    // Also every damage of a breaker without hit points: no division below.
    m_fCurrentDamage = most;
    m_nCurrentDamageLevel = m_nDamageLevelCount + 1;
  } else {
    m_fCurrentDamage = damage;
    // Rounding up makes the slightest damage leave level 0. Without damage levels the breaker
    // stays at level 0 until its hit points are used up, then goes to level 1.
    m_nCurrentDamageLevel =
        m_nDamageLevelCount < 1 ? 0 : static_cast<int>(std::ceil(m_nDamageLevelCount * damage / most));
  }
}

// Leaves m_bBroken and the last attack id as they are, so getHurt judges later hits as before.
void CBreaker::setCurrentDamage(float damage) {
  applyDamageLevel(damage);
  setPartStatus();
}

void CBreaker::setMasterEnableSwitch(bool enable) {
  // The triangle lists cached in damage mode hold the faces of enabled breakers only.
  if (enable != m_bEnabled) invalidateCollisionCache();
  m_bEnabled = enable;
  setPartStatus();
}

// A fraction, not a percentage: 25 damage on 100 hit points gives 0.75.
float CBreaker::getHealthPct() const {
  const float most = m_oProperties.m_fMaxHitPoints;
  return most > 0.0f ? (most - m_fCurrentDamage) / most : 0.0f;
}

void CBreaker::setPartStatus() {
  // All piece states are settled before the table is walked, because several entries may show the
  // same piece.
  for (int i = 0; i < m_nLogicalPartCount; ++i) m_aoLogicalParts[i].m_nState = breakerPieceState(*this, m_aoLogicalParts[i]);
  bool collisionChanged = false;
  for (int e = 0; e < m_nPartTableCount; ++e) {
    const SBreakerPartEntry& entry = m_aoPartTable[e];
    SBreakerLogicalPart* piece = getLogicalPart(entry.m_nLogicalPart);
    if (piece == nullptr) continue;
    if (CCollisionPart* part = breakerCollisionPart(entry)) {
      const uint32_t before = part->m_nFlags;
      // A carried piece loses its collision here, as only a shown one keeps the part enabled; its
      // render parts stay visible below.
      if (m_bEnabled && piece->m_nState == SBreakerLogicalPart::eShown)
        part->m_nFlags &= ~kRoomPartDisabled;
      else
        part->m_nFlags |= kRoomPartDisabled;
      collisionChanged |= part->m_nFlags != before;
    } else if (CRenderPart* part = breakerRenderPart(entry)) {
      if (!m_bEnabled || piece->m_nState == SBreakerLogicalPart::eHidden) {
        part->m_nFlags |= kRoomPartDisabled;
        part->m_poBreakerXForm = nullptr;
      } else {
        part->m_nFlags &= ~kRoomPartDisabled;
        // The render part points into the piece itself, so a chunk that rewrites m_oXForm moves
        // the part without another call here. The pointer holds only as long as the list of pieces
        // does.
        part->m_poBreakerXForm = piece->m_nState == SBreakerLogicalPart::eCarried ? &piece->m_oXForm : nullptr;
      }
    }
  }
  // The tree queries keep triangle lists by the parts' flags as they were.
  if (collisionChanged) invalidateCollisionCache();
}

// The order is event, damage, debris, then visibility. A hit exactly at the threshold counts.
bool CBreaker::getHurt(SDamageInfo& damage) {
  if (damage.attackId == m_nLastAttackId || m_bBroken ||
      damage.strength < m_oProperties.m_fDamageThreshold)
    return false;
  // Remembered before the event, so that the event handing the same record back does
  // not run the rule again.
  m_nLastAttackId = damage.attackId;
  if (!m_bInHurtEvent && !breakerEventCallsNothing(m_oProperties.m_oOnGetHurtEvent)) {
    // The script takes 32-bit addresses: the breaker first, then the damage record.
    uint32_t block[2] = {pointerToAddress32(this), pointerToAddress32(&damage)};
    m_bInHurtEvent = true;
    m_oProperties.m_oOnGetHurtEvent.call(block, sizeof(block), nullptr);
    m_bInHurtEvent = false;
    if (m_bBroken) return false;  // the event broke it
  }
  // The current damage is read after the event, so whatever the event's script set or added is
  // included in the sum.
  applyDamageLevel(m_fCurrentDamage + damage.strength);
  // applyDamageLevel holds the damage at the hit points, so reaching them means breaking. A
  // breaker with 0 hit points breaks at the first hit it accepts.
  if (m_fCurrentDamage >= m_oProperties.m_fMaxHitPoints)
    breakApart(damage);
  else if (!m_bHasIntactPieces)
    chipProgressively(damage);
  // Carries the states changed by the debris code over to the room parts.
  setPartStatus();
  return true;
}

void CBreaker::breakApart(SDamageInfo& damage) {
  // Set before the on-broken event runs, so that getHurt refuses any hit coming from its script.
  m_bBroken = true;
  for (int i = 0; i < m_nLogicalPartCount; ++i) {
    SBreakerLogicalPart& piece = m_aoLogicalParts[i];
    // This piece is already flying from an earlier chip and must not get a second chunk.
    if (piece.m_nState == SBreakerLogicalPart::eCarried) continue;
    // With intact pieces the loose ones were hidden until now: a draw below 0.5 throws the piece,
    // otherwise it appears in place. Without intact pieces they have been on show from the start
    // and are left alone.
    if (piece.m_nType == SBreakerLogicalPart::eLoose && m_bHasIntactPieces) {
      if (fRandUnit() < 0.5f)
        gPortalSet.createChunkFromBreaker(this, i, damage);
      else
        piece.m_nState = SBreakerLogicalPart::eShown;
    } else if (piece.m_nType == SBreakerLogicalPart::eChip) {
      // The state is not tested for being shown, because beside intact pieces the chips stay
      // hidden right up to the break.
      gPortalSet.createChunkFromBreaker(this, i, damage);
    }
  }
  if (!breakerEventCallsNothing(m_oProperties.m_oOnBrokenEvent)) {
    uint32_t block[1] = {pointerToAddress32(this)};
    m_oProperties.m_oOnBrokenEvent.call(block, sizeof(block), nullptr);
  }
  const CVector centre = getPosAtCenter();
  if (m_oProperties.m_hBreakSound) {
    HSoundInstance played = m_oProperties.m_hBreakSound.start(centre);
    played.release();
  }
  if (!m_oProperties.m_szEffectName.isEmpty()) {
    const LumivexHandle effect = gFx.startEffect(static_cast<const char*>(m_oProperties.m_szEffectName), 0, true);
    gFx.setEffectPosition(effect, centre);
    gFx.setEffectOrientation(effect, m_oOrientation);
  }
  // Half the box diagonal is the radius of the sphere around the whole box: a 3 by 4 by 12 box has
  // diagonal 13 and radius 6.5.
  gPortalSet.notifyActorsGeometryChanged(centre, (m_oBoundingBox.max - m_oBoundingBox.min).length() * 0.5f);
}

// Keeps the share of standing chips in step with the health, rounded to the nearest count. With 10
// chips and 34 of 100 hit points lost, floor(0.5 + 6.6) = 7 remain, so 3 fly off. The total
// includes chips that have already left.
void CBreaker::chipProgressively(SDamageInfo& damage) {
  int total = 0, shown = 0;
  for (int i = 0; i < m_nLogicalPartCount; ++i) {
    if (m_aoLogicalParts[i].m_nType != SBreakerLogicalPart::eChip) continue;
    ++total;
    if (m_aoLogicalParts[i].m_nState == SBreakerLogicalPart::eShown) ++shown;
  }
  // Only reached below the hit points, so they are above 0 here.
  const int target =
      static_cast<int>(std::floor(0.5f + total * (1.0f - m_fCurrentDamage / m_oProperties.m_fMaxHitPoints)));
  const CVector& hit = damage.collisionNotify.m_result.m_vecPoint;
  bool firstChip = true;
  // The count falls by one each round whatever the chunk call does, so the loop ends.
  while (shown > target) {
    int nearest = -1;
    float nearestDistSq = 0.0f;
    for (int e = 0; e < m_nPartTableCount; ++e) {
      const SBreakerPartEntry& entry = m_aoPartTable[e];
      const SBreakerLogicalPart* piece = getLogicalPart(entry.m_nLogicalPart);
      if (piece == nullptr || piece->m_nType != SBreakerLogicalPart::eChip ||
          piece->m_nState != SBreakerLogicalPart::eShown)
        continue;
      const CRenderPart* part = breakerRenderPart(entry);
      if (part == nullptr) continue;
      const float distSq = ((part->m_oWorldBox.min + part->m_oWorldBox.max) * 0.5f).distanceSqTo(hit);
      if (nearest < 0 || distSq < nearestDistSq) {
        // Remembers the piece, not the entry: a chip with several render parts is ranked by the
        // one nearest to the hit.
        nearest = entry.m_nLogicalPart;
        nearestDistSq = distSq;
      }
    }
    // Shown chips without a usable render part cannot be ranked, so the loop stops early when only
    // those are left.
    if (nearest < 0) break;
    gPortalSet.createChunkFromBreaker(this, nearest, damage);
    --shown;
    // One sound per hit, however many chips it knocks off.
    if (firstChip && m_oProperties.m_hChipSound) {
      HSoundInstance played = m_oProperties.m_hChipSound.start(getPosAtCenter());
      played.release();
    }
    firstChip = false;
  }
}

// The box a table entry's room part has, or null for an entry that names no part.
static CBoundingBox3D* breakerPartBox(const SBreakerPartEntry& entry) {
  if (CCollisionPart* part = breakerCollisionPart(entry)) return &part->m_oBoundingBox;
  if (CRenderPart* part = breakerRenderPart(entry)) return &part->m_oWorldBox;
  return nullptr;
}

void CBreaker::keepPlacedPartBoxes() {
  // Only the first call saves. By a later one flying pieces may have overwritten the boxes, and
  // saving those would lose the placed ones.
  if (m_aoPlacedPartBoxes != nullptr || m_nPartTableCount <= 0) return;
  m_aoPlacedPartBoxes = new (std::nothrow) CBoundingBox3D[m_nPartTableCount];
  if (m_aoPlacedPartBoxes == nullptr) GTFO("Out of memory");
  for (int e = 0; e < m_nPartTableCount; ++e) {
    // An entry that names no part keeps a default box, which restorePlacedPartBoxes passes over by
    // the same lookup.
    const CBoundingBox3D* box = breakerPartBox(m_aoPartTable[e]);
    if (box != nullptr) m_aoPlacedPartBoxes[e] = *box;
  }
}

// Boxes are matched by table index, so the table must be the one they were saved from. Freeing the
// list lets the next flight save afresh.
void CBreaker::restorePlacedPartBoxes() {
  if (m_aoPlacedPartBoxes == nullptr) return;
  for (int e = 0; e < m_nPartTableCount; ++e)
    if (CBoundingBox3D* box = breakerPartBox(m_aoPartTable[e])) *box = m_aoPlacedPartBoxes[e];
  delete[] m_aoPlacedPartBoxes;
  m_aoPlacedPartBoxes = nullptr;
}

void CBreaker::cache() {
  if (m_oProperties.m_szEffectName.isEmpty()) return;
  DynamicString error;
  CStrList warnings;
  gFx.cacheEffect(static_cast<const char*>(m_oProperties.m_szEffectName), error, warnings);
}

int CBreaker::getMemoryUsage(int* total) const {
  const int overhead = static_cast<int>(sizeof(CBreaker)) +
                       m_nLogicalPartCount * static_cast<int>(sizeof(SBreakerLogicalPart));
  if (total != nullptr) *total = overhead + m_nPartTableCount * kPartEntryRecordBytes;
  return overhead;
}
