/*
 * Ties a looping effect to an actor's enabled state and moves both up and down. onEnabled starts
 * or stops the effect through vEnable and vDisable, with m_nEffect as the shared handle. process
 * does its work only while that effect is active, moving the actor first and then placing the
 * effect on it.
 */
#include "game/props/MissionIndicator.h"

#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "entity/EntityClassType.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <initializer_list>

int CMissionIndicator::fileVersion = 1;
const char* const CMissionIndicator::kWayPointEffect = "Characters\\Harvik\\Mission\\Mission_WayPoint.lxa";

CEntityClassType& CMissionIndicator::registryEntry() {
  static CEntityClassType type("CMissionIndicator", &CMissionIndicator::CreateFunc, &fileVersion, 1,
                               &CActor::registryEntry(), sizeof(CMissionIndicator), nullptr);
  return type;
}

void CMissionIndicator::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CMissionIndicator", "CActor", -1);
}

CMissionIndicator::~CMissionIndicator() { vVFXKill(m_nEffect); }

bool CMissionIndicator::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Assigned, not added, so the flags the base set-up left are replaced.
  m_actorFlags = kFlagListedForRendering | kFlagMayProcess | kFlagAlwaysProcess;
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  vVFXKill(m_nEffect);
  return gFx.cacheEffect(kWayPointEffect, error, warnings);
}

bool CMissionIndicator::bEffectActive() const { return m_nEffect != 0 && gFx.isEffectActive(m_nEffect); }

void CMissionIndicator::vEnable() {
  const CVector& p = getWorldPosition();
  // The negated test also turns away a NaN coordinate, since every comparison with NaN is false.
  for (float axis : {p.x, p.y, p.z})
    if (!(std::fabs(axis) <= kPlacementLimit)) return;
  if (m_nEffect != 0) return;
  m_nEffect = gFx.startEffect(kWayPointEffect, 0, true);
  if (m_nEffect != 0) gFx.setEffectPositionAndOrientation(m_nEffect, p, m_orientationMatrix);
}

void CMissionIndicator::vDisable() {
  if (bEffectActive()) vVFXKill(m_nEffect);
}

void CMissionIndicator::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (bEnabled) vEnable();
  else vDisable();
}

void CMissionIndicator::process(float dt) {
  CActor::process(dt);
  // Without an active effect the bob stands still. vDisable leaves its fields alone, so a
  // restarted effect goes on from the same height and phase.
  if (!bEffectActive()) return;
  // Its way-point effect marks the goal this frame.
  vNoteAct(eActShowed);
  CVector p = getWorldPosition();
  m_fBobProgress += dt;
  // Capped so that a long frame cannot carry the marker past kBobHeight.
  if (m_fBobProgress > 1.0f) m_fBobProgress = 1.0f;
  // The base is the placed height going up, the top height coming down.
  const float base = m_bBobUp ? p.y - m_fBobOffset : p.y + m_fBobOffset;
  // Example: placed at height 10, a 0.25 s frame gives offset 0.5 and height 10.5. The next frame
  // takes 0.5 off again to find base 10, then adds 1.0 for 11. The base comes from the current
  // position each time, so the bob follows an actor that is moved.
  const float offset = kBobHeight * m_fBobProgress;
  p.y = m_bBobUp ? base + offset : base - offset;
  setPos(&p, nullptr);
  m_fBobOffset = offset;
  // At the end of a stroke the offset must go back to 0 along with the flip: at height 12 the way
  // down then starts from base 12.
  if (m_fBobProgress >= 1.0f) {
    m_fBobProgress = 0.0f;
    m_fBobOffset = 0.0f;
    m_bBobUp = !m_bBobUp;
  }
  gFx.setEffectPositionAndOrientation(m_nEffect, getWorldPosition(), getOrientation());
}

CDisplayListNode* CMissionIndicator::addToDisplayList(CDisplayList& displayList) {
  if (!isEnabled()) return nullptr;
  instance(displayList);
  setLastVisibleFrame(gFrameNumber);
  displayList.instanceRestore();
  return nullptr;
}
