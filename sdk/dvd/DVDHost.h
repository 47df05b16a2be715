// What the host adds to the disc stand-in: the disc root, and drive and request states
// that a test injects.
#pragma once

#include <cstdint>

// What DVDGetDriveStatus answers from now on (kDVDStateIdle at start).
void DVDHostSetDriveStatus(int32_t status);

// The host directory that is the disc. By default the option --disc, else the assembled
// disc beside the executable's build (disc/ next to it or one folder up), else
// sample/disc under the working directory. Setting it forgets every entry number.
void DVDHostSetRoot(const char* directory);
const char* DVDHostGetRoot();

// How fast the drive delivers, in bytes a second: each read completes that much host time
// after it starts (under the manual clock, that much of the game's clock: the drive then
// has no thread of its own, and a read completes in the disc's interrupt, at the first
// interrupt point once the clock has reached its end). 0 delivers at once. By default the option --disc-rate, else 0: the host
// disc is far faster than the console's, so loads that showed a loading screen there are
// over before it draws unless a run asks for the console's pace.
void DVDHostSetReadRate(int bytesPerSecond);

// What the next count read requests do instead of completing normally:
//   Hold    the request shows commandState until DVDHostReleaseHeldReads, then completes
//   Fail    the request ends with commandState and a negative result (-3 when cancelled)
//   Short   the request ends with 32 bytes fewer than asked for
//   Empty   the request ends having read nothing (result 0)
//   Refuse  DVDReadAsyncPrio refuses the request
enum EDVDHostFault { kDVDHostFaultNone, kDVDHostFaultHold, kDVDHostFaultFail, kDVDHostFaultShort,
                     kDVDHostFaultEmpty, kDVDHostFaultRefuse };
void DVDHostInjectReadFault(EDVDHostFault fault, int32_t commandState, int count);
void DVDHostReleaseHeldReads();
// Waits until no request is queued or under way (held requests are not waited for); under
// the manual clock by moving the clock on to each read's end.
void DVDHostWaitIdle();
// Requests accepted since the start, and the last accepted request's length and offset.
int DVDHostGetReadCount();
int32_t DVDHostGetLastReadLength();
int32_t DVDHostGetLastReadOffset();
// The reason the last path was refused ("" when none was).
const char* DVDHostGetLastRefusal();
