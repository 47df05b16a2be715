// The sound kit's plug-in interfaces: the program registers factories of source plug-ins,
// and the kit creates, drives and terminates them on its audio thread.
#pragma once

#include "kits/sound/AkTypes.h"

namespace AK {

// Memory the kit lends a plug-in.
class IAkPluginMemAlloc {
 public:
  virtual void* Malloc(uint32_t size) = 0;
  virtual void Free(void* memory) = 0;

 protected:
  virtual ~IAkPluginMemAlloc() {}
};

class IAkSourcePluginContext {
 public:
  virtual ~IAkSourcePluginContext() {}
};

class IAkRTPCSubscriber {
 public:
  virtual AKRESULT SetParam(int16_t paramId, const void* value, uint32_t size) = 0;

 protected:
  virtual ~IAkRTPCSubscriber() {}
};

class IAkPluginParam : public IAkRTPCSubscriber {
 public:
  virtual IAkPluginParam* Clone(IAkPluginMemAlloc* allocator) = 0;
  virtual AKRESULT Init(IAkPluginMemAlloc* allocator, const void* paramsBlock, uint32_t blockSize) = 0;
  // Destroys the object and gives its memory back through the allocator.
  virtual AKRESULT Term(IAkPluginMemAlloc* allocator) = 0;
  virtual AKRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) = 0;
};

class IAkPlugin {
 public:
  // Destroys the object and gives its memory back through the allocator.
  virtual AKRESULT Term(IAkPluginMemAlloc* allocator) = 0;
  virtual AKRESULT Reset() = 0;
  virtual AKRESULT GetPluginInfo(AkPluginInfo& info) = 0;

 protected:
  virtual ~IAkPlugin() {}
};

class IAkSourcePlugin : public IAkPlugin {
 public:
  // Sets the format the source delivers; anything but success keeps the source silent.
  virtual AKRESULT Init(IAkPluginMemAlloc* allocator, IAkSourcePluginContext* context, IAkPluginParam* params,
                        AkAudioFormat& format) = 0;
  virtual float GetDuration() const = 0;
  virtual AKRESULT StopLooping() = 0;
  virtual AKRESULT Seek(uint32_t position) { return AK_Success; }
  // Fills the buffer's channels and sets its valid frames and state.
  virtual void Execute(AkAudioBuffer* buffer) = 0;
};

typedef IAkPlugin* (*AkCreatePluginCallback)(IAkPluginMemAlloc* allocator);
typedef IAkPluginParam* (*AkCreateParamCallback)(IAkPluginMemAlloc* allocator);

}  // namespace AK
