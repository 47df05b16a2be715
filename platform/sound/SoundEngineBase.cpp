/*
 * Defines the global engine pointer, null from before the first constructor runs.
 */
#include "platform/sound/SoundEngineBase.h"

CSoundEngineBase* gSoundBase = nullptr;
