// A part of the submarine boss that the hero's sonic cannon can lock onto. Its least form:
// the class type and the homing offset the cannon's shots aim at; the boss builds it out.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityClassType.h"
#include "game/actors/Actor.h"

class CMorthaneSubPart : public CActor {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CMorthaneSubPart", nullptr, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CMorthaneSubPart), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Where a homing shot aims, from the part's position.
  const CVector& vecGetHomingOffset() const { return m_vecHomingOffset; }

  CVector m_vecHomingOffset = CVector(0.0f, 0.0f, 0.0f);
};
