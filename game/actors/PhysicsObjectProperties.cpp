/*
 * Fills a physics object's property record with defaults or from a binary stream, and caches the
 * effects it names. Each step runs the base class's part first and stops at the first failure.
 */
#include "game/actors/PhysicsObjectProperties.h"

#include "io/FixBytes.h"
#include "render/ParticleFx.h"

#include <initializer_list>

namespace {

bool readPropertiesName(CInStream& stream, FastString& out) {
  // The name goes through a fixed buffer, and the target changes only when the read succeeds.
  char name[kPhysicsNameSize];
  if (!readPhysicsName(stream, name, true)) return false;
  out = name;
  return true;
}

}  // namespace

CPhysicsObjectProperties::CPhysicsObjectProperties() { setDefaults(); }

CPhysicsObjectProperties::~CPhysicsObjectProperties() {}

// The members have no initial values of their own, so a newly added one must be set here or it
// starts undefined.
void CPhysicsObjectProperties::setDefaults() {
  CPhysicsObjectPropertiesBase::setDefaults();
  m_fDamageThreshold = m_fValue2 = m_fValue4 = 0.0f;
  m_fValue6 = -1.0f;
  m_nFlags = 0x1;
  m_fExplosionInnerRadius = m_fExplosionOuterRadius = 0.0f;
  for (float& value : m_afExplosionValues) value = 0.0f;
  for (float& value : m_afValues) value = 0.0f;
  for (FastString* name : {&m_szEffectName1, &m_szName5, &m_szEffectName2, &m_szBurnEffectName,
                           &m_szExplosionEffectName})
    *name = "";
  m_fExplosiveValue = 0.0f;
  m_fCameraShakeStrength = m_fCameraShakeDuration = m_fCameraShakeRampUp = m_fCameraShakeRampDown = 0.0f;
  m_fCameraShakeSpeed = 0.0f;
}

bool CPhysicsObjectProperties::loadBinary(CInStream& s) {
  if (!CPhysicsObjectPropertiesBase::loadBinary(s)) return false;
  // The order of these reads is the file's layout; moving one would shift every value after it. A
  // failure part way leaves the earlier members already overwritten, so a record that failed to
  // load should not be used.
  if (!readBinary(s, &m_fDamageThreshold) || !readBinary(s, &m_fValue2) || !readBinary(s, &m_nFlags) ||
      !readPropertiesName(s, m_szEffectName1) || !readBinary(s, &m_fValue4) || !readPropertiesName(s, m_szName5) ||
      !readBinary(s, &m_fValue6) || !readBinary(s, &m_fExplosionInnerRadius) ||
      !readBinary(s, &m_fExplosionOuterRadius))
    return false;
  for (float& value : m_afExplosionValues)
    if (!readBinary(s, &value)) return false;
  for (float& value : m_afValues)
    if (!readBinary(s, &value)) return false;
  return readPropertiesName(s, m_szEffectName2) && readPropertiesName(s, m_szBurnEffectName) &&
         readPropertiesName(s, m_szExplosionEffectName) && readBinary(s, &m_fExplosiveValue) &&
         readBinary(s, &m_fCameraShakeStrength) && readBinary(s, &m_fCameraShakeDuration) &&
         readBinary(s, &m_fCameraShakeRampUp) && readBinary(s, &m_fCameraShakeRampDown) &&
         readBinary(s, &m_fCameraShakeSpeed);
}

bool CPhysicsObjectProperties::cache(String& error, CStrList& warnings) {
  if (!CPhysicsObjectPropertiesBase::cache(error, warnings)) return false;
  // An empty name means no effect and is skipped, so a record with default names caches nothing
  // here and succeeds. m_szName5 is left out, as it is not cached as an effect.
  for (const FastString* name : {&m_szEffectName1, &m_szEffectName2, &m_szBurnEffectName, &m_szExplosionEffectName})
    if (!name->isEmpty() && !gFx.cacheEffect(*name, error, warnings)) return false;
  return true;
}
