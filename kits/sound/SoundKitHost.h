// What the host adds to the sound kit stand-in, for tests and the run: the record of what
// the kit was asked, its clock and sound durations, waiting for its threads, injected
// markers and refusals. The game's code calls none of this.
#pragma once

#include "kits/sound/AkTypes.h"

#include <string>
#include <vector>

// The record: one line per call, in call order, such as "SoundEngine::PostEvent 1234 7 4"
// (the kit's ids in decimal, floats through %g). At most 20,000 lines are kept; older
// ones are dropped. Kept only while a test asks for records (OSHostKeepRecords).
std::vector<std::string> AkHostGetCalls();
// Lines that begin with the prefix, in order.
std::vector<std::string> AkHostGetCallsStartingWith(const char* prefix);
void AkHostClearCalls();

// How far each RenderAudio moves the kit's clock (16 ms at start).
void AkHostSetFrameStep(uint32_t milliseconds);
uint32_t AkHostGetTime();
// From now on, sounds of this event last this long (overrides the bank);
// kAkHostForever: they play until stopped.
const uint32_t kAkHostForever = 0xFFFFFFFFu;
void AkHostSetEventDuration(AkUniqueID eventId, uint32_t milliseconds);
void AkHostClearEventDurations();
// Blocks until the kit's threads have nothing left to do (bank loads, frames, notices).
void AkHostWaitIdle();
// The next frame delivers a marker with this label for the playing sound.
void AkHostQueueMarker(AkPlayingID playingId, const char* label);
// Calls the callback of each notification on the audio thread only once the main thread
// releases it, so a test can act in between. Off at start.
void AkHostHoldNotifications(bool hold);

// Playing sounds.
int AkHostGetPlayingCount();
bool AkHostIsPlaying(AkPlayingID playingId);
// Game objects and what was set on them; false when unknown.
bool AkHostIsGameObjectRegistered(AkGameObjectID gameObject);
bool AkHostGetGameObjectPosition(AkGameObjectID gameObject, AkSoundPosition& position);
bool AkHostGetRTPC(const char* name, AkGameObjectID gameObject, float& value);
// Loaded banks.
int AkHostGetBankCount();
bool AkHostIsBankLoaded(AkBankID bankId);
// Bytes the kit holds through the program's memory hooks.
uint32_t AkHostGetHookBytes();

// What the kit refuses next (once each): the memory manager, the stream manager, the
// device, the sound engine, the music engine or the plug-in registration.
enum EAkHostRefusal { kAkHostRefuseMemoryMgr, kAkHostRefuseStreamMgr, kAkHostRefuseDevice,
                      kAkHostRefuseSoundEngine, kAkHostRefuseMusicEngine, kAkHostRefusePlugin,
                      kAkHostRefusalCount };
void AkHostRefuseNext(EAkHostRefusal what);

// Runs the registered source plug-in once on the audio thread, as for a sound built on it:
// create, Init with the output channel mask, Execute on frames frames, Term. The samples
// go to out (channels x frames); false when no such plug-in is registered or Init failed.
bool AkHostRunSourcePlugin(uint32_t companyId, uint32_t pluginId, uint32_t channelMask, uint16_t frames,
                           std::vector<int16_t>& out, AkAudioFormat& format);
