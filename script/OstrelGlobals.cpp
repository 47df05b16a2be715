/*
 * Gives scripts their global native functions: threads, numbers, vectors, strings, dialogue lookup
 * and errors. initClass_IMPL pairs each declaration text with a proxy and exports it to the
 * virtual machine. When a script calls one, the proxy gets a raw argument block, reads its
 * parameters at fixed byte offsets, does the work and writes the result at offset 0. The offsets
 * follow from the declaration, so the two must change together. Bad strings and script errors are
 * raised through the machine's native exception, after which the proxy still returns normally.
 */
#include "script/OstrelGlobals.h"

#include "core/CString.h"
#include "core/DialogDatabaseEntry.h"
#include "core/FastMath.h"
#include "core/math/EulerAngles.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "game/flow/Game.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Passed only by the launch with a given flight time; the launch with elevation limits hands over
// no gravity.
const float kLaunchGravity = 32.0f;

// Argument block access: 4-byte slots, vectors 12 bytes, at byte offsets.
int32_t intAt(const void* block, int offset) {
  int32_t value;
  // Copying the bytes reads the word without assuming that the block is aligned or typed as an
  // int.
  std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, 4);
  return value;
}
float floatAt(const void* block, int offset) {
  float value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, 4);
  return value;
}
CVector vectorAt(const void* block, int offset) {
  float xyz[3];
  std::memcpy(xyz, static_cast<const uint8_t*>(block) + offset, 12);
  return CVector(xyz[0], xyz[1], xyz[2]);
}
bool boolAt(const void* block, int offset) { return intAt(block, offset) != 0; }
// The text of a String parameter; a word that names no string is the native's error.
const char* stringAt(const void* block, int offset, const char* native) {
  // The exception does not leave the proxy: callers must test for null and still write a result.
  const char* text = OstrelVirtualMachine::getStringText(static_cast<uint32_t>(intAt(block, offset)));
  if (!text) {
    FastString message("%s - invalid String parameter", native);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }
  return text;
}
// Results share the block with the parameters and come first. Parameters therefore start at offset
// 4 after a 4-byte result, at 12 after a vector, and at 0 when the native returns nothing.
void returnInt(void* block, int32_t value) { std::memcpy(block, &value, 4); }
void returnBool(void* block, bool value) { returnInt(block, value ? 1 : 0); }
void returnFloat(void* block, float value) { std::memcpy(block, &value, 4); }
void returnVector(void* block, const CVector& value) {
  float xyz[3] = {value.x, value.y, value.z};
  std::memcpy(block, xyz, 12);
}

// Threads ------------------------------------------------------------------------------------

void OstrelGlobals_ostrel_idle_proxy(void* block) { *OstrelVirtualMachine::gTimeSlice = 0.0f; }

// The handle of the new thread, or 0 when none was started, goes back to the script.
void OstrelGlobals_beginThread_proxy(void* block) {
  returnInt(block, OstrelGlobals::beginThread(intAt(block, 4), boolAt(block, 8)));
}

void OstrelGlobals_killThreadByHandle_proxy(void* block) {
  // Scripts hold handles, while killThread wants a slot. A handle that no longer names a thread
  // gives a negative slot, so nothing is killed and the result is false.
  int slot = OstrelVirtualMachine::findThreadByHandle(intAt(block, 4));
  if (slot >= 0) OstrelVirtualMachine::killThread(slot);
  returnBool(block, slot >= 0);
}

// Threads (other than free slots) started at the function.
bool startedAt(int slot, int function) {
  const OstrelThread& thread = OstrelVirtualMachine::threadList[slot];
  // A negative position marks a free slot; its entryFunction must not count as a match.
  return thread.position >= 0 && thread.entryFunction == function;
}

// Kills every thread started at the function and returns how many. The calling thread is not
// exempt if it was started there too.
void OstrelGlobals_killThreadByFunction_proxy(void* block) {
  int function = intAt(block, 4);
  int killed = 0;
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot) {
    if (!startedAt(slot, function)) continue;
    OstrelVirtualMachine::killThread(slot);
    ++killed;
  }
  returnInt(block, killed);
}

// Returns the lowest matching handle above the given one, whatever the slot order, so a script can
// walk all matches by passing back the last result. With handles 12, 5 and 9, a start of 0 gives
// 5, then 5 gives 9, 9 gives 12, and 12 gives 0 for the end.
void OstrelGlobals_findThreadByFunction_proxy(void* block) {
  int function = intAt(block, 4), after = intAt(block, 8), found = 0;
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot) {
    int handle = OstrelVirtualMachine::threadList[slot].handle;
    if (startedAt(slot, function) && handle > after && (found == 0 || handle < found)) found = handle;
  }
  returnInt(block, found);
}

void OstrelGlobals_isThreadActive_proxy(void* block) {
  returnBool(block, OstrelVirtualMachine::findThreadByHandle(intAt(block, 4)) >= 0);
}

// Stands behind the four debug output natives: scripts that call them find an export, and the
// argument is ignored.
void OstrelGlobals_noEffect_proxy(void* block) {}

// Numbers ------------------------------------------------------------------------------------

void OstrelGlobals_iRand_proxy(void* block) { returnInt(block, iRand(intAt(block, 4), intAt(block, 8))); }

void OstrelGlobals_fRand_proxy(void* block) {
  float low = floatAt(block, 4), high = floatAt(block, 8);
  float seed = static_cast<float>(randomDraw());
  // The draw is scaled by 1 / 2^31 into the range. With low 2 and high 4, a draw of 1073741824 is
  // half of 2^31 and gives 3.
  returnFloat(block, low + (1.0f / 2147483648.0f) * ((high - low) * seed));
}

void OstrelGlobals_fAbs_proxy(void* block) { returnFloat(block, std::fabs(floatAt(block, 4))); }

// The maximum is applied last, so it wins when the bounds are crossed: minimum 10, value 5 and
// maximum 3 raise the value to 10, then cut it to 3.
void OstrelGlobals_limit_proxy(void* block) {
  float low = floatAt(block, 4), value = floatAt(block, 8), high = floatAt(block, 12);
  if (!(value >= low)) value = low;  // a NaN value gives the minimum
  if (value > high) value = high;
  returnFloat(block, value);
}

void OstrelGlobals_floor_proxy(void* block) { returnFloat(block, std::floor(floatAt(block, 4))); }
void OstrelGlobals_ceil_proxy(void* block) { returnFloat(block, std::ceil(floatAt(block, 4))); }

void OstrelGlobals_sqrt_proxy(void* block) {
  float value = floatAt(block, 4);
  // The test is false for a NaN as well as for negative input, so both give 0.
  returnFloat(block, value >= 0.0f ? sqrtfWii(value) : 0.0f);
}

void OstrelGlobals_wrapPi_proxy(void* block) { returnFloat(block, wrapPi(floatAt(block, 4))); }
void OstrelGlobals_cos_proxy(void* block) { returnFloat(block, std::cos(floatAt(block, 4))); }
void OstrelGlobals_sin_proxy(void* block) { returnFloat(block, std::sin(floatAt(block, 4))); }
void OstrelGlobals_pow_proxy(void* block) { returnFloat(block, std::pow(floatAt(block, 4), floatAt(block, 8))); }

void OstrelGlobals_randBool_proxy(void* block) { returnBool(block, randChance(floatAt(block, 4))); }

void OstrelGlobals_simplePatternMatch_proxy(void* block) {
  const char* pattern = stringAt(block, 4, "simplePatternMatch");
  // The text is not looked up after a bad pattern, so only the first error is raised; the result
  // is then false.
  const char* text = pattern ? stringAt(block, 8, "simplePatternMatch") : nullptr;
  returnBool(block, text && simplePatternMatch(pattern, text, false));
}

// Vectors ------------------------------------------------------------------------------------

void OstrelGlobals_distance_proxy(void* block) {
  // Each vector takes 12 bytes, so the second starts at 4 + 12 = 16.
  CVector a = vectorAt(block, 4), b = vectorAt(block, 16);
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  returnFloat(block, sqrtfWii(dx * dx + dy * dy + dz * dz));
}

void OstrelGlobals_crossProduct_proxy(void* block) {
  // The vector result fills bytes 0 to 11, which moves the operands to 12 and 24. For (1, 0, 0)
  // and (0, 1, 0) the result is (0, 0, 1).
  CVector a = vectorAt(block, 12), b = vectorAt(block, 24);
  returnVector(block, CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}

void OstrelGlobals_dotProduct_proxy(void* block) {
  CVector a = vectorAt(block, 4), b = vectorAt(block, 16);
  returnFloat(block, (a.x * b.x + a.y * b.y) + a.z * b.z);
}

void OstrelGlobals_formatFloat_proxy(void* block) {
  FastString text = OstrelGlobals::formatFloat(floatAt(block, 4), intAt(block, 8));
  // A string result is stored through the machine's own assignment, not as a plain copied word
  // like the numbers.
  OstrelVirtualMachine::assignString(block, text);
}

void OstrelGlobals_calcLaunchVelocityTime_proxy(void* block) {
  float time = floatAt(block, 36);
  CVector zero(0.0f, 0.0f, 0.0f);
  // The negated test sends a NaN time to the zero vector along with negative ones; a time of
  // exactly 0 still reaches the calculation.
  returnVector(block, !(time >= 0.0f) ? zero : calcLaunchVelocity(vectorAt(block, 12), vectorAt(block, 24), time, kLaunchGravity));
}

void OstrelGlobals_calcLaunchVelocityPitch_proxy(void* block) {
  float low = floatAt(block, 36), high = floatAt(block, 40);
  CVector zero(0.0f, 0.0f, 0.0f);
  // Elevations are in degrees and must lie strictly between -90 and 90. Written negated so that a
  // NaN fails too; 90 itself gives the zero vector, while 45 passes and becomes about 0.785
  // radians.
  if (!(std::fabs(low) < 90.0f) || !(std::fabs(high) < 90.0f)) {
    returnVector(block, zero);
    return;
  }
  returnVector(block, calcLaunchVelocityElevationLimit(vectorAt(block, 12), vectorAt(block, 24), low * kDegreesToRadians,
                                                       high * kDegreesToRadians));
}

void OstrelGlobals_deltaToOrient_proxy(void* block) {
  CEulerAngles angles = delta2Orient(vectorAt(block, 12));
  // The angles travel in a plain vector: x is the pitch, y the heading and z the bank.
  returnVector(block, CVector(angles.pitch, angles.heading, angles.bank));
}

void OstrelGlobals_orientToDelta_proxy(void* block) {
  CVector orient = vectorAt(block, 12);
  returnVector(block, orient2Delta(CEulerAngles(orient.x, orient.y, orient.z)));
}

// Dialogue, rendering and errors -------------------------------------------------------------

void OstrelGlobals_findDBEntry_proxy(void* block) {
  const char* tag = stringAt(block, 4, "findDBEntry");
  const CDialogDatabaseEntry* entry = tag ? OstrelVirtualMachine::findDialogEntryByTag(tag) : nullptr;
  // Scripts get a 32-bit script address, not a pointer. An unknown tag gives 0, which is null to
  // the script, without raising an error; only an invalid string does that.
  returnInt(block, entry ? static_cast<int32_t>(OstrelVirtualMachine::getScriptAddress(entry)) : 0);
}

// With no result in the block, the only parameter sits at offset 0.
void OstrelGlobals_enableMotionBlur_proxy(void* block) { gUseMotionBlur = boolAt(block, 0) ? 1 : 0; }

void OstrelGlobals_GTFO_proxy(void* block) {
  const char* message = stringAt(block, 0, "GTFO");
  // Raises a script error with the script's own text instead of stopping the program as the
  // engine's GTFO does. An invalid string has already raised its error in stringAt, so the native
  // fails either way.
  if (message) OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
}

}  // namespace

void OstrelGlobals::initClass(CEntityClassTypeRegistry* registry) {
  // findDBEntry hands scripts dialogue entries: their class comes first.
  CDialogDatabaseEntry::initClass();
  initClass_IMPL();
}

void OstrelGlobals::initClass_IMPL() {
  struct SNative {
    const char* declaration;
    OstrelNativeFunction function;
  };
  // Return type and parameter order here fix the offsets used in the proxy. For beginThread the
  // int result is at 0, threadProc at 4 and allowDuplicateFunction at 8; adding a parameter in the
  // middle shifts all later ones.
  const SNative natives[] = {
      {"void idle()", OstrelGlobals_ostrel_idle_proxy},
      {"int beginThread((void()) threadProc, bool allowDuplicateFunction=false)", OstrelGlobals_beginThread_proxy},
      {"bool killThreadByHandle(int threadHandle)", OstrelGlobals_killThreadByHandle_proxy},
      {"int killThreadByFunction((void()) threadProc)", OstrelGlobals_killThreadByFunction_proxy},
      {"int findThreadByFunction((void()) threadProc, int searchStartHandle=0)", OstrelGlobals_findThreadByFunction_proxy},
      {"bool isThreadActive(int threadHandle)", OstrelGlobals_isThreadActive_proxy},
      {"void debugPrint(String msg)", OstrelGlobals_noEffect_proxy},
      {"void debugOutputString(String msg)", OstrelGlobals_noEffect_proxy},
      {"void debugOutputInt(int msg)", OstrelGlobals_noEffect_proxy},
      {"void debugOutputFloat(float msg)", OstrelGlobals_noEffect_proxy},
      {"int iRand(int min, int max)", OstrelGlobals_iRand_proxy},
      {"float fRand(float min, float max)", OstrelGlobals_fRand_proxy},
      {"float fAbs(float value)", OstrelGlobals_fAbs_proxy},
      {"float limit(float min, float value, float max)", OstrelGlobals_limit_proxy},
      {"float floor(float in)", OstrelGlobals_floor_proxy},
      {"float ceil(float in)", OstrelGlobals_ceil_proxy},
      {"float sqrt(float in)", OstrelGlobals_sqrt_proxy},
      {"float wrapPi(float value)", OstrelGlobals_wrapPi_proxy},
      {"float cos(float in)", OstrelGlobals_cos_proxy},
      {"float sin(float in)", OstrelGlobals_sin_proxy},
      {"float pow(float value, float power)", OstrelGlobals_pow_proxy},
      {"bool randBool(float odds)", OstrelGlobals_randBool_proxy},
      {"bool simplePatternMatch(String pattern, String testString)", OstrelGlobals_simplePatternMatch_proxy},
      {"float distance(Vector p1, Vector p2)", OstrelGlobals_distance_proxy},
      {"vector crossProduct(vector a, vector b)", OstrelGlobals_crossProduct_proxy},
      {"float dotProduct(vector a, vector b)", OstrelGlobals_dotProduct_proxy},
      {"string formatFloat(float floatVal, int decimalDigits)", OstrelGlobals_formatFloat_proxy},
      {"vector calcLaunchVelocityTime(vector launchPos, vector targetPos, float flightTime)",
       OstrelGlobals_calcLaunchVelocityTime_proxy},
      {"vector calcLaunchVelocityPitch(vector launchPos, vector targetPos, float minElev, float maxElev)",
       OstrelGlobals_calcLaunchVelocityPitch_proxy},
      {"Vector deltaToOrient(Vector delta)", OstrelGlobals_deltaToOrient_proxy},
      {"Vector orientToDelta(Vector orient)", OstrelGlobals_orientToDelta_proxy},
      {"@CDialogDatabaseEntry findDBEntry(String tag)", OstrelGlobals_findDBEntry_proxy},
      {"void enableMotionBlur(bool enabled)", OstrelGlobals_enableMotionBlur_proxy},
      {"void GTFO(String msg)", OstrelGlobals_GTFO_proxy},
  };
  for (const SNative& native : natives) OstrelVirtualMachine::exportNativeFunction(nullptr, native.declaration, native.function);
}

int OstrelGlobals::beginThread(int function, bool bAllowDuplicate) {
  // Code offset 0 is never a function, and offsets from kOstrelCodeWords on lie outside the code.
  // Both give handle 0, the same answer as for any thread that could not be started.
  if (function < 1 || function >= kOstrelCodeWords) return 0;
  // Without leave for duplicates, one live thread started at this function is enough to refuse
  // another.
  if (!bAllowDuplicate)
    for (int slot = 0; slot < kOstrelMaxThreads; ++slot)
      if (OstrelVirtualMachine::threadList[slot].position >= 0 &&
          OstrelVirtualMachine::threadList[slot].entryFunction == function)
        return 0;
  int current = OstrelVirtualMachine::currentThreadIndex;
  // The new thread belongs to the program of the script that starts it. A negative index means
  // that no script thread is running.
  OstrelProgram* program = current >= 0 ? OstrelVirtualMachine::threadList[current].program : nullptr;
  // Falls back to entry 1, because program 0 is the native one; the count is checked first so that
  // entry 1 exists.
  if (!program && OstrelVirtualMachine::programCount > 1) program = OstrelVirtualMachine::programList[1];
  FastString error;
  int slot = OstrelVirtualMachine::createThread(function, 0, program, error);
  if (slot < 0) return 0;
  // The thread gets its first run at once, before the caller goes on, so its effects up to its
  // first idle are already visible when beginThread returns.
  OstrelVirtualMachine::processThreadSynchronously(slot, error);
  return OstrelVirtualMachine::threadList[slot].handle;
}

FastString OstrelGlobals::formatFloat(float value, int decimals) {
  // Large enough for the longest result: a float has at most 39 digits before the point, and with
  // a sign, the point and 100 decimals that makes 141 characters.
  char text[512];
  // A negative count means the default, as in the C library; a huge one is cut.
  int digits = decimals > 100 ? 100 : decimals;
  // The precision is passed as an argument: 2.5 with 1 decimal gives "2.5", and with -1 the
  // default of six gives "2.500000".
  std::snprintf(text, sizeof(text), "%.*f", digits, static_cast<double>(value));
  FastString result;
  result = text;
  return result;
}
