// What the host adds to the flash-memory stand-in: where the memory lives, how much it
// holds, and the faults a test injects.
#pragma once

#include <cstdint>

// The host directory that is the flash memory. By default the option --nand, else
// $XDG_DATA_HOME/game/nand, else ~/.local/share/game/nand. Setting it is a restart of
// the memory (see NANDHostRestorePower).
void NANDHostSetRoot(const char* directory);
const char* NANDHostGetRoot();

// Room: blocks and files (directories count as files) for the whole memory and for the
// home directory with everything below it.
void NANDHostSetCapacity(uint32_t systemBlocks, uint32_t systemFiles, uint32_t homeBlocks, uint32_t homeFiles);
void NANDHostResetCapacity();

// Every library call, queries included, counts as one operation. These faults count
// operations from the moment they are set:
//   fail    operation number nth (1 = the next) fails with result, doing nothing
//   cut     the power is cut before operation number nth: it and every later one fail
//           with kNANDResultFatalError until the power is restored
//   bytes   the power is cut once n more bytes have been written: the write that crosses
//           the mark stores its bytes up to it and fails
//   damage  the byte written once n more bytes have been written is stored with its
//           lowest bit inverted, and the write succeeds (a memory that stores other bits
//           than it was given)
void NANDHostFailOperation(int nth, int32_t result);
void NANDHostCutPowerAtOperation(int nth);
void NANDHostCutPowerAfterBytes(uint32_t bytes);
void NANDHostDamageByteAfter(uint32_t bytes);
bool NANDHostIsPowerCut();
// The host folder refusing every change (create, write, move, delete) with the host error
// given, as a read-only folder (EROFS) or a full disk (ENOSPC) does; 0 lifts it. Host
// refusals, injected or real, come back as the console's results: no room for data
// (kNANDResultMaxBlocks) for a full disk, kNANDResultAccess for a read-only or forbidden
// folder, kNANDResultCorrupt for anything else.
void NANDHostRefuseChanges(int hostError);
// The console starting again: power on, every file closed, the current directory the
// home one, waiting reads dropped without their callbacks, faults cleared.
void NANDHostRestorePower();
// Operations since the start.
int NANDHostGetOperationCount();

// Asynchronous reads wait while held; releasing lets them run.
void NANDHostHoldReads(bool hold);
// Waits until no asynchronous read is waiting (unless held) or running.
void NANDHostWaitIdle();
