/*
 * Supplies streamed audio to Wwise as a source plugin. CreatePlugin builds the instance, Init
 * announces a format taken from two globals, and Execute then fills each output buffer by pulling
 * float samples from gSound, channel by channel, and converting them to 16 bits. The sample rate
 * and channel count must therefore be set before Init runs.
 */
#include "platform/sound/TheoraSourcePlugin.h"

#include "platform/sound/SoundEngine.h"

#include <cmath>
#include <new>

// The most recently created instance; null after a failed allocation or once that instance is
// terminated.
CTheoraSourcePlugin* gTheoraSourcePlugin = nullptr;
int gTheoraSourcePluginSampleRate = 44100;
int gTheoraSourcePluginChannelCount = 2;
// Indexed by output channel; the entry is the speaker whose stream feeds it, so channel 3 takes
// eSpeakerRearRight.
const int channelMap[6] = {eSpeakerFrontLeft, eSpeakerFrontRight, eSpeakerCentre,
                           eSpeakerRearRight, eSpeakerLowFrequency, eSpeakerRearLeft};

namespace {

// One scratch buffer for all channels and instances, so calls to Execute must not overlap.
float tempAudioBuffer[kTheoraTempBufferSamples];

// The number of set bits equals the channel count: 4 has one, 3 has two, 63 has six.
const uint32_t kMaskCentre = 4;
const uint32_t kMaskStereo = 3;
const uint32_t kMaskSurround = 63;
const int kMappedChannels = 6;

}  // namespace

int16_t theoraSampleToPCM16(float sample) {
  // NaN fails both range tests below and would reach the integer cast, where the result is
  // undefined.
  if (std::isnan(sample)) return 0;
  if (sample >= 32767.0f) return 32767;
  if (sample <= -32768.0f) return -32768;
  // Samples are already on the 16-bit scale and lose their fraction towards zero: 1000.7 gives
  // 1000 and -1000.7 gives -1000.
  return static_cast<int16_t>(static_cast<int32_t>(sample));
}

AK::IAkPlugin* CTheoraSourcePlugin::CreatePlugin(AK::IAkPluginMemAlloc* allocator) {
  void* poMemory = allocator ? allocator->Malloc(sizeof(CTheoraSourcePlugin)) : nullptr;
  gTheoraSourcePlugin = poMemory ? new (poMemory) CTheoraSourcePlugin() : nullptr;
  return gTheoraSourcePlugin;
}

AKRESULT CTheoraSourcePlugin::Term(AK::IAkPluginMemAlloc* allocator) {
  // A newer instance may have taken over the global, so it is cleared only if it still points
  // here.
  if (gTheoraSourcePlugin == this) gTheoraSourcePlugin = nullptr;
  // The object was built with placement new in allocator memory, so it is destroyed by hand and
  // then freed through the same allocator.
  this->~CTheoraSourcePlugin();
  allocator->Free(this);
  return AK_Success;
}

AKRESULT CTheoraSourcePlugin::GetPluginInfo(AkPluginInfo& info) {
  info.eType = AkPluginTypeSource;
  info.bIsInPlace = true;
  info.bIsAsynchronous = false;
  return AK_Success;
}

AKRESULT CTheoraSourcePlugin::Init(AK::IAkPluginMemAlloc* allocator, AK::IAkSourcePluginContext* context,
                                   AK::IAkPluginParam* params, AkAudioFormat& format) {
  format.uSampleRate = static_cast<uint32_t>(gTheoraSourcePluginSampleRate);
  switch (gTheoraSourcePluginChannelCount) {
    case 1: format.uChannelMask = kMaskCentre; return AK_Success;
    case 2: format.uChannelMask = kMaskStereo; return AK_Success;
    case 6: format.uChannelMask = kMaskSurround; return AK_Success;
    // Any count but 1, 2 or 6 makes Init fail.
    default: return AK_Fail;
  }
}

void CTheoraSourcePlugin::Execute(AkAudioBuffer* buffer) {
  int nFrames = buffer->MaxFrames();
  uint32_t nChannels = buffer->NumChannels();
  for (uint32_t c = 0; c < nChannels; ++c) {
    int16_t* poOut = buffer->GetChannel(c);
    for (int nDone = 0; nDone < nFrames;) {
      // Long buffers are done in pieces: one and a half times the scratch size takes a full step
      // and a half step.
      int nStep = nFrames - nDone < kTheoraTempBufferSamples ? nFrames - nDone : kTheoraTempBufferSamples;
      // Samples the stream does not supply stay zero and play as silence.
      for (int n = 0; n < nStep; ++n) tempAudioBuffer[n] = 0.0f;
      // Channels past the sixth have no map entry and are left silent.
      if (c < kMappedChannels) gSound->consumeStreamingData(static_cast<ESpeaker>(channelMap[c]), nStep, tempAudioBuffer);
      for (int n = 0; n < nStep; ++n) poOut[nDone + n] = theoraSampleToPCM16(tempAudioBuffer[n]);
      nDone += nStep;
    }
  }
  buffer->uValidFrames = static_cast<uint16_t>(nFrames);
  // A full buffer is reported each time, so the source itself never signals an end.
  buffer->eState = AK_DataReady;
}

AK::IAkPluginParam* CTheoraSourcePluginParams::CreatePluginParams(AK::IAkPluginMemAlloc* allocator) {
  void* poMemory = allocator ? allocator->Malloc(sizeof(CTheoraSourcePluginParams)) : nullptr;
  return poMemory ? new (poMemory) CTheoraSourcePluginParams() : nullptr;
}

AKRESULT CTheoraSourcePluginParams::Term(AK::IAkPluginMemAlloc* allocator) {
  this->~CTheoraSourcePluginParams();
  allocator->Free(this);
  return AK_Success;
}
