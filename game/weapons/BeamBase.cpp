/*
 * Runs a beam that stays lit between two points and, each frame, casts a ray along itself to find
 * what it now strikes. The hit shortens the beam, hurts an actor at timed intervals, or continues
 * the beam as a child beam when the hero's shield or a reflective surface turns it. Parent and
 * child hold handles to each other, and each child carries one reflection fewer, so a chain ends
 * by itself and dies as a whole. Names of materials must be set before setup, then init starts the
 * beam and SetStartEndPoints gives it a length, without which it neither collides nor draws.
 * Drawing copies the frame's widths, fades and ends into display list records, which a callback
 * later turns into quads facing the viewer.
 */
#include "game/weapons/BeamBase.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/hero/Harvik.h"
#include "game/weapons/ProjectileTweaks.h"
#include "game/weapons/ShotBase.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int CBeamBase::fileVersion = 1;
// Shared by every beam: the texture offset handed out last, from which init steps on so that
// successive beams do not look alike.
float CBeamBase::gfLastRandomMaterialV1 = 0.0f;

namespace {

const int kBeamQueryPurpose = 5;  // shots, beams and traps
const int kBeamListFlags = 0x43;
const int kBeamSceneBits = 0x807;
// A span this short or shorter gives no reliable direction, so the beam keeps its previous one.
const float kBeamMinOrientLength = 1.0f;
// Margin around both ends in the bounding box, which would otherwise be as thin as the line
// itself.
const float kBeamBoxGrowth = 20.0f;
const float kBeamSparkMove = 1.0f;
const int kBeamPolyFlag = 0x40;
const int kBeamCullMode = 2;
const int kBeamDestBlend = 1;

// A zero vector comes back as zero instead of dividing by its length, so callers must accept a
// result that is not of unit length.
CVector unitOrZero(const CVector& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : kZeroVector;
}

CHarvik* poBeamHero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

// Where a beam the hero deflects goes: level, toward the point of his shield target (or
// along his forward axis when he has none).
CVector vecHeroDeflectDirection(CHarvik* hero, const CVector& from) {
  // With a zero direction the child beam gets zero length, and process and addToDisplayList both
  // skip such a beam.
  if (hero == nullptr) return kZeroVector;
  CVector point;
  CVector direction = hero->eGetDeflectAim(point) != CHarvik::eDeflectAim_None ? point - from : hero->vecGetForward();
  // Height is dropped before normalising, so the level direction still has unit length; a target
  // straight above or below gives zero.
  direction.y = 0.0f;
  return unitOrZero(direction);
}

}  // namespace

CEntityClassType& CBeamBase::registryEntry() {
  // Built on the first call, which also builds the parent class's entry, so the order of static
  // initialisation across files does not matter.
  static CEntityClassType type("CBeamBase", nullptr, &fileVersion, 1, &CProjectile_Base::registryEntry(),
                               sizeof(CBeamBase), nullptr);
  return type;
}

void CBeamBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CBeamBase", "CProjectile_Base", -1);
}

// The zero length keeps a new beam idle until it is placed, and the null names and materials let
// setup and the destructor run on a beam that was given none.
CBeamBase::CBeamBase()
    : m_vecStart(kZeroVector),
      m_vecEnd(kZeroVector),
      m_nReflectionsLeft(0),
      m_fTimeLeft(0.0f),
      m_bDeflected(false),
      m_vecDirection(kZeroVector),
      m_fLength(0.0f),
      m_fDamageInterval(0.0f),
      m_aszMaterial{nullptr, nullptr},
      m_aszStartCap{nullptr, nullptr},
      m_aszEndCap{nullptr, nullptr},
      m_apMaterial{nullptr, nullptr},
      m_apStartCap{nullptr, nullptr},
      m_apEndCap{nullptr, nullptr},
      m_nMaterialCount(0),
      m_nStartCapCount(0),
      m_nEndCapCount(0),
      m_bDead(false),
      m_bHitOwner(false),
      m_bCollide(true),
      m_afWidth{0.0f, 0.0f},
      m_afQuadLength{0.0f, 0.0f},
      m_afFade{0.0f, 0.0f},
      m_fTexV(0.0f),
      m_bOrientEndEffect(false),
      m_bMiniGame(false),
      m_poBeamTweaks(nullptr),
      m_vecLastContact(kZeroVector) {
  for (int i = 0; i < 2; ++i) m_afWidthTimer[i] = m_afLengthTimer[i] = m_afFadeTimer[i] = 0.0f;
}

CBeamBase::~CBeamBase() {
  RemoveMtrlReference();
  m_vfxStart.kill();
  m_vfxEnd.kill();
  m_vfxDeflect.kill();
}

// Keeps the pointer, not a copy, so the text must outlive this beam and the children that vCreate
// gives the same pointer. It takes effect at the next setup; a layer other than 0 or 1 is ignored.
void CBeamBase::SetBeamMtrl(int layer, const char* name) {
  if (layer >= 0 && layer < 2) m_aszMaterial[layer] = name;
}
void CBeamBase::SetBeamMtrlStartCap(int layer, const char* name) {
  if (layer >= 0 && layer < 2) m_aszStartCap[layer] = name;
}
void CBeamBase::SetBeamMtrlEndCap(int layer, const char* name) {
  if (layer >= 0 && layer < 2) m_aszEndCap[layer] = name;
}

// Sets only this side of the link; the child's own parent handle must be set too, or poGetChild
// will not accept it. Process priority rises by one with each link of the chain.
void CBeamBase::setChild(CActor* child) {
  m_hChild = CEntityHandle<CActor>(child);
  if (child != nullptr) child->setProcessPriority(getProcessPriority() + 1);
}

CBeamBase* CBeamBase::poGetChild() const {
  CBeamBase* child = dynamic_cast<CBeamBase*>(m_hChild.ptr());
  // A parked child may have been handed to another creator since.
  return child != nullptr && child->poGetParent() == this && !child->m_bDead ? child : nullptr;
}

CBeamBase* CBeamBase::poGetParent() const { return dynamic_cast<CBeamBase*>(m_hParent.ptr()); }

// ---- Set-up and start ---------------------------------------------------------------------

void CBeamBase::RemoveMtrlReference() {
  // Slots are emptied as they are released, so setup and the destructor can both call this without
  // giving a reference back twice.
  for (CMaterial** list : {m_apMaterial, m_apStartCap, m_apEndCap})
    for (int i = 0; i < 2; ++i) {
      if (list[i] != nullptr) CMaterialCache::removeReference(list[i]);
      list[i] = nullptr;
    }
  // The counts must return to zero because bLoadMaterials appends at the current count.
  m_nMaterialCount = m_nStartCapCount = m_nEndCapCount = 0;
}

bool CBeamBase::bLoadMaterials(const char* const* names, CMaterial** out, int& count, String& error,
                               CStrList& warnings) {
  // Loaded materials are packed from slot 0, whatever their index among the names: with no first
  // name and a valid second one, the second material lands in out[0] and count is 1. It is then
  // drawn with slot 0's width and fade.
  for (int i = 0; i < 2; ++i) {
    if (names[i] == nullptr || names[i][0] == '\0') continue;
    DynamicString loadError;
    CMaterial* material = CMaterialCache::loadByName(names[i], 0, loadError);
    // A name that does not load leaves its layer undrawn.
    if (material == nullptr) continue;
    // Stored before it is cached, so that RemoveMtrlReference can still give the reference back if
    // caching fails.
    out[count++] = material;
    if (!material->cache(error, warnings)) return false;
  }
  return true;
}

bool CBeamBase::setup(String& error, CStrList& warnings) {
  if (!CProjectile_Base::setup(error, warnings)) return false;
  // Setup may run again on the same beam, so materials from an earlier run are released before new
  // ones are appended.
  RemoveMtrlReference();
  if (!bLoadMaterials(m_aszMaterial, m_apMaterial, m_nMaterialCount, error, warnings) ||
      !bLoadMaterials(m_aszStartCap, m_apStartCap, m_nStartCapCount, error, warnings) ||
      !bLoadMaterials(m_aszEndCap, m_apEndCap, m_nEndCapCount, error, warnings))
    return false;
  DynamicString effectError;
  // An effect that cannot be cached does not fail the setup; a material that loads but cannot be
  // cached does.
  for (CVFXWrapper& spark : m_avfxSpark) spark.cache(effectError, warnings);
  for (CVFXWrapper* vfx : {&m_vfxEnd, &m_vfxDeflect, &m_vfxStart})
    if (!vfx->cache(effectError, warnings)) REDTEXT("General", "%s\n", static_cast<const char*>(effectError));
  m_bDeflected = false;
  // Clears the parent link, so vCreate has to set it after setup has run.
  m_hParent = CEntityHandle<CActor>();
  setActorFlags(getActorFlags() | kFlagListedForRendering | kFlagNotCulled);
  if (gGameBase != nullptr) gGameBase->m_bActorListChanged = true;
  return true;
}

void CBeamBase::init(CActor* owner, CActor* weapon, const CVector& velocity, float beamTime, float damage,
                     int reflections, bool bReflection, bool bHitOwner) {
  setOwner(owner);
  setWeapon(weapon);
  m_fLife = beamTime;
  m_bExplode = false;
  m_fAlpha = 1.0f;
  m_fDamage = damage;
  const uint32_t teams = c_mGameActorFlag_TeamA | c_mGameActorFlag_TeamB;
  // All old flags go first, so a reused beam does not keep its former owner's team. It then takes
  // the new owner's team bits, or none without an owner.
  vSetGameActorFlag(static_cast<int>(getGameActorFlags()), false);
  if (owner != nullptr) vSetGameActorFlag(static_cast<int>(owner->getGameActorFlags() & teams), true);
  vSetGameActorFlag(c_mGameActorFlag_Projectile, true);
  const SProjectileBeamTweaks* tweaks = m_poBeamTweaks;
  m_fDamageInterval = tweaks == nullptr ? 0.0f : (bReflection ? tweaks->fChildDamageInterval : tweaks->fDamageInterval);
  // The first contact hurts at once.
  m_fDamageTimer = m_fDamageInterval;
  m_fTimeLeft = beamTime;
  m_nReflectionsLeft = reflections;
  m_bHitOwner = bHitOwner;
  for (int i = 0; i < 2; ++i) m_afWidthTimer[i] = m_afLengthTimer[i] = m_afFadeTimer[i] = 0.0f;
  const float r = static_cast<float>(randomDraw());
  // Moves 0.25 to 0.6 of a texture on from the last beam for a draw between 0 and 2^31, then
  // wraps. After 0.8, a draw of 2^30 gives 0.8 + 0.25 + 0.175 = 1.225, stored as 0.225.
  m_fTexV = gfLastRandomMaterialV1 + 0.25f + 0.35f * r / 2147483648.0f;
  if (m_fTexV > 1.0f) m_fTexV -= 1.0f;
  gfLastRandomMaterialV1 = m_fTexV;
  // Until this is cleared, SetStartEndPoints does nothing and poGetChild does not return the beam,
  // so init must come before placing.
  m_bDead = false;
  // Farther than any real contact, so the first one counts as moved and may spark.
  m_vecLastContact = CVector(FLT_MAX, FLT_MAX, FLT_MAX);
}

// ---- Placing ------------------------------------------------------------------------------

void CBeamBase::SetStartEndPoints(const CVector& start, const CVector& end, const CVector* normal) {
  if (m_bDead) return;
  const CVector span = end - start;
  const float length = span.length();
  // A shorter span leaves direction, position and orientation as they were, so a beam pressed
  // against an obstacle can still extend the same way once the obstacle is gone.
  if (length > kBeamMinOrientLength) {
    m_vecDirection = span * (1.0f / length);
    CMatrix rotation;
    rotation.genMatrix(delta2Orient(m_vecDirection));
    warpTo(start, rotation, false);
  }
  m_vecStart = start;
  m_vecEnd = end;
  m_fLength = length;
  // The box is kept in the beam's own frame, so it must be built after the warp above; it uses
  // whatever origin and orientation the actor has now.
  const CVector& origin = getWorldPosition();
  const CMatrix& orientation = getOrientationMatrix();
  CBoundingBox3D box;
  box.setToEmpty();
  box.add(orientation.xformI2B(start - origin), kBeamBoxGrowth);
  box.add(orientation.xformI2B(end - origin), kBeamBoxGrowth);
  setBoundingBox(box);
  // A fading beam still gets its new ends, but its effects, which process has released, are not
  // started again.
  if (m_fAlpha < 1.0f) return;
  if (!m_vfxStart.bIsActive()) m_vfxStart.start();
  m_vfxStart.setPos(start);
  // A deflected beam shows the deflect effect in place of the end effect, but only if one is
  // named; otherwise it falls through to the ordinary end effect.
  if (m_bDeflected && m_vfxDeflect.getName() != nullptr) {
    if (!m_vfxDeflect.bIsActive()) m_vfxDeflect.start();
    m_vfxDeflect.setPos(end);
    m_vfxEnd.kill();
    return;
  }
  if (!m_vfxEnd.bIsActive()) m_vfxEnd.start();
  if (m_bOrientEndEffect) {
    // Without a surface normal the effect faces back along the beam. The quarter turn in pitch
    // then tips it from that facing.
    CEulerAngles angles = delta2Orient(normal != nullptr ? *normal : -m_vecDirection);
    angles.pitch += kPi / 2.0f;
    m_vfxEnd.setPosOrient(end, angles);
  } else {
    m_vfxEnd.setPos(end);
  }
  m_vfxDeflect.kill();
}

// ---- The frame ----------------------------------------------------------------------------

void CBeamBase::vRamp(float dt) {
  // Moves width, quad length and fade of both layers linearly from start to end value. From 2 to
  // 10 over 0.5 seconds, a timer at 0.125 gives f = 0.25 and a value of 4. A time of zero or less
  // takes the end value at once. Timers advance after use, so the first frame shows the start
  // value.
  const SProjectileBeamTweaks* t = m_poBeamTweaks;
  if (t == nullptr) return;
  struct SRamp {
    float* pTimer;
    float fTime;
    float fStart;
    float fEnd;
    float* pOut;
  };
  for (int i = 0; i < 2; ++i) {
    const SRamp ramps[] = {
        {&m_afWidthTimer[i], t->afScaleTimeWidth[i], t->afQuadWidthStart[i], t->afQuadWidthEnd[i], &m_afWidth[i]},
        {&m_afLengthTimer[i], t->afScaleTimeLength[i], t->afQuadLengthStart[i], t->afQuadLengthEnd[i],
         &m_afQuadLength[i]},
        {&m_afFadeTimer[i], t->afScaleTimeFade[i], t->afFadeStart[i], t->afFadeEnd[i], &m_afFade[i]}};
    for (const SRamp& ramp : ramps) {
      if (ramp.fTime > 0.0f) {
        const float f = std::min(std::max(*ramp.pTimer / ramp.fTime, 0.0f), 1.0f);
        *ramp.pOut = ramp.fStart + f * (ramp.fEnd - ramp.fStart);
      } else {
        *ramp.pOut = ramp.fEnd;
      }
      *ramp.pTimer += dt;
    }
  }
}

void CBeamBase::process(float dt) {
  // A beam made by vCreate starts unlisted and enters the rendering list here, on its first
  // process.
  if ((getActorFlags() & kFlagListedForRendering) == 0) {
    setActorFlags(getActorFlags() | kFlagListedForRendering);
    if (gGameBase != nullptr) gGameBase->m_bActorListChanged = true;
  }
  // Holds for one frame only: vCollide sets it again while the hero still deflects, and a child
  // reads it from its parent to decide whether to pass through him.
  m_bDeflected = false;
  if (m_fAlpha < 1.0f) {
    m_vfxStart.release();
    m_vfxEnd.release();
    m_vfxDeflect.release();
  }
  vRamp(dt);
  if (!m_bCollide || !(m_fLength > 0.0f)) return;
  vCollide(dt);
}

void CBeamBase::vKillChild() {
  if (CBeamBase* child = poGetChild()) child->die();
  // Dropped even if poGetChild refused the child, so a stale handle to a beam now used by another
  // parent does not linger.
  m_hChild = CEntityHandle<CActor>();
}

void CBeamBase::vBend(const CVector& hit, const CVector& direction, CActor* owner, CActor* weapon) {
  const float maxLength = m_poBeamTweaks != nullptr ? m_poBeamTweaks->fMaxLength : 0.0f;
  // An existing child is only moved, not started anew, so its damage timer and ramps run on while
  // the contact point slides. Owner and weapon matter only when a child is created.
  if (CBeamBase* child = poGetChild()) {
    if (m_nReflectionsLeft < 1) return;
    child->SetStartEndPoints(hit, hit + direction * maxLength);
    child->m_nReflectionsLeft = m_nReflectionsLeft - 1;
    return;
  }
  // Each child gets one reflection fewer: a beam started with 2 makes a child with 1, whose own
  // child has 0 and bends no further.
  if (m_nReflectionsLeft < 1) return;
  if (CBeamBase* child = vCreate(hit, direction, this, m_nReflectionsLeft - 1, owner, weapon))
    child->SetStartEndPoints(hit, hit + direction * maxLength);
}

void CBeamBase::vCollide(float dt) {
  const SProjectileBeamTweaks* tweaks = m_poBeamTweaks;
  const float maxLength = tweaks != nullptr ? tweaks->fMaxLength : m_fLength;
  m_fDamageTimer += dt;
  m_fTimeLeft -= dt;
  CHarvik* hero = poBeamHero();
  CScratchCollisionInfo query;
  // The ray reaches one unit past the current end, so the surface the beam stopped on is met
  // again. A beam of maximum length 1000 stopped at 300 tests 301; if nothing is there it grows to
  // 1000, and the next frame tests the full length.
  query->setupRay(m_vecStart, m_vecEnd + m_vecDirection);
  query->m_nPurpose = kBeamQueryPurpose;
  query->m_poSourceActor = this;
  query->ignoreActor(this);
  // A child starts on the surface of the actor that turned it and has that actor as owner and
  // weapon, so ignoring both keeps it from striking its own starting point.
  if (!m_bHitOwner) {
    if (CActor* owner = poGetOwner()) query->ignoreActor(owner);
    if (CActor* weapon = poGetWeapon()) query->ignoreActor(weapon);
  }
  CBeamBase* parent = poGetParent();
  // While the parent is being deflected, this beam starts at the hero or his shield and must not
  // be caught by either again.
  if (parent != nullptr && parent->m_bDeflected && hero != nullptr) {
    query->ignoreActor(hero);
    query->ignoreActorType("CShield");
  }
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) {
    // Nothing is in the way, so the beam takes its full length and any reflection loses its cause.
    SetStartEndPoints(m_vecStart, m_vecStart + m_vecDirection * maxLength);
    vKillChild();
    return;
  }
  const SCollisionResult result = *query->getResult();
  CActor* actor = result.m_context.m_entity.m_poActor;
  // A beam's job is to strike an actor: each frame it ends on one (the hero's shield among
  // them) it hits, and the weapon and owner that cast it share the hit; the world is no hit.
  if (actor != nullptr) vNoteStrike(this, poGetWeapon(), poGetOwner());
  SDamageInfo damage;
  damage.reset();
  damage.damageType = static_cast<EDamageType>(tweaks != nullptr ? tweaks->nDamageType : eDamageBullet);
  damage.strength = m_fDamage;
  damage.continuousStrength = 0.0f;
  damage.setWeapon(poGetWeapon());
  damage.setWhoFired(poGetOwner());
  damage.damageWhoFired = m_bHitOwner ? 1u : 0u;

  const bool bShieldHit = bIsHeroShield(actor);
  // Striking the hero himself counts as a deflection only while he holds his block and can reflect
  // something coming from the beam's start. Otherwise he is handled below like other actors.
  if (bShieldHit || (hero != nullptr && actor == hero && hero->m_bBlockHeld && hero->bCanReflect(m_vecStart))) {
    // Must precede SetStartEndPoints, which reads it to choose between the deflect and the end
    // effect.
    m_bDeflected = true;
    if (bShieldHit) {
      const CVector shieldFacing = actor->vecGetForward();
      SetStartEndPoints(m_vecStart, result.m_vecPoint, &shieldFacing);
    } else {
      SetStartEndPoints(m_vecStart, result.m_vecPoint);
    }
    // The hero is not null here when the shield was not hit, since the test above then required
    // him.
    CActor* shield = bShieldHit ? actor : hero->poGetShield();
    if (shield != nullptr) shield->vNoteAct(eActBlocked);
    vBend(result.m_vecPoint, vecHeroDeflectDirection(hero, result.m_vecPoint), hero, shield);
    // Leaves before any damage is dealt: a blocked beam hurts nobody at this point, though its
    // child may.
    return;
  }
  // A beam the hero sent back may strike him later.
  if (hero != nullptr && (poGetOwner() == hero || bIsHeroShield(poGetOwner()))) setOwner(nullptr);
  if (hero != nullptr && (poGetWeapon() == hero || bIsHeroShield(poGetWeapon()))) setWeapon(nullptr);
  const CVector bent = unitOrZero(reflect(m_vecDirection, result.m_vecNormal));
  SetStartEndPoints(m_vecStart, result.m_vecPoint, &result.m_vecNormal);
  if (result.m_context.m_nSurface == kGroundReflective) {
    // The dot product is -1 for a head-on bounce, 0 for a right-angle turn and near 1 for a graze.
    // Too straight a return starts no new child, but an existing child is kept and follows the new
    // angle.
    if (poGetChild() != nullptr || bent * m_vecDirection > kBackBounceDot) {
      vBend(result.m_vecPoint, bent, actor, actor);
      // The surface that turned the beam stopped it on its way.
      if (actor != nullptr) actor->vNoteAct(eActBlocked);
    }
    return;
  }
  // An ordinary surface ends the beam, so a reflection left from an earlier frame goes.
  vKillChild();
  damage.collisionNotify.setResult(result);
  const float impulse = m_poProjectileTweaks != nullptr ? m_poProjectileTweaks->fCharacterImpulse : 0.0f;
  if (impulse > 0.0f) {
    // Pushes into the surface, against its normal. The divisor becomes an inverse mass, so 4 gives
    // 0.25, and a divisor of zero or less falls back to 1.
    damage.collisionNotify.m_vecImpulse = unitOrZero(-result.m_vecNormal) * impulse;
    damage.collisionNotify.m_fInvEffectiveMass = m_fImpulseScaleDivisor > 0.0f ? 1.0f / m_fImpulseScaleDivisor : 1.0f;
    damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  } else {
    damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 0;
  }
  damage.wSourceOfDamage = result.m_vecPoint;
  // The timer runs in every colliding frame, hit or not, and must exceed the interval. With 0.1
  // seconds and frames of 0.04, the first contact has 0.14 and hurts; the timer then reads 0.04,
  // 0.08 and 0.12, so the third frame after hurts again.
  if (actor != nullptr && m_fDamageTimer > m_fDamageInterval) {
    // Reset even if the damage is then refused, so a refused hit also waits a full interval.
    m_fDamageTimer = 0.0f;
    if (damage.damageType != eDamageNone && bPreDamageActor(damage)) actor->getHurt(damage);
  }
  // Compares with the previous contact, not the last spark: a point drifting half a unit per frame
  // starts none. The first idle, named effect is used, and with all of them busy the spark is
  // skipped.
  if (distance(result.m_vecPoint, m_vecLastContact) > kBeamSparkMove) {
    for (CVFXWrapper& spark : m_avfxSpark) {
      if (spark.bIsActive() || spark.getName() == nullptr) continue;
      spark.start();
      spark.setPos(result.m_vecPoint);
      break;
    }
  }
  m_vecLastContact = result.m_vecPoint;
}

// ---- Continuing and ending ------------------------------------------------------------------

CBeamBase* CBeamBase::vCreate(const CVector& start, const CVector& direction, CBeamBase* parent, int reflections,
                              CActor* owner, CActor* weapon) {
  // Asks for this beam's own class by name, so a derived beam continues as its own kind.
  CBeamBase* beam = dynamic_cast<CBeamBase*>(CreateProjectile(getClassType()->getName()));
  if (beam == nullptr) return nullptr;
  // The names must be in place before setup, which loads the materials from them.
  for (int i = 0; i < 2; ++i) {
    beam->SetBeamMtrl(i, m_aszMaterial[i]);
    beam->SetBeamMtrlStartCap(i, m_aszStartCap[i]);
  }
  beam->setActorFlags(beam->getActorFlags() | kFlagDynamic);
  DynamicString error;
  CStrList warnings;
  if (!beam->setupGracefully(error, warnings)) {
    REDTEXT("General", "CBeamBase::vCreate: %s\n", static_cast<const char*>(error));
    beam->die();
  }
  beam->setLightTweaks(m_poLightTweaks);
  beam->setProjectileTweaks(m_poProjectileTweaks);
  beam->setProjectileBeamTweaks(m_poBeamTweaks);
  beam->setCreator(this);
  // Both directions are linked after setup, which clears the parent; poGetChild accepts the child
  // only when the two agree.
  if (parent != nullptr) parent->setChild(beam);
  beam->m_hParent = CEntityHandle<CActor>(parent);
  const CVector position = start;
  beam->setPos(&position, &getOrientationMatrix());
  const float speed = m_poProjectileTweaks != nullptr ? m_poProjectileTweaks->fInitialSpeed : 0.0f;
  // The child inherits the time that remains, not the full beam time: a 3 second beam that bends
  // after 1 second gives it 2. Having a parent selects the child damage interval.
  beam->init(owner, weapon, unitOrZero(direction) * speed, m_fTimeLeft, m_fDamage, reflections, parent != nullptr,
             false);
  if (gGameBase != nullptr) gGameBase->enableActor(beam, true);
  // Held back from rendering until its first process, when the ramps give it a width and fade.
  beam->setActorFlags(beam->getActorFlags() & ~kFlagListedForRendering);
  return beam;
}

void CBeamBase::die() {
  // The whole chain of reflections ends together.
  CBeamBase* child = poGetChild();
  // The child was fetched first because poGetChild needs this handle. Each child does the same in
  // turn, so the call runs down the chain.
  m_hChild = CEntityHandle<CActor>();
  if (child != nullptr) child->die();
  vPark();
  m_vfxStart.kill();
  m_vfxEnd.kill();
  m_vfxDeflect.kill();
  // From here a late SetStartEndPoints cannot restart the effects just killed; init lifts this.
  m_bDead = true;
}

// ---- Drawing --------------------------------------------------------------------------------

CDisplayListNode* CBeamBase::addBeamSegment(CDisplayList& displayList, int flags, const CVector& from,
                                            const CVector& to, CMaterial* const* materials, int count,
                                            float quadLength, float texV) {
  // The callback draws later, so it gets its own copy of this frame's values, in memory that
  // belongs to the display list.
  SBeamSegmentRecord* record =
      static_cast<SBeamSegmentRecord*>(displayList.allocUserData(static_cast<int>(sizeof(SBeamSegmentRecord))));
  const CVector& origin = getWorldPosition();
  const CMatrix& orientation = getOrientationMatrix();
  // The ends are stored in the beam's frame because the node is added under the instance transform
  // set by addToDisplayList.
  record->vecFrom = orientation.xformI2B(from - origin);
  record->vecTo = orientation.xformI2B(to - origin);
  record->nMaterialCount = std::min(count, 2);
  for (int i = 0; i < 2; ++i) {
    record->afFade[i] = m_afFade[i];
    record->afQuadLength[i] = quadLength;
    record->afWidth[i] = m_afWidth[i];
    record->apMaterial[i] = i < record->nMaterialCount ? materials[i] : nullptr;
  }
  record->fTexV = texV;
  return displayList.addNodeNoTrivialReject(getBoundingBox(), displayListCallback, flags, this, 0, record);
}

CDisplayListNode* CBeamBase::addToDisplayList(CDisplayList& displayList) {
  if (!(m_fLength > 0.0f) || !(m_fAlpha > 0.0f)) return nullptr;
  instance(displayList);
  const int flags = displayList.checkBox(getBoundingBox(), kBeamListFlags);
  // Past this point the instance transform is pushed, so each way out has to restore it.
  if ((flags & kBeamSceneBits) == 0) {
    displayList.instanceRestore();
    return nullptr;
  }
  CVector bodyStart = m_vecStart;
  CVector bodyEnd = m_vecEnd;
  CDisplayListNode* first = nullptr;
  const float cap = m_poBeamTweaks != nullptr ? m_poBeamTweaks->fCapLength : 0.0f;
  if (cap > 0.0f) {
    const float capQuad = m_poBeamTweaks->fCapQuadLength;
    if (m_nStartCapCount > 0) {
      // A cap takes its length from the body, so the two do not overlap: on a 100 unit beam with
      // caps of 10 at both ends, the body runs from 10 to 90.
      bodyStart = m_vecStart + m_vecDirection * cap;
      first = addBeamSegment(displayList, flags, m_vecStart, bodyStart, m_apStartCap, m_nStartCapCount, capQuad, 0.0f);
    }
    if (m_nEndCapCount > 0) {
      bodyEnd = m_vecEnd - m_vecDirection * cap;
      CDisplayListNode* node =
          addBeamSegment(displayList, flags, bodyEnd, m_vecEnd, m_apEndCap, m_nEndCapCount, capQuad, 0.0f);
      if (first == nullptr) first = node;
    }
  }
  CDisplayListNode* body =
      addBeamSegment(displayList, flags, bodyStart, bodyEnd, m_apMaterial, m_nMaterialCount, 0.0f, m_fTexV);
  if (body != nullptr) {
    // The body uses each layer's own current quad length.
    SBeamSegmentRecord* record = static_cast<SBeamSegmentRecord*>(body->m_pUserData);
    for (int i = 0; i < 2; ++i) record->afQuadLength[i] = m_afQuadLength[i];
  }
  displayList.instanceRestore();
  return first != nullptr ? first : body;
}

void CBeamBase::vSegmentCorners(const CVector& from, const CVector& to, const CVector& viewPoint, float width,
                                CVector* corners) {
  const CVector segment = to - from;
  const CVector axis = segment.length() > 0.0f ? segment : CVector(1.0f, 0.0f, 0.0f);
  // At right angles to both the beam and the line of sight, so the quad turns its width to the
  // viewer. A beam along z seen from above with width 4 gets corners 2 units either way in x. A
  // viewer exactly on the beam's line gives a zero side and a quad without area.
  const CVector side = unitOrZero((from - viewPoint).crossProduct(axis)) * (0.5f * width);
  corners[0] = from - side;
  corners[1] = from + side;
  corners[2] = to + side;
  corners[3] = to - side;
}

void CBeamBase::displayListCallback(SDisplayListCallbackInfo* info) {
  const SBeamSegmentRecord* record = static_cast<const SBeamSegmentRecord*>(info->poNode->m_pUserData);
  CSavePolyType savedPoly;
  CSaveCullMode savedCull;
  CSaveDestBlend savedBlend;
  CMini3D::setPolyType(kBeamPolyFlag);
  CMini3D::setCullMode(kBeamCullMode);
  // The viewer in the beam's own frame, where the record's ends are.
  const CVector camera(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  const CVector viewPoint = camera * *CMini3D::getWorldToObjectMatrix();
  const float length = (record->vecTo - record->vecFrom).length();
  // Declared outside the loop: a layer without a quad length uses 1, or the value the layer before
  // it worked out.
  float vEnd = 1.0f;
  for (int i = 0; i < record->nMaterialCount; ++i) {
    CMini3D::setDestBlend(kBeamDestBlend);
    if (record->apMaterial[i] != nullptr) record->apMaterial[i]->select();
    // Expects a fade from 0 to 1: 0.5 becomes 127. Only the low byte is kept, so a fade of 1.01
    // gives 257 and wraps to 1, almost invisible.
    const uint32_t alpha = static_cast<uint32_t>(255.0f * record->afFade[i]) & 0xFFu;
    const uint32_t colour = (alpha << 24) | 0x00FFFFFFu;
    // The texture coordinate grows with the beam, so the pattern keeps its size instead of
    // stretching: 400 units with a quad length of 100 end at 4.
    if (record->afQuadLength[i] > 0.0f) vEnd = length / record->afQuadLength[i];
    CVector corners[4];
    vSegmentCorners(record->vecFrom, record->vecTo, viewPoint, record->afWidth[i], corners);
    // Follows the corner order of vSegmentCorners: corners 0 and 3 share one long edge, 1 and 2
    // the other. Changing one order without the other twists the texture.
    const float u[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float v[4] = {record->fTexV, record->fTexV, vEnd, vEnd};
    SD3DLVertex* quad = reinterpret_cast<SD3DLVertex*>(CMini3D::tempVertexBuffer);
    for (int k = 0; k < 4; ++k) {
      quad[k].m_vPosition = corners[k];
      quad[k].m_fRhw = 0.0f;
      quad[k].m_nDiffuse = colour;
      quad[k].m_nSpecular = 0;
      quad[k].m_fU = u[k];
      quad[k].m_fV = v[k];
    }
    CMini3D::quadList(kSD3DLVertexDesc, quad, 4);
  }
}
