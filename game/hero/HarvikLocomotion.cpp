// The hero's idle, walk, run, teeter, fall, land and death. Least form until they are
// built: the idle animation only.
#include "game/hero/Harvik.h"

void CHarvik::vPlayIdleAnimation() { m_modelInstance.bAnimation_PlayByName("idle_combat_01", 0, true, 0.0f); }
