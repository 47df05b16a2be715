// The remote stand-in's state, shared by its three sources. Nothing outside sdk/pad
// includes this.
#pragma once

#include "sdk/pad/KPAD.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

#include <deque>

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

  std::deque<SPadHostFrame> oScript;
  SPadHostFrame oHold;
  SPadHostFrame oCurrent;  // the frame of the last read; channel 0's connection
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
