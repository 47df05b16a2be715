// The only code that talks to the remote libraries: sets them up, polls remote 0 and its
// nunchuk once a frame into gController, follows remotes as they come and go, and gives
// the libraries their memory. Remotes on channels 1 to 3 are disconnected: the game plays
// with remote 0 alone.
//
// Runs on whichever thread polls (the main thread, or the loading thread during a level
// load); no lock.
#pragma once

#include <cstdint>

struct KPADStatus;

extern uint8_t disableControlPolling;  // polling does nothing while set
extern uint8_t wiiUsePointer;          // switch the pointer on whenever a remote is added
extern void* wpadHeapPtr;
extern uint32_t controlPollCount;      // polls that read the remotes, since start-up

// Start-up: clears the controller table, sets the libraries up and polls once. Fatal when
// the libraries' memory cannot be had.
void initControls();
// Shut-down: stops rumble, clears the table and releases the libraries' memory (the
// libraries themselves keep running).
void killControls();
// The allocator pair handed to the remote library.
void* allocForWPAD(uint32_t size);
int32_t freeForWPAD(void* block);

void pollControls();
// Converts one report of a remote into gController[channel]; an erroneous or missing report
// changes nothing.
void readController(int channel, const KPADStatus* report);
// Prepares the record of a newly found remote.
void addController(int slot);
