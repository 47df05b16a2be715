// The AI tests' way of standing a test grunt in the level: listed, named "Grunt", with the
// test figure's model and its lookup table, and its machine running in the state given.
#pragma once

#include "core/StrList.h"
#include "framework/GameBase.h"
#include "game/ai/AICharacter.h"

#include <gtest/gtest.h>

template <class TGrunt>
TGrunt* placeTestGrunt(CGameBase& game, TGrunt* g, EState eState, const CVector& position) {
  g->setName("Grunt");
  g->setWorldPosition(position);
  game.addActorToList(g);
  g->m_modelInstance.setModelName("figure.bfm");
  DynamicString error;
  CStrList warnings;
  EXPECT_TRUE(g->m_modelInstance.setup(g, error, warnings)) << static_cast<const char*>(error);
  g->m_modelInstance.vAnimation_SetLookupArray(g->m_paoAnimationLookup, g->m_nAnimationLookupCount);
  g->m_poSM->setup(error, warnings);
  g->m_poSM->m_pOwner = g;
  g->m_poSM->m_eCurrentState = eState;
  g->m_vecSpawnPos = position;
  return g;
}

// One frame of the grunt's model and machine.
inline void stepTestGrunt(CAICharacter* g, float dt) {
  g->m_modelInstance.vAnimation_Process(dt);
  g->m_poSM->vUpdate(dt);
}
