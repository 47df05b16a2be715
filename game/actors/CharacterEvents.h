// Footstep sounds by ground type: the event name of each ground type, with the concrete
// footstep standing in for any ground type the sound banks do not define.
#pragma once

class HSound;

// The footstep event of every ground type 0 to 33, "Play_footstep_<code>" with the ground
// type's two-letter code, into sounds[0..33].
void cacheCharacterFootstepSounds(HSound* sounds);
// The event that stands in for a ground type without a footstep of its own.
extern const char* const kFallbackFootstepSoundName;
