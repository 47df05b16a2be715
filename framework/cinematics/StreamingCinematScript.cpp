/*
 * Lets scripts cache, cue, play, stop, restart and query streaming cinematics by name. A proxy
 * unpacks the virtual machine's argument block, reaches the cinemat by name and, where its
 * declaration has a result, writes that back into the same block. Cueing and playing go through
 * two functions outside the namespace, which turn a refusal into a script exception.
 * CinematGlobals::initClass allocates the read-ahead memory, lays a heap over it and exports the
 * proxies, so it has to run before scripts can call them; kill tears the memory down.
 */
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/RemoteHeap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "io/InStreamFileAsync.h"
#include "io/Path.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Borrowed view of the block streamBufferDynamic owns: set in initClass, cleared in kill, and not
// to be freed through this pointer.
void* streamBuffer = nullptr;
CRemoteHeap streamBufferHeap;

namespace {

const int kCinematScriptMessageSize = 512;

// Owner of the read-ahead block: freed when replaced or when the program ends.
struct CStreamBufferDynamic {
  void* m_poBlock = nullptr;
  ~CStreamBufferDynamic() { release(); }
  void release() {
    ourFree(m_poBlock);
    m_poBlock = nullptr;
  }
};
CStreamBufferDynamic streamBufferDynamic;

void raiseCinematScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void raiseCinematScriptError(const char* format, ...) {
  char message[kCinematScriptMessageSize];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 511 characters and still terminated, so a long cinemat name cannot
  // overrun the buffer.
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
}

// Argument block access: the return slot, then 4-byte parameters.
const char* cinematStringArg(const void* block, int offset, const char* native) {
  // The parameter is a 32-bit word that the virtual machine resolves to text. One that does not
  // resolve raises the script error here and comes back as null, so callers test the name before
  // using it.
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(block) + offset, 4);
  const char* text = OstrelVirtualMachine::getStringText(word);
  if (!text) raiseCinematScriptError("%s - invalid String parameter", native);
  return text;
}
float cinematFloatArg(const void* block, int offset) {
  float value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, 4);
  return value;
}
void cinematReturnBool(void* block, bool value) {
  int32_t word = value ? 1 : 0;
  std::memcpy(block, &word, 4);
}
void cinematReturnFloat(void* block, float value) { std::memcpy(block, &value, 4); }

void CinematGlobals_cacheStreamingCinemat_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "cacheStreamingCinemat");
  cinematReturnBool(block, name && cacheStreamingCinemat(name));
}

void CinematGlobals_cacheStreamingCinematAndAudio_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "cacheStreamingCinematAndAudio");
  if (!name || !cacheStreamingCinemat(name)) {
    cinematReturnBool(block, false);
    return;
  }
  // Read without cinematStringArg, so an unresolved audio string gives the script false instead of
  // an exception. The cinemat cached above stays cached.
  uint32_t audioWord;
  std::memcpy(&audioWord, static_cast<const uint8_t*>(block) + 8, 4);
  const char* audio = OstrelVirtualMachine::getStringText(audioWord);
  CStreamingCinemat* cinemat = findStreamingCinemat(name);
  if (!audio || !audio[0] || !cinemat) {
    cinematReturnBool(block, false);
    return;
  }
  DynamicString error;
  CStrList warnings;
  cinemat->m_sound.cache(audio, error, warnings, true);
  // The subtitles are named after the audio, with the extension ".sub".
  char subtitleName[kMaxPath];
  // changeExtension edits in place, so it gets a copy: audio "intro.wav" gives the set name
  // "intro.sub", for which CSubtitleSet::load opens "intro.subb".
  snprintf(subtitleName, sizeof subtitleName, "%s", audio);
  changeExtension(subtitleName, ".sub");
  cinemat->m_subtitles.cache(subtitleName, error, warnings);
  // True means the cinemat is cached and an audio name was given; what the sound and subtitle
  // loads report does not enter the result.
  cinematReturnBool(block, true);
}

void CinematGlobals_cueStreamingCinemat_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "cueStreamingCinemat");
  if (name) cueStreamingCinemat(name, cinematFloatArg(block, 8));
}

void CinematGlobals_playStreamingCinemat_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "playStreamingCinemat");
  if (name) playStreamingCinemat(name, cinematFloatArg(block, 8));
}

void CinematGlobals_stopStreamingCinemat_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "stopStreamingCinemat");
  CStreamingCinemat* cinemat = name ? findStreamingCinemat(name) : nullptr;
  if (!cinemat || !cinemat->isPlaying()) return;
  // The cinematic ends by itself in the next frame's advance.
  if (cinemat->getDuration() - cinemat->getCursor() > 0.001f) {
    // With a duration of 12.5 and the cursor at 4.0, the cursor jumps to 12.499. Within the last
    // 0.001 it is left alone, so stopping does not move it backwards.
    float near = cinemat->getDuration() - 0.001f;
    cinemat->setCursor(near > 0.0f ? near : 0.0f);
  }
  if (cinemat->m_soundInstance) cinemat->m_soundInstance.stop(true, false);
}

void CinematGlobals_isStreamingCinematPlaying_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "isStreamingCinematPlaying");
  CStreamingCinemat* cinemat = name ? findStreamingCinemat(name) : nullptr;
  cinematReturnBool(block, cinemat && cinemat->isPlaying());
}

void CinematGlobals_streamingCinematGetFrame_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "streamingCinematGetFrame");
  CStreamingCinemat* cinemat = name ? findStreamingCinemat(name) : nullptr;
  float frame = 0.0f;
  if (cinemat) {
    // The result keeps its fraction: cursor 2.51 at 30 frames per second gives 75.3. A cursor at
    // the very end is pulled back to the last index, so 300 frames at 10.0 seconds give 299.
    frame = cinemat->getCursor() * cinemat->getFramesPerSecond();
    if (!(frame >= 0.0f)) frame = 0.0f;
    else if (frame >= static_cast<float>(cinemat->getFrameCount())) frame = static_cast<float>(cinemat->getFrameCount() - 1);
  }
  cinematReturnFloat(block, frame);
}

void CinematGlobals_streamingCinematGetDuration_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "streamingCinematGetDuration");
  CStreamingCinemat* cinemat = name ? findStreamingCinemat(name) : nullptr;
  cinematReturnFloat(block, cinemat ? cinemat->getDuration() : 0.0f);
}

void CinematGlobals_restartStreamingCinemat_proxy(void* block) {
  const char* name = cinematStringArg(block, 4, "restartStreamingCinemat");
  CStreamingCinemat* cinemat = name ? findStreamingCinemat(name) : nullptr;
  if (cinemat) cinemat->setCursor(0.0f);
}

}  // namespace

void cueStreamingCinemat(const char* name, float cursor) {
  CStreamingCinemat* cinemat = findStreamingCinemat(name);
  if (!cinemat) {
    raiseCinematScriptError("Can't cue cinemat '%s'.  Cinemat wasn't cached.", name);
    return;
  }
  // The negated range test refuses NaN along with negative values and values past the end.
  if (!(cursor >= 0.0f && cursor <= cinemat->getDuration())) {
    raiseCinematScriptError("Can't cue cinemat '%s' - initialCursorPos %g invalid.", name, cursor);
    return;
  }
  char reason[256];
  if (!cinemat->cue(cursor, reason)) raiseCinematScriptError("Can't cue cinemat '%s'.  %s.", name, reason);
}

void playStreamingCinemat(const char* name, float cursor) {
  CStreamingCinemat* cinemat = findStreamingCinemat(name);
  if (!cinemat) {
    raiseCinematScriptError("Can't play cinemat '%s'.  Cinemat wasn't cached.", name);
    return;
  }
  char reason[256];
  // Only a negative result blocks playing; zero and positive ones go on to play().
  if (cinemat->isReadyToPlay(reason) < 0) raiseCinematScriptError("Can't play cinemat '%s'.  %s.", name, reason);
  else if (!cinemat->play(false, reason)) raiseCinematScriptError("Can't play cinemat '%s'.  %s.", name, reason);
  // A negative cursor, such as the script default of -1.0, leaves the position alone, for example
  // one set by an earlier cue.
  if (cursor >= 0.0f) cinemat->setCursor(cursor);
}

void CinematGlobals::initClass() {
  streamBufferDynamic.release();
  streamBufferDynamic.m_poBlock = ourMalloc2(kStreamingCinematBufferHeapSize);
  if (!streamBufferDynamic.m_poBlock) GTFO("Out of memory");
  streamBuffer = streamBufferDynamic.m_poBlock;
  // The heap covers the whole block, so the block must be allocated before this call and outlive
  // the heap.
  streamBufferHeap.init(reinterpret_cast<unsigned long>(streamBuffer), kStreamingCinematBufferHeapSize, 1, 128);

  struct SNative {
    const char* declaration;
    OstrelNativeFunction function;
  };
  // The declarations must agree with the offsets the proxies read: first parameter at 4, second at
  // 8.
  const SNative natives[] = {
      {"bool cacheStreamingCinemat(string cinematName)", CinematGlobals_cacheStreamingCinemat_proxy},
      {"bool cacheStreamingCinematAndAudio(string cinematName, string audioFileName)",
       CinematGlobals_cacheStreamingCinematAndAudio_proxy},
      {"void cueStreamingCinemat(string cinematName, float initialCursorPos = 0.0)",
       CinematGlobals_cueStreamingCinemat_proxy},
      {"void playStreamingCinemat(string cinematName, float initialCursorPos = -1.0)",
       CinematGlobals_playStreamingCinemat_proxy},
      {"void stopStreamingCinemat(string cinematName)", CinematGlobals_stopStreamingCinemat_proxy},
      {"bool isStreamingCinematPlaying(string cinematName)", CinematGlobals_isStreamingCinematPlaying_proxy},
      {"float streamingCinematGetFrame(string cinematName)", CinematGlobals_streamingCinematGetFrame_proxy},
      {"float streamingCinematGetDuration(string cinematName)", CinematGlobals_streamingCinematGetDuration_proxy},
      {"void restartStreamingCinemat(string cinematName)", CinematGlobals_restartStreamingCinemat_proxy},
  };
  for (const SNative& native : natives)
    OstrelVirtualMachine::exportNativeFunction(nullptr, native.declaration, native.function);
}

void CinematGlobals::kill() {
  // Cached cinemats go first, then the heap, then the block under it; freeing the block earlier
  // would leave the heap on freed memory.
  resetStreamingCinematCache();
  streamBufferHeap.kill();
  streamBufferDynamic.release();
  streamBuffer = nullptr;
}
