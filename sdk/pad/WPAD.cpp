#include "sdk/pad/PadState.h"

#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"

#include <string>
#include <utility>

namespace {

// What the library keeps for itself out of the memory the program hands it.
const uint32_t kWorkMemorySize = 0x1000;

bool channelConnected(int32_t channel, uint32_t* devType) {
  SPadState& state = padState();
  if (channel == 0) {
    *devType = state.oCurrent.nDevType;
    return state.oCurrent.bConnected;
  }
  *devType = state.aChannels[channel].nDevType;
  return state.aChannels[channel].bConnected;
}

// The option names one script, or several separated by commas that play one after the
// other (the menus' script, then what is played in the level they lead to): their frames,
// appended to queue; false with the reason in need.
bool readScripts(const char* paths, CPadScript* queue, std::string& need) {
  if (!*paths) return true;
  std::string list(paths);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string path = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char error[256];
    if (!padReadScriptFile(path.c_str(), queue, error, sizeof error)) {
      need = error;
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

void PADHostCheckScriptOption() {
  // A run asked to follow a script it cannot follow would play something else: it ends.
  // Every value given is read; the one in use, read last, is what is kept.
  CPadScript parsed;
  OSHostGetOption("padscript", nullptr, [&parsed](const char* value, std::string& need) {
    parsed = CPadScript();
    return readScripts(value, &parsed, need);
  });
  SPadState& state = padState();
  state.oOptionScript = std::move(parsed);
  state.bOptionScriptRead = true;
  state.nOptionScriptGeneration = OSHostOptionsGeneration();
}

SPadState& padState() {
  static SPadState s_state;
  return s_state;
}

bool padValidChannel(int32_t channel) { return channel >= 0 && channel < kWPADMaxControllers; }

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree release) {
  padState().poAlloc = alloc;
  padState().poFree = release;
}

void WPADInit() {
  SPadState& state = padState();
  if (state.bWPADReady) return;
  // Without memory the library never becomes ready, as on the console.
  if (!state.poAlloc) return;
  state.poWorkMemory = state.poAlloc(kWorkMemorySize);
  if (!state.poWorkMemory) return;
  state.bWPADReady = true;
  if (!state.bOptionScriptRead || state.nOptionScriptGeneration != OSHostOptionsGeneration()) PADHostCheckScriptOption();
  if (!state.oScript.append(state.oOptionScript))
    OSHostRefuseOption("padscript", OSHostGetOption("padscript", "", nullptr), "no memory for its frames");
  state.oOptionScript = CPadScript();
  state.bOptionScriptRead = false;
}

int32_t WPADGetStatus() {
  const SPadState& state = padState();
  return state.bWPADReady && !state.bForcedNotReady ? 1 : 0;
}

int32_t WPADProbe(int32_t channel, uint32_t* deviceType) {
  if (!padValidChannel(channel)) return kWPADErrInvalid;
  uint32_t type = 0;
  if (!WPADGetStatus() || !channelConnected(channel, &type)) return kWPADErrNoController;
  if (deviceType) *deviceType = type;
  return kWPADErrNone;
}

void WPADDisconnect(int32_t channel) {
  if (!padValidChannel(channel)) return;
  SPadState& state = padState();
  state.aChannels[channel].nDisconnects++;
  state.aChannels[channel].bMotorOn = false;
  if (channel == 0) {
    state.oCurrent.bConnected = false;
    state.oHold.bConnected = false;
  } else {
    state.aChannels[channel].bConnected = false;
  }
}

void WPADControlMotor(int32_t channel, uint32_t command) {
  if (!padValidChannel(channel)) return;
  SPadChannel& record = padState().aChannels[channel];
  record.nMotorCommands++;
  record.bMotorOn = command != 0;
}
