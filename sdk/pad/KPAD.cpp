/*
 * Builds controller reports from frames supplied by the host. KPADRead picks a frame, keeps it in
 * the shared pad state as oCurrent and has fillReport turn it into a KPADStatus. KPADInit sets the
 * ready flag that KPADRead checks and names the calling thread as the one whose reads move on to a
 * new frame. The filter parameters are only recorded, while the pointer switch of channel 0
 * decides whether a report carries a pointer.
 */
#include "sdk/pad/PadState.h"

#include <cmath>
#include <cstring>

namespace {

KPADVec3 vec3(const float* values) { return KPADVec3{values[0], values[1], values[2]}; }

float length(const KPADVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float distance(const KPADVec3& a, const KPADVec3& b) {
  return length(KPADVec3{a.x - b.x, a.y - b.y, a.z - b.z});
}

SPadHostFrame nextFrame() {
  SPadState& state = padState();
  // With the script empty, every read repeats the hold frame.
  if (state.oScript.empty()) return state.oHold;
  return state.oScript.takeFront();
}

void fillReport(const SPadHostFrame& frame, KPADStatus* report) {
  SPadState& state = padState();
  // Cleared first, so whatever the branches below skip reads as zero.
  std::memset(report, 0, sizeof *report);
  report->devType = frame.nDevType;
  if (!frame.bConnected) {
    report->err = kWPADErrNoController;
    // Leaves before the last accelerations are stored: after a gap, the next speed is measured
    // against the last connected report.
    return;
  }
  report->err = frame.nError;
  report->hold = frame.nButtons;

  KPADVec3 acc = vec3(frame.fAcc);
  KPADVec3 nunchukAcc = vec3(frame.fNunchukAcc);
  report->acc = acc;
  report->accValue = length(acc);
  // The first connected report after a reset has nothing to compare with and gets 0. Later, a move
  // from (0, 0, 1) to (0, 3, 5) gives 5.
  report->accSpeed = state.bHaveLastAcc ? distance(acc, state.oLastAcc) : 0.0f;

  if (frame.bPointer && state.aChannels[0].bDPDEnabled) {
    report->dpdValid = 1;
    report->pos = KPADVec2{frame.fPointer[0], frame.fPointer[1]};
    report->dist = frame.fDist;
  }

  if (frame.nDevType == kWPADDevNunchuk) {
    report->nunchuk.stick = KPADVec2{frame.fStick[0], frame.fStick[1]};
    report->nunchuk.acc = nunchukAcc;
    report->nunchuk.accValue = length(nunchukAcc);
    report->nunchuk.accSpeed = state.bHaveLastAcc ? distance(nunchukAcc, state.oLastNunchukAcc) : 0.0f;
  } else {
    // Nunchuk buttons cannot be held without a nunchuk.
    report->hold &= ~(kWPADButtonZ | kWPADButtonC);
  }

  // Must follow both distance calculations, which need the previous values. The nunchuk's
  // acceleration is kept whatever the device type.
  state.bHaveLastAcc = true;
  state.oLastAcc = acc;
  state.oLastNunchukAcc = nunchukAcc;
}

void recordParam(bool* set, float* param, float playRadius, float sensitivity) {
  *set = true;
  param[0] = playRadius;
  param[1] = sensitivity;
}

}  // namespace

void KPADInit() {
  padState().bKPADReady = true;
  padState().oFrameThread = std::this_thread::get_id();
}

int32_t KPADRead(int32_t channel, KPADStatus* samples, uint32_t length) {
  SPadState& state = padState();
  if (!padValidChannel(channel) || !samples || length == 0) return 0;
  if (!state.bKPADReady || !WPADGetStatus()) return 0;
  if (channel != 0) {
    // Only remote 0 is scripted; the others report that nothing is there.
    std::memset(samples, 0, sizeof *samples);
    samples->err = state.aChannels[channel].bConnected ? kWPADErrNone : kWPADErrNoController;
    samples->devType = state.aChannels[channel].nDevType;
    return 1;
  }
  state.nReads++;
  // Other threads get the frame this thread took last, so their reads do not use up the script.
  if (std::this_thread::get_id() == state.oFrameThread) state.oCurrent = nextFrame();
  // A silent frame still counts as a read and is used up, but samples stays untouched.
  if (!state.oCurrent.bReport) return 0;
  fillReport(state.oCurrent, samples);
  return 1;
}

void KPADReset() {
  SPadState& state = padState();
  state.nResets++;
  // Only the speed comparison starts afresh; the script and the current frame stay as they are.
  state.bHaveLastAcc = false;
}

void KPADSetAccParam(int32_t channel, float playRadius, float sensitivity) {
  if (!padValidChannel(channel)) return;
  SPadChannel& record = padState().aChannels[channel];
  recordParam(&record.bAccParamSet, record.fAccParam, playRadius, sensitivity);
}

void KPADSetPosParam(int32_t channel, float playRadius, float sensitivity) {
  if (!padValidChannel(channel)) return;
  SPadChannel& record = padState().aChannels[channel];
  recordParam(&record.bPosParamSet, record.fPosParam, playRadius, sensitivity);
}

void KPADEnableDPD(int32_t channel) {
  if (padValidChannel(channel)) padState().aChannels[channel].bDPDEnabled = true;
}

void KPADDisableDPD(int32_t channel) {
  if (padValidChannel(channel)) padState().aChannels[channel].bDPDEnabled = false;
}
