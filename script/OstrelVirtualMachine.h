// The script machine: one all-static machine that owns the shared code and data memory,
// the loaded programs, the export table and 32 cooperative threads, and interprets the
// compiled code. Main thread only; no locks.
//
// Script words are 32 bits. Values 1 to 65,535 are code addresses; native functions are
// references above 0x10000 into the machine's native table (a value that is not an entry
// is never called); every data address a script uses is checked against the memory
// scripts may address (resolveAddress) for the full width of the access.
#pragma once

#include "core/RemoteHeap.h"
#include "core/String.h"
#include "script/OstrelExport.h"
#include "script/OstrelThread.h"

#include <cstdint>

class CDialogDatabaseEntry;
class COutStream;
class OstrelProgram;

// The result of running a thread.
enum EProcessTickResult {
  eProcessTickFinished = 1,
  eProcessTickIdle = 0,
  eProcessTickInvalidPointer = -2,   // also the call of a null or unknown function
  eProcessTickInfiniteLoop = -3,     // instruction budget exhausted
  eProcessTickDivideByZero = -4,
  eProcessTickStackError = -5,       // stack underflow or overflow
  eProcessTickInvalidOpcode = -7,
  eProcessTickThreadError = -8,      // bad thread handle or failed thread creation
  eProcessTickNativeError = -10      // reported by a native
};

// A native: no result, one argument block (return slot, object reference for a method,
// then the parameters; 4 bytes each, 12 for a vector). Null when the caller passed none.
typedef void (*OstrelNativeFunction)(void* argumentBlock);

// One entry of a table of natives to export.
struct SOstrelNativeExport {
  const char* declaration;
  OstrelNativeFunction function;
};

const int kOstrelMaxExports = 5120;
const int kOstrelMaxSpecialVariables = 100;
const int kOstrelMaxPrograms = 5;
const int kOstrelMaxThreads = 32;
const int kOstrelCodeWords = 65536;
const int kOstrelDataBytes = 16384;
const int kOstrelMaxNatives = 2048;
const uint32_t kOstrelFirstNative = 0x10001;
const int kOstrelInstructionBudget = 10001;
extern const char* const kNativeProgramName;  // "_native"

// A persistent global of a program (bool, int or float). The export is named by its key's
// hash, which stays valid while the table's records move.
struct OstrelSpecialVariable {
  enum EType { eTypeBool = 0, eTypeInt = 1, eTypeFloat = 2 };
  char name[64];
  int exportHash;
  int type;
  uint8_t flag;
};

// Everything of the machine's own that scripts may address, in one block: the data
// memory of the programs, the thread stacks and time slices, and the words behind the
// native program's globals.
struct SOstrelScriptMemory {
  uint8_t data[kOstrelDataBytes];
  uint8_t stacks[kOstrelMaxThreads][kOstrelStackBytes];
  float timeSlices[kOstrelMaxThreads];
  float zeroTimeSlice;
  uint32_t timeSliceReference;  // "@float gTimeSlice": the address gTimeSlice holds
  float hugeFloat;              // "float kHugeFloat"
};

class OstrelVirtualMachine {
 public:
  // Memory, tables and the native program; every allocation failure is fatal
  // ("Out of memory"). kill unloads every program (dependents first, the native program
  // last) and frees it all.
  static void init();
  static void kill();

  // Programs ---------------------------------------------------------------------------
  // A new empty program in the list, or null with "Program must have a name", "Program
  // already loaded", "Parent program '%s' not loaded", "Max number of programs (%d)
  // reached" or "Out of memory". An empty parent means the native program.
  static OstrelProgram* createProgram(const char* name, const char* parentName, String& error);
  static int findProgramByName(const char* name);  // list index or -1, case ignored
  // Unloads the program and, before it, every program that depends on it.
  static void unloadProgramByIndex(int index);
  static bool unloadProgramByName(const char* name);
  static void unloadAllUserPrograms();

  // Exports ----------------------------------------------------------------------------
  // A value outside its kind's range is fatal. A duplicate key or a full table is copied
  // into the error buffer (null returned), or fatal when there is no buffer.
  static OstrelExport* addExport(int programIndex, int kind, const char* key, int value, String* error);
  static OstrelExport* findExport(const char* key);
  // Engine registrations: every refusal is fatal, naming the declaration.
  static void exportNativeFunction(const char* className, const char* declaration, OstrelNativeFunction function);
  // Every entry of the table, in its order (the class null for global functions).
  template <int N>
  static void exportNativeFunctions(const char* className, const SOstrelNativeExport (&natives)[N]) {
    for (const SOstrelNativeExport& native : natives) exportNativeFunction(className, native.declaration, native.function);
  }
  static void exportClass(const char* className, const char* baseClassName, int size);
  static void forwardDeclareClass(const char* className) {}
  static void exportEnum(const char* enumName) {}
  static void exportEnumValue(const char* enumName, const char* valueName, int value);
  static void exportMemberVariable(const char* className, const char* declaration, int offset);
  // Exports a global of the program (the native program when null). A variable outside
  // the machine's own memory becomes addressable for `bytes`, or, when 0, for the size its
  // type names. Refusals as addExport, with the persistent-declaration ones.
  static OstrelExport* exportGlobalVariable(const char* declaration, void* address, OstrelProgram* program,
                                            String* error, int bytes = 0);
  static const OstrelExport* getExportForCodeAddress(int codeAddress);
  static const CDialogDatabaseEntry* findDialogEntryByTag(const char* tag);
  // Removes every export of the program, its special variables and addressable globals.
  static void removeProgramExports(int programIndex);

  // The native a reference names, or null when the value is not a table entry; its
  // argument block size (-1 when not known) goes to argumentBytes when given.
  static OstrelNativeFunction findNative(uint32_t reference, int* argumentBytes);
  // A native without an export (destructors): its reference.
  static uint32_t registerNative(OstrelNativeFunction function, int argumentBytes);

  // Threads ----------------------------------------------------------------------------
  // The slot of a new thread at a VM code address with an argument block of the given
  // size (a multiple of 4 from 0 to 4088), or -1 with a message.
  static int createThread(int codeAddress, int argumentBytes, OstrelProgram* program, String& error);
  static int createThread(const char* key, int argumentBytes, OstrelProgram* program, String& error);
  static void killThread(int slot);
  static void killAllThreads();
  static int findThreadByHandle(int handle);
  static void beginTick(float timeSlice);
  static int processTick(String& error);
  static int processThreadSynchronously(int slot, String& error);
  static int processCurrentThread(String& error);
  static void nativeFunctionException(const char* message, int code);
  static void destructVariable(const OstrelDestructorStackEntry& entry);
  // The thread's call stack, one "%04X: %s" line per frame, innermost first. The first
  // line also goes to firstLine (256 bytes) when given.
  static void dumpThreadCallStack(int slot, COutStream& stream, char* firstLine);

  // Script memory ----------------------------------------------------------------------
  // The host address of [address, address + width) when scripts may address all of it:
  // the machine's own script memory or an exported global; else null. Below 0x10000 is
  // always null.
  static void* resolveAddress(uint32_t address, int width);
  static uint32_t getScriptAddress(const void* pointer);
  // A string word: the text of a live string body (0 reads as the empty string), or null
  // when the word is not one.
  static const char* getStringText(uint32_t word);
  // Assigns text to the string slot (4 bytes at slot), releasing the body it held when
  // that was a live one.
  static void assignString(void* slot, const char* text);
  static void releaseString(void* slot);
  // The native reference of the string destructor that CTRSTRING registers.
  static uint32_t getStringDestructor();
  static void setTimeSlicePointer(float* timeSlice);
  // The frame time step every synchronous run gets: the game base's, or 1/30 s when the
  // program has no game object (tools, tests).
  static float getFrameTimeStep();

  static uint16_t* code;
  static uint8_t* data;
  static SOstrelScriptMemory* scriptMemory;
  static CRemoteHeap vmCodeHeap;
  static CRemoteHeap vmDataHeap;
  static OstrelProgram* programList[kOstrelMaxPrograms];
  static int programCount;
  static OstrelExport* exportList;
  static int exportCount;
  static OstrelSpecialVariable* specialVariableList;
  static int specialVariableCount;
  static OstrelThread* threadList;
  static int currentThreadIndex;
  static float* gTimeSlice;
  static int nextHandle;
  static int nativeFunctionExceptionCode;
  static FastString nativeFunctionExceptionMessage;

 private:
  static void initNativeProgram();
  // The interpreter's cache of decoded instructions.
  static void initInterpreter();
  static void killInterpreter();
  static void initExportTables();
  static void killExportTables();
  static bool findAddressRange(uint64_t address, uint64_t end);
  static void addAddressRange(uint64_t base, int bytes, int programIndex);
  static FastString addSpecialVariable(const char* declaration, int exportHash);
  static void resetThreadSlot(int slot);
  static void unloadProgramWithDependents(int index);
  static int allocateProgramIndex();
  static int exportIndexForHash(int hash, bool& bFound);
};
