// What the host adds to the remote stand-in: scripted input per frame, connections of the
// other channels, readiness, and the record of what the game asked of the remotes.
//
// A frame is one read of channel 0 (KPADRead) by the thread that started the library
// (KPADInit): the game's frame thread. Each of its reads takes the next scripted frame;
// once the script is used up the resting frame holds (connected with a nunchuk, nothing
// pressed, no motion, no pointer) unless a test set another. Another thread's reads (the
// loading screen's, which draws as fast as it likes under the manual clock) see the frame
// last taken and take none, so a script plays out by the game's frames whatever a load
// lasts.
#pragma once

#include <cstdint>

struct SPadHostFrame {
  bool bConnected = true;
  uint32_t nDevType = 1;  // kWPADDevNunchuk
  bool bReport = true;    // false: the library has no new report (KPADRead answers 0)
  int32_t nError = 0;     // the report's error code
  uint32_t nButtons = 0;  // WPAD.h's mask
  float fStick[2] = {0.0f, 0.0f};
  float fAcc[3] = {0.0f, 0.0f, 0.0f};
  float fNunchukAcc[3] = {0.0f, 0.0f, 0.0f};
  bool bPointer = false;  // aimed at the screen (reported only while the camera is on)
  float fPointer[2] = {0.0f, 0.0f};
  float fDist = 1.0f;
};

// Everything back to its start: no script, resting frame, library not initialised,
// channels 1 to 3 empty, records cleared.
void PADHostReset();

// Appends count copies of the frame to the script; false, appending nothing, when
// memory is short.
bool PADHostQueueFrame(const SPadHostFrame& frame, int count = 1);
// The frame that holds once the script is used up.
void PADHostSetHoldFrame(const SPadHostFrame& frame);
int PADHostQueuedFrames();

// Parses a script (one frame a line, see PADHost.cpp for the words and the limits) and
// appends its frames. On a bad line, past a limit or when memory is short nothing is
// appended and error names the line and the reason. A file must be a regular one.
bool PADHostParseScript(const char* text, char* error, int errorSize);
bool PADHostLoadScript(const char* path, char* error, int errorSize);
// The same checks of a script file, appending nothing.
bool PADHostCheckScript(const char* path, char* error, int errorSize);
// Reads the scripts the host option --padscript names and ends the run over one it cannot
// follow: at the host's start, before the game writes anything (its save file into the
// flash memory). Their frames are kept for the library's start (WPADInit), which reads
// the scripts itself only where this did not run or the options changed since.
void PADHostCheckScriptOption();

// A remote on channel 1 to 3 (0 takes its connection from the frames).
void PADHostConnect(int32_t channel, uint32_t devType);
// Forces WPADGetStatus to answer 0 (false) or follow the library (true).
void PADHostSetReady(bool ready);

// Records.
int PADHostReads();                           // reads of channel 0 so far
bool PADHostMotorOn(int32_t channel);
int PADHostMotorCommands(int32_t channel);    // WPADControlMotor calls
bool PADHostDPDEnabled(int32_t channel);
int PADHostDisconnects(int32_t channel);      // WPADDisconnect calls
int PADHostResets();                          // KPADReset calls
bool PADHostAccParam(int32_t channel, float* playRadius, float* sensitivity);
bool PADHostPosParam(int32_t channel, float* playRadius, float* sensitivity);
void* PADHostWorkMemory();                    // the block the library took at WPADInit
int PADHostRecalibrations();                  // PADRecalibrate calls (PAD.h)
uint32_t PADHostRecalibrateMask();            // the ports of the last one
