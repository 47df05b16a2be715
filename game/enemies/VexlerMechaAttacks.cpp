// The robot boss's four attack systems, run by its frame in this order: artillery strikes
// inside the trigger volume, cavalry rows in front of it, the laser that follows its aim
// point, and the searching spotlights along line paths.
#include "game/enemies/VexlerMecha.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/BeamKinds.h"
#include "render/ParticleFx.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns per-frame time into area strikes and beams. Artillery and cavalry are driven by timers
// that carry their remainder over, and both drop area effects at a chosen ground point. The laser
// keeps one aim point that start targets set, chase targets pull along and a beam struggle
// overrides; the beam and the robot's pose are both derived from it. Spotlights sit in a fixed
// array filled from the front, and the first one to find the hero replaces the whole set with a
// single hit beam that runs on its own timer. Beams are held through handles and looked up again
// before use, since they can be gone by the next frame.
const char kMechaAttackChannel[] = "AI";
const char kMechaScriptChannel[] = "Script";
const char kMechaGeneralChannel[] = "General";
// Serves both as a beam's lifetime and as the length given to its direction. It is large but
// finite, so vLaserProcess sets the laser's and the struggle beam's remaining life back to it each
// frame.
const float kMechaForever = 9999.0f;
const float kMechaDegrees = 3.14159265f / 180.0f;
const char kMechaLaserCore[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaser";
const char kMechaLaserCap[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaserCap";
const char kMechaSpotlightCore[] = "fx\\Weapon\\Projectiles\\Lasers\\Laser_Yellow";
const char kMechaSpotlightHitCore[] = "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaserred";
// Indexed directly by the struggle's enum value, so the order must stay left arm, right arm, head.
const char* const kMechaMiniGameTags[3] = {"l_shoulder_laser", "r_shoulder_laser", "laser"};
// The three beam pages' records.
const int kMechaRecordsLaser = 0;
const int kMechaRecordsSpotlight = 1;
const int kMechaRecordsSpotlightHit = 2;

// A zero vector stays zero instead of dividing by zero, so a beam whose two ends coincide gets no
// direction.
CVector vecMechaUnit(const CVector& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : CVector(0.0f, 0.0f, 0.0f);
}

// Height is ignored: points 3 apart in x and 4 in z are 5 apart however far one lies above the
// other.
float fMechaGroundDistance(const CVector& a, const CVector& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Null when the handle has no live actor or the actor is not a beam, so callers need just one
// test.
CBeamBase* poMechaBeamOf(const CEntityHandle<CActor>& handle) { return dynamic_cast<CBeamBase*>(handle.ptr()); }

}  // namespace

// ---- Shared pieces -------------------------------------------------------------------------------

CVector CVexlerMecha::vecTagPos(const char* szTag) const {
  // The robot's own position is put in first and serves as the fallback if the tag lookup leaves
  // the point alone.
  CVector at = getWorldPosition();
  m_oModelInstance.bTag_GetWorldPos(szTag, at);
  return at;
}

// The laser runs through the aim point to its full length rather than stopping there. From (0,0,0)
// with the aim at (3,0,4) and a length of 100 it ends at (60,0,80). If the aim lies on the start,
// the end is the start too.
CVector CVexlerMecha::vecLaserEnd(const CVector& vecStart) const {
  return vecStart + vecMechaUnit(m_vecLaserAim - vecStart) * sGVar_aoBeam[kMechaRecordsLaser].fMaxLength;
}

// Cavalry strikes land at the trigger's height, so they share a ground level with the artillery;
// without a trigger the robot's own height is used.
float CVexlerMecha::fStrikeHeight() const {
  const CActor* trigger = m_hActor_ArtilleryTrigger.ptr();
  return trigger ? trigger->getWorldPosition().y : getWorldPosition().y;
}

CBeamBase* CVexlerMecha::poGetLaserBeam() const { return poMechaBeamOf(m_hBeam_Laser); }

CBeamBase* CVexlerMecha::poGetSpotlightHitBeam() const { return poMechaBeamOf(m_hBeam_SpotlightHit); }

// The handle is emptied even when no beam was found, so calling this again on the same slot does
// nothing. vLaserProcess relies on that, as it calls this every frame the laser is off.
void CVexlerMecha::vBeamKill(CEntityHandle<CActor>& hBeam) {
  if (CBeamBase* beam = poMechaBeamOf(hBeam)) beam->die();
  hBeam = CEntityHandle<CActor>();
}

// Writes the point, pushed out from the shield along the hero's forward direction, and returns
// true only when a struggle is set and the hero has a shield. Otherwise the output is left as it
// was.
bool CVexlerMecha::bMiniGameShieldPoint(CVector& out) const {
  if (m_eMiniGame == eMiniGame_None) return false;
  const CHarvik* hero = dynamic_cast<const CHarvik*>(gHeroList[0]);
  const CShield* shield = hero ? hero->poGetShield() : nullptr;
  if (!shield) return false;
  out = shield->getWorldPosition() + hero->vecGetForward() * sGVar_oTweaks.fMiniGame_ShieldOffset;
  return true;
}

// On false the output is untouched. vSetMiniGameBeamStartEndPoints counts on this: it passes in
// the beam's current end and keeps it when there is no tag.
bool CVexlerMecha::bMiniGameTagPos(CVector& out) const {
  if (m_eMiniGame < eMiniGame_LeftArm || m_eMiniGame > eMiniGame_Head) return false;
  out = vecTagPos(kMechaMiniGameTags[m_eMiniGame]);
  return true;
}

// ---- Artillery -----------------------------------------------------------------------------------

void CVexlerMecha::vArtilleryEnable(bool bEnable) {
  // Switching it on strikes in the next frame; on again keeps the count.
  if (bEnable && !m_bArtilleryOn) m_fArtilleryTimer = sGVar_oTweaks.fArtillery_TimeBetween;
  m_bArtilleryOn = bEnable;
}

void CVexlerMecha::vArtilleryProcess(float dt) {
  if (!m_bArtilleryOn) return;
  // The interval is subtracted rather than the timer zeroed, so the overshoot counts towards the
  // next strike: with 3 seconds between strikes, 3.02 leaves 0.02. One strike at most falls per
  // frame, even after a long one.
  m_fArtilleryTimer += dt;
  if (m_fArtilleryTimer < sGVar_oTweaks.fArtillery_TimeBetween) return;
  m_fArtilleryTimer -= sGVar_oTweaks.fArtillery_TimeBetween;
  const CActor* trigger = m_hActor_ArtilleryTrigger.ptr();
  // The interval has already been spent here, so a missing trigger is reported once per interval
  // and not every frame.
  if (!trigger) {
    REDTEXT(kMechaScriptChannel, "CVexlerMecha::process: ArtilleryRegion not defined\n");
    return;
  }
  // The random point is in the trigger's own space. It has to be turned by the trigger's
  // orientation before its position is added, or a rotated trigger would be hit outside its box.
  CVector at = trigger->getWorldPosition() + trigger->getOrientationMatrix().xformB2I(trigger->getBoundingBox().randomPoint());
  at.y = trigger->getWorldPosition().y;
  CAreaOfEffect::poCreate("CAreaOfEffect_VexlerArtillery", this, at, CEulerAngles(0.0f, 0.0f, 0.0f));
}

// ---- Cavalry -------------------------------------------------------------------------------------

void CVexlerMecha::vCavalryEnable(bool bEnable) {
  if (bEnable && !m_bCavalryOn) {
    // The first attack begins in the next frame.
    m_bCavalryAttacking = false;
    m_fCavalryTimer = sGVar_oTweaks.fCavalry_TimeBetween;
  }
  // Switching off in the middle of a row drops the rest of it; switching on again starts a new row
  // from its first strike.
  if (!bEnable) m_bCavalryAttacking = false;
  m_bCavalryOn = bEnable;
}

// One timer serves two waits: the long one between rows and the short one between the strikes of a
// row. The frame that opens a row drops nothing, and the long wait for the next row counts from
// the last strike of this one.
void CVexlerMecha::vCavalryProcess(float dt) {
  if (!m_bCavalryOn) return;
  const SVexlerMechaTweaks& t = sGVar_oTweaks;
  m_fCavalryTimer += dt;
  if (!m_bCavalryAttacking) {
    if (m_fCavalryTimer < t.fCavalry_TimeBetween) return;
    m_fCavalryTimer -= t.fCavalry_TimeBetween;
    m_bCavalryAttacking = true;
    m_nCavalryStrike = 0;
    return;
  }
  if (m_fCavalryTimer < t.fCavalry_TimeBetweenAOE) return;
  m_fCavalryTimer -= t.fCavalry_TimeBetweenAOE;
  // At least one strike per row, and the test for more than one below keeps the division by n - 1
  // away from zero.
  const int n = std::max(t.nCavalry_AOEPerAttack, 1);
  // The row walks from far to near. With 5 strikes between 10 and 50 the distances are 50, 40, 30,
  // 20 and 10; a single strike lands at the minimum.
  float distance = t.fCavalry_MinDistanceForward;
  if (n > 1)
    distance += (t.fCavalry_MaxDistanceForward - t.fCavalry_MinDistanceForward) *
                static_cast<float>(n - m_nCavalryStrike - 1) / static_cast<float>(n - 1);
  // The random shift is drawn once, at the row's first strike, and kept for the others so that
  // they stay in line. With a sideways limit of 8, a draw of 0.75 gives -8 + 16 * 0.75 = 4.
  if (m_nCavalryStrike == 0) {
    const float vf = t.fCavalry_DistanceVariance, vs = t.fCavalry_MaxDistanceLeftRight;
    m_fCavalryShiftForward = -vf + 2.0f * vf * fRandUnit();
    m_fCavalryShiftSideways = -vs + 2.0f * vs * fRandUnit();
  }
  // The robot's position and facing are read anew for each strike, so a row bends if the robot
  // turns while it runs.
  CVector at = getWorldPosition() + vecGetForwardXZ() * (distance + m_fCavalryShiftForward) +
               vecGetRightXZ() * m_fCavalryShiftSideways;
  at.y = fStrikeHeight();
  CAreaOfEffect::poCreate("CAreaOfEffect_VexlerCavalry", this, at, CEulerAngles(0.0f, 0.0f, 0.0f));
  if (++m_nCavalryStrike >= n) m_bCavalryAttacking = false;
}

// ---- The laser -----------------------------------------------------------------------------------

void CVexlerMecha::vSetLaserStartTarget(CActor* poActor) {
  // Puts the aim on the actor at once, with no speed limit. A null actor leaves the aim where it
  // was.
  if (!poActor) return;
  m_vecLaserAim = poActor->getWorldPosition();
  // The hero's aim point is raised by the same offset that the chase in vLaserProcess uses; the
  // two must agree or the aim would drift after the start.
  if (poActor == gHeroList[0]) m_vecLaserAim.y += sGVar_oTweaks.fLaser_TargetOffsetY;
}

// Only the handle changes. With null the chase ends and the aim stays where it is, which is how
// vMiniGameDone lets go of the shield.
void CVexlerMecha::vSetLaserChaseTarget(CActor* poActor) { m_hActor_LaserChase = CEntityHandle<CActor>(poActor); }

// A speed of 0 holds the aim still while a chase target is set.
void CVexlerMecha::vLaserSetSpeed(float fSpeed) { m_fLaserSpeed = std::max(fSpeed, 0.0f); }

CBeamBase* CVexlerMecha::poBeamCreate() {
  // An existing beam is handed back, so vLaserProcess can ask for one every frame. vMiniGameSetup
  // empties the slot first when it wants a second beam built here.
  if (CBeamBase* existing = poGetLaserBeam()) return existing;
  CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile("CBeamVexlerMecha"));
  if (!beam) return nullptr;
  m_hBeam_Laser = CEntityHandle<CActor>(beam);
  m_oVFX_MiniGame.kill();
  const CVector start = vecTagPos(kLaserTag);
  const CVector end = vecLaserEnd(start);
  beam->SetBeamMtrl(0, kMechaLaserCore);
  beam->SetBeamMtrlEndCap(0, kMechaLaserCap);
  beam->setupProjectile();
  CMatrix rotation;
  rotation.genMatrix(getOrientation());
  beam->setPos(&start, &rotation);
  beam->setLightTweaks(&sGVar_aoLight[kMechaRecordsLaser]);
  beam->setProjectileTweaks(&sGVar_aoProjectile[kMechaRecordsLaser]);
  beam->setProjectileBeamTweaks(&sGVar_aoBeam[kMechaRecordsLaser]);
  beam->setCreator(this);
  beam->setProcessPriority(getProcessPriority() + 1);
  beam->init(this, this, vecMechaUnit(end - start) * kMechaForever, kMechaForever, sGVar_oTweaks.fLaser_Damage, 1, false, false);
  if (m_eMiniGame != eMiniGame_None) {
    // The struggle shows its own effect where the beams meet, not the beam's.
    m_oVFX_MiniGame.setEffectName(beam->m_vfxStart.getName());
    beam->m_vfxStart.setEffectName(nullptr);
    beam->m_vfxEnd.setEffectName(nullptr);
  }
  beam->SetStartEndPoints(start, end);
  if (gGameBase) gGameBase->enableActor(beam, true);
  beam->setActorFlags(beam->getActorFlags() & ~CActorBase::kFlagListedForRendering);
  // Without persistent data the middle entry, 1, is used. The damage is written after init and
  // replaces what init was given; a difficulty outside 0 to 2 leaves that value alone.
  // vMiniGameSetup zeroes the damage afterwards, so it must do so once this method has returned.
  const int difficulty = gPersistentData ? gPersistentData->nGetDifficulty() : 1;
  if (difficulty >= 0 && difficulty < 3)
    beam->m_fDamage = sGVar_oTweaks.afBeamDamage[difficulty];
  else
    REDTEXT(kMechaGeneralChannel, "CVexlerMecha::vBeamCreate() Unknown Difficulty");
  return beam;
}

// The order matters: the beam is made or killed first, then the aim moves, then the beams get
// their new ends, and the pose is set last from the same line. The aim and pose are updated even
// while the laser is off, so the robot already faces its target when it fires.
void CVexlerMecha::vLaserProcess(float dt) {
  const bool bBurn = m_eLaserMode == eLaser_On ||
                     (m_eLaserMode == eLaser_Animation && m_oModelInstance.bAnimation_InRange("d", 0));
  if (bBurn)
    poBeamCreate();
  else
    vBeamKill(m_hBeam_Laser);
  const CVector start = vecTagPos(kLaserTag);
  CVector shieldPoint;
  const bool bStruggle = bMiniGameShieldPoint(shieldPoint);
  // A struggle pins the aim to the shield point each frame and skips the chase and its speed
  // limit. Otherwise the aim moves by at most speed times frame time: 4 units a second over 0.05
  // seconds is 0.2.
  if (bStruggle) {
    m_vecLaserAim = shieldPoint;
  } else if (const CActor* target = m_hActor_LaserChase.ptr()) {
    CVector goal = target->getWorldPosition();
    if (target == gHeroList[0]) goal.y += sGVar_oTweaks.fLaser_TargetOffsetY;
    m_vecLaserAim = vecGoTowards(m_vecLaserAim, goal, m_fLaserSpeed * dt, nullptr);
  }
  const CVector end = vecLaserEnd(start);
  if (CBeamBase* beam = poGetLaserBeam()) {
    beam->SetStartEndPoints(start, end);
    beam->m_fLife = beam->m_fTimeLeft = kMechaForever;
  }
  CBeamBase* struggleBeam = poMechaBeamOf(m_hBeam_MiniGame);
  CVector tag;
  // This beam runs the other way from the laser, from the shield back to the contested part. Both
  // ends are refreshed here because hero and robot can move.
  if (bStruggle && struggleBeam && bMiniGameTagPos(tag)) {
    struggleBeam->SetStartEndPoints(shieldPoint, tag);
    struggleBeam->m_fLife = struggleBeam->m_fTimeLeft = kMechaForever;
    // The effect is started once and from then on just moved, so it does not restart every frame.
    if (!m_oVFX_MiniGame.bIsActive()) {
      m_oVFX_MiniGame.start();
      gFx.setEffectDuration(m_oVFX_MiniGame.getHandle(), 0.0f);
    }
    CEulerAngles along = delta2Orient(tag - shieldPoint);
    // A quarter turn is added to the pitch after the effect has been pointed from the shield to
    // the part.
    along.pitch += 3.14159265f * 0.5f;
    m_oVFX_MiniGame.setPosOrient(shieldPoint, along);
  }

  // The pose: the aim's angles against the robot's, each across its span from -1 to 1.
  const SVexlerMechaTweaks& t = sGVar_oTweaks;
  const CEulerAngles aim = delta2Orient(end - start);
  const float pitchMin = t.fLaser_AnimPitchMin * kMechaDegrees, pitchSpan = t.fLaser_AnimPitchTotal * kMechaDegrees;
  const float headingMin = t.fLaser_AnimHeadingMin * kMechaDegrees, headingSpan = t.fLaser_AnimHeadingTotal * kMechaDegrees;
  // The difference is wrapped before it is clamped, so angles on either side of the half-turn seam
  // compare as close. With a minimum of -30 degrees and a span of 60, a pitch of 15 becomes -1 + 2
  // * 45 / 60 = 0.5.
  const float pitch = std::min(std::max(wrapPi(aim.pitch - getOrientation().pitch), pitchMin), pitchMin + pitchSpan);
  const float heading =
      std::min(std::max(wrapPi(aim.heading - getOrientation().heading), headingMin), headingMin + headingSpan);
  m_oModelInstance.vAnimation_SetValueByName("pitch", -1.0f + 2.0f * (pitch - pitchMin) / pitchSpan);
  m_oModelInstance.vAnimation_SetValueByName("heading", -1.0f + 2.0f * (heading - headingMin) / headingSpan);
}

// ---- Spotlights ----------------------------------------------------------------------------------

CBeamBase* CVexlerMecha::poSpotlightBeamCreate(const char* szCore, int nRecords, const CVector& vecStart,
                                               const CVector& vecEnd) {
  // Builds both the searching beams and the hit beam; nRecords picks the matching entry in the
  // light, projectile and beam records. It carries zero damage, and the caller must store the
  // returned beam in a handle, since no member is set here.
  CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile("CBeamVexlerSpotlight"));
  if (!beam) return nullptr;
  beam->SetBeamMtrl(0, szCore);
  beam->setupProjectile();
  CMatrix rotation;
  rotation.genMatrix(getOrientation());
  beam->setPos(&vecStart, &rotation);
  beam->setLightTweaks(&sGVar_aoLight[nRecords]);
  beam->setProjectileTweaks(&sGVar_aoProjectile[nRecords]);
  beam->setProjectileBeamTweaks(&sGVar_aoBeam[nRecords]);
  beam->setCreator(this);
  beam->setProcessPriority(getProcessPriority() + 1);
  beam->init(this, this, vecMechaUnit(vecEnd - vecStart) * kMechaForever, kMechaForever, 0.0f, 0, false, false);
  beam->SetStartEndPoints(vecStart, vecEnd);
  if (gGameBase) gGameBase->enableActor(beam, true);
  beam->setActorFlags(beam->getActorFlags() & ~CActorBase::kFlagListedForRendering);
  return beam;
}

void CVexlerMecha::vSpotlightAdd(CActor* poLinePathActor, float fSpeed, int nKey, bool bPingPong) {
  if (m_nSpotlightCount >= c_nSpotlightsMax) {
    REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightAdd: c_nSpotlightsMax exceeded\n");
    return;
  }
  CLinePath* path = dynamic_cast<CLinePath*>(poLinePathActor);
  if (!path) {
    REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightAdd: poLinePath NULL\n");
    return;
  }
  const int keys = path->getKeyCount();
  // A path without keys has no place to put the light.
  if (keys <= 0) {
    REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightAdd: %s has no keys\n", path->getName());
    return;
  }
  if (nKey < 0 || nKey > keys - 1) {
    REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightAdd: nKey %d OOB (0-%d)\n", nKey, keys);
    // A key out of range is reported and then pulled to the nearest end, so the light is still
    // added.
    nKey = std::min(std::max(nKey, 0), keys - 1);
  }
  SSpotlight light;
  light.bPingPong = bPingPong;
  // With a single key the light gets no path, and vSpotlightMove then leaves it standing on that
  // key.
  if (keys > 1) {
    light.hLinePath = CEntityHandle<CLinePath>(path);
    light.fSpeed = fSpeed;
  }
  light.vecPos = path->getWKeyPos(nKey);
  // The first target is the neighbouring key in the direction of travel, wrapping at the ends:
  // with 4 keys, going forward from 3 leads to 0 and going back from 0 leads to 3.
  light.nKeyTarget = light.fSpeed >= 0.0f ? (nKey + 1) % keys : (nKey > 0 ? nKey - 1 : keys - 1);
  const CVector start = vecTagPos(kLaserTag);
  CBeamBase* beam = poSpotlightBeamCreate(kMechaSpotlightCore, kMechaRecordsSpotlight, start, light.vecPos);
  if (!beam) {
    REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightAdd: beam creation failed\n");
    return;
  }
  light.hBeam = CEntityHandle<CActor>(beam);
  vVFXPlay(light.nEffect, kSpotlightVFX, light.vecPos, CEulerAngles(0.0f, 0.0f, 0.0f));
  // The slot is taken last, so a light whose beam could not be made does not use up one of the
  // places.
  m_aoSpotlight[m_nSpotlightCount++] = light;
}

void CVexlerMecha::vSpotlightRemove(SSpotlight& light) {
  vBeamKill(light.hBeam);
  vVFXKill(light.nEffect);
  // The slot goes back to its defaults, so no stale beam handle or effect is left in it.
  light = SSpotlight();
}

// Clears the searching lights but not the hit beam or its timer, so vSpotlightHit can call this
// and still show its own beam.
void CVexlerMecha::vSpotlightDisable() {
  for (SSpotlight& light : m_aoSpotlight) vSpotlightRemove(light);
  m_nSpotlightCount = 0;
}

void CVexlerMecha::vSpotlightMove(SSpotlight& light, float dt) {
  const CLinePath* path = light.hLinePath.ptr();
  if (!path) return;
  const int keys = path->getKeyCount();
  if (keys <= 0) return;
  const float step = std::fabs(light.fSpeed) * dt;
  float budget = light.fSpeed * dt * light.fSpeed * dt;
  // Keys that lie on one another cost nothing to pass: one lap at most per frame keeps
  // such a path from holding the frame forever.
  for (int arrivals = 0; arrivals <= keys; ++arrivals) {
    // The path's key count is read again each frame, so the target is clamped in case the path now
    // has fewer keys than when it was chosen.
    light.nKeyTarget = std::min(std::max(light.nKeyTarget, 0), keys - 1);
    const CVector target = path->getWKeyPos(light.nKeyTarget);
    bool bArrived = false;
    const CVector moved = vecGoTowards(light.vecPos, target, step, &bArrived);
    if (!bArrived) {
      light.vecPos = moved;
      return;
    }
    const int key = light.nKeyTarget;
    if (light.fSpeed >= 0.0f) {
      // A ping-pong light turns round at the last key by flipping the sign of its speed: with 4
      // keys it goes 2, 3, 2. Without ping-pong it wraps from 3 to 0. The lower bound of 0 covers
      // a path with one key.
      if (light.bPingPong && key >= keys - 1) {
        light.nKeyTarget = std::max(keys - 2, 0);
        light.fSpeed = -light.fSpeed;
      } else {
        light.nKeyTarget = (key + 1) % keys;
      }
    } else if (key <= 0) {
      if (light.bPingPong) {
        light.nKeyTarget = std::min(1, keys - 1);
        light.fSpeed = -light.fSpeed;
      } else {
        light.nKeyTarget = keys - 1;
      }
    } else {
      light.nKeyTarget = key - 1;
    }
    // The arrival point is where the step ended (a still light arrives where it stands).
    budget -= (moved - light.vecPos).lengthSq();
    light.vecPos = moved;
    if (budget <= 0.0f) return;
  }
}

void CVexlerMecha::vSpotlightHit(const SSpotlight& light, const CVector& vecStart) {
  CAreaOfEffect::poCreate("CAreaOfEffect_VexlerSpotlight", this, light.vecPos, CEulerAngles(0.0f, 0.0f, 0.0f));
  // The light's data is kept for the hit beam, but its beam and effect are taken out of the copy
  // because vSpotlightDisable is about to end them.
  m_oSpotlightHit = light;
  m_oSpotlightHit.hBeam = CEntityHandle<CActor>();
  m_oSpotlightHit.nEffect = 0;
  vSpotlightDisable();
  vBeamKill(m_hBeam_SpotlightHit);
  CBeamBase* beam = poSpotlightBeamCreate(kMechaSpotlightHitCore, kMechaRecordsSpotlightHit, vecStart, m_oSpotlightHit.vecPos);
  if (beam) {
    m_hBeam_SpotlightHit = CEntityHandle<CActor>(beam);
    // The timer covers the full-width time and the shrinking time together. While it is above zero
    // vSpotlightProcess keeps the hit beam; a failed beam sets it to 0 and skips that phase.
    m_fSpotlightHitTimer = sGVar_oTweaks.fSpotlight_PreShrinkTime + sGVar_oTweaks.fSpotlight_ShrinkTime;
  } else {
    REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightProcess: beam creation failed\n");
    m_fSpotlightHitTimer = 0.0f;
  }
  // The event comes last because the script behind it may remove the robot; no member is touched
  // after it.
  vCallEvent(m_oEventCommand_SpotlightHit);
}

void CVexlerMecha::vSpotlightProcess(float dt) {
  if (m_nSpotlightCount <= 0 && m_fSpotlightHitTimer <= 0.0f) return;
  const CVector start = vecTagPos(kLaserTag);
  const CActor* hero = gHeroList[0];
  for (int i = 0; i < m_nSpotlightCount; ++i) {
    SSpotlight& light = m_aoSpotlight[i];
    vSpotlightMove(light, dt);
    if (CBeamBase* beam = poMechaBeamOf(light.hBeam))
      beam->SetStartEndPoints(start, light.vecPos);
    else
      REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightProcess: lost track of beam\n");
    if (light.nEffect && gFx.isEffectActive(light.nEffect))
      gFx.setEffectPosition(light.nEffect, light.vecPos);
    else
      REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightProcess: lost track of targeting vfx\n");
    // Detection is tested after the move, on ground distance alone, so a jump does not take the
    // hero out of the light.
    if (hero && fMechaGroundDistance(hero->getWorldPosition(), light.vecPos) < sGVar_oTweaks.fSpotlight_DetectRadius) {
      // The light is copied before every light is removed.
      const SSpotlight found = light;
      // The handle shows whether the robot outlived the hit's event. If it did not, the frame must
      // end at once, before another member is read.
      CEntityHandle<CActor> hSelf(this);
      vSpotlightHit(found, start);
      if (!hSelf.ptr()) return;
      // The hit has emptied the array, so there are no lights left to walk.
      break;
    }
  }
  if (m_fSpotlightHitTimer <= 0.0f) return;
  m_fSpotlightHitTimer -= dt;
  if (m_fSpotlightHitTimer > 0.0f) {
    CBeamBase* beam = poGetSpotlightHitBeam();
    if (!beam) {
      REDTEXT(kMechaAttackChannel, "CVexlerMecha::vSpotlightProcess: lost track of beam\n");
      m_fSpotlightHitTimer = 0.0f;
    } else {
      // The beam keeps its full width until the time left drops below the shrink time, then
      // narrows evenly. With 1 second before shrinking and 0.5 of shrinking the timer starts at
      // 1.5, and 0.25 left gives half the width. The result goes into the global beam record whose
      // address the hit beam was given.
      const float shrink = sGVar_oTweaks.fSpotlight_ShrinkTime;
      float factor = 0.0f;
      if (shrink > 0.0f)
        factor = m_fSpotlightHitTimer >= shrink ? 1.0f : std::min(std::max(m_fSpotlightHitTimer / shrink, 0.0f), 1.0f);
      sGVar_aoBeam[kMechaRecordsSpotlightHit].afQuadWidthEnd[0] = factor * sGVar_oTweaks.fSpotlight_HitBeamWidth;
    }
  }
  // Reached with the timer run out just in the frame where it ends or where the beam was lost;
  // later frames leave earlier, so the kill is not repeated.
  if (m_fSpotlightHitTimer <= 0.0f) vBeamKill(m_hBeam_SpotlightHit);
}
