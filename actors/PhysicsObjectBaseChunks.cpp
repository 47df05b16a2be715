// Pieces leaving a physics object: components broken off become chunks (transient physics
// objects that go on simulating) or gibs (debris of the physics file's models).
#include "actors/PhysicsObjectBase.h"

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"
#include "physics/PhysicsObjectDef.h"
#include "render/ChunkList.h"
#include "render/Model.h"
#include "render/ParticleFx.h"

#include <cmath>

namespace {

// Caps a random burst in gibComponent. Draws that end up adding nothing count towards it too.
const int kMaxRandomGibs = 20;
const float kGibExplosiveSpeedMin = 50.0f;
const float kGibExplosiveSpeedMax = 100.0f;
const float kGibSpeedMin = 5.0f;
const float kGibSpeedMax = 15.0f;
const float kGibSpreadAngle = 2.0943951f;  // 2 pi / 3
const float kChunkPushSpeedMin = 25.0f;
const float kChunkPushSpeedMax = 50.0f;

// The property record of a component of a definition: its own, else the definition's.
const CPhysicsObjectProperties* chunkComponentRecord(const CPhysicsObjectDefinition& def, int component) {
  if (!def.file) return nullptr;
  int index = def.components[component].componentPropertiesIndex;
  // An out-of-range index means the component has no record of its own. The fallback index can be
  // out of range as well, hence the second test and the null result callers must handle.
  if (index < 0 || index >= def.file->getPropertiesCount()) index = def.propertiesIndex;
  if (index < 0 || index >= def.file->getPropertiesCount()) return nullptr;
  return &def.file->getProperties(index);
}

const CPhysicsObjectProperties* chunkDefinitionRecord(const CPhysicsObjectDefinition& def) {
  if (!def.file || def.propertiesIndex < 0 || def.propertiesIndex >= def.file->getPropertiesCount()) return nullptr;
  return &def.file->getProperties(def.propertiesIndex);
}

void chunkStartEffect(const char* name, const CVector& position, const CEulerAngles& angles) {
  if (!name || !name[0]) return;
  const LumivexHandle h = gFx.startEffect(name, 0, false);
  if (h) gFx.setEffectPositionAndOrientation(h, position, angles);
}

// The 8.0 fallback applies only while there is no game base to ask.
float chunkChipFadeTime() { return gGameBase ? gGameBase->m_fChipFadeTime : 8.0f; }

}  // namespace

// Acts on the marks a caller has left in the definition: everything marked kMarkBroken is disabled
// here and leaves together. One component goes through tossComponent as its own sub-definition;
// several become a single chunk that shares this object's definition. This object's own part
// status is not recomputed here; getHurt does that once damageComponents returns.
void CPhysicsObjectBase::tossMarkedComponents(const SDamageInfo* damage) {
  CPhysicsObjectDefinition& def = *m_poDefinition;
  // Judged over the whole definition, not just the broken components: one component of another
  // kind anywhere keeps the chunk from being a chip.
  bool bAllChips = true;
  int first = -1;
  bool bSeveral = false;
  for (int i = 0; i < def.components.n(); ++i) {
    CPhysicsObjectComponent& c = def.components[i];
    if (c.kind != 3) bAllChips = false;
    if (c.status == kMarkBroken) {
      if (first < 0) first = i;
      else bSeveral = true;
      m_aComponentStatus[i].enabled = 0;
    } else if (c.status != kMarkExcluded) {
      // After this loop each component is broken, kept or excluded. The marks live in the
      // definition the new chunk shares, so no stale queued or candidate mark may remain.
      c.status = kMarkKept;
    }
  }
  if (first < 0) return;
  if (!bSeveral) {
    tossComponent(first, damage);
    return;
  }
  // Set only for the duration of createTransient and cleared before the null check, so that no
  // later creation takes this object for its parent.
  transferGeomsFromParentDuringSetup = this;
  CPhysicsObjectBase* chunk =
      createTransient(m_poDefinition, m_vecWorldPosition, m_orientationMatrix, getClassType()->getName());
  transferGeomsFromParentDuringSetup = nullptr;
  if (!chunk) return;
  chunk->m_hBrokenFrom = CEntityHandle<CPhysicsObjectBase>(this);
  // Derives the chunk's hit points, part flags and bounds from its component status, so it comes
  // before the mass distribution.
  chunk->updatePartStatus();
  chunk->updateMassDistribution();
  if (bAllChips) {
    chunk->m_fDeathTimer = chunkChipFadeTime();
    chunk->m_actorFlags |= kFlagChip;
  }
  wakeUp();
  onChunkCreated(chunk, damage);
}

// Turns one component into a chunk built from its sub-definition, or into gibs. It leaves the
// enabled flag alone, so the caller must clear it, as tossMarkedComponents and damageComponents
// do.
void CPhysicsObjectBase::tossComponent(int component, const SDamageInfo* damage) {
  if (!m_poDefinition || component < 0 || component >= m_poDefinition->components.n()) return;
  CPhysicsObjectDefinition* piece = m_poDefinition->components[component].subDefinition;
  if (!piece) return;
  const CPhysicsObjectProperties* pieceRecord = chunkDefinitionRecord(*piece);
  // A piece with a negative defValue2 never rolls for gibs and draws no random number.
  if (piece->defValue2 >= 0) {
    const float chance = pieceRecord ? SPhysicsObjectRecordView::gibChance(*pieceRecord) : 0.0f;
    if (fRandUnit() < chance) {
      wakeUp();
      // The indices and bounds come from the piece, while gibComponent places the gibs with this
      // object's position and orientation.
      for (int j = 0; j < piece->components.n(); ++j) gibComponent(piece, j, damage);
      return;
    }
  }
  CPhysicsObjectBase* chunk =
      createTransient(piece, m_vecWorldPosition, m_orientationMatrix, getClassType()->getName());
  if (chunk) chunk->m_hBrokenFrom = CEntityHandle<CPhysicsObjectBase>(this);
  // The kind is read from the parent's component, since the piece's definition does not say how it
  // was attached.
  if (chunk && m_poDefinition->components[component].kind == 3) {
    chunk->m_fDeathTimer = chunkChipFadeTime();
    chunk->m_actorFlags |= kFlagChip;
  }
  wakeUp();
  if (chunk) onChunkCreated(chunk, damage);
}

// Drops groups that have lost their connection. Take an anchored chain 0-1-2-3 with its anchor at
// 0 and component 1 gone: the fill from 0 keeps 0, component 2 is the first still queued, and 2
// and 3 leave as one chunk. The next round finds nothing loose and returns.
void CPhysicsObjectBase::isolationCheck() {
  if (!m_poDefinition) return;
  CPhysicsObjectDefinition& def = *m_poDefinition;
  const int n = def.components.n();
  // Each round detaches at least one enabled component, so there are at most n rounds.
  for (int round = 0; round <= n; ++round) {
    // The marks are rebuilt each round because tossing disables components and overwrites the
    // marks.
    for (int i = 0; i < n; ++i) def.components[i].status = m_aComponentStatus[i].enabled ? kMarkQueued : kMarkExcluded;
    // In an anchored object each group holding an anchor stays. Otherwise one group stays, the one
    // containing the enabled component with the lowest index.
    if (m_nLockFlags & kLockAnchored) {
      for (int i = 0; i < n; ++i)
        if (def.components[i].getAnchorType() != 0 && def.components[i].status == kMarkQueued)
          floodfillEnabledComponents(i, kMarkKept);
    } else {
      for (int i = 0; i < n; ++i) {
        if (def.components[i].status != kMarkQueued) continue;
        floodfillEnabledComponents(i, kMarkKept);
        break;
      }
    }
    int loose = -1;
    for (int i = 0; i < n && loose < 0; ++i)
      if (def.components[i].status == kMarkQueued) loose = i;
    if (loose < 0) return;
    floodfillEnabledComponents(loose, kMarkBroken);
    // Without a damage record the chunk takes over this object's velocity but gets no push, and
    // gibs make no break sound.
    tossMarkedComponents(nullptr);
  }
}

// Spreads a mark through neighbours that are still kMarkQueued. Each component is re-marked before
// the recursion, so loops in the neighbour graph end and no component is visited twice.
void CPhysicsObjectBase::floodfillEnabledComponents(int component, int mark) {
  CPhysicsObjectDefinition& def = *m_poDefinition;
  CPhysicsObjectComponent& c = def.components[component];
  // Kind 1 never leaves as a chunk: it is simply disabled. The fill still continues through it, so
  // components behind it are reached.
  if (mark == kMarkBroken && c.kind == 1) {
    c.status = kMarkExcluded;
    m_aComponentStatus[component].enabled = 0;
  } else {
    c.status = mark;
  }
  for (int i = 0; i < c.neighbourCount; ++i) {
    const int neighbour = c.neighbours[i];
    if (neighbour < 0 || neighbour >= def.components.n()) continue;
    if (def.components[neighbour].status == kMarkQueued) floodfillEnabledComponents(neighbour, mark);
  }
}

// Throws the gibs of one component of the given definition, which may be this object's or a
// piece's. The component stays enabled; callers clear it. Returns the number of gibs attempted,
// not the number added.
int CPhysicsObjectBase::gibComponent(CPhysicsObjectDefinition* piece, int component, const SDamageInfo* damage) {
  if (!piece || component < 0 || component >= piece->components.n()) return 0;
  const CPhysicsObjectComponent& comp = piece->components[component];
  const CPhysicsObjectProperties* R = chunkComponentRecord(*piece, component);
  const CVector centre = m_vecWorldPosition + m_orientationMatrix.xformB2I((comp.bounds.min + comp.bounds.max) * 0.5f);
  // Effect and sound come before the gib set is checked, so a component without gibs still shows
  // its break.
  if (R) {
    chunkStartEffect(SPhysicsObjectRecordView::gibEffectName(*R), centre, m_oOrientation);
    if (damage && damage->damageType != eDamageSilent)
      startSoundAt(SPhysicsObjectRecordView::breakSound(*R), centre, nullptr);
  }
  CPhysicsFile* file = piece->file;
  if (!file || comp.gibSetIndex < 0 || comp.gibSetIndex >= file->getGibSetCount()) return 0;
  const CPhysicsObjectGibSet& set = file->getGibSet(comp.gibSetIndex);
  const int count = set.gibs.n();
  if (count == 0) return 0;
  const CPhysicsObjectProperties* own = getProperties();
  const bool bExplosive = own && (SPhysicsObjectRecordView::flags(*own) & SPhysicsObjectRecordView::kFlagExplosive);
  const CVector partnerVelocity = damage ? damage->collisionNotify.m_vecPointVelocity : kZeroVector;
  CVector carried = kZeroVector;
  if (damage) {
    CActor* hit = damage->collisionNotify.m_partner.m_poActor;
    if (dxBody* b = hit ? hit->getODEBody(nullptr) : nullptr) {
      const float* v = BodyGetLinearVel(b);
      carried = CVector(v[0], v[1], v[2]);
    }
  }
  const bool bRandom = R && (SPhysicsObjectRecordView::flags(*R) & SPhysicsObjectRecordView::kFlagRandomGibs);
  // Random gibs are drawn until their diagonals use up half the component's diagonal. With a
  // diagonal of 40 the budget is 20, and parts of 8 leave 12, 4 and -4, so three gibs are made.
  float budget = (comp.bounds.max - comp.bounds.min).length() * 0.5f;
  const int nGibs = bRandom ? kMaxRandomGibs : count;
  int made = 0;
  for (int g = 0; g < nGibs; ++g) {
    ++made;
    // Random draws may repeat an entry; otherwise each entry is used once, in order.
    const SPhysicsObjectGib& entry = set.gibs[bRandom ? iRand(0, count - 1) : g];
    if (entry.modelIndex < 0 || entry.modelIndex >= file->getModelCount()) continue;
    CPhysicsFile::Model& model = file->getModel(entry.modelIndex);
    CVector local;
    float diagonal = 0.0f;
    if (model.model && entry.gibPartIndex >= 0 && entry.gibPartIndex < model.model->getPartCount()) {
      const CBoundingBox3D& partBox = model.model->getPartBoundingBox(entry.gibPartIndex);
      diagonal = (partBox.max - partBox.min).length();
      local = bRandom ? comp.bounds.randomPoint() : (partBox.min + partBox.max) * 0.5f;
    } else {
      // The diagonal stays 0 here, so such a draw costs no budget and only kMaxRandomGibs bounds
      // the loop.
      local = bRandom ? comp.bounds.randomPoint() : (comp.bounds.min + comp.bounds.max) * 0.5f;
    }
    CVector velocity;
    if (bExplosive) {
      CVector direction(fRandSymmetric(), fRandSymmetric(), fRandSymmetric());
      direction.normalize();
      velocity = -partnerVelocity + direction * fRand(kGibExplosiveSpeedMin, kGibExplosiveSpeedMax);
    } else {
      // Flies back against the partner's motion and upwards. A partner velocity of (10, 0, 0)
      // gives (-1, 1, 0), normalized to about (-0.71, 0.71, 0) before the random spread.
      CVector away = -partnerVelocity;
      away.normalize();
      CVector direction = away + CVector(0.0f, 1.0f, 0.0f);
      direction.normalize();
      direction = perturbVector(direction, kGibSpreadAngle);
      velocity = direction * fRand(kGibSpeedMin, kGibSpeedMax) + carried;
    }
    if (model.chunks)
      model.chunks->addChunk(entry.gibPartIndex, m_vecWorldPosition + m_orientationMatrix.xformB2I(local),
                             m_oOrientation, velocity, -1.0f);
    if (bRandom) {
      budget -= diagonal;
      if (budget <= 0.0f) break;
    }
  }
  return made;
}

// Gives a new chunk its motion: first this object's linear velocity, then, if there was damage,
// the push of the hit.
void CPhysicsObjectBase::onChunkCreated(CPhysicsObjectBase* chunk, const SDamageInfo* damage) {
  if (!chunk) return;
  chunk->m_actorFlags |= kFlagChunkPushed;
  if (m_poBody && chunk->m_poBody) {
    const float* v = BodyGetLinearVel(m_poBody);
    BodySetLinearVel(chunk->m_poBody, v[0], v[1], v[2]);
  }
  if (!damage) return;
  // Works on a copy because the caller goes on using the record, possibly for further chunks of
  // the same attack.
  SDamageInfo copy(*damage);
  copy.attackId = damage->attackId;
  copy.collisionNotify.m_vecPointVelocity = copy.collisionNotify.m_vecPointVelocity * 3.0f;
  const CPhysicsObjectProperties* r = getProperties();
  if (r && (SPhysicsObjectRecordView::flags(*r) & SPhysicsObjectRecordView::kFlagExplosive)) {
    const float speed = fRand(kChunkPushSpeedMin, kChunkPushSpeedMax);
    CVector direction = chunk->getBoundsCenter() - getBoundsCenter();
    direction.normalize();
    // Scaling by mass makes the speed gain independent of the chunk's weight: speed 30 and mass 10
    // give an impulse of 300.
    chunk->receiveImpulseForce(direction * (speed * chunk->getMass()), nullptr);
    chunkStartEffect(SPhysicsObjectRecordView::chunkEffectName(*r), m_vecWorldPosition, m_oOrientation);
    startSoundAt(SPhysicsObjectRecordView::chunkSound(*r), m_vecWorldPosition, nullptr);
  }
  // Two draws of a random turn of the push: the generator moves on as it always has, and
  // the push keeps its straight direction.
  (void)perturbVector(copy.collisionNotify.m_vecPointVelocity, kPi, kPi);
  CVector normal = copy.collisionNotify.m_vecPointVelocity;
  normal.normalize();
  // The normal is made to oppose the push, replacing the one recorded for the original contact.
  copy.collisionNotify.m_result.m_vecNormal = -normal;
  copy.collisionNotify.m_fInvEffectiveMass /= 3.0f;
  copy.collisionNotify.m_result.m_context.m_poGeom = nullptr;
  copy.collisionNotify.setActor(chunk);
  chunk->convertDamageToCollision(copy);
}
