// The saved state of actors that scripts switch on and off: the actor's own state, then one
// byte, 1 when the actor is enabled. Loading switches the actor through the game.
#pragma once

#include "core/String.h"

class CActor;
class CInStream;
class COutStream;

// The actor's state record size plus the byte.
int getEnabledStateSize(CActor& actor);
// The actor's state record (as the game's actor base writes it), then the byte.
void saveEnabledState(CActor& actor, COutStream& stream);
// The actor's state record, then the byte, which enables or disables the actor; false with
// "<className>::loadState - error reading bIsEnabled" when the byte is missing.
bool loadEnabledState(CActor& actor, const char* className, CInStream& stream, String& error);
