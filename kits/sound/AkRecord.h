// The stand-in's record of calls (see SoundKitHost.h), shared by its parts.
#pragma once

#include "kits/sound/AkTypes.h"

void akRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A refusal a test asked for, consumed by this call.
bool akTakeRefusal(int what);
// Bytes held through the program's memory hooks, kept by the memory manager.
void akCountHookBytes(int64_t delta);
