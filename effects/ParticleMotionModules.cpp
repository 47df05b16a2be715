/*
 * Updates the particles of a pool, one module at a time, walking pool->m_count records that lie
 * end to end from the first one. Acceleration, drag and attraction change the velocity in place,
 * and their rotational counterparts the rotation rate, each scaled by that particle's own entry in
 * steps. Size, colour and texture frame are instead worked out afresh from the particle's initial
 * values and its age, so nothing builds up from call to call. Some modules ask inRegion first and
 * pass over particles outside a linked region.
 */
#include "effects/ParticleMotionModules.h"

#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexShapes.h"
#include "effects/LumivexVariables.h"

#include <cmath>

namespace {
// Records are m_particleSize bytes apart, a size known only at run time, hence the byte
// arithmetic: with 48-byte particles, index 3 starts at byte 144. The module must belong to a
// particle system.
char* motionParticle(const CParticleSystemModule* module, char* first, int i) {
  return first + i * module->system()->m_particleSize;
}

// A channel of 0..1 as a byte; values outside are clamped rather than spilling into the
// neighbouring channel.
uint32_t motionByte(float scaled) {
  // Written as a negated comparison so that NaN also gives 0. The upper bound is tested before the
  // cast because converting an out-of-range float to an integer is undefined. Fractions are
  // dropped: 0.5 becomes 127.5 and then 127.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
uint32_t motionChannel(float value) { return motionByte(255.0f * value); }
}  // namespace

bool CRegionalParticleModule::inRegion(CEffectInstance* instance, const char* particle) const {
  // No link, or a link to some other kind of module, means no restriction. The type test is also
  // what makes the cast below valid.
  if (!m_linkedModule || m_linkedModule->getType() != kLumivexModuleRegion) return true;
  return static_cast<CLumivexRegion*>(m_linkedModule)->containsPoint(instance, getWorldPosition(instance, particle));
}

// Acceleration ---------------------------------------------------------------------------

CAccelerationModule::CAccelerationModule() : m_acceleration(&kLumivexConstantZeroVector) {
  m_attribMask = 1u << kParticleVelocity;
  m_hookMask = kParticleHookBeforeMove;
}

bool CAccelerationModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_acceleration, kLumivexCategoryVector);
}

void CAccelerationModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps,
                                           float*, char* first) {
  // Evaluated once for the whole pool, then turned from the module's frame through world space
  // into the particle system's frame, in which the velocities are held. As a direction it is
  // rotated but never translated.
  const CVector a = lxaModuleFrameInstance(instance, system())
                        ->m_worldToLocal.rotate(lxaModuleFrameInstance(instance, this)->m_localToWorld.rotate(
                            m_acceleration->get(instance->m_age, instance)));
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    // An acceleration of -10 along y over a step of 0.02 changes the velocity by -0.2. Entry i of
    // steps belongs to particle i, so the pool must not be reordered during the loop.
    if (inRegion(instance, p)) setVector(p, kParticleVelocity, getVector(p, kParticleVelocity) + a * steps[i]);
  }
}

// Drag -----------------------------------------------------------------------------------

float lxaDragFactor(float k, float speed, float step, bool quadratic) {
  // The fraction of the speed that survives the step. With k = 2 and step = 0.1 the linear form
  // leaves 0.8; the quadratic form at speed 3 leaves 0.4.
  const float f = quadratic ? 1.0f - k * speed * step : 1.0f - k * step;
  // Strong drag or a long step can take the factor below zero, as k = 20 with step = 0.1 gives -1.
  // Clamping stops the particle instead of throwing it backwards.
  return f <= 0.0f ? 0.0f : f;
}

CDragModule::CDragModule() : m_drag(&kLumivexConstantOneFloat) {
  m_attribMask = 1u << kParticleVelocity;
  m_hookMask = kParticleHookBeforeMove;
}

bool CDragModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_drag, kLumivexCategoryFloat) &&
         in.s32(m_quadratic);
}

void CDragModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float*,
                                   char* first) {
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    if (!inRegion(instance, p)) continue;
    // Fetched anew for each particle in the region, unlike the acceleration, which is shared by
    // the pool.
    const float k = m_drag->get(instance->m_age, instance);
    // Zero drag changes nothing and a negative one would speed the particle up; both are passed
    // over, and so is NaN.
    if (!(k > 0.0f)) continue;
    const CVector v = getVector(p, kParticleVelocity);
    // The linear form ignores the speed, so the square root is spent only on the quadratic one.
    const float speed = m_quadratic ? std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) : 0.0f;
    // Drag scales while acceleration adds, so the order of such modules matters: from 10, adding 1
    // and then halving gives 5.5, but halving first gives 6.
    setVector(p, kParticleVelocity, v * lxaDragFactor(k, speed, steps[i], m_quadratic != 0));
  }
}

// Attraction -----------------------------------------------------------------------------

CAttractionModule::CAttractionModule() : m_strength(&kLumivexConstantOneFloat) {
  m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity;
  m_hookMask = kParticleHookBeforeMove;
}

bool CAttractionModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_strength, kLumivexCategoryFloat) &&
         in.s32(m_falloff);
}

void CAttractionModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps,
                                         float*, char* first) {
  // The origin of the module's frame, carried through world space into the particle system's
  // frame. This is a position, so the full transform applies, translation included.
  const CVector centre = lxaModuleFrameInstance(instance, this)->m_localToWorld.extractTrans() *
                         lxaModuleFrameInstance(instance, system())->m_worldToLocal;
  const float strength = m_strength->get(instance->m_age, instance);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    const CVector d = centre - getVector(p, kParticlePosition);
    const float r2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // A particle exactly at the centre has no direction to be pulled in, and the divisions below
    // would be by zero.
    if (r2 <= 0.0f) continue;
    const float r = std::sqrt(r2);
    // The speed gained in this step. With strength 8, step 0.1 and distance 2 it is 0.8 without
    // falloff, 0.4 in mode 1 and 0.2 in mode 2. A negative strength pushes outward and is not
    // touched by the cap below.
    float g = strength * steps[i];
    if (m_falloff == 1) g /= r;
    if (m_falloff == 2) g /= r2;
    // One step never carries the particle past the centre.
    if (steps[i] > 0.0f && g > r / steps[i]) g = r / steps[i];
    // d has length r, so dividing by r leaves a change of velocity of length g.
    setVector(p, kParticleVelocity, getVector(p, kParticleVelocity) + d * (g / r));
  }
}

// Size -----------------------------------------------------------------------------------

CSizeMultiplierModule::CSizeMultiplierModule()
    : m_scaleX(&kLumivexConstantOneFloat), m_scaleY(&kLumivexConstantOneFloat), m_scaleZ(&kLumivexConstantOneFloat) {
  m_attribMask = 1u << kParticleCurrentSize | 1u << kParticleAge | 1u << kParticleLifetime;
  m_hookMask = kParticleHookBeforeMove;
}

bool CSizeMultiplierModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_scaleX, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_scaleY, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_scaleZ, kLumivexCategoryFloat);
}

void CSizeMultiplierModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float*,
                                             float* ages, char* first) {
  // The initial size is not in this module's own mask, so it is there only if something else asked
  // for it. Without it the three scales are themselves the size.
  const bool initial = hasAttrib(kParticleInitialSize);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    // With no ages supplied the scales are read at 0 for every particle.
    const float a = ages ? ages[i] : 0.0f;
    const float x = m_scaleX->get(a, instance);
    const float y = m_scaleY->get(a, instance);
    const float z = m_scaleZ->get(a, instance);
    if (initial) {
      const CVector s = getVector(p, kParticleInitialSize);
      // Scaled from the initial size, not the current one, so a steady 1.5 keeps a particle of
      // size 2 at 3 instead of growing it again on each call.
      setVector(p, kParticleCurrentSize, CVector(s.x * x, s.y * y, s.z * z));
    } else {
      setVector(p, kParticleCurrentSize, CVector(x, y, z));
    }
  }
}

// Colour ---------------------------------------------------------------------------------

CColorModule::CColorModule() {
  m_attribMask = 1u << kParticleAge | 1u << kParticleLifetime | 1u << kParticleCurrentColor;
  m_hookMask = kParticleHookBeforeMove;
}

CColorModule& CColorModule::operator=(const CColorModule& source) {
  // Returning early here keeps the track from being handed its own key array.
  if (this == &source) return *this;
  // A hand-written assignment does not copy the base class by itself. Any field added to this
  // class must be copied here as well.
  CParticleSystemModule::operator=(source);
  m_track.setKeys(source.m_track.getType(), source.m_track.getKeys(), source.m_track.getCount());
  m_modulate = source.m_modulate;
  return *this;
}

bool CColorModule::loadBinary(CLxbReader& in) {
  if (!CLumivexModule::loadBinary(in)) return false;
  DynamicString error;
  // The track reads from the underlying stream and reports through its own string, which is passed
  // on as the reader's failure. The "%s" keeps a percent sign in that text from being taken as a
  // format.
  if (!m_track.loadBinary(in.stream(), error)) return in.fail("%s", static_cast<const char*>(error));
  return in.flag(m_modulate);
}

ARGBFloat CColorModule::evaluate(float t) const {
  const int count = m_track.getCount();
  // A track without keys counts as opaque white, so modulating by it leaves the particle's colour
  // unchanged.
  if (count == 0) return ARGBFloat(1.0f, 1.0f, 1.0f, 1.0f);
  CKeyFramedARGB::SARGB c;
  const int type = m_track.getType();
  // With a single key there is nothing to interpolate, and a track type other than once or loop
  // has no evaluator here; both hold the first key's colour at every t.
  if (count == 1 || (type != CKeyFramedARGB::kTypeOnce && type != CKeyFramedARGB::kTypeLoop)) {
    const CKeyFramedARGB::SKey& key = m_track.getKeys()[0];
    c = {key.fA, key.fR, key.fG, key.fB};
  } else if (type == CKeyFramedARGB::kTypeOnce) {
    c = m_track.computeLoopOnce(t);
  } else {
    c = m_track.computeLoop(t);
  }
  return ARGBFloat(c.fA, c.fR, c.fG, c.fB);
}

void CColorModule::processParticles(CEffectInstance*, SParticleSystemInstance* pool, float*, float* ages,
                                    char* first) {
  // Modulation needs a base colour in the particle. If that attribute is absent, the track's
  // colour is used directly, as though the flag were off.
  const bool modulate = m_modulate && hasAttrib(kParticleColor);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    const ARGBFloat k = evaluate(ages ? ages[i] : 0.0f);
    uint32_t a = motionChannel(k.a), r = motionChannel(k.r), g = motionChannel(k.g), b = motionChannel(k.b);
    if (modulate) {
      const uint32_t c = getColor(p, kParticleColor);
      // The stored channel is already 0..255 and the track's is a factor around 1, so no division
      // by 255 is needed: 200 x 0.5 gives 100. Factors above 1 brighten until the clamp, so 200 x
      // 1.5 gives 255.
      a = motionByte(static_cast<float>((c >> 24) & 0xFF) * k.a);
      r = motionByte(static_cast<float>((c >> 16) & 0xFF) * k.r);
      g = motionByte(static_cast<float>((c >> 8) & 0xFF) * k.g);
      b = motionByte(static_cast<float>(c & 0xFF) * k.b);
    }
    // Goes into the current colour only; the base colour must stay intact because the next call
    // multiplies it again.
    setColor(p, kParticleCurrentColor, a << 24 | r << 16 | g << 8 | b);
  }
}

// Animated texture -----------------------------------------------------------------------

CAnimatedTextureModule::CAnimatedTextureModule() : m_startFrame(&kLumivexConstantZeroFloat) {
  m_attribMask = 1u << kParticleInitialAnimationFrame | 1u << kParticleCurrentAnimationFrame;
  m_hookMask = kParticleHookBeforeMove | kParticleHookNew;
}

bool CAnimatedTextureModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && in.s32(m_playMode) && in.f32(m_frameRate) && in.s32(m_frameCount) &&
         in.flag(m_blendFrames) && readParticleVariable(in, m_startFrame, kLumivexCategoryFloat);
}

void CAnimatedTextureModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float, char* particle) {
  // Kept for the particle's whole life as the origin of its playback, so particles can start at
  // different frames.
  setFloat(particle, kParticleInitialAnimationFrame, m_startFrame->get(instance->m_age, instance));
}

float CAnimatedTextureModule::frameAt(float x) const {
  const float n = static_cast<float>(m_frameCount);
  // A texture of one frame (or none) has only its first frame to show.
  if (m_frameCount <= 1 && m_playMode >= 0 && m_playMode <= 2) return 0.0f;
  switch (m_playMode) {
    // Plays once and holds the end: with 4 frames, 5.5 gives 3. The looping mode below gives 1.5
    // for the same input. Fractions are kept in every mode.
    case 0: return x < 0.0f ? 0.0f : (x > n - 1.0f ? n - 1.0f : x);
    case 1: return static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(n)));
    case 2: {
      // Plays forward and back without repeating the end frames: 4 frames run 0, 1, 2, 3, 2, 1, a
      // period of 6, so 4 gives 2 and 5.5 gives 0.5. One frame would make the period 0 and fmod
      // return NaN, which the early return above prevents.
      const float period = 2.0f * (n - 1.0f);
      const float y = static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(period)));
      return y > n - 1.0f ? period - y : y;
    }
    default: return -1.0f;
  }
}

void CAnimatedTextureModule::processParticles(CEffectInstance*, SParticleSystemInstance* pool, float*, float*,
                                              char* first) {
  // For a mode frameAt does not know, the current frame is left unwritten, so its -1 never reaches
  // a particle from here.
  if (m_playMode < 0 || m_playMode > 2) return;
  // Age is not in this module's own mask. If the particles carry none, it counts as 0 and each
  // stays on its starting frame.
  const bool aged = hasAttrib(kParticleAge);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    const float age = aged ? getFloat(p, kParticleAge) : 0.0f;
    // A start of 2 at rate 10 and age 0.35 gives position 5.5, before frameAt fits it to the frame
    // count.
    setFloat(p, kParticleCurrentAnimationFrame, frameAt(getFloat(p, kParticleInitialAnimationFrame) + m_frameRate * age));
  }
}

// Rotation -------------------------------------------------------------------------------

CRotationalAccelerationModule::CRotationalAccelerationModule() : m_angularAcceleration(&kLumivexConstantZeroOrient) {
  m_attribMask = 1u << kParticleOrientation | 1u << kParticleRotationRate;
  m_hookMask = kParticleHookBeforeMove;
}

bool CRotationalAccelerationModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_angularAcceleration, kLumivexCategoryOrient);
}

void CRotationalAccelerationModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool,
                                                     float* steps, float*, char* first) {
  const CEulerAngles a = m_angularAcceleration->getAsEulerAngles(instance->m_age, instance);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    if (!inRegion(instance, p)) continue;
    const CEulerAngles r = getEulerAngles(p, kParticleRotationRate);
    // Pitch, heading and bank are advanced separately, with no change of frame: a heading rate of
    // 10 with acceleration 90 over a step of 0.1 becomes 19.
    setEulerAngles(p, kParticleRotationRate,
                   CEulerAngles(r.pitch + a.pitch * steps[i], r.heading + a.heading * steps[i],
                                r.bank + a.bank * steps[i]));
  }
}

CRotationalDragModule::CRotationalDragModule() : m_drag(&kLumivexConstantOneFloat) {
  m_attribMask = 1u << kParticleRotationRate;
  m_hookMask = kParticleHookBeforeMove;
}

bool CRotationalDragModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && readParticleVariable(in, m_drag, kLumivexCategoryFloat);
}

void CRotationalDragModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps,
                                             float*, char* first) {
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = motionParticle(this, first, i);
    if (!inRegion(instance, p)) continue;
    const float k = m_drag->get(instance->m_age, instance);
    if (!(k > 0.0f)) continue;
    // The linear form of the shared drag factor, so the speed passed is a placeholder. One factor
    // serves all three rates and keeps their proportions: k = 5 over a step of 0.1 halves each of
    // them.
    const float f = lxaDragFactor(k, 0.0f, steps[i], false);
    const CEulerAngles r = getEulerAngles(p, kParticleRotationRate);
    setEulerAngles(p, kParticleRotationRate, CEulerAngles(r.pitch * f, r.heading * f, r.bank * f));
  }
}
