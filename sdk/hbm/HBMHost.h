// What the host adds to the HOME-button menu stand-in: choices queued by tests, and the
// record of what the game asked of the library.
#pragma once

#include "sdk/hbm/HBM.h"

// Forgets everything: no menu, no queued choice, records cleared.
void HBMHostReset();
// The next menu ends with choice on its frame-th HBMCalc (0: the first), whatever the
// remote does. Used once; the remote's input decides again afterwards.
void HBMHostQueueChoice(int32_t choice, int frame);
// What HBMIsReassignedControllers answers.
void HBMHostSetReassigned(bool reassigned);

struct SHBMHostRecord {
  int nCreates;
  int nInits;
  int nDeletes;
  int nSoundCreates;
  int nSoundDeletes;
  int nCalcs;          // over all menus
  int nDraws;
  int nSoundUpdates;
  int nBlackOuts;
  int nAdjustFlag;     // the last HBMSetAdjustFlag
  HBMDataInfo oInfo;   // the record of the last HBMCreate
  void* poSoundArchive;
  void* poSoundBuffer;
  uint32_t nSoundBufferSize;
  bool bLastController0;  // whether the last HBMCalc had samples of remote 0
  int nTPLBinds;
};

const SHBMHostRecord& HBMHostRecord();
// A menu exists (created and not deleted).
bool HBMHostMenuActive();

// The stand-in's own: TPL.cpp counts its binds here.
void HBMHostCountTPLBind();
