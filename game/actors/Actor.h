// The game's actor base, from which every game actor derives.
#pragma once

#include "entity/ActorBase.h"

class CActor : public CActorBase {};
