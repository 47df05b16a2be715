/*
 * Appends one enabled byte to an actor's own state record; the size, save and load functions must
 * keep to the same layout.
 */
#include "actors/EnabledState.h"

#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "io/InStream.h"
#include "io/OutStream.h"

#include <cstdint>

int getEnabledStateSize(CActor& actor) { return actor.CActor::getSaveStateSize() + 1; }

// The qualified CActor call skips virtual dispatch, so a saveState override can call this without
// recursing into itself.
void saveEnabledState(CActor& actor, COutStream& stream) {
  actor.CActor::saveState(stream);
  const uint8_t enabled = actor.isEnabled() ? 1 : 0;
  stream.write(&enabled, 1);
}

bool loadEnabledState(CActor& actor, const char* className, CInStream& stream, String& error) {
  if (!actor.CActor::loadState(stream, error)) return false;
  uint8_t enabled = 0;
  if (stream.read(&enabled, 1) != 1) {
    error.printf("%s::loadState - error reading bIsEnabled", className);
    return false;
  }
  if (gGameBase) gGameBase->enableActor(&actor, enabled != 0);
  return true;
}
