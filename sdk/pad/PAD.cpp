/*
 * Records recalibration requests as a running count and the latest mask, for the host to read
 * back.
 */
#include "sdk/pad/PAD.h"

#include "sdk/pad/PadState.h"

int32_t PADRecalibrate(uint32_t mask) {
  SPadState& state = padState();
  ++state.nRecalibrations;
  state.nRecalibrateMask = mask;
  return 1;
}

int PADHostRecalibrations() { return padState().nRecalibrations; }

uint32_t PADHostRecalibrateMask() { return padState().nRecalibrateMask; }
