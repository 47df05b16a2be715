// The effect manager started over a disc of its own, with effect files made by the writer.
#pragma once

#include "core/StrList.h"
#include "core/String.h"
#include "effects/Lumivex.h"
#include "effects/LumivexVariables.h"
#include "game/flow/Game.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/EffectWriter.h"

#include <gtest/gtest.h>

// An effect of one frame and no module, with the header values given.
inline SLxbEffect plainLxbEffect(float duration = 0.0f, float startDelay = 0.0f, float preRoll = 0.0f) {
  SLxbEffect effect;
  effect.duration = duration;
  effect.startDelay = startDelay;
  effect.preRoll = preRoll;
  return effect;
}

class CLumivexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_disc.write("fx/placeholder.lxb", writeEffectFile(plainLxbEffect()));
    gLumivex.init();
    gProcessVFX = gRenderVFX = true;
    gGame.m_bRenderingDisplayList = false;
  }
  void TearDown() override {
    gLumivex.kill();
    gProcessVFX = gRenderVFX = true;
    gGame.m_bRenderingDisplayList = false;
  }
  void writeEffect(const std::string& name, const SLxbEffect& effect) {
    m_disc.write("fx/" + name + ".lxb", writeEffectFile(effect));
  }
  // Caches the effect written under the name; the warnings and error are kept.
  bool cache(const std::string& name, const SLxbEffect& effect) {
    writeEffect(name, effect);
    return cache(name);
  }
  bool cache(const std::string& name) {
    m_error = "";
    m_warnings.removeAll();
    return gLumivex.cacheEffect(name.c_str(), m_error, m_warnings);
  }
  CEffectInstance* instanceOf(LumivexHandle handle) { return gLumivex.getEffectInstanceFromHandle(handle); }

  CTempDisc m_disc;
  DynamicString m_error;
  CStrList m_warnings;
};
