// The movie audio source: a source plug-in of the sound kit that pulls each block of
// samples, speaker by speaker, from the engine's movie voices. It runs on the kit's audio
// thread; the voices are guarded by the streaming mutex.
#pragma once

#include "kits/sound/AkPlugin.h"

class CTheoraSourcePlugin;

extern CTheoraSourcePlugin* gTheoraSourcePlugin;
extern int gTheoraSourcePluginSampleRate;
extern int gTheoraSourcePluginChannelCount;
// Samples per pass through the scratch buffer; larger blocks are taken in passes.
const int kTheoraTempBufferSamples = 1024;
// The speaker that feeds each output channel of the kit's buffer.
extern const int channelMap[6];

// A float sample (already in 16-bit sample units) as a 16-bit sample: truncated toward
// zero, held to the 16-bit range, and 0 for a value that is not a number.
int16_t theoraSampleToPCM16(float sample);

class CTheoraSourcePlugin : public AK::IAkSourcePlugin {
 public:
  // A new plug-in from the allocator, also kept in gTheoraSourcePlugin (null on failure).
  static AK::IAkPlugin* CreatePlugin(AK::IAkPluginMemAlloc* allocator);

  ~CTheoraSourcePlugin() override {}
  AKRESULT Term(AK::IAkPluginMemAlloc* allocator) override;
  AKRESULT Reset() override { return AK_Success; }
  AKRESULT GetPluginInfo(AkPluginInfo& info) override;
  // 44,100 Hz and the channel mask of the channel count (1, 2 or 6); any other count fails.
  AKRESULT Init(AK::IAkPluginMemAlloc* allocator, AK::IAkSourcePluginContext* context, AK::IAkPluginParam* params,
                AkAudioFormat& format) override;
  float GetDuration() const override { return 0.0f; }
  AKRESULT StopLooping() override { return AK_Success; }
  // Fills every channel of the buffer (channels past the sixth with silence) and marks
  // all its frames valid.
  void Execute(AkAudioBuffer* buffer) override;
};

class CTheoraSourcePluginParams : public AK::IAkPluginParam {
 public:
  static AK::IAkPluginParam* CreatePluginParams(AK::IAkPluginMemAlloc* allocator);

  ~CTheoraSourcePluginParams() {}
  AKRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override { return AK_Success; }
  AK::IAkPluginParam* Clone(AK::IAkPluginMemAlloc* allocator) override { return CreatePluginParams(allocator); }
  AKRESULT Init(AK::IAkPluginMemAlloc* allocator, const void* paramsBlock, uint32_t blockSize) override {
    return AK_Success;
  }
  AKRESULT Term(AK::IAkPluginMemAlloc* allocator) override;
  AKRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override { return AK_Success; }
};
