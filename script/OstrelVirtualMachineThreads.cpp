// Thread slots, the per-frame scheduler, synchronous runs and destructor entries.
#include "script/OstrelVirtualMachine.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "framework/GameBase.h"
#include "io/OutStream.h"
#include "script/OstrelProgram.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs script threads in a fixed table of slots, where a position of zero or more marks a slot as
// taken. createThread lays out a stack and returns a slot; beginTick then gives each live thread
// its time, and processTick runs threads until none has time left or one fails.
// processThreadSynchronously runs a single thread at once, nested inside another if need be, and
// destructVariable uses it for script destructors. currentThreadIndex and the time slice pointer
// select the running thread, so they must be set together before processCurrentThread.
const int kDumpLineSize = 256;
// A frame needs its two slots; frames of a forged chain could loop, so the walk is
// bounded by the frames that fit in one stack.
const int kLastFrameBase = kOstrelStackBytes - 8;
const int kMaxDumpFrames = kOstrelStackBytes / 8;

// Offsets count bytes from the stack's start. Copying through memcpy avoids alignment and aliasing
// trouble; neither helper checks the range, so callers must.
int32_t readStackWord(const OstrelThread& thread, int offset) {
  int32_t value;
  std::memcpy(&value, thread.stack + offset, sizeof(value));
  return value;
}

void writeStackWord(OstrelThread& thread, int offset, int32_t value) {
  std::memcpy(thread.stack + offset, &value, sizeof(value));
}

}  // namespace

void OstrelVirtualMachine::resetThreadSlot(int slot) {
  OstrelThread& thread = threadList[slot];
  thread.program = nullptr;
  // Position -1 is what frees the slot for createThread, and handle 0 hides it from
  // findThreadByHandle.
  thread.position = -1;
  thread.entryFunction = -1;
  thread.handle = 0;
  thread.frameBase = 0;
  *thread.timeSlice = 0.0f;
  thread.destructorCount = 0;
}

int OstrelVirtualMachine::createThread(int codeAddress, int argumentBytes, OstrelProgram* program, String& error) {
  if (codeAddress < 1 || codeAddress >= kOstrelCodeWords) {
    error.printf("Invalid VM code address 0x%X for a thread", codeAddress);
    return -1;
  }
  // The upper limit leaves 8 bytes above the arguments for the two frame words written below.
  if (argumentBytes < 0 || argumentBytes > kLastFrameBase || argumentBytes % 4 != 0) {
    error.printf("Invalid thread argument size %d", argumentBytes);
    return -1;
  }
  int slot = 0;
  while (slot < kOstrelMaxThreads && threadList[slot].position >= 0) ++slot;
  if (slot == kOstrelMaxThreads) {
    for (int index = 0; index < kOstrelMaxThreads; ++index) dumpThreadCallStack(index, gOutStreamDebug, nullptr);
    error = "Too many threads already active.  (See debug output for list of active threads)";
    return -1;
  }
  // Nothing in the slot is touched before this point, so a refused call leaves the table as it
  // was.
  OstrelThread& thread = threadList[slot];
  thread.program = program;
  thread.position = codeAddress;
  thread.entryFunction = codeAddress;
  thread.frameBase = argumentBytes;
  *thread.timeSlice = 0.0f;
  thread.destructorCount = 0;
  std::memset(thread.stack, 0, argumentBytes);
  // These two words are the return position and the caller's frame base; -1 in both ends the stack
  // walk. With 8 argument bytes, the arguments fill 0 to 7 and the words sit at 8 and 12.
  writeStackWord(thread, argumentBytes, -1);
  writeStackWord(thread, argumentBytes + 4, -1);
  // Handles count up from 1 and skip 0, which means none.
  nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
  thread.handle = nextHandle;
  return slot;
}

int OstrelVirtualMachine::createThread(const char* key, int argumentBytes, OstrelProgram* program, String& error) {
  const OstrelExport* function = findExport(key);
  if (!function) {
    error.printf("'%s' not found", key);
    return -1;
  }
  if (function->kind != OstrelExport::eKindCode) {
    error.printf("'%s' is not a VM function", key);
    return -1;
  }
  return createThread(function->value, argumentBytes, program, error);
}

void OstrelVirtualMachine::killThread(int slot) {
  OstrelThread& thread = threadList[slot];
  // A destructor may run script code that ends this very thread; the count is re-read.
  while (thread.destructorCount > 0) {
    // The entry is copied and popped before it runs, newest first, so a nested kill of this slot
    // can't destroy the same variable twice.
    OstrelDestructorStackEntry entry = thread.destructorStack[--thread.destructorCount];
    destructVariable(entry);
  }
  resetThreadSlot(slot);
}

void OstrelVirtualMachine::killAllThreads() {
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot)
    if (threadList[slot].position >= 0 || threadList[slot].destructorCount > 0) killThread(slot);
}

int OstrelVirtualMachine::findThreadByHandle(int handle) {
  // Free slots hold handle 0, so searching for it would return one of them.
  if (handle == 0) return -1;
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot)
    if (threadList[slot].handle == handle) return slot;
  return -1;
}

// Time left over from the last tick is overwritten, not added to. A thread created later in the
// tick starts with 0 and is passed over by processTick unless its slice is set.
void OstrelVirtualMachine::beginTick(float timeSlice) {
  currentThreadIndex = -1;
  scriptMemory->zeroTimeSlice = 0.0f;
  setTimeSlicePointer(&scriptMemory->zeroTimeSlice);
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot)
    if (threadList[slot].position >= 0) *threadList[slot].timeSlice = timeSlice;
}

int OstrelVirtualMachine::processTick(String& error) {
  // After a failure the next call resumes at the slot that failed; otherwise the search starts at
  // 0.
  int searchStart = currentThreadIndex < 0 ? 0 : currentThreadIndex;
  for (;;) {
    currentThreadIndex = -1;
    scriptMemory->zeroTimeSlice = 0.0f;
    setTimeSlicePointer(&scriptMemory->zeroTimeSlice);
    int found = -1;
    for (int step = 0; step < kOstrelMaxThreads && found < 0; ++step) {
      // The search wraps: starting at slot 3 it tries 3, 4 and so on to the last, then 0, 1, 2. As
      // it starts with the thread just run, that one goes on while it has time.
      int slot = (searchStart + step) % kOstrelMaxThreads;
      if (threadList[slot].position >= 0 && *threadList[slot].timeSlice > 0.0f) found = slot;
    }
    if (found < 0) return eProcessTickIdle;
    searchStart = found;
    currentThreadIndex = found;
    setTimeSlicePointer(threadList[found].timeSlice);
    int result = processCurrentThread(error);
    if (result < 0) {
      // Zeroed because the dump writes nothing here when the slot has no valid frame.
      char firstLine[kDumpLineSize] = {0};
      dumpThreadCallStack(found, gOutStreamDebug, firstLine);
      error += "\n";
      error += firstLine;
      if (gGameBase)
        gGameBase->reportScriptException(error);
      else
        REDTEXT("script", "%s", static_cast<const char*>(error));
      // Set again after the dump and report, so the caller and the next processTick see the failed
      // slot.
      currentThreadIndex = found;
      return result;
    }
  }
}

int OstrelVirtualMachine::processThreadSynchronously(int slot, String& error) {
  // The call may come from inside a running thread, for instance through a destructor, so the
  // outer thread's index and slice pointer are saved and put back on every result.
  int previousThread = currentThreadIndex;
  float* previousSlice = gTimeSlice;
  currentThreadIndex = slot;
  setTimeSlicePointer(threadList[slot].timeSlice);
  *threadList[slot].timeSlice = getFrameTimeStep();
  int result = processCurrentThread(error);
  // Going idle counts as an error text here, but the thread stays in its slot; the caller decides
  // whether to kill it.
  if (result == eProcessTickIdle) error = "Thread did not complete immediately, idle() was called.";
  currentThreadIndex = previousThread;
  setTimeSlicePointer(previousSlice);
  return result;
}

void OstrelVirtualMachine::destructVariable(const OstrelDestructorStackEntry& entry) {
  // Addresses -16 to -1 have nothing to destroy; 0 and -17 both go on to the destructor.
  if (entry.address >= -16 && entry.address <= -1) return;
  uint32_t destructor = static_cast<uint32_t>(entry.destructor);
  uint32_t address = static_cast<uint32_t>(entry.address);
  // Values up to and including 0x10000 are taken as script code addresses, larger ones as keys for
  // findNative. The unsigned cast puts negative values among the latter.
  if (destructor > 0x10000) {
    OstrelNativeFunction native = findNative(destructor, nullptr);
    if (!native) GTFO("OstrelProgram::destructVariable - invalid native destructor 0x%X", destructor);
    // The native function gets a pointer to the address, as a list of one argument word.
    native(&address);
    return;
  }
  FastString error;
  int slot = createThread(static_cast<int>(destructor), 4, nullptr, error);
  if (slot < 0) GTFO("OstrelProgram::destructVariable - can't create thread.  %s", static_cast<const char*>(error));
  // This must follow createThread, which zeroes the argument area; offset 0 is the only argument
  // of the 4 bytes asked for.
  writeStackWord(threadList[slot], 0, static_cast<int32_t>(address));
  int result = processThreadSynchronously(slot, error);
  if (result != eProcessTickFinished) {
    killThread(slot);
    if (result == eProcessTickIdle)
      GTFO("OstrelProgram::destructVariable - thread didn't finish immediately, and entered idle state??");
    GTFO("OstrelProgram::destructVariable - thread didn't complete successfully.  %s", static_cast<const char*>(error));
  }
}

// Prints one line per frame, innermost first, by following the saved position and frame base
// pairs. firstLine, if given, must hold kDumpLineSize bytes, since the whole buffer is copied.
void OstrelVirtualMachine::dumpThreadCallStack(int slot, COutStream& stream, char* firstLine) {
  const OstrelThread& thread = threadList[slot];
  int position = thread.position;
  int frameBase = thread.frameBase;
  for (int frame = 0; frame < kMaxDumpFrames; ++frame) {
    // Checked on every frame because both values come from the stack itself; the -1 pair from
    // createThread ends the walk here.
    if (frameBase < 0 || frameBase % 4 != 0 || frameBase >= kOstrelStackBytes || position < 0) break;
    char line[kDumpLineSize];
    const OstrelExport* function = getExportForCodeAddress(position);
    const char* owner = "???";
    for (int index = 0; function && index < programCount; ++index)
      if (programList[index]->getIndex() == function->programIndex) owner = programList[index]->getName();
    // The name is cut to 244 characters, leaving room for the position, the separator and the
    // closing zero.
    std::snprintf(line, sizeof(line), "%04X: %.*s", position, kDumpLineSize - 12, owner);
    stream.printf("%s\n", line);
    if (firstLine && frame == 0) std::memcpy(firstLine, line, sizeof(line));
    // A base in the last 4 bytes passes the check above, yet its second word would lie past the
    // stack, so its position is printed and the walk stops.
    if (frameBase > kLastFrameBase) break;
    position = readStackWord(thread, frameBase);
    frameBase = readStackWord(thread, frameBase + 4);
  }
}
