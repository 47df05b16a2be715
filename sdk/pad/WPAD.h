// Host stand-in for the console's low-level remote library: channels, probing, the
// allocator the library draws its memory from, and the rumble motor.
//
// Remote 0 carries a nunchuk and is connected; the other channels are empty unless a test
// connects a remote there. Input is scripted through PADHost.h.
#pragma once

#include <cstdint>

const int kWPADMaxControllers = 4;

// The held-buttons mask of a report.
enum : uint32_t {
  kWPADButtonLeft = 0x0001,
  kWPADButtonRight = 0x0002,
  kWPADButtonDown = 0x0004,
  kWPADButtonUp = 0x0008,
  kWPADButtonPlus = 0x0010,
  kWPADButtonTwo = 0x0100,
  kWPADButtonOne = 0x0200,
  kWPADButtonB = 0x0400,
  kWPADButtonA = 0x0800,
  kWPADButtonMinus = 0x1000,
  kWPADButtonZ = 0x2000,  // on the nunchuk
  kWPADButtonC = 0x4000,  // on the nunchuk
  kWPADButtonHome = 0x8000,
};

// Device types answered by WPADProbe and carried by reports.
enum : uint32_t {
  kWPADDevRemote = 0,
  kWPADDevNunchuk = 1,
  kWPADDevClassic = 2,
  kWPADDevIdentifying = 253,  // a remote is there; its extension is still being identified
};

// Results of WPADProbe and error codes of reports.
enum : int32_t {
  kWPADErrNone = 0,
  kWPADErrNoController = -1,
  kWPADErrBusy = -2,
  kWPADErrTransfer = -3,
  kWPADErrInvalid = -4,
};

typedef void* (*WPADAlloc)(uint32_t size);
typedef int32_t (*WPADFree)(void* block);

// Must come before WPADInit; the library takes its working memory through these.
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree release);
void WPADInit();
// 0 while the library is not ready (before WPADInit, or when its memory could not be had).
int32_t WPADGetStatus();
// 0 with the device type when a remote is on the channel, kWPADErrNoController when none,
// kWPADErrInvalid for a channel outside 0..3.
int32_t WPADProbe(int32_t channel, uint32_t* deviceType);
void WPADDisconnect(int32_t channel);
// command 1 switches the motor on, 0 off.
void WPADControlMotor(int32_t channel, uint32_t command);
