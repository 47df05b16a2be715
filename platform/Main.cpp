// The program's entry point.
#include "core/Heap.h"
#include "core/math/MathUtil.h"
#include "framework/DevOutput.h"
#include "game/flow/Game.h"
#include "platform/Startup.h"
#include "platform/gx/GXDevice.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"

int main(int hostArgc, char** hostArgv) {
  gIsStaticDataValid = true;
  // The one place where the host differs: its command line carries the stand-ins'
  // options. The game itself still receives no arguments.
  OSHostSetOptions(hostArgc, hostArgv, kHostOptionNames, kHostOptionCount);
  readConsoleSettings();
  checkDevOutputFolder();

  OSReport("Starting up the application...\n");
  gcStartTime = getTime();
  mainThreadHandle = OSGetCurrentThread();

  gLargestAvailableMemoryBlockAtProgramStartup = getLargestAvailableMemoryBlock(0x8000);
  gLargestAvailableMemoryBlockAtProgramStartupMem2 = getLargestAvailableMemoryBlockOnMem2(0x8000);

  OSInit();
  DVDInit();
  VIInit();
  // The console sets its quantisation registers here for paired 8- and 16-bit loads;
  // the host converts those values in plain code, so there is nothing to set.
  setupScreen();
  gRandomNumber = getTime();
  OSSetResetCallback(resetButtonPressedCallback);
  OSSetPowerCallback(powerButtonPressedCallback);

  argc = 0;
  mainProgramStarted = true;
  mainProgram(0, argv);

  gIsStaticDataValid = false;
  return 0;
}
