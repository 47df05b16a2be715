/*
 * Starts a named effect through gFx and keeps the returned handle, which later moves, kills and
 * releases pass back. The attachment fields are read here only in start(), so set them first; a
 * later change counts from the next start. The handle is not cleared when an effect ends, so a
 * nonzero handle does not prove that it still runs: isEffectActive decides that.
 */
#include "game/actors/VFXWrapper.h"

#include "effects/Lumivex.h"
#include "render/ParticleFx.h"

CVFXWrapper::~CVFXWrapper() {
  // The facade is a plain global; its manager may be down already at shut-down.
  if (!gLumivex.isInitialized() || !m_hEffect || !gFx.isEffectActive(m_hEffect)) return;
  gFx.detachEffect(m_hEffect);
  gFx.releaseEffect(m_hEffect);
}

bool CVFXWrapper::cache(String& error, CStrList& warnings) {
  if (!m_szEffectName) return true;
  return gFx.cacheEffect(m_szEffectName, error, warnings);
}

void CVFXWrapper::start() {
  if (!m_szEffectName) return;
  // Must come before the new handle overwrites the old one, or the old instance could no longer be
  // reached.
  if (m_hEffect && gFx.isEffectActive(m_hEffect)) gFx.releaseEffect(m_hEffect);
  m_hEffect = gFx.startEffect(m_szEffectName, 0, true);
  if (!m_hEffect || (!m_pvecAttachPos && !m_poAttachOrient)) return;
  if (!m_poModel) {
    gFx.attachEffectPositionAndOrientation(m_hEffect, m_pvecAttachPos, m_poAttachOrient);
  } else if (!m_pvecAttachPos || !m_poAttachOrient) {
    // A model is placed by both; with one missing the effect stays where it started
    // rather than following a null placement every frame.
    return;
  } else if (m_nBone >= 0) {
    // Bone wins over tag, and tag over emitter. Bone 0 is a real bone; -1 means none.
    gFx.attachEffectToDeformableModelBone(m_hEffect, m_poModel, m_pvecAttachPos, m_poAttachOrient, m_nBone);
  } else if (m_szTag) {
    gFx.attachEffectToDeformableModelTag(m_hEffect, m_poModel, m_pvecAttachPos, m_poAttachOrient, m_szTag);
  } else if (m_bSkeletalEmitter) {
    gFx.attachEffectPositionAndOrientation(m_hEffect, m_pvecAttachPos, m_poAttachOrient);
    gLumivex.attachEffectSkeletalEmitterToDeformableModel(m_hEffect, m_poModel, m_pvecAttachPos, m_poAttachOrient);
  }
}

void CVFXWrapper::setPos(const CVector& pos) { gFx.setEffectPosition(m_hEffect, pos); }

void CVFXWrapper::setPosOrient(const CVector& pos, const CEulerAngles& angles) {
  gFx.setEffectPositionAndOrientation(m_hEffect, pos, angles);
}

void CVFXWrapper::setPosOrient(const CXForm& xform) { gFx.setEffectPositionAndOrientation(m_hEffect, xform); }

void CVFXWrapper::kill() {
  if (m_hEffect) gFx.killEffect(m_hEffect);
}

void CVFXWrapper::release() {
  if (m_hEffect) gFx.releaseEffect(m_hEffect);
}

void CVFXWrapper::setEffectName(const char* name) {
  if (name == m_szEffectName) return;
  if (bIsActive()) {
    // Killed here because start() would only release it.
    gFx.killEffect(m_hEffect);
    m_szEffectName = name;
    start();
    return;
  }
  m_szEffectName = name;
}

void CVFXWrapper::setAttachToPosOrient(const CVector* pos, const CMatrix* orient) {
  // start() tests the model first, so a leftover model would win over the plain placement.
  m_poModel = nullptr;
  m_pvecAttachPos = pos;
  m_poAttachOrient = orient;
  m_nBone = -1;
  m_szTag = nullptr;
  m_bSkeletalEmitter = false;
}

bool CVFXWrapper::bIsActive() const { return m_szEffectName && gFx.isEffectActive(m_hEffect); }
