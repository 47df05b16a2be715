// A particle system built in code: an effect definition owning one particle system and
// the modules a test adds to it, and one instance of it whose memory comes from MEM2.
#pragma once

#include "core/math/MathUtil.h"
#include "effects/LumivexEffect.h"
#include "effects/ParticleSystem.h"

#include <gtest/gtest.h>

class CParticleRig {
 public:
  CParticleRig() {
    m_system = add<CParticleSystem>(nullptr);
    m_effect.m_children[m_effect.m_childCount++] = m_system;
    m_instance.m_useEffectHeap = false;
  }
  CParticleRig(const CParticleRig&) = delete;
  CParticleRig& operator=(const CParticleRig&) = delete;

  // A module of the class as a child of the particle system (or of parent).
  template <class T>
  T* add(CLumivexModule* parent = reinterpret_cast<CLumivexModule*>(1)) {
    T* module = new T;
    module->m_effect = &m_effect;
    module->m_index = m_effect.m_moduleCount;
    m_effect.m_modules[m_effect.m_moduleCount++] = module;
    if (parent == reinterpret_cast<CLumivexModule*>(1)) parent = m_system;
    if (parent) {
      module->m_parent = parent;
      parent->m_children[parent->m_childCount++] = module;
    }
    return module;
  }
  // Caches the definition and sets the instance up.
  void start() {
    m_effect.cache();
    m_instance.m_effect = &m_effect;
    m_instance.m_state = INSTANCE_ACTIVE;
    ASSERT_TRUE(m_effect.setupEffectInstance(&m_instance));
  }
  void step(float dt) {
    m_instance.m_age += dt;
    m_system->process(dt, &m_instance);
  }
  SParticleSystemInstance* pool() { return m_system->getPool(&m_instance); }
  int count() { return pool()->m_count; }
  char* particle(int i) { return pool()->records() + i * m_system->m_particleSize; }
  float age(int i) { return probe().getFloat(particle(i), kParticleAge); }
  CVector vector(int i, int attrib) { return probe().getVector(particle(i), attrib); }
  // A module whose accessors read this particle system's records.
  CParticleSystemModule& probe() {
    m_probe.m_parent = m_system;
    return m_probe;
  }

  CEffect m_effect;
  CParticleSystem* m_system;
  CEffectInstance m_instance;
  CParticleSystemModule m_probe;
};
