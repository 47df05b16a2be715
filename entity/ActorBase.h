// The engine's base of every world actor: an entity placed in or spawned into the level.
#pragma once

#include "entity/Entity.h"

class CActorBase : public CEntity {};
