/*
 * Builds and tears down the script machine's shared state, keeps its list of loaded programs, and
 * guards the addresses and string words that scripts pass around. init must run before the rest,
 * since programs, threads and the time slice all live in or point into the memory it allocates;
 * kill undoes it in reverse dependency order. A program enters the list through createProgram and
 * leaves it through one recursive unload that takes its dependents first. String slots are written
 * only in pairs of release and record, so the reference table stays in step with what the slots
 * own.
 */
#include "script/OstrelVirtualMachine.h"

#include "core/Address32.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "framework/GameBase.h"
#include "io/Path.h"
#include "script/OstrelProgram.h"
#include "script/OstrelStringReferences.h"

#include <cstdio>
#include <cstring>

const char* const kNativeProgramName = "_native";

uint16_t* OstrelVirtualMachine::code = nullptr;
// Alias of scriptMemory->data, so kill clears it but never deletes it.
uint8_t* OstrelVirtualMachine::data = nullptr;
SOstrelScriptMemory* OstrelVirtualMachine::scriptMemory = nullptr;
CRemoteHeap OstrelVirtualMachine::vmCodeHeap;
CRemoteHeap OstrelVirtualMachine::vmDataHeap;
// Kept dense: the first programCount entries are in use. A program's position moves when an
// earlier one is unloaded, while its getIndex() value stays.
OstrelProgram* OstrelVirtualMachine::programList[kOstrelMaxPrograms];
int OstrelVirtualMachine::programCount = 0;
OstrelThread* OstrelVirtualMachine::threadList = nullptr;
int OstrelVirtualMachine::currentThreadIndex = -1;
float* OstrelVirtualMachine::gTimeSlice = nullptr;
int OstrelVirtualMachine::nextHandle = 0;
int OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
FastString OstrelVirtualMachine::nativeFunctionExceptionMessage;

namespace {

const int kCodeHeapBlocks = 10;
const int kDataHeapBlocks = 10;
// Data offsets start at 4, which leaves 16384 - 4 = 16380 bytes for the heap.
const int kDataHeapStart = 4;
const float kDefaultFrameTimeStep = 1.0f / 30.0f;

}  // namespace

void OstrelVirtualMachine::init() {
  code = new uint16_t[kOstrelCodeWords];
  scriptMemory = new SOstrelScriptMemory;
  threadList = new OstrelThread[kOstrelMaxThreads];
  if (!code || !scriptMemory || !threadList) GTFO("Out of memory");
  std::memset(code, 0, kOstrelCodeWords * sizeof(uint16_t));
  std::memset(scriptMemory, 0, sizeof(SOstrelScriptMemory));
  data = scriptMemory->data;
  scriptMemory->hugeFloat = 1e32f;
  // The stack and time slice pointers are set once here and point into scriptMemory, so they are
  // valid only as long as that block lives.
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot) {
    threadList[slot].stack = scriptMemory->stacks[slot];
    threadList[slot].timeSlice = &scriptMemory->timeSlices[slot];
    resetThreadSlot(slot);
  }
  // Code address 0 is kept out of the heap, because containsCodeAddress treats a start of 0 as no
  // code; 65,535 words remain.
  vmCodeHeap.init(1, kOstrelCodeWords - 1, 1, kCodeHeapBlocks);
  vmDataHeap.init(kDataHeapStart, kOstrelDataBytes - kDataHeapStart, 4, kDataHeapBlocks);
  programCount = 0;
  currentThreadIndex = -1;
  nextHandle = 0;
  nativeFunctionExceptionCode = 0;
  nativeFunctionExceptionMessage.empty();
  // Writes into scriptMemory as well as gTimeSlice, so it has to follow the allocation and the
  // clearing above.
  setTimeSlicePointer(&scriptMemory->zeroTimeSlice);
  initExportTables();
  initInterpreter();
  initNativeProgram();
}

void OstrelVirtualMachine::kill() {
  while (programCount > 0) unloadProgramByIndex(programCount - 1);
  // Comes after the unloading, since programs remove their exports as they go.
  killExportTables();
  // What scripts left in slots nobody released goes back with the script memory.
  OstrelStringReferences::releaseAll();
  delete[] threadList;
  threadList = nullptr;
  delete scriptMemory;
  scriptMemory = nullptr;
  data = nullptr;
  delete[] code;
  code = nullptr;
  killInterpreter();
  vmCodeHeap.kill();
  vmDataHeap.kill();
  gTimeSlice = nullptr;
  currentThreadIndex = -1;
}

// Programs -----------------------------------------------------------------------------------

int OstrelVirtualMachine::findProgramByName(const char* name) {
  for (int index = 0; index < programCount; ++index)
    if (__qev_stricmp(programList[index]->getName(), name) == 0) return index;
  return -1;
}

// Example: with indices 0, 1 and 2 loaded, unloading 1 leaves two programs holding 0 and 2. The
// search starts at 2, finds it used and returns 3. Candidates wrap at 10, twice the list's
// capacity, so a free one is always found.
int OstrelVirtualMachine::allocateProgramIndex() {
  // The list position, unless a program removed from the middle left a later one holding
  // that index: exports carry the index, so it must not be shared.
  for (int candidate = programCount;; candidate = (candidate + 1) % (kOstrelMaxPrograms * 2)) {
    bool bUsed = false;
    for (int index = 0; index < programCount; ++index)
      if (programList[index]->getIndex() == candidate) bUsed = true;
    if (!bUsed) return candidate;
  }
}

OstrelProgram* OstrelVirtualMachine::createProgram(const char* name, const char* parentName, String& error) {
  if (!name || !name[0]) {
    error = "Program must have a name";
    return nullptr;
  }
  char fileName[kMaxPath];
  // The duplicate test and the stored name use the split file name, not the argument. The parent
  // name is not split, so it must match a loaded program's stored name apart from case.
  splitRelFilename(name, "world", nullptr, nullptr, fileName, nullptr);
  if (findProgramByName(fileName) >= 0) {
    error = "Program already loaded";
    return nullptr;
  }
  const char* parent = parentName && parentName[0] ? parentName : kNativeProgramName;
  if (findProgramByName(parent) < 0) {
    error.printf("Parent program '%s' not loaded", parent);
    return nullptr;
  }
  if (programCount >= kOstrelMaxPrograms) {
    error.printf("Max number of programs (%d) reached", kOstrelMaxPrograms);
    return nullptr;
  }
  OstrelProgram* program = new OstrelProgram;
  if (!program) {
    error = "Out of memory";
    return nullptr;
  }
  std::snprintf(program->m_szName, sizeof(program->m_szName), "%s", fileName);
  std::snprintf(program->m_szParentName, sizeof(program->m_szParentName), "%s", parent);
  // Chosen before the program joins the list, so its own index is not among those compared.
  program->m_nIndex = allocateProgramIndex();
  programList[programCount++] = program;
  return program;
}

// Example: with A at 1, B (parent A) at 2 and C (parent B) at 3, unloading A recurses into B, then
// C, and frees C, B, A. Only later positions are removed during the recursion, so index still
// names the same program afterwards.
void OstrelVirtualMachine::unloadProgramWithDependents(int index) {
  // Dependents come later in the list; after each removal the positions are looked at
  // again, since the list closed its gap.
  bool bRemoved = true;
  while (bRemoved) {
    bRemoved = false;
    for (int later = index + 1; later < programCount; ++later) {
      if (__qev_stricmp(programList[later]->getParentName(), programList[index]->getName()) == 0) {
        unloadProgramWithDependents(later);
        bRemoved = true;
        break;
      }
    }
  }
  OstrelProgram* program = programList[index];
  // Runs while the program is still in the list and the machine's memory is intact.
  program->freeMemory();
  delete program;
  for (int later = index; later + 1 < programCount; ++later) programList[later] = programList[later + 1];
  programList[--programCount] = nullptr;
}

// A position outside the list is ignored, so -1 from a failed search does nothing.
void OstrelVirtualMachine::unloadProgramByIndex(int index) {
  if (index < 0 || index >= programCount) return;
  unloadProgramWithDependents(index);
}

bool OstrelVirtualMachine::unloadProgramByName(const char* name) {
  int index = findProgramByName(name);
  if (index < 0) return false;
  unloadProgramByIndex(index);
  return true;
}

void OstrelVirtualMachine::unloadAllUserPrograms() {
  while (programCount > 1) unloadProgramByIndex(programCount - 1);
}

// Script memory -----------------------------------------------------------------------------

uint32_t OstrelVirtualMachine::getScriptAddress(const void* pointer) { return pointerToAddress32(pointer); }

void* OstrelVirtualMachine::resolveAddress(uint32_t address, int width) {
  if (address < 0x10000 || width < 0 || !scriptMemory) return nullptr;
  // Summed in 64 bits: address 0xFFFFFFFC with width 8 ends at 0x100000004, where a 32-bit sum
  // would wrap to 4 and pass the upper bound test.
  uint64_t end = static_cast<uint64_t>(address) + static_cast<uint64_t>(width);
  uint64_t base = getScriptAddress(scriptMemory);
  if (address >= base && end <= base + sizeof(SOstrelScriptMemory)) return address32ToPointer(address);
  return findAddressRange(address, end) ? address32ToPointer(address) : nullptr;
}

const char* OstrelVirtualMachine::getStringText(uint32_t word) {
  if (word == 0) return String::fastEmptyString;
  const char* body = static_cast<const char*>(address32ToPointer(word));
  return String::isLiveFastBody(body) ? body : nullptr;
}

void OstrelVirtualMachine::assignString(void* slot, const char* text) {
  // The new body is built before the old one goes: text may be the old body itself.
  FastString value;
  value = text;
  char* body = const_cast<char*>(static_cast<const char*>(value));
  // Must precede record, which overwrites the slot's entry: the old body's reference would
  // otherwise be forgotten without being given back.
  releaseString(slot);
  uint32_t word = getScriptAddress(body);
  if (body != String::fastEmptyString) {
    // This reference belongs to the slot and outlasts the local value. The shared empty string is
    // neither counted nor recorded.
    String::addFastRef(body);
    // Unrecorded, the reference could never be given back safely: the body stays.
    static bool s_bWarned = false;
    if (!OstrelStringReferences::record(getScriptAddress(slot), word) && !s_bWarned) {
      REDTEXT("script", "Too many script string variables; their texts are kept until exit");
      s_bWarned = true;
    }
  }
  std::memcpy(slot, &word, sizeof(word));
}

void OstrelVirtualMachine::releaseString(void* slot) {
  // Only the reference this slot took is given back: the word itself may have been
  // copied or overwritten by compiled code, and counts nothing.
  uint32_t body = OstrelStringReferences::take(getScriptAddress(slot));
  if (body != 0) String::decFastRef(static_cast<char*>(address32ToPointer(body)));
  // The slot is left reading as the empty string, and a second release finds no record and gives
  // nothing back.
  uint32_t word = getScriptAddress(String::fastEmptyString);
  std::memcpy(slot, &word, sizeof(word));
}

// Keeps the host pointer and the address scripts read in step; setting gTimeSlice directly would
// leave scripts on the old slice.
void OstrelVirtualMachine::setTimeSlicePointer(float* timeSlice) {
  gTimeSlice = timeSlice;
  scriptMemory->timeSliceReference = getScriptAddress(timeSlice);
}

float OstrelVirtualMachine::getFrameTimeStep() { return gGameBase ? gGameBase->m_fDt : kDefaultFrameTimeStep; }

// Only stores the report and returns to the native; a second call before it is read replaces the
// first.
void OstrelVirtualMachine::nativeFunctionException(const char* message, int code) {
  nativeFunctionExceptionMessage = message;
  nativeFunctionExceptionCode = code;
}
