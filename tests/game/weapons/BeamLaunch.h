// A beam started as its creators start one: created (or recycled) by class name, set up,
// placed at the start, given the shared tweak sets, started and stretched along the
// direction to the tweaks' full length, then enabled.
#pragma once

#include "framework/GameBase.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/ProjectileTweaks.h"

#include <gtest/gtest.h>

inline CBeamBase* launchBeam(const char* className, const CVector& start, const CVector& direction,
                             SProjectileTweaks& tweaks, SProjectileBeamTweaks& beamTweaks, int reflections, float time,
                             float damage, CActor* owner) {
  CBeamBase* b = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile(className));
  EXPECT_NE(b, nullptr) << className;
  if (b == nullptr) return nullptr;
  EXPECT_TRUE(b->setupProjectile());
  b->setPos(&start, nullptr);
  b->setProjectileTweaks(&tweaks);
  b->setProjectileBeamTweaks(&beamTweaks);
  b->init(owner, owner, direction, time, damage, reflections, false, false);
  b->SetStartEndPoints(start, start + direction * beamTweaks.fMaxLength);
  gGameBase->enableActor(b, true);
  return b;
}
