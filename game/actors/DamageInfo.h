// One damage event handed to an actor's getHurt.
//
// The least form the actor base asks of it: where the damage comes from and which way it
// goes, and the contact it carries, if any. The game's damage kinds and amounts come with
// the game's actors.
#pragma once

#include "collision/CollisionNotify.h"
#include "core/math/Vector.h"

struct SDamageInfo {
  CVector m_vecSource;
  CVector m_vecDirection;
  bool m_bHasContact = false;
  SCollisionNotify m_contact;
};
