/*
 * Gives new particles their starting attributes and later removes those that have outlived their
 * lifetime. Each constructor points the module's variables at shared constants and declares in two
 * masks which attributes and hooks it needs; loadBinary then reads the base record first and the
 * variables in stream order. Velocity, size, rotation rate and lifetime are written in the new
 * hook. Orientation and colour wait for the post-new hook because they build on a velocity or
 * colour already in the particle. The orientation module also keeps two matrices per effect
 * instance, shared by the particles born in one frame.
 */
#include "effects/ParticleInitialModules.h"

#include "core/math/Quat.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexVariables.h"

#include <cmath>

void matrixConcatonate(CMatrix* out, const CMatrix& a, const CMatrix& b) {
  // The product is built apart from the inputs and copied out last. processPostNew relies on this
  // when it passes the same matrix as out and a; writing straight into out would spoil rows still
  // to be read.
  CMatrix product;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      product.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
  *out = product;
}

// The first column is kept horizontal and the second completes a right-handed set, so n = (0, 0,
// 1) gives the identity.
CMatrix lxaBasisAlong(const CVector& n) {
  CMatrix b;
  const float h = std::sqrt(n.x * n.x + n.z * n.z);
  // For n close to straight up or down the horizontal length h is nearly zero and 1 / h would blow
  // up. The fixed first column is then the x axis, and the sign of n.y in the second column keeps
  // the basis right-handed both ways up.
  if (h < 0.0001f) {
    const float rows[3][3] = {{1, 0, n.x}, {0, 0, n.y}, {0, -n.y, n.z}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) b.m[r][c] = rows[r][c];
    return b;
  }
  const float k = 1.0f / h;
  const float rows[3][3] = {
      {n.z * k, -n.x * n.y * k, n.x}, {0, h, n.y}, {-n.x * k, -n.y * n.z * k, n.z}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b.m[r][c] = rows[r][c];
  return b;
}

namespace {
// A frame transform's rotation as a matrix of its rows.
CMatrix initialRowsOf(const CXForm& x) {
  CMatrix out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = x.m[r][c];
  return out;
}
}  // namespace

// Velocity -------------------------------------------------------------------------------

CInitialVelocityModule::CInitialVelocityModule() : m_velocity(&kLumivexConstantZeroVector) {
  m_attribMask = 1u << kParticleVelocity;
  m_hookMask = kParticleHookNew;
}

bool CInitialVelocityModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_velocity, kLumivexCategoryVector);
}

void CInitialVelocityModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  const CParticleSystem* owner = system();
  // Without an owning particle system there is no frame to turn the velocity into, so the particle
  // is left as it is.
  if (!owner) return;
  const CVector v = m_velocity->get(instance->m_age, instance);
  // The vector is turned from the module's frame to world space and from there into the particle
  // system's frame. Only rotations are applied: a velocity is a direction, so the offsets of the
  // frames must not enter.
  const CVector turned = lxaModuleFrameInstance(instance, owner)
                             ->m_worldToLocal.rotate(lxaModuleFrameInstance(instance, this)->m_localToWorld.rotate(v));
  // Added rather than assigned, so several sources sum: (1, 0, 0) from one and (0, 2, 0) from
  // another start the particle at (1, 2, 0).
  setVector(particle, kParticleVelocity, getVector(particle, kParticleVelocity) + turned);
}

// Size -----------------------------------------------------------------------------------

CInitialSizeModule::CInitialSizeModule()
    : m_aspect(&kLumivexConstantOneFloat),
      m_sizeX(&kLumivexConstantOneFloat),
      m_sizeY(&kLumivexConstantOneFloat),
      m_sizeZ(&kLumivexConstantZeroFloat) {
  m_attribMask = 1u << kParticleInitialSize;
  m_hookMask = kParticleHookNew;
}

// All four variables are in the record whatever the flag says, so each has to be read even when
// the aspect makes Y and Z idle; skipping one would shift the rest of the stream.
bool CInitialSizeModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && in.flag(m_useAspect) &&
         readParticleVariable(in, m_aspect, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_sizeX, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_sizeY, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_sizeZ, kLumivexCategoryFloat);
}

void CInitialSizeModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  const float t = instance->m_age;
  // X is fetched once and reused, so with an aspect Y keeps its ratio to the very X that is
  // stored, even if the variable would answer differently a second time.
  const float x = m_sizeX->get(t, instance);
  float y, z;
  // With an aspect, X = 2 and aspect = 0.5 give (2, 1, 0).
  if (m_useAspect) {
    y = x * m_aspect->get(t, instance);
    z = 0.0f;
  } else {
    y = m_sizeY->get(t, instance);
    z = m_sizeZ->get(t, instance);
  }
  setVector(particle, kParticleInitialSize, CVector(x, y, z));
}

// Orientation ----------------------------------------------------------------------------

CInitialOrientationModule::CInitialOrientationModule() : m_orientation(&kLumivexConstantZeroOrient) {
  m_attribMask = 1u << kParticleVelocity | 1u << kParticleAge | 1u << kParticleOrientation;
  // The before-move hook is wanted only for processParticles, which ages the shared matrices; the
  // orientation itself is set in the post-new hook.
  m_hookMask = kParticleHookBeforeMove | kParticleHookPostNew;
}

bool CInitialOrientationModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_orientation, kLumivexCategoryOrient) &&
         in.s32(m_mode);
}

void CInitialOrientationModule::cache() {
  // Cleared first so that a repeated call searches again. The first child of one of the four
  // renderer types wins, and only mode 1 uses it; with none found, that mode leaves the
  // orientation alone.
  m_renderer = nullptr;
  const CParticleSystem* owner = system();
  if (!owner) return;
  for (int i = 0; i < owner->m_childCount && !m_renderer; ++i) {
    const int type = owner->m_children[i]->getType();
    if (type == kLumivexModuleQuadRenderer || type == kLumivexModuleStripRenderer ||
        type == kLumivexModuleModelRenderer || type == kLumivexModuleDeformableModelRenderer)
      m_renderer = owner->m_children[i];
  }
}

bool CInitialOrientationModule::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SOrientationInstance));
  if (!block) return false;
  SOrientationInstance* memory = static_cast<SOrientationInstance*>(block);
  // No constructor runs on the block, so every field is set by hand. State 0 says that neither
  // matrix can be used yet.
  memory->m_header = 0;
  memory->m_prevMatrix.identity();
  memory->m_curMatrix.identity();
  memory->m_matrixState = 0;
  instance->m_moduleMemory[m_index] = memory;
  return true;
}

void CInitialOrientationModule::processParticles(CEffectInstance* instance, SParticleSystemInstance*, float*, float*,
                                                 char*) {
  SOrientationInstance* memory = static_cast<SOrientationInstance*>(getInstanceMemory(instance));
  // Ages the matrices by one frame: 2 becomes 1, so the current matrix can still serve as the
  // previous one; 1 becomes 0, because after a frame without births it is too old to blend from.
  if (memory) memory->m_matrixState = memory->m_matrixState == 2 ? 1 : 0;
}

void CInitialOrientationModule::processPostNew(CEffectInstance* instance, SParticleSystemInstance*, float dt,
                                               char* particle) {
  const float t = instance->m_age;
  if (m_mode == 0) {
    setEulerAngles(particle, kParticleOrientation, m_orientation->getAsEulerAngles(t, instance));
  } else if (m_mode == 1) {
    SOrientationInstance* memory = static_cast<SOrientationInstance*>(getInstanceMemory(instance));
    if (!m_renderer || !memory) return;
    // The first particle born in a frame computes the matrices and the others reuse them. Last
    // frame's matrix must be saved before the new one overwrites it; from state 0 there is no
    // history, so both are made equal and the blend has no effect.
    if (memory->m_matrixState != 2) {
      if (memory->m_matrixState == 1) memory->m_prevMatrix = memory->m_curMatrix;
      const CMatrix effect = initialRowsOf(lxaModuleFrameInstance(instance, m_effect)->m_localToWorld);
      const CMatrix renderer = initialRowsOf(lxaModuleFrameInstance(instance, m_renderer)->m_worldToLocal);
      matrixConcatonate(&memory->m_curMatrix, effect, renderer);
      if (memory->m_matrixState == 0) memory->m_prevMatrix = memory->m_curMatrix;
      memory->m_matrixState = 2;
    }
    // Places the birth within the frame: age 0 gives 1, the current matrix, and age -dt gives 0,
    // the previous one. With dt = 0.04 and age = -0.01 the result is 0.75, three quarters of the
    // way. Results outside 0 to 1 use the nearer end.
    const float f = dt > 0.0f ? 1.0f + getFloat(particle, kParticleAge) / dt : 1.0f;
    CMatrix frame = memory->m_curMatrix;
    if (f <= 0.0f) {
      frame = memory->m_prevMatrix;
    } else if (f < 1.0f) {
      CQuat a, b;
      // Blending as quaternions keeps the result a pure rotation, which a blend of matrix elements
      // would not.
      memory->m_prevMatrix.toQuatL2P(a);
      memory->m_curMatrix.toQuatL2P(b);
      frame.fromQuatL2P(slerp(a, b, f));
    }
    matrixConcatonate(&frame, frame, m_orientation->getAsMatrix(t, instance));
    setEulerAngles(particle, kParticleOrientation, frame.extractPBH());
  } else if (m_mode == 2) {
    const CVector v = getVector(particle, kParticleVelocity);
    const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // A particle at rest has no direction to align with, and normalising would divide by zero, so
    // the variable is used unaligned as in mode 0.
    if (length2 == 0.0f) {
      setEulerAngles(particle, kParticleOrientation, m_orientation->getAsEulerAngles(t, instance));
      return;
    }
    CMatrix out = lxaBasisAlong(v * (1.0f / std::sqrt(length2)));
    matrixConcatonate(&out, out, m_orientation->getAsMatrix(t, instance));
    setEulerAngles(particle, kParticleOrientation, out.extractPBH());
  }
}

// Rotation rate --------------------------------------------------------------------------

CInitialRotationRateModule::CInitialRotationRateModule() : m_rotationRate(&kLumivexConstantZeroOrient) {
  m_attribMask = 1u << kParticleOrientation | 1u << kParticleRotationRate;
  m_hookMask = kParticleHookNew;
}

bool CInitialRotationRateModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_rotationRate, kLumivexCategoryOrient);
}

void CInitialRotationRateModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float,
                                            char* particle) {
  // The three angular rates are stored as given; unlike the initial velocity, they are not turned
  // from one frame to another.
  setEulerAngles(particle, kParticleRotationRate, m_rotationRate->getAsEulerAngles(instance->m_age, instance));
}

// Colour ---------------------------------------------------------------------------------

uint32_t lxaModulateColor(uint32_t c, uint32_t m) {
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int product = static_cast<int>(((c >> shift) & 0xFF) * ((m >> shift) & 0xFF));
    // The constant rounds to slightly more than 1/255, so 255 x 255 truncates to 255 and white
    // leaves the other colour unchanged; 128 x 128 gives 64.
    int channel = static_cast<int>(static_cast<float>(product) * 0.003921569f);
    channel = channel < 0 ? 0 : (channel > 255 ? 255 : channel);
    out |= static_cast<uint32_t>(channel) << shift;
  }
  return out;
}

CInitialColorModule::CInitialColorModule() : m_color(&kLumivexConstantWhiteColor) {
  m_attribMask = 1u << kParticleColor;
  m_hookMask = kParticleHookPostNew;
}

bool CInitialColorModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_color, kLumivexCategoryColor);
}

void CInitialColorModule::processPostNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  const uint32_t m = m_color->get(instance->m_age, instance);
  // Tints the colour already in the particle instead of replacing it, so the default white changes
  // nothing.
  setColor(particle, kParticleColor, lxaModulateColor(getColor(particle, kParticleColor), m));
}

// Lifetime -------------------------------------------------------------------------------

CLifetimeModule::CLifetimeModule() : m_lifetime(&kLumivexConstantOneFloat) {
  m_attribMask = 1u << kParticleAge | 1u << kParticleLifetime;
  m_hookMask = kParticleHookDeath | kParticleHookNew;
}

bool CLifetimeModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_lifetime, kLumivexCategoryFloat);
}

void CLifetimeModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  setFloat(particle, kParticleLifetime, m_lifetime->get(instance->m_age, instance));
}

void CLifetimeModule::processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char*) {
  CParticleSystem* owner = system();
  if (!owner) return;
  // Equality counts as dead: a particle with lifetime 2 goes as soon as its age is 2. The test
  // reads only the two stored attributes, so a later change of the variable does not affect
  // particles already born.
  owner->removeParticlesWhere(instance, pool, [this](const char* particle) {
    return getFloat(particle, kParticleAge) >= getFloat(particle, kParticleLifetime);
  });
}
