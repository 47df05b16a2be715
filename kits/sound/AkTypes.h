// The sound kit's plain types: ids, results, positions, the records of its callbacks, its
// stream descriptions and its audio buffers. Ids are 32 bits; all ones means "none" (and,
// for a game object where a call takes it, every game object or the global scope).
#pragma once

#include <cstdint>

typedef uint32_t AkUniqueID;
typedef uint32_t AkPlayingID;
typedef uint32_t AkBankID;
typedef uint32_t AkGameObjectID;
typedef int32_t AkMemPoolId;
typedef int32_t AkDeviceID;
typedef uint32_t AkPluginID;
typedef int32_t AkTimeMs;

const AkPlayingID AK_INVALID_PLAYING_ID = 0;
const AkBankID AK_INVALID_BANK_ID = 0;
const AkUniqueID AK_INVALID_UNIQUE_ID = 0;
const AkGameObjectID AK_INVALID_GAME_OBJECT = 0xFFFFFFFFu;
const AkMemPoolId AK_INVALID_POOL_ID = -1;
const AkDeviceID AK_INVALID_DEVICE_ID = -1;

enum AKRESULT {
  AK_Success = 1,
  AK_Fail = 2,
  AK_FileNotFound = 10,
  AK_InvalidFile = 11,
  AK_InsufficientMemory = 12,
  AK_BankAlreadyLoaded = 13,
  AK_IDNotFound = 14,
  AK_InvalidParameter = 15,
  AK_NotInitialized = 16,
  AK_AlreadyInitialized = 17,
};

// How a stopped sound fades; only the immediate stop is modelled.
enum AkCurveInterpolation { AkCurveInterpolation_Linear = 4 };

struct AkVector {
  float X, Y, Z;
};

// Where a game object is and which way it faces (a direction vector).
struct AkSoundPosition {
  AkVector Position;
  AkVector Orientation;
};

struct AkListenerPosition {
  AkVector OrientationFront;
  AkVector OrientationTop;
  AkVector Position;
};

struct AkEnvironmentValue {
  AkUniqueID EnvID;
  float fControlValue;
};

// Notifications a posted event may ask for (flags, combinable).
enum AkCallbackType {
  AK_EndOfEvent = 1,
  AK_Marker = 4,
  AK_Duration = 8,
};

struct AkCallbackInfo {
  void* pCookie;
  AkGameObjectID gameObjID;
};

struct AkEventCallbackInfo : AkCallbackInfo {
  AkPlayingID playingID;
  AkUniqueID eventID;
};

struct AkMarkerCallbackInfo : AkEventCallbackInfo {
  uint32_t uIdentifier;
  const char* strLabel;  // valid only during the call
};

struct AkDurationCallbackInfo : AkEventCallbackInfo {
  float fDuration;  // milliseconds
};

// Called on the kit's audio thread.
typedef void (*AkCallbackFunc)(AkCallbackType type, AkCallbackInfo* info);
// Called on the kit's bank thread when an asynchronous bank load ends.
typedef void (*AkBankCallbackFunc)(AkBankID bankID, AKRESULT result, AkMemPoolId memPoolId, void* cookie);

// Stream manager records.
enum AkOpenMode { AK_OpenModeRead = 0, AK_OpenModeWrite = 1 };

struct AkFileSystemFlags {
  uint32_t uCompanyID;
  uint32_t uCodecID;
};

// An open file as the program's resolver describes it; hFile is the program's own.
struct AkFileDesc {
  int64_t iFileSize;
  uint32_t uSector;
  uint32_t uCustomParamSize;
  void* pCustomParam;
  void* hFile;
  AkDeviceID deviceID;
};

struct AkDeviceDesc {
  AkDeviceID deviceID;
  bool bCanWrite;
  bool bCanRead;
  char16_t szDeviceName[16];
  uint32_t uStringSize;
};

struct AkIoHeuristics {
  float fDeadline;
  int32_t priority;
};

struct AkIOTransferInfo {
  uint64_t uFilePosition;
  uint32_t uBufferSize;
  uint32_t uRequestedSize;
};

struct AkAsyncIOTransferInfo;
typedef void (*AkIOCallback)(AkAsyncIOTransferInfo* transfer, AKRESULT result);

struct AkAsyncIOTransferInfo : AkIOTransferInfo {
  void* pBuffer;
  AkIOCallback pCallback;
  void* pCookie;
};

// Audio format and buffers of source plug-ins.
enum AkPluginType { AkPluginTypeNone = 0, AkPluginTypeCodec = 1, AkPluginTypeSource = 2, AkPluginTypeEffect = 3 };

struct AkAudioFormat {
  uint32_t uSampleRate;
  uint32_t uChannelMask;
};

struct AkPluginInfo {
  AkPluginType eType;
  bool bIsInPlace;
  bool bIsAsynchronous;
};

// Buffer states.
enum { AK_DataReady = 45, AK_NoMoreData = 46 };

// One block of 16-bit samples: channel c's maxFrames samples start at c * maxFrames.
struct AkAudioBuffer {
  int16_t* pData;
  uint32_t uChannelMask;
  uint16_t uMaxFrames;
  uint16_t uValidFrames;
  int32_t eState;

  uint32_t NumChannels() const;
  uint16_t MaxFrames() const { return uMaxFrames; }
  int16_t* GetChannel(uint32_t channel) { return pData + channel * uMaxFrames; }
};
