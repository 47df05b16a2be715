// The remote stand-in's state, shared by its three sources. Nothing outside sdk/pad
// includes this.
#pragma once

#include "sdk/pad/KPAD.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

#include <cstdint>
#include <thread>

// The queued frames as runs (a frame and how many times it repeats), so a long hold costs
// one entry. The runs sit in one block that grows through nothrow new and is checked:
// input that does not fit is refused, never a null inside a container.
struct SPadScriptRun {
  SPadHostFrame oFrame;
  int32_t nCount;
};

class CPadScript {
 public:
  CPadScript() = default;
  CPadScript(const CPadScript&) = delete;
  CPadScript& operator=(const CPadScript&) = delete;
  CPadScript& operator=(CPadScript&& other) noexcept;
  ~CPadScript();

  // Room for this many more runs; false, changing nothing, when memory is short.
  bool reserve(int32_t runs);
  // Appends count (at least 1) copies; false, changing nothing, when there is no room.
  bool append(const SPadHostFrame& frame, int32_t count);
  // Appends every frame other holds; false, changing nothing, when there is no room.
  bool append(const CPadScript& other);
  bool empty() const { return m_nFrames == 0; }
  int64_t frames() const { return m_nFrames; }
  // The first queued frame, taken off the queue. Not on an empty queue.
  SPadHostFrame takeFront();

 private:
  SPadScriptRun* m_poRuns = nullptr;
  int32_t m_nCapacity = 0;
  int32_t m_nFirst = 0;  // runs before it are used up
  int32_t m_nEnd = 0;
  int64_t m_nFrames = 0;
};

struct SPadChannel {
  bool bConnected;
  uint32_t nDevType;
  bool bMotorOn;
  int nMotorCommands;
  bool bDPDEnabled;
  int nDisconnects;
  bool bAccParamSet;
  float fAccParam[2];
  bool bPosParamSet;
  float fPosParam[2];
};

struct SPadState {
  WPADAlloc poAlloc = nullptr;
  WPADFree poFree = nullptr;
  bool bWPADReady = false;
  bool bKPADReady = false;
  bool bForcedNotReady = false;
  void* poWorkMemory = nullptr;

  CPadScript oScript;
  // The scripts --padscript names, read by the host's start-up check for the library's start
  // (WPADInit), with the options' count when they were read: a change of the options since
  // has them read again.
  CPadScript oOptionScript;
  bool bOptionScriptRead = false;
  uint32_t nOptionScriptGeneration = 0;
  SPadHostFrame oHold;
  SPadHostFrame oCurrent;  // the frame of the last read; channel 0's connection
  std::thread::id oFrameThread;  // the thread whose reads take scripted frames (KPADInit's)
  bool bHaveLastAcc = false;
  KPADVec3 oLastAcc = {0, 0, 0};
  KPADVec3 oLastNunchukAcc = {0, 0, 0};

  SPadChannel aChannels[kWPADMaxControllers] = {};
  int nReads = 0;
  int nResets = 0;
  int nRecalibrations = 0;
  uint32_t nRecalibrateMask = 0;
};

SPadState& padState();
bool padValidChannel(int32_t channel);
// Reads and parses the script file, as PADHostLoadScript does, appending its frames to queue;
// with no queue it is only checked.
bool padReadScriptFile(const char* path, CPadScript* queue, char* error, int errorSize);
