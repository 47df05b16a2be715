// The game's script globals and the few free functions game code calls beside them: debug
// display switches, on-screen messages, the HUD, level quit, restart and chaining, gravity,
// fades, flashes and timed lights, controller queries, logical-control switches,
// checkpoints and the mission arrow; and the game's AI condition table.
#pragma once

#include "core/math/Vector.h"
#include "game/ai/AIConditionDef.h"

class CActor;

struct GameGlobals {
  // Declares the ELogicalControl enumeration and the game's global script functions.
  static void initClass_IMPL();
};

// Starts a screen fade to the colour (opacity, red, green, blue, each 0 to 255) over the
// seconds; a component outside 0..255, a negative time or a value that is no number
// changes nothing.
void fade(float opacity, float r, float g, float b, float duration);
// The script's flash: armed with its return time in every case; the colour shows at once
// only when each component lies in 0..255.
void flash(float opacity, float r, float g, float b, float duration);
// A timed light; dropped when its ramps do not fit its duration or no slot is free.
void addLight(const CVector& pos, float radius, const CVector& rgb, float intensity, float duration, float rampUp,
              float rampDown);
// Saves a checkpoint at the actor (the hero restarts there) and shows the notice; nothing
// for a null actor, and nothing is shown when the checkpoint could not be kept.
void vCheckpoint(CActor* actor);
bool bButtonJustPressed(int control);
// The spatial sound override, clamped to 0..1.
void setSpatialSoundVal(float s);
// The tagged-text name of a controller button (types above 3 are GameCube controllers).
const char* getDebugButtonString(int controllerType, int button);

// The checkpoint the level restarts from; -1 after a script restart.
extern int gCheckpointId;

// The game's 44 AI conditions, handed with their count to the brain manager.
extern const SAIConditionDef s_aoAIConditionDef[];
extern const int s_nAIConditionDefCount;
