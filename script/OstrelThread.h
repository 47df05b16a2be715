// A cooperative script thread and its destructor stack entries (plain records owned by
// OstrelVirtualMachine's thread table).
#pragma once

#include <cstdint>

class OstrelProgram;

// A variable to destroy, or a TRY marker (address -1 with the handler position, -2 with
// the frame base). The destructor is a native reference (above 0x10000) or the code
// address of a VM destructor function.
struct OstrelDestructorStackEntry {
  int32_t address;
  int32_t destructor;
};

const int kOstrelStackBytes = 4096;
const int kOstrelThreadDestructors = 64;

// The stack and the time slice live in the machine's script memory, where scripts may
// address them (locals passed by reference, "@float gTimeSlice"); the bookkeeping here
// stays out of their reach.
struct OstrelThread {
  OstrelProgram* program;  // null for destructor and event threads
  int position;            // next instruction in code; -1 marks a free slot
  int frameBase;           // byte offset of the current frame in the stack
  uint8_t* stack;          // kOstrelStackBytes bytes
  float* timeSlice;
  OstrelDestructorStackEntry destructorStack[kOstrelThreadDestructors];
  int destructorCount;
  int handle;         // 0 for none
  int entryFunction;  // -1 for a free slot
};
